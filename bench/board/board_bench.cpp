// The standings board of a contest tab, offscreen, against the floor of the same work measured in the
// same run: the engine's ranking and index of the result, and one viewport of cell texts drawn straight
// onto an image. Figures, each the median of several runs:
//   standings board 1000x10   refreshBoard to the first finished paint (target 200 ms)
//   sort tap, filter key      a header tap or one more filter letter to the painted rows (target 30 ms)
//   scroll frame              one wheel step of the board to the painted viewport (target 16 ms)
//   standings board 60x6x40   (target 100 ms)
// MRW_BENCH_SMOKE=1 runs tiny sizes once or twice, to show the program works.
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/fmt.hpp"
#include "base/paths.hpp"
#include "base/settings.hpp"
#include "contests/contest_rank.hpp"
#include "gui/contests/board.hpp"
#include "gui/contests/contest_page.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/theme.hpp"

namespace {

using clock_type = std::chrono::steady_clock;

double msSince(clock_type::time_point t0) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A contest of players x problems, each problem with its tests in three subtasks and a short statement
// with a formula, and a judged result for every pair.
struct sample {
    mrw::contest c;
    mrw::contestResult r;
};

sample makeSample(const std::string& dir, int players, int problems, int tests) {
    sample s;
    s.c.Dir = dir;
    s.c.Cfg.Name = "bench";
    s.c.Cfg.ImportedAt = "2026-01-01 00:00:00";
    const char* verdicts[] = {"AC", "AC", "AC", "WA", "TLE", "AC", "RE", "AC"};
    for (int p = 0; p < problems; ++p) {
        mrw::contestProblem prob;
        prob.Name = mrw::sfmt("P%02d", p + 1);
        prob.TimeMS = 1000;
        prob.MemMB = 256;
        prob.Statement = "给定 $n$ 个数，求 $\\sum_{i=1}^{n} a_i$ 的值。\n\n输入第一行为 $n$。";
        for (int t = 0; t < tests; ++t) prob.Tests.push_back({std::to_string(t + 1), t * 3 / tests, 100.0 / tests});
        for (int k = 0; k < 3; ++k) {
            mrw::contestSubtask st{mrw::sfmt("S%d", k + 1), 0, "all", {}};
            for (int t = 0; t < tests; ++t)
                if (t * 3 / tests == k) {
                    st.Tests.push_back(std::to_string(t + 1));
                    st.Score += 100.0 / tests;
                }
            prob.Subtasks.push_back(st);
        }
        s.c.Cfg.Problems.push_back(prob);
        s.r.Problems.push_back(prob.Name);
    }
    s.r.ContestName = "bench";
    s.r.JudgedAt = "2026-01-01 01:00:00";
    for (int i = 0; i < players; ++i) {
        std::string player = mrw::sfmt("player%04d", i);
        s.c.Cfg.Players.push_back({player});
        for (const mrw::contestProblem& prob : s.c.Cfg.Problems) {
            mrw::problemResult x;
            x.Player = player;
            x.Problem = prob.Name;
            x.CompileOK = (i + prob.Name.size()) % 17 != 0;
            if (!x.CompileOK) x.CompileLog = "a.cpp:1:1: error: expected ';'";
            for (size_t t = 0; x.CompileOK && t < prob.Tests.size(); ++t)
                x.Tests.push_back({prob.Tests[t].ID, verdicts[(size_t(i) * 7 + t * 3) % 8], 12, 3.5, ""});
            for (const mrw::contestSubtask& st : prob.Subtasks) {
                mrw::subtaskOutcome o{st.Name, st.Score, 0, st.Mode, true, {}};
                for (const mrw::testOutcome& t : x.Tests)
                    if (std::find(st.Tests.begin(), st.Tests.end(), t.ID) != st.Tests.end() && t.Verdict != "AC")
                        o.Passed = false;
                if (!x.CompileOK) o.Passed = false;
                o.Awarded = o.Passed ? st.Score : 0;
                x.Score += o.Awarded;
                x.Subtasks.push_back(o);
            }
            s.r.Results.push_back(x);
        }
    }
    std::sort(s.r.Results.begin(), s.r.Results.end(), [](const mrw::problemResult& a, const mrw::problemResult& b) {
        return a.Player != b.Player ? a.Player < b.Player : a.Problem < b.Problem;
    });
    return s;
}

// Lets layouts settle and paints what the board's viewport shows, as a frame on screen would.
void paintViewport(mrw::contestPage& page) {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QImage frame = page.board->boardScroll->viewport()->grab().toImage();
    if (frame.isNull()) std::fprintf(stderr, "empty frame\n");
}

// The floor: the ranking and index the board needs, and one viewport of cells drawn straight away.
double floorOf(const sample& s, QSize viewport) {
    auto t0 = clock_type::now();
    auto rows = mrw::buildRanking(s.c, s.r);
    mrw::resultIndex ix = mrw::indexResults(s.r);
    QImage img(viewport, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(mrw::themeFont(13));
    int rowsShown = viewport.height() / 30 + 1, cols = std::min<int>(int(s.r.Problems.size()) + 3, viewport.width() / 82 + 1);
    for (int y = 0; y < rowsShown && size_t(y) < rows.size(); ++y)
        for (int x = 0; x < cols; ++x) {
            const mrw::problemResult* r =
                x >= 2 && size_t(x - 2) < s.r.Problems.size() ? mrw::resultOf(ix, rows[size_t(y)].Player, s.r.Problems[size_t(x - 2)]) : nullptr;
            p.drawText(QRect(x * 82, y * 30, 78, 26), Qt::AlignCenter, QString::number(r ? r->Score : rows[size_t(y)].Total));
        }
    return msSince(t0);
}

struct figures {
    double build = 0, floor = 0, sort = 0, filter = 0, scroll = 0;
};

figures measure(mrw::guiApp& g, const sample& s, int runs, bool interactions) {
    figures f;
    auto page = mrw::newContestPage(g, s.c);
    page->content->resize(1280, 800);
    page->content->show();
    page->doc->res = s.r;
    page->doc->hasResult = true;
    paintViewport(*page);
    QSize vp = page->board->boardScroll->viewport()->size();

    std::vector<double> builds, floors;
    for (int i = 0; i < runs; ++i) {
        floors.push_back(floorOf(s, vp));
        auto t0 = clock_type::now();
        page->board->refreshBoard();
        paintViewport(*page);
        builds.push_back(msSince(t0));
    }
    f.build = median(builds);
    f.floor = median(floors);
    if (!interactions) {
        page->close();
        delete page->content.data();
        return f;
    }

    auto* grid = page->board->boardHolder->findChild<mrw::cellGrid*>("rankingGrid");
    auto* entry = page->board->boardHolder->findChild<QLineEdit*>("rankFilter");
    std::vector<double> sorts, filters, scrolls;
    for (int i = 0; i < runs; ++i) {
        int col = 2 + i % 4;
        auto t0 = clock_type::now();
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(-1, col).center());
        paintViewport(*page);
        sorts.push_back(msSince(t0));
    }
    // Typing a filter letter by letter, down to a tenth of the players and then none.
    const QString typed = "player01x";
    for (int i = 0; i < runs; ++i) {
        for (int n = 1; n <= int(typed.size()); ++n) {
            auto t0 = clock_type::now();
            entry->setText(typed.left(n));
            paintViewport(*page);
            filters.push_back(msSince(t0));
        }
        entry->setText(QString());
    }
    entry->setText(QString());
    paintViewport(*page);
    QScrollBar* bar = page->board->boardScroll->verticalScrollBar();
    for (int i = 0; i < runs * 4; ++i) {
        auto t0 = clock_type::now();
        bar->setValue(bar->value() + bar->singleStep() * 3);
        paintViewport(*page);
        scrolls.push_back(msSince(t0));
    }
    f.sort = median(sorts);
    f.filter = median(filters);
    f.scroll = median(scrolls);
    page->close();
    delete page->content.data();
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    bool smoke = std::getenv("MRW_BENCH_SMOKE") != nullptr;
    std::string root = std::filesystem::temp_directory_path() / ("mrw-board-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(root + "/.mrwprofile");
    setenv("HOME", root.c_str(), 1);
    mrw::setBaseDir(root + "/.mrwprofile");
    QApplication app(argc, argv);
    mrw::applyMrwTheme(app);
    mrw::uiBegin();
    mrw::guiApp g;
    g.app = &app;

    int runs = smoke ? 2 : 7;
    sample big = makeSample(root + "/big", smoke ? 40 : 1000, smoke ? 3 : 10, 10);
    figures f = measure(g, big, runs, true);
    std::printf("standings board 1000x10: %.0f ms (floor %.1f ms: ranking, index and one screen of text; ratio %.1f)\n",
                f.build, f.floor, f.build / f.floor);
    std::printf("sort tap: %.1f ms\n", f.sort);
    std::printf("filter keystroke: %.1f ms\n", f.filter);
    std::printf("scroll frame: %.1f ms\n", f.scroll);
    sample mid = makeSample(root + "/mid", smoke ? 10 : 60, smoke ? 2 : 6, smoke ? 5 : 40);
    figures m = measure(g, mid, runs, false);
    std::printf("standings board 60x6x40: %.0f ms (floor %.1f ms; ratio %.1f)\n", m.build, m.floor, m.build / m.floor);
    std::printf("targets: 1000x10 <= 200 ms, sort and filter <= 30 ms, scroll <= 16 ms, 60x6x40 <= 100 ms%s\n",
                smoke ? " (smoke sizes)" : "");
    std::filesystem::remove_all(root);
    return 0;
}
