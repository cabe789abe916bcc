#pragma once
// Draws a display list on a transparent image: in black, or the items that \color set in their colours.
#include <QImage>
#include <expected>
#include <string>

#include "gui/math/tex_layout.hpp"

namespace mrw::tex {

struct renderLimits {
    int maxSide = 8192;             // pixels
    qint64 maxPixels = 4LL << 20;
};

// Which items to draw: all of them in black, only those without a colour of their own (in black),
// or only those with one (in it).
enum class inkLayer { all, plain, colored };

// fontSize: units per em; padding: units on every side; scale: pixels per unit. The image is
// ceil((width * fontSize + 2 * padding) * scale) by ceil(((height + depth) * fontSize + 2 * padding) * scale).
std::expected<QImage, std::string> renderDisplayList(const displayList& list, double fontSize, double padding,
                                                     double scale, const renderLimits& lim = {},
                                                     inkLayer layer = inkLayer::all);
// Whether any item has a colour of its own.
bool hasColoredItems(const displayList& list);

}  // namespace mrw::tex
