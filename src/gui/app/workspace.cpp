#include "gui/app/workspace.hpp"

#include <QLabel>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <sys/stat.h>

#include <optional>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "contests/contest.hpp"
#include "contests/contest_json.hpp"
#include "contests/contest_rank.hpp"
#include "gui/app/contest_list.hpp"
#include "gui/app/contest_list.hpp"
#include "gui/app/project_list.hpp"
#include "gui/app/sidebar_tree.hpp"
#include "gui/app/window.hpp"
#include "gui/contests/board.hpp"
#include "gui/contests/contest_page.hpp"
#include "gui/contests/contest_page.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/jobs.hpp"
#include "gui/kit/tabs.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"
#include "gui/projects/pages.hpp"
#include "gui/projects/project_tab.hpp"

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
        replaceTabContent(*t, buildPage(g));
        if (g.workspace->currentWidget() == t->item) activateWorkspaceTab(g, *t);
        else g.workspace->setCurrentWidget(t->item);
        return;
    }
    addWorkspaceTab(g, kind, "", tr(title), themeIcon(icon), buildPage(g), nullptr);
}

}  // namespace

QTabWidget* newWorkspace(guiApp& g) {
    auto* w = new closableTabs;
    w->setObjectName("workspace");
    w->setDocumentMode(true);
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

namespace {

// Past this many bytes of contest.json and result.json together, a contest is read off the GUI thread.
constexpr uint64_t contestReadInline = uint64_t{4} << 20;

uint64_t contestFilesSize(const std::string& dir) {
    uint64_t total = 0;
    for (const char* name : {"contest.json", "result.json"}) {
        struct stat st;
        if (stat(joinPath(dir, name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) total += uint64_t(st.st_size);
    }
    return total;
}

// A large contest: its tab opens at once with a note and the spinner, the files are read on a job, and
// the page replaces the note when they are in, unless the tab was closed meanwhile.
void showContestLater(guiApp& g, const std::string& dir) {
    auto* loading = new QWidget;
    loading->setObjectName("contestLoading");
    auto* v = new QVBoxLayout(loading);
    auto* note = new QLabel(trq("正在读取模拟赛 ..."));
    note->setAlignment(Qt::AlignCenter);
    v->addWidget(note);
    std::shared_ptr<workspaceTab> tab =
        addWorkspaceTab(g, "contest", dir, baseName(dir), themeIcon("play"), loading, nullptr);
    busy(g, true, tr("正在读取模拟赛 ..."));
    guiApp* gp = &g;
    std::weak_ptr<workspaceTab> weak = tab;
    startJob([gp, ctx = g.ctx, weak, dir] {
        auto c = loadContest(dir);
        std::optional<contestResult> result;
        std::shared_ptr<const boardData> board;
        if (c) result = loadContestResult(*c);
        if (result) board = std::make_shared<const boardData>(prepareBoard(*c, *result));
        handBack(ctx, [gp, weak, c = std::move(c), result = std::move(result), board = std::move(board)]() mutable {
            busy(*gp, false, "");
            auto t = weak.lock();
            // Closed while reading: the workspace no longer holds the record.
            if (!t || !t->item || !gp->tabs.count(t->item.data())) return;
            if (!c) {
                closeWorkspaceTab(*gp, t->item);
                showError(*gp, c.error());
                return;
            }
            auto page = newContestPage(*gp, std::move(*c), std::move(result), std::move(board));
            t->contest = page;
            replaceTabContent(*t, page->content);
            retitleTab(*gp, *t, page->c.Cfg.Name);
            if (gp->workspace && gp->workspace->currentWidget() == t->item) activateWorkspaceTab(*gp, *t);
        });
    });
}

}  // namespace

void showContest(guiApp& g, const std::string& dir) {
    if (auto t = findWorkspaceTab(g, "contest", dir)) {
        g.workspace->setCurrentWidget(t->item);
        return;
    }
    if (contestFilesSize(dir) > contestReadInline) {
        showContestLater(g, dir);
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
    g.selected.clear();
    if (t.kind == "project") {
        g.mode = "project";
        g.selected = t.id;
        setStatus(g, sfmt(tr("已打开 %s"), t.title));
        if (t.page) t.page->shownAgain();
    } else if (t.kind == "contest") {
        g.mode = "contest";
        setStatus(g, sfmt(tr("已打开模拟赛 %s"), t.title));
    } else if (t.kind == "contests") {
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
    if (g.tree) g.tree->refresh();
}

void closeWorkspaceTab(guiApp& g, QWidget* item) {
    auto it = g.tabs.find(item);
    if (it == g.tabs.end() || !g.workspace) return;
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
    if (!wasSelected) return;
    if (g.workspace->count() == 0) {
        g.page = nullptr;
        g.contest = nullptr;
        showStartHere(g);
        return;
    }
    int next = position >= 0 && position < g.workspace->count() ? position : g.workspace->count() - 1;
    {
        QSignalBlocker block(g.workspace);
        g.workspace->setCurrentIndex(next);
    }
    auto nt = g.tabs.find(g.workspace->widget(next));
    if (nt != g.tabs.end()) activateWorkspaceTab(g, *nt->second);
}

void closeProjectTab(guiApp& g, const std::string& dir) {
    if (auto t = findWorkspaceTab(g, "project", dir)) closeWorkspaceTab(g, t->item);
}

void closeContestTab(guiApp& g, const std::string& dir) {
    if (auto t = findWorkspaceTab(g, "contest", dir)) closeWorkspaceTab(g, t->item);
}

void openProjectByDir(guiApp& g, const std::string& dir) {
    if (dirExists(dir)) {
        showProject(g, dir);
        return;
    }
    setStatus(g, sfmt(tr("目录不存在：%s"), prettyPath(dir)));
}

}  // namespace mrw
