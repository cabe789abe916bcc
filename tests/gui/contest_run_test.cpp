// A contest tab's judge run with real g++ and real programs: progress and the first place, stops,
// edits made during the run, closing the tab or deleting the contest while it judges.
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <set>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "contests/contest.hpp"
#include "contests/contest_json.hpp"
#include "gui/app/workspace.hpp"
#include "gui/contest_fixture.hpp"
#include "gui/contests/contest_page.hpp"
#include "gui/kit/jobs.hpp"
#include "projects/config.hpp"
#include "support/programs.hpp"

namespace guitest {
namespace {

namespace fs = std::filesystem;

// Never ends by itself: the run lasts until its limit, or until it is stopped.
const char* const spinSolution = "int main() { volatile unsigned long x = 0; for (;;) x++; }\n";

// Each test takes a page from open(), starts a run, and lets idle() turn the event loop until the
// worker has handed back. Then it compares three places: the page, the result file on disk and the
// processes left over. c is the contest open() imported last, and the page edits its own copy in
// doc->c, so an edit made on the page does not show in c.
class contestRunTest : public contestTest {
protected:
    // The window is built on the first call only, so a test may open a second contest in the same
    // window; c then means the newer one. With slow set, a third player's endless program joins
    // problem A, so a run is sure to be still busy when the test stops it.
    std::shared_ptr<mrw::contestPage> open(const std::string& name, bool slow = false) {
        if (!g) openWindow();
        c = importSampleContest(home, name);
        if (slow) {
            EXPECT_TRUE(mrw::makeDirs(mrw::joinPath(mrw::sourceDir(c), "slow")));
            EXPECT_TRUE(mrw::writeFile(mrw::joinPath(mrw::sourceDir(c), "slow/A.cpp"), spinSolution));
            c.Cfg.Players.push_back({"slow"});
            c.Cfg.Sources.push_back({"slow", "A", "source/slow/A.cpp"});
            // An endless program runs until this limit, 20 seconds, which leaves ample time to
            // stop, close or delete before the run could end by itself.
            c.Cfg.Problems[0].TimeMS = 20000;
            // showContest is given only the directory, so the added player has to be on disk
            // before the page opens.
            EXPECT_TRUE(mrw::save(c));
        }
        mrw::showContest(*g, c.Dir);
        return g->contest;
    }
    // Both conditions are needed: running covers the page's own state, the job count covers the
    // worker. Checking files or processes earlier would race with the run. False means the bounded
    // wait ran out.
    bool idle(const std::shared_ptr<mrw::contestPage>& page) {
        return waitUntil([&] { return !page->running.load() && mrw::runningJobs() == 0; });
    }
    std::vector<std::string> logLines(const mrw::contestPage& page) {
        return mrw::splitString(page.log->detail->text(), '\n');
    }
    mrw::contest c;
    int writes = 0;
};

TEST_F(contestRunTest, judgesEverySubmissionAndNamesTheFirstPlace) {
    ASSERT_TRUE(mrw::setGuiPref("gui_judge_parallel", "2"));
    auto page = open("Run");
    ASSERT_TRUE(page);
    // The replacement counts the writes and still saves for real, so the run has true files to
    // work on.
    page->doc->saveFn = [this](const mrw::contest& x) {
        writes++;
        return mrw::save(x);
    };
    // One day, 86,400,000 ms, so the save timer cannot fire within the test. The single write
    // counted after startJudge() can then only come from startJudge() itself.
    page->doc->saveTimer->setInterval(24 * 3600 * 1000);
    // A pending edit is written before the run starts, and the run judges it.
    page->doc->updateProblem(0, [](mrw::contestProblem& p) { p.Tests[1].Score = 30; });
    page->startJudge();
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(page->running.load());
    EXPECT_FALSE(page->judgeBtn->isEnabled());
    EXPECT_TRUE(page->stopBtn->isEnabled());
    EXPECT_FALSE(page->board->exportBtn->isEnabled());
    EXPECT_FALSE(page->log->bar->isHidden());
    EXPECT_EQ(page->log->bar->value(), 0);
    EXPECT_EQ(page->log->detail->text(), "开始评测：3 份提交，2 并发");
    EXPECT_EQ(page->log->status->text(), "正在编译并评测 ...");
    EXPECT_EQ(status(), "模拟赛评测中 ...");
    EXPECT_TRUE(g->spinner->isVisible());
    // An edit made during the run changes the page's copy only.
    page->doc->updateProblem(0, [](mrw::contestProblem& p) { p.Tests[0].Score = 99; });
    page->startJudge();  // ignored while running

    ASSERT_TRUE(idle(page));
    std::vector<std::string> lines = logLines(*page);
    // The opening line plus one line for each of the three submissions.
    ASSERT_EQ(lines.size(), 4u) << page->log->detail->text();
    // Two submissions are judged at once and may finish in either order, so the lines after the
    // first are compared as a set.
    EXPECT_EQ(std::set<std::string>(lines.begin() + 1, lines.end()),
              (std::set<std::string>{"alice / A：40 分", "alice / B：40 分", "bob / A：0 分"}));
    // alice's total is 40 for A plus 40 for B.
    EXPECT_EQ(page->log->status->text(), "评测完成：2 位选手，第一名 alice（80 分）");
    EXPECT_EQ(status(), "模拟赛评测完成");
    EXPECT_FALSE(g->spinner->isVisible());
    EXPECT_TRUE(page->log->bar->isHidden());
    EXPECT_TRUE(page->judgeBtn->isEnabled());
    EXPECT_FALSE(page->stopBtn->isEnabled());
    EXPECT_TRUE(page->board->exportBtn->isEnabled());
    EXPECT_TRUE(page->board->copyBtn->isEnabled());
    ASSERT_TRUE(page->doc->hasResult);
    EXPECT_EQ(mrw::scoreOf(page->doc->res, "alice", "A"), 40);
    auto stored = mrw::loadContestResult(c);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Results.size(), 3u);
    // The 99 set during the run is still in the page's copy, while alice's A was judged at 40: the
    // run worked on the contest as it stood at the start.
    EXPECT_EQ(page->doc->c.Cfg.Problems[0].Tests[0].Score, 99);
    EXPECT_TRUE(mrwtest::processesWith(c.Dir).empty());
}

TEST_F(contestRunTest, progressShowsTheFractionAndAShortenedMessage) {
    auto page = open("Progress");
    ASSERT_TRUE(page);
    // Ten characters before the sixty x make 70, so shortening to 60 has to cut. The log keeps the
    // full message; only the status line is cut.
    std::string message = "alice / A：" + std::string(60, 'x');
    // Events are handed to the log directly, without a run, so the fractions are exact: 0.5 puts
    // the bar at 500.
    page->log->showProgress(mrw::judgeEvent{"done", "alice", "A", message, 0.5});
    EXPECT_EQ(page->log->status->text().toStdString(), "50% · " + mrw::shorten(message, 60));
    EXPECT_EQ(mrw::runeCount(mrw::shorten(message, 60)), 60u);
    EXPECT_EQ(logLines(*page).back(), message);
    EXPECT_EQ(page->log->bar->value(), 500);
    page->log->showProgress(mrw::judgeEvent{"done", "bob", "A", "short", 0.25});
    EXPECT_EQ(page->log->bar->value(), 500);  // a late report never pulls the bar back
    EXPECT_EQ(page->log->status->text(), "25% · short");
    // Where programs cannot be isolated the log says so; the bar and the status stay.
    page->log->showProgress(mrw::judgeEvent{"isolation", "", "", "programs are not isolated on this machine", 0});
    EXPECT_EQ(logLines(*page).back(), "programs are not isolated on this machine");
    EXPECT_EQ(page->log->bar->value(), 500);
    EXPECT_EQ(page->log->status->text(), "25% · short");
}

// Three stops are tried: right after the start, after the engine has judged everything, and over
// an earlier result. In each the page drops what the engine returns.
TEST_F(contestRunTest, aStopSavesNothingEvenWhenEverySubmissionHadFinished) {
    auto page = open("Stopped", true);
    ASSERT_TRUE(page);
    page->startJudge();
    // No event is processed between start and stop, so the status checked next is still the
    // stopping text; the final one arrives inside idle().
    page->stopJudge();
    EXPECT_FALSE(page->stopBtn->isEnabled());
    EXPECT_EQ(page->log->status->text(), "正在停止（结束当前进程）...");
    ASSERT_TRUE(idle(page));
    EXPECT_EQ(page->log->status->text(), "已中断评测，本次结果未保存");
    EXPECT_EQ(status(), "评测已中断");
    EXPECT_FALSE(fs::exists(mrw::resultPath(c)));
    EXPECT_FALSE(page->doc->hasResult);
    EXPECT_FALSE(page->board->exportBtn->isEnabled());
    EXPECT_TRUE(page->judgeBtn->isEnabled());
    EXPECT_TRUE(mrwtest::processesWith(c.Dir).empty());

    // Stop pressed after the engine judged the last submission: the flag is read when it returns.
    auto quick = open("Finished");
    // Written inside judgeFn and read only after idle(), when the run is over.
    size_t judged = 0;
    // The real engine runs to its end and only then is the flag raised. Three results exist, yet
    // none may be saved.
    quick->judgeFn = [&](const mrw::judgeProgress& progress, const mrw::stopFn& stop, const mrw::contest& x) {
        auto r = mrw::judgeContest(progress, stop, x);
        judged = r ? r->Results.size() : 0;
        quick->cancel.store(true);
        return r;
    };
    quick->startJudge();
    ASSERT_TRUE(idle(quick));
    EXPECT_EQ(judged, 3u);
    EXPECT_EQ(quick->log->status->text(), "已中断评测，本次结果未保存");
    EXPECT_FALSE(fs::exists(mrw::resultPath(c)));

    // Stopped over an earlier result: that result stays on the board, and so do its exports.
    quick->judgeFn = nullptr;
    // The flag is lowered by hand after the stopped run. With judgeFn empty the page still judges,
    // as the result asserted below shows.
    quick->cancel.store(false);
    quick->startJudge();
    ASSERT_TRUE(idle(quick));
    ASSERT_TRUE(quick->doc->hasResult);
    // Here the flag is up before the engine starts, so this run is a stopped one from its first
    // moment.
    quick->judgeFn = [&](const mrw::judgeProgress& progress, const mrw::stopFn& stop, const mrw::contest& x) {
        quick->cancel.store(true);
        return mrw::judgeContest(progress, stop, x);
    };
    quick->startJudge();
    // Exports are off during a run even though an earlier result is on the board; they return once
    // the run has ended.
    EXPECT_FALSE(quick->board->exportBtn->isEnabled());
    ASSERT_TRUE(idle(quick));
    EXPECT_EQ(quick->log->status->text(), "已中断评测，本次结果未保存");
    EXPECT_TRUE(quick->doc->hasResult);
    EXPECT_TRUE(quick->board->exportBtn->isEnabled());
    EXPECT_TRUE(quick->board->copyBtn->isEnabled());
}

TEST_F(contestRunTest, closingTheTabMidRunStopsItAndSavesNothing) {
    auto page = open("Closed", true);
    ASSERT_TRUE(page);
    page->startJudge();
    // The pointer turns null if the tab's widgets are deleted, so the log is read only while it
    // exists. The page itself outlives its tab, because the test holds a shared pointer to it.
    QPointer<mrw::plainViewer> log = page->log->detail;
    mrw::closeContestTab(*g, c.Dir);
    EXPECT_TRUE(page->cancel.load());
    // Kept to show that a late report adds nothing to the log of a closed tab.
    std::string logBefore = log ? log->text() : "";
    ASSERT_TRUE(idle(page));
    EXPECT_FALSE(g->spinner->isVisible());
    EXPECT_EQ(status(), "");
    EXPECT_FALSE(fs::exists(mrw::resultPath(c)));
    EXPECT_FALSE(page->doc->hasResult);
    if (log) {
        EXPECT_EQ(log->text(), logBefore);
    }
    EXPECT_TRUE(mrwtest::processesWith(c.Dir).empty());
}

TEST_F(contestRunTest, deletingAJudgingContestWaitsForTheRunThenRemovesEverything) {
    auto page = open("Doomed", true);
    ASSERT_TRUE(page);
    page->startJudge();
    // Waits for a process that belongs to the contest, so the deletion meets a run at work and not
    // one about to start.
    ASSERT_TRUE(waitUntil([&] { return !mrwtest::processesWith(c.Dir).empty(); }));
    mrw::showContestList(*g);
    auto t = mrw::findWorkspaceTab(*g, "contests", "");
    auto* table = t->content->findChild<QTableView*>("contestTable");
    table->selectRow(0);
    t->content->findChild<QToolButton*>("contestDelete")->click();
    settle();
    answerBox(true);
    EXPECT_FALSE(mrw::findWorkspaceTab(*g, "contest", c.Dir));
    ASSERT_TRUE(waitUntil([&] { return !fs::exists(c.Dir); }));
    ASSERT_TRUE(idle(page));
    // One more round lets a late hand-back do its writing before the folder is checked a second
    // time.
    settle();
    EXPECT_FALSE(fs::exists(c.Dir));  // no result.json brought it back
    EXPECT_TRUE(mrwtest::processesWith(c.Dir).empty());
    EXPECT_EQ(status(), "已删除模拟赛 Doomed");
    EXPECT_FALSE(g->spinner->isVisible());
    EXPECT_FALSE(page->doc->hasResult);
}

}  // namespace
}  // namespace guitest
