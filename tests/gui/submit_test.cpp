// The submit page against a real judge on 127.0.0.1: the polled status then the verdict with its points,
// submit only, a wait that runs out, a stop mid-wait, an HTTP error, and the tab closed mid-wait.
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <atomic>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "base/settings.hpp"
#include "gui/app/workspace.hpp"
#include "gui/gui_fixture.hpp"
#include "gui/projects/project_tab.hpp"
#include "judging/remote.hpp"
#include "projects/project.hpp"
#include "support/test_judge.hpp"

namespace guitest {
namespace {

// Runs the submit page's exchange with a judge over HTTP: a POST hands in the solution, then polls
// ask for its verdict until a final one comes, the user stops or the wait runs out. open() writes
// the remote's settings and shows the page, serve() scripts the judge, and release decides when
// polls stop answering judging and give the verdict. Tests wait for idle() before they read the
// end state. Some verdicts in this body are padded and in lower case, and the page must show them
// trimmed and in capitals.
const char* const finalVerdict = R"({"id":"s1","verdict":" ac ","score":100,"max_score":100,"time_ms":15,
"memory_kb":2048,"detail":"  all good  ","test_points":[
{"index":1,"verdict":"AC","score":50,"time_ms":7,"memory_kb":0,"detail":""},
{"index":2,"verdict":" tle ","score":0,"time_ms":2100,"memory_kb":4096,"detail":"too slow"}]})";

// page is null until open() has run, and serve() must come before the click that submits.
class submitTest : public guiTest {
protected:
    mrwtest::testJudge judge;
    std::string dir;
    mrw::submitPage* page = nullptr;
    std::atomic<bool> release{false};  // the judge answers JUDGING until the test lets it finish

    // The first duration is the pause before a poll, the second the longest wait for a final
    // verdict: polls follow each other after 5 ms, while 20 s leaves a test time to set release.
    void SetUp() override {
        guiTest::SetUp();
        mrw::setRemoteWait({std::chrono::milliseconds(5), std::chrono::milliseconds(20000), std::chrono::milliseconds(5000)});
    }
    // The wait settings live outside the fixture, so they are reset for the tests that follow.
    void TearDown() override {
        guiTest::TearDown();
        mrw::setRemoteWait({});
    }
    // An empty base or id leaves its key unwritten, which makes the unconfigured cases. The keys
    // are written before the window opens, so the page's first load finds them.
    void open(const std::string& base, const std::string& id = "P1") {
        dir = makeProject("sub");
        std::string cfg = mrw::projectConfigPathOf(dir);
        if (!base.empty()) {
            EXPECT_TRUE(mrw::setIniValue(cfg, "remote_base", base));
        }
        if (!id.empty()) {
            EXPECT_TRUE(mrw::setIniValue(cfg, "remote_id", id));
        }
        EXPECT_TRUE(mrw::setIniValue(cfg, "time_limit", "2"));
        openWindow();
        mrw::showProject(*g, dir);
        ASSERT_TRUE(g->page);
        g->page->selectTab(6);
        page = g->page->submit.get();
        settle();
    }
    void serve(const std::string& verdictBody) {
        // The handler runs on a thread of the judge, hence the atomic flag, and keeps its own copy
        // of the body since it outlives this call. A POST is taken as the submission, anything
        // else as a poll.
        judge.answer([this, verdictBody](const mrwtest::seenRequest& r, httplib::Response& res) {
            if (r.method == "POST") return mrwtest::answerJSON(res, R"({"id":"s1"})");
            if (!release.load()) return mrwtest::answerJSON(res, R"({"id":"s1","verdict":"judging"})");
            mrwtest::answerJSON(res, verdictBody);
        });
    }
    std::string verdict() { return page->verdict->text().toStdString(); }
    std::string pageStatus() { return page->status->text().toStdString(); }
    bool idle() { return !page->running.load() && !g->spinner->running(); }
    std::string boxText() { return box() ? box()->text().toStdString() : ""; }
};

TEST_F(submitTest, theSplitKeepsItsShareWhenTheWindowGrows) {
    open("");
    // QSplitter takes its panes as children, so the list's parent is the splitter itself; a widget
    // put between them would make the cast null.
    auto* split = qobject_cast<QSplitter*>(page->list->parentWidget());
    ASSERT_TRUE(split);
    ASSERT_GT(split->width(), 0);
    // Pane sizes are whole pixels and a handle takes some, so 2 pixels are allowed: at width 1000
    // the list may have 338 to 342.
    EXPECT_NEAR(split->sizes()[0], 0.34 * split->width(), 2);
    // Laid out at the window's first size, then maximised.
    int before = split->width();
    g->win->resize(g->win->width() + 500, g->win->height() + 200);
    settle();
    ASSERT_GT(split->width(), before);
    EXPECT_NEAR(split->sizes()[0], 0.34 * split->width(), 2);
}

TEST_F(submitTest, pollsThenShowsTheVerdictAndItsPoints) {
    open(judge.base() + "//");
    // The two slashes added to the address are not shown.
    EXPECT_EQ(page->info->text().toStdString(), "题目 P1 @ " + judge.base());
    EXPECT_EQ(verdict(), "尚未提交");
    serve(finalVerdict);
    page->waitBtn->click();
    // Read straight after the click, with no wait: the page changes its label and buttons within
    // the click itself.
    EXPECT_EQ(verdict(), "提交中 ...");
    EXPECT_FALSE(page->waitBtn->isEnabled());
    EXPECT_TRUE(page->stopBtn->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return pageStatus() == "判题中：JUDGING"; }));
    // Set only once the judging status has been seen, so the verdict cannot overtake it.
    release = true;
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_EQ(verdict(), "AC");
    EXPECT_EQ(page->badge->text().toStdString(), "AC");
    EXPECT_EQ(page->meta->text().toStdString(), "100/100 分 · 15ms · 2048KB");
    EXPECT_EQ(pageStatus(), "提交号 s1");
    EXPECT_EQ(status(), "远端判定：AC");
    EXPECT_EQ(page->detail->text(), "all good");
    EXPECT_TRUE(page->waitBtn->isEnabled());
    EXPECT_FALSE(page->stopBtn->isEnabled());

    ASSERT_EQ(page->model->rowCount(), 2);
    auto row = [&](int i, int role) { return page->model->data(page->model->index(i), role).toString().toStdString(); };
    EXPECT_EQ(row(1, mrw::pointRowModel::verdictRole), "TLE");
    // The judge reports 2100 ms, yet the row is checked for 2000, the project's limit of 2
    // seconds. A memory of 0 reads N/A in the row, while the detail text below prints 0KB.
    EXPECT_NE(row(1, mrw::pointRowModel::infoRole).find("2000"), std::string::npos) << row(1, mrw::pointRowModel::infoRole);
    EXPECT_NE(row(0, mrw::pointRowModel::infoRole).find("N/A"), std::string::npos) << row(0, mrw::pointRowModel::infoRole);
    // Rows count from 0 and points by the judge's index, so row 1 is #2. Point #1 has an empty
    // detail and gets a line made from its time and memory.
    page->list->setCurrentIndex(page->model->index(1));
    EXPECT_EQ(page->detail->text(), "#2 TLE\n\ntoo slow");
    page->list->setCurrentIndex(page->model->index(0));
    EXPECT_EQ(page->detail->text(), "#1 AC\n\n用时 7ms，内存 0KB。");
    shot("submit");
}

TEST_F(submitTest, submitOnlyPollsNothing) {
    open(judge.base());
    serve(finalVerdict);
    page->quietBtn->click();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_EQ(verdict(), "已提交");
    EXPECT_EQ(page->meta->text().toStdString(), "提交号 s1");
    EXPECT_EQ(pageStatus(), "已提交，未等待结果");
    EXPECT_EQ(status(), "已提交 s1");
    auto seen = judge.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
}

TEST_F(submitTest, aWaitThatRunsOutIsToldWithTheLastStatus) {
    // Replaces the values from SetUp(): the 5 ms pause fits a few times into 30 ms, and release
    // stays false, so no poll brings a verdict.
    mrw::setRemoteWait({std::chrono::milliseconds(5), std::chrono::milliseconds(30), std::chrono::milliseconds(5000)});
    open(judge.base());
    serve(finalVerdict);
    page->waitBtn->click();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_EQ(verdict(), "等待超时");
    EXPECT_EQ(page->meta->text().toStdString(), "提交号 s1 · 最后状态 JUDGING");
    EXPECT_EQ(pageStatus(), "可到 OJ 页面查看结果");
    EXPECT_EQ(status(), "等待超时");
    ASSERT_TRUE(waitUntil([&] { return box() != nullptr; }));
    EXPECT_EQ(boxText(), "仍然没有出现终态（最后状态 JUDGING），提交号 s1");
}

TEST_F(submitTest, stoppingMidWait) {
    open(judge.base());
    serve(finalVerdict);
    page->waitBtn->click();
    ASSERT_TRUE(waitUntil([&] { return pageStatus() == "判题中：JUDGING"; }));
    page->stopBtn->click();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_EQ(verdict(), "已停止等待");
    EXPECT_EQ(page->meta->text().toStdString(), "提交号 s1");
    EXPECT_EQ(status(), "已停止等待");
}

TEST_F(submitTest, aStopDuringThePauseIsNeverFollowedByAPoll) {
    // A pause no test waits out: only a stop seen during it ends the wait.
    mrw::setRemoteWait({std::chrono::seconds(600), std::chrono::seconds(1200), std::chrono::milliseconds(5000)});
    open(judge.base());
    serve(finalVerdict);
    page->waitBtn->click();
    // Submitted: the pause before the first poll has begun (or is about to).
    ASSERT_TRUE(waitUntil([&] { return judge.seen().size() == 1; }));
    release.store(true);  // a poll would find the verdict
    page->stopBtn->click();
    // A stop noticed only after the pause would keep the run going for 600 seconds, and this wait
    // would fail.
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_EQ(verdict(), "已停止等待");
    EXPECT_EQ(status(), "已停止等待");
    EXPECT_EQ(judge.seen().size(), 1u);  // the submission alone: no poll after the stop
}

TEST_F(submitTest, theRemoteIsReadAgainWhenShownAndAfterASync) {
    open("", "");
    EXPECT_EQ(page->info->text().toStdString(), "未配置远端。");
    // Set outside the window, as the command line does.
    std::string cfg = mrw::projectConfigPathOf(dir);
    ASSERT_TRUE(mrw::setIniValue(cfg, "remote_base", judge.base()));
    ASSERT_TRUE(mrw::setIniValue(cfg, "remote_id", "P1"));
    g->page->selectTab(0);
    g->page->selectTab(6);
    EXPECT_EQ(page->info->text().toStdString(), "题目 P1 @ " + judge.base());

    ASSERT_TRUE(mrw::setIniValue(cfg, "remote_id", "P2"));
    g->page->selectTab(0);
    g->page->content->findChild<QPushButton*>("overviewSync")->click();
    settle();
    // The submit tab is not selected again before this check: the sync alone must refresh it.
    EXPECT_EQ(page->info->text().toStdString(), "题目 P2 @ " + judge.base());
}

TEST_F(submitTest, failuresAreToldAndNothingStartsWithoutAnAddress) {
    open("", "P1");
    EXPECT_EQ(page->info->text().toStdString(), "已配置题号 P1，但缺少远端地址。");
    page->waitBtn->click();
    ASSERT_TRUE(waitUntil([&] { return box() != nullptr; }));
    EXPECT_EQ(boxText(), "请先配置远端地址与题号");
    EXPECT_EQ(verdict(), "尚未提交");
    EXPECT_FALSE(page->running.load());
    // Closes the first box so that box() below finds the new one.
    box()->done(0);
    settle();

    ASSERT_TRUE(mrw::setIniValue(mrw::projectConfigPathOf(dir), "remote_base", judge.base()));
    page->reload();
    judge.answer([](const mrwtest::seenRequest&, httplib::Response& res) { mrwtest::answerJSON(res, "{}", 500); });
    page->waitBtn->click();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_EQ(verdict(), "提交失败");
    EXPECT_EQ(status(), "提交失败");
    ASSERT_TRUE(waitUntil([&] { return box() != nullptr; }));
    EXPECT_EQ(boxText(), pageStatus());
    EXPECT_FALSE(pageStatus().empty());
}

TEST_F(submitTest, closingTheTabMidWait) {
    open(judge.base());
    serve(finalVerdict);
    page->waitBtn->click();
    ASSERT_TRUE(waitUntil([&] { return pageStatus() == "判题中：JUDGING"; }));
    // Shared ownership keeps the page alive once its tab is closed, so its run flag can still be
    // read; the plain pointer gives no such hold.
    std::shared_ptr<mrw::submitPage> kept = g->page->submit;
    mrw::closeProjectTab(*g, dir);
    settle();
    ASSERT_TRUE(waitUntil([&] { return !kept->running.load(); }));
    settle();
    EXPECT_FALSE(g->spinner->running());
    EXPECT_EQ(status(), "已停止等待");
}

}  // namespace
}  // namespace guitest
