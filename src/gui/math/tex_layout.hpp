#pragma once
// Lays a parsed formula out by TeX's rules for math (styles, scripts, fractions, radicals, operators
// with limits, growing delimiters, arrays) into a list of glyphs and rectangles.
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "gui/math/tex_parse.hpp"

namespace mrw::tex {

struct drawItem {
    const glyphInfo* glyph = nullptr;  // a glyph with its origin at (x, y); nullptr for a filled rectangle
    double x = 0, y = 0;               // em, y downwards from the formula's baseline; a rectangle's top left
    double scale = 1;                  // the glyph's size in ems
    double w = 0, h = 0;               // the rectangle's size
    bool snap = false;                 // a free-standing rule, drawn on whole pixels
    uint32_t color = 0;                // 0xAARRGGBB from \color; 0 for the text colour
    std::shared_ptr<const QPainterPath> shape;  // instead of a glyph: an outline in ems from (x, y)
};

struct displayList {
    std::vector<drawItem> items;
    double width = 0, height = 0, depth = 0;  // em: the box, height above and depth below the baseline
    // Inline formulas: where a line may break (em from the left, ascending), as TeX breaks inline maths
    // after a binary operator or a relation of the outer list, in the middle of the space that follows.
    std::vector<double> breaks;
};

// Display style for a display formula, text style for an inline one.
std::expected<displayList, std::string> layoutTex(const nodeList& formula, bool display);

}  // namespace mrw::tex
