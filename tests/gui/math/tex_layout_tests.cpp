// Positions that TeX's rules fix: script shifts per style, fraction and radical clearances, limits,
// spacing between atom classes, growing delimiters, fonts and arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tex_support.hpp"

using namespace mrw::tex;
using namespace textest;

namespace {

// Enough for rounding in double arithmetic. Checks that compare ink or centring use wider margins
// of their own, such as 0.02 or 0.05.
constexpr double eps = 1e-6;
// All lengths are in ems at scale 1. With 18 mu to the em, a \quad of 18 mu is exactly 1, and the
// medium space of 4 mu is about 0.222.
constexpr double xHeight = 0.431, axisHeight = 0.25, rule = 0.04, mu = 1.0 / 18;

// A missing glyph yields a default item instead of ending the test, since gtest's ASSERT macros
// need a function returning void. Later expectations may then fail as well, so the glyph message
// is the one to read first.
drawItem only(const displayList& l, font f, char32_t c) {
    auto v = glyphs(l, f, c);
    EXPECT_EQ(v.size(), 1u) << "glyph U+" << std::hex << unsigned(c);
    return v.empty() ? drawItem{} : v[0];
}

double advance(font f, char32_t c, double scale = 1) { return glyphOf(f, c).advance * scale; }

}  // namespace

// Item y grows downward, so a raised script has the smaller y and x.y - two.y is its positive
// shift. Ink bounds from inkOf grow upward instead, and the tests below negate y when they mix the
// two.
TEST(TexLayout, SuperscriptShiftFollowsTheStyle) {
    struct tcase {
        std::string tex;
        bool display;
        double shift;  // of the 2 above the x
    };
    const std::vector<tcase> cases = {
        {"x^2", true, 0.413},   // D: sup1
        {"x^2", false, 0.363},  // T: sup2
    };
    for (const auto& c : cases) {
        auto l = laid(c.tex, c.display);
        auto x = only(l, font::mathItalic, 'x'), two = only(l, font::main, '2');
        EXPECT_NEAR(x.y - two.y, c.shift, eps) << c.tex << (c.display ? " display" : " inline");
        EXPECT_DOUBLE_EQ(two.scale, 0.7);
    }
    // Numerator (T) and denominator (cramped T: sup3) of a display fraction.
    auto l = laid("\\frac{x^2}{x^2}", true);
    auto xs = glyphs(l, font::mathItalic, 'x'), twos = glyphs(l, font::main, '2');
    ASSERT_EQ(xs.size(), 2u);
    ASSERT_EQ(twos.size(), 2u);
    // Sorting by y puts the numerator's glyphs at index 0 and the denominator's at 1, so the test
    // does not depend on the order in which the layout emits them.
    std::sort(xs.begin(), xs.end(), [](auto& a, auto& b) { return a.y < b.y; });
    std::sort(twos.begin(), twos.end(), [](auto& a, auto& b) { return a.y < b.y; });
    EXPECT_NEAR(xs[0].y - twos[0].y, 0.363, eps);
    EXPECT_NEAR(xs[1].y - twos[1].y, 0.289, eps);
}

TEST(TexLayout, SubscriptsAndBothScripts) {
    auto l = laid("x_i", false);
    auto x = only(l, font::mathItalic, 'x'), i = only(l, font::mathItalic, 'i');
    double hi = glyphOf(font::mathItalic, 'i').height * 0.7;
    // Four fifths of the x-height is 0.3448, so the 0.150 minimum holds until the scaled script is
    // taller than 0.4948 em. Beyond that the script's own height sets the drop.
    EXPECT_NEAR(i.y - x.y, std::max(0.150, hi - 0.8 * xHeight), eps);

    // A tall subscript hangs lower, by its height less four fifths of the x-height.
    auto tall = laid("x_{\\frac{a}{b}}", false);
    auto a = only(tall, font::mathItalic, 'a');
    // The numerator's baseline sits above that of the fraction it belongs to, so half an em is
    // allowed for the rise. The check is a loose floor of -0.35 rather than an exact place.
    EXPECT_GT(a.y - only(tall, font::mathItalic, 'x').y, 0.150 - 0.5);

    auto both = laid("x_i^2", false);
    auto bx = only(both, font::mathItalic, 'x'), bi = only(both, font::mathItalic, 'i'), b2 = only(both, font::main, '2');
    double u = bx.y - b2.y, v = bi.y - bx.y;
    // These are lower bounds, not equalities, because keeping the two scripts apart may push
    // either one further than its own minimum shift.
    EXPECT_GE(u, 0.363 - eps);
    EXPECT_GE(v, 0.247 - eps);
    double supDepth = glyphOf(font::main, '2').depth * 0.7, subHeight = glyphOf(font::mathItalic, 'i').height * 0.7;
    // The first bracket is the bottom of the superscript and the second the top of the subscript,
    // both measured up from the baseline. The gap between them must be at least 4 * 0.04 = 0.16
    // em.
    EXPECT_GE((u - supDepth) - (subHeight - v), 4 * rule - eps);
    // Superscript and subscript start together after a letter without italic correction.
    EXPECT_NEAR(b2.x, bi.x, eps);
}

TEST(TexLayout, FractionClearsTheRuleOnTheAxis) {
    for (bool display : {true, false}) {
        auto l = laid("\\frac{a}{b}", display);
        auto r = rects(l);
        ASSERT_EQ(r.size(), 1u);
        double s = display ? 1 : 0.7;  // the parts' size
        // A rectangle's y is its top edge and grows downward, so adding half the height gives the
        // centre, which lies 0.25 em above the baseline.
        EXPECT_NEAR(r[0].y + r[0].h / 2, -axisHeight, eps) << "rule centred on the axis";
        EXPECT_NEAR(r[0].h, rule, eps);
        auto a = only(l, font::mathItalic, 'a'), b = only(l, font::mathItalic, 'b');
        double u = -a.y, v = b.y;
        EXPECT_GE(u, (display ? 0.677 : 0.394) - eps);
        EXPECT_GE(v, (display ? 0.686 : 0.345) - eps);
        // The clearance is three rule thicknesses in display and one inline: 0.12 and 0.04 em.
        double phi = display ? 3 * rule : rule;
        // The rule's top edge is at 0.25 + 0.02 = 0.27 em, so in display the numerator's lowest
        // point must be at 0.39 or higher. The next check mirrors this below the rule, where the
        // lower edge is at 0.23 and the denominator may reach up to 0.11.
        EXPECT_GE((u - glyphOf(font::mathItalic, 'a').depth * s) - (axisHeight + rule / 2), phi - eps);
        EXPECT_GE((axisHeight - rule / 2) - (glyphOf(font::mathItalic, 'b').height * s - v), phi - eps);
        // Centred over each other, with the rule as wide as the wider part.
        EXPECT_NEAR(a.x + advance(font::mathItalic, 'a', s) / 2, r[0].x + r[0].w / 2, 0.02);
        EXPECT_DOUBLE_EQ(a.scale, s);
    }
    // \dfrac keeps display sizes inline; \tfrac text sizes in display.
    EXPECT_DOUBLE_EQ(only(laid("\\dfrac{a}{b}", false), font::mathItalic, 'a').scale, 1.0);
    // In text style the parts of a fraction are set in script size, hence 0.7 although the formula
    // around it is in display.
    EXPECT_DOUBLE_EQ(only(laid("\\tfrac{a}{b}", true), font::mathItalic, 'a').scale, 0.7);
    // A binomial has no rule, and parentheses.
    auto binom = laid("\\binom{n}{k}", true);
    EXPECT_TRUE(rects(binom).empty());
    EXPECT_FALSE(glyphs(binom, font::size3, '(').empty()) << "display binomials take 2.39 em parentheses";
}

TEST(TexLayout, NestedScriptsShrinkToScriptScript) {
    auto l = laid("x^{y^{z^{w}}}", false);
    EXPECT_DOUBLE_EQ(only(l, font::mathItalic, 'x').scale, 1.0);
    EXPECT_DOUBLE_EQ(only(l, font::mathItalic, 'y').scale, 0.7);
    // Sizes stop at scriptscript: z at the second level and w at the third share 0.5, so deeper
    // nesting does not shrink the glyphs further.
    EXPECT_DOUBLE_EQ(only(l, font::mathItalic, 'z').scale, 0.5);
    EXPECT_DOUBLE_EQ(only(l, font::mathItalic, 'w').scale, 0.5);
}

TEST(TexLayout, BigOperatorsTakeLimitsInDisplayStyle) {
    auto d = laid("\\sum_{i=1}^{n} x", true);
    auto sum = only(d, font::size2, 0x2211), n = only(d, font::mathItalic, 'n');
    ink s = inkOf(sum), k = inkOf(n);
    EXPECT_NEAR((k.left + k.right) / 2, (s.left + s.right) / 2, 0.03) << "upper limit centred";
    EXPECT_GE(-n.y - s.top, 0.2 - 0.05) << "upper limit's baseline well above the operator";
    auto i = only(d, font::mathItalic, 'i');
    // The -10 just rules out absurd positions. The next line holds the real condition, that the
    // top of the limit lies under the operator's lowest ink.
    EXPECT_GT(inkOf(i).top, -10.0);
    EXPECT_LT(inkOf(i).top, s.bottom) << "lower limit below";

    auto t = laid("\\sum_{i=1}^{n} x", false);
    auto tsum = only(t, font::size1, 0x2211), tn = only(t, font::mathItalic, 'n');
    EXPECT_GE(tn.x, inkOf(tsum).right - 0.05) << "inline: scripts to the right";

    auto integral = laid("\\int_0^1 f", true);
    auto in = only(integral, font::size2, 0x222B), one = only(integral, font::main, '1'), zero = only(integral, font::main, '0');
    // A script beside the operator starts at or after its advance, whereas a stacked limit would
    // be centred over it. The same distinction by x separates \nolimits from \limits at the end of
    // this test.
    EXPECT_GT(one.x, in.x + advance(font::size2, 0x222B) - eps) << "integrals keep their scripts beside";
    EXPECT_GT(one.x, zero.x) << "the upper limit sits further right by the slant";

    auto lim = laid("\\lim_{n} x", true);
    auto l = only(lim, font::main, 'l'), m = only(lim, font::main, 'm'), ln = only(lim, font::mathItalic, 'n');
    EXPECT_GT(ln.y, 0.3);
    EXPECT_GT(inkOf(ln).left, l.x - eps);
    EXPECT_LT(inkOf(ln).right, m.x + advance(font::main, 'm') + eps);
    // Both overrides are tried against the style's default: \nolimits in display, where a sum
    // would stack, and \limits inline, where it would not. Comparing with the bare advance relies
    // on the operator standing first in the formula.
    EXPECT_GT(only(laid("\\sum\\nolimits_{i} x", true), font::mathItalic, 'i').x,
              advance(font::size2, 0x2211) - eps);
    EXPECT_LT(only(laid("\\sum\\limits_{i} x", false), font::mathItalic, 'i').x, advance(font::size1, 0x2211));
}

TEST(TexLayout, SpacingBetweenAtomClasses) {
    struct tcase {
        std::string tex;
        char32_t left, right;  // main-font glyphs, or letters in math italic
        double gap;            // from the left glyph's advance to the right glyph's origin, in text style
    };
    // The typed hyphen is looked up as U+2212, the minus sign, because that is the glyph math
    // draws for it. Several rows repeat a formula to measure the gap on each side of the same
    // operator.
    const std::vector<tcase> cases = {
        {"a+b", 'a', 0x2B, 4 * mu},    // ord bin: medium
        {"a+b", 0x2B, 'b', 4 * mu},    // bin ord: medium
        {"a=b", 'a', '=', 5 * mu},     // ord rel: thick
        {"-b", 0x2212, 'b', 0},        // a leading bin is ordinary
        {"a,b", ',', 'b', 3 * mu},     // punct ord: thin
        {"(a)", '(', 'a', 0},          // open ord
        {"a=-b", 0x2212, 'b', 0},      // bin after rel is ordinary
        {"\\log x", 'g', 'x', 3 * mu}, // op ord: thin
        {"a\\,b", 'a', 'b', 3 * mu},
        {"a\\quad b", 'a', 'b', 18 * mu},
        {"a\\!b", 'a', 'b', -3 * mu},
    };
    for (const auto& c : cases) {
        auto l = laid(c.tex, false);
        // The letter g is excepted because it is used here for the end of \log, which is set
        // upright. A new case with g as a variable would need this rule changed, or it would look
        // in the wrong font.
        auto fontOf = [](char32_t ch) { return (ch >= 'a' && ch <= 'z' && ch != 'g') ? font::mathItalic : font::main; };
        auto left = only(l, fontOf(c.left), c.left), right = only(l, fontOf(c.right), c.right);
        const glyphInfo& lg = glyphOf(fontOf(c.left), c.left);
        // The italic correction belongs to the left glyph's width, so it is added before the gap
        // is measured. Leaving it out would count the correction as spacing for slanted letters.
        EXPECT_NEAR(right.x - (left.x + lg.advance + lg.italic), c.gap, eps) << c.tex;
    }
    // No spacing around a binary operator in a superscript.
    auto s = laid("x^{a+b}", false);
    auto a = only(s, font::mathItalic, 'a'), plus = only(s, font::main, '+');
    // Inline, the same a+b has 4 mu on each side of the plus. In script styles that space is
    // dropped, so the plus starts right where the scaled a ends.
    EXPECT_NEAR(plus.x - (a.x + advance(font::mathItalic, 'a', 0.7)), 0, eps);
}

TEST(TexLayout, DelimitersGrowWithTheirContent) {
    auto small = laid("\\left( x \\right)", false);
    EXPECT_EQ(glyphs(small, font::main, '(').size(), 1u);

    auto fraction = laid("\\left( \\frac{\\frac{a}{b}}{\\frac{c}{d}} \\right)", true);
    EXPECT_TRUE(glyphs(fraction, font::main, '(').empty());
    // The sum over the four Size fonts requires exactly one enlarged parenthesis without saying
    // which size was chosen, so the test does not tie itself to the fraction's exact height.
    size_t larger = 0;
    for (font f : {font::size1, font::size2, font::size3, font::size4}) larger += glyphs(fraction, f, '(').size();
    EXPECT_EQ(larger, 1u);

    // Eight rows need the extensible form: hooks from Size4 and a straight stem between them.
    auto tall = laid("\\begin{pmatrix} 1\\\\2\\\\3\\\\4\\\\5\\\\6\\\\7\\\\8 \\end{pmatrix}", true);
    auto top = only(tall, font::size4, 0x239B), bottom = only(tall, font::size4, 0x239D);
    EXPECT_FALSE(rects(tall).empty());
    // The extremes start reversed so that the first digit replaces both. Ink grows upward, hence
    // the maximum for the top and the minimum for the bottom.
    double contentTop = -1e9, contentBottom = 1e9;
    for (char32_t d = '1'; d <= '8'; ++d) {
        ink k = inkOf(only(tall, font::main, d));
        contentTop = std::max(contentTop, k.top);
        contentBottom = std::min(contentBottom, k.bottom);
    }
    // TeX lets a delimiter fall short of its content by \delimitershortfall (0.5 em) in all.
    EXPECT_GE(inkOf(top).top, contentTop - 0.25);
    EXPECT_LE(inkOf(bottom).bottom, contentBottom + 0.25);
    // The second of TeX's two limits, \delimiterfactor, is 901 thousandths: for content 10 em tall
    // the delimiter must cover at least 9.01 em.
    EXPECT_GE(inkOf(top).top - inkOf(bottom).bottom, 0.901 * (contentTop - contentBottom));
    EXPECT_NEAR((inkOf(top).top + inkOf(bottom).bottom) / 2, axisHeight, 0.01) << "centred on the axis";

    // \big and friends are fixed sizes.
    EXPECT_EQ(glyphs(laid("\\big( x", false), font::size1, '(').size(), 1u);
    EXPECT_EQ(glyphs(laid("\\Bigg( x", false), font::size4, '(').size(), 1u);
}

TEST(TexLayout, RadicalClearance) {
    for (bool display : {false, true}) {
        auto l = laid("\\sqrt{x}", display);
        auto r = rects(l);
        ASSERT_EQ(r.size(), 1u);
        auto x = only(l, font::mathItalic, 'x');
        // The clearance is the rule plus a quarter of the x-height in display, 0.04 + 0.10775 =
        // 0.14775, and the rule plus a quarter of itself inline, 0.05.
        double psi = rule + (display ? xHeight : rule) / 4;
        // The negated lower edge of the rule is its height above the baseline, so the difference
        // from the height of x is the free space under the bar.
        EXPECT_GE(-(r[0].y + r[0].h) - glyphOf(font::mathItalic, 'x').height, psi - eps);
        auto surd = only(l, font::main, 0x221A);
        EXPECT_NEAR(r[0].x, surd.x + advance(font::main, 0x221A), eps) << "the rule starts where the surd ends";
        EXPECT_NEAR(r[0].y, -inkOf(surd).top, eps) << "the rule's top is the surd's top";
        EXPECT_NEAR(r[0].w, advance(font::mathItalic, 'x'), 0.05);
        EXPECT_GE(x.x, r[0].x - eps);
    }
    auto tall = laid("\\sqrt{\\frac{\\frac{a}{b}}{c}}", true);
    EXPECT_TRUE(glyphs(tall, font::main, 0x221A).empty()) << "a taller surd from the Size fonts";
    auto index = laid("\\sqrt[3]{x}", false);
    EXPECT_DOUBLE_EQ(only(index, font::main, '3').scale, 0.5) << "the index in scriptscript style";
}

TEST(TexLayout, FontsOfLettersAndText) {
    struct tcase {
        std::string tex;
        font f;
        char32_t c;
    };
    const std::vector<tcase> cases = {
        {"x", font::mathItalic, 'x'},        {"1", font::main, '1'},
        {"\\Gamma", font::main, 0x393},      {"\\alpha", font::mathItalic, 0x3B1},
        {"\\mathrm{d}", font::main, 'd'},    {"\\mathbf{v}", font::mainBold, 'v'},
        {"\\mathit{f}", font::mainItalic, 'f'}, {"\\mathbb{R}", font::ams, 'R'},
        {"\\mathcal{O}", font::caligraphic, 'O'}, {"\\text{if}", font::main, 'i'},
        {"\\text{答}", font::cjk, U'答'},    {"答", font::cjk, U'答'},
        {"\\textbf{b}", font::mainBold, 'b'}, {"\\boldsymbol{\\alpha}", font::mathBoldItalic, 0x3B1},
        {"\\mathbf{\\Gamma}", font::mainBold, 0x393}, {"≤", font::main, 0x2264},
    };
    // Glyphs are looked up in the expected font and must occur exactly once, so a character drawn
    // from another font counts as zero and fails.
    for (const auto& c : cases) EXPECT_EQ(glyphs(laid(c.tex, false), c.f, c.c).size(), 1u) << c.tex;
    // Text keeps its blanks; math ignores them.
    EXPECT_GT(laid("\\text{a b}", false).width, laid("\\text{ab}", false).width + 0.3);
    EXPECT_DOUBLE_EQ(laid("a b", false).width, laid("ab", false).width);
}

TEST(TexLayout, ArraysAlignAndCentre) {
    auto m = laid("\\begin{matrix} 1 & 222 \\\\ 33 & 4 \\end{matrix}", false);
    // The axis is 0.25 em above the baseline, so the extent above it is height - 0.25 and the
    // extent below it depth + 0.25. Equal halves mean a centred array.
    EXPECT_NEAR(m.height - axisHeight, m.depth + axisHeight, eps) << "centred on the axis";
    auto one = only(m, font::main, '1'), four = only(m, font::main, '4');
    EXPECT_GE(four.y - one.y, 1.2 - eps) << "rows at least a baseline apart";
    // Columns centre their cells.
    double w1 = advance(font::main, '1'), w4 = advance(font::main, '4');
    auto threes = glyphs(m, font::main, '3'), twos = glyphs(m, font::main, '2');
    // The centre of 33 is the right edge of its first 3. The width of 1 stands in for that of 3,
    // which works because the digits share one advance. In the second column the middle 2 of 222
    // marks the centre, hence index 1. Both indexes rely on glyphs listed from left to right.
    EXPECT_NEAR(one.x + w1 / 2, threes[0].x + w1, 0.01);
    EXPECT_NEAR(four.x + w4 / 2, twos[1].x + w4 / 2, 0.01);

    // aligned: the relations of every row line up.
    auto al = laid("\\begin{aligned} f(x) &= x^2 \\\\ ab &= c \\end{aligned}", true);
    auto eqs = glyphs(al, font::main, '=');
    ASSERT_EQ(eqs.size(), 2u);
    EXPECT_NEAR(eqs[0].x, eqs[1].x, eps);
    EXPECT_DOUBLE_EQ(only(al, font::main, '2').scale, 0.7);

    // cases: a brace on the left, both columns flush left.
    auto cs = laid("\\begin{cases} 1 & x > 0 \\\\ 22 & \\text{else} \\end{cases}", true);
    auto lx = only(cs, font::mathItalic, 'x');
    auto le = glyphs(cs, font::main, 'e');
    ASSERT_EQ(le.size(), 2u);
    // The word else has two letters e, and the smaller x is that of the first, which begins the
    // cell. It must line up with the x that begins the cell above.
    EXPECT_NEAR(lx.x, std::min(le[0].x, le[1].x), eps);
    size_t braces = 0;
    for (font f : {font::main, font::size1, font::size2, font::size3, font::size4}) braces += glyphs(cs, f, '{').size();
    // The brace may be a single glyph of some size or be assembled from parts. U+23A8 is the
    // middle part and occurs once in an assembled brace, so either form adds up to one.
    EXPECT_EQ(braces + glyphs(cs, font::size4, 0x23A8).size(), 1u);

    // array: vertical rules run the whole height, \hline the whole width.
    auto ar = laid("\\begin{array}{|c|c|} \\hline a & b \\\\ \\hline c & d \\\\ \\hline \\end{array}", false);
    auto r = rects(ar);
    int vertical = 0, horizontal = 0;
    for (const auto& it : r) {
        // Rules are told apart by their extent alone: full height is vertical, full width
        // horizontal. Three bars and three \hline give three of each, and a rule broken up at the
        // rows would not be counted.
        if (std::abs(it.h - (ar.height + ar.depth)) < eps) ++vertical;
        if (std::abs(it.w - ar.width) < eps) ++horizontal;
    }
    EXPECT_EQ(vertical, 3);
    EXPECT_EQ(horizontal, 3);
}
