// The contest tab: opened from disk, its edit layer and delayed save, the bulk problem changes, the
// checks before a run, and what closing the tab or the window does with unsaved edits.
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>
#include <memory>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "contests/contest.hpp"
#include "gui/app/window.hpp"
#include "gui/app/workspace.hpp"
#include "gui/contest_fixture.hpp"
#include "gui/contests/contest_page.hpp"
#include "gui/contests/forms.hpp"
#include "gui/gui_fixture.hpp"
#include "projects/config.hpp"

namespace guitest {
namespace {

// Drives one contest tab from opening to closing and compares three things: what the page holds in
// memory, what reaches contest.json, and what the user is told. Tests edit through page->doc,
// where most edits go through updateProblem and wait for the delayed save, while structural
// changes such as addSubtask write at once. The save function is wrapped to count attempts, so a
// test can tell one gathered write from several. A test that assigns to page->doc->c directly
// schedules no save and must call persist, refreshMeta or another operation itself. Two plain
// tests at the end cover text shortening and layout helpers without a window.
class contestPageTest : public contestTest {
protected:
    // Opens the sample contest's tab; its page counts its writes of contest.json and saves only when
    // a test fires the delayed save by hand.
    std::shared_ptr<mrw::contestPage> open(const std::string& name = "Spring") {
        // Fills c as well as opening the tab, so onDisk() and the folder helpers work on the
        // contest opened last. A null page is handed back for the caller's ASSERT_TRUE to stop on.
        auto page = openSampleContest(c, name);
        if (!page) return page;
        // The wrapper still does the real save, so a test can check the count and the file
        // together. It counts before saving, which means a save that fails is counted too.
        page->doc->saveFn = [this](const mrw::contest& x) {
            writes++;
            return mrw::save(x);
        };
        return page;
    }
    // Reads the file afresh on each call, so an assertion on the result proves a write and not
    // just a change in memory. A failed load marks the test as failed and yields an empty contest.
    mrw::contest onDisk() const {
        auto r = mrw::loadContest(c.Dir);
        EXPECT_TRUE(r);
        return r ? *r : mrw::contest{};
    }
    mrw::contest c;
    // Runs on across pages and is not reset by open(); tests that need a fresh count set it to 0
    // or compare with an earlier value.
    int writes = 0;
};

TEST_F(contestPageTest, opensFromDiskAndSelectsItsOpenTab) {
    auto page = open();
    ASSERT_TRUE(page);
    EXPECT_EQ(g->workspace->tabText(g->workspace->currentIndex()).toStdString(), "Spring");
    EXPECT_EQ(status(), "已打开模拟赛 Spring");
    EXPECT_EQ(g->mode, "contest");
    std::vector<std::string> tabs;
    for (int i = 0; i < page->tabs->count(); ++i) tabs.push_back(page->tabs->tabText(i).toStdString());
    EXPECT_EQ(tabs, (std::vector<std::string>{"榜单", "题目配置", "选手与提交", "评测日志"}));
    EXPECT_TRUE(page->judgeBtn->isEnabled());
    // Nothing has been judged yet, so there is no run to stop and no board to copy or export.
    for (QPushButton* b : {page->stopBtn.data(), page->board->copyBtn.data(), page->board->exportBtn.data()})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    EXPECT_EQ(page->log->status->text(), "准备就绪。");
    EXPECT_TRUE(page->board->boardHolder->findChild<QLabel*>() != nullptr);
    bool placeholder = false;
    for (QLabel* l : page->board->boardHolder->findChildren<QLabel*>()) placeholder |= l->text() == "尚未评测";
    EXPECT_TRUE(placeholder);

    // Opening again selects the same tab and page.
    mrw::showStartHere(*g);
    // The start tab and the contest tab make two. A second tab for the same folder would make
    // three.
    mrw::showContest(*g, c.Dir);
    EXPECT_EQ(g->contest, page);
    EXPECT_EQ(g->tabs.size(), 2u);

    // An edit pending when the tab closes is written; the next tab shows it, read from disk.
    page->doc->updateProblem(0, [](mrw::contestProblem& p) { p.Title = "Sums"; });
    EXPECT_EQ(writes, 0);
    // Closing writes the pending edit before it returns, without waiting for the timer. The test's
    // own shared pointer keeps the page readable afterwards.
    mrw::closeContestTab(*g, c.Dir);
    EXPECT_FALSE(page->alive());
    EXPECT_FALSE(page->cancel.load());  // idle: closing sets only the closed flag
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(onDisk().Cfg.Problems[0].Title, "Sums");

    // A change made on disk after the tab closed shows in the next tab.
    mrw::contest edited = onDisk();
    edited.Cfg.Problems[1].Title = "Doubles";
    ASSERT_TRUE(mrw::save(edited));
    mrw::showContest(*g, c.Dir);
    ASSERT_TRUE(g->contest);
    // The old page is still held here, so its address cannot have been reused: a different pointer
    // means a newly built page.
    EXPECT_NE(g->contest, page);
    EXPECT_EQ(g->contest->doc->c.Cfg.Problems[0].Title, "Sums");
    EXPECT_EQ(g->contest->doc->c.Cfg.Problems[1].Title, "Doubles");

    // A folder that is no contest opens nothing and says why.
    mrw::showContest(*g, mrw::joinPath(home, "nowhere"));
    EXPECT_NE(boxText().find("读取比赛配置失败"), std::string::npos);
    EXPECT_EQ(g->tabs.size(), 2u);
}

TEST_F(contestPageTest, delayedSaveGathersEditsIntoOneWrite) {
    auto page = open();
    ASSERT_TRUE(page);
    // Each edit replaces the last one's score in memory and leaves the save pending, so the single
    // write below carries 13 and neither 11 nor 12 reaches the disk.
    for (int score : {11, 12, 13})
        page->doc->updateProblem(0, [score](mrw::contestProblem& p) { p.Tests[0].Score = score; });
    EXPECT_EQ(status(), "配置修改中，稍后自动保存 ...");
    EXPECT_TRUE(page->doc->saveTimer->isActive());
    EXPECT_EQ(writes, 0);
    page->doc->saveTimerFired();
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(onDisk().Cfg.Problems[0].Tests[0].Score, 13);
    EXPECT_EQ(status(), "比赛配置已保存");

    // An edit after the save starts a new cycle; nothing pending means nothing to flush.
    page->doc->updateProblem(0, [](mrw::contestProblem& p) { p.TimeMS = 2500; });
    EXPECT_TRUE(page->doc->saveTimer->isActive());
    page->doc->saveTimerFired();
    // The first firing cleared the pending save, so this one and the flush after it find nothing
    // to do: one write from the first cycle plus one from this gives 2.
    page->doc->saveTimerFired();
    page->doc->flushSave();
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(onDisk().Cfg.Problems[0].TimeMS, 2500);

    // Edits out of range change nothing and schedule nothing.
    for (int bad : {-1, 2}) page->doc->updateProblem(bad, [](mrw::contestProblem& p) { p.TimeMS = 1; });
    EXPECT_FALSE(page->doc->savePending);
    EXPECT_EQ(page->doc->c.Cfg.Problems[0].TimeMS, 2500);
    EXPECT_EQ(page->doc->c.Cfg.Problems[1].TimeMS, 1000);

    // The real timer writes as well, once.
    page->doc->saveTimer->setInterval(1);
    page->doc->updateProblem(1, [](mrw::contestProblem& p) { p.MemMB = 64; });
    ASSERT_TRUE(waitUntil([&] { return writes == 3; }));
    settle();
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(onDisk().Cfg.Problems[1].MemMB, 64);
}

TEST_F(contestPageTest, subtasksAreAddedAndRemovedWithAnImmediateWrite) {
    auto page = open();
    ASSERT_TRUE(page);
    auto names = [&] {
        std::vector<std::string> out;
        mrw::contest d = onDisk();
        for (const auto& s : d.Cfg.Problems[1].Subtasks) out.push_back(s.Name);
        return out;
    };
    page->doc->addSubtask(1);
    EXPECT_EQ(writes, 1);
    // B starts with S1 and S2, so the new subtask lands at index 2 and takes its number from the
    // new count, 3. Using at() makes a missing entry throw instead of reading past the end.
    const mrw::contestSubtask added = onDisk().Cfg.Problems[1].Subtasks.at(2);
    EXPECT_EQ(added.Name, "Sub3");
    EXPECT_EQ(added.Score, 10);
    EXPECT_EQ(added.Mode, "all");
    EXPECT_TRUE(added.Tests.empty());

    struct row {
        int problem, subtask;
    };
    // B now has subtasks 0 to 2, so 3 and -1 miss the subtask, while 2 and -1 miss the problem.
    // Neither these calls nor the two additions below may write, which keeps the count at 1.
    for (row r : {row{1, 3}, row{1, -1}, row{2, 0}, row{-1, 0}}) page->doc->removeSubtask(r.problem, r.subtask);
    page->doc->addSubtask(2);
    page->doc->addSubtask(-1);
    EXPECT_EQ(writes, 1);

    // Names may repeat after a removal.
    page->doc->removeSubtask(1, 0);
    page->doc->addSubtask(1);
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(names(), (std::vector<std::string>{"S2", "Sub3", "Sub3"}));

    // An immediate write leaves a pending delayed save in place.
    page->doc->updateProblem(1, [](mrw::contestProblem& p) { p.Title = "later"; });
    // This is the fourth write, and the title edit stays marked as pending. Firing the timer then
    // makes the fifth, so an immediate save does not stand in for the delayed one.
    page->doc->addSubtask(0);
    EXPECT_TRUE(page->doc->savePending);
    page->doc->saveTimerFired();
    EXPECT_EQ(writes, 5);
}

TEST_F(contestPageTest, aFailedOrImpossibleSaveIsReported) {
    auto page = open();
    ASSERT_TRUE(page);
    blockConfig(c);
    std::vector<std::string> warnsBefore = page->doc->warns;
    // Assigned directly, so persist() is the one attempt made here. It counts as a write although
    // it fails, and the warnings must stay as they were.
    page->doc->c.Cfg.Sources.clear();
    page->doc->persist();
    EXPECT_EQ(writes, 1);
    EXPECT_NE(boxText().find("保存配置失败："), std::string::npos);
    EXPECT_EQ(page->doc->warns, warnsBefore);
    // Lifted first, so that the refusal below comes from the missing folder and not from the
    // blocked file.
    unblockConfig(c);

    // The contest folder is gone: nothing is written and the status line says so.
    std::filesystem::remove_all(c.Dir);
    page->doc->updateProblem(0, [](mrw::contestProblem& p) { p.Title = "lost"; });
    page->doc->saveTimerFired();
    // The count has not moved, so the missing folder was noticed before the save function was
    // called. That order matters: a save that created its parent folders would bring back a
    // deleted contest.
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(status(), "比赛目录已不存在，修改未保存");
    EXPECT_FALSE(std::filesystem::exists(c.Dir));
    // A delayed save reports the missing folder in the status line alone, without a message box.
    EXPECT_EQ(box(), nullptr);
}

TEST_F(contestPageTest, theSummaryLineCountsTheRecord) {
    ASSERT_TRUE(mrw::setGuiPref("gui_judge_parallel", "4"));
    auto page = open();
    ASSERT_TRUE(page);
    // Edits through this reference bypass updateProblem, so the summary line stays old until
    // refreshMeta() is called.
    auto& cfg = page->doc->c.Cfg;
    // Full marks are summed over the subtasks: 100 for the first problem and 50.5 for the second
    // make 150.5, printed with its fraction.
    cfg.Problems[0].Subtasks = {{"all", 100, "all", {"1", "2"}}};
    cfg.Problems[1].Subtasks = {{"x", 50.5, "all", {"1"}}};
    cfg.Players = {{"a"}, {"b"}, {"c"}};
    // Blank records are enough, because the line counts submissions without looking at their
    // contents.
    cfg.Sources.resize(5);
    page->refreshMeta();
    EXPECT_EQ(page->meta->text().toStdString(),
              "2 题 · 3 位选手 · 5 份提交 · 满分 150.5 · 并发 4 · " + cfg.ImportedAt);
}

TEST_F(contestPageTest, rescanMergesTheDataFolderIntoTheConfiguration) {
    auto page = open();
    ASSERT_TRUE(page);
    // These values differ from what a scan would produce, so they survive the rescan only if the
    // old problem is merged into the new one.
    page->doc->updateProblem(1, [](mrw::contestProblem& p) {
        p.Title = "Doubles";
        p.TimeMS = 0;  // not positive: the scan's default comes back
        p.MemMB = 32;
        p.IOFile = true;
        p.IOIn = "b.in";
        p.IOOut = "b.out";
        p.Compiler = "gcc";
        p.Statement = "# B";
        p.Tests[2].Score = 35;
        p.Tests[2].TimeMS = 300;
    });
    page->doc->flushSave();
    // A leaves the data folder, B gets a fourth test, C arrives.
    std::filesystem::remove_all(mrw::problemsDir(c, "A"));
    ASSERT_TRUE(mrw::writeFile(mrw::joinPath(mrw::problemsDir(c, "B"), "4.in"), "7\n"));
    ASSERT_TRUE(mrw::writeFile(mrw::joinPath(mrw::problemsDir(c, "B"), "4.out"), "14\n"));
    ASSERT_TRUE(mrw::makeDirs(mrw::problemsDir(c, "C")));
    ASSERT_TRUE(mrw::writeFile(mrw::joinPath(mrw::problemsDir(c, "C"), "x.in"), "1\n"));
    ASSERT_TRUE(mrw::writeFile(mrw::joinPath(mrw::problemsDir(c, "C"), "x.ans"), "1\n"));
    // Reset after the flush, so the count below belongs to the rescan alone.
    writes = 0;
    page->doc->rescan();
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(status(), "已重新扫描：2 道题");
    mrw::contest d = onDisk();
    ASSERT_EQ(d.Cfg.Problems.size(), 2u);
    // With A gone, B moves up to index 0. Settings follow the problem's name, not its place in the
    // list.
    const mrw::contestProblem& b = d.Cfg.Problems[0];
    EXPECT_EQ(b.Name, "B");
    EXPECT_EQ(b.Title, "Doubles");
    EXPECT_EQ(b.TimeMS, 1000);
    EXPECT_EQ(b.MemMB, 32);
    EXPECT_TRUE(b.IOFile);
    // Four fields checked in one comparison: "b.in", "b.out", "gcc" and "# B" joined in that
    // order.
    EXPECT_EQ(b.IOIn + b.IOOut + b.Compiler + b.Statement, "b.inb.outgcc# B");
    ASSERT_EQ(b.Subtasks.size(), 2u);
    ASSERT_EQ(b.Tests.size(), 4u);
    EXPECT_EQ(b.Tests[2].Score, 35);
    EXPECT_EQ(b.Tests[2].TimeMS, 300);
    EXPECT_EQ(b.Tests[2].Subtask, 1);
    // The fourth test is new, so it has no earlier settings to take over: it gets 10 points and
    // belongs to no subtask, which is stored as -1. The third keeps its score, limit and subtask.
    EXPECT_EQ(b.Tests[3].Score, 10);
    EXPECT_EQ(b.Tests[3].Subtask, -1);
    EXPECT_EQ(d.Cfg.Problems[1].Name, "C");
    EXPECT_EQ(d.Cfg.Problems[1].TimeMS, 1000);
    EXPECT_EQ(d.Cfg.Sources.size(), 3u);  // submissions are not touched
    EXPECT_EQ(page->doc->c.Cfg.Problems.size(), 2u);

    // A data folder that cannot be listed changes nothing; neither does a save that fails.
    std::filesystem::remove_all(mrw::dataDir(c));
    // A plain file under the folder's name makes the listing itself fail, which is a different
    // case from an empty data folder.
    ASSERT_TRUE(mrw::writeFile(mrw::dataDir(c), "not a folder"));
    page->doc->rescan();
    EXPECT_NE(boxText().find("读取 data/ 失败"), std::string::npos);
    std::filesystem::remove(mrw::dataDir(c));
    // The data folder now holds just D, so a rescan that went through would put D first. Finding B
    // there after the failed save shows that the scanned list was not kept in memory.
    ASSERT_TRUE(mrw::makeDirs(mrw::joinPath(mrw::dataDir(c), "D")));
    ASSERT_TRUE(mrw::writeFile(mrw::joinPath(mrw::dataDir(c), "D/1.in"), ""));
    ASSERT_TRUE(mrw::writeFile(mrw::joinPath(mrw::dataDir(c), "D/1.out"), ""));
    blockConfig(c);
    page->doc->rescan();
    EXPECT_NE(boxText().find("写入配置失败："), std::string::npos);
    EXPECT_EQ(page->doc->c.Cfg.Problems[0].Name, "B");
}

TEST_F(contestPageTest, subtaskGenerationAndScoreScaling) {
    auto page = open();
    ASSERT_TRUE(page);
    page->doc->autoSubtasks();
    EXPECT_EQ(status(), "已按测试点生成子任务");
    mrw::contest d = onDisk();
    const mrw::contestProblem& a = d.Cfg.Problems[0];
    // A had two tests and no subtasks, so it gets one subtask for each test. Each test must also
    // point back to its subtask by index, as test 2 does with 1.
    ASSERT_EQ(a.Subtasks.size(), 2u);
    EXPECT_EQ(a.Subtasks[1].Name, "测试点 2");
    EXPECT_EQ(a.Subtasks[1].Score, 10);
    EXPECT_EQ(a.Subtasks[1].Mode, "all");
    EXPECT_EQ(a.Subtasks[1].Tests, (std::vector<std::string>{"2"}));
    EXPECT_EQ(a.Tests[1].Subtask, 1);
    EXPECT_EQ(d.Cfg.Problems[1].Subtasks[0].Name, "S1");  // B had subtasks and keeps them

    // Every problem has subtasks now: nothing changes, and it still saves.
    writes = 0;
    page->doc->autoSubtasks();
    EXPECT_EQ(writes, 1);

    // The scores 1 and 3 add up to 4, so scaling to 100 gives 1/4 and 3/4 of it: 25 and 75.
    page->doc->c.Cfg.Problems[0].Subtasks = {{"x", 1, "all", {"1"}}, {"y", 3, "all", {"2"}}};
    page->doc->c.Cfg.Problems[1].Subtasks = {{"z", 0, "all", {"1"}}};
    // A copy of B without subtasks takes the other path, where the test scores are scaled. Its
    // three tests weigh the same, so each gets 100 / 3.
    page->doc->c.Cfg.Problems.push_back(page->doc->c.Cfg.Problems[1]);
    page->doc->c.Cfg.Problems[2].Subtasks.clear();
    page->doc->fillScores();
    EXPECT_EQ(status(), "每道题的满分已归一化到 100 分");
    d = onDisk();
    EXPECT_EQ(d.Cfg.Problems[0].Subtasks[0].Score, 25);
    EXPECT_EQ(d.Cfg.Problems[0].Subtasks[1].Score, 75);
    EXPECT_EQ(d.Cfg.Problems[1].Subtasks[0].Score, 0);  // a sum of 0 changes nothing
    for (const mrw::testPoint& t : d.Cfg.Problems[2].Tests) EXPECT_DOUBLE_EQ(t.Score, 100.0 / 3);

    // A failed save keeps the change in memory.
    blockConfig(c);
    page->doc->c.Cfg.Problems[0].Subtasks.clear();
    page->doc->autoSubtasks();
    EXPECT_NE(boxText().find("写入配置失败："), std::string::npos);
    // Unlike a rescan, which drops its result when the save fails, the generated subtasks stay:
    // the list cleared above is back to two.
    EXPECT_EQ(page->doc->c.Cfg.Problems[0].Subtasks.size(), 2u);
}

TEST_F(contestPageTest, aRunIsRefusedWithoutSubmissionsOrWithASubtaskNamingAMissingTest) {
    struct row {
        const char* lang;
        const char* noSubmissions;
        const char* blocked;
    };
    const row rows[] = {
        {"zh", "这场比赛没有任何选手提交", "配置里有问题，先修好子任务：B的子任务 S2 引用了不存在的测试点 9"},
        {"en", "No submissions in this contest",
         "Config problems — fix the subtasks first: B subtask S2 references a test case that does not exist 9"},
    };
    for (const row& r : rows) {
        // Set before the page opens, and each language uses a contest of its own name.
        ASSERT_TRUE(mrw::setGuiPref("gui_lang", r.lang));
        auto page = open(std::string("Lang-") + r.lang);
        ASSERT_TRUE(page);
        // B has no test 9. Persisting at once leaves no pending edit, so the refusal comes from
        // the configuration as saved.
        page->doc->c.Cfg.Problems[1].Subtasks[1].Tests.push_back("9");
        page->doc->persist();
        page->startJudge();
        EXPECT_EQ(boxText(), r.blocked) << r.lang;
        EXPECT_FALSE(page->running.load());

        // The pending edit that mends it is written first, so the run is not refused.
        page->doc->updateProblem(1, [](mrw::contestProblem& p) { p.Subtasks[1].Tests.pop_back(); });
        // The counter carries over from the first language, so the one write is measured against
        // its value here.
        int before = writes;
        page->startJudge();
        EXPECT_EQ(writes, before + 1);
        EXPECT_EQ(box(), nullptr) << r.lang;
        EXPECT_TRUE(page->running.load());
        page->stopJudge();
        // Stopping is a request and the run ends later. The test waits for that before it changes
        // the submissions and tries to start again.
        ASSERT_TRUE(waitUntil([&] { return !page->running.load(); }));

        page->doc->c.Cfg.Sources.clear();
        page->startJudge();
        EXPECT_EQ(boxText(), r.noSubmissions) << r.lang;
        mrw::closeContestTab(*g, c.Dir);
    }
}

TEST_F(contestPageTest, closingTheWindowWritesAPendingEdit) {
    auto page = open();
    ASSERT_TRUE(page);
    page->doc->updateProblem(0, [](mrw::contestProblem& p) { p.Title = "at close"; });
    // runEventLoop blocks, so the close is queued first and happens once the loop is running. The
    // loop returning at all depends on the window closing.
    QTimer::singleShot(0, g->win, [this] { g->win->close(); });
    mrw::runEventLoop(*qApp);
    EXPECT_FALSE(page->alive());
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(onDisk().Cfg.Problems[0].Title, "at close");
}

// The limit includes the ellipsis: 61 characters with a limit of 60 keep 59 and add one. The
// Chinese character takes three bytes in UTF-8, so the cut falls at 59 * 3 = 177 bytes and never
// inside a character. With limit 1 only the ellipsis fits, and with 0 nothing does.
TEST(contestText, shortenCountsCodePoints) {
    struct row {
        std::string text;
        size_t limit;
        std::string want;
    };
    std::string sixty(60, 'x');
    std::string han;
    for (int i = 0; i < 61; ++i) han += "题";
    const row rows[] = {
        {sixty, 60, sixty},
        {sixty + "y", 60, std::string(59, 'x') + "…"},
        {han, 61, han},
        {han, 60, han.substr(0, 59 * 3) + "…"},
        {"", 60, ""},
        {"ab", 1, "…"},
        {"ab", 0, ""},
    };
    for (const row& r : rows) EXPECT_EQ(mrw::shorten(r.text, r.limit), r.want) << r.text << " " << r.limit;
}

// The pages' rows and columns: a widget of their own, margins zero, the items with their factors.
TEST(contestForms, rowsAndColumnsHoldStretchesAndFactors) {
    auto* a = new QLabel("a");
    auto* b = new QLabel("b");
    // The row takes over both labels as children, so the unique_ptr on the row frees them too. A
    // bare widget has no factor given, {b, 2} carries one, and stretch() becomes a spacer with
    // factor 1.
    std::unique_ptr<QWidget> line(mrw::rowOf({a, {b, 2}, mrw::stretch()}, 4));
    auto* h = qobject_cast<QHBoxLayout*>(line->layout());
    ASSERT_TRUE(h);
    EXPECT_EQ(h->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(h->spacing(), 4);
    ASSERT_EQ(h->count(), 3);
    EXPECT_EQ(h->itemAt(0)->widget(), a);
    EXPECT_EQ(h->itemAt(1)->widget(), b);
    EXPECT_EQ(h->stretch(1), 2);
    ASSERT_TRUE(h->itemAt(2)->spacerItem());
    EXPECT_EQ(h->stretch(2), 1);
    EXPECT_EQ(a->parentWidget(), line.get());

    // An empty list still gives a widget with a working layout, so callers can add to it later.
    std::unique_ptr<QWidget> empty(mrw::columnOf({}, 0));
    auto* v = qobject_cast<QVBoxLayout*>(empty->layout());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->spacing(), 0);
    EXPECT_EQ(v->count(), 0);
}

}  // namespace
}  // namespace guitest
