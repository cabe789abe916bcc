// The judge page: a run with every verdict, compile failures and warnings, stop, close, compile only,
// re-judging one point, the program lock, and tab or window close with a program still running.
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <filesystem>

#include "gui/app/window.hpp"
#include "gui/app/workspace.hpp"
#include "gui/judge_fixture.hpp"
#include "gui/kit/jobs.hpp"
#include "gui/kit/text_view.hpp"
#include "gui/kit/widgets.hpp"
#include "gui/projects/judge.hpp"
#include "gui/projects/point_rows.hpp"
#include "gui/projects/project_tab.hpp"
#include "judging/history.hpp"
#include "judging/judge.hpp"
#include "support/programs.hpp"

namespace guitest {
namespace {

// Drives a real judge page inside a real window. Most tests start a run, check what is visible
// before the event loop turns again, then wait with finished() and compare the labels, the detail
// pane and the recorded history.
class judgePageTest : public judgeTestBase {
protected:
    // The window is opened on first use, so one test can show several projects in it. The returned
    // reference belongs to the project's tab and must not be used once that tab is closed; the
    // tests that close it copy what they need beforehand.
    mrw::judgePage& open(const std::string& dir) {
        if (!g) openWindow();
        mrw::showProject(*g, dir);
        return *g->page->judge;
    }
    size_t historyOf(const std::string& dir) { return mrw::readHistory(projectOf(dir), 0).size(); }
};

TEST_F(judgePageTest, aMixedRunShowsEveryVerdictInSampleOrder) {
    // Each sample aims at one verdict: 1 + 2 = 3 is accepted, 2 + 2 = 4 against an expected 5 is
    // wrong, the third loses its answer below, a first number of -1 spins past the 0.2 s limit,
    // and 99 makes the program exit with code 3.
    std::string dir = projectWith("mixed", sumSource,
                                  {{"1", "1 2\n", "3\n"}, {"2", "2 2\n", "5\n"}, {"3", "1 1\n", "2\n"},
                                   {"4", "-1 0\n", "0\n"}, {"5", "99 1\n", "100\n"}},
                                  {{"time_limit", "0.2"}});
    std::filesystem::remove(mrw::joinPath(dir, "3.out"));  // registered, but its answer is gone
    mrw::judgePage& jp = open(dir);
    EXPECT_EQ(text(jp.target), "mixed.cpp · 标准输入输出");
    // The spies must be attached before the run starts, or the first rows could arrive uncounted.
    QSignalSpy inserted(jp.model.data(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(jp.model.data(), &QAbstractItemModel::modelReset);
    mrw::shortcutJudge(*g);  // Ctrl+J selects the judge tab and runs
    EXPECT_EQ(g->page->tabs->currentIndex(), 4);
    EXPECT_TRUE(jp.running.load());
    EXPECT_FALSE(jp.runBtn->isEnabled());
    EXPECT_TRUE(jp.stopBtn->isEnabled());
    mrw::shortcutJudge(*g);  // a second start while running is ignored
    ASSERT_TRUE(finished(jp));

    // Rows came as points finished (the missing one at once, the TLE a fifth of a second later), inserted,
    // then the whole list once in sample order; points still on their way at the end come with it.
    int rowsInserted = 0;
    // The signal carries the parent, the first and the last row, both ends included. An insertion
    // from row 2 to row 3 therefore counts as 3 - 2 + 1 = 2 rows.
    for (const auto& args : inserted) rowsInserted += args.at(2).toInt() - args.at(1).toInt() + 1;
    EXPECT_GE(rowsInserted, 1);
    EXPECT_LE(rowsInserted, 5);
    EXPECT_EQ(reset.count(), 1);
    std::vector<std::string> order;
    for (int i = 0; i < jp.model->rowCount(); ++i)
        order.push_back(jp.model->index(i).data(mrw::pointRowModel::idRole).toString().toStdString() + " " +
                        jp.model->index(i).data(mrw::pointRowModel::verdictRole).toString().toStdString());
    EXPECT_EQ(order, (std::vector<std::string>{"#1 AC", "#2 WA", "#3 MISSING", "#4 TLE", "#5 RE"}));
    EXPECT_EQ(jp.model->index(3).data(mrw::pointRowModel::infoRole).toString(), ">200ms");

    EXPECT_EQ(jp.list->currentIndex().row(), 0);
    EXPECT_EQ(jp.selectedID, "1");
    EXPECT_TRUE(jp.retestBtn->isEnabled());
    EXPECT_TRUE(jp.runBtn->isEnabled());
    EXPECT_FALSE(jp.stopBtn->isEnabled());
    EXPECT_FALSE(jp.bar->isVisible());
    EXPECT_EQ(text(jp.score), "1 / 5");
    EXPECT_EQ(text(jp.note), "有样例文件缺失");
    // A missing file makes the score a warning even though other points failed. Once the file is
    // back, the second run below gives the same failures the danger colour.
    EXPECT_EQ(mrw::importanceOf(jp.score), mrw::importance::warning);
    EXPECT_EQ(text(jp.status), "评测完成，存在未通过的测试点");
    EXPECT_EQ(status(), "评测完成：1/5 AC，20 分");
    EXPECT_FALSE(g->spinner->isVisible());
    EXPECT_TRUE(jp.detail->text().starts_with("#1 通过"));
    jp.selectPoint(1);
    EXPECT_EQ(jp.detail->text(), "#2 输出不一致\n\n期望：\n5\n\n实际：\n4");
    jp.selectPoint(4);
    EXPECT_TRUE(jp.detail->text().ends_with("\n\nboom")) << jp.detail->text();
    // One entry after two start commands also confirms that the second one was ignored and not
    // queued.
    EXPECT_EQ(historyOf(dir), 1u);

    // Without the missing file, the first failure names the note in the danger colour.
    ASSERT_TRUE(mrw::writeFile(mrw::joinPath(dir, "3.out"), "2\n"));
    jp.run();
    ASSERT_TRUE(finished(jp));
    EXPECT_EQ(text(jp.score), "2 / 5");
    EXPECT_EQ(text(jp.note), "首次未通过：#2 WA");
    EXPECT_EQ(mrw::importanceOf(jp.score), mrw::importance::danger);
    EXPECT_EQ(historyOf(dir), 2u);
}

TEST_F(judgePageTest, compileFailuresAndWarnings) {
    struct row {
        const char* what;
        std::string source, checker;
        const char* status;
        const char* window;
    };
    // The two #warning lines make the compiler report something without failing, so the program is
    // still built and its sample passes.
    const std::string warned = std::string("#warning one\n#warning two\n") + sumSource;
    const row rows[] = {
        {"compile error", "int main( {", "", "[CE] 编译失败", "编译失败"},
        {"checker error", sumSource, "int main( {", "[CE] checker 编译失败", "checker 编译失败"},
        {"two warnings", warned, "", "评测完成，全部通过（2 条编译警告）", "评测完成：1/1 AC，100 分"},
    };
    openWindow();
    int n = 0;
    for (const row& r : rows) {
        // A new folder for each row (ce0, ce1, ce2) keeps the checker, the built program and the
        // history of one case out of the next.
        std::string dir = projectWith("ce" + std::to_string(n++), r.source, {{"1", "1 2\n", "3\n"}});
        if (!r.checker.empty()) {
            ASSERT_TRUE(mrw::writeFile(mrw::joinPath(dir, "checker.cpp"), r.checker));
        }
        mrw::judgePage& jp = open(dir);
        jp.run();
        ASSERT_TRUE(finished(jp)) << r.what;
        EXPECT_EQ(text(jp.status), r.status) << r.what;
        EXPECT_EQ(status(), r.window) << r.what;
        EXPECT_FALSE(g->spinner->isVisible()) << r.what;
        EXPECT_TRUE(jp.runBtn->isEnabled());
        EXPECT_FALSE(jp.stopBtn->isEnabled());
        if (std::string(r.what) == "two warnings") {
            EXPECT_EQ(historyOf(dir), 1u);
            std::string detail = jp.detail->text();
            EXPECT_TRUE(detail.starts_with("编译警告（不影响判定）：\n")) << detail;
            EXPECT_NE(detail.find("#warning one"), std::string::npos);
            EXPECT_NE(detail.find("#warning two"), std::string::npos);
            EXPECT_EQ(detail.find("通过"), std::string::npos);  // the warnings alone when all passed
        } else {
            EXPECT_EQ(historyOf(dir), 0u) << r.what;
            EXPECT_EQ(text(jp.score), "—");
            // Adding the length of the tag moves the pointer past it, so the note is expected to
            // be the status without its prefix. The checker row, for instance, leaves "checker
            // 编译失败".
            EXPECT_EQ(text(jp.note), r.status + std::string("[CE] ").size());
            EXPECT_NE(jp.detail->text().find("error"), std::string::npos) << r.what;
            EXPECT_FALSE(jp.bar->isVisible());
        }
    }
}

TEST_F(judgePageTest, aStoppedRunLeavesNoHistory) {
    std::vector<std::vector<std::string>> samples;
    // Six samples of 300 ms on one thread take about 1.8 s, which leaves plenty of run to stop
    // after the first point has come in.
    for (int i = 1; i <= 6; ++i) samples.push_back({std::to_string(i), "300\n", "300\n"});
    std::string dir = projectWith("slow", sleepSource, samples, {{"threads", "1"}});
    mrw::judgePage& jp = open(dir);
    jp.run();
    ASSERT_TRUE(waitUntil([&] { return !jp.points.empty(); }));
    jp.stop();
    EXPECT_EQ(text(jp.status), "正在停止 ...");
    ASSERT_TRUE(finished(jp));
    // The point that was running when the stop came may or may not be counted, so the expected
    // text is built from the number found. Only a full six would mean that the stop had no effect.
    size_t done = jp.points.size();
    EXPECT_LT(done, 6u);
    EXPECT_EQ(text(jp.status), "已停止（完成 " + std::to_string(done) + "/6）");
    EXPECT_EQ(status(), "评测已停止");
    EXPECT_EQ(jp.selectedID, "1");
    EXPECT_EQ(text(jp.note), "全部通过 · 100 分");  // the card counts only the points judged
    EXPECT_EQ(historyOf(dir), 0u);
}

TEST_F(judgePageTest, closingTheTabMidRunChangesNothingAndGivesBackWhatTheRunTook) {
    std::vector<std::vector<std::string>> samples;
    for (int i = 1; i <= 4; ++i) samples.push_back({std::to_string(i), "300\n", "300\n"});
    std::string dir = projectWith("closing", sleepSource, samples, {{"threads", "1"}});
    mrw::judgePage& jp = open(dir);
    // A weak pointer does not keep the page alive, so it can show later that the last owner has
    // let go.
    std::weak_ptr<mrw::projectPage> page = g->page;
    jp.run();
    ASSERT_TRUE(waitUntil([&] { return !jp.points.empty(); }));
    ASSERT_TRUE(g->spinner->isVisible());
    // Kept out of the tab so that what the hand-backs would do stays visible.
    std::unique_ptr<QWidget> kept(jp.content.data());
    kept->setParent(nullptr);
    QPointer<QLabel> statusLabel = jp.status;
    int rows = jp.model->rowCount();
    mrw::closeProjectTab(*g, dir);
    std::string stopped = text(statusLabel);
    EXPECT_EQ(stopped, "正在停止 ...");
    ASSERT_TRUE(mrw::waitJobs(std::chrono::seconds(60)));
    // Waiting for the jobs ends their work, but whatever they posted to the window is delivered
    // only when the event loop runs. Without this step the checks below could pass simply because
    // nothing had arrived yet.
    settle();
    EXPECT_TRUE(page.expired());  // the record went with its tab and its last job
    EXPECT_EQ(text(statusLabel), stopped);
    auto* model = kept->findChild<mrw::pointRowModel*>();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->rowCount(), rows);
    EXPECT_FALSE(g->spinner->isVisible());
    EXPECT_EQ(g->busyCount, 0);
    // The run held the program lock. Being able to take it again shows that a run cut off by
    // closing its tab still gives it back, so the project can be judged after it is reopened.
    EXPECT_TRUE(mrw::tryLockProgram(dir));
    EXPECT_EQ(historyOf(dir), 0u);
}

TEST_F(judgePageTest, closingTheTabKillsTheSamplesStillRunning) {
    // Far longer than the wait below: only a kill ends the run in time.
    std::string dir = projectWith("endlessTab", sumSource, {{"1", "-1 0\n", "0\n"}}, {{"time_limit", "600"}});
    mrw::judgePage& jp = open(dir);
    std::string exe = mrw::exePath(projectOf(dir));
    jp.run();
    // Waits for the built program itself, not the compiler. Closing the tab during the compile
    // would leave no sample to kill, and the test would pass without testing anything.
    ASSERT_TRUE(seen([&] { return programRuns(dir); }));
    mrw::closeProjectTab(*g, dir);
    ASSERT_TRUE(mrw::waitJobs(std::chrono::seconds(120)));
    EXPECT_TRUE(mrwtest::processesWith(exe).empty());
    EXPECT_EQ(historyOf(dir), 0u);
}

TEST_F(judgePageTest, compileOnlyHoldsTheProgramAndRetestRebuildsAMissingOne) {
    std::string dir = projectWith("single", sumSource, {{"1", "1 2\n", "3\n"}, {"2", "4 4\n", "8\n"}});
    mrw::judgePage& jp = open(dir);
    mrw::shortcutCompile(*g);
    EXPECT_EQ(text(jp.note), "编译中 ...");
    EXPECT_TRUE(g->spinner->isVisible());
    // Compiling alone takes the same program lock as judging. Starting a run here could execute a
    // file that is still being written, so the page reports it as busy and does not start.
    mrw::shortcutJudge(*g);  // refused while the compile writes the program
    EXPECT_FALSE(jp.running.load());
    EXPECT_EQ(text(jp.status), mrw::programBusyText());
    ASSERT_TRUE(waitUntil([&] { return text(jp.note) == "编译成功，可开始评测"; }));
    EXPECT_EQ(status(), "编译成功");
    EXPECT_FALSE(g->spinner->isVisible());

    jp.run();
    ASSERT_TRUE(finished(jp));
    std::string exe = mrw::exePath(projectOf(dir));
    // With the program deleted, the retest has to compile before it can run its point. That the
    // file exists again afterwards shows that it did.
    ASSERT_TRUE(std::filesystem::remove(exe));
    jp.selectPoint(1);
    jp.retest();
    EXPECT_FALSE(jp.retestBtn->isEnabled());
    EXPECT_EQ(text(jp.status), "重测 #2 ...");
    ASSERT_TRUE(finished(jp));
    EXPECT_TRUE(mrw::fileExists(exe));
    EXPECT_EQ(text(jp.status), "重测 #2 完成（AC）");
    EXPECT_EQ(status(), "重测 #2：AC");
    EXPECT_TRUE(jp.retestBtn->isEnabled());
    EXPECT_EQ(historyOf(dir), 1u);  // a retest is never recorded

    // Stopped before its point ran: the compile finishes, the point never starts.
    ASSERT_TRUE(std::filesystem::remove(exe));
    // The program is missing again, so the retest begins with a compile and the stop arrives
    // during it. The total in the status is 1 because a retest covers a single point.
    jp.retest();
    jp.stop();
    ASSERT_TRUE(finished(jp));
    EXPECT_EQ(text(jp.status), "已停止（完成 0/1）");
    EXPECT_FALSE(g->spinner->isVisible());
}

TEST_F(judgePageTest, noRetestRunsAProgramOlderThanAFailedCompile) {
    std::string dir = projectWith("stale", sumSource, {{"1", "1 2\n", "3\n"}, {"2", "4 4\n", "8\n"}});
    std::string src = mrw::sourcePath(projectOf(dir));
    mrw::judgePage& jp = open(dir);
    jp.run();
    ASSERT_TRUE(finished(jp));
    jp.selectPoint(1);
    ASSERT_TRUE(jp.retestBtn->isEnabled());

    // A run whose compile fails empties the list: nothing is left to re-judge.
    ASSERT_TRUE(mrw::writeFile(src, "int main( {"));
    jp.run();
    EXPECT_FALSE(jp.retestBtn->isEnabled());
    ASSERT_TRUE(finished(jp));
    EXPECT_EQ(text(jp.status), "[CE] 编译失败");
    EXPECT_EQ(jp.model->rowCount(), 0);
    EXPECT_TRUE(jp.selectedID.empty());
    EXPECT_FALSE(jp.retestBtn->isEnabled());
    // With the list empty and no point selected, a direct call must do nothing, just as the
    // disabled button suggests.
    jp.retest();
    EXPECT_FALSE(jp.running.load());

    // A compile alone that fails keeps the list, and a retest of one of its points compiles again.
    ASSERT_TRUE(mrw::writeFile(src, sumSource));
    jp.run();
    ASSERT_TRUE(finished(jp));
    jp.selectPoint(1);
    // The program from the good run is still on disk at this moment. The failed compile below has
    // to remove it, otherwise the retest would find it and judge source that no longer exists.
    ASSERT_TRUE(mrw::writeFile(src, "int main( {"));
    jp.compileOnly();
    ASSERT_TRUE(waitUntil([&] { return status() == "编译失败"; }));
    EXPECT_FALSE(mrw::fileExists(mrw::exePath(projectOf(dir))));
    // Unlike a failed run, a failed compile alone keeps the points, so a retest is still offered.
    // It finds no program, compiles the broken source again and ends in the compile error instead
    // of a verdict.
    ASSERT_TRUE(jp.retestBtn->isEnabled());
    jp.retest();
    ASSERT_TRUE(finished(jp));
    EXPECT_EQ(text(jp.status), "[CE] 编译失败");
    EXPECT_EQ(text(jp.note), "编译失败");
    EXPECT_EQ(status(), "编译失败");
    EXPECT_NE(jp.detail->text().find("error"), std::string::npos) << jp.detail->text();
}

TEST_F(judgePageTest, statusNoteAndDetailSayTheSameThing) {
    // Without samples the page says so everywhere, not that it is judging.
    std::string none = projectWith("nos", sumSource, {});
    mrw::judgePage& empty = open(none);
    empty.run();
    ASSERT_TRUE(finished(empty));
    EXPECT_EQ(text(empty.status), "没有样例");
    EXPECT_EQ(text(empty.note), "没有可评测的样例");
    EXPECT_EQ(empty.detail->text(), "项目里还没有样例：放入 .in 与 .out/.ans 后到“样例”页同步。");
    EXPECT_EQ(status(), "没有样例");

    // A stop during the compile: nothing ran, and no pane says a point is running.
    std::string dir = projectWith("halt", sumSource, {{"1", "1 2\n", "3\n"}, {"2", "4 4\n", "9\n"}});
    mrw::judgePage& jp = open(dir);
    jp.run();
    // Comes directly after run(), before the event loop can deliver any result, so the stop falls
    // within the compile and the count stays at 0 of 2.
    jp.stop();
    ASSERT_TRUE(finished(jp));
    EXPECT_EQ(text(jp.status), "已停止（完成 0/2）");
    EXPECT_EQ(text(jp.note), "尚未评测");
    EXPECT_EQ(jp.detail->text(), "评测已停止");
    EXPECT_EQ(status(), "评测已停止");

    // The next run's compile is on the status line at once, not the last run's end.
    jp.run();
    // Read without waiting, so these texts must be set inside run() itself. Set later by the job,
    // they would leave the previous run's stopped message on screen for a while.
    EXPECT_EQ(status(), "编译 halt.cpp ...");
    EXPECT_TRUE(g->spinner->isVisible());
    EXPECT_EQ(text(jp.status), "编译 halt.cpp ...");
    EXPECT_EQ(jp.detail->text(), "正在编译 ...");
    ASSERT_TRUE(finished(jp));
    EXPECT_EQ(text(jp.status), "评测完成，存在未通过的测试点");
    EXPECT_EQ(text(jp.note), "首次未通过：#2 WA");

    // A compile alone says what it does in the page's status too, and its end replaces an older log.
    ASSERT_TRUE(mrw::writeFile(mrw::sourcePath(projectOf(dir)), "int main( {"));
    jp.compileOnly();
    EXPECT_EQ(text(jp.status), "编译 halt ...");
    ASSERT_TRUE(waitUntil([&] { return status() == "编译失败"; }));
    EXPECT_EQ(text(jp.status), "[CE] 编译失败");
    EXPECT_NE(jp.detail->text().find("error"), std::string::npos);
    // The failed compile put its log in the detail pane. A good compile has to clear that log and
    // bring back the selected point, whose result from the earlier run is still in the list.
    ASSERT_TRUE(mrw::writeFile(mrw::sourcePath(projectOf(dir)), sumSource));
    jp.compileOnly();
    ASSERT_TRUE(waitUntil([&] { return status() == "编译成功"; }));
    EXPECT_EQ(text(jp.status), "编译成功");
    EXPECT_EQ(text(jp.note), "编译成功，可开始评测");
    EXPECT_TRUE(jp.detail->text().starts_with("#1 通过")) << jp.detail->text();  // the selected point again
}

TEST_F(judgePageTest, onlyTheScoreTakesTheVerdictColour) {
    std::string dir = projectWith("tint", sumSource, {{"1", "1 2\n", "3\n"}, {"2", "2 2\n", "4\n"}});
    std::filesystem::remove(mrw::joinPath(dir, "2.out"));
    mrw::judgePage& jp = open(dir);
    jp.run();
    ASSERT_TRUE(finished(jp));
    EXPECT_EQ(text(jp.note), "有样例文件缺失");
    EXPECT_EQ(mrw::importanceOf(jp.score), mrw::importance::warning);
    // The note stays at low importance through each stage checked here: a missing file, a good
    // compile, a run in progress and a full pass. The score alone moves from warning to success.
    EXPECT_EQ(mrw::importanceOf(jp.note), mrw::importance::low);
    jp.compileOnly();
    ASSERT_TRUE(waitUntil([&] { return text(jp.note) == "编译成功，可开始评测"; }));
    EXPECT_EQ(mrw::importanceOf(jp.note), mrw::importance::low);
    ASSERT_TRUE(mrw::writeFile(mrw::joinPath(dir, "2.out"), "4\n"));
    jp.run();
    EXPECT_EQ(text(jp.note), "评测中 ...");
    EXPECT_EQ(mrw::importanceOf(jp.note), mrw::importance::low);
    ASSERT_TRUE(finished(jp));
    EXPECT_EQ(mrw::importanceOf(jp.score), mrw::importance::success);
    EXPECT_EQ(mrw::importanceOf(jp.note), mrw::importance::low);
}

TEST_F(judgePageTest, twoProjectsJudgeSideBySide) {
    std::string a = projectWith("left", sleepSource, {{"1", "200\n", "200\n"}});
    std::string b = projectWith("right", sleepSource, {{"1", "200\n", "200\n"}});
    mrw::judgePage& ja = open(a);
    mrw::judgePage& jb = open(b);
    ja.run();
    // Both runs start before either can finish, so the two checks that follow show them
    // overlapping. A lock shared by all projects instead of one per project would refuse the
    // second.
    jb.run();
    EXPECT_TRUE(ja.running.load());
    EXPECT_TRUE(jb.running.load());
    ASSERT_TRUE(finished(ja));
    ASSERT_TRUE(finished(jb));
    // The default thread count can differ between machines, so the expected text asks the same
    // function the judge uses instead of naming a number.
    EXPECT_EQ(text(ja.status), "评测完成，全部通过（" + std::to_string(mrw::judgeThreads({})) + " 线程）");
    EXPECT_EQ(historyOf(a), 1u);
    EXPECT_EQ(historyOf(b), 1u);
    EXPECT_FALSE(g->spinner->isVisible());
}

TEST_F(judgePageTest, windowCloseLeavesNoProgramRunning) {
    std::string dir = projectWith("endless", sumSource, {{"1", "-1 0\n", "0\n"}}, {{"time_limit", "10"}});
    mrw::judgePage& jp = open(dir);
    std::string exe = mrw::exePath(projectOf(dir));
    jp.run();
    ASSERT_TRUE(seen([&] { return programRuns(dir); }));
    g->win->onClose();
    // There is no wait after onClose(), so it must have ended the spinning sample and seen the
    // last job out by the time it returns. Leaving either to the event loop would fail these
    // checks.
    EXPECT_TRUE(mrwtest::processesWith(exe).empty());
    EXPECT_EQ(mrw::runningJobs(), 0u);
}

}  // namespace
}  // namespace guitest
