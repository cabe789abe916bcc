// Workspace tabs: one per kind and id, activation, the close rules and the missing-folder tab; the
// start page's recent projects.
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QWindow>
#include <filesystem>

#include "base/version.hpp"
#include "gui/app/sidebar_tree.hpp"
#include "gui/app/window.hpp"
#include "gui/app/workspace.hpp"
#include "gui/gui_fixture.hpp"
#include "gui/kit/widgets.hpp"
#include "gui/projects/project_tab.hpp"
#include "projects/registry.hpp"

namespace guitest {
namespace {

// The helpers read the tab widget itself, while the tests also read the fields of g: mode,
// selected, page, tabs. Comparing the two shows that the visible tabs and the program's own record
// stay in step.
class workspaceTest : public guiTest {
protected:
    // Looked up through g at each call, so it stays right after a test closes the window and opens
    // another.
    QTabWidget* ws() { return g->workspace; }
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (int i = 0; i < ws()->count(); ++i) out.push_back(ws()->tabText(i).toStdString());
        return out;
    }
    // With no tab selected the index is -1, for which Qt returns an empty text.
    std::string current() { return ws()->tabText(ws()->currentIndex()).toStdString(); }
};

TEST_F(workspaceTest, theWindowTitleIsTheProductAndVersionAlone) {
    // nameApplication changes names that belong to the whole process, so the old ones are kept and
    // put back at the end. The checks between are EXPECTs, so a failed one does not skip the
    // restoring.
    QString name = QCoreApplication::applicationName(), domain = QCoreApplication::organizationDomain();
    mrw::nameApplication();
    openWindow();
    EXPECT_EQ(g->win->windowTitle().toStdString(), std::string("Marrow ") + mrw::mrwVersion);
    // The title of the native window is checked too, as it is what gets passed to the platform.
    EXPECT_EQ(g->win->windowHandle()->title(), g->win->windowTitle());
    // The platform appends a display name of the application's own to every title; without one, the
    // display name is the application's name and nothing is appended.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    EXPECT_EQ(QGuiApplication::desktopFileName(), "marrow");
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setOrganizationDomain(domain);
    QGuiApplication::setDesktopFileName({});
}

TEST_F(workspaceTest, openingSelectsTheExistingTabAndKeepsItsPage) {
    // The third argument is the title shown on the tab; without it the folder name is used, as for
    // alpha.
    std::string a = makeProject("alpha"), b = makeProject("beta", "", "Beta Problem");
    openWindow();
    EXPECT_EQ(titles(), (std::vector<std::string>{"开始"}));
    mrw::showProject(*g, a);
    auto pageA = g->page;
    ASSERT_TRUE(pageA);
    // Leaves the first page, so that a page rebuilt later would show by being back at 0.
    pageA->selectTab(3);
    mrw::showProject(*g, b);
    EXPECT_EQ(current(), "Beta Problem");
    EXPECT_EQ(g->status->text(), "已打开 Beta Problem");
    mrw::showProject(*g, a);
    EXPECT_EQ(titles(), (std::vector<std::string>{"开始", "alpha", "Beta Problem"}));
    // The same object, not just the same title: opening alpha again must select its tab and keep
    // the state of its pages.
    EXPECT_EQ(g->page, pageA);
    EXPECT_EQ(pageA->tabs->currentIndex(), 3);
    EXPECT_EQ(g->mode, "project");
    EXPECT_EQ(g->selected, a);
    // With a project in front none of the three navigation buttons is marked.
    EXPECT_EQ(mrw::importanceOf(g->navStart), mrw::importance::low);
    EXPECT_EQ(mrw::importanceOf(g->navList), mrw::importance::low);
    EXPECT_EQ(mrw::importanceOf(g->navContest), mrw::importance::low);

    // The single tabs are rebuilt and selected when shown again.
    mrw::showStartHere(*g);
    // Kept for its address only. The widget is replaced below, so this pointer must not be
    // followed afterwards.
    QWidget* before = mrw::findWorkspaceTab(*g, "start", "")->content;
    mrw::showProjectList(*g);
    mrw::showStartHere(*g);
    settle();
    EXPECT_NE(mrw::findWorkspaceTab(*g, "start", "")->content.data(), before);
    // The start tab is rebuilt in its old place at the front, and the library tab is added at the
    // end.
    EXPECT_EQ(titles(), (std::vector<std::string>{"开始", "alpha", "Beta Problem", "项目库"}));
    EXPECT_EQ(current(), "开始");
}

TEST_F(workspaceTest, projectTabHoldsSevenPagesInOrder) {
    std::string a = makeProject("seven");
    openWindow();
    mrw::showProject(*g, a);
    auto page = g->page;
    ASSERT_TRUE(page);
    std::vector<std::string> texts;
    for (int i = 0; i < page->tabs->count(); ++i) texts.push_back(page->tabs->tabText(i).toStdString());
    // The order is fixed because pages are chosen by number: selectTab(3) means "样例", and the
    // source page is expected at 1.
    EXPECT_EQ(texts, (std::vector<std::string>{"概览", "源码", "题面", "样例", "评测", "对拍", "提交"}));
    EXPECT_EQ(page->tabs->currentIndex(), 0);
    EXPECT_EQ(page->sourceItem, page->tabs->widget(1));
    // Valid numbers are 0 to 6. Any other leaves the selection alone; if 7 were cut down to 6, the
    // last page would be selected and this would fail.
    for (int bad : {-1, 7, 8}) {
        page->selectTab(bad);
        EXPECT_EQ(page->tabs->currentIndex(), 0) << bad;
    }
    page->selectTab(6);
    EXPECT_EQ(page->tabs->currentIndex(), 6);
    EXPECT_EQ(page->p.Name, "seven");
    EXPECT_EQ(page->p.Dir, a);
}

TEST_F(workspaceTest, activationSetsModeStatusAndNavigation) {
    openWindow();
    struct row {
        void (*show)(mrw::guiApp&);
        const char* mode;
        const char* status;
        QPushButton* mrw::guiApp::*marked;
    };
    // The start view comes last, so it is reached from another tab and its activation really runs.
    const row rows[] = {
        {mrw::showProjectList, "projects", "项目库", nullptr},
        {mrw::showContestList, "contest", "模拟赛", nullptr},
        {mrw::showStartHere, "start", "就绪", nullptr},
    };
    for (const row& r : rows) {
        r.show(*g);
        EXPECT_EQ(g->mode, r.mode);
        EXPECT_EQ(g->status->text().toStdString(), r.status);
        // None of these views belongs to a project, so the selected folder and the page must both
        // be empty.
        EXPECT_TRUE(g->selected.empty());
        EXPECT_FALSE(g->page);
        QPushButton* on = g->mode == "start" ? g->navStart : g->mode == "projects" ? g->navList : g->navContest;
        // Each button is compared, not just the marked one, so a mark left over from the previous
        // view is caught.
        for (QPushButton* b : {g->navStart.data(), g->navList.data(), g->navContest.data()})
            EXPECT_EQ(mrw::importanceOf(b), b == on ? mrw::importance::medium : mrw::importance::low) << r.mode;
    }
}

TEST_F(workspaceTest, closingFollowsTheSelectionRules) {
    std::string a = makeProject("a1"), b = makeProject("b2"), c = makeProject("c3");
    openWindow();
    for (const std::string& d : {a, b, c}) mrw::showProject(*g, d);
    // start, a1, b2, c3 — closing the selected middle tab selects its right neighbour.
    mrw::showProject(*g, b);
    // b2 is at index 2; once it is gone, c3 moves from 3 to 2 and takes over the selection.
    mrw::closeProjectTab(*g, b);
    EXPECT_EQ(titles(), (std::vector<std::string>{"开始", "a1", "c3"}));
    EXPECT_EQ(current(), "c3");
    EXPECT_EQ(g->selected, c);
    // Selecting the neighbour runs its activation, which is why the status reads as if c3 had just
    // been opened.
    EXPECT_EQ(g->status->text(), "已打开 c3");

    // Closing a tab that is not selected changes neither the selection, nor the status, nor the page.
    mrw::setStatus(*g, "keep me");
    auto page = g->page;
    mrw::closeProjectTab(*g, a);
    EXPECT_EQ(titles(), (std::vector<std::string>{"开始", "c3"}));
    EXPECT_EQ(current(), "c3");
    EXPECT_EQ(g->status->text(), "keep me");
    EXPECT_EQ(g->page, page);

    // Closing the selected last tab selects the new last one.
    mrw::closeProjectTab(*g, c);
    EXPECT_EQ(titles(), (std::vector<std::string>{"开始"}));
    EXPECT_EQ(g->mode, "start");
    EXPECT_FALSE(g->page);

    // Closing the only tab, even the start tab, leaves a fresh start tab.
    QWidget* oldItem = ws()->widget(0);
    mrw::closeWorkspaceTab(*g, oldItem);
    EXPECT_EQ(titles(), (std::vector<std::string>{"开始"}));
    EXPECT_NE(ws()->widget(0), oldItem);
    // g->tabs is the record beside the tab widget. Both must hold one entry, or later lookups
    // would find a closed tab.
    EXPECT_EQ(g->tabs.size(), 1u);
    EXPECT_EQ(g->status->text(), "就绪");
    // The close button of a tab runs the same close.
    mrw::showProject(*g, a);
    // Qt emits this signal when a tab's close button is pressed. Index 1 is the project, after the
    // start tab.
    emit ws()->tabCloseRequested(1);
    EXPECT_EQ(titles(), (std::vector<std::string>{"开始"}));
}

// A body of the test's own: the workspace asks it for everything, and it may refuse to close.
struct noteBody : mrw::tabBody {
    // The label starts without a parent, and this struct does not delete it. The QPointer turns
    // null when the label is destroyed, which shows that the workspace disposed of it.
    QPointer<QWidget> view = new QLabel("note");
    bool refuse = true;
    // Counters rather than flags, so a second activation or a doubled close call would be noticed.
    int activated = 0, closed = 0;
    std::string shown;
    std::string tabKind() const override { return "note"; }
    QWidget* tabWidget() const override { return view; }
    std::string tabTitle() const override { return "Note"; }
    QIcon tabIcon() const override { return {}; }
    std::string tabToolTip() const override { return "a note"; }
    // Mode and status are set here, by the body. The title comes from the tab and not from
    // tabTitle(), so it may be a newer one.
    void tabActivated(mrw::guiApp& app, const std::string& title) override {
        ++activated;
        shown = title;
        app.mode = "note";
        mrw::setStatus(app, "note " + title);
    }
    bool tabMayClose() override { return !refuse; }
    void tabClosed() override { ++closed; }
};

TEST_F(workspaceTest, aTabAsksItsBodyAndABodyMayRefuseToClose) {
    openWindow();
    auto body = std::make_shared<noteBody>();
    // Adding also selects: the body has been activated once by the time this returns.
    auto t = mrw::addWorkspaceTab(*g, "n1", body);
    EXPECT_EQ(mrw::findWorkspaceTab(*g, "note", "n1"), t);
    // as<T>() gives back the body when it is of that type and null otherwise, so asking a note for
    // a project page is allowed.
    EXPECT_EQ(t->as<noteBody>(), body);
    EXPECT_FALSE(t->as<mrw::projectPage>());
    EXPECT_EQ(t->content.data(), body->view.data());
    EXPECT_EQ(titles(), (std::vector<std::string>{"开始", "Note"}));
    EXPECT_EQ(ws()->tabToolTip(1), "a note");
    EXPECT_EQ(body->activated, 1);
    EXPECT_EQ(g->status->text(), "note Note");
    EXPECT_FALSE(g->page);
    // Its title follows a retitle, and so does what its next activation is told; the hover text stays.
    mrw::retitleTab(*g, *t, "Renamed");
    mrw::showStartHere(*g);
    // Goes through the tab widget as a click on the tab would, not through the program's
    // functions. The count becomes 2, so the retitle itself did not activate the tab.
    ws()->setCurrentIndex(1);
    EXPECT_EQ(body->activated, 2);
    EXPECT_EQ(body->shown, "Renamed");
    EXPECT_EQ(ws()->tabToolTip(1), "a note");

    // Refused: the tab stays, selected, and its body is not told it closed.
    emit ws()->tabCloseRequested(1);
    EXPECT_EQ(titles(), (std::vector<std::string>{"开始", "Renamed"}));
    EXPECT_EQ(body->closed, 0);
    EXPECT_EQ(g->tabs.size(), 2u);
    body->refuse = false;
    emit ws()->tabCloseRequested(1);
    EXPECT_EQ(titles(), (std::vector<std::string>{"开始"}));
    EXPECT_EQ(body->closed, 1);
    EXPECT_FALSE(mrw::findWorkspaceTab(*g, "note", "n1"));
    // Widgets may be deleted only when the event loop runs again, so the pointer is checked after
    // settling.
    settle();
    EXPECT_TRUE(body->view.isNull());
}

TEST_F(workspaceTest, closingAProjectTabMarksItClosedAndStopsItsWork) {
    std::string a = makeProject("runner");
    openWindow();
    mrw::showProject(*g, a);
    // A second owner, like work that is still running when the tab closes. It keeps the page
    // object valid for the checks after the close, though its widgets go.
    std::shared_ptr<mrw::projectPage> page = g->page;
    ASSERT_TRUE(page && page->alive());
    // Only the judge is marked as running, by hand, yet the close must raise the cancel flag of
    // all three.
    page->judge->running = true;
    mrw::closeProjectTab(*g, a);
    EXPECT_FALSE(page->alive());
    EXPECT_TRUE(page->judge->cancel.load());
    EXPECT_TRUE(page->stress->cancel.load());
    EXPECT_TRUE(page->submit->cancel.load());
    // A later hand-back checks the flag; the page's widgets are gone with the tab.
    settle();
    EXPECT_TRUE(page->content.isNull());
    // Opening the folder again builds a new container.
    mrw::showProject(*g, a);
    // The old page is still held, so the new one cannot have its address and the comparison is
    // sound.
    EXPECT_NE(g->page, page);
    EXPECT_TRUE(g->page->alive());
}

TEST_F(workspaceTest, aMissingFolderOpensAWarningTabThatCanDropItsRecord) {
    std::string keep = makeProject("keep");
    std::string gone = makeProject("gone-away");
    // Removed from disk before the window opens, but still in the registry: that is why the count
    // says two projects with one folder missing.
    std::filesystem::remove_all(gone);
    openWindow();
    EXPECT_EQ(g->count->text(), "共 2 个项目，1 个目录缺失");
    mrw::showProject(*g, gone);
    EXPECT_EQ(current(), "gone-away");
    EXPECT_EQ(g->mode, "project");
    EXPECT_EQ(g->selected, gone);
    EXPECT_FALSE(g->page);
    // The tab keys find no project page there.
    mrw::shortcutJudge(*g);
    mrw::shortcutSelectTab(*g, 2);
    QWidget* view = mrw::findWorkspaceTab(*g, "project", gone)->content;
    ASSERT_NE(view, nullptr);
    auto labels = view->findChildren<QLabel*>();
    bool saysMissing = false, showsPath = false;
    for (QLabel* l : labels) {
        // Collected over all labels, since neither the number nor the order of the labels is
        // fixed.
        saysMissing |= l->text() == "项目目录已缺失";
        showsPath |= l->text().toStdString() == gone;
    }
    EXPECT_TRUE(saysMissing);
    EXPECT_TRUE(showsPath);
    // While the tab stays open, the folder coming back changes nothing.
    std::filesystem::create_directories(gone);
    // The open tab is found by its folder and only selected again. The folder is not looked at
    // anew, so the warning stays.
    mrw::showProject(*g, gone);
    EXPECT_FALSE(g->page);
    std::filesystem::remove_all(gone);

    auto* remove = view->findChild<QPushButton*>("removeMissing");
    ASSERT_NE(remove, nullptr);
    // One click has to drop the record, close the tab and refresh the count. The folders of other
    // projects stay registered. The view may be gone afterwards and is not used again.
    remove->click();
    EXPECT_EQ(mrw::registryRead(), (std::vector<std::string>{keep}));
    EXPECT_EQ(titles(), (std::vector<std::string>{"开始"}));
    EXPECT_EQ(g->count->text(), "共 1 个项目");
}

TEST_F(workspaceTest, startPageListsTheSixNewestProjects) {
    struct row {
        int registered;
        std::vector<std::string> shown;
    };
    // With eight registered, p1 and p2 fall out and the six newest remain, still in the order of
    // registration with p8 last.
    const row rows[] = {
        {0, {}},
        {3, {"p1", "p2", "p3"}},
        {8, {"p3", "p4", "p5", "p6", "p7", "p8"}},
    };
    for (const row& r : rows) {
        // Only the records are removed, not the folders, so each row starts from an empty
        // registry.
        for (const std::string& d : mrw::registryRead()) ASSERT_TRUE(mrw::registryRemove(d));
        for (int i = 1; i <= r.registered; ++i) makeProject("p" + std::to_string(i));
        // The start page is built from the registry, so the window is opened after the row's
        // projects exist and closed before the next row.
        openWindow();
        std::vector<std::string> shown;
        bool heading = false;
        QWidget* start = mrw::findWorkspaceTab(*g, "start", "")->content;
        for (QPushButton* b : start->findChildren<QPushButton*>("recentProject")) shown.push_back(b->text().toStdString());
        for (QLabel* l : start->findChildren<QLabel*>()) heading |= l->text() == "最近项目";
        EXPECT_EQ(shown, r.shown) << r.registered;
        EXPECT_EQ(heading, r.registered > 0);
        closeWindow();
    }
}

TEST_F(workspaceTest, recentButtonOfAGoneFolderOnlyReports) {
    std::string named = makeProject("folder-name", "", "显示名");
    std::string gone = makeProject("deleted");
    openWindow();
    // The folder goes after the start page was built, so its button is still there and the check
    // has to happen on the click.
    std::filesystem::remove_all(gone);
    QWidget* start = mrw::findWorkspaceTab(*g, "start", "")->content;
    auto buttons = start->findChildren<QPushButton*>("recentProject");
    // An ASSERT, because the list is indexed below.
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), "显示名");
    // The refused open must not rebuild the start page: buttons[0] is pressed afterwards through
    // the same list.
    buttons[1]->click();
    EXPECT_EQ(titles(), (std::vector<std::string>{"开始"}));
    EXPECT_EQ(g->status->text(), "目录不存在：~/deleted");
    buttons[0]->click();
    EXPECT_EQ(current(), "显示名");
}

TEST_F(workspaceTest, reloadRebuildsOpenStartAndLibraryTabsOnly) {
    openWindow();
    mrw::showProjectList(*g);
    QWidget* start = mrw::findWorkspaceTab(*g, "start", "")->content;
    QWidget* library = mrw::findWorkspaceTab(*g, "projects", "")->content;
    // Made while both tabs are open, so neither shows it until the reload.
    makeProject("fresh");
    mrw::reloadProjects(*g);
    settle();
    EXPECT_NE(mrw::findWorkspaceTab(*g, "start", "")->content.data(), start);
    EXPECT_NE(mrw::findWorkspaceTab(*g, "projects", "")->content.data(), library);
    EXPECT_EQ(current(), "项目库");  // rebuilt in place, not selected
    // The reload renews tabs that are open and does not open the others.
    EXPECT_FALSE(mrw::findWorkspaceTab(*g, "contests", ""));
    EXPECT_EQ(g->dirs.size(), 1u);
}

}  // namespace
}  // namespace guitest
