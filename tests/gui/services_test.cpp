// The hand-back to the GUI thread, the status line, the dialogs and the export runner.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <thread>

#include <filesystem>
#include <fstream>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "base/zip.hpp"
#include "gui/app/window.hpp"
#include "gui/app/workspace.hpp"
#include "gui/gui_fixture.hpp"
#include "gui/kit/file_dialog.hpp"
#include "gui/kit/jobs.hpp"
#include "gui/kit/toolkit_text.hpp"
#include "gui/projects/page_job.hpp"
#include "gui/projects/project_tab.hpp"
#include "projects/config.hpp"
#include "projects/project_zip.hpp"

namespace guitest {
namespace {

// Checks the path from background work back to the window: callbacks queued for the GUI thread,
// the counted spinner and its status text, message boxes, file choosers and the export runner. A
// typical test opens the window through the fixture, starts a thread or a job, asserts that
// nothing has arrived yet, and then lets the event loop turn until the queued part has run. Flags
// shared with workers are atomic, and what a worker captures by reference must outlive it, so the
// tests join the thread or wait for the job before the scope ends.
class servicesTest : public guiTest {};

// Returns the first visible message box under the window, or null when none is open, which some
// tests assert directly. Boxes that were closed but are still children of the window are passed
// over.
QMessageBox* openBox(mrw::guiApp& g) {
    for (QMessageBox* b : g.win->findChildren<QMessageBox*>())
        if (b->isVisible()) return b;
    return nullptr;
}

TEST_F(servicesTest, uiRunsWorkOnTheGuiThreadLater) {
    openWindow();
    std::atomic<bool> ran{false};
    std::thread::id where;
    std::thread worker([&] {
        mrw::ui([&] {
            where = std::this_thread::get_id();
            // Set last, so that once ran reads true, the thread id above has already been written.
            ran = true;
        });
    });
    // After the join the worker's call has returned, while this thread has not gone back to its
    // event loop. A flag that is already true here could only have been set inside the worker.
    worker.join();
    EXPECT_FALSE(ran.load());  // queued, not run inside the worker
    QTRY_VERIFY(ran.load());
    EXPECT_EQ(where, std::this_thread::get_id());
}

TEST_F(servicesTest, uiAfterTheLoopEndedDoesNothing) {
    std::string dir = makeProject("open-at-close");
    openWindow();
    mrw::showProject(*g, dir);
    // A second owner, so the page can still be examined after the window has let go of it.
    std::shared_ptr<mrw::projectPage> page = g->page;
    ASSERT_TRUE(page && page->alive());
    // The zero timer fires on an early turn of the loop, so the close happens while runEventLoop
    // is running and not before it.
    QTimer::singleShot(0, g->win, [this] { g->win->close(); });
    mrw::runEventLoop(*qApp);
    EXPECT_FALSE(g->win->isVisible());
    std::atomic<bool> ran{false};
    // Joined in the same statement: the call is made after the loop has ended, and settle then
    // gives a wrongly queued callback its chance to run and be noticed.
    std::thread([&] { mrw::ui([&] { ran = true; }); }).join();
    settle();
    EXPECT_FALSE(ran.load());
    // Closing went through the close intercept: the window state is stored, open pages are closed.
    EXPECT_FALSE(readConfig("gui_win_max").empty());
    EXPECT_FALSE(page->alive());
    // Closing the page also raises the cancel flag of its judge, which is how work still running
    // for that page learns that it has to stop.
    EXPECT_TRUE(page->judge->cancel.load());
}

TEST_F(servicesTest, aHandBackRunsOnTheGuiThreadUntilItsContextEnds) {
    openWindow();
    // Queued from a worker, run later on this thread.
    auto ctx = mrw::uiContext::make();
    std::atomic<bool> ran{false};
    std::thread::id where;
    std::thread([&] {
        mrw::handBack(ctx, [&] {
            where = std::this_thread::get_id();
            ran = true;
        });
    }).join();
    EXPECT_FALSE(ran.load());
    QTRY_VERIFY(ran.load());
    EXPECT_EQ(where, std::this_thread::get_id());

    // Ended by hand or with its owner: what was queued is dropped, and so is what comes later; what it
    // captured is let go.
    struct row {
        const char* what;
        bool owned;
    };
    // Two ways for a context to end: a direct call to end(), and the destruction of the QObject it
    // was made with.
    for (const row& r : {row{"ended", false}, row{"owner destroyed", true}}) {
        SCOPED_TRACE(r.what);
        auto* owner = new QObject;
        auto c = mrw::uiContext::make(r.owned ? owner : nullptr);
        std::atomic<int> runs{0};
        // The first callback is queued while the context is still live. The join proves it was
        // handed over, and since this thread processes no events in between, it is still waiting
        // when the context ends below.
        std::thread([&] { mrw::handBack(c, [&] { runs++; }); }).join();
        if (r.owned) delete owner;
        else c->end();
        EXPECT_TRUE(c->ended());
        EXPECT_EQ(c->object(), nullptr);
        auto held = std::make_shared<int>(1);
        // Watches the integer without owning it. The only strong reference moves into the thread
        // and from there into the callback, so expiry proves that the refused callback was
        // destroyed and not merely left unrun.
        std::weak_ptr<int> weak = held;
        // The lambda is mutable because moving out of its own capture needs a member that is not
        // const.
        std::thread([&, held = std::move(held)]() mutable {
            mrw::handBack(c, [&, held = std::move(held)] { runs += *held; });
        }).join();
        settle();
        EXPECT_TRUE(weak.expired());
        // Each of the two callbacks would add one, so zero covers both the one queued before the
        // end and the one that came after it.
        EXPECT_EQ(runs.load(), 0);
        // In the first row the context never got this object, so it is freed here; in the second
        // it was already deleted above.
        if (!r.owned) delete owner;
    }
}

TEST_F(servicesTest, aJobWhoseTabClosedGivesBackTheLockAndTheSpinnerAtItsEnd) {
    std::string dir = makeProject("closed-mid-job");
    openWindow();
    mrw::showProject(*g, dir);
    std::shared_ptr<mrw::projectPage> page = g->page;
    ASSERT_TRUE(page);
    mrw::pageJobPtr h = mrw::takeProgram(*page, nullptr);
    ASSERT_TRUE(h);
    h->spin("working");
    EXPECT_TRUE(g->spinner->isVisible());
    // The handle taken above holds the program's lock, so a second attempt on the same folder gets
    // null.
    EXPECT_EQ(mrw::tryLockProgram(dir), nullptr);
    std::atomic<bool> go{false}, ran{false};
    // The handle moves into the job, which leaves the test without a reference that could keep the
    // lock alive. The job then spins until go is set, so the page is sure to close while it is at
    // work.
    mrw::startJob([h = std::move(h), &go, &ran]() mutable {
        while (!go.load()) std::this_thread::yield();
        // The context is fetched before the handle is moved. In a single call the order of
        // evaluating arguments is not fixed, and h could already be empty when it is asked for its
        // context.
        auto ctx = h->ctx();
        mrw::handBack(ctx, [h = std::move(h), &ran] { ran = true; });
    });
    // Close first, release second: the hand-back then meets a context that has already ended.
    page->close();
    go = true;
    ASSERT_TRUE(waitUntil([&] { return mrw::runningJobs() == 0 && !g->spinner->isVisible(); }));
    settle();
    // The callback is dropped without running, yet the handle it captured is destroyed with it.
    // That destruction, not the callback's body, has to free the lock and turn the spinner off.
    EXPECT_FALSE(ran.load());
    EXPECT_NE(mrw::tryLockProgram(dir), nullptr);
}

TEST_F(servicesTest, closeDuringAnExportLeavesTheWholeNewFile) {
    std::string dir = makeProject("exported");
    // Large enough to notice a cut-off copy: the exact size is compared with the archive entry at
    // the end.
    ASSERT_TRUE(mrw::writeFile(mrw::joinPath(dir, "notes.txt"), std::string(200000, 'x')));
    std::string out = mrw::joinPath(home, "out");
    ASSERT_TRUE(mrw::makeDirs(out));
    std::string target = mrw::joinPath(out, "exported.zip");
    // An older file already stands at the target, so the export has to replace it, not just create
    // it.
    ASSERT_TRUE(mrw::writeFile(target, "old"));
    openWindow();
    // The export starts once the window is closing: the close has to wait for it.
    std::atomic<bool> started{false};
    mrw::runExport(*g, "正在导出 ...", [&started, dir, target] {
        started = true;
        while (!mrw::windowClosing()) std::this_thread::yield();
        return mrw::exportProjectArchive("exported", dir, target);
    });
    // Without this wait the window could close before the job begins, and the close would have
    // nothing to wait for.
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));
    g->win->close();
    // Checked straight after close() with no event processing in between, so the close itself must
    // have waited for the job.
    EXPECT_EQ(mrw::runningJobs(), 0u);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(out)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"exported.zip"});  // no partial file beside it
    auto zip = mrw::zipReader::open(target);
    ASSERT_TRUE(zip) << zip.error().Message;
    bool hasNotes = false;
    // Matches by ending because the entry's name may carry a folder in front, and compares the
    // size so that a truncated entry fails as a missing one does.
    for (uint64_t i = 0; i < (*zip)->count(); ++i)
        if (auto e = (*zip)->entry(i); e && e->Name.ends_with("notes.txt")) hasNotes = e->Size == 200000;
    EXPECT_TRUE(hasNotes);
}

TEST_F(servicesTest, closingTheWindowEndsTheLoopWhileAJobRunsAndAnotherWindowShows) {
    openWindow();
    // A stray top-level window keeps Qt's last-window rule from ending the loop by itself.
    QWidget stray;
    stray.resize(100, 100);
    stray.show();
    std::atomic<bool> started{false}, stopped{false};
    auto stop = mrw::closingStop();
    // Everything is captured by reference, so the job has to end before this scope does. It polls
    // stop and leaves its loop once closing is signalled.
    mrw::startJob([&] {
        started = true;
        while (!stop()) std::this_thread::yield();
        stopped = true;
    });
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));
    bool watchdog = false;  // the bound of a failure, not a measure
    QTimer::singleShot(0, g->win, [this] { g->win->close(); });
    QTimer bound;
    bound.setSingleShot(true);
    // If closing fails to end the loop, this fires after 60000 ms, records the fact and quits, so
    // the failure shows as an expectation and not as an endless wait in runEventLoop.
    QObject::connect(&bound, &QTimer::timeout, [&watchdog] {
        watchdog = true;
        QCoreApplication::quit();
    });
    bound.start(60000);
    mrw::runEventLoop(*qApp);
    bound.stop();
    EXPECT_FALSE(watchdog);
    EXPECT_TRUE(stopped.load());
    EXPECT_EQ(mrw::runningJobs(), 0u);
}

TEST_F(servicesTest, busyAndStatusTouchOnlyWhatExists) {
    // An application state without any window: these calls must return without reaching for a
    // status label or spinner that is not there.
    mrw::guiApp bare;
    mrw::busy(bare, false, "x");
    mrw::setStatus(bare, "x");
    mrw::setStatus(nullptr, "x");

    openWindow();
    EXPECT_EQ(g->status->text(), "就绪");
    EXPECT_FALSE(g->spinner->isVisible());
    mrw::busy(*g, true, "正在导出");
    EXPECT_TRUE(g->spinner->isVisible());
    EXPECT_TRUE(g->spinner->running());
    // The count goes 1, 2 with this call, 1 after "one done" and 0 after the last off, which is
    // the first point where the spinner may hide.
    mrw::busy(*g, true, "again");
    mrw::busy(*g, false, "one done");
    // Counted: the spinner stays while a job that turned it on is still at work; the text always changes.
    EXPECT_TRUE(g->spinner->isVisible());
    EXPECT_EQ(g->status->text(), "one done");
    mrw::busy(*g, false, "完成");
    EXPECT_FALSE(g->spinner->isVisible());
    EXPECT_FALSE(g->spinner->running());
    EXPECT_EQ(g->status->text(), "完成");
    // An off without an on never goes below none: the next on shows the spinner again.
    mrw::busy(*g, false, "extra");
    // Had the extra off counted down to -1, this on would only bring it back to 0 and the spinner
    // would stay hidden.
    mrw::busy(*g, true, "new job");
    EXPECT_TRUE(g->spinner->isVisible());
    mrw::busy(*g, false, "");
    EXPECT_FALSE(g->spinner->isVisible());
    mrw::setStatus(*g, "just text");
    EXPECT_EQ(g->status->text(), "just text");
    EXPECT_FALSE(g->spinner->isVisible());
}

TEST_F(servicesTest, dialogsWithoutAWindowWriteToStandardError) {
    struct row {
        const char* lang;
        std::string error, info;
    };
    // Only the prefix follows the language; the message and the title are passed through as given.
    const row rows[] = {
        {"zh", "错误： 读取失败\n", "标题: 正文\n"},
        {"en", "Error:  读取失败\n", "标题: 正文\n"},
    };
    for (const row& r : rows) {
        ASSERT_TRUE(mrw::setGuiPref("gui_lang", r.lang));
        stderrCapture cap;
        // A null error prints nothing: the capture compared below holds just the one line of the
        // real error.
        mrw::showError(nullptr, nullptr);
        mrw::Error e{"读取失败"};
        mrw::showError(nullptr, &e);
        EXPECT_EQ(cap.text(), r.error) << r.lang;
        stderrCapture cap2;
        mrw::showInfo(nullptr, "标题", "正文");
        EXPECT_EQ(cap2.text(), r.info) << r.lang;
    }
}

TEST_F(servicesTest, dialogsOnTheWindowOpenWithoutBlocking) {
    openWindow();
    // A status without an error opens no box, so callers can pass any result on without testing it
    // first.
    mrw::showError(*g, mrw::Status{});
    EXPECT_EQ(openBox(*g), nullptr);
    // The call has to return with the box still open. A blocking dialog would hold the test here,
    // since nobody is there to close it.
    mrw::showError(*g, mrw::Error{"磁盘已满"});
    QMessageBox* box = openBox(*g);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "磁盘已满");
    EXPECT_EQ(box->windowTitle(), "错误");
    box->accept();
    // Lets the first box finish closing, because openBox returns the first visible one and would
    // otherwise find it again.
    settle();
    mrw::showInfo(*g, "完成", "已导出");
    box = openBox(*g);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "完成");
    EXPECT_EQ(box->text(), "已导出");
    box->accept();
}

TEST_F(servicesTest, exportReportsOnTheStatusLineOrInADialog) {
    openWindow();
    mrw::runExport(*g, "正在导出 ...", [] { return mrw::Result<std::string>("/tmp/a.zip"); });
    // Already on when runExport returns, before the event loop has had a turn to deliver the
    // result.
    EXPECT_TRUE(g->spinner->isVisible());
    QTRY_COMPARE(g->status->text(), QString("数据包已导出：/tmp/a.zip"));
    EXPECT_FALSE(g->spinner->isVisible());

    mrw::runExport(*g, "正在导出 ...", [] { return mrw::Result<std::string>(mrw::fail("没有空间")); });
    QTRY_COMPARE(g->status->text(), QString("导出失败"));
    // The box is awaited on its own, so the test does not depend on whether it or the status text
    // comes first.
    QTRY_VERIFY(openBox(*g) != nullptr);
    EXPECT_EQ(openBox(*g)->text(), "没有空间");
    EXPECT_FALSE(g->spinner->isVisible());
}

// Text made only of white space counts as empty and gives the placeholder. Anything else comes
// back unchanged, so "  x  " keeps its outer spaces.
TEST_F(servicesTest, statementPreviewFallsBackToThePlaceholder) {
    const std::pair<std::string, std::string> rows[] = {
        {" \n\t \r\n", "_（还没有题面，点“编辑题面”填写 Markdown 源码）_"},
        {"", "_（还没有题面，点“编辑题面”填写 Markdown 源码）_"},
        {"  x  ", "  x  "},
        {"# 题目\n", "# 题目\n"},
    };
    for (auto& [in, want] : rows) EXPECT_EQ(mrw::stmtPreviewText(in), want);
}

TEST_F(servicesTest, choosersAnswerLaterWithAPathACancelOrAnError) {
    openWindow();
    std::string file = home + "/in.zip";
    std::ofstream(file) << "zip";
    std::filesystem::create_directories(home + "/folder");
    struct row {
        mrw::chooserKind kind;
        std::string answer;
        bool ok;
        std::string path;
    };
    // An empty answer is a cancel, which is a success with an empty path. A missing file is an
    // error when opening but fine when saving, and a plain file is refused where a folder is asked
    // for.
    const row rows[] = {
        {mrw::chooserKind::openFile, file, true, file},
        {mrw::chooserKind::openFile, "", true, ""},  // cancelled
        {mrw::chooserKind::openFile, home + "/absent.zip", false, ""},
        {mrw::chooserKind::saveFile, home + "/new.zip", true, home + "/new.zip"},
        {mrw::chooserKind::openFolder, home + "/folder", true, home + "/folder"},
        {mrw::chooserKind::openFolder, file, false, ""},
    };
    for (const row& r : rows) {
        mrw::chooserRequest asked;
        // Supplies the answer in place of a user and keeps a copy of the request, so the settings
        // made on the chooser can be compared afterwards.
        mrw::answerChoosers([&](const mrw::chooserRequest& q) {
            asked = q;
            return r.answer;
        });
        bool called = false;
        // Differs from each expected path, so a cancel that yields "" cannot be confused with a
        // callback that stored nothing.
        mrw::Result<std::string> got = std::string("unset");
        auto cb = [&](mrw::Result<std::string> res) {
            called = true;
            got = std::move(res);
        };
        auto chooser = r.kind == mrw::chooserKind::openFile   ? mrw::newLargeFileOpen(cb, g->win)
                       : r.kind == mrw::chooserKind::saveFile ? mrw::newLargeFileSave(cb, g->win)
                                                              : mrw::newLargeFolderOpen(cb, g->win);
        chooser->setExtensions({".zip"});
        chooser->setStartDir(home);
        chooser->setFileName("contest.zip");
        chooser->show();
        // The answer is known at once, yet it must arrive on a later turn of the loop, so that
        // callers can finish their own setup after show().
        EXPECT_FALSE(called);  // never inside show
        QTRY_VERIFY(called);
        EXPECT_EQ(asked.Kind, r.kind);
        EXPECT_EQ(asked.Extensions, QStringList{".zip"});
        EXPECT_EQ(asked.StartDir, home);
        EXPECT_EQ(asked.FileName, "contest.zip");
        ASSERT_EQ(bool(got), r.ok) << r.answer;
        if (r.ok) {
            EXPECT_EQ(*got, r.path);
        }
    }
    // The last answer function refers to locals of a finished loop pass, so it must not stay
    // installed for later choosers.
    mrw::answerChoosers(nullptr);
}

TEST_F(servicesTest, englishModeTranslatesTheFrame) {
    ASSERT_TRUE(mrw::setGuiPref("gui_lang", "en"));
    makeProject("one");
    openWindow();
    EXPECT_EQ(g->workspace->tabText(0), "Start Here");
    EXPECT_EQ(g->status->text(), "Ready");
    // The number is put in front of a fixed word, so a single project still reads "1 projects".
    EXPECT_EQ(g->count->text(), "1 projects");
    EXPECT_EQ(g->search->placeholderText(), "Search project name or path");
    EXPECT_EQ(g->navList->text(), "All projects");
    EXPECT_EQ(mrw::toolkitText("OK"), "OK");
    // The toolkit's own button texts follow the setting at once; the window is not reopened here.
    ASSERT_TRUE(mrw::setGuiPref("gui_lang", "zh"));
    EXPECT_EQ(mrw::toolkitText("OK"), "确定");
    EXPECT_EQ(mrw::toolkitText("Cancel"), "取消");
}

}  // namespace
}  // namespace guitest
