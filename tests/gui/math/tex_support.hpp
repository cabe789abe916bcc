#pragma once
// Shared by the typesetter's tests: lay a formula out and find its glyphs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/math/tex_fonts.hpp"
#include "gui/math/tex_layout.hpp"
#include "gui/math/tex_parse.hpp"

namespace textest {

inline mrw::tex::displayList laid(const std::string& tex, bool display) {
    auto nodes = mrw::tex::parseTex(tex);
    EXPECT_TRUE(nodes.has_value()) << tex << ": " << (nodes ? "" : nodes.error());
    if (!nodes) return {};
    auto list = mrw::tex::layoutTex(*nodes, display);
    EXPECT_TRUE(list.has_value()) << tex << ": " << (list ? "" : list.error());
    return list ? *list : mrw::tex::displayList{};
}

// The glyph items that draw a character of a font, in drawing order.
inline std::vector<mrw::tex::drawItem> glyphs(const mrw::tex::displayList& l, mrw::tex::font f, char32_t c) {
    const mrw::tex::glyphInfo* g = &mrw::tex::glyphOf(f, c);
    std::vector<mrw::tex::drawItem> out;
    for (const auto& it : l.items)
        if (it.glyph == g) out.push_back(it);
    return out;
}

inline std::vector<mrw::tex::drawItem> rects(const mrw::tex::displayList& l) {
    std::vector<mrw::tex::drawItem> out;
    for (const auto& it : l.items)
        if (!it.glyph) out.push_back(it);
    return out;
}

// Ink extents of a glyph item in ems: left, right, top (upwards), bottom (upwards).
struct ink {
    double left, right, top, bottom;
};
inline ink inkOf(const mrw::tex::drawItem& it) {
    const auto& g = *it.glyph;
    return {it.x + g.inkLeft * it.scale, it.x + g.inkRight * it.scale, -it.y + g.inkTop * it.scale,
            -it.y - g.inkBottom * it.scale};
}

}  // namespace textest
