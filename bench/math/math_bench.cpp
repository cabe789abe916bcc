// A statement with 30 formulas (24 inline, 6 display) as the statement page shows it: rendered into a
// text browser that is shown (offscreen platform) at a real width, laid out whole at that width and its
// visible part painted. Cold: every formula new to the cache (each run numbers its formulas afresh);
// warm: the same statement again. Beside them the floor of the same work without the typesetter: the
// same statement with each formula left as plain text. Targets: cold within 150 ms, warm within 10 ms.
// MRW_BENCH_SMOKE=1: a few runs only.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QScrollBar>
#include <QTextDocument>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gui/kit/markdown_math.hpp"

namespace {

// Every formula carries the run's number, so that a new number misses the cache everywhere. Plain: the
// formulas' delimiters are left out, so their TeX is ordinary text.
std::string statement(int run, bool plain = false) {
    std::string k = std::to_string(run);
    std::string d = plain ? "" : "$", dd = plain ? "\n\n" : "$$";
    std::string s = "# 序列计数 " + k + "\n\n";
    for (int i = 0; i < 3; ++i) {
        s += "给定长度为 " + d + "n_{" + k + "}" + d + " 的序列 " + d + "a_1, a_2, \\ldots, a_n" + d + "，其中 " + d +
             "1 \\le a_i \\le 10^9 + " + k + d + "，以及 " + d + "q" + d + " 次询问，满足 " + d +
             "1 \\le l \\le r \\le n" + d + "。令 " + d + "S = \\sum_{i=l}^{r} a_i \\bmod " + k + d + "。\n\n";
        s += dd + "f_{" + k + "}(n) = \\sum_{k=0}^{n} \\binom{n}{k} \\frac{(-1)^k}{k+1} \\pmod{998244353}" + dd + "\n\n";
        s += dd + "\\begin{pmatrix} F_{n+1} & F_n \\\\ F_n & F_{n-1} \\end{pmatrix} = \\begin{pmatrix} 1 & 1 \\\\ 1 & 0 "
             "\\end{pmatrix}^{n+" + k + "}" + dd + "\n\n";
    }
    s += "答案为 " + d + "\\left\\lfloor \\frac{n}{" + k + "} \\right\\rfloor" + d + "，并且 " + d + "\\sqrt{n} \\cdot \\log_2 n" +
         d + "、" + d + "x_" + k + d + "、" + d + "\\max_i a_i" + d + "、" + d + "\\gcd(a, b)" + d + " 与 " + d +
         "\\mathbb{Z}_{" + k + "}" + d + " 都足够小。\n";
    return s;
}

using clock = std::chrono::steady_clock;

// Renders, lays the whole document out at the browser's width and paints what is visible; in ms.
double show(mrw::mathTextBrowser& w, const std::string& md) {
    auto t0 = clock::now();
    mrw::renderMarkdown(&w, md);
    w.document()->documentLayout()->documentSize();
    w.viewport()->repaint();
    return std::chrono::duration<double, std::milli>(clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const bool smoke = getenv("MRW_BENCH_SMOKE") && std::string(getenv("MRW_BENCH_SMOKE")) == "1";
    const int runs = smoke ? 3 : 40;
    QApplication app(argc, argv);
    mrw::mathTextBrowser w;
    w.resize(900, 1000);
    w.show();
    for (int i = 0; i < 1000 && !(w.windowHandle() && w.windowHandle()->isExposed()); i++) QApplication::processEvents();
    QApplication::processEvents();

    // The very first statement also loads the fonts.
    double first = show(w, statement(0));
    const size_t formulas = mrw::prepareMathMarkdown(statement(0)).formulas.size();
    std::printf("first statement in the process (fonts loaded): %.1f ms, %zu formulas\n", first, formulas);
    std::printf("laid out at %.0f px of a %d px wide browser: the document is %.0f px high, %d px visible\n",
                w.document()->textWidth(), w.width(), w.document()->size().height(), w.viewport()->height());

    int next = 1000;
    std::vector<double> cold, warm, floor;
    const std::string same = statement(1), plain = statement(1, true);
    show(w, same);
    for (int i = 0; i < runs; i++) {
        // Turns, so that a change of load meanwhile reaches all three alike.
        cold.push_back(show(w, statement(next++)));
        warm.push_back(show(w, same));
        warm.push_back(show(w, same));
        floor.push_back(show(w, plain));
    }
    std::printf("cold, %zu formulas new to the cache: median %.1f ms (target <= 150 ms)\n", formulas, median(cold));
    std::printf("warm, the same statement again: median %.1f ms (target <= 10 ms)\n", median(warm));
    std::printf("floor, the same statement with each formula as plain text: median %.1f ms; "
                "cold %.2fx, warm %.2fx\n",
                median(floor), median(cold) / median(floor), median(warm) / median(floor));
    return 0;
}
