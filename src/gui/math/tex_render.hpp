#pragma once
// Draws a display list in black on a transparent image.
#include <QImage>
#include <expected>
#include <string>

#include "gui/math/tex_layout.hpp"

namespace mrw::tex {

struct renderLimits {
    int maxSide = 8192;             // pixels
    qint64 maxPixels = 4LL << 20;
};

// fontSize: units per em; padding: units on every side; scale: pixels per unit. The image is
// ceil((width * fontSize + 2 * padding) * scale) by ceil(((height + depth) * fontSize + 2 * padding) * scale).
std::expected<QImage, std::string> renderDisplayList(const displayList& list, double fontSize, double padding,
                                                     double scale, const renderLimits& lim = {});

}  // namespace mrw::tex
