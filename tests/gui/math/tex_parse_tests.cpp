// What the typesetter accepts and what it rejects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/math/tex_render.hpp"
#include "tex_support.hpp"

using namespace mrw::tex;

namespace {

// Any pixel that is not fully transparent counts, so the test works only on pictures with a
// transparent background. An image without pixels has no ink.
bool hasInk(const QImage& img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 0) return true;
    return false;
}

// Runs the three stages in order and returns the message of the first that fails, or an empty
// string on success. A blank picture is reported as "no ink", so a command that is accepted but
// draws nothing is still caught. Layout is in display style throughout.
std::string typesetError(const std::string& tex) {
    auto nodes = parseTex(tex);
    if (!nodes) return nodes.error();
    auto list = layoutTex(*nodes, true);
    if (!list) return list.error();
    auto img = renderDisplayList(*list, 20, 2, 2);
    if (!img) return img.error();
    return hasInk(*img) ? "" : "no ink";
}

}  // namespace

TEST(TexParse, StatementFormulasTypeset) {
    // Success needs visible ink, so a formula of spacing alone would fail here. The last entry has
    // a newline after its comment, which ends the comment and leaves + 1 as part of the formula.
    const std::vector<std::string> formulas = {
        "x^2 + y_i^2 = z_{i,j}^{2k}", "a^{b^{c^{d}}}", "x'' + f'(x)^2",
        "\\frac{a}{b} \\dfrac{1}{2} \\tfrac{n}{m} \\binom{n}{k} \\dbinom{n}{k} \\tbinom{n}{k}",
        "\\sqrt{x} + \\sqrt[3]{x+1} + \\sqrt{\\frac{a}{b}}",
        "\\alpha\\beta\\gamma\\delta\\epsilon\\varepsilon\\zeta\\eta\\theta\\lambda\\mu\\pi\\sigma\\phi\\varphi\\omega",
        "\\Gamma\\Delta\\Theta\\Lambda\\Pi\\Sigma\\Phi\\Psi\\Omega",
        "a \\le b \\ge c \\ne d \\equiv e \\approx f \\sim g \\in S \\notin T \\subset U \\subseteq V",
        "A \\cup B \\cap C \\times D \\cdot E \\div F \\pm G \\mp H \\oplus I",
        "a \\to b \\gets c \\Rightarrow d \\iff e \\mid f",
        "\\sum_{i=1}^{n} \\prod_{j} \\int_0^1 \\bigcup_{k} \\bigcap_{l} \\max_{x} \\min_{y} \\lim_{n \\to \\infty}",
        "\\log n \\ln x \\lg y \\gcd(a,b) \\operatorname{lcm}(a,b) \\sin\\theta \\cos\\theta a \\bmod p, a \\equiv b \\pmod{m}",
        "\\left( \\frac{a}{b} \\right) \\left[ x \\right] \\left\\{ y \\right\\} \\lfloor x \\rfloor \\lceil y \\rceil",
        "\\lvert x \\rvert \\| v \\| \\langle u, v \\rangle \\left| \\frac{1}{2} \\right| \\left\\langle a \\right\\rangle",
        "x_1, \\ldots, x_n \\cdots \\vdots \\ddots",
        "a\\,b\\:c\\;d\\!e\\quad f\\qquad g",
        "\\mathrm{d}x \\mathbf{v} \\mathit{diff} \\mathbb{R} \\mathcal{O}(n) \\text{if } x > 0",
        "\\hat{a} \\bar{b} \\vec{v} \\overline{AB} \\underline{cd} \\tilde{n} \\dot{x}",
        "a \\not< b, \\not\\equiv", "\\infty \\partial \\forall x \\exists y \\emptyset",
        "\\begin{cases} 1 & x > 0 \\\\ 0 & \\text{otherwise} \\end{cases}",
        "\\begin{matrix} a & b \\\\ c & d \\end{matrix} \\begin{pmatrix} 1 & 0 \\\\ 0 & 1 \\end{pmatrix}",
        "\\begin{bmatrix} 1 & 2 & 3 \\\\ 4 & 5 & 6 \\end{bmatrix}",
        "\\begin{array}{|l|c|r|} \\hline a & b & c \\\\ \\hline \\end{array}",
        "\\begin{aligned} f(x) &= x^2 \\\\ &= x \\cdot x \\end{aligned}",
        "\\begin{align} a &= b \\\\ c &= d \\end{align}", "\\begin{align*} a &= b \\end{align*}",
        "\\begin{equation} E = mc^2 \\end{equation}", "\\begin{equation*} E = mc^2 \\end{equation*}",
        "\\text{答案为 } 10^9 + 7", "1 \\leq n \\leq 10^5, \\sum a_i \\leqslant 2 \\times 10^5",
        "\\left\\{ x \\middle| x > 0 \\right\\}", "\\big( \\Big[ \\bigg\\{ \\Bigg|",
        "\\sum\\limits_{i} \\int\\nolimits_0^1 \\displaystyle\\sum_{i} \\textstyle\\sum_i",
        "\\begin{pmatrix} 1\\\\2\\\\3\\\\4\\\\5\\\\6\\\\7\\\\8 \\end{pmatrix} \\sqrt{\\begin{matrix}1\\\\2\\\\3\\\\4\\\\5\\end{matrix}}",
        "x = \\{ 1, 2 \\}, 50\\%, \\#S, \\$5", "{}^{14}C", "\\overset{?}{=} \\underset{x}{\\arg\\min}",
        "f(x) = x^2 % a comment\n + 1",
    };
    for (const auto& tex : formulas) EXPECT_EQ(typesetError(tex), "") << tex;
}

TEST(TexParse, MistakesAreErrors) {
    struct tcase {
        std::string tex, error;
    };
    // The second field is a fragment to be found in the message, not the whole text. The size
    // cases are set apart by their wording: 10001 letters are too long, while 3000 are short
    // enough to get past that check and are refused as too large. The 60 braces are balanced, so
    // the error is about depth and not about a missing brace.
    const std::vector<tcase> cases = {
        {"\\frac{", "missing"},
        {"\\frac{a}", "missing argument"},
        {"x^", "missing argument"},
        {"x^a^b", "double superscript"},
        {"x_a_b", "double subscript"},
        {"x''^a^b", "double superscript"},
        {"{a", "missing }"},
        {"a}", "out of place"},
        {"\\foo", "unknown command \\foo"},
        {"\\left( x", "missing \\right"},
        {"x \\right)", "out of place"},
        {"\\left\\foo x \\right)", "missing delimiter"},
        {"a & b", "out of place"},
        {"a \\\\ b", "out of place"},
        {"\\middle|", "\\middle"},
        {"\\begin{foo} x \\end{foo}", "unknown environment"},
        {"\\begin{matrix} a \\end{pmatrix}", "ended by"},
        {"\\begin{matrix} a & b", "missing \\end{matrix}"},
        {"\\begin{array}{cc} a & b & c \\end{array}", "more cells"},
        {"\\begin{array}{p{2cm}} a \\end{array}", "unsupported array column"},
        {"\\text{a $b$}", "inside text"},
        {"\\text{\\foo}", "unknown command"},
        {"\\sqrt[3 x", "missing ]"},
        {"a \\limits", "must follow an operator"},
        {"\\hline", "outside an array"},
        {"x\\", "stray backslash"},
        {"\xff\xfe", "invalid UTF-8"},
        {"a $ b", "unexpected $"},
        {std::string(10001, 'x'), "too long"},
        {std::string(60, '{') + std::string(60, '}'), "nested too deeply"},
        {std::string(3000, 'x'), "too large"},
        {"\\text{\U0010FFFD}", "no glyph"},
    };
    for (const auto& c : cases) {
        // A formula that is wrongly accepted gives an empty string, which contains none of the
        // fragments, so it fails too. The printed source is cut to 60 bytes because one case is
        // over ten thousand long.
        std::string err = typesetError(c.tex);
        EXPECT_NE(err.find(c.error), std::string::npos) << c.tex.substr(0, 60) << " gave: " << err;
    }
}

// Every command the tables name draws with its own font's glyph, never a fallback.
TEST(TexParse, EveryTableCommandHasItsGlyph) {
    for (auto name : symbolNames()) {
        const symbolDef* s = findSymbol(name);
        // This must be an ASSERT, since the next lines read through the pointer.
        ASSERT_NE(s, nullptr);
        // The glyph's existence is checked apart from the typesetting, because a substitute from
        // another font would also leave ink and hide a wrong table entry.
        EXPECT_TRUE(glyphOf(s->f, s->cp).exists) << "\\" << name;
        EXPECT_EQ(typesetError("\\" + std::string(name)), "") << "\\" << name;
        // Large operators need a second glyph: display style draws them from Size2, as the sum in
        // the layout tests shows, whatever font the table names.
        if (s->flags & largeOp) {
            EXPECT_TRUE(glyphOf(font::size2, s->cp).exists) << "\\" << name;
        }
    }
    // The space ends the command name. Without it \log and x would be read as the single name
    // \logx.
    for (auto name : functionNames()) EXPECT_EQ(typesetError("\\" + std::string(name) + " x"), "") << name;
    for (auto name : accentNames()) {
        // The accent mark is looked up in the main font, and the braced x below gives it something
        // to sit on.
        EXPECT_TRUE(glyphOf(font::main, findAccent(name)->cp).exists) << name;
        EXPECT_EQ(typesetError("\\" + std::string(name) + "{x}"), "") << name;
    }
    EXPECT_TRUE(glyphOf(font::main, 0xE020).exists) << "the negation slash";
}
