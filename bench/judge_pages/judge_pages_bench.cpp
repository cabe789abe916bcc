// The window's judge road under load, offscreen, each figure beside the floor of the same work:
//   - the judge page on 400 a+b samples with 8 workers: the longest gap between 10 ms heartbeats of the
//     GUI thread (floor: the same heartbeat idle), the final re-sort and paint, and the wall time against
//     `mrw judge` on the same project;
//   - the stress page over 1,000 rounds of tiny programs: the longest heartbeat gap;
//   - the history dialog over 100 runs of 50 points: the time to open it (floor: reading the history);
//   - choosing a wrong answer with 30 MB outputs: the time until its detail is painted (floor: turning
//     the shown text into the toolkit's string).
// Usage: mrw_judge_pages_bench MRW_BINARY   (MRW_BENCH_SMOKE=1: small sizes, no targets)
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLabel>
#include <QListView>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "base/settings.hpp"
#include "gui/app/window.hpp"
#include "gui/app/workspace.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/jobs.hpp"
#include "gui/kit/text_view.hpp"
#include "gui/kit/widgets.hpp"
#include "gui/projects/judge.hpp"
#include "gui/projects/point_rows.hpp"
#include "gui/projects/project_tab.hpp"
#include "gui/projects/stress.hpp"
#include "judging/history.hpp"
#include "projects/config.hpp"
#include "projects/project.hpp"
#include "projects/sample.hpp"
#include "update/update.hpp"

namespace {

using clock_type = std::chrono::steady_clock;

// Presence alone counts here: MRW_BENCH_SMOKE=0 or an empty value also selects the small sizes.
const bool smoke = std::getenv("MRW_BENCH_SMOKE") != nullptr;
// Latched by any missed target and not reset, so a single miss in any bench makes main return 1.
bool overBudget = false;

double msSince(clock_type::time_point t) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - t).count();
}

// Takes a copy, so the caller's order survives the sort. An even count gives the upper of the two
// middle values, and an empty list gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A value equal to its target passes. Both numbers are printed as milliseconds, which is why
// judgeBench tests its wall ratio by itself.
void check(double value, double target, const char* what) {
    if (!smoke && value > target) {
        std::printf("  OVER BUDGET: %s %.1f ms > %.1f ms\n", what, value, target);
        overBudget = true;
    }
}

// Ticks every 10 ms on the GUI thread and keeps the longest gap between two ticks.
class heartbeat {
public:
    // The timer's lambda holds this, so a heartbeat has to stay where it was built.
    heartbeat() {
        timer.setInterval(10);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto now = clock_type::now();
            // The gap includes the normal interval: an idle loop shows about 10 ms, and a 40 ms
            // block somewhere between 40 and 50 ms.
            worst = std::max(worst, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        });
    }
    void start() {
        worst = 0;
        last = clock_type::now();
        timer.start();
    }
    double stop() {
        timer.stop();
        return worst;
    }

private:
    QTimer timer;
    clock_type::time_point last;
    double worst = 0;
};

// Tests done between passes of the event loop, so ticks, paints and queued results keep arriving
// on the GUI thread during the wait. A plain sleep would itself be the stall being measured. There
// is no time limit: done has to become true at some point.
void spin(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

// The idle event loop's own longest gap over a while: the floor of every stall figure.
double idleGap(heartbeat& hb, int ms) {
    hb.start();
    auto t = clock_type::now();
    spin([&] { return msSince(t) >= ms; });
    return hb.stop();
}

// The name serves as both folder and source file, so "sum" gives home/sum/sum.cpp. Returns the
// folder.
std::string makeProject(const std::string& home, const std::string& name, const std::string& source) {
    std::string dir = mrw::joinPath(home, name);
    (void)mrw::initProjectAt(dir, name);
    (void)mrw::writeFile(mrw::joinPath(dir, name + ".cpp"), source);
    return dir;
}

// Shared by all four projects. In the stress bench it is also brute.cpp, so solution and brute
// force agree on the generated input.
const char* const sumSource = R"(#include <cstdio>
int main() { long long a, b; if (scanf("%lld %lld", &a, &b) != 2) return 1; printf("%lld\n", a + b); })";

void judgeBench(mrw::guiApp& g, heartbeat& hb, const std::string& home, const std::string& mrw) {
    int n = smoke ? 20 : 400;
    std::string dir = makeProject(home, "sum", sumSource);
    // Sample 7 holds "7 14" and expects "21", so sumSource answers all of them correctly.
    for (int i = 1; i <= n; ++i) {
        (void)mrw::writeFile(mrw::joinPath(dir, std::to_string(i) + ".in"), std::to_string(i) + " " + std::to_string(2 * i) + "\n");
        (void)mrw::writeFile(mrw::joinPath(dir, std::to_string(i) + ".out"), std::to_string(3 * i) + "\n");
    }
    mrw::project p{"sum", dir};
    (void)mrw::syncSamples(p, true);
    (void)mrw::setIniValue(mrw::projectConfigPathOf(dir), "threads", "8");
    mrw::showProject(g, dir);
    g.page->selectTab(4);  // shown, so that every hand-back paints
    // Fetched after showProject, because g.page then stands for this project; the later benches
    // fetch their own page the same way.
    mrw::judgePage& jp = *g.page->judge;
    double floorGap = idleGap(hb, 500);

    std::vector<double> page, cli, gaps;
    int runs = smoke ? 1 : 3;
    // Page and command line take turns on the same project, so a change in the machine's load
    // reaches both medians.
    for (int r = 0; r < runs; ++r) {
        hb.start();
        auto t = clock_type::now();
        jp.run();
        // run() returns while the judging goes on. This wait relies on running being set by then;
        // otherwise it would end at once and time nothing.
        spin([&] { return !jp.running.load(); });
        page.push_back(msSince(t));
        // The heartbeat stops before the command line run, since std::system blocks this thread
        // and would count as one huge gap.
        gaps.push_back(hb.stop());
        if (jp.points.size() != static_cast<size_t>(n))
            std::printf("  the page judged %zu of %d samples: %s\n", jp.points.size(), n,
                        jp.status->text().toStdString().c_str());
        // The command works from the project folder, hence the cd. The quotes keep paths with
        // spaces whole, and the output is thrown away so that printing costs no time.
        std::string cmd = "cd '" + dir + "' && '" + mrw + "' judge >/dev/null 2>&1";
        t = clock_type::now();
        (void)std::system(cmd.c_str());
        cli.push_back(msSince(t));
    }
    // Times are compared by median, but the gap is the worst of all runs, so that one stall is not
    // averaged away. There is at least one run, so the maximum exists.
    double wall = median(page), floorWall = median(cli), gap = *std::max_element(gaps.begin(), gaps.end());
    std::printf("judge page, %d samples on 8 workers: wall %.0f ms, mrw judge %.0f ms, ratio %.2f (target <= 1.2)\n", n,
                wall, floorWall, wall / floorWall);
    std::printf("  longest gap between 10 ms heartbeats: %.1f ms (idle loop %.1f ms; target <= 50 ms)\n", gap, floorGap);
    // With a command line median of 500 ms, the page goes over budget above 600 ms.
    if (!smoke && wall > 1.2 * floorWall) {
        std::printf("  OVER BUDGET: wall ratio %.2f > 1.2\n", wall / floorWall);
        overBudget = true;
    }
    check(gap, 50, "judge page stall");

    std::vector<double> resort;
    for (int r = 0; r < 5; ++r) {
        auto t = clock_type::now();
        jp.model->setPoints(jp.points);
        jp.refreshScore();
        jp.selectPoint(0);
        // repaint() paints before it returns, whereas update() would queue the work and leave it
        // out of the figure.
        jp.list->repaint();
        jp.detail->repaint();
        resort.push_back(msSince(t));
    }
    std::printf("  final re-sort and paint of %zu rows: median %.1f ms (target <= 50 ms)\n", jp.points.size(),
                median(resort));
    check(median(resort), 50, "final re-sort and paint");
}

void stressBench(mrw::guiApp& g, heartbeat& hb, const std::string& home) {
    int rounds = smoke ? 20 : 1000;
    std::string dir = makeProject(home, "tiny", sumSource);
    (void)mrw::writeFile(mrw::joinPath(dir, "gen.cpp"), "#include <cstdio>\nint main() { printf(\"1 2\\n\"); }\n");
    (void)mrw::writeFile(mrw::joinPath(dir, "brute.cpp"), sumSource);
    mrw::showProject(g, dir);
    g.page->selectTab(5);
    mrw::stressPage& sp = *g.page->stress;
    // The number of rounds goes in through the page's text field, so it has to be set before
    // run().
    sp.rounds->setText(QString::number(rounds));
    double floorGap = idleGap(hb, 500);
    hb.start();
    auto t = clock_type::now();
    sp.run();
    spin([&] { return !sp.running.load(); });
    double wall = msSince(t), gap = hb.stop();
    std::printf("stress page, %d rounds of tiny programs: %.0f ms; longest heartbeat gap %.1f ms (idle loop %.1f ms; "
                "target <= 50 ms)\n", rounds, wall, gap, floorGap);
    check(gap, 50, "stress page stall");
}

void historyBench(mrw::guiApp& g, const std::string& home) {
    int runs = smoke ? 10 : 100, points = smoke ? 5 : 50;
    std::string dir = makeProject(home, "hist", sumSource);
    mrw::project p{"hist", dir};
    std::vector<mrw::historyEntry> entries;
    for (int r = 0; r < runs; ++r) {
        mrw::historyEntry e{"2026-01-02 15:04:05", points - 1, points, 1, 256, {}};
        for (int i = 0; i < points; ++i) {
            // The last point alone is wrong: 50 points give 49 AC and one WA, matching the points
            // - 1 in the entry above.
            bool wa = i == points - 1;
            // Long texts go to the wrong point alone, 4,000 characters per run, or about 400 KB
            // over 100 runs.
            e.Points.push_back(mrw::pointResult{std::to_string(i + 1), wa ? "WA" : "AC", 10 + i, 2.5, true,
                                                wa ? "line 1\nline 2\nline 3\nline 4" : "",
                                                wa ? std::string(2000, '7') : "", wa ? std::string(2000, '8') : ""});
        }
        entries.push_back(std::move(e));
    }
    (void)mrw::makeDirs(mrw::joinPath(dir, ".mrw"));
    (void)mrw::writeFileAtomic(mrw::historyPath(p), *mrw::historyJSON(entries));
    mrw::showProject(g, dir);
    g.page->selectTab(4);
    mrw::judgePage& jp = *g.page->judge;
    std::vector<double> open, floor;
    for (int i = 0; i < 5; ++i) {
        auto t = clock_type::now();
        (void)mrw::readHistory(p, 50);
        floor.push_back(msSince(t));
        t = clock_type::now();
        jp.showHistory();
        // The dialog is looked up right after showHistory(), which therefore must not block until
        // it is closed.
        QDialog* d = g.win->findChild<QDialog*>("historyDialog");
        if (d) d->repaint();
        open.push_back(msSince(t));
        // Deleted outside the timed stretch, so the next turn finds its own new dialog and not
        // this one.
        if (d) delete d;
        QCoreApplication::processEvents();
    }
    std::printf("history dialog, %d runs of %d points: opens in %.1f ms (reading the history %.1f ms; target <= 200 ms)\n",
                runs, points, median(open), median(floor));
    check(median(open), 200, "history dialog");
}

void wrongAnswerBench(mrw::guiApp& g, const std::string& home) {
    // The full size is 31,457,280 bytes per output; the smoke size is 1,048,576.
    size_t size = smoke ? (size_t{1} << 20) : size_t{30} << 20;
    std::string dir = makeProject(home, "big", sumSource);
    mrw::showProject(g, dir);
    g.page->selectTab(4);
    mrw::judgePage& jp = *g.page->judge;
    // Lines of numbers as a wrong answer prints them.
    std::string expected, actual;
    expected.reserve(size);
    for (long i = 0; expected.size() < size; ++i) expected += std::to_string(i * 7919 % 1000003) + "\n";
    actual = expected;
    // The text holds just digits and newlines, so an x is sure to differ. About 15 MB of equal
    // text comes before it.
    actual[actual.size() / 2] = 'x';
    jp.points = {mrw::pointResult{"1", "AC", 3, 1, true, "", "", ""},
                 mrw::pointResult{"2", "WA", 40, 90, true, "", expected, actual}};
    jp.model->setPoints(jp.points);
    // The same 1 and 256 go to pointDetailText below, so page and floor build their text from
    // equal limits.
    jp.setLimits(1, 256);
    std::vector<double> pick, floor;
    for (int i = 0; i < 5; ++i) {
        // Going back to the first point makes the next choice a real change in each turn, and the
        // pending events are handled before the clock starts.
        jp.selectPoint(0);
        QCoreApplication::processEvents();
        auto t = clock_type::now();
        jp.selectPoint(1);
        jp.detail->repaint();
        pick.push_back(msSince(t));
        t = clock_type::now();
        QString shown = QString::fromStdString(mrw::pointDetailText(jp.points[1], 1, 256));
        floor.push_back(msSince(t));
    }
    std::printf("choosing a wrong answer of %.0f MB outputs: detail painted in %.1f ms (building its text %.1f ms; "
                "target <= 100 ms)\n", static_cast<double>(size) / (1 << 20), median(pick), median(floor));
    check(median(pick), 100, "wrong answer detail");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mrw_judge_pages_bench MRW_BINARY\n");
        return 2;
    }
    // Made absolute because judgeBench changes into the project folder, where a relative path
    // would no longer lead to the binary.
    std::string mrw = std::filesystem::absolute(argv[1]).string();
    // The final 0 keeps a platform the caller has already chosen. Qt reads the variable when
    // QApplication is built, so it is set before that.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A writable array, because mkdtemp fills in the X's in place.
    char tmpl[] = "/tmp/mrw-judge-pages-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    std::string home = tmpl;
    // HOME, the runtime folder and the base folder all move under the temporary folder before the
    // window exists, which keeps the bench away from the user's own settings.
    setenv("HOME", home.c_str(), 1);
    std::string runtime = mrw::joinPath(home, "runtime");
    std::filesystem::create_directory(runtime);
    // The XDG rules want the runtime folder open to its owner alone.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    std::string profile = mrw::joinPath(home, ".mrwprofile");
    (void)mrw::makeDirs(profile);
    mrw::setBaseDir(profile);
    (void)mrw::setGuiPref("gui_shortcut_asked", "1");
    mrw::setUpdateConfigForTests(mrw::updateConfig{});
    int code = 0;
    {
        // The inner block ends the window, the heartbeat and then the application before their
        // folder is removed below.
        QApplication app(argc, argv);
        std::unique_ptr<mrw::guiApp> g = mrw::newMainWindow(&app);
        g->win->resize(1280, 800);
        g->win->show();
        QCoreApplication::processEvents();
        heartbeat hb;
        judgeBench(*g, hb, home, mrw);
        stressBench(*g, hb, home);
        historyBench(*g, home);
        wrongAnswerBench(*g, home);
        // Set before the window goes; the jobs then get up to 30 seconds to finish while it still
        // exists.
        g->win->skipCloseAction = true;
        (void)mrw::shutdownJobs(std::chrono::seconds(30));
        delete g->win.data();
        QCoreApplication::processEvents();
        code = overBudget ? 1 : 0;
    }
    std::error_code ec;
    // The error code overload does not throw, so a failed cleanup leaves the exit status as it
    // was.
    std::filesystem::remove_all(home, ec);
    return code;
}
