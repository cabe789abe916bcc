// The roster tab and its edits: the sorted list with missing sources, adding and replacing a
// submission, deleting only inside the contest folder, and renaming a player.
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "contests/contest.hpp"
#include "contests/contest_registry.hpp"
#include "gui/app/workspace.hpp"
#include "gui/contest_fixture.hpp"
#include "gui/contests/contest_page.hpp"
#include "gui/contests/roster.hpp"
#include "gui/kit/file_dialog.hpp"
#include "gui/kit/theme.hpp"

namespace guitest {
namespace {

namespace fs = std::filesystem;

// Exercises the roster tab and the record behind it, checking the list, contest.json and the
// source folder against one another after each change. Some tests go through the sheets and
// message boxes as a user would, others call page->doc directly to reach cases and error values
// the sheets do not offer. Adding, removing and renaming touch both files and the record, so the
// failure cases check that neither changes without the other. The list is a snapshot: after a
// direct edit to page->doc->c a test must call reload() before reading rows().
class contestRosterTest : public contestTest {
protected:
    // Leaves the roster tab in front, which is index 2 on the page. The save function is not
    // replaced here, so these tests judge saving by what is on disk.
    std::shared_ptr<mrw::contestPage> open() {
        openWindow();
        c = importSampleContest(home, "Roster");
        mrw::showContest(*g, c.Dir);
        auto page = g->contest;
        EXPECT_TRUE(page && page->roster);
        if (page) page->tabs->setCurrentIndex(2);
        return page;
    }
    // Looks the roster up through the window on each call, so it is valid only while a contest tab
    // is open.
    mrw::contestRoster& roster() { return *g->contest->roster; }
    // Gives each entry as player/problem with "!" for a missing source, such as "bob/A!". It reads
    // the entries behind the list, not the painted text.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (const mrw::rosterEntry& e : roster().entries) out.push_back(e.Player + "/" + e.Problem + (e.Missing ? "!" : ""));
        return out;
    }
    // Selecting through the view takes the same path as a click; settling lets the preview and the
    // selected index catch up before they are read.
    void selectRow(int r) {
        QListView* list = roster().list;
        list->setCurrentIndex(list->model()->index(r, 0));
        settle();
    }
    mrw::contest onDisk() const { return *mrw::loadContest(c.Dir); }
    std::vector<std::string> players() const {
        std::vector<std::string> out;
        for (const auto& p : onDisk().Cfg.Players) out.push_back(p.Name);
        return out;
    }
    std::string source(const std::string& rel) const {
        auto r = mrw::readFile(mrw::joinPath(c.Dir, rel));
        return r ? *r : "<none>";
    }
    // Adds through the roster's sheet, the file chosen with its browse button.
    void addThroughSheet(const std::string& player, int problem, const std::string& file) {
        // The answer has to be in place before the browse button is clicked, because the click is
        // what asks for it. The path is captured by value, so the stored callback does not depend
        // on this call's arguments.
        mrw::answerChoosers([file](const mrw::chooserRequest&) { return file; });
        roster().addDialog();
        ASSERT_EQ(sheetTitle(), "补交源码");
        inSheet<QComboBox>("rosterPlayer")->setEditText(QString::fromStdString(player));
        inSheet<QComboBox>("rosterProblem")->setCurrentIndex(problem);
        inSheet<QToolButton>("rosterBrowse")->click();
        // The path must have arrived in the field before the sheet is confirmed, or the submission
        // would be refused for an empty source. A failed ASSERT here leaves this helper but not
        // the test that called it.
        ASSERT_TRUE(waitUntil([&] { return entry("rosterSource") == file; }));
        confirmSheet();
    }
    mrw::contest c;
};

TEST_F(contestRosterTest, listsSubmissionsByteOrderedWithMissingSourcesInTheDangerColour) {
    auto page = open();
    ASSERT_TRUE(page);
    EXPECT_EQ(rows(), (std::vector<std::string>{"alice/A", "alice/B", "bob/A"}));
    EXPECT_EQ(roster().summary->text(), "2 位选手 · 3 份提交 · 2 道题");

    // A player without a submission is not counted; upper case sorts first; a gone file is marked.
    page->doc->c.Cfg.Players.push_back({"idle"});
    // No file is created for Zed, so this entry is missing from the start. With bob's deleted file
    // that makes two missing sources, and Zed, alice and bob are the three players counted.
    page->doc->c.Cfg.Sources.push_back({"Zed", "B", "source/Zed/B.cpp"});
    fs::remove(mrw::joinPath(c.Dir, "source/bob/A.cpp"));
    roster().reload();
    // Byte order puts "Z" (0x5A) before "a" (0x61), so the result does not depend on the locale.
    EXPECT_EQ(rows(), (std::vector<std::string>{"Zed/B!", "alice/A", "alice/B", "bob/A!"}));
    EXPECT_EQ(roster().summary->text(), "3 位选手 · 4 份提交 · 2 道题 · 2 份源码缺失");

    selectRow(3);
    EXPECT_EQ(roster().selected, 3);
    EXPECT_EQ(roster().preview->text().toStdString(),
              "bob / A\n" + mrw::joinPath(c.Dir, "source/bob/A.cpp") + "\n源码缺失");
    roster().reload();
    // Row numbers may shift on a reload, so the selection is dropped instead of pointing at
    // another submission.
    EXPECT_EQ(roster().selected, -1);

    QImage whole = shot("contest-roster");
    // The list's viewport is mapped to window coordinates, so the pixel count covers the rows and
    // not other parts of the window that may use the same colour.
    QRect where(roster().list->viewport()->mapTo(g->win, QPoint(0, 0)), roster().list->viewport()->size());
    QImage img = whole.copy(where);
    QColor danger = mrw::themeColor("error");
    int dangerPixels = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            QColor p = img.pixelColor(x, y);
            // The three channel differences are added, which lets the softened edges of letters
            // count. Being off by 10 in each channel gives 30 and passes; 14 in each gives 42 and
            // does not.
            if (std::abs(p.red() - danger.red()) + std::abs(p.green() - danger.green()) +
                    std::abs(p.blue() - danger.blue()) < 40)
                dangerPixels++;
        }
    EXPECT_GT(dangerPixels, 20);
}

TEST_F(contestRosterTest, addsNewPlayersReplacesFilesAndKeepsItsOwnFile) {
    auto page = open();
    ASSERT_TRUE(page);
    std::string fresh = mrw::joinPath(home, "carol.cpp");
    ASSERT_TRUE(mrw::writeFile(fresh, "// carol\n"));
    // The spaces are trimmed before the name is used, so the record, the folder and the status
    // line all say "carol". Problem index 1 is B.
    addThroughSheet("  carol ", 1, fresh);
    EXPECT_EQ(status(), "已添加 carol / B");
    EXPECT_EQ(players(), (std::vector<std::string>{"alice", "bob", "carol"}));
    EXPECT_EQ(source("source/carol/B.cpp"), "// carol\n");
    EXPECT_EQ(rows(), (std::vector<std::string>{"alice/A", "alice/B", "bob/A", "carol/B"}));
    // Searching backwards from position 0 is a prefix test: it returns 0 when the text starts this
    // way. The score and the rest of the line are left open.
    EXPECT_EQ(page->meta->text().toStdString().rfind("2 题 · 3 位选手 · 4 份提交 · ", 0), 0u);

    // The same player and problem again replaces the file; the list keeps one row.
    std::string second = mrw::joinPath(home, "carol2.cpp");
    ASSERT_TRUE(mrw::writeFile(second, "// carol, again\n"));
    addThroughSheet("carol", 1, second);
    EXPECT_EQ(source("source/carol/B.cpp"), "// carol, again\n");
    EXPECT_EQ(rows().size(), 4u);
    EXPECT_EQ(onDisk().Cfg.Sources.size(), 4u);

    // The submission's own file keeps its bytes.
    std::string own = mrw::joinPath(c.Dir, "source/alice/A.cpp");
    std::string before = source("source/alice/A.cpp");
    ASSERT_FALSE(before.empty());
    addThroughSheet("alice", 0, own);
    EXPECT_EQ(source("source/alice/A.cpp"), before);
    EXPECT_EQ(rows().size(), 4u);

    // Refusals: an empty field, a missing file, an unknown problem, a contest without problems.
    roster().addDialog();
    confirmSheet();
    EXPECT_EQ(boxText(), "选手、题目与源码都不能为空");
    // Called on the document directly, which returns the refusal as an error value. The missing
    // file is tested with a valid problem and the unknown problem with a valid file, so each error
    // has one cause.
    auto st = page->doc->addSubmission("dan", "A", mrw::joinPath(home, "none.cpp"));
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message, "源码文件不存在：" + mrw::joinPath(home, "none.cpp"));
    st = page->doc->addSubmission("dan", "Z", fresh);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message, "题目 Z 不存在");
    page->doc->c.Cfg.Problems.clear();
    roster().addDialog();
    // The refusal comes before the sheet is built, so there is a message but no sheet title.
    EXPECT_EQ(sheetTitle(), "");
    EXPECT_EQ(boxText(), "这场比赛没有题目，先在“题目配置”里重新扫描测试点");
}

TEST_F(contestRosterTest, deletesOnlyInsideTheContestFolder) {
    auto page = open();
    ASSERT_TRUE(page);
    roster().removeSelected();
    EXPECT_EQ(boxText(), "先在上面选中一行");

    selectRow(2);  // bob/A
    roster().removeSelected();
    QMessageBox* b = box();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->windowTitle(), "删除提交");
    EXPECT_EQ(b->text(), "将从比赛中移除 bob / A（连同源码文件）。");
    answerBox(true);
    EXPECT_EQ(status(), "已删除 bob / A");
    EXPECT_FALSE(fs::exists(mrw::joinPath(c.Dir, "source/bob/A.cpp")));
    EXPECT_EQ(players(), (std::vector<std::string>{"alice"}));  // bob's last submission went
    // Deleting clears the selection, so pressing delete twice cannot take the row that moved into
    // the gap.
    roster().removeSelected();
    EXPECT_EQ(boxText(), "先在上面选中一行");

    // A stored path that climbs out, and a player folder linked elsewhere: the files stay.
    std::string escaped = mrw::joinPath(mrw::contestsDir(), "x");
    ASSERT_TRUE(mrw::writeFile(escaped, "keep"));
    std::string outside = mrw::joinPath(home, "elsewhere");
    ASSERT_TRUE(mrw::makeDirs(outside));
    ASSERT_TRUE(mrw::writeFile(mrw::joinPath(outside, "B.cpp"), "keep too"));
    // The text of this path stays inside the contest folder, and only following the link shows
    // that the file lies elsewhere. A check on the text alone would delete it.
    fs::create_directory_symlink(outside, mrw::joinPath(c.Dir, "source/mallory"));
    page->doc->c.Cfg.Sources.push_back({"eve", "A", "../x"});
    page->doc->c.Cfg.Sources.push_back({"mallory", "B", "source/mallory/B.cpp"});
    // Both removals succeed: the record is dropped even when the file is left alone. Two entries
    // were added and two removed, so alice's two remain on disk.
    EXPECT_TRUE(page->doc->removeSubmission("eve", "A"));
    EXPECT_TRUE(page->doc->removeSubmission("mallory", "B"));
    EXPECT_EQ(*mrw::readFile(escaped), "keep");
    EXPECT_EQ(*mrw::readFile(mrw::joinPath(outside, "B.cpp")), "keep too");
    EXPECT_EQ(onDisk().Cfg.Sources.size(), 2u);

    // Removing one of several keeps the player; a pair that is not there still saves.
    EXPECT_TRUE(page->doc->removeSubmission("alice", "B"));
    EXPECT_EQ(players(), (std::vector<std::string>{"alice"}));
    EXPECT_TRUE(page->doc->removeSubmission("nobody", "A"));
    EXPECT_EQ(status(), "比赛配置已保存");
}

TEST_F(contestRosterTest, thePreviewNeverTellsOfAGoneOrRenamedFile) {
    auto page = open();
    ASSERT_TRUE(page);
    std::string alice = mrw::joinPath(c.Dir, "source/alice/A.cpp");
    selectRow(0);
    EXPECT_EQ(roster().preview->text().toStdString(), "alice / A\n" + alice + "\n文件存在");
    // Gone from the disk since the list was built: choosing the row again says so.
    ASSERT_TRUE(fs::remove(alice));
    // Qt reports no change when the current row is selected again, so the test moves away and back
    // to make the preview look at the disk once more.
    selectRow(1);
    selectRow(0);
    EXPECT_EQ(roster().preview->text().toStdString(), "alice / A\n" + alice + "\n源码缺失");
    // The row's mark and the summary are corrected by the selection itself, with no reload() in
    // between.
    EXPECT_EQ(rows()[0], "alice/A!");
    EXPECT_EQ(roster().summary->text(), "2 位选手 · 3 份提交 · 2 道题 · 1 份源码缺失");

    selectRow(2);  // bob/A
    roster().removeSelected();
    answerBox(true);
    EXPECT_EQ(status(), "已删除 bob / A");
    EXPECT_EQ(roster().preview->text().toStdString(), "");

    selectRow(1);  // alice/B
    ASSERT_NE(roster().preview->text().toStdString(), "");
    roster().renameDialog();
    inSheet<QComboBox>("rosterCurrent")->setCurrentIndex(0);
    setEntry("rosterNewName", "zoe");
    confirmSheet();
    EXPECT_EQ(status(), "alice → zoe");
    // The rename moved the source, so the old preview would show a name and path that no longer
    // exist. It is emptied instead.
    EXPECT_EQ(roster().preview->text().toStdString(), "");
}

TEST_F(contestRosterTest, renamesMoveTheFolderOrRestoreEverything) {
    auto page = open();
    ASSERT_TRUE(page);
    // The save fails: the record and the folder are as they were.
    blockConfig(c);
    // A copy of the whole record, so each field can be compared after the failed rename has been
    // undone.
    auto before = page->doc->c.Cfg;
    auto st = page->doc->renamePlayer("alice", "zoe");
    ASSERT_FALSE(st);
    // Only the start of the message is fixed; the reason after it depends on the system.
    EXPECT_EQ(st.error().Message.rfind("保存配置失败：", 0), 0u);
    EXPECT_EQ(page->doc->c.Cfg.Players.size(), before.Players.size());
    for (size_t i = 0; i < before.Sources.size(); ++i) {
        EXPECT_EQ(page->doc->c.Cfg.Sources[i].Player, before.Sources[i].Player);
        EXPECT_EQ(page->doc->c.Cfg.Sources[i].Path, before.Sources[i].Path);
    }
    EXPECT_EQ(page->doc->c.Cfg.Players[0].Name, "alice");
    // The folder must be back under the old name as well, because the record still points to
    // source/alice.
    EXPECT_TRUE(fs::exists(mrw::joinPath(c.Dir, "source/alice/A.cpp")));
    EXPECT_FALSE(fs::exists(mrw::joinPath(c.Dir, "source/zoe")));
    unblockConfig(c);

    // Through the sheet: the rows move to the new name's place.
    roster().renameDialog();
    EXPECT_EQ(sheetTitle(), "选手改名");
    inSheet<QComboBox>("rosterCurrent")->setCurrentIndex(0);
    setEntry("rosterNewName", " zoe ");
    confirmSheet();
    EXPECT_EQ(status(), "alice → zoe");
    // The list is sorted again by name, so the renamed rows now follow bob. The stored order does
    // not change, which is why the record's first source is still the renamed one.
    EXPECT_EQ(rows(), (std::vector<std::string>{"bob/A", "zoe/A", "zoe/B"}));
    EXPECT_EQ(source("source/zoe/A.cpp").empty(), false);
    EXPECT_FALSE(fs::exists(mrw::joinPath(c.Dir, "source/alice")));
    EXPECT_EQ(onDisk().Cfg.Sources[0].Path, "source/zoe/A.cpp");

    struct row {
        const char* from;
        const char* to;
        const char* error;  // empty: renamed (or nothing to do)
    };
    // The file inside is what makes this folder block the rename. An empty folder would give way,
    // as another test here shows.
    ASSERT_TRUE(mrw::makeDirs(mrw::joinPath(c.Dir, "source/taken")));
    ASSERT_TRUE(mrw::writeFile(mrw::joinPath(c.Dir, "source/taken/notes.txt"), "someone's\n"));
    // The rows run in order and build on each other: the three before "zoe:1" leave zoe in place,
    // the fourth renames her, and the fifth starts from that name.
    const row rows[] = {
        {"zoe", "bob", "已经存在选手 bob"},
        {"zoe", "taken", ""},  // filled in below: the folder-exists refusal
        {"zoe", "  zoe  ", ""},
        {"zoe", "zoe:1", ""},
        {"zoe:1", "zoe?1", ""},  // one folder for both names: nothing moves
    };
    for (const row& r : rows) {
        st = page->doc->renamePlayer(r.from, r.to);
        std::string want = r.error;
        if (std::string(r.to) == "taken")
            want = "目录 " + mrw::joinPath(c.Dir, "source/taken") + " 已存在，改名前请先清理";
        EXPECT_EQ(st ? "" : st.error().Message, want) << r.from << " -> " << r.to;
    }
    EXPECT_EQ(players(), (std::vector<std::string>{"zoe?1", "bob"}));
    // Both ":" and "?" become "_" in folder names, so "zoe:1" and "zoe?1" share source/zoe_1. The
    // second rename changes the name in the record while the path stays the same.
    EXPECT_TRUE(fs::exists(mrw::joinPath(c.Dir, "source/zoe_1/A.cpp")));
    EXPECT_EQ(onDisk().Cfg.Sources[0].Path, "source/zoe_1/A.cpp");

    // No players at all.
    page->doc->c.Cfg.Players.clear();
    roster().renameDialog();
    EXPECT_EQ(boxText(), "还没有任何选手");
}

TEST_F(contestRosterTest, aPlayerFolderLeftEmptyNeverBlocksARename) {
    auto page = open();
    ASSERT_TRUE(page);
    // bob's last submission goes, and his folder with it: alice may take his name.
    ASSERT_TRUE(page->doc->removeSubmission("bob", "A"));
    EXPECT_FALSE(fs::exists(mrw::joinPath(c.Dir, "source/bob")));
    auto st = page->doc->renamePlayer("alice", "bob");
    ASSERT_TRUE(st) << st.error().Message;
    EXPECT_TRUE(fs::exists(mrw::joinPath(c.Dir, "source/bob/A.cpp")));
    EXPECT_EQ(players(), std::vector<std::string>{"bob"});
    // One of several submissions leaves the folder in place.
    ASSERT_TRUE(page->doc->removeSubmission("bob", "B"));
    EXPECT_TRUE(fs::exists(mrw::joinPath(c.Dir, "source/bob/A.cpp")));
    // An empty folder left from before (by hand, or an earlier version) makes way too.
    ASSERT_TRUE(mrw::makeDirs(mrw::joinPath(c.Dir, "source/carol")));
    st = page->doc->renamePlayer("bob", "carol");
    ASSERT_TRUE(st) << st.error().Message;
    EXPECT_TRUE(fs::exists(mrw::joinPath(c.Dir, "source/carol/A.cpp")));
    EXPECT_FALSE(fs::exists(mrw::joinPath(c.Dir, "source/bob")));
    EXPECT_EQ(players(), std::vector<std::string>{"carol"});
    // Of the three sample submissions bob/A and alice's B, by then under the name bob, were
    // removed. The remaining one has been renamed twice.
    EXPECT_EQ(onDisk().Cfg.Sources.size(), 1u);
}

TEST_F(contestRosterTest, aSubmissionToAContestWhoseFolderIsGoneWritesNothing) {
    auto page = open();
    ASSERT_TRUE(page);
    std::string moved = mrw::joinPath(home, "moved-away");
    // The page still holds the old path in memory, so the document finds out about the missing
    // folder only when it tries to add the file.
    fs::rename(c.Dir, moved);
    std::string fresh = mrw::joinPath(home, "carol.cpp");
    ASSERT_TRUE(mrw::writeFile(fresh, "// carol\n"));
    auto before = page->doc->c.Cfg;
    addThroughSheet("carol", 1, fresh);
    // An addition made by hand reports this in a message box, while the delayed save puts the same
    // words in the status line.
    EXPECT_EQ(boxText(), "比赛目录已不存在，修改未保存");
    EXPECT_FALSE(fs::exists(c.Dir));
    // The new player and submission must not stay in memory, or the page would list a submission
    // that has neither a file nor a saved record.
    EXPECT_EQ(page->doc->c.Cfg.Sources.size(), before.Sources.size());
    EXPECT_EQ(page->doc->c.Cfg.Players.size(), before.Players.size());
    // The contest list shows no stub of it, and the moved folder kept what it had.
    EXPECT_FALSE(fs::exists(mrw::joinPath(moved, "source/carol")));
    // Copying the source first would have created the contest folder again, and the registry could
    // then pick it up as a contest.
    for (const auto& listed : mrw::contestEntries()) EXPECT_NE(listed.Dir, c.Dir);
}

}  // namespace
}  // namespace guitest
