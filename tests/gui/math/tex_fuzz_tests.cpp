// Statements come from remote judges: random, truncated and hostile TeX must end in a picture or an
// error, never a crash, and never in an unbounded picture.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "gui/math/tex_render.hpp"
#include "tex_support.hpp"

using namespace mrw::tex;

namespace {

// Typesets as the window does; true when a picture came out. A layout is bounded by its input: its box
// and every item's place finite and within a few ems a byte of TeX (no rule here gives more), its width
// and the height of the box not negative. A formula that must show something draws at least one item.
bool typeset(const std::string& tex, bool display, bool mustShow = false) {
    // Input that the parser, the layout or the renderer refuses returns false with no failed
    // expectation, so a random caller takes an error as a good outcome. Callers that need a
    // picture must check the result themselves.
    auto nodes = parseTex(tex);
    if (!nodes) return false;
    auto list = layoutTex(*nodes, display);
    if (!list) return false;
    // Bytes are counted, not characters, and the added one leaves room for the empty string. The
    // three bytes of x^2 allow 16 em, and an empty formula allows 4.
    const double bound = 4.0 * double(tex.size() + 1);
    auto within = [&](double v) { return std::isfinite(v) && std::abs(v) <= bound; };
    EXPECT_TRUE(within(list->width) && list->width >= 0) << tex << ": width " << list->width;
    // Height or depth may be negative alone, as for a box that lies wholly above or below the
    // baseline. Their sum is the box's full extent, so that is what must not be negative.
    EXPECT_TRUE(within(list->height) && within(list->depth) && list->height + list->depth >= 0)
        << tex << ": height " << list->height << ", depth " << list->depth;
    for (const auto& it : list->items) {
        EXPECT_TRUE(within(it.x) && within(it.y)) << tex << ": an item at " << it.x << ", " << it.y;
        // One stray item is enough to fail the test. Stopping here keeps a broken layout of
        // thousands of items from flooding the log.
        if (!within(it.x) || !within(it.y)) break;
    }
    if (mustShow) EXPECT_FALSE(list->items.empty()) << tex;
    auto img = renderDisplayList(*list, display ? 20 : 18, 2, 2);
    if (!img) return false;
    // The width is widened before the multiplication, because a product of two ints could overflow
    // and slip under the limit.
    EXPECT_LE(qint64(img->width()) * img->height(), renderLimits{}.maxPixels);
    if (mustShow) EXPECT_TRUE(img->width() > 0 && img->height() > 0) << tex;
    return true;
}

// Pieces are joined without separators, so neighbours can merge: \alpha before x reads as the name
// \alphax, and the lone backslash takes up whatever follows. Both braces are listed twice to be
// drawn more often. The byte pieces are broken UTF-8: \xff occurs in no valid sequence, and
// \xe4\xb8 lacks its third byte.
const std::vector<std::string> pieces = {
    "x", "1", "+", "-", "=", "^", "_", "{", "}", "{", "}", "\\frac", "\\sqrt", "[", "]", "\\left(", "\\right)",
    "\\left.", "\\right\\}", "\\middle|", "\\begin{matrix}", "\\end{matrix}", "\\begin{cases}", "\\end{cases}",
    "\\begin{array}{c|l}", "\\end{array}", "\\hline", "&", "\\\\", "\\text{", "中", "\\sum", "\\int", "\\limits",
    "\\nolimits", "\\not", "\\hat", "\\vec", "\\overline", "\\underline", "\\big(", "\\operatorname{", "\\mathbb{",
    "'", "\\,", " ", "\\", "$", "%", "\xff", "\xe4\xb8", "\\binom", "\\pmod{", "\\bmod", "\\displaystyle",
    "\\begin{aligned}", "\\end{aligned}", "\\\\[", "2pt]", "\\quad", "\\left\\langle", "\\right\\rfloor",
    "\\overset", "\\alpha", "\\le", "\\ne", "~", "#", "\\begin{pmatrix}", "\\end{pmatrix}", "\\dfrac", "\\lim",
    "\\cfrac", "\\over", "\\choose", "\\tag{", "\\boxed", "\\underbrace", "\\overbrace", "\\overrightarrow",
    "\\xrightarrow[", "\\substack{", "\\color{red}", "\\textcolor{blue}", "\\texttt{", "\\mathsf", "\\bm",
};

const std::vector<std::string> valid = {
    "\\sum_{i=1}^{n} \\frac{a_i}{\\sqrt[3]{b_i + 1}}",
    "\\left\\{ x \\middle| x^2 < \\frac{1}{2} \\right\\}",
    "\\begin{cases} f(n-1) + f(n-2) & n > 1 \\\\ n & \\text{否则} \\end{cases}",
    "\\begin{array}{|c|c|} \\hline a & b \\\\ \\hline \\end{array}",
    "\\begin{aligned} a &= \\binom{n}{k} \\pmod{p} \\\\ &\\ne \\hat{x}\\vec{y} \\end{aligned}",
    "\\operatorname{lcm}(a,b)\\le\\lim_{n\\to\\infty}\\left\\lfloor\\frac{n}{2}\\right\\rfloor",
};

}  // namespace

// The seed is fixed, so a failing round comes back on the next run with the same standard library.
// Another library may map the same generator to different pieces, since the standard leaves the
// distribution's algorithm open.
TEST(TexFuzz, RandomTokenSoup) {
    std::mt19937 rng(20240601);
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1), len(1, 40);
    int pictures = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string tex;
        for (size_t n = len(rng); n > 0; --n) tex += pieces[pick(rng)];
        pictures += typeset(tex, round % 2 == 0);
    }
    // Without this floor a parser that refused all input would pass the test.
    EXPECT_GT(pictures, 50) << "the soup sometimes makes sense";
}

// Random well-formed formulas, deep and wide, reach every layout rule in combination.
TEST(TexFuzz, RandomWellFormedFormulas) {
    std::mt19937 rng(99);
    auto below = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    // The lambda calls itself through this std::function, so it must capture gen by reference.
    // Each call passes a smaller depth, and depth 0 returns a leaf, which ends the recursion.
    std::function<std::string(int)> gen = [&](int depth) -> std::string {
        static const char* const leaves[] = {"x", "2", "\\alpha", "+", "=", "\\le", "(", ")", "\\sum", "\\int",
                                             "\\log", "\\ldots", "\\text{若 }", "\\infty", ",", "\\cdot"};
        // The 16 must equal the number of leaves: a shorter list would be read past its end, and
        // added leaves would not be drawn.
        if (depth <= 0 || below(3) == 0) return leaves[below(16)];
        // Separate declarations fix the order of the random draws, a before b. Two calls inside
        // one concatenation could run in either order and change the formulas between compilers.
        // Both are drawn even where a case uses just a.
        std::string a = gen(depth - 1), b = gen(depth - 1);
        switch (below(14)) {
            case 0: return a + "^{" + b + "}";
            case 1: return a + "_{" + b + "}";
            case 2: return a + "_{" + b + "}^{" + gen(depth - 1) + "}";
            case 3: return "\\frac{" + a + "}{" + b + "}";
            case 4: return "\\sqrt{" + a + "}";
            case 5: return "\\sqrt[" + a + "]{" + b + "}";
            case 6: return "\\left(" + a + "\\middle|" + b + "\\right\\}";
            case 7: return "\\begin{pmatrix}" + a + "&" + b + "\\\\" + b + "&" + a + "\\end{pmatrix}";
            case 8: return "\\hat{" + a + "}" + "\\overline{" + b + "}";
            case 9: return "\\binom{" + a + "}{" + b + "}";
            case 10: return "\\sum_{" + a + "}^{" + b + "}";
            case 11: return "\\begin{cases}" + a + "&" + b + "\\\\" + a + "\\end{cases}";
            case 12: return "\\displaystyle " + a + " \\scriptstyle " + b;
            default: return a + b;
        }
    };
    int pictures = 0;
    for (int round = 0; round < 400; ++round) pictures += typeset(gen(6), round % 2 == 0, true);
    // Some results are refused. Case 0 applied to its own output can give x^{2}^{1}, a double
    // superscript, so the test asks for more than 300 of the 400 rounds and not for all.
    EXPECT_GT(pictures, 300);
}

TEST(TexFuzz, RandomBytes) {
    std::mt19937 rng(7);
    // The range includes zero bytes and the length includes 0, so the empty formula is tried too.
    // The distribution is over int because the standard does not define it for char.
    std::uniform_int_distribution<int> byte(0, 255), len(0, 60);
    for (int round = 0; round < 1500; ++round) {
        std::string tex;
        for (int n = len(rng); n > 0; --n) tex += char(byte(rng));
        typeset(tex, round % 2 == 1);
    }
}

TEST(TexFuzz, EveryTruncation) {
    for (const auto& tex : valid) {
        EXPECT_TRUE(typeset(tex, true, true)) << tex;
        // Cuts fall on bytes, so some split the Chinese characters of the cases formula. At n = 0
        // the prefix is empty and the suffix is the whole formula, which gets its inline run that
        // way.
        for (size_t n = 0; n < tex.size(); ++n) {
            typeset(tex.substr(0, n), true);
            typeset(tex.substr(n), false);
        }
    }
}

TEST(TexFuzz, HostileShapesAreBounded) {
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    // The shapes stress different limits: nesting depth, row and cell counts, total width, and row
    // gaps. 1e308em is close to the largest double, so further scaling can reach infinity, which
    // the finite check in typeset would report. Results are ignored below because an error is as
    // acceptable as a picture.
    const std::vector<std::string> hostile = {
        repeat("\\sqrt{", 200) + "x" + repeat("}", 200),
        repeat("\\not", 2000) + "=",
        repeat("x^{", 300) + repeat("}", 300),
        repeat("\\left(", 100) + "x" + repeat("\\right)", 100),
        repeat("\\frac{1}{", 100) + repeat("}", 100),
        "\\left(\\begin{matrix}" + repeat("1\\\\", 3000) + "\\end{matrix}\\right)",
        "\\begin{matrix}" + repeat("1&", 4000) + "\\end{matrix}",
        repeat("\\quad", 1500),
        "\\begin{array}{c}" + repeat("\\hline", 1500) + "\\end{array}",
        "a \\\\[99999999999pt] b",
        "\\begin{aligned} a \\\\[1e308em] b \\end{aligned}",
        repeat("\\text{" , 100) + "x" + repeat("}", 100),
        repeat("{", 5000),
        repeat("\\Bigg(", 2000),
    };
    for (const auto& tex : hostile) {
        typeset(tex, true);
        typeset(tex, false);
    }
}
