// The project library: the empty view, the grouped tree before and after the scan, the filter, the
// action bar's selection, rebuilds while scans run, and the archive export.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "base/settings.hpp"
#include "gui/app/project_list.hpp"
#include "gui/app/window.hpp"
#include "gui/app/workspace.hpp"
#include "gui/gui_fixture.hpp"
#include "gui/kit/file_dialog.hpp"
#include "gui/kit/theme.hpp"
#include "gui/projects/project_tab.hpp"
#include "projects/groups.hpp"
#include "projects/registry.hpp"
#include "support/zip_files.hpp"

namespace guitest {
namespace {

// The helpers look widgets up by object name under the page of the "projects" tab on each call and
// keep no pointer, because a rebuild swaps the page and deletes what hung on the old one. Tests
// register projects first, then open the window, show the list and wait for the scan before they
// rely on groups.
class libraryTest : public guiTest {
protected:
    QWidget* libraryPage() {
        auto t = mrw::findWorkspaceTab(*g, "projects", "");
        return t ? t->content.data() : nullptr;
    }
    // Gives null when the page or the child is absent, so a test can check that a widget is not
    // there. Helpers that use the result directly, such as footer(), need the library page to be
    // up.
    template <class T>
    T* find(const char* name) {
        QWidget* p = libraryPage();
        return p ? p->findChild<T*>(name) : nullptr;
    }
    // False while there is no page or no state object, so waitUntil can poll it from the moment
    // the list is asked for.
    bool scanned() {
        QObject* s = libraryPage() ? libraryPage()->findChild<QObject*>("libraryState") : nullptr;
        return s && s->property("scanned").toBool();
    }
    void openLibrary() {
        mrw::showProjectList(*g);
        ASSERT_TRUE(waitUntil([&] { return scanned(); }));
        settle();
    }
    // The tree as "branch: leaf, leaf" lines, in display order.
    std::vector<std::string> outline() {
        // A branch without leaves gives "Empty:" with no trailing space. A missing tree gives one
        // marker line instead, so a comparison fails with a readable difference rather than on a
        // null pointer.
        std::vector<std::string> out;
        auto* tree = find<mrw::libraryTree>("libraryTree");
        if (!tree || tree->model()->rowCount() != 1) return {"<no tree>"};
        const QAbstractItemModel* m = tree->model();
        QModelIndex root = m->index(0, 0);
        out.push_back(root.data().toString().toStdString());
        for (int i = 0; i < m->rowCount(root); ++i) {
            QModelIndex b = m->index(i, 0, root);
            std::string line = b.data().toString().toStdString() + ":";
            for (int j = 0; j < m->rowCount(b); ++j) line += " " + m->index(j, 0, b).data().toString().toStdString();
            out.push_back(line);
        }
        return out;
    }
    // setText emits textChanged but not textEdited, so the filter has to listen to the former for
    // this to act like typing.
    void typeFilter(const std::string& text) {
        find<QLineEdit>("libraryFilter")->setText(QString::fromStdString(text));
        settle();
    }
    std::string footer() { return find<QLabel>("libraryCount")->text().toStdString(); }
    // Finds the row by its key, the prefix plus the folder, not by the shown text, which may
    // differ from the folder's name.
    void select(const std::string& dir) {
        auto* tree = find<mrw::libraryTree>("libraryTree");
        QModelIndex item = tree->indexFor("__mrw_project__:" + dir);
        ASSERT_TRUE(item.isValid());
        tree->setCurrentIndex(item);
    }
    // The four buttons and the remove button must agree. With three on and one off, all is false
    // and any is true, so the first check fails; once they agree, one bool speaks for all five.
    bool actionsEnabled() {
        bool all = true, any = false;
        for (const char* n : {"libraryOpen", "libraryFolder", "libraryZip", "libraryTemplate"}) {
            bool on = find<QPushButton>(n)->isEnabled();
            all = all && on;
            any = any || on;
        }
        bool remove = find<QToolButton>("libraryRemove")->isEnabled();
        EXPECT_EQ(all, any);
        EXPECT_EQ(remove, all);
        return all;
    }
};

TEST_F(libraryTest, anEmptyRegistryShowsTheEmptyView) {
    openWindow();
    mrw::showProjectList(*g);
    settle();
    ASSERT_TRUE(find<QLabel>("libraryEmpty"));
    EXPECT_EQ(find<QLabel>("libraryEmpty")->text().toStdString(), "项目库还是空的");
    // Two new-project buttons: the header's and the empty view's.
    EXPECT_EQ(libraryPage()->findChildren<QPushButton*>("libraryNewProject").size(), 2);
    EXPECT_FALSE(find<QWidget>("libraryFooter"));
    // The empty view still has the filter box, and text in it must not bring up a tree.
    typeFilter("x");
    EXPECT_FALSE(find<mrw::libraryTree>("libraryTree"));
    shot("library-empty");
}

TEST_F(libraryTest, projectsMoveIntoTheirGroupsAndTheFilterMatchesGroups) {
    // The second argument is the group and the third the shown name, so the folder "gamma" is
    // listed as "Zed" below.
    std::string a = makeProject("alpha", "Graphs"), b = makeProject("beta"), c = makeProject("gamma", "", "Zed");
    std::string gone = makeProject("gone");
    // The folder goes after it was registered, so its entry stays in the list and points at
    // nothing.
    std::filesystem::remove_all(gone);
    ASSERT_TRUE(mrw::addProjectGroup("Empty"));
    openWindow();
    // Nothing waits between this call and the first outline, which has to be read before the
    // scan's result arrives.
    mrw::showProjectList(*g);
    // Before the scan hands back, every project is ungrouped; the configured group is an empty branch.
    EXPECT_EQ(outline(), (std::vector<std::string>{"全部项目", "Empty:", "未分组: alpha beta gone Zed"}));
    ASSERT_TRUE(waitUntil([&] { return scanned(); }));
    settle();
    EXPECT_EQ(outline(), (std::vector<std::string>{"全部项目", "Empty:", "Graphs: alpha", "未分组: beta gone Zed"}));
    auto* tree = find<mrw::libraryTree>("libraryTree");
    // The missing folder's row takes the error colour; beta, whose folder exists, is the
    // counter-check.
    EXPECT_EQ(tree->indexFor("__mrw_project__:" + gone).data(Qt::ForegroundRole).value<QColor>(), mrw::themeColor("error"));
    EXPECT_NE(tree->indexFor("__mrw_project__:" + b).data(Qt::ForegroundRole).value<QColor>(), mrw::themeColor("error"));
    std::string registry = mrw::joinPath(mrw::baseDir(), "registry");
    EXPECT_EQ(footer(), "共 4 个项目 · 记录在 " + registry);
    shot("library-groups");

    // "graph" matches the group "Graphs" regardless of case and keeps alpha, whose own name lacks
    // the word. The configured group "Empty" survives the filter, while the ungrouped branch goes
    // once it has no rows.
    typeFilter("graph");
    EXPECT_EQ(outline(), (std::vector<std::string>{"全部项目", "Empty:", "Graphs: alpha"}));
    EXPECT_EQ(footer(), "共 1 个项目 · 记录在 " + registry);
    // Blanks alone count as no filter, so all four projects are counted again.
    typeFilter("   ");
    EXPECT_EQ(footer(), "共 4 个项目 · 记录在 " + registry);
    typeFilter("zed");
    EXPECT_EQ(outline(), (std::vector<std::string>{"全部项目", "Empty:", "未分组: Zed"}));
    typeFilter("nothing matches");
    EXPECT_EQ(outline(), (std::vector<std::string>{"全部项目", "Empty:"}));
    EXPECT_EQ(footer(), "共 0 个项目 · 记录在 " + registry);
    (void)c;
}

TEST_F(libraryTest, theActionsFollowTheSelection) {
    std::string a = makeProject("alpha"), b = makeProject("beta");
    openWindow();
    openLibrary();
    EXPECT_FALSE(actionsEnabled());
    select(a);
    EXPECT_TRUE(actionsEnabled());
    shot("library-selected");
    // A branch takes the selection from the project.
    auto* tree = find<mrw::libraryTree>("libraryTree");
    // The index (0, 0) is the root, "全部项目", which names no project.
    tree->setCurrentIndex(tree->model()->index(0, 0));
    EXPECT_FALSE(actionsEnabled());
    select(b);
    find<QPushButton>("libraryOpen")->click();
    settle();
    ASSERT_TRUE(g->page);
    EXPECT_EQ(g->page->p.Dir, b);

    mrw::showProjectList(*g);
    ASSERT_TRUE(waitUntil([&] { return scanned(); }));
    select(a);
    EXPECT_TRUE(actionsEnabled());
    // Both "alpha" and "beta" contain an "a", so the selected row still matches; the selection is
    // dropped all the same.
    typeFilter("a");
    EXPECT_FALSE(actionsEnabled());
}

TEST_F(libraryTest, aFolderListedTwiceGivesTwoRows) {
    std::string a = makeProject("twice");
    // Writes the registry directly, one folder per line, to get the same line twice. Both rows
    // then share one key, and looking it up must still give a valid row.
    ASSERT_TRUE(mrw::writeFile(mrw::joinPath(mrw::baseDir(), "registry"), a + "\n" + a + "\n"));
    openWindow();
    openLibrary();
    EXPECT_EQ(outline(), (std::vector<std::string>{"全部项目", "未分组: twice twice"}));
    select(a);
    EXPECT_TRUE(actionsEnabled());
}

TEST_F(libraryTest, rebuildsWhileScansRun) {
    // Multiples of 3 stay ungrouped: 14 of the 40 projects, with the other 26 in "G".
    for (int i = 0; i < 40; ++i) makeProject("p" + std::to_string(i), i % 3 ? "G" : "");
    openWindow();
    mrw::showProjectList(*g);
    // Every rebuild replaces the page and starts a scan of its own; the old pages go while theirs run.
    for (int i = 0; i < 8; ++i) {
        mrw::reloadProjects(*g);
        settle();
    }
    ASSERT_TRUE(waitUntil([&] { return scanned(); }));
    settle();
    // The root, "G" and the ungrouped branch make three lines, so no rebuild has left a branch
    // behind or added one twice.
    EXPECT_EQ(outline().size(), 3u);
}

TEST_F(libraryTest, packsTheSelectedProjectThroughTheChooser) {
    std::string a = makeProject("packme", "", "A/B:C");
    ASSERT_TRUE(mrw::writeFile(mrw::joinPath(a, "1.in"), "1 2\n"));
    std::string target = mrw::joinPath(home, "out.zip");
    // The handlers capture asked and target by reference, so both must outlive every chooser call.
    std::vector<mrw::chooserRequest> asked;
    mrw::answerChoosers([&](const mrw::chooserRequest& r) {
        asked.push_back(r);
        return target;
    });
    openWindow();
    openLibrary();
    select(a);
    find<QPushButton>("libraryZip")->click();
    ASSERT_TRUE(waitUntil([&] { return status() == "数据包已导出：" + target; }));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Kind, mrw::chooserKind::saveFile);
    // The proposed name comes from the project's shown name "A/B:C", with "/" and ":" each turned
    // into an underscore, and not from the folder "packme".
    EXPECT_EQ(asked[0].FileName, "A_B_C.zip");
    EXPECT_EQ(asked[0].Extensions, QStringList{".zip"});
    bool packed = false;
    // Only the end of the entry's name is compared, so a leading folder inside the archive is
    // allowed; the content must match exactly.
    for (const ziptest::entry& e : ziptest::readAll(target)) packed = packed || (e.Name.ends_with("1.in") && e.Data == "1 2\n");
    EXPECT_TRUE(packed);

    // A name that cleans to nothing proposes "unnamed.zip"; a cancelled chooser does nothing.
    mrw::answerChoosers([&](const mrw::chooserRequest& r) {
        asked.push_back(r);
        return std::string();
    });
    mrw::exportProjectZip(*g, "...", a);
    ASSERT_TRUE(waitUntil([&] { return asked.size() == 2; }));
    EXPECT_EQ(asked[1].FileName, "unnamed.zip");
    // The status still shows the first export afterwards, so the empty answer has neither written
    // an archive nor reported anything.
    settle();
    EXPECT_EQ(status(), "数据包已导出：" + target);
}

}  // namespace
}  // namespace guitest
