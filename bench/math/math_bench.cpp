// A statement with 30 formulas (24 inline, 6 display) rendered into a text browser, laid out and
// painted as the statement page shows it. Cold: every formula new to the cache (each run numbers its
// formulas afresh); warm: the same statement again. Targets: cold within 150 ms, warm within 10 ms.
#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTextBrowser>
#include <QTextDocument>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gui/shell/markdown_math.hpp"

namespace {

// Every formula carries the run's number, so that a new number misses the cache everywhere.
std::string statement(int run) {
    std::string k = std::to_string(run);
    std::string s = "# 序列计数 " + k + "\n\n";
    for (int i = 0; i < 3; ++i) {
        s += "给定长度为 $n_{" + k + "}$ 的序列 $a_1, a_2, \\ldots, a_n$，其中 $1 \\le a_i \\le 10^9 + " + k +
             "$，以及 $q$ 次询问，满足 $1 \\le l \\le r \\le n$。令 $S = \\sum_{i=l}^{r} a_i \\bmod " + k + "$。\n\n";
        s += "$$f_{" + k + "}(n) = \\sum_{k=0}^{n} \\binom{n}{k} \\frac{(-1)^k}{k+1} \\pmod{998244353}$$\n\n";
        s += "$$\\begin{pmatrix} F_{n+1} & F_n \\\\ F_n & F_{n-1} \\end{pmatrix} = \\begin{pmatrix} 1 & 1 \\\\ 1 & 0 \\end{pmatrix}^{n+" + k + "}$$\n\n";
    }
    s += "答案为 $\\left\\lfloor \\frac{n}{" + k + "} \\right\\rfloor$，并且 $\\sqrt{n} \\cdot \\log_2 n$、$x_" + k +
         "$、$\\max_i a_i$、$\\gcd(a, b)$ 与 $\\mathbb{Z}_{" + k + "}$ 都足够小。\n";
    return s;
}

void show(QTextBrowser& w, const std::string& md) {
    mrw::renderMarkdown(&w, md);
    w.document()->documentLayout()->documentSize();
    QImage canvas(w.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&canvas);
    w.document()->drawContents(&p, QRectF(QPointF(0, 0), QSizeF(canvas.size())));
}

QTextBrowser* browser() {
    static QTextBrowser* w = [] {
        auto* b = new QTextBrowser;
        b->resize(900, 1400);
        return b;
    }();
    return w;
}

int nextRun = 1000;

void BM_ColdRender(benchmark::State& state) {
    for (auto _ : state) show(*browser(), statement(nextRun++));
}
BENCHMARK(BM_ColdRender)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_WarmRender(benchmark::State& state) {
    const std::string md = statement(1);
    show(*browser(), md);
    for (auto _ : state) show(*browser(), md);
}
BENCHMARK(BM_WarmRender)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // The very first statement also loads the fonts.
    auto t0 = std::chrono::steady_clock::now();
    show(*browser(), statement(0));
    double first = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("first statement in the process (fonts loaded): %.1f ms, %zu formulas\n", first,
                mrw::prepareMathMarkdown(statement(0)).formulas.size());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("targets: cold <= 150 ms, warm <= 10 ms\n");
    return 0;
}
