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
#include "gui/app/project_list.hpp"
#include "gui/app/sidebar_tree.hpp"
#include "gui/app/window.hpp"
#include "gui/contests/board.hpp"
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
    column(item, 0, {content});
    return item;
}

// One of the single tabs, of which the workspace has at most one each.
struct singleKind {
    const char* kind;
    const char* title;
    const char* icon;
    const char* mode;  // the window's mode while it is selected
    const char* status;
    QWidget* (*buildPage)(guiApp&);
    void (*reread)(guiApp&, workspaceTab&);  // brings a page shown again up to date; null: nothing
};

const singleKind singleKinds[] = {
    {"start", "开始", "home", "start", "就绪", buildStartPage, nullptr},
    {"projects", "项目库", "list", "projects", "项目库", buildProjectList, nullptr},
    {"contests", "模拟赛", "grid", "contest", "模拟赛", buildContestList, rereadContestList},
};

const singleKind* singleKindOf(const std::string& kind) {
    for (const singleKind& k : singleKinds)
        if (kind == k.kind) return &k;
    return nullptr;
}

// A single tab's body: its page, built when the tab opens and again when it is shown afresh.
struct singleTab : tabBody {
    const singleKind& k;
    QPointer<QWidget> view;
    singleTab(const singleKind& kind, QWidget* page) : k(kind), view(page) {}
    std::string tabKind() const override { return k.kind; }
    QWidget* tabWidget() const override { return view; }
    std::string tabTitle() const override { return tr(k.title); }
    QIcon tabIcon() const override { return themeIcon(k.icon); }
    void tabActivated(guiApp& g, const std::string&) override {
        g.mode = k.mode;
        setStatus(g, tr(k.status));
    }
};

// A folder's tab that shows a note in place of its page: titled by the folder's name, its path the tooltip.
struct folderNoteTab : tabBody {
    std::string dir;
    QPointer<QWidget> view;
    folderNoteTab(std::string folder, QWidget* note) : dir(std::move(folder)), view(note) {}
    QWidget* tabWidget() const override { return view; }
    std::string tabTitle() const override { return baseName(dir); }
    std::string tabToolTip() const override { return prettyPath(dir); }
};

// The tab of a registered project whose folder is gone.
struct missingProjectTab : folderNoteTab {
    using folderNoteTab::folderNoteTab;
    std::string tabKind() const override { return "project"; }
    QIcon tabIcon() const override { return themeIcon("warning", themeColor("warning")); }
    void tabActivated(guiApp& g, const std::string& title) override {
        g.mode = "project";
        g.selected = dir;
        setStatus(g, sfmt(tr("已打开 %s"), title));
    }
};

// A large contest's tab while its files are read, until the page takes its place.
struct contestLoadingTab : folderNoteTab {
    using folderNoteTab::folderNoteTab;
    std::string tabKind() const override { return "contest"; }
    QIcon tabIcon() const override { return themeIcon("play"); }
    void tabActivated(guiApp& g, const std::string& title) override {
        g.mode = "contest";
        setStatus(g, sfmt(tr("已打开模拟赛 %s"), title));
    }
};

// Puts content into the item in place of the old content, which is deleted.
void placeContent(workspaceTab& t, QWidget* content) {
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

void showSingle(guiApp& g, const singleKind& k) {
    if (auto t = findWorkspaceTab(g, k.kind, "")) {
        replaceTabContent(*t, k.buildPage(g));
        if (g.workspace->currentWidget() == t->item) activateWorkspaceTab(g, *t);
        else g.workspace->setCurrentWidget(t->item);
        return;
    }
    addWorkspaceTab(g, "", std::make_shared<singleTab>(k, k.buildPage(g)));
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

std::shared_ptr<workspaceTab> addWorkspaceTab(guiApp& g, const std::string& id, std::shared_ptr<tabBody> body) {
    auto t = std::make_shared<workspaceTab>();
    t->id = id;
    t->title = body->tabTitle();
    t->content = body->tabWidget();
    t->body = std::move(body);
    QWidget* item = newTabItem(t->content);
    t->item = item;
    // Recorded before it is added: adding the first tab already reports it selected.
    g.tabs[item] = t;
    {
        // Selected and activated once, here, whatever the container reports on the way.
        QSignalBlocker block(g.workspace);
        int index = g.workspace->addTab(item, t->body->tabIcon(), qstr(t->title));
        std::string tip = t->body->tabToolTip();
        g.workspace->setTabToolTip(index, qstr(tip.empty() ? t->title : tip));
        g.workspace->setCurrentIndex(index);
    }
    activateWorkspaceTab(g, *t);
    return t;
}

std::shared_ptr<workspaceTab> findWorkspaceTab(guiApp& g, const std::string& kind, const std::string& id) {
    for (auto& [item, t] : g.tabs)
        if (t->id == id && t->kind() == kind) return t;
    return nullptr;
}

void replaceTabBody(workspaceTab& t, std::shared_ptr<tabBody> body) {
    QWidget* content = body->tabWidget();
    t.body = std::move(body);
    placeContent(t, content);
}

void replaceTabContent(workspaceTab& t, QWidget* content) {
    const singleKind* k = singleKindOf(t.kind());
    if (!k) return;
    replaceTabBody(t, std::make_shared<singleTab>(*k, content));
}

void retitleTab(guiApp& g, workspaceTab& t, const std::string& title) {
    t.title = title;
    if (!g.workspace || !t.item) return;
    int index = g.workspace->indexOf(t.item);
    if (index < 0) return;
    g.workspace->setTabText(index, qstr(title));
    if (!t.body || t.body->tabToolTip().empty()) g.workspace->setTabToolTip(index, qstr(title));
}

void retitleTab(guiApp& g, const std::string& kind, const std::string& id, const std::string& title) {
    if (auto t = findWorkspaceTab(g, kind, id)) retitleTab(g, *t, title);
}

void showStartHere(guiApp& g) { showSingle(g, singleKinds[0]); }
void showProjectList(guiApp& g) { showSingle(g, singleKinds[1]); }
void showContestList(guiApp& g) { showSingle(g, singleKinds[2]); }

void showProject(guiApp& g, const std::string& dir) {
    if (auto t = findWorkspaceTab(g, "project", dir)) {
        g.workspace->setCurrentWidget(t->item);
        return;
    }
    if (dirExists(dir)) {
        addWorkspaceTab(g, dir, newProjectPage(g, dir));
        return;
    }
    addWorkspaceTab(g, dir, std::make_shared<missingProjectTab>(dir, missingView(g, dir)));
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
    std::shared_ptr<workspaceTab> tab = addWorkspaceTab(g, dir, std::make_shared<contestLoadingTab>(dir, loading));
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
            replaceTabBody(*t, page);
            retitleTab(*gp, *t, page->doc->c.Cfg.Name);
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
    addWorkspaceTab(g, dir, newContestPage(g, *c));
}

void activateWorkspaceTab(guiApp& g, workspaceTab& t) {
    g.page = nullptr;
    g.contest = nullptr;
    g.selected.clear();
    if (const singleKind* k = singleKindOf(t.kind()); k && k->reread) k->reread(g, t);
    if (t.body) t.body->tabActivated(g, t.title);
    setNav(g, g.mode);
    if (g.tree) g.tree->refresh();
}

void closeWorkspaceTab(guiApp& g, QWidget* item) {
    auto it = g.tabs.find(item);
    if (it == g.tabs.end() || !g.workspace) return;
    std::shared_ptr<workspaceTab> t = it->second;
    if (t->body && !t->body->tabMayClose()) return;
    bool wasSelected = g.workspace->currentWidget() == item;
    int position = g.workspace->indexOf(item);
    g.tabs.erase(it);
    if (t->body) t->body->tabClosed();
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
