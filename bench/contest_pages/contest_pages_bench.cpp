// The contest pages in the real window (offscreen) over a temporary HOME:
//   - the contest list of 200 contests, each with a 2 MB result: the list shown (built and painted),
//     a filter keystroke, and the longest stall of the GUI thread while the judged column fills;
//   - a judge run of 2,000 trivial submissions (real g++): the longest stall of the GUI thread, and
//     scrolling the judge log during the run;
//   - the end of a run of 1,000 players: the longest stall of the GUI thread from the moment the engine
//     returns its result until the page shows it (the result saved, ranked and drawn).
//   - opening a judged contest of 1,000,000 players: the longest stall of the GUI thread from the call
//     to the painted board, beside the same for a contest of 10 players.
// Each figure stands beside its floor measured here in the same run: reading the contests alone, the
// filter alone, an idle event loop's longest gap, and the same contest judged without the window.
// MRW_BENCH_SMOKE=1 runs tiny sizes in seconds; MRW_BENCH_ONLY=end runs the last part alone.
// Targets: shown <= 300 ms, keystroke <= 50 ms, stalls <= 50 ms.
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTabWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "base/settings.hpp"
#include "contests/contest.hpp"
#include "contests/contest_json.hpp"
#include "contests/contest_judge.hpp"
#include "contests/contest_rank.hpp"
#include "contests/contest_registry.hpp"
#include "gui/app/contest_list.hpp"
#include "gui/app/window.hpp"
#include "gui/app/workspace.hpp"
#include "gui/contests/board.hpp"
#include "gui/contests/contest_page.hpp"
#include "gui/contests/judge_log.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/jobs.hpp"

namespace {

namespace fs = std::filesystem;
using clk = std::chrono::steady_clock;

double msSince(clk::time_point t0) { return std::chrono::duration<double, std::milli>(clk::now() - t0).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void fail(const std::string& what) {
    std::fprintf(stderr, "contest pages bench: %s\n", what.c_str());
    std::exit(1);
}

// The longest gap between the ticks of a 1 ms timer on the GUI thread while it runs.
class stallMeter {
public:
    stallMeter() {
        timer.setInterval(1);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto now = clk::now();
            double gap = std::chrono::duration<double, std::milli>(now - last).count();
            if (gap > longest) {
                longest = gap;
                at = std::chrono::duration<double, std::milli>(last - begun).count();
            }
            last = now;
        });
    }
    void start() {
        longest = 0;
        at = 0;
        last = begun = clk::now();
        timer.start();
    }
    double stop() {
        timer.stop();
        return longest;
    }

    double at = 0;  // when the longest gap began, from the start

private:
    QTimer timer;
    clk::time_point last, begun;
    double longest = 0;
};

// Runs the event loop until the condition holds.
void loopUntil(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The idle loop's longest gap over about the given time.
double idleStall(double ms) {
    stallMeter m;
    m.start();
    auto t0 = clk::now();
    loopUntil([&] { return msSince(t0) >= ms; });
    return m.stop();
}

// A result of about the given size: many players, each with one problem of many tests.
mrw::contestResult bigResult(size_t bytes) {
    mrw::contestResult r;
    r.ContestName = "bench";
    r.JudgedAt = "2024-01-01 00:00:00";
    r.Problems = {"A"};
    size_t approx = 0;
    for (int p = 0; approx < bytes; ++p) {
        mrw::problemResult pr;
        pr.Player = "player" + std::to_string(p);
        pr.Problem = "A";
        pr.Score = 100;
        pr.CompileOK = true;
        for (int t = 0; t < 20; ++t) pr.Tests.push_back({std::to_string(t), "AC", 12, 3.5, ""});
        approx += 20 * 128;
        r.Results.push_back(std::move(pr));
    }
    return r;
}

QList<QTableView*> tables(mrw::guiApp& g) {
    auto t = mrw::findWorkspaceTab(g, "contests", "");
    return t && t->content ? t->content->findChildren<QTableView*>("contestTable") : QList<QTableView*>{};
}

bool columnFilled(mrw::guiApp& g) {
    auto ts = tables(g);
    if (ts.empty()) return false;
    QAbstractItemModel* m = ts[0]->model();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->data(m->index(r, 4)).toString() == "…") return false;
    return true;
}

void listBench(mrw::guiApp& g, bool smoke) {
    const int contests = smoke ? 12 : 200;
    const size_t resultBytes = smoke ? (64u << 10) : (2u << 20);
    std::string root = mrw::contestsDir();
    mrw::contest first;
    for (int i = 0; i < contests; ++i) {
        mrw::contest c;
        c.Cfg.Name = "contest " + std::to_string(1000 + i);
        c.Cfg.ImportedAt = "2024-01-01 00:00:" + std::to_string(10 + i % 50);
        c.Cfg.Problems.push_back({"A", "A", 1000, 256, false, "", "", false, "", "", {{"1", -1, 10, 0, 0}}, {}});
        c.Cfg.Players.push_back({"p"});
        c.Cfg.Sources.push_back({"p", "A", "source/p/A.cpp"});
        c.Dir = mrw::joinPath(root, "c" + std::to_string(i));
        if (!mrw::makeDirs(c.Dir) || !mrw::save(c)) fail("cannot write " + c.Dir);
        // One result file, linked into every contest: the parse is the cost, not the disk.
        if (i == 0) {
            if (!mrw::saveContestResult(c, bigResult(resultBytes))) fail("cannot write a result");
            first = c;
        } else {
            fs::create_hard_link(mrw::resultPath(first), mrw::resultPath(c));
        }
    }
    std::printf("contest list: %d contests, each with a %.1f MB result\n", contests,
                double(fs::file_size(mrw::resultPath(first))) / (1 << 20));

    std::vector<double> shown, floorRead, stalls, fills, idle;
    for (int run = 0; run < (smoke ? 2 : 5); ++run) {
        auto t0 = clk::now();
        std::vector<mrw::contest> all = mrw::contestEntries();
        g.win->grab();
        floorRead.push_back(msSince(t0));

        t0 = clk::now();
        mrw::showContestList(g);
        g.win->grab();
        shown.push_back(msSince(t0));
        stallMeter m;
        m.start();
        loopUntil([&] { return columnFilled(g); });
        fills.push_back(msSince(t0));
        stalls.push_back(m.stop());
        idle.push_back(idleStall(fills.back()));
    }
    std::printf("  list shown: median %.1f ms (floor: the contests read and the window painted, %.1f ms)\n",
                median(shown), median(floorRead));
    std::printf("  judged column filled in %.0f ms; longest GUI stall meanwhile %.1f ms (idle loop %.1f ms)\n",
                median(fills), median(stalls), median(idle));

    auto* filter = tables(g).empty() ? nullptr : tables(g)[0]->window()->findChild<QLineEdit*>("contestFilter");
    if (!filter) fail("no filter entry");
    std::vector<double> keys, keyFloor;
    std::vector<mrw::contest> all = mrw::contestEntries();
    const std::string typed = "contest 10";
    for (int round = 0; round < (smoke ? 1 : 3); ++round) {
        filter->clear();
        QCoreApplication::processEvents();
        for (size_t n = 1; n <= typed.size(); ++n) {
            std::string text = typed.substr(0, n);
            auto t0 = clk::now();
            filter->setText(QString::fromStdString(text));
            g.win->grab();
            keys.push_back(msSince(t0));
            t0 = clk::now();
            auto kept = mrw::filterSortContests(all, text, 0);
            g.win->grab();
            keyFloor.push_back(msSince(t0));
            (void)kept;
        }
    }
    std::printf("  filter keystroke: median %.1f ms, slowest %.1f ms (floor: the filter alone and a paint, %.1f ms)\n",
                median(keys), *std::max_element(keys.begin(), keys.end()), median(keyFloor));
}

const char* const sumSolution = R"(#include <cstdio>
int main() { long long a, b; if (scanf("%lld %lld", &a, &b) != 2) return 1; printf("%lld\n", a + b); })";

void runBench(mrw::guiApp& g, const std::string& home, bool smoke) {
    const int submissions = smoke ? 24 : 2000;
    std::string up = mrw::joinPath(home, "run-upload");
    if (!mrw::makeDirs(up + "/data/A") || !mrw::writeFile(up + "/data/A/1.in", "1 2\n") ||
        !mrw::writeFile(up + "/data/A/1.ans", "3\n"))
        fail("cannot write the upload folder");
    for (int i = 0; i < submissions; ++i) {
        std::string dir = up + "/source/p" + std::to_string(10000 + i);
        if (!mrw::makeDirs(dir) || !mrw::writeFile(dir + "/A.cpp", sumSolution)) fail("cannot write " + dir);
    }
    auto imported = mrw::importContest(up, "run bench");
    if (!imported) fail(imported.error().Message);
    std::printf("contest run: %d trivial submissions, %d at once\n", submissions, mrw::contestParallelism());

    // The floor: the same contest judged by the engine alone on a thread, while the GUI thread only
    // runs its idle loop, so that both see the same load on the processors.
    auto t0 = clk::now();
    std::atomic<bool> done{false};
    mrw::Result<mrw::contestResult> alone = mrw::fail("not run");
    std::thread engine([&] {
        alone = mrw::judgeContest(nullptr, nullptr, *imported);
        done = true;
    });
    stallMeter floorMeter;
    floorMeter.start();
    loopUntil([&] { return done.load(); });
    double floorStall = floorMeter.stop();
    engine.join();
    if (!alone || alone->Results.size() != size_t(submissions)) fail("the engine alone did not judge everything");
    double engineMS = msSince(t0);

    mrw::showContest(g, imported->Dir);
    auto page = g.contest;
    if (!page) fail("no contest tab");
    page->tabs->setCurrentIndex(3);
    QCoreApplication::processEvents();
    stallMeter m;
    m.start();
    t0 = clk::now();
    page->startJudge();
    std::vector<double> scrolls;
    auto lastScroll = clk::now();
    loopUntil([&] {
        if (msSince(lastScroll) >= 100 && page->log->detail) {
            lastScroll = clk::now();
            auto s0 = clk::now();
            QScrollBar* bar = page->log->detail->verticalScrollBar();
            bar->setValue(bar->value() > bar->minimum() ? bar->minimum() : bar->maximum());
            page->log->detail->viewport()->grab();
            scrolls.push_back(msSince(s0));
        }
        return !page->running.load();
    });
    double windowMS = msSince(t0);
    double stall = m.stop();
    if (!page->doc->hasResult || page->doc->res.Results.size() != size_t(submissions)) fail("the run did not judge everything");
    std::printf("  run in the window %.0f ms (floor: the engine alone %.0f ms)\n", windowMS, engineMS);
    std::printf("  longest GUI stall during the run %.1f ms, %.0f ms after the start (floor: the idle loop beside "
                "the engine alone, %.1f ms)\n",
                stall, m.at, floorStall);
    std::printf("  log scroll during the run: median %.1f ms, slowest %.1f ms, %zu scrolls\n", median(scrolls),
                scrolls.empty() ? 0.0 : *std::max_element(scrolls.begin(), scrolls.end()), scrolls.size());
    // The completion's parts: the save runs on the run's thread, the ranking and the board on the GUI thread.
    t0 = clk::now();
    (void)mrw::saveContestResult(page->doc->c, page->doc->res);
    double saveMS = msSince(t0);
    t0 = clk::now();
    auto rows = mrw::buildRanking(page->doc->c, page->doc->res);
    double rankMS = msSince(t0);
    t0 = clk::now();
    page->board->refreshBoard();
    double boardMS = msSince(t0);
    std::printf("  the completion's parts: result saved (on the run's thread) %.1f ms, ranking %.1f ms, board %.1f ms\n",
                saveMS, rankMS, boardMS);
}

// The end of a run of many players: the engine's part is a made result handed over at once, so what is
// measured is only what follows it.
void endBench(mrw::guiApp& g, const std::string& home, bool smoke) {
    const int players = smoke ? 40 : 1000;
    std::string up = mrw::joinPath(home, "end-upload");
    if (!mrw::makeDirs(up + "/data/A") || !mrw::writeFile(up + "/data/A/1.in", "1 2\n") ||
        !mrw::writeFile(up + "/data/A/1.ans", "3\n"))
        fail("cannot write the upload folder");
    mrw::contestResult made;
    made.ContestName = "end bench";
    made.JudgedAt = "2024-01-01 00:00:00";
    made.Problems = {"A"};
    for (int i = 0; i < players; ++i) {
        std::string name = "p" + std::to_string(10000 + i);
        if (!mrw::makeDirs(up + "/source/" + name) || !mrw::writeFile(up + "/source/" + name + "/A.cpp", sumSolution))
            fail("cannot write a source");
        mrw::problemResult pr;
        pr.Player = name;
        pr.Problem = "A";
        pr.Score = (i * 37) % 101;
        pr.CompileOK = true;
        for (int t = 0; t < 20; ++t) pr.Tests.push_back({std::to_string(t), t % 3 ? "AC" : "WA", 12, 3.5, ""});
        made.Results.push_back(std::move(pr));
    }
    auto imported = mrw::importContest(up, "end bench");
    if (!imported) fail(imported.error().Message);
    mrw::showContest(g, imported->Dir);
    auto page = g.contest;
    if (!page) fail("no contest tab");
    page->tabs->setCurrentIndex(3);
    QCoreApplication::processEvents();

    std::atomic<clk::rep> returned{0};  // when the engine's part returned, from the clock's epoch
    page->judgeFn = [&](const mrw::judgeProgress&, const mrw::stopFn&, const mrw::contest&) {
        mrw::Result<mrw::contestResult> r = made;
        returned = clk::now().time_since_epoch().count();
        return r;
    };
    // Every gap between the ticks of a 1 ms timer, with when it ended.
    std::vector<std::pair<clk::time_point, double>> gaps;
    QTimer tick;
    tick.setInterval(1);
    tick.setTimerType(Qt::PreciseTimer);
    clk::time_point last = clk::now();
    QObject::connect(&tick, &QTimer::timeout, [&] {
        auto now = clk::now();
        gaps.emplace_back(now, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    });
    double floor = idleStall(500);
    last = clk::now();
    tick.start();
    page->startJudge();
    loopUntil([&] { return !page->running.load(); });
    auto settled = clk::now();  // a little longer: the ticks after the end's work
    loopUntil([&] { return msSince(settled) >= 50; });
    tick.stop();
    if (!page->doc->hasResult || page->doc->res.Results.size() != size_t(players)) fail("the run's end did not show the result");
    clk::time_point end{clk::duration(returned.load())};
    double stall = 0;
    for (const auto& [at, gap] : gaps)
        if (at >= end) stall = std::max(stall, gap);
    std::printf("end of a run of %d players\n", players);
    std::printf("  longest GUI stall at the end of the run %.1f ms (floor: the idle loop, %.1f ms)\n", stall, floor);
}

// A judged contest of the given number of players on one problem of three tests, written to disk.
std::string writeJudged(const std::string& home, const std::string& name, int players) {
    mrw::contest c;
    c.Dir = mrw::joinPath(home, name);
    c.Cfg.Name = name;
    c.Cfg.ImportedAt = "2024-01-01 00:00:00";
    c.Cfg.Problems.push_back({"A", "A", 1000, 256, false, "", "", false, "", "",
                              {{"1", -1, 30, 0, 0}, {"2", -1, 30, 0, 0}, {"3", -1, 40, 0, 0}}, {}});
    mrw::contestResult r;
    r.ContestName = name;
    r.JudgedAt = "2024-01-01 01:00:00";
    r.Problems = {"A"};
    const char* verdicts[] = {"AC", "WA", "AC", "TLE", "AC"};
    for (int i = 0; i < players; ++i) {
        std::string player = "p" + std::to_string(1000000 + i);
        c.Cfg.Players.push_back({player});
        mrw::problemResult x;
        x.Player = player;
        x.Problem = "A";
        x.CompileOK = true;
        for (int t = 0; t < 3; ++t) {
            const char* v = verdicts[(i + t) % 5];
            x.Tests.push_back({std::to_string(t + 1), v, 12, 3.5, ""});
            if (std::string(v) == "AC") x.Score += t == 2 ? 40 : 30;
        }
        r.Results.push_back(std::move(x));
    }
    if (!mrw::makeDirs(c.Dir) || !mrw::save(c) || !mrw::saveContestResult(c, r)) fail("cannot write " + c.Dir);
    return c.Dir;
}

// The longest GUI stall from opening the contest's tab to its board painted in the viewport.
double openStall(mrw::guiApp& g, const std::string& dir) {
    stallMeter m;
    m.start();
    mrw::showContest(g, dir);
    std::shared_ptr<mrw::contestPage> page;
    loopUntil([&] {
        auto t = mrw::findWorkspaceTab(g, "contest", dir);
        page = t ? t->as<mrw::contestPage>() : nullptr;
        return page && page->board->boardHolder && page->board->boardScroll;
    });
    page->tabs->setCurrentIndex(0);
    QCoreApplication::processEvents();
    page->board->boardScroll->viewport()->grab();
    QCoreApplication::processEvents();
    double stall = m.stop();
    // The closed tab's widgets go now, so that the next opening does not pay for them.
    mrw::closeContestTab(g, dir);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return stall;
}

void openBench(mrw::guiApp& g, const std::string& home, bool smoke) {
    const int players = smoke ? 20000 : 1000000;
    std::string small = writeJudged(home, "open-small", 10), large = writeJudged(home, "open-large", players);
    std::vector<double> floors, stalls;
    for (int run = 0; run < (smoke ? 1 : 3); ++run) {
        floors.push_back(openStall(g, small));
        stalls.push_back(openStall(g, large));
    }
    std::printf("contest of %d players opens: longest GUI stall %.1f ms (floor: a contest of 10 players, %.1f ms)\n",
                players, median(stalls), median(floors));
}

// Judged programs start through mrw-run, which lies at the top of the build folder.
void findRunner() {
    if (getenv("MRW_RUNNER")) return;
    std::error_code ec;
    for (fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path(); !dir.empty() && dir != dir.root_path();
         dir = dir.parent_path())
        if (fs::exists(dir / "mrw-run")) {
            setenv("MRW_RUNNER", (dir / "mrw-run").c_str(), 1);
            return;
        }
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    findRunner();
    setvbuf(stdout, nullptr, _IOLBF, 0);
    bool smoke = getenv("MRW_BENCH_SMOKE") && std::string(getenv("MRW_BENCH_SMOKE")) == "1";
    char tmpl[] = "/tmp/mrw-bench-pages-XXXXXX";
    if (!mkdtemp(tmpl)) fail("no temporary folder");
    std::string home = tmpl;
    setenv("HOME", home.c_str(), 1);
    std::string profile = mrw::joinPath(home, ".mrwprofile");
    if (!mrw::makeDirs(profile)) fail("no profile folder");
    mrw::setBaseDir(profile);
    (void)mrw::setGuiPref("gui_shortcut_asked", "1");
    QApplication app(argc, argv);
    std::unique_ptr<mrw::guiApp> g = mrw::newMainWindow(&app);
    g->win->resize(1280, 800);
    g->win->show();
    QCoreApplication::processEvents();

    // MRW_BENCH_ONLY=end measures the end of a run alone; MRW_BENCH_PART=open the opening figure alone.
    bool endOnly = getenv("MRW_BENCH_ONLY") && std::string(getenv("MRW_BENCH_ONLY")) == "end";
    bool openOnly = getenv("MRW_BENCH_PART") && std::string(getenv("MRW_BENCH_PART")) == "open";
    if (!endOnly && !openOnly) {
        listBench(*g, smoke);
        runBench(*g, home, smoke);
    }
    if (!openOnly) endBench(*g, home, smoke);
    if (!endOnly) openBench(*g, home, smoke);
    std::printf("targets: list shown <= 300 ms, filter keystroke <= 50 ms, GUI stalls <= 50 ms\n");

    if (g->win->onClose) g->win->onClose();
    mrw::waitJobs(std::chrono::seconds(30));
    g->win->skipCloseAction = true;
    delete g->win.data();
    std::error_code ec;
    fs::remove_all(home, ec);
    return 0;
}
