// The overview page: the autosave armed once by the first edit, pending edits written before reloads
// and at close, refused values told, the file-I/O rule of the judge, the compiler's standards, renames,
// the project lists after a save and the sample sync.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <algorithm>
#include <functional>
#include <vector>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "base/settings.hpp"
#include "gui/app/groups.hpp"
#include "gui/app/project_list.hpp"
#include "gui/app/sidebar_tree.hpp"
#include "gui/app/window.hpp"
#include "gui/app/workspace.hpp"
#include "gui/gui_fixture.hpp"
#include "gui/kit/widgets.hpp"
#include "gui/projects/project_tab.hpp"
#include "projects/groups.hpp"
#include "projects/project.hpp"
#include "support/run_mrw.hpp"

namespace guitest {
namespace {

// Drives the overview page of one project in a real window and compares the form, the project's
// ini file and the lists of projects with each other. A test calls open, edits with type, pick or
// clicks, and then runs the save through fire; the page's timer is replaced by a list of
// callbacks, so no test waits for a delay. setting reads the file afresh on each call, which lets
// a test see that nothing is written before fire. Tests about the lists first call
// openLibraryBehind, because the library scans its projects asynchronously and must have finished.
class overviewTest : public guiTest {
protected:
    std::string dir;
    // Borrowed from the project tab, which owns the page, so it must not be used after that tab is
    // closed.
    mrw::overviewPage* page = nullptr;
    // Saves the page has armed and that have not run yet; the size shows whether an edit armed a
    // new one.
    std::vector<std::function<void()>> timers;

    // The settings are written before the window exists, so the page loads them as its starting
    // values and they do not count as edits. Sets dir and page, which the other helpers rely on.
    void open(const std::vector<std::pair<std::string, std::string>>& settings = {}) {
        dir = makeProject("ov");
        for (auto& [k, v] : settings) ASSERT_TRUE(mrw::setIniValue(mrw::projectConfigPathOf(dir), k, v));
        openWindow();
        mrw::showProject(*g, dir);
        ASSERT_TRUE(g->page);
        page = g->page->overview.get();
        // Replaced before the first edit; a save armed earlier would run on the page's own timer
        // and be missing from timers.
        page->armTimer = [this](std::function<void()> fire) { timers.push_back(std::move(fire)); };
        settle();
    }
    // A missing key gives "<unset>", which keeps it apart from a key with an empty value: a
    // cleared name removes its key, while switching file I/O off leaves io_mode present and empty.
    std::string setting(const std::string& key) {
        auto t = mrw::readIni(mrw::projectConfigPathOf(dir));
        auto it = t.find(key);
        return it == t.end() ? "<unset>" : it->second;
    }
    // Sends key events because QLineEdit emits textEdited for typing but not for setText. The
    // selection makes the new text replace the old, and an empty text needs the Delete key since
    // keyClicks would send nothing.
    void type(QLineEdit* e, const std::string& text) {
        e->selectAll();
        if (text.empty()) QTest::keyClick(e, Qt::Key_Delete);
        else QTest::keyClicks(e, QString::fromStdString(text));
    }
    void pick(QComboBox* c, const std::string& text) {
        int i = c->findText(QString::fromStdString(text));
        ASSERT_GE(i, 0) << text;
        // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user, so
        // the signal is emitted by hand.
        c->setCurrentIndex(i);
        emit c->activated(i);
    }
    // Requires exactly one armed save, so calling it also checks that several edits did not arm
    // several. The callback is copied and the list cleared before the call: a save armed while
    // this one runs then stays in the list for the test to see.
    void fire() {
        ASSERT_EQ(timers.size(), 1u);
        auto f = timers.front();
        timers.clear();
        f();
        settle();
    }
    std::vector<std::string> options(QComboBox* c) {
        std::vector<std::string> out;
        for (int i = 0; i < c->count(); ++i) out.push_back(c->itemText(i).toStdString());
        return out;
    }
    std::string note() { return page->note->text().toStdString(); }

    // Null when no such tab is open, which the helpers for the library use to answer before it has
    // been opened.
    QWidget* tabContent(const char* kind) {
        auto t = mrw::findWorkspaceTab(*g, kind, "");
        return t ? t->content.data() : nullptr;
    }
    // Reads the scanned property of a helper object inside the library page. The page is looked up
    // on each call, so waiting works across a rebuild that replaces it.
    bool libraryScanned() {
        QObject* s = tabContent("projects") ? tabContent("projects")->findChild<QObject*>("libraryState") : nullptr;
        return s && s->property("scanned").toBool();
    }
    mrw::libraryTree* library() {
        return tabContent("projects") ? tabContent("projects")->findChild<mrw::libraryTree*>("libraryTree") : nullptr;
    }
    // Only branches can be marked open; a project's row is recognised by its id prefix and gives
    // an empty text.
    static std::string openText(const QTreeView* view, const QModelIndex& i) {
        bool branch = !i.data(mrw::treeIdRole).toString().startsWith("__mrw_project__:");
        return branch && view->isExpanded(i) ? " open" : "";
    }
    // Every row of a view's model, depth first, closed branches' rows included.
    static void eachRow(const QAbstractItemModel* m, const QModelIndex& parent,
                        const std::function<void(const QModelIndex&)>& fn) {
        // A row is reported before its children, and the model is walked instead of the view, so
        // the order of the lines is fixed whatever is expanded.
        for (int r = 0; r < m->rowCount(parent); ++r) {
            QModelIndex i = m->index(r, 0, parent);
            fn(i);
            eachRow(m, i, fn);
        }
    }
    // Every list as shown, one line per row: the sidebar (id, text, open, highlighted), its count, the
    // library (text, tip, marked missing, open), its footer and the start page's recent projects.
    std::vector<std::string> lists() {
        // Needs the start tab and the library tab to be open, since their pages are used without a
        // check further down. The result is plain text, so two states can be compared as a whole
        // and a difference is readable in the failure.
        std::vector<std::string> out;
        eachRow(g->tree->model(), {}, [&](const QModelIndex& i) {
            std::string id = i.data(mrw::treeIdRole).toString().toStdString();
            auto row = g->tree->rowFor(id);
            out.push_back("side " + id + " | " + (row ? row->name.toStdString() : "<no row>") + openText(g->tree, i) +
                          (row && row->selected ? " selected" : ""));
        });
        out.push_back("count " + g->count->text().toStdString());
        if (mrw::libraryTree* lib = library())
            eachRow(lib->model(), {}, [&](const QModelIndex& i) {
                // The library gives a row its own text colour when it is missing, so a valid
                // foreground value stands for that mark.
                out.push_back("library " + i.data().toString().toStdString() + " | " +
                              i.data(Qt::ToolTipRole).toString().toStdString() +
                              (i.data(Qt::ForegroundRole).isValid() ? " missing" : "") + openText(lib, i));
            });
        if (QLabel* footer = tabContent("projects")->findChild<QLabel*>("libraryCount"))
            out.push_back("footer " + footer->text().toStdString());
        for (QPushButton* b : tabContent("start")->findChildren<QPushButton*>("recentProject"))
            out.push_back("start " + b->text().toStdString() + " | " + b->toolTip().toStdString());
        return out;
    }
    // Whether every list names the project so: its sidebar row, its library row and its start entry.
    void expectShownAs(const std::string& folder, const std::string& name) {
        std::string id = "__mrw_project__:" + folder;
        // Asserted because the row is dereferenced next. An ASSERT leaves this helper but not the
        // calling test.
        ASSERT_TRUE(g->tree->rowFor(id));
        EXPECT_EQ(g->tree->rowFor(id)->name.toStdString(), name);
        ASSERT_TRUE(library()->indexFor(id).isValid());
        EXPECT_EQ(library()->indexFor(id).data().toString().toStdString(), name);
        bool listed = false;
        for (QPushButton* b : tabContent("start")->findChildren<QPushButton*>("recentProject"))
            listed = listed || b->text().toStdString() == name;
        EXPECT_TRUE(listed) << name;
    }
    std::string parentOf(const std::string& folder) {
        QModelIndex item = g->tree->indexFor("__mrw_project__:" + folder);
        return item.parent().isValid() ? item.parent().data(mrw::treeIdRole).toString().toStdString() : "<none>";
    }
    // Leaves the project tab in front with a fully scanned library behind it, so later saves have
    // an existing library page to update.
    void openLibraryBehind() {
        mrw::showProjectList(*g);
        ASSERT_TRUE(waitUntil([&] { return libraryScanned(); }));
        mrw::showProject(*g, dir);
        settle();
    }
};

TEST_F(overviewTest, theFirstEditArmsOneSaveHoldingEveryEdit) {
    open({{"time_limit", "1.00"}});
    EXPECT_TRUE(timers.empty());
    EXPECT_EQ(note(), "配置修改后自动保存。");
    type(page->timeIn, "2.5");
    type(page->memIn, "256");
    type(page->cflags, "-Wall");
    page->o2->click();
    // Four edits in four different fields share the one armed save.
    EXPECT_EQ(timers.size(), 1u);
    EXPECT_EQ(note(), "配置修改中，稍后自动保存 …");
    // Nothing may reach the file while the save is still pending.
    EXPECT_EQ(setting("time_limit"), "1.00");
    fire();
    EXPECT_EQ(setting("time_limit"), "2.5");
    EXPECT_EQ(setting("memory_limit"), "256");
    EXPECT_EQ(setting("cflags"), "-Wall");
    // The click switched the option off, so a new project starts with it on.
    EXPECT_EQ(setting("o2"), "0");
    EXPECT_EQ(note(), "配置已自动保存");
    // The next edit arms a new save.
    type(page->threads, "");
    EXPECT_EQ(timers.size(), 1u);
    fire();
    // An emptied thread count is stored as 0, not as an empty value.
    EXPECT_EQ(setting("threads"), "0");
    shot("overview");
}

TEST_F(overviewTest, pendingEditsAreWrittenBeforeARefreshAndAtClose) {
    open();
    type(page->timeIn, "3");
    // The per-project remote sheet, opened by the page's button, refreshes the page after saving.
    g->page->content->findChild<QPushButton*>("overviewRemoteButton")->click();
    settle();
    ASSERT_TRUE(inSheet<QLineEdit>("remoteBaseEntry"));
    // setText is enough here, as the sheet's entry is read when the sheet is confirmed. The
    // trailing slash is dropped on saving.
    inSheet<QLineEdit>("remoteBaseEntry")->setText("http://oj.example/");
    confirmSheet();
    // The armed save has not run yet, so this value was written by the refresh itself. Without
    // that, reloading the form would have replaced the typed 3 with the old value.
    EXPECT_EQ(setting("time_limit"), "3");
    EXPECT_EQ(page->timeIn->text().toStdString(), "3");
    EXPECT_EQ(setting("remote_base"), "http://oj.example");
    EXPECT_EQ(page->remote->text().toStdString(), "题目  @ http://oj.example");
    // The armed timer finds nothing left to save.
    fire();
    EXPECT_EQ(setting("time_limit"), "3");

    type(page->memIn, "64");
    // Closing must write the pending value without any call to fire. From here on just the file is
    // checked, as page belonged to the closed tab.
    mrw::closeProjectTab(*g, dir);
    settle();
    EXPECT_EQ(setting("memory_limit"), "64");
}

TEST_F(overviewTest, refusedValuesAreMarkedAndTold) {
    open({{"time_limit", "1.5"}, {"threads", "2"}});
    type(page->timeIn, "fast");
    type(page->threads, "-1");
    type(page->memIn, "");
    fire();
    // A refused field leaves its stored value alone, and the emptied memory field is accepted and
    // falls back to 125.
    EXPECT_EQ(setting("time_limit"), "1.5");
    EXPECT_EQ(setting("threads"), "2");
    EXPECT_EQ(setting("memory_limit"), "125");  // as the new project has it
    EXPECT_TRUE(mrw::entryHasError(page->timeIn));
    EXPECT_TRUE(mrw::entryHasError(page->threads));
    EXPECT_FALSE(mrw::entryHasError(page->memIn));
    // Two fields were refused but the note has room for one message, and it is the time's.
    EXPECT_EQ(note(), "time 必须是数字 (如 1.00)");
    shot("overview-refused");

    type(page->timeIn, "2");
    type(page->threads, "4");
    // The refused save did not arm itself again; the single save run here comes from the two
    // corrections.
    fire();
    EXPECT_FALSE(mrw::entryHasError(page->timeIn));
    EXPECT_EQ(note(), "配置已自动保存");
    EXPECT_EQ(setting("time_limit"), "2");
}

TEST_F(overviewTest, fileIOFollowsTheJudgesRule) {
    // " File " counts as file I/O despite its case and blanks, whereas "yes" does not count as
    // switched on for o2.
    open({{"io_mode", " File "}, {"o2", "yes"}});
    EXPECT_TRUE(page->ioFile->isChecked());
    EXPECT_FALSE(page->o2->isChecked());
    EXPECT_EQ(page->ioIn->placeholderText().toStdString(), "缺省 ov.in");
    type(page->memIn, "300");
    fire();
    // Settings the user did not touch stay as written.
    EXPECT_EQ(setting("memory_limit"), "300");
    // The file still holds the value with its blanks as far as the save is concerned; reading the
    // ini trims them, hence "File".
    EXPECT_EQ(setting("io_mode"), "File");
    EXPECT_EQ(setting("o2"), "yes");
    page->ioFile->click();
    page->o2->click();
    fire();
    // After the click the key stays in the file with an empty value, so "<unset>" would be wrong
    // here.
    EXPECT_EQ(setting("io_mode"), "");
    EXPECT_EQ(setting("o2"), "1");
}

TEST_F(overviewTest, theStandardFollowsTheCompiler) {
    // A standard outside the built-in list is added to the choices, so opening the page does not
    // silently change the project to another one.
    open({{"version", "gnu++17"}});
    EXPECT_EQ(options(page->langSel),
              (std::vector<std::string>{"c++11", "c++14", "c++17", "c++20", "c++23", "gnu++17"}));
    EXPECT_EQ(page->langSel->currentText().toStdString(), "gnu++17");
    pick(page->langSel, "c++17");
    // The C compiler replaces the whole list, and c++17 turns into c17. Going back to g++ further
    // down gives c++17 again, so switching to and fro leaves the standard where it was.
    pick(page->compSel, "gcc");
    EXPECT_EQ(options(page->langSel), (std::vector<std::string>{"c89", "c99", "c11", "c17"}));
    EXPECT_EQ(page->langSel->currentText().toStdString(), "c17");
    fire();
    EXPECT_EQ(setting("compiler"), "gcc");
    EXPECT_EQ(setting("version"), "c17");
    pick(page->compSel, "g++");
    EXPECT_EQ(page->langSel->currentText().toStdString(), "c++17");
}

TEST_F(overviewTest, aRenameShowsInTheTabAndTheSidebarAndClearingItUsesTheFolder) {
    open();
    // Surrounding blanks are trimmed before the name is stored.
    type(page->name, "  Two Sums ");
    fire();
    EXPECT_EQ(setting("name"), "Two Sums");
    EXPECT_EQ(g->page->p.Name, "Two Sums");
    EXPECT_EQ(g->workspace->tabText(g->workspace->currentIndex()).toStdString(), "Two Sums");
    EXPECT_EQ(mrw::findWorkspaceTab(*g, "project", dir)->title, "Two Sums");
    ASSERT_TRUE(g->tree->rowFor("__mrw_project__:" + dir));
    EXPECT_EQ(g->tree->rowFor("__mrw_project__:" + dir)->name.toStdString(), "Two Sums");
    type(page->name, "");
    fire();
    // Clearing the name removes the key instead of storing an empty one, and the folder's name
    // "ov" takes its place in the tab and the sidebar.
    EXPECT_EQ(setting("name"), "<unset>");
    EXPECT_EQ(g->page->p.Name, "ov");
    EXPECT_EQ(g->workspace->tabText(g->workspace->currentIndex()).toStdString(), "ov");
}

TEST_F(overviewTest, aGroupIsWrittenAtOnce) {
    ASSERT_TRUE(mrw::setGuiPref("gui_project_groups", "Graphs|Strings"));
    open();
    // The configured groups stand between two fixed entries: no group at the front and the
    // creation of a new one at the end.
    EXPECT_EQ(options(page->groupSel->combo),
              (std::vector<std::string>{"不分组", "Graphs", "Strings", "＋ 新建分组…"}));
    pick(page->groupSel->combo, "Strings");
    // Read before fire, which shows that the group bypasses the delayed save.
    EXPECT_EQ(setting("group"), "Strings");
    // The sidebar moved the project at once; the rest of the form follows with the save.
    ASSERT_TRUE(g->tree->indexFor("__mrw_project__:" + dir).isValid());
    EXPECT_EQ(g->tree->indexFor("__mrw_project__:" + dir).parent().data(Qt::UserRole + 1).toString().toStdString(),
              "__mrw_group__:Strings");
    // Picking a group still arms a save for the rest of the form, and that save must leave the
    // group just written in place.
    EXPECT_EQ(timers.size(), 1u);
    fire();
    EXPECT_EQ(setting("group"), "Strings");
    pick(page->groupSel->combo, "不分组");
    // Choosing no group removes the key, again without waiting for a save.
    EXPECT_EQ(setting("group"), "<unset>");
}

TEST_F(overviewTest, aSaveUpdatesEveryListInPlaceAsAFullReloadWouldShowThem) {
    ASSERT_TRUE(mrw::setGuiPref("gui_project_groups", "Graphs|Strings"));
    makeProject("alpha", "Graphs");
    std::string beta = makeProject("beta", "Graphs");
    std::string gamma = makeProject("gamma");
    open();
    openLibraryBehind();
    // A closed branch and a library selection of another project, which the saves leave as they are.
    g->tree->setExpanded(g->tree->indexFor("__mrw_group__:Strings"), false);
    library()->setCurrentIndex(library()->indexFor("__mrw_project__:" + beta));
    // A QPointer turns null when its widget is destroyed, so comparing it with the current page
    // later shows whether the page was kept or built again.
    QPointer<QWidget> libraryPage = tabContent("projects");
    QPointer<QWidget> startPage = tabContent("start");
    // A persistent index follows its row through inserts and moves, and becomes invalid when the
    // row is removed or the model is reset. It therefore tells an update in place from a rebuild
    // that looks the same.
    QPersistentModelIndex gammaRow = g->tree->projects()->indexFor("__mrw_project__:" + gamma);

    struct step {
        const char* what;
        std::function<void()> act;
        std::string name, group;
    };
    // The names are chosen for their place in the order: in Graphs, beside alpha and beta, "zeta"
    // belongs at the end and "Aardvark" at the front. The steps build on each other, so the name
    // and group are the expected state after all steps so far.
    const step steps[] = {
        {"a rename to the end of its group", [&] { type(page->name, "zeta"); }, "zeta", "__mrw_ungrouped__"},
        {"a setting no list shows", [&] { type(page->timeIn, "2"); }, "zeta", "__mrw_ungrouped__"},
        {"a group of others", [&] { pick(page->groupSel->combo, "Graphs"); }, "zeta", "__mrw_group__:Graphs"},
        {"a rename to the front of the group", [&] { type(page->name, "Aardvark"); }, "Aardvark", "__mrw_group__:Graphs"},
        {"an empty group", [&] { pick(page->groupSel->combo, "Strings"); }, "Aardvark", "__mrw_group__:Strings"},
        {"the name cleared", [&] { type(page->name, ""); }, "ov", "__mrw_group__:Strings"},
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        // Every step must arm exactly one save, including those that pick a group and have already
        // written it.
        fire();
        expectShownAs(dir, s.name);
        EXPECT_EQ(parentOf(dir), s.group);
    }
    // Every list was updated in place: a row of a group never touched is the same, and the selection stayed.
    EXPECT_EQ(tabContent("projects"), libraryPage.data());
    EXPECT_EQ(tabContent("start"), startPage.data());
    EXPECT_TRUE(gammaRow.isValid());
    // Valid and equal to a fresh lookup: the old index still points at gamma's row.
    EXPECT_EQ(g->tree->projects()->indexFor("__mrw_project__:" + gamma), QModelIndex(gammaRow));
    ASSERT_TRUE(library()->currentIndex().isValid());
    EXPECT_EQ(library()->currentIndex().data().toString().toStdString(), "beta");
    // The button depends on a selected project, so it must have stayed enabled along with the
    // selection.
    EXPECT_TRUE(tabContent("projects")->findChild<QPushButton*>("libraryOpen")->isEnabled());
    EXPECT_FALSE(g->tree->isOpen("__mrw_group__:Strings"));
    // The same rows, order and texts as everything read and built again.
    std::vector<std::string> inPlace = lists();
    mrw::reloadProjects(*g);
    ASSERT_TRUE(waitUntil([&] { return libraryScanned(); }));
    EXPECT_EQ(inPlace, lists());
    // Guards the comparison above, which two empty or partly filled libraries would also pass.
    EXPECT_EQ(std::count_if(inPlace.begin(), inPlace.end(), [](auto& l) { return l.starts_with("library "); }), 8);
}

TEST_F(overviewTest, changesMadeElsewhereAreReadAgainWithTheNextSave) {
    open();
    openLibraryBehind();
    QPointer<QWidget> libraryPage = tabContent("projects");
    // Another program registers a project, configures a group and renames this project meanwhile.
    std::string other = mrw::joinPath(home, "other");
    // These three changes go straight to the files, so the open window is not told about them.
    ASSERT_TRUE(mrw::initProjectAt(other, "other"));
    ASSERT_TRUE(mrw::setGuiPref("gui_project_groups", "Later"));
    ASSERT_TRUE(mrw::setIniValue(mrw::projectConfigPathOf(other), "name", "Other One"));
    type(page->timeIn, "2");
    fire();
    // A changed set of projects or groups cannot be patched into the lists, so this save must have
    // replaced the library page. The new page scans again, hence the wait before its rows are
    // read.
    EXPECT_NE(tabContent("projects"), libraryPage.data());
    ASSERT_TRUE(waitUntil([&] { return libraryScanned(); }));
    expectShownAs(other, "Other One");
    // A configured group has a sidebar row even with no project in it.
    EXPECT_TRUE(g->tree->indexFor("__mrw_group__:Later").isValid());
    EXPECT_EQ(g->count->text().toStdString(), "共 2 个项目");

    // A change only to another project's settings waits for a full reload, such as a new group's.
    ASSERT_TRUE(mrw::setIniValue(mrw::projectConfigPathOf(other), "name", "Renamed Elsewhere"));
    type(page->timeIn, "3");
    fire();
    // The save compares no other project's settings, so the old name is still the expected one
    // here.
    expectShownAs(other, "Other One");
    // Creating a group reloads everything, and that is when the name changed elsewhere is picked
    // up.
    mrw::newGroupDialog(*g, nullptr);
    setEntry("groupName", "Fresh");
    confirmSheet();
    ASSERT_TRUE(waitUntil([&] { return libraryScanned(); }));
    expectShownAs(other, "Renamed Elsewhere");
    EXPECT_TRUE(g->tree->indexFor("__mrw_group__:Fresh").isValid());
}

TEST_F(overviewTest, aSaveKeepsAGroupDeletedInTheLibrary) {
    ASSERT_TRUE(mrw::setGuiPref("gui_project_groups", "DP|Graphs"));
    open({{"group", "DP"}});
    EXPECT_EQ(page->groupSel->group(), "DP");
    // The group is removed while the form was filled with DP. The later save must not write that
    // old choice back, which would bring the deleted group to life again in this project.
    mrw::deleteGroupFromLibrary(*g, "DP");
    settle();
    EXPECT_EQ(setting("group"), "<unset>");
    type(page->memIn, "512");
    fire();
    EXPECT_EQ(setting("memory_limit"), "512");
    EXPECT_EQ(setting("group"), "<unset>");
    EXPECT_EQ(mrw::projectGroups(), std::vector<std::string>{"Graphs"});
    // The selector has followed as well: no group is chosen, and DP is gone from the choices.
    EXPECT_EQ(page->groupSel->group(), "");
    EXPECT_EQ(options(page->groupSel->combo), (std::vector<std::string>{"不分组", "Graphs", "＋ 新建分组…"}));
}

TEST_F(overviewTest, aSaveKeepsWhatTheCommandLineChanged) {
    open({{"time_limit", "2"}});
    // The program runs in the project's folder, which selects the project, and with the test's
    // home, so it shares its configuration with the window.
    auto r = mrwtest::runProgram(mrwtest::mrwBinary(), {"config", "time", "5"}, {.cwd = dir, .env = {{"HOME", home}}});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(setting("time_limit"), "5");
    type(page->memIn, "256");
    fire();
    // The form still showed 2 when the save began. Writing every field would have undone the 5, so
    // just the edited memory goes to the file and the untouched time field takes the file's value.
    EXPECT_EQ(setting("time_limit"), "5");
    EXPECT_EQ(setting("memory_limit"), "256");
    EXPECT_EQ(page->timeIn->text().toStdString(), "5");
    EXPECT_EQ(note(), "配置已自动保存");

    // A setting the user is editing keeps the user's text; the others show the file's values.
    type(page->cflags, "-Wall");
    r = mrwtest::runProgram(mrwtest::mrwBinary(), {"config", "cflags", "-O0"}, {.cwd = dir, .env = {{"HOME", home}}});
    ASSERT_EQ(r.code, 0) << r.err;
    r = mrwtest::runProgram(mrwtest::mrwBinary(), {"config", "threads", "3"}, {.cwd = dir, .env = {{"HOME", home}}});
    ASSERT_EQ(r.code, 0) << r.err;
    fire();
    // cflags was changed on both sides and the typed text wins, while threads was changed only in
    // the file, so its 3 stays and appears in the form.
    EXPECT_EQ(setting("cflags"), "-Wall");
    EXPECT_EQ(setting("threads"), "3");
    EXPECT_EQ(page->threads->text().toStdString(), "3");
}

TEST_F(overviewTest, theOverviewShowsChangesMadeElsewhereWhenShownAgain) {
    open({{"time_limit", "2"}});
    auto r = mrwtest::runProgram(mrwtest::mrwBinary(), {"config", "time", "7"}, {.cwd = dir, .env = {{"HOME", home}}});
    ASSERT_EQ(r.code, 0) << r.err;
    // The page does not watch the file, so the old value stays until the page is shown again.
    EXPECT_EQ(page->timeIn->text().toStdString(), "2");
    // Back from another page of the project.
    g->page->tabs->setCurrentIndex(1);
    settle();
    g->page->tabs->setCurrentIndex(0);
    settle();
    EXPECT_EQ(page->timeIn->text().toStdString(), "7");
    // Filling the fields from the file is no edit; if it armed a save, merely looking at the page
    // would write to the project.
    EXPECT_TRUE(timers.empty());
    // Back from another tab of the window.
    r = mrwtest::runProgram(mrwtest::mrwBinary(), {"config", "memory", "300"}, {.cwd = dir, .env = {{"HOME", home}}});
    ASSERT_EQ(r.code, 0) << r.err;
    mrw::showProjectList(*g);
    ASSERT_TRUE(waitUntil([&] { return libraryScanned(); }));
    mrw::showProject(*g, dir);
    settle();
    // Returning from another window tab takes a different way than switching pages inside the
    // project, and it must read the file again too.
    EXPECT_EQ(page->memIn->text().toStdString(), "300");
    EXPECT_EQ(setting("time_limit"), "7");
}

TEST_F(overviewTest, syncCountsAddedRemovedAndUnpaired) {
    open();
    // One complete pair and an input without its output, so the sync has something to add and
    // something to report as unpaired.
    ASSERT_TRUE(mrw::writeFile(mrw::joinPath(dir, "1.in"), "1\n"));
    ASSERT_TRUE(mrw::writeFile(mrw::joinPath(dir, "1.out"), "1\n"));
    ASSERT_TRUE(mrw::writeFile(mrw::joinPath(dir, "2.in"), "2\n"));
    type(page->timeIn, "4");
    g->page->content->findChild<QPushButton*>("overviewSync")->click();
    settle();
    EXPECT_EQ(status(), "同步完成：新增 1 组，移除 0 组，1 个文件未成对");
    EXPECT_EQ(page->count->toolTip().toStdString(), "1 组（ov.samples 索引）");
    // The typed time was still pending; the sync button wrote it without fire.
    EXPECT_EQ(setting("time_limit"), "4");
    g->page->content->findChild<QPushButton*>("overviewSync")->click();
    settle();
    // A second sync finds nothing to add or remove, but the unpaired file is still there and is
    // reported again.
    EXPECT_EQ(status(), "样例库已是最新，1 个文件未成对");
}

}  // namespace
}  // namespace guitest
