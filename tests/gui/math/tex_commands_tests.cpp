// TeX as olympiad statements write it: each of these commands typesets as mathematics.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gui/math/tex_render.hpp"
#include "tex_support.hpp"

using namespace mrw::tex;
using namespace textest;

namespace {

// Runs TeX strings through the typesetter's stages: parseTex gives nodes, layoutTex a display list
// of positioned glyphs, rules and shapes, and renderDisplayList an image. Most checks read the
// display list, where an item's y grows downwards, so a smaller y is higher; the ink boxes from
// inkOf grow upwards, so a larger top is higher. Comparisons must not mix the two without a change
// of sign. The other tests cover parse errors, the separate layers for coloured and plain items,
// and the places where an inline formula may break.
size_t shapes(const displayList& l) {
    return size_t(std::count_if(l.items.begin(), l.items.end(), [](const drawItem& it) { return bool(it.shape); }));
}

// The one glyph item of the character in the font; fails when there is none or several.
drawItem one(const displayList& l, font f, char32_t c) {
    auto v = glyphs(l, f, c);
    EXPECT_EQ(v.size(), 1u) << "U+" << std::hex << unsigned(c);
    // An empty item stands in when nothing was found, so the calling check can go on and report
    // its own failures. With several glyphs the first is returned.
    return v.empty() ? drawItem{} : v[0];
}

}  // namespace

TEST(TexCommands, OlympiadCommandsTypesetAsMathematics) {
    struct tcase {
        std::string tex;
        // Called with the display-style layout only.
        std::function<void(const displayList&)> check;
    };
    const std::vector<tcase> cases = {
        {"\\cfrac{1}{1 + \\cfrac{1}{x}}",
         [](const displayList& l) {
             EXPECT_EQ(rects(l).size(), 2u) << "two fraction rules";
             // An ordinary nested fraction would set its inner parts smaller; \cfrac keeps every 1
             // at full scale.
             for (const auto& it : glyphs(l, font::main, '1')) EXPECT_DOUBLE_EQ(it.scale, 1.0) << "display-style parts";
         }},
        {"a = b \\tag{1}",
         [](const displayList& l) {
             auto b = one(l, font::mathItalic, 'b'), open = one(l, font::main, '(');
             // Measured from b's origin, so the distance includes b's own width; 1.5 is a loose
             // lower bound, not the exact gap.
             EXPECT_GT(open.x, b.x + 1.5) << "the tag stands two quads off";
             EXPECT_EQ(glyphs(l, font::main, '1').size(), 1u);
         }},
        {"a = b \\tag*{A}",
         [](const displayList& l) {
             EXPECT_TRUE(glyphs(l, font::main, '(').empty());
             EXPECT_EQ(glyphs(l, font::main, 'A').size(), 1u);
         }},
        {"\\begin{align} a &= b \\notag \\\\ c &= d \\nonumber \\\\ e &= f \\tag{2} \\end{align}",
         [](const displayList& l) {
             // In this align only the third row has a tag, so its 2 must share the baseline of e.
             auto e = one(l, font::mathItalic, 'e'), two = one(l, font::main, '2');
             EXPECT_NEAR(two.y, e.y, 1e-9) << "the tag stands on its row";
             EXPECT_EQ(glyphs(l, font::mathItalic, 'a').size(), 1u);
         }},
        {"\\texttt{abc} + \\mathtt{d}",
         [](const displayList& l) {
             EXPECT_EQ(glyphs(l, font::typewriter, 'a').size(), 1u);
             EXPECT_EQ(glyphs(l, font::typewriter, 'd').size(), 1u);
         }},
        {"\\mathsf{A1} \\textsf{b}",
         [](const displayList& l) {
             EXPECT_EQ(glyphs(l, font::sansSerif, 'A').size(), 1u);
             EXPECT_EQ(glyphs(l, font::sansSerif, '1').size(), 1u);
             EXPECT_EQ(glyphs(l, font::sansSerif, 'b').size(), 1u);
         }},
        {"\\bm{x} + \\bm{\\alpha}",
         [](const displayList& l) {
             EXPECT_EQ(glyphs(l, font::mathBoldItalic, 'x').size(), 1u);
             EXPECT_EQ(glyphs(l, font::mathBoldItalic, 0x3B1).size(), 1u);
         }},
        {"\\boxed{x = 1}",
         [](const displayList& l) {
             auto r = rects(l);
             // An ASSERT inside a lambda leaves only the lambda; the remaining cases still run.
             ASSERT_EQ(r.size(), 4u) << "the frame's four sides";
             auto x = inkOf(one(l, font::mathItalic, 'x'));
             double left = 1e9, top = -1e9;
             // The item's y is negated to match the ink box, whose top grows upwards. The start
             // values lie far outside any formula, so the first rule replaces them.
             for (const auto& it : r) left = std::min(left, it.x), top = std::max(top, -it.y);
             EXPECT_LT(left, x.left);
             EXPECT_GT(top, x.top);
         }},
        {"{n \\choose k} + a \\over b",
         [](const displayList& l) {
             auto n = one(l, font::mathItalic, 'n'), k = one(l, font::mathItalic, 'k');
             auto a = one(l, font::mathItalic, 'a'), b = one(l, font::mathItalic, 'b');
             EXPECT_LT(n.y, k.y) << "n over k";
             // The two letters differ in width and are centred over each other, so their origins
             // agree only roughly.
             EXPECT_NEAR(n.x, k.x, 0.2);
             EXPECT_LT(a.y, b.y) << "everything before \\over stands over b";
             EXPECT_LT(k.y, b.y);
             // Also shows how far \over reaches: it takes the whole braced binomial and a as its
             // numerator, but its single rule is the only one.
             EXPECT_EQ(rects(l).size(), 1u) << "\\over draws a rule, \\choose none";
         }},
        {"\\because a \\therefore b",
         [](const displayList& l) {
             EXPECT_EQ(glyphs(l, font::ams, 0x2235).size(), 1u);
             EXPECT_EQ(glyphs(l, font::ams, 0x2234).size(), 1u);
         }},
        {"\\overrightarrow{ABCD} \\overleftarrow{x}",
         [](const displayList& l) {
             auto head = one(l, font::main, 0x2192);
             auto a = inkOf(one(l, font::mathItalic, 'A')), d = inkOf(one(l, font::mathItalic, 'D'));
             EXPECT_GT(inkOf(head).bottom, a.top) << "over the letters";
             // The arrow spans the letters, so its head ends near D's right edge and the shaft
             // starts near A's left edge.
             EXPECT_NEAR(inkOf(head).right, d.right, 0.3) << "the head at the right end";
             ASSERT_FALSE(rects(l).empty()) << "a lengthened shaft";
             EXPECT_LT(rects(l)[0].x, a.left + 0.2);
             EXPECT_EQ(glyphs(l, font::main, 0x2190).size(), 1u);
         }},
        {"\\underbrace{a + b + c}_{n}",
         [](const displayList& l) {
             // The brace is drawn as an outline shape and not as a glyph, so it is counted through
             // the shape items.
             EXPECT_EQ(shapes(l), 1u);
             auto n = inkOf(one(l, font::mathItalic, 'n')), a = inkOf(one(l, font::mathItalic, 'a'));
             EXPECT_LT(n.top, a.bottom - 0.3) << "the label under the brace";
         }},
        {"\\overbrace{a + b}^{m}",
         [](const displayList& l) {
             EXPECT_EQ(shapes(l), 1u);
             auto m = inkOf(one(l, font::mathItalic, 'm')), a = inkOf(one(l, font::mathItalic, 'a'));
             EXPECT_GT(m.bottom, a.top + 0.3) << "the label over the brace";
         }},
        {"A \\xrightarrow[g]{f + 1} B \\xleftarrow{h} C",
         [](const displayList& l) {
             auto head = inkOf(one(l, font::main, 0x2192));
             auto f = inkOf(one(l, font::mathItalic, 'f')), g = inkOf(one(l, font::mathItalic, 'g'));
             // The 0.05 lets a label touch or slightly overlap the arrowhead's height.
             EXPECT_GT(f.bottom, head.top - 0.05) << "upper label over the arrow";
             EXPECT_LT(g.top, head.bottom + 0.05) << "lower label under it";
             auto one1 = inkOf(one(l, font::main, '1'));
             EXPECT_GT(head.right, one1.right) << "the arrow reaches past its label";
             EXPECT_EQ(glyphs(l, font::main, 0x2190).size(), 1u);
         }},
        {"\\sum_{\\substack{0 \\le i < n \\\\ j \\ne i}} a_{ij}",
         [](const displayList& l) {
             auto i = glyphs(l, font::mathItalic, 'i');
             auto j = glyphs(l, font::mathItalic, 'j');
             ASSERT_GE(i.size(), 2u);
             ASSERT_GE(j.size(), 2u);
             // The first i comes from the upper row and the first j from the lower one, because
             // the subscript's items come before those of a_{ij}.
             EXPECT_LT(i[0].y, j[0].y) << "rows stacked";
             EXPECT_DOUBLE_EQ(i[0].scale, 0.7) << "in the subscript's style";
         }},
        {"\\color{red} x + {\\color{#00f} y} + \\textcolor{green}{z} w",
         [](const displayList& l) {
             EXPECT_EQ(one(l, font::mathItalic, 'x').color, 0xFFFF0000u);
             // The short form #00f doubles each digit to 0000FF; the leading FF is full opacity.
             EXPECT_EQ(one(l, font::mathItalic, 'y').color, 0xFF0000FFu);
             EXPECT_EQ(one(l, font::mathItalic, 'z').color, 0xFF008000u);
             // The colour set by \textcolor ends with its argument, so w returns to the red that
             // is still in force, not to the default.
             EXPECT_EQ(one(l, font::mathItalic, 'w').color, 0xFFFF0000u) << "\\color holds to the end of its group";
         }},
        {"a {\\color[HTML]{112233} b} c",
         [](const displayList& l) {
             EXPECT_EQ(one(l, font::mathItalic, 'b').color, 0xFF112233u);
             // Zero means that no colour was set, which differs from opaque black, 0xFF000000.
             EXPECT_EQ(one(l, font::mathItalic, 'c').color, 0u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tex);
        // Both styles must parse, lay out and render, but the checks run for display style alone,
        // because sizes and label positions depend on the style.
        for (bool display : {true, false}) {
            auto nodes = parseTex(c.tex);
            ASSERT_TRUE(nodes.has_value()) << nodes.error();
            auto l = layoutTex(*nodes, display);
            ASSERT_TRUE(l.has_value()) << l.error();
            auto img = renderDisplayList(*l, 20, 2, 2);
            ASSERT_TRUE(img.has_value()) << img.error();
            if (display) c.check(*l);
        }
    }
}

TEST(TexCommands, MisusesAreErrors) {
    struct tcase {
        // A part of the message, not the whole, so the wording around it may change.
        std::string tex, error;
    };
    // A colour given as HTML needs all its digits, so "12" is refused like an unknown name.
    // \substack has rows but no columns, so its argument cannot go on at "&" and the closing brace
    // is reported missing.
    const std::vector<tcase> cases = {
        {"a \\over b \\over c", "ambiguous"},
        {"\\color{nosuchcolour} x", "unknown colour"},
        {"\\color[HTML]{12} x", "unknown colour"},
        {"\\substack{a & b}", "missing }"},
        {"\\xrightarrow[a{b}", "missing"},
        {"\\tag x", "missing {"},
    };
    for (const auto& c : cases) {
        auto nodes = parseTex(c.tex);
        // Asserted, because error() may be read only when the result holds no value.
        ASSERT_FALSE(nodes.has_value()) << c.tex;
        EXPECT_NE(nodes.error().find(c.error), std::string::npos) << c.tex << " gave: " << nodes.error();
    }
}

// Coloured items are drawn in their colour; the rest stays black for the tint.
TEST(TexCommands, ColoredItemsAreDrawnInTheirColour) {
    auto l = laid("x + \\color{red} y", false);
    ASSERT_TRUE(hasColoredItems(l));
    // Both layers are drawn from the same list with the same size and margins, so a pixel position
    // means the same point in each and one loop can read both.
    auto plain = renderDisplayList(l, 18, 2, 2, {}, inkLayer::plain);
    auto colored = renderDisplayList(l, 18, 2, 2, {}, inkLayer::colored);
    ASSERT_TRUE(plain && colored);
    int red = 0, black = 0;
    for (int y = 0; y < colored->height(); ++y)
        for (int x = 0; x < colored->width(); ++x) {
            QRgb c = colored->pixel(x, y), p = plain->pixel(x, y);
            // Only fully opaque pixels are compared; at the smoothed edges the colour is mixed
            // with transparency and would not match exactly.
            if (qAlpha(c) == 255) {
                ++red;
                EXPECT_EQ(c, qRgba(255, 0, 0, 255));
            }
            if (qAlpha(p) == 255) ++black;
        }
    // The lower bound shows that the layer has ink; with an empty image the loop would compare
    // nothing and pass.
    EXPECT_GT(red, 20);
    EXPECT_GT(black, 20) << "x and + in the plain layer";
    EXPECT_FALSE(hasColoredItems(laid("x + y", false)));
}

// An inline formula may break after a relation or a binary operator of its outer list, in the middle of
// the space after it; never inside a group, before a relation or punctuation, or in a display formula.
TEST(TexCommands, InlineBreaksFollowTeX) {
    struct tcase {
        std::string tex;
        std::vector<std::pair<char32_t, char32_t>> between;  // each break lies between these two letters
    };
    // In "a = -b" the minus follows a relation and is a sign, not a binary operator, so only the
    // equals sign gives a break. Braces and \left...\right hide the plus inside them, a comma
    // gives none, and letters side by side offer no place at all. The extra \quad widens the gap
    // after the plus but adds no second break.
    const std::vector<tcase> cases = {
        {"a + b = c", {{'a', 'b'}, {'b', 'c'}}},
        {"{a + b} = c", {{'b', 'c'}}},
        {"a = -b", {{'a', 'b'}}},
        {"a \\le b, c", {{'a', 'b'}}},
        {"a = \\left( b + c \\right)", {{'a', 'b'}}},
        {"x y z", {}},
        {"a + \\quad b", {{'a', 'b'}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tex);
        auto l = laid(c.tex, false);
        // Asserted because the loop below indexes breaks by the expected count.
        ASSERT_EQ(l.breaks.size(), c.between.size());
        for (size_t i = 0; i < c.between.size(); ++i) {
            auto left = inkOf(one(l, font::mathItalic, c.between[i].first));
            auto right = inkOf(one(l, font::mathItalic, c.between[i].second));
            // Compares with the ink and not the origins, so a break that cuts through either
            // letter fails.
            EXPECT_GT(l.breaks[i], left.right);
            EXPECT_LT(l.breaks[i], right.left);
        }
        EXPECT_TRUE(std::is_sorted(l.breaks.begin(), l.breaks.end()));
        EXPECT_TRUE(laid(c.tex, true).breaks.empty()) << "display formulas do not break";
    }
}
