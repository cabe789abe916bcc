// The grouped project tree: its model, the sidebar's rows and selection, and the search filter.
#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include <QLabel>
#include <algorithm>

#include "base/paths.hpp"
#include "gui/app/sidebar_tree.hpp"
#include "gui/app/window.hpp"
#include "gui/app/workspace.hpp"
#include "gui/gui_fixture.hpp"
#include "gui/kit/project_item_model.hpp"
#include "gui/kit/project_tree.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"
#include "projects/config.hpp"
#include "projects/config_set.hpp"
#include "projects/groups.hpp"

namespace guitest {
namespace {

// Follows project data from plain entries to painted rows. The first tests build the sorted tree
// and feed it to the item model and the filter proxies, where Qt's model tester watches the
// signals and outlines are compared as text. The others create projects on disk, open the real
// window and drive its sidebar by clicks, search text and outside config changes. Group branches
// depend on the stored group preference as well as on the projects, so a test sets the preference
// before it builds a tree or opens the window.
class treeTest : public guiTest {};

// Tree ids are a prefix plus the folder for a project, or plus the group name for a group. The
// prefix tells the kinds apart, so a folder and a group with the same text do not clash.
std::string pid(const std::string& dir) { return std::string(mrw::treeProjectPrefix) + dir; }
std::string gid(const std::string& name) { return std::string(mrw::treeGroupPrefix) + name; }

TEST_F(treeTest, modelArrangesProjectsUnderSortedGroups) {
    // Groups are stored as one text split at "|". The order here differs from the expected one, to
    // show that the model sorts them itself.
    ASSERT_TRUE(mrw::setGuiPref("gui_project_groups", "图论|基础|Empty"));
    // Each entry is folder, name, group. z-dir is called ABD and b-dir abc, so sorting by raw
    // bytes would put ABD first.
    std::vector<mrw::projectTreeEntry> entries = {
        {"/p/z-dir", "ABD", "基础"}, {"/p/b-dir", "abc", "基础"},  {"/p/y", "same", "基础"},
        {"/p/x", "same", "基础"},    {"/p/u1", "loose", ""},      {"/p/own", "own", "自选"},
    };
    mrw::projectTreeModel m = mrw::newProjectTreeModel(entries);
    // Configured and used groups together, in byte order.
    EXPECT_EQ(m.groups, (std::vector<std::string>{"Empty", "图论", "基础", "自选"}));
    // The ungrouped branch comes last and takes no part in the sorting.
    EXPECT_EQ(m.children(mrw::treeRootID),
              (std::vector<std::string>{gid("Empty"), gid("图论"), gid("基础"), gid("自选"), mrw::treeUngroupedID}));
    EXPECT_TRUE(m.children(gid("Empty")).empty());
    // Lower-cased name then folder: abc before ABD; equal names by folder.
    EXPECT_EQ(m.children(gid("基础")), (std::vector<std::string>{pid("/p/b-dir"), pid("/p/z-dir"), pid("/p/x"), pid("/p/y")}));
    EXPECT_EQ(m.children(mrw::treeUngroupedID), (std::vector<std::string>{pid("/p/u1")}));
    // A group id made from the sentinel is another way to ask for the ungrouped projects.
    EXPECT_EQ(m.children(gid(mrw::ungroupedSentinel)), (std::vector<std::string>{pid("/p/u1")}));
    EXPECT_TRUE(m.children(pid("/p/u1")).empty());

    struct label {
        std::string id, want;
    };
    // Labels do not treat the sentinel specially: as a group id it gives its raw text, and only
    // the ungrouped id gives 未分组. An id without a known prefix comes back unchanged.
    const label labels[] = {{mrw::treeRootID, "全部项目"},
                            {mrw::treeUngroupedID, "未分组"},
                            {gid("图论"), "图论"},
                            {gid(mrw::ungroupedSentinel), "__ungrouped__"},
                            {"other", "other"}};
    for (const label& l : labels) EXPECT_EQ(m.groupLabel(l.id), l.want);
    // The flag tells a project id from any other, so callers need not test for an empty folder.
    EXPECT_EQ(m.dirForID(pid("/p/x")), std::make_pair(std::string("/p/x"), true));
    EXPECT_EQ(m.dirForID(gid("图论")), std::make_pair(std::string(), false));
    EXPECT_EQ(m.nameForID(pid("/p/own")), "own");
    // A project that is not in the tree is named after the last part of its folder; a group id
    // gives an empty name.
    EXPECT_EQ(m.nameForID(pid("/p/unlisted-folder")), "unlisted-folder");
    EXPECT_EQ(m.nameForID(gid("图论")), "");

    // Without ungrouped projects there is no ungrouped branch; with only those it is the top level.
    auto top = mrw::newProjectTreeModel({{"/a", "a", "基础"}}).children(mrw::treeRootID);
    EXPECT_EQ(std::count(top.begin(), top.end(), std::string(mrw::treeUngroupedID)), 0);
    // Clears the configured groups, which would otherwise show as branches beside the ungrouped
    // one and in the empty tree.
    ASSERT_TRUE(mrw::setGuiPref("gui_project_groups", ""));
    EXPECT_EQ(mrw::newProjectTreeModel({{"/a", "a", ""}}).children(mrw::treeRootID),
              (std::vector<std::string>{mrw::treeUngroupedID}));
    EXPECT_TRUE(mrw::newProjectTreeModel({}).children(mrw::treeRootID).empty());
}

// A model's rows as "branch: leaf leaf" lines, in order.
std::vector<std::string> outlineOf(const QAbstractItemModel& m) {
    std::vector<std::string> out;
    for (int i = 0; i < m.rowCount(); ++i) {
        QModelIndex b = m.index(i, 0);
        // A branch without rows yields just its label and the colon, as in "Empty:", so an empty
        // group can be told from an absent one.
        std::string line = b.data().toString().toStdString() + ":";
        for (int j = 0; j < m.rowCount(b); ++j) line += " " + m.index(j, 0, b).data().toString().toStdString();
        out.push_back(line);
    }
    return out;
}

// Each call builds a fresh read-only tree from the rows as they are now. Later edits to the rows
// reach a model only through another call and setTree.
std::shared_ptr<const mrw::projectTreeModel> treeOf(const std::vector<mrw::projectMeta>& rows) {
    return std::make_shared<const mrw::projectTreeModel>(mrw::newProjectTreeModelFromMetas(rows));
}

TEST_F(treeTest, theItemModelFollowsNewTreesInPlace) {
    ASSERT_TRUE(mrw::setGuiPref("gui_project_groups", "基础|Empty"));
    std::vector<mrw::projectMeta> rows = {{"/p/a", "alpha", "基础", false}, {"/p/b", "beta", "基础", false},
                                          {"/p/c", "gamma", "", false},    {"/p/d", "delta", "", true},
                                          {"/p/e", "Echo", "图论", false}};
    // With false the branches are the top level; true, used in the filter test, puts them under a
    // visible root row.
    mrw::projectItemModel model(false);
    // Attached before the first tree, so the tester also checks the initial fill; in fatal mode a
    // broken model rule aborts the run.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setTree(treeOf(rows), rows);
    EXPECT_EQ(outlineOf(model), (std::vector<std::string>{"Empty:", "图论: Echo", "基础: alpha beta", "未分组: delta gamma"}));
    EXPECT_TRUE(model.indexFor(pid("/p/d")).data(mrw::treeMissingRole).toBool());
    EXPECT_FALSE(model.indexFor(pid("/p/c")).data(mrw::treeMissingRole).toBool());
    // Configured means named in the preference: "Empty" is, while 图论 exists only through its
    // project.
    EXPECT_TRUE(model.indexFor(gid("Empty")).data(mrw::treeConfiguredRole).toBool());
    EXPECT_FALSE(model.indexFor(gid("图论")).data(mrw::treeConfiguredRole).toBool());
    // The group has no rows, yet reports children so that a view draws its expand mark.
    EXPECT_TRUE(model.hasChildren(model.indexFor(gid("Empty"))));

    // The spies start after the first fill, so the reset count covers only the updates below.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset), moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved), inserts(&model, &QAbstractItemModel::rowsInserted);
    // Persistent indexes follow a row only if the model announces its moves properly. Holding them
    // across the steps shows that rows are updated and not replaced.
    QPersistentModelIndex alpha = model.indexFor(pid("/p/a")), delta = model.indexFor(pid("/p/d"));
    struct step {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> outline;
        bool moved, removedAndInserted;
    };
    // The steps build on each other, as each one edits the same rows. Renaming alpha to zulu swaps
    // it with beta inside one branch, so a move is expected; changing the group crosses branches
    // and is announced as a removal plus an insertion.
    const step steps[] = {
        {"a rename to the end of its group", [&] { rows[0].Name = "zulu"; },
         {"Empty:", "图论: Echo", "基础: beta zulu", "未分组: delta gamma"}, true, false},
        {"a project to another group", [&] { rows[2].Group = "基础"; },
         {"Empty:", "图论: Echo", "基础: beta gamma zulu", "未分组: delta"}, false, true},
        {"a used group's last project leaving", [&] { rows[4].Group = ""; },
         {"Empty:", "基础: beta gamma zulu", "未分组: delta Echo"}, false, true},
        {"a folder found again", [&] { rows[3].Missing = false; },
         {"Empty:", "基础: beta gamma zulu", "未分组: delta Echo"}, false, false},
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.what);
        // The reset spy is left out on purpose: its count must stay 0 over all steps.
        moves.clear(), removals.clear(), inserts.clear();
        s.change();
        model.setTree(treeOf(rows), rows);
        EXPECT_EQ(outlineOf(model), s.outline);
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(!moves.isEmpty(), s.moved);
        EXPECT_EQ(!removals.isEmpty() && !inserts.isEmpty(), s.removedAndInserted);
        // The rows that stayed are the same rows.
        ASSERT_TRUE(alpha.isValid());
        EXPECT_EQ(alpha.data(mrw::treeIdRole).toString().toStdString(), pid("/p/a"));
        // A valid index could still point at the wrong row, so it is compared with a fresh lookup
        // by id.
        EXPECT_EQ(QModelIndex(alpha), model.indexFor(pid("/p/a")));
        EXPECT_EQ(QModelIndex(delta), model.indexFor(pid("/p/d")));
    }
    // The last step changed no rows, only this flag, and the old index already reads the new
    // value.
    EXPECT_FALSE(delta.data(mrw::treeMissingRole).toBool());
    EXPECT_EQ(alpha.data().toString(), "zulu");

    // A branch listing a folder twice, or a tree sharing little with the shown one, is built anew.
    rows.push_back(rows[1]);
    model.setTree(treeOf(rows), rows);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(outlineOf(model), (std::vector<std::string>{"Empty:", "基础: beta beta gamma zulu", "未分组: delta Echo"}));
    std::vector<mrw::projectMeta> other = {{"/q/x", "x", "", false}};
    model.setTree(treeOf(other), other);
    EXPECT_EQ(resets.count(), 2);
    // 基础 has lost its projects but stays, because the preference names it.
    EXPECT_EQ(outlineOf(model), (std::vector<std::string>{"Empty:", "基础:", "未分组: x"}));
}

TEST_F(treeTest, theFiltersKeepMatchingProjectsWithTheirGroups) {
    ASSERT_TRUE(mrw::setGuiPref("gui_project_groups", "基础|Empty"));
    std::vector<mrw::projectMeta> rows = {{"/p/a-dir", "alpha", "基础", false}, {"/p/b", "beta", "基础", false},
                                          {"/w/c", "gamma", "", false}, {"/p/e", "Echo", "图论", false}};
    mrw::projectItemModel model(true);
    model.setTree(treeOf(rows), rows);
    // Both proxies sit on one source model and differ only in which name they match, so each query
    // can be compared side by side.
    mrw::projectFilterProxy byFolder(&model, mrw::projectMatch::folderName), byName(&model, mrw::projectMatch::projectName);
    QAbstractItemModelTester t1(&byFolder, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester t2(&byName, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Below the visible root: the rows under the root, as "branch: leaf leaf" lines.
    auto shown = [](const QAbstractItemModel& m) {
        std::vector<std::string> out;
        // The first row is the visible root, so the branches are one level deeper than in
        // outlineOf.
        QModelIndex root = m.index(0, 0);
        for (int i = 0; i < m.rowCount(root); ++i) {
            QModelIndex b = m.index(i, 0, root);
            std::string line = b.data().toString().toStdString() + ":";
            for (int j = 0; j < m.rowCount(b); ++j) line += " " + m.index(j, 0, b).data().toString().toStdString();
            out.push_back(line);
        }
        return out;
    };
    struct query {
        const char* text;
        std::vector<std::string> byFolder, byName;
    };
    // The first list is for the folder proxy, the second for the name proxy. "  ECHO " is trimmed
    // and matched without case: the project is named Echo but its folder is "e", so only the name
    // proxy finds it. 图论 then vanishes from the folder proxy, while "Empty" and 基础 stay as
    // configured groups.
    const query queries[] = {
        {"", {"Empty:", "图论: Echo", "基础: alpha beta", "未分组: gamma"},
         {"Empty:", "图论: Echo", "基础: alpha beta", "未分组: gamma"}},
        // The project's name counts for the library, its folder's name for the sidebar.
        {"  ECHO ", {"Empty:", "基础:"}, {"Empty:", "图论: Echo", "基础:"}},
        {"a-DIR", {"Empty:", "基础: alpha"}, {"Empty:", "基础: alpha"}},
        // Group and folder for both; configured groups stay, used ones go with their last match.
        {"图论", {"Empty:", "图论: Echo", "基础:"}, {"Empty:", "图论: Echo", "基础:"}},
        {"/w/", {"Empty:", "基础:", "未分组: gamma"}, {"Empty:", "基础:", "未分组: gamma"}},
        {"nothing", {"Empty:", "基础:"}, {"Empty:", "基础:"}},
    };
    for (const query& q : queries) {
        SCOPED_TRACE(q.text);
        byFolder.setQuery(q.text);
        byName.setQuery(q.text);
        EXPECT_EQ(shown(byFolder), q.byFolder);
        EXPECT_EQ(shown(byName), q.byName);
        // The root row survives a query without matches, or its configured groups would have no
        // parent to show under.
        EXPECT_EQ(byName.index(0, 0).data().toString(), "全部项目");
    }
    // An empty group keeps its indicator; the same text filters as it does.
    EXPECT_TRUE(byName.hasChildren(byName.indexFor(gid("Empty"))));
    // The return value says whether the filter changed. The last query was "nothing", and after
    // trimming this one is the same.
    EXPECT_FALSE(byName.setQuery(" nothing"));
    EXPECT_TRUE(byName.setQuery("beta"));
    // A project renamed away from the text leaves the rows shown.
    rows[1].Name = "other";
    // "beta" is still the query. The row now says "other", and the folder /p/b does not match
    // either, so the source update alone has to remove it.
    model.setTree(treeOf(rows), rows);
    EXPECT_EQ(shown(byName), (std::vector<std::string>{"Empty:", "基础:"}));
}

TEST_F(treeTest, lowerCasingMatchesTheToolkitsForEveryText) {
    // The expected text comes from QString itself, so the table needs no answers. It mixes empty,
    // plain, accented, Chinese and Greek texts with the dotted capital I, whose lower-case form
    // can be longer than one letter.
    const char* texts[] = {"", "abc", "ABC Def_09-/x", "/Home/User/Proj", "ÄÖÜ Straße", "名字 ABC", "ΣΑΣ", "İI"};
    for (const char* t : texts)
        EXPECT_EQ(mrw::lowerText(t), QString::fromUtf8(t).toLower().toStdString()) << t;
}

TEST_F(treeTest, sidebarRowsShowNamesGroupsAndMissingFolders) {
    ASSERT_TRUE(mrw::setGuiPref("gui_project_groups", "基础"));
    std::string a = makeProject("two-sum", "基础", "Two Sum");
    std::string b = makeProject("graph", "图论");
    std::string c = makeProject("gone");
    // The folder goes after the project is registered and before the window opens, so the project
    // is listed but missing.
    std::filesystem::remove_all(c);
    openWindow();
    mrw::sidebarTree* tree = g->tree;
    ASSERT_TRUE(tree->rowFor(pid(a)));
    EXPECT_EQ(tree->rowFor(pid(a))->name, "Two Sum");
    // The level sets the row's emphasis: low for a missing folder, medium for an ordinary project
    // and high for the selected one further down.
    EXPECT_EQ(tree->rowFor(pid(c))->level, mrw::importance::low);
    EXPECT_EQ(tree->rowFor(pid(a))->level, mrw::importance::medium);
    EXPECT_EQ(tree->rowFor(gid("图论"))->name, "图论");
    EXPECT_EQ(tree->rowFor(mrw::treeUngroupedID)->name, "未分组");
    EXPECT_TRUE(tree->isOpen(gid("基础")) && tree->isOpen(gid("图论")) && tree->isOpen(mrw::treeUngroupedID));

    // A configured group becomes the highlighted one and offers its delete button.
    tree->selectID(gid("基础"));
    EXPECT_EQ(g->selectedGroup, "基础");
    EXPECT_TRUE(tree->rowFor(gid("基础"))->selected);
    EXPECT_TRUE(tree->rowFor(gid("基础"))->removeShown);
    // Its remove button, drawn on the row, asks before deleting the group; a press beside the button and
    // the rows without the highlight have none.
    EXPECT_TRUE(tree->removeRect(tree->indexFor(gid("图论"))).isEmpty());
    QRect remove = tree->removeRect(tree->indexFor(gid("基础")));
    ASSERT_FALSE(remove.isEmpty());
    // The button is painted on the row and is no widget of its own, so the click goes to the
    // viewport at its position.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, remove.center());
    ASSERT_TRUE(g->sheet);
    EXPECT_EQ(sheetTitle(), "删除分组");
    inSheet<QPushButton>("sheetDismiss")->click();
    // Lets pending events run, so that the sheet is gone before it is checked.
    settle();
    EXPECT_FALSE(g->sheet);
    // Dismissing the question must leave both the stored group and the highlight as they were.
    EXPECT_EQ(mrw::projectGroups(), (std::vector<std::string>{"基础"}));
    EXPECT_EQ(g->selectedGroup, "基础");
    // A group only a project names cannot be highlighted.
    tree->selectID(gid("图论"));
    // Choosing a group that cannot be highlighted clears the earlier highlight and does not keep
    // 基础.
    EXPECT_EQ(g->selectedGroup, "");
    EXPECT_FALSE(tree->rowFor(gid("图论"))->selected);
    EXPECT_FALSE(tree->rowFor(gid("基础"))->selected);
    tree->selectID(mrw::treeUngroupedID);
    EXPECT_EQ(g->selectedGroup, "");
    // Choosing branches opened no further tab.
    EXPECT_EQ(g->workspace->count(), 1);

    // A project opens its tab and its row follows the current tab.
    QRect row = tree->rowFor(pid(a))->rect;
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(row.x() + 20, row.center().y()));
    EXPECT_EQ(g->selected, a);
    EXPECT_TRUE(tree->rowFor(pid(a))->selected);
    EXPECT_EQ(tree->rowFor(pid(a))->level, mrw::importance::high);
    // The start page belongs to no project, so the row loses its selection although the project's
    // tab was not closed.
    mrw::showStartHere(*g);
    EXPECT_FALSE(tree->rowFor(pid(a))->selected);
    // A gone folder still opens, as the missing-folder tab, and its row stays muted while selected.
    tree->selectID(pid(c));
    EXPECT_EQ(g->selected, c);
    EXPECT_FALSE(g->page);
    EXPECT_TRUE(tree->rowFor(pid(c))->selected);
    // Missing wins over selected: the row keeps the low level where a present project would get
    // high.
    EXPECT_EQ(tree->rowFor(pid(c))->level, mrw::importance::low);
}

TEST_F(treeTest, theSelectedRowsAccentBarIsPaintedInThePrimaryColour) {
    std::string a = makeProject("two-sum");
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The theme is applied before the window is built, and the window is closed at the end of
        // the round, so each variant starts with fresh widgets.
        mrw::applyMrwTheme(*qApp, dark);
        openWindow();
        ASSERT_TRUE(g->tree->rowFor(pid(a)));
        QRect row = g->tree->rowFor(pid(a))->rect;
        QTest::mouseClick(g->tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(row.x() + 40, row.center().y()));
        settle();
        ASSERT_TRUE(g->tree->rowFor(pid(a))->selected);
        shot(dark ? "sidebar-selected-dark" : "sidebar-selected");
        // The row as the window draws it, with the tree's selection under it.
        QImage img = g->win->grab(QRect(g->tree->viewport()->mapTo(g->win, row.topLeft()), row.size())).toImage();
        // Two columns at the top, middle and bottom of the row: the bar is two pixels wide and
        // unbroken, and the band begins at x = 2 below.
        for (int y : {2, row.height() / 2, row.height() - 3}) {
            EXPECT_EQ(img.pixelColor(0, y), mrw::themeColor("primary", dark)) << y;
            EXPECT_EQ(img.pixelColor(1, y), mrw::themeColor("primary", dark)) << y;
        }
        // The selection's background in one piece: under the indent, the branch mark's place and past
        // the name alike.
        QColor band = img.pixelColor(3, 1);
        QRect other = g->tree->rowFor(mrw::treeUngroupedID)->rect;
        // An unselected row must look different at the same spot, or an unpainted selection would
        // pass as one even colour.
        EXPECT_NE(g->win->grab(QRect(g->tree->viewport()->mapTo(g->win, other.topLeft()), other.size())).toImage().pixelColor(3, 1),
                  band);
        for (int x : {2, 8, 20, row.width() / 2, row.width() - 40, row.width() - 1})
            EXPECT_EQ(img.pixelColor(x, 1), band) << x;
        closeWindow();
    }
    mrw::applyMrwTheme(*qApp, false);
}

TEST_F(treeTest, searchMatchesNameGroupOrPathAndKeepsClosedBranches) {
    // Each of the first three projects matches in its own way: by its folder name, by its group,
    // and by a parent folder in its path, in mixed case. The fourth matches in none and has lost
    // its folder.
    std::string a = makeProject("xyz-folder");
    std::string b = makeProject("plain", "分组XYZ");
    std::string c = makeProject("aXyZb/inner");
    std::string d = makeProject("unrelated");
    std::filesystem::remove_all(d);
    openWindow();
    // A project with a missing folder still counts as visible.
    ASSERT_EQ(g->visible.size(), 4u);
    g->search->setText("  XYZ ");
    EXPECT_EQ(g->visible, (std::vector<std::string>{a, b, c}));
    // The missing project is filtered out here, so the label has no missing part; it returns when
    // the search is cleared.
    EXPECT_EQ(g->count->text(), "共 3 个项目");
    g->search->setText("");
    EXPECT_EQ(g->visible.size(), 4u);
    EXPECT_EQ(g->count->text(), "共 4 个项目，1 个目录缺失");

    // A branch the user closed stays closed while the search text changes.
    mrw::sidebarTree* tree = g->tree;
    QModelIndex ungrouped = tree->indexFor(mrw::treeUngroupedID);
    ASSERT_TRUE(ungrouped.isValid());
    // Closes the branch through the view, as a user would, before the rows are filtered and
    // restored.
    tree->setExpanded(ungrouped, false);
    g->search->setText("p");
    g->search->setText("");
    EXPECT_FALSE(tree->isOpen(mrw::treeUngroupedID));
    EXPECT_TRUE(tree->isOpen(gid("分组XYZ")));
    // The filter also drops the highlighted group.
    g->selectedGroup = "分组XYZ";
    g->search->setText("x");
    EXPECT_EQ(g->selectedGroup, "");
}

TEST_F(treeTest, aNameChangedOnTheCommandLineFollowsOnTheNextLibraryReload) {
    std::string a = makeProject("two-sum", "", "Two Sum");
    std::string b = makeProject("graph");
    openWindow();
    // Opens the start tab, whose recent entries are checked at the end.
    mrw::showStartHere(*g);
    ASSERT_EQ(g->tree->rowFor(pid(a))->name, "Two Sum");
    // As `mrw config name` does it, outside the window.
    auto set = mrw::setProjectConfig("Two Sum", a, "name", "Two Sum II");
    ASSERT_TRUE(set) << set.error().Message;
    mrw::showProjectList(*g);
    // The reload may finish later, so the row is looked up anew on each try and its last name is
    // printed if the wait runs out.
    EXPECT_TRUE(waitUntil([&] { return g->tree->rowFor(pid(a))->name == "Two Sum II"; }))
        << g->tree->rowFor(pid(a))->name.toStdString();
    EXPECT_EQ(g->tree->rowFor(pid(b))->name, "graph");
    EXPECT_EQ(g->count->text(), "共 2 个项目");
    // The start page's recent entries follow as well.
    for (QPushButton* r : mrw::findWorkspaceTab(*g, "start", "")->content->findChildren<QPushButton*>("recentProject"))
        EXPECT_NE(r->text().toStdString().find(r->property("projectDir").toString() == QString::fromStdString(a)
                                                   ? "Two Sum II" : "graph"),
                  std::string::npos)
            << r->text().toStdString();
}

TEST_F(treeTest, theSelectionBandMarksTheOpenTabsProjectOrNothing) {
    ASSERT_TRUE(mrw::setGuiPref("gui_project_groups", "基础|图论"));
    std::string a = makeProject("a-first", "基础");
    std::string b = makeProject("b-second", "基础");
    openWindow();
    mrw::sidebarTree* tree = g->tree;
    // Reads the view's real selection at each call, since that is what gets painted, and not the
    // window's record of the selected project.
    auto band = [&] { return tree->selectionModel()->selectedIndexes(); };
    auto click = [&](const std::string& dir) {
        // The rectangle is fetched for each click because rows shift when projects change groups.
        QRect row = tree->rowFor(pid(dir))->rect;
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(row.x() + 40, row.center().y()));
        settle();
    };
    click(a);
    ASSERT_EQ(g->selected, a);
    EXPECT_EQ(band(), QModelIndexList{tree->indexFor(pid(a))});

    // The project moves to another group: the band goes with it, not to the project now in its place.
    ASSERT_TRUE(mrw::setProjectConfig("a-first", a, "group", "图论"));
    mrw::reloadProject(*g, a);
    settle();
    // Confirms the move first. a-first stood above b-second, so b-second now has its old place,
    // and a selection kept by position would mark the wrong project.
    ASSERT_EQ(tree->indexFor(pid(a)).parent(), tree->indexFor(gid("图论")));
    EXPECT_EQ(band(), QModelIndexList{tree->indexFor(pid(a))});
    EXPECT_FALSE(tree->selectionModel()->isSelected(tree->indexFor(pid(b))));
    // Another tab: the band follows the tab; a tab of no project leaves it on no row.
    click(b);
    EXPECT_EQ(band(), QModelIndexList{tree->indexFor(pid(b))});
    mrw::showProjectList(*g);
    EXPECT_TRUE(band().isEmpty());
    // Returns to the project by code and not by a click, so the band has to follow the tab by
    // itself.
    mrw::showProject(*g, a);
    EXPECT_EQ(band(), QModelIndexList{tree->indexFor(pid(a))});
    // Every tab closed: nothing is marked.
    while (g->workspace->count() > 0 && !(g->workspace->count() == 1 && mrw::findWorkspaceTab(*g, "start", "")))
        mrw::closeWorkspaceTab(*g, g->workspace->widget(0));
    settle();
    EXPECT_TRUE(g->selected.empty());
    EXPECT_TRUE(band().isEmpty());
    // The current row is kept apart from the selection, so it has to be cleared as well.
    EXPECT_FALSE(tree->currentIndex().isValid());
}

}  // namespace
}  // namespace guitest
