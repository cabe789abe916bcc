// Drawing a laid-out formula: the picture's size, black ink, crisp rules, bounded size.
#include <gtest/gtest.h>

#include <cmath>

#include "gui/math/tex_render.hpp"
#include "tex_support.hpp"

using namespace mrw::tex;
using namespace textest;

// Lays short formulas out with laid, renders them through renderDisplayList and inspects the
// returned image pixel by pixel. Expected positions come from the layout's em measures: ems times
// the font size, plus a padding of 2 units, times the scale. A refused picture is an empty
// optional, so each test that reads pixels first asserts that an image exists.
TEST(TexRender, PictureSizeAndInk) {
    for (double scale : {2.0, 3.0}) {
        auto l = laid("x^2 + \\frac{1}{2}", false);
        auto img = renderDisplayList(l, 18, 2, scale);
        ASSERT_TRUE(img.has_value());
        EXPECT_EQ(img->width(), int(std::ceil((l.width * 18 + 4) * scale)));
        EXPECT_EQ(img->height(), int(std::ceil(((l.height + l.depth) * 18 + 4) * scale)));
        int inked = 0, opaque = 0;
        for (int y = 0; y < img->height(); ++y)
            for (int x = 0; x < img->width(); ++x) {
                QRgb p = img->pixel(x, y);
                if (qAlpha(p) == 0) continue;
                ++inked;
                opaque += qAlpha(p) == 255;
                ASSERT_EQ(qRed(p) | qGreen(p) | qBlue(p), 0) << "drawn in black";
            }
        EXPECT_GT(inked, 100);
        EXPECT_GT(opaque, 20);
        // The padding stays clear.
        for (int x = 0; x < img->width(); ++x) EXPECT_EQ(qAlpha(img->pixel(x, 0)), 0);
    }
}

TEST(TexRender, FractionRuleLandsOnWholeUnits) {
    auto l = laid("\\frac{a}{b}", true);
    auto img = renderDisplayList(l, 20, 2, 2);
    ASSERT_TRUE(img.has_value());
    auto r = rects(l);
    ASSERT_EQ(r.size(), 1u);
    // The rule's centre column: half of a width of w ems at size 20 is w * 10 units.
    int mid = int((2 + r[0].x * 20 + r[0].w * 10) * 2);
    int top = int((2 + (l.height + r[0].y) * 20) * 2);
    int solid = 0, partial = 0;
    // Eight rows around the computed top leave room for the rule to be moved to a whole unit.
    for (int y = top - 3; y <= top + 4; ++y) {
        solid += qAlpha(img->pixel(mid, y)) == 255;
        int a = qAlpha(img->pixel(mid, y));
        partial += a > 0 && a < 255;
    }
    EXPECT_EQ(solid, 2) << "0.04 em at 20 units is one unit: two pixel rows at scale 2";
    EXPECT_EQ(partial, 0) << "no half-covered rows around the rule";
}

TEST(TexRender, RefusesHugePictures) {
    auto l = laid("x+y", false);
    // The first two calls tighten one limit and leave the other generous, so each limit must
    // refuse by itself. The last two give scales from which no picture size can be computed.
    EXPECT_FALSE(renderDisplayList(l, 18, 2, 2, renderLimits{.maxSide = 20, .maxPixels = 1 << 20}).has_value());
    EXPECT_FALSE(renderDisplayList(l, 18, 2, 2, renderLimits{.maxSide = 8192, .maxPixels = 100}).has_value());
    EXPECT_FALSE(renderDisplayList(l, 18, 2, 0).has_value());
    EXPECT_FALSE(renderDisplayList(l, 18, 2, std::nan("")).has_value());
}
