// The contest list: empty state, filter and sort, the judged column, opening from the list, deleting,
// and the import, export and duplicate sheets.
#include <sys/stat.h>

#include <algorithm>

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "contests/contest.hpp"
#include "contests/contest_json.hpp"
#include "gui/app/contest_list.hpp"
#include "gui/app/workspace.hpp"
#include "gui/contest_fixture.hpp"
#include "gui/contests/contest_page.hpp"
#include "gui/gui_fixture.hpp"
#include "gui/kit/file_dialog.hpp"
#include "projects/config.hpp"
#include "support/zip_files.hpp"

namespace guitest {
namespace {

namespace fs = std::filesystem;

// Drives the contest list through its real widgets, found by object name, while the contests
// themselves are real folders under home. Tests change those folders or the widgets, then read the
// table back through column() and names(). Work that the window finishes later, such as the judged
// column or an import, is waited for with waitUntil, and settle() follows clicks whose effect
// comes through the event loop. The helpers keep no pointers between calls, because showing the
// list again can replace its page.
class contestListTest : public contestTest {
protected:
    // Looks the tab up at each call, so it gives the page shown now even after a rebuild. Null
    // when the list tab is not open.
    QWidget* list() {
        auto t = mrw::findWorkspaceTab(*g, "contests", "");
        return t ? t->content.data() : nullptr;
    }
    // Null both when the list is not open and when the page has no such child, so a test can also
    // use it to show that a widget was never built. Callers that go on to use the result need the
    // widget to exist.
    template <class T>
    T* inList(const char* name) {
        return list() ? list()->findChild<T*>(name) : nullptr;
    }
    QTableView* table() { return inList<QTableView>("contestTable"); }
    // Reads the text from the view's own model, top row first, so the result already reflects the
    // current filter and sort. The table must exist: a page without contests has none.
    std::vector<std::string> column(int col) {
        std::vector<std::string> out;
        QAbstractItemModel* m = table()->model();
        for (int r = 0; r < m->rowCount(); ++r) out.push_back(m->data(m->index(r, col)).toString().toStdString());
        return out;
    }
    std::vector<std::string> names() { return column(0); }
    void selectRow(int r) { table()->selectRow(r); }
    // Folds the five action buttons into one answer and fails the test when they disagree. If
    // three of the first four were on and one off, all would be false and any true, and the first
    // check would report it; the delete button is compared separately as it is a QToolButton.
    bool actionsEnabled() {
        bool all = true, any = false;
        for (const char* n : {"contestOpen", "contestFolder", "contestExportZip", "contestDuplicate"}) {
            bool on = inList<QPushButton>(n)->isEnabled();
            all &= on;
            any |= on;
        }
        bool del = inList<QToolButton>("contestDelete")->isEnabled();
        EXPECT_EQ(all, any);
        EXPECT_EQ(del, all);
        return all;
    }
    // Imports the sample contest, then saves it with a fixed import time, so that the order by
    // time does not depend on how fast the test runs. Call it before the list is shown or shown
    // again, since rows are read when the page is built.
    mrw::contest withStamp(const std::string& name, const std::string& stamp) {
        mrw::contest c = importSampleContest(home, name);
        c.Cfg.ImportedAt = stamp;
        EXPECT_TRUE(mrw::save(c));
        return c;
    }
};

TEST_F(contestListTest, withoutContestsOffersOnlyTheImports) {
    openWindow();
    mrw::showContestList(*g);
    ASSERT_TRUE(list());
    auto* none = inList<QLabel>("contestListEmpty");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->text(), "还没有导入任何模拟赛");
    EXPECT_EQ(list()->findChildren<QPushButton*>("importZip").size(), 2);
    EXPECT_EQ(list()->findChildren<QPushButton*>("importFolder").size(), 2);
    // Null here means that the filter, count and table are not created at all; a hidden widget
    // would still be found.
    EXPECT_FALSE(inList<QLineEdit>("contestFilter"));
    EXPECT_FALSE(inList<QLabel>("contestCount"));
    EXPECT_FALSE(table());
}

TEST_F(contestListTest, filtersSortsAndFillsTheJudgedColumnOnce) {
    openWindow();
    mrw::contest beta = withStamp("Beta", "2024-05-01 10:00:00");
    withStamp("alpha", "2024-05-01 10:00:00");
    withStamp("Gamma", "2024-05-02 09:00:00");
    // A result that holds nothing but the contest's name is enough to count as judged, so only
    // Beta's row should change.
    mrw::contestResult judged;
    judged.ContestName = "Beta";
    ASSERT_TRUE(mrw::saveContestResult(beta, judged));
    mrw::showContestList(*g);
    ASSERT_TRUE(table());

    std::vector<std::string> headers;
    const int widths[] = {240, 56, 56, 64, 84, 180};
    for (int i = 0; i < 6; ++i) {
        headers.push_back(table()->model()->headerData(i, Qt::Horizontal).toString().toStdString());
        EXPECT_EQ(table()->columnWidth(i), widths[i]);
    }
    EXPECT_EQ(headers, (std::vector<std::string>{"比赛", "题数", "选手", "提交数", "状态", "导入时间"}));
    EXPECT_TRUE(table()->model()->data(table()->model()->index(0, 0), Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(table()->model()->data(table()->model()->index(0, 1), Qt::FontRole).value<QFont>().bold());
    // Every sample contest has problems A and B, and three submissions: A and B from alice and A
    // from bob.
    EXPECT_EQ(column(1), (std::vector<std::string>{"2", "2", "2"}));
    EXPECT_EQ(column(3), (std::vector<std::string>{"3", "3", "3"}));
    // The status is filled in after the table appears, hence the wait. The starting order is
    // newest first: Gamma is from 2 May, and Beta and alpha tie on 1 May, where "B" (66) sorts
    // before "a" (97). Beta is therefore the middle row.
    ASSERT_TRUE(waitUntil([&] { return column(4) == std::vector<std::string>{"未评测", "已评测", "未评测"}; }))
        << column(4)[1];

    // Equal import times come by name in both time orders; names compare byte by byte.
    struct row {
        int mode;
        std::vector<std::string> order;
    };
    // The mode is the index in the sort box: 1 is oldest first, 2 by name, 3 by name backwards, 0
    // newest first. By bytes "B" is 66, "G" 71 and "a" 97, so mode 2 puts alpha last. Mode 0, the
    // starting one, comes at the end because a combo box signals only a real change of index, and
    // each pass needs a refresh.
    const row rows[] = {
        {1, {"Beta", "alpha", "Gamma"}},
        {2, {"Beta", "Gamma", "alpha"}},
        {3, {"alpha", "Gamma", "Beta"}},
        {0, {"Gamma", "Beta", "alpha"}},
    };
    auto* sort = inList<QComboBox>("contestSort");
    for (const row& r : rows) {
        // Selected anew in each pass, since the refresh of the pass before cleared the selection.
        selectRow(0);
        EXPECT_TRUE(actionsEnabled());
        sort->setCurrentIndex(r.mode);
        EXPECT_EQ(names(), r.order) << r.mode;
        EXPECT_FALSE(actionsEnabled()) << "a refresh clears the selection";
    }

    // A result read once per build: a filter keystroke parses nothing again.
    ASSERT_TRUE(mrw::writeFile(mrw::resultPath(beta), "not json"));
    auto* filter = inList<QLineEdit>("contestFilter");
    // Spaces around the filter are dropped and case is ignored, so this looks for "et": found in
    // Beta, in neither alpha nor Gamma.
    filter->setText(" ET ");
    EXPECT_EQ(names(), (std::vector<std::string>{"Beta"}));
    EXPECT_EQ(column(4), (std::vector<std::string>{"已评测"}));
    EXPECT_EQ(inList<QLabel>("contestCount")->text().toStdString(),
              "共 1 场比赛 · 数据存放在 " + mrw::contestsDir());
    filter->setText("   ");
    EXPECT_EQ(names().size(), 3u);
    // With no match the table stays, with zero rows, and the count says 0; the page for having no
    // contests is not used here.
    filter->setText("zzz");
    EXPECT_TRUE(names().empty());
    EXPECT_EQ(inList<QLabel>("contestCount")->text().toStdString(),
              "共 0 场比赛 · 数据存放在 " + mrw::contestsDir());
    EXPECT_FALSE(actionsEnabled());

    // A new build reads the results again and starts with no filter and the newest first.
    mrw::showContestList(*g);
    settle();
    EXPECT_EQ(inList<QLineEdit>("contestFilter")->text(), "");
    EXPECT_EQ(names(), rows[3].order);
    // The spoiled result is now read, and a result that cannot be parsed counts as not judged
    // instead of stopping the list.
    ASSERT_TRUE(waitUntil([&] { return column(4) == std::vector<std::string>{"未评测", "未评测", "未评测"}; }));
}

TEST_F(contestListTest, aListShownAgainReadsWhatChangedBehindIt) {
    openWindow();
    mrw::contest beta = withStamp("Beta", "2024-05-01 10:00:00");
    mrw::showContestList(*g);
    ASSERT_TRUE(table());
    auto listTab = mrw::findWorkspaceTab(*g, "contests", "");
    ASSERT_TRUE(listTab);
    // Goes to the start page first so that coming back is a real change of tab, which is when the
    // list checks the disk for changes.
    auto showListTab = [&] {
        mrw::showStartHere(*g);
        g->workspace->setCurrentWidget(listTab->item);
        settle();
    };
    // The letter is in Beta and also in Delta, imported below, so the kept filter does not hide
    // the new row.
    inList<QLineEdit>("contestFilter")->setText("e");
    // Nothing changed: the same page, its filter kept.
    QWidget* before = list();
    showListTab();
    EXPECT_EQ(list(), before);
    EXPECT_EQ(inList<QLineEdit>("contestFilter")->text(), "e");

    // A contest imported and another judged elsewhere while the start page was shown: read again, with
    // the filter and the selected contest kept.
    selectRow(0);
    mrw::showStartHere(*g);
    withStamp("Delta", "2024-05-02 09:00:00");
    mrw::contestResult judged;
    judged.ContestName = "Beta";
    ASSERT_TRUE(mrw::saveContestResult(beta, judged));
    g->workspace->setCurrentWidget(listTab->item);
    settle();
    EXPECT_NE(list(), before);
    EXPECT_EQ(inList<QLineEdit>("contestFilter")->text(), "e");
    EXPECT_EQ(names(), (std::vector<std::string>{"Delta", "Beta"}));
    ASSERT_TRUE(waitUntil([&] { return column(4) == std::vector<std::string>{"未评测", "已评测"}; })) << column(4)[1];
    EXPECT_TRUE(actionsEnabled());
    ASSERT_EQ(table()->selectionModel()->selectedRows().size(), 1);
    // Beta was row 0 and is now row 1, because Delta has the later import time. The selection
    // follows the contest, not the row number.
    EXPECT_EQ(table()->selectionModel()->selectedRows().front().row(), 1);

    // Every contest removed elsewhere: the empty list.
    fs::remove_all(mrw::contestsDir());
    showListTab();
    EXPECT_TRUE(inList<QLabel>("contestListEmpty"));
    EXPECT_FALSE(table());
}

TEST_F(contestListTest, englishHeadersFitTheirColumns) {
    // Set before the window opens, so that the window is built in English from the start.
    ASSERT_TRUE(mrw::setGuiPref("gui_lang", "en"));
    openWindow();
    importSampleContest(home, "Wide");
    mrw::showContestList(*g);
    ASSERT_TRUE(table());
    QAbstractItemModel* m = table()->model();
    // Measured in the font the model gives for its headers; widths taken in another font would say
    // nothing about whether the text is cut off.
    QFontMetrics fm(m->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>());
    std::vector<std::string> headers;
    for (int i = 0; i < 6; ++i) {
        QString h = m->headerData(i, Qt::Horizontal).toString();
        headers.push_back(h.toStdString());
        EXPECT_GE(table()->columnWidth(i), fm.horizontalAdvance(h) + 8) << h.toStdString();
    }
    EXPECT_EQ(headers, (std::vector<std::string>{"Contest", "Problems", "Player", "Submissions", "Status", "Imported"}));
    shot("contest-list-en");
}

// Needs no window: it calls the filter function directly, on contests that have only a name.
TEST(contestFilterSort, filterIgnoresLatinCaseAndMatchesAnywhere) {
    auto c = [](const char* name) {
        mrw::contest x;
        x.Cfg.Name = name;
        return x;
    };
    std::vector<mrw::contest> all = {c("Spring Cup"), c("NOIP 模拟"), c("springfield"), c("Autumn")};
    struct row {
        const char* filter;
        std::vector<std::string> names;
    };
    // "  ring  " is trimmed and then found inside "Spring Cup" and "springfield"; an empty filter
    // keeps all four contests.
    const row rows[] = {
        {"SPRING", {"Spring Cup", "springfield"}},
        {"  ring  ", {"Spring Cup", "springfield"}},
        {"模拟", {"NOIP 模拟"}},
        {"", {"Spring Cup", "NOIP 模拟", "springfield", "Autumn"}},
        {"x", {}},
    };
    for (const row& r : rows) {
        std::vector<std::string> got;
        // Mode 2 orders by name, byte by byte, which is also how std::sort orders the wanted names
        // below. The rows above can therefore list them in any order.
        for (const mrw::contest& x : mrw::filterSortContests(all, r.filter, 2)) got.push_back(x.Cfg.Name);
        std::vector<std::string> want = r.names;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << r.filter;
    }
    // Filtering leaves the caller's list as it was, so the same list can be filtered again for the
    // next row.
    EXPECT_EQ(all.size(), 4u);
}

TEST_F(contestListTest, openingFromTheListReadsTheContestAgain) {
    openWindow();
    mrw::contest c = importSampleContest(home, "Edited");
    mrw::showContestList(*g);
    selectRow(0);
    // Edited and closed after the list was built; the list's row still holds the old configuration.
    mrw::showContest(*g, c.Dir);
    // The new title is at first only in the open document. Closing the tab has to write it to
    // disk, or opening the contest again would show the old title.
    g->contest->doc->updateProblem(0, [](mrw::contestProblem& p) { p.Title = "Newer"; });
    mrw::closeContestTab(*g, c.Dir);
    inList<QPushButton>("contestOpen")->click();
    settle();
    ASSERT_TRUE(g->contest);
    EXPECT_EQ(g->contest->doc->c.Cfg.Problems[0].Title, "Newer");
}

TEST_F(contestListTest, aDoubleClickOrReturnOnARowOpensItsContest) {
    openWindow();
    mrw::contest c = importSampleContest(home, "Picked");
    mrw::showContestList(*g);
    QTableView* view = table();
    ASSERT_TRUE(view);
    // visualRect gives viewport coordinates, so the mouse events below are sent to the viewport
    // and not to the view itself.
    QRect cell = view->visualRect(view->model()->index(0, 0));
    // As a real double-click arrives: a click, then the second press as a double-click.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    settle();
    ASSERT_TRUE(mrw::findWorkspaceTab(*g, "contest", c.Dir));
    EXPECT_EQ(g->workspace->currentWidget(), mrw::findWorkspaceTab(*g, "contest", c.Dir)->item);
    // Closed so that the tab found after the Return key can only have been opened by that key.
    mrw::closeContestTab(*g, c.Dir);

    mrw::showContestList(*g);
    // Fetched again, since showing the list may have built a new table. The view then needs both
    // the focus and a current row for Return to act on.
    view = table();
    view->setFocus();
    view->setCurrentIndex(view->model()->index(0, 0));
    QTest::keyClick(view, Qt::Key_Return);
    settle();
    ASSERT_TRUE(mrw::findWorkspaceTab(*g, "contest", c.Dir));
    EXPECT_EQ(g->workspace->currentWidget(), mrw::findWorkspaceTab(*g, "contest", c.Dir)->item);
}

TEST_F(contestListTest, deleteAsksThenRemovesTheFolderAndClosesItsTab) {
    openWindow();
    mrw::contest keep = importSampleContest(home, "Keep");
    mrw::contest gone = importSampleContest(home, "Gone");
    mrw::showContest(*g, gone.Dir);
    // Keeps the page object alive past the closing of its tab, so that the test can still ask it
    // whether it is alive and fire its save.
    auto page = g->contest;
    // A day-long delay keeps the edit below unsaved while the contest is deleted, which is the
    // case this test is about.
    page->doc->saveTimer->setInterval(24 * 3600 * 1000);
    page->doc->updateProblem(0, [](mrw::contestProblem& p) { p.Title = "pending"; });
    mrw::showContestList(*g);
    // Gone comes first either way: it was imported later, and within the same second the tie is
    // broken by name, "G" before "K".
    ASSERT_EQ(names(), (std::vector<std::string>{"Gone", "Keep"}));

    selectRow(0);
    inList<QToolButton>("contestDelete")->click();
    settle();
    QMessageBox* b = box();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->windowTitle(), "删除模拟赛");
    EXPECT_EQ(b->text().toStdString(), "将删除整场比赛及其数据：\n" + gone.Dir);
    answerBox(false);
    EXPECT_TRUE(fs::exists(gone.Dir));
    EXPECT_TRUE(mrw::findWorkspaceTab(*g, "contest", gone.Dir));

    selectRow(0);
    inList<QToolButton>("contestDelete")->click();
    settle();
    answerBox(true);
    EXPECT_FALSE(fs::exists(gone.Dir));  // its pending save did not bring it back
    EXPECT_FALSE(page->alive());
    EXPECT_FALSE(mrw::findWorkspaceTab(*g, "contest", gone.Dir));
    EXPECT_EQ(names(), (std::vector<std::string>{"Keep"}));
    EXPECT_EQ(status(), "已删除模拟赛 Gone");
    // Fires the delayed save by hand on the closed page: a late timer must not write the deleted
    // folder back.
    page->doc->saveTimerFired();
    EXPECT_FALSE(fs::exists(gone.Dir));
    EXPECT_TRUE(fs::exists(keep.Dir));
}

TEST_F(contestListTest, onlyARealFolderOfTheContestsFolderIsRemoved) {
    openWindow();
    mrw::contest c = importSampleContest(home, "Real");
    std::string outside = mrw::joinPath(home, "outside");
    ASSERT_TRUE(mrw::makeDirs(outside + "/inner"));
    std::string link = mrw::joinPath(mrw::contestsDir(), "linked");
    fs::create_directory_symlink(outside, link);
    // A link inside the contests folder, a folder outside it, its parent, the contests folder
    // itself, and a folder one level too deep. Only a real folder directly inside the contests
    // folder may go, and each refusal names the path it was given.
    for (const std::string& bad : {link, outside, mrw::joinPath(mrw::contestsDir(), ".."), mrw::contestsDir(),
                                   mrw::joinPath(c.Dir, "data")}) {
        auto st = mrw::removeContestFolder(bad);
        ASSERT_FALSE(st) << bad;
        EXPECT_EQ(st.error().Message, "不是模拟赛目录，未删除：" + bad);
    }
    EXPECT_TRUE(fs::exists(outside + "/inner"));
    // is_symlink looks at the link itself, so this shows that the link was kept as well as the
    // folder it points to.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(mrw::dataDir(c)));
    // The same call on a proper contest folder succeeds, so the refusals above come from the paths
    // and not from a function that always refuses.
    EXPECT_TRUE(mrw::removeContestFolder(c.Dir));
    EXPECT_FALSE(fs::exists(c.Dir));
}

TEST_F(contestListTest, importsAFolderWithTheChosenFoldersName) {
    openWindow();
    std::string up = writeUploadFolder(mrw::joinPath(home, "spring-cup"));
    mrw::chooserRequest asked;
    // Answers the file chooser in place of a user and records what was asked for. The function
    // refers to asked and up in this test, so both must outlive each chooser opened here.
    mrw::answerChoosers([&](const mrw::chooserRequest& q) {
        asked = q;
        return up;
    });
    mrw::showContestList(*g);
    inList<QPushButton>("importFolder")->click();
    settle();
    EXPECT_EQ(sheetTitle(), "导入模拟赛");
    // Typed before browsing to show that choosing a folder replaces the name with the folder's
    // own, here "spring-cup".
    setEntry("importNameEntry", "typed first");
    inSheet<QToolButton>("importBrowse")->click();
    ASSERT_TRUE(waitUntil([&] { return entry("importFolderEntry") == up; }));
    EXPECT_EQ(asked.Kind, mrw::chooserKind::openFolder);
    EXPECT_EQ(entry("importNameEntry"), "spring-cup");
    // The spaces around the name are dropped on import, so the contest is called "Spring Cup".
    setEntry("importNameEntry", "  Spring Cup  ");
    confirmSheet();
    ASSERT_TRUE(waitUntil([&] { return g->contest != nullptr; }));
    EXPECT_EQ(g->contest->doc->c.Cfg.Name, "Spring Cup");
    EXPECT_EQ(status(), "已导入 Spring Cup：2 题 · 2 位选手 · 3 份提交");
    EXPECT_FALSE(g->spinner->isVisible());

    // An empty folder entry is refused after the sheet has closed; a failing import says why.
    mrw::importContestDialog(*g);
    confirmSheet();
    EXPECT_EQ(boxText(), "请选择上传目录");
    mrw::importContestDialog(*g);
    setEntry("importFolderEntry", up);
    // The name alone causes the clash, as the first import already took it.
    setEntry("importNameEntry", "Spring Cup");
    confirmSheet();
    ASSERT_TRUE(waitUntil([&] { return box() != nullptr; }));
    EXPECT_NE(boxText().find("已存在同名模拟赛 Spring Cup"), std::string::npos);
    EXPECT_EQ(status(), "导入失败");
}

TEST_F(contestListTest, importsAnArchiveNamedAfterItsFile) {
    openWindow();
    std::string up = writeUploadFolder(mrw::joinPath(home, "upload"));
    // Entry names are relative to the upload folder, so data/ and source/ sit at the top of the
    // archive and not under "upload/".
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& e : fs::recursive_directory_iterator(up))
        if (e.is_regular_file()) files.push_back({fs::relative(e.path(), up).string(), *mrw::readFile(e.path().string())});
    std::string zip = mrw::joinPath(home, "autumn.zip");
    ziptest::write(zip, files);
    mrw::chooserRequest asked;
    mrw::answerChoosers([&](const mrw::chooserRequest& q) {
        asked = q;
        return zip;
    });
    mrw::importContestZipDialog(*g);
    EXPECT_EQ(sheetTitle(), "导入 ZIP 数据包");
    inSheet<QToolButton>("importBrowse")->click();
    ASSERT_TRUE(waitUntil([&] { return entry("importArchiveEntry") == zip; }));
    EXPECT_EQ(asked.Kind, mrw::chooserKind::openFile);
    EXPECT_EQ(asked.Extensions, QStringList{".zip"});
    EXPECT_EQ(entry("importNameEntry"), "");  // choosing an archive does not fill the name
    confirmSheet();
    ASSERT_TRUE(waitUntil([&] { return g->contest != nullptr; }));
    // The name was left empty, so it comes from the archive's file name without the extension:
    // autumn.zip gives "autumn".
    EXPECT_EQ(g->contest->doc->c.Cfg.Name, "autumn");
    EXPECT_EQ(g->contest->doc->c.Cfg.Sources.size(), 3u);

    mrw::importContestZipDialog(*g);
    confirmSheet();
    EXPECT_EQ(boxText(), "请选择数据包");
}

TEST_F(contestListTest, duplicatingAnOpenContestCopiesItsPendingEdit) {
    openWindow();
    mrw::contest c = importSampleContest(home, "Original");
    mrw::showContestList(*g);
    selectRow(0);
    mrw::showContest(*g, c.Dir);
    // Keeps the delayed save from running, so the edit below is only in the open document when the
    // contest is duplicated.
    g->contest->doc->saveTimer->setInterval(24 * 3600 * 1000);
    g->contest->doc->updateProblem(1, [](mrw::contestProblem& p) { p.Statement = "edited"; });
    mrw::showContestList(*g);  // the row below was read before the edit
    selectRow(0);
    inList<QPushButton>("contestDuplicate")->click();
    settle();
    EXPECT_EQ(sheetTitle(), "复制模拟赛");
    EXPECT_EQ(entry("duplicateName"), "Original 副本");
    confirmSheet();
    ASSERT_TRUE(waitUntil([&] { return status() == "已复制为 Original 副本"; })) << status();
    auto copy = mrw::loadContest(mrw::joinPath(mrw::contestsDir(), "Original 副本"));
    ASSERT_TRUE(copy);
    // Read from the copy's own folder on disk, so the duplicate took in the edit although the
    // list's row was older.
    EXPECT_EQ(copy->Cfg.Problems[1].Statement, "edited");
    // Newest first: the copy leads unless both were made within the same second.
    auto listed = names();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"Original", "Original 副本"}));
    EXPECT_EQ(g->workspace->currentWidget(), mrw::findWorkspaceTab(*g, "contests", "")->item);

    // The same name again is the engine's refusal.
    selectRow(0);
    inList<QPushButton>("contestDuplicate")->click();
    settle();
    setEntry("duplicateName", "Original 副本");
    confirmSheet();
    ASSERT_TRUE(waitUntil([&] { return box() != nullptr; }));
    EXPECT_EQ(boxText(), "已存在同名模拟赛 Original 副本");
    EXPECT_EQ(status(), "复制失败");
}

TEST_F(contestListTest, exportsAnArchiveWithOrWithoutItsExtension) {
    openWindow();
    mrw::contest c = importSampleContest(home, "Cup: 2024/5");
    mrw::showContest(*g, c.Dir);
    g->contest->doc->saveTimer->setInterval(24 * 3600 * 1000);
    // The edit is made only in the open document, while c still holds the old title. The archive
    // shows the new one only if the export takes in the pending change.
    g->contest->doc->updateProblem(0, [](mrw::contestProblem& p) { p.Title = "in the archive"; });
    // "out/first.zip" is written as it is, and "out/second" becomes "out/second.zip". The two
    // paths differ, so the status left by the first export cannot end the wait for the second.
    for (const char* chosen : {"out/first.zip", "out/second"}) {
        std::string path = mrw::joinPath(home, chosen);
        ASSERT_TRUE(mrw::makeDirs(mrw::dirName(path)));
        mrw::chooserRequest asked;
        mrw::answerChoosers([&](const mrw::chooserRequest& q) {
            asked = q;
            return path;
        });
        mrw::exportContestZip(*g, c);
        std::string written = mrw::endsWith(path, ".zip") ? path : path + ".zip";
        ASSERT_TRUE(waitUntil([&] { return status() == "数据包已导出：" + written; })) << status();
        EXPECT_EQ(asked.Kind, mrw::chooserKind::saveFile);
        // The suggested file name replaces ":" and "/" with "_" and keeps the space, so "Cup:
        // 2024/5" becomes "Cup_ 2024_5".
        EXPECT_EQ(asked.FileName, "Cup_ 2024_5.zip");
        EXPECT_EQ(asked.Extensions, QStringList{".zip"});
        // Stays false when the archive has no contest.json as well as when that file lacks the
        // edit, so one check covers both.
        bool found = false;
        for (const ziptest::entry& e : ziptest::readAll(written))
            if (e.Name == "contest.json") found = e.Data.find("in the archive") != std::string::npos;
        EXPECT_TRUE(found) << chosen;
    }
}

}  // namespace
}  // namespace guitest
