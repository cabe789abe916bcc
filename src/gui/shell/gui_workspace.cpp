/*
 * Keeps the tab widget and the g.tabs map in step: each tab is a holder widget, which is the map's
 * key, with its workspaceTab record as the value. The show functions look for a tab of the same
 * kind and id and add one if there is none. When a tab becomes current, activateWorkspaceTab
 * copies its page, contest and selection into guiApp and refreshes navigation and tree. Signals
 * are blocked where adding and closing choose the tab themselves, so that activation runs once.
 */
#include "gui/shell/gui_workspace.hpp"

#include <QLabel>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "contests/contest.hpp"
#include "gui/contests/gui_contest.hpp"
#include "gui/contests/gui_contest_list.hpp"
#include "gui/projects/pages.hpp"
#include "gui/shell/gui.hpp"
#include "gui/shell/gui_project.hpp"
#include "gui/shell/gui_theme.hpp"
#include "gui/shell/gui_tree.hpp"
#include "gui/shell/gui_widgets.hpp"
#include "gui/shell/gui_window.hpp"

namespace mrw {

namespace {

// A tab's item: a holder whose one child is the content, so the content can be replaced in place.
QWidget* newTabItem(QWidget* content) {
    auto* item = new QWidget;
    item->setObjectName("tabItem");
    auto* v = new QVBoxLayout(item);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(content);
    return item;
}

void showSingle(guiApp& g, const std::string& kind, const char* title, const char* icon,
                QWidget* (*buildPage)(guiApp&)) {
    if (auto t = findWorkspaceTab(g, kind, "")) {
        // The page is built anew on every call, so an open tab shows current data; its holder
        // stays and with it the key in g.tabs.
        replaceTabContent(*t, buildPage(g));
        // Selecting the tab that is already current emits no currentChanged, so it is activated by
        // hand; in the other case the signal does it.
        if (g.workspace->currentWidget() == t->item) activateWorkspaceTab(g, *t);
        else g.workspace->setCurrentWidget(t->item);
        return;
    }
    addWorkspaceTab(g, kind, "", tr(title), themeIcon(icon), buildPage(g), nullptr);
}

}  // namespace

QTabWidget* newWorkspace(guiApp& g) {
    auto* w = new QTabWidget;
    w->setObjectName("workspace");
    w->setDocumentMode(true);
    w->setTabsClosable(true);
    w->setMovable(false);
    w->setTabPosition(QTabWidget::North);
    w->setIconSize(QSize(16, 16));
    w->tabBar()->setSelectionBehaviorOnRemove(QTabBar::SelectRightTab);
    w->tabBar()->setExpanding(false);
    w->tabBar()->setElideMode(Qt::ElideRight);
    guiApp* gp = &g;
    QObject::connect(w, &QTabWidget::tabCloseRequested, w, [gp, w](int index) {
        closeWorkspaceTab(*gp, w->widget(index));
    });
    QObject::connect(w, &QTabWidget::currentChanged, w, [gp, w](int index) {
        // An index of -1, sent when no tab is left, gives a null widget, which is not in the map
        // and is ignored.
        auto it = gp->tabs.find(w->widget(index));
        if (it != gp->tabs.end()) activateWorkspaceTab(*gp, *it->second);
    });
    return w;
}

std::shared_ptr<workspaceTab> addWorkspaceTab(guiApp& g, const std::string& kind, const std::string& id,
                                              const std::string& title, const QIcon& icon, QWidget* content,
                                              std::shared_ptr<projectPage> page,
                                              std::shared_ptr<contestPage> contest) {
    auto t = std::make_shared<workspaceTab>();
    t->kind = kind;
    t->id = id;
    t->title = title;
    t->content = content;
    t->page = std::move(page);
    t->contest = std::move(contest);
    QWidget* item = newTabItem(content);
    t->item = item;
    // Recorded before it is added: adding the first tab already reports it selected.
    g.tabs[item] = t;
    {
        // Selected and activated once, here, whatever the container reports on the way.
        QSignalBlocker block(g.workspace);
        int index = g.workspace->addTab(item, icon, qstr(title));
        // Project and contest tabs show their path as the tooltip, which tells apart two of the
        // same name.
        g.workspace->setTabToolTip(index, qstr(kind == "project" || kind == "contest" ? prettyPath(id) : title));
        g.workspace->setCurrentIndex(index);
    }
    activateWorkspaceTab(g, *t);
    return t;
}

std::shared_ptr<workspaceTab> findWorkspaceTab(guiApp& g, const std::string& kind, const std::string& id) {
    for (auto& [item, t] : g.tabs)
        if (t->kind == kind && t->id == id) return t;
    return nullptr;
}

// Swaps the content inside the holder, so the tab's position and map entry do not change. The old
// content goes by deleteLater because the call may come from one of its own signal handlers.
void replaceTabContent(workspaceTab& t, QWidget* content) {
    if (!t.item) return;
    QLayout* v = t.item->layout();
    if (t.content) {
        v->removeWidget(t.content);
        t.content->deleteLater();
    }
    t.content = content;
    v->addWidget(content);
    t.item->update();
}

void retitleTab(guiApp& g, workspaceTab& t, const std::string& title) {
    t.title = title;
    // The title is stored even if the tab is not in the widget; the steps below only update what
    // is on screen.
    if (!g.workspace || !t.item) return;
    int index = g.workspace->indexOf(t.item);
    if (index < 0) return;
    g.workspace->setTabText(index, qstr(title));
    if (t.kind != "project" && t.kind != "contest") g.workspace->setTabToolTip(index, qstr(title));
}

void retitleTab(guiApp& g, const std::string& kind, const std::string& id, const std::string& title) {
    if (auto t = findWorkspaceTab(g, kind, id)) retitleTab(g, *t, title);
}

void showStartHere(guiApp& g) { showSingle(g, "start", "开始", "home", buildStartPage); }
void showProjectList(guiApp& g) { showSingle(g, "projects", "项目库", "list", buildProjectList); }
void showContestList(guiApp& g) { showSingle(g, "contests", "模拟赛", "grid", buildContestList); }

// An open tab is just selected, not rebuilt. Otherwise an existing directory gets a full project
// page, and a missing one gets a warning view with a null page, so code that reads g.page must
// allow for null on a project tab.
void showProject(guiApp& g, const std::string& dir) {
    if (auto t = findWorkspaceTab(g, "project", dir)) {
        g.workspace->setCurrentWidget(t->item);
        return;
    }
    if (dirExists(dir)) {
        auto pg = newProjectPage(g, dir);
        addWorkspaceTab(g, "project", dir, pg->p.Name, themeIcon("document"), pg->content, pg);
        return;
    }
    addWorkspaceTab(g, "project", dir, baseName(dir), themeIcon("warning", themeColor("warning")),
                    missingView(g, dir), nullptr);
}

void showContest(guiApp& g, const std::string& dir) {
    if (auto t = findWorkspaceTab(g, "contest", dir)) {
        g.workspace->setCurrentWidget(t->item);
        return;
    }
    // Built from disk, never from a copy read earlier: its next save would undo newer edits.
    auto c = loadContest(dir);
    if (!c) {
        showError(g, c.error());
        return;
    }
    auto page = newContestPage(g, *c);
    addWorkspaceTab(g, "contest", dir, page->c.Cfg.Name, themeIcon("play"), page->content, nullptr, page);
}

void activateWorkspaceTab(guiApp& g, workspaceTab& t) {
    g.page = t.page;
    g.contest = t.contest;
    // Cleared first, so that a tab of another kind leaves no project row highlighted in the tree.
    g.selected.clear();
    if (t.kind == "project") {
        g.mode = "project";
        g.selected = t.id;
        setStatus(g, sfmt(tr("已打开 %s"), t.title));
        // Null for a tab whose directory was missing when it was opened.
        if (t.page) t.page->shownAgain();
    } else if (t.kind == "contest") {
        g.mode = "contest";
        setStatus(g, sfmt(tr("已打开模拟赛 %s"), t.title));
    } else if (t.kind == "contests") {
        // The contest list shares its mode with a single contest, so both light the same
        // navigation entry.
        g.mode = "contest";
        setStatus(g, tr("模拟赛"));
    } else if (t.kind == "projects") {
        g.mode = "projects";
        setStatus(g, tr("项目库"));
    } else {
        g.mode = "start";
        setStatus(g, tr("就绪"));
    }
    setNav(g, g.mode);
    // Comes last because the rows take their highlight from g.selected, set above.
    if (g.tree) g.tree->refresh();
}

void closeWorkspaceTab(guiApp& g, QWidget* item) {
    auto it = g.tabs.find(item);
    if (it == g.tabs.end() || !g.workspace) return;
    // This copy keeps the record alive after the erase below, since its pages still have to be
    // closed.
    std::shared_ptr<workspaceTab> t = it->second;
    bool wasSelected = g.workspace->currentWidget() == item;
    int position = g.workspace->indexOf(item);
    g.tabs.erase(it);
    if (t->page) t->page->close();
    if (t->contest) t->contest->close();
    {
        // The selection after a close is ours to choose; the container's own choice must not activate.
        QSignalBlocker block(g.workspace);
        g.workspace->removeTab(position);
    }
    item->deleteLater();
    // Closing a background tab leaves the current one and guiApp's page pointers as they are.
    if (!wasSelected) return;
    if (g.workspace->count() == 0) {
        // The closed page must not stay reachable through guiApp while the start page is built.
        g.page = nullptr;
        g.contest = nullptr;
        showStartHere(g);
        return;
    }
    // The right neighbour moves into the freed position, or the last tab is taken. With tabs 0, 1
    // and 2, closing 1 selects position 1, the former tab 2; closing 2 leaves two tabs, so
    // position 1 is chosen.
    int next = position >= 0 && position < g.workspace->count() ? position : g.workspace->count() - 1;
    {
        QSignalBlocker block(g.workspace);
        g.workspace->setCurrentIndex(next);
    }
    auto nt = g.tabs.find(g.workspace->widget(next));
    // The blocked signal did not activate the chosen tab, so it is done here, after the closed one
    // has left both map and widget.
    if (nt != g.tabs.end()) activateWorkspaceTab(g, *nt->second);
}

void closeProjectTab(guiApp& g, const std::string& dir) {
    if (auto t = findWorkspaceTab(g, "project", dir)) closeWorkspaceTab(g, t->item);
}

void closeContestTab(guiApp& g, const std::string& dir) {
    if (auto t = findWorkspaceTab(g, "contest", dir)) closeWorkspaceTab(g, t->item);
}

// Unlike showProject, a missing directory opens no warning tab here and is just reported in the
// status line.
void openProjectByDir(guiApp& g, const std::string& dir) {
    if (dirExists(dir)) {
        showProject(g, dir);
        return;
    }
    setStatus(g, sfmt(tr("目录不存在：%s"), prettyPath(dir)));
}

}  // namespace mrw
