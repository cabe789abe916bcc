#include "gui/app/window.hpp"

#include <dlfcn.h>

#include <QApplication>
#include <QBackingStore>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "base/version.hpp"
#include "gui/app/prefs.hpp"
#include "gui/app/project_dialogs.hpp"
#include "gui/app/project_list.hpp"
#include "gui/app/settings.hpp"
#include "gui/app/sidebar_tree.hpp"
#include "gui/app/update.hpp"
#include "gui/app/workspace.hpp"
#include "gui/contests/contest_page.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/jobs.hpp"
#include "gui/kit/layouts.hpp"
#include "gui/kit/project_tree.hpp"
#include "gui/kit/terminal_widget.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/toolkit_text.hpp"
#include "gui/kit/widgets.hpp"
#include "gui/projects/pages.hpp"
#include "gui/projects/project_tab.hpp"
#include "platform/font_config.hpp"
#include "platform/pages.hpp"
#include "platform/output.hpp"
#include "projects/groups.hpp"
#include "projects/registry.hpp"

namespace mrw {

const char* const guiAppID = "example.marrow.mrw";

namespace {

// Hands the window's key presses to its typed-key handler before any widget sees them.
class keyRouter : public QObject {
public:
    keyRouter(guiApp& app, QObject* parent) : QObject(parent), g(app) {}

protected:
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (e->type() != QEvent::KeyPress || !obj->isWidgetType() || !g.win) return false;
        if (static_cast<QWidget*>(obj)->window() != g.win) return false;
        // Keys typed into a terminal are its program's, Escape and F-keys included.
        if (dynamic_cast<terminalWidget*>(obj)) return false;
        // A copy: the handler may replace itself (a sheet closing) while it runs.
        keyHandler h = g.onKey;
        return h && h(static_cast<QKeyEvent*>(e));
    }

private:
    guiApp& g;
};

// Runs its work once, in the event loop's turn after the watched window's first paint, so that what the
// window does once it is up (its size, its icon, the first-run question, the update check) does not hold
// up that paint; a window that is never painted gets it a second after the loop starts.
class afterFirstPaint : public QObject {
public:
    afterFirstPaint(QWidget* win, std::function<void()> fn) : QObject(win), work(std::move(fn)) {
        win->installEventFilter(this);
        QTimer::singleShot(1000, this, [this] { fire(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) QTimer::singleShot(0, this, [this] { fire(); });
        return false;
    }

private:
    void fire() {
        if (!work) return;
        parent()->removeEventFilter(this);
        std::function<void()> fn = std::move(work);
        work = nullptr;
        fn();
    }

    std::function<void()> work;
};

QLabel* helperLabel(const std::string& text, importance level) {
    QLabel* l = caption(text);
    setImportance(l, level);
    return l;
}

}  // namespace

QWidget* buildHeader(guiApp& g) {
    auto* line = new QWidget;
    line->setObjectName("header");
    auto* logo = new QLabel;
    logo->setPixmap(logoPixmap(24, 24));
    QLabel* name = strong("Marrow");
    name->setFont(themeFont(themeSize("mrwHeader"), true));
    guiApp* gp = &g;
    QPushButton* newProject = actionButton(tr("新建项目"), "add", importance::high, [gp] { newProjectDialog(*gp); });
    newProject->setObjectName("headerNewProject");
    QPushButton* fromWeb = actionButton(tr("从网站添加题目"), "download", importance::low, [gp] { cloneDialog(*gp); });
    fromWeb->setObjectName("headerFromWeb");
    QToolButton* settings = iconButton("settings", tr("设置"), importance::low, [gp] { settingsDialog(*gp); });
    settings->setObjectName("headerSettings");
    QToolButton* about = iconButton("info", tr("关于"), importance::low, [gp] { aboutDialog(*gp); });
    about->setObjectName("headerAbout");
    row(line, 8,
        {logo, name, helperLabel(mrwVersion, importance::low), stretch(1), newProject, fromWeb, settings, about})
        ->setContentsMargins(16, 0, 16, 0);

    auto* box = new QWidget;
    column(box, 0, {fixedHeight(40, line), separatorLine()});
    return box;
}

QWidget* buildSidebar(guiApp& g) {
    guiApp* gp = &g;
    auto* side = new QWidget;
    side->setObjectName("sidebar");

    auto* search = new QLineEdit;
    search->setObjectName("search");
    search->setPlaceholderText(trq("搜索项目名或路径"));
    int iconSide = search->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, search);
    search->addAction(themeIconAhead("search", themeColor("placeholder"), QSize(iconSide, iconSide)),
                      QLineEdit::LeadingPosition);
    g.search = search;
    QObject::connect(search, &QLineEdit::textChanged, search, [gp] { searchProjects(*gp); });

    auto* navBox = new QWidget;
    g.navStart = navButton(tr("开始"), "home", [gp] { showStartHere(*gp); });
    g.navList = navButton(tr("全部项目"), "list", [gp] { showProjectList(*gp); });
    QPushButton* batch = navButton(tr("批量评测"), "play", [gp] { batchJudgeDialog(*gp); });
    batch->setObjectName("navBatch");
    g.navContest = navButton(tr("模拟赛"), "grid", [gp] { showContestList(*gp); });
    column(navBox, 2, {g.navStart, g.navList, batch, g.navContest});

    g.tree = newProjectSidebarTree(g);
    g.count = caption("");
    g.count->setObjectName("projectCount");
    column(side, 0,
           {inset(8, 8, 8, 2, search), inset(4, 0, 4, 6, navBox), separatorLine(), {inset(4, 4, 4, 0, g.tree), 1},
            inset(8, 4, 8, 4, g.count)});
    return side;
}

QWidget* buildStatusBar(guiApp& g) {
    auto* line = new QWidget;
    line->setObjectName("statusLine");
    auto* cell = new QWidget;
    cell->setFixedSize(64, 28);
    column(cell, styleSpacing, {{g.spinner, 0, Qt::AlignVCenter}});
    row(line, 8, {{g.status, 1}, cell})->setContentsMargins(12, 0, 12, 0);

    auto* box = new QWidget;
    column(box, 0, {separatorLine(), fixedHeight(28, line)});
    return box;
}

void build(guiApp& g) {
    QLabel* status = caption(tr("就绪"));
    status->setObjectName("status");
    setImportance(status, importance::medium);
    g.status = status;
    g.spinner = new spinnerBar;
    g.spinner->setObjectName("spinner");
    g.spinner->hide();
    g.tabs.clear();
    g.workspace = newWorkspace(g);

    auto* content = new QWidget;
    content->setObjectName("mrwContent");
    QWidget* header = buildHeader(g);
    QWidget* statusLine = buildStatusBar(g);
    column(content, 0, {header, {sidebarSplit(buildSidebar(g), g.workspace), 1}, statusLine});
    if (!g.win) return;
    // Built into a window already shown, the content waits to be shown whole (showContent).
    if (g.win->isVisible()) content->hide();
    g.win->setCentralWidget(content);
}

void showContent(guiApp& g) {
    if (!g.win) return;
    if (!g.win->isVisible()) {
        g.win->show();
        return;
    }
    // Shown, it is laid out at once: the window's layout is activated as for a shown window.
    if (QWidget* content = g.win->centralWidget()) content->show();
}

void reloadProjects(guiApp& g) {
    g.dirs = registryRead();
    applyFilter(g);
    if (!g.workspace) return;
    if (auto t = findWorkspaceTab(g, "projects", "")) replaceTabContent(*t, buildProjectList(g));
    if (auto t = findWorkspaceTab(g, "start", "")) replaceTabContent(*t, buildStartPage(g));
}

namespace {

// The visible folders and the sidebar's count line from the kept records and the search text.
void countRecords(guiApp& g) {
    std::string query = g.search ? lowerText(trimSpace(g.search->text().toStdString())) : "";
    g.visible.clear();
    size_t missing = 0;
    for (const projectMeta& r : g.records) {
        if (!searchFinds(query, lowerText(baseName(r.Dir)), lowerText(r.Group), lowerText(r.Dir))) continue;
        g.visible.push_back(r.Dir);
        if (r.Missing) ++missing;
    }
    if (g.count) {
        std::string text = sfmt(tr("共 %d 个项目"), g.visible.size());
        if (missing > 0) text += sfmt(tr("，%d 个目录缺失"), missing);
        g.count->setText(qstr(text));
    }
}

// The sidebar's model of every kept record (the search filters its view), and the count line.
void filterRecords(guiApp& g) {
    g.treeModel = std::make_shared<const projectTreeModel>(newProjectTreeModelFromMetas(g.records));
    countRecords(g);
}

}  // namespace

void reloadProject(guiApp& g, const std::string& dir) {
    // The registry or the groups changed by another program since: everything is read again.
    if (g.records.size() != g.dirs.size() || registryRead() != g.dirs || projectGroups() != g.groupsRead) {
        reloadProjects(g);
        return;
    }
    projectMeta now = scanProjectMeta(dir);
    bool listed = false, changed = false;
    for (projectMeta& r : g.records) {
        if (r.Dir != dir) continue;
        listed = true;
        changed = changed || r != now;
        r = now;
    }
    if (!listed) {
        reloadProjects(g);
        return;
    }
    if (!changed) return;
    filterRecords(g);
    if (g.tree) g.tree->follow(dir);
    if (!g.workspace) return;
    if (auto t = findWorkspaceTab(g, "projects", ""))
        if (!t->content || !followProjectList(t->content, now)) replaceTabContent(*t, buildProjectList(g));
    if (auto t = findWorkspaceTab(g, "start", "")) followStartPage(t->content, now);
}

void followProjectScan(guiApp& g, const std::vector<projectMeta>& scanned) {
    std::vector<const projectMeta*> changed;
    for (const projectMeta& now : scanned) {
        bool differs = false;
        for (projectMeta& r : g.records)
            if (r.Dir == now.Dir && r != now) {
                r = now;
                differs = true;
            }
        if (differs) changed.push_back(&now);
    }
    if (changed.empty()) return;
    filterRecords(g);
    for (const projectMeta* m : changed) {
        if (g.tree) g.tree->follow(m->Dir);
        if (!g.workspace) continue;
        if (auto t = findWorkspaceTab(g, "start", "")) followStartPage(t->content, *m);
    }
}

void searchProjects(guiApp& g) {
    countRecords(g);
    g.selectedGroup.clear();
    if (g.tree) g.tree->setQuery(g.search ? g.search->text().toStdString() : "");
}

void applyFilter(guiApp& g) {
    g.records.clear();
    g.records.reserve(g.dirs.size());
    for (const std::string& dir : g.dirs) g.records.push_back(scanProjectMeta(dir));
    g.groupsRead = projectGroups();
    filterRecords(g);
    if (g.tree) {
        g.selectedGroup.clear();
        g.tree->clearSelection();
        g.tree->refresh();
        if (!g.treeOpened) {
            g.tree->openAllBranches();
            g.treeOpened = true;
        }
    }
}

void setNav(guiApp& g, const std::string& mode) {
    struct navOf {
        const char* mode;
        QPushButton* button;
    };
    for (navOf n : {navOf{"start", g.navStart}, navOf{"projects", g.navList}, navOf{"contest", g.navContest}})
        if (n.button) setButtonImportance(n.button, mode == n.mode ? importance::medium : importance::low);
}

QWidget* missingView(guiApp& g, const std::string& dir) {
    auto* view = new QWidget;
    view->setObjectName("missingView");
    auto* icon = new QLabel;
    icon->setPixmap(themeIcon("warning", themeColor("warning")).pixmap(40, 40));
    icon->setAlignment(Qt::AlignCenter);
    QLabel* title = strong(tr("项目目录已缺失"));
    title->setAlignment(Qt::AlignCenter);
    QLabel* path = caption(dir);
    path->setAlignment(Qt::AlignCenter);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    guiApp* gp = &g;
    QPushButton* remove = actionButton(tr("从项目库移除记录"), "delete", importance::medium, [gp, dir] {
        if (auto removed = registryRemove(dir); !removed) {
            showError(*gp, removed.error());
            return;
        }
        reloadProjects(*gp);
        closeProjectTab(*gp, dir);
    });
    remove->setObjectName("removeMissing");
    column(view, 8,
           {stretch(1), icon, title, path, gap(8), row(nullptr, styleSpacing, {stretch(1), remove, stretch(1)}),
            stretch(2)})
        ->setContentsMargins(24, 24, 24, 24);
    return view;
}

bool onTypedKey(guiApp& g, QKeyEvent* e) {
    if (!g.win) return false;
    if (e->key() == Qt::Key_F11 && e->modifiers() == Qt::NoModifier) {
        toggleMaximized(g);
        return true;
    }
    if (e->key() == Qt::Key_Escape && g.win->isFullScreen()) {
        g.win->setWindowState(g.win->windowState() & ~Qt::WindowFullScreen);
        return true;
    }
    return false;
}

void shortcutCompile(guiApp& g) {
    if (g.sheet || !g.page || !g.page->judge) return;
    g.page->selectTab(4);
    g.page->judge->compileOnly();
}

void shortcutJudge(guiApp& g) {
    if (g.sheet || !g.page || !g.page->judge) return;
    g.page->selectTab(4);
    g.page->judge->run();
}

void shortcutSelectTab(guiApp& g, int index) {
    if (g.sheet || !g.page) return;
    g.page->selectTab(index);
}

void registerShortcuts(guiApp& g) {
    if (!g.win) return;
    guiApp* gp = &g;
    auto add = [&](QKeySequence keys, std::function<void()> fn) {
        auto* s = new QShortcut(keys, g.win);
        s->setContext(Qt::WindowShortcut);
        QObject::connect(s, &QShortcut::activated, g.win, std::move(fn));
    };
    add(QKeySequence(Qt::CTRL | Qt::Key_B), [gp] { shortcutCompile(*gp); });
    add(QKeySequence(Qt::CTRL | Qt::Key_J), [gp] { shortcutJudge(*gp); });
    for (int i = 0; i < 7; ++i)
        add(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)), [gp, i] { shortcutSelectTab(*gp, i); });
}

std::pair<QSize, bool> screenWorkArea(QWidget* win) {
    if (!win) return {{}, false};
    QSize s = win->size();
    return {s, s.width() >= 800 && s.height() >= 600};
}

void setMaximized(guiApp& g, bool on) {
    if (!g.win) return;
    if (on && !g.maximized) {
        QSize s = g.win->size();
        if (s.width() > 200 && s.height() > 150) g.windowedSize = QSizeF(s);
    }
    if (g.win->isFullScreen()) g.win->setWindowState(g.win->windowState() & ~Qt::WindowFullScreen);
    g.maximized = on;
    bool wasMaximized = g.win->isMaximized();
    if (nativeMaximize(g.win, on)) {
        // The window system restores its own last normal size; the windowed size of the record wins.
        if (!on && wasMaximized && g.windowedSize.width() > 200 && g.windowedSize.height() > 150)
            g.win->resize(g.windowedSize.toSize());
        return;
    }
    if (on) {
        if (auto [area, ok] = workAreaSize(g.win); ok) g.win->resize(area);
        else if (auto [canvas, usable] = screenWorkArea(g.win); usable) g.win->resize(canvas);
    } else if (g.windowedSize.width() > 200 && g.windowedSize.height() > 150) {
        g.win->resize(g.windowedSize.toSize());
    } else {
        g.win->resize(1180, 760);
    }
    if (QScreen* s = g.win->screen() ? g.win->screen() : QGuiApplication::primaryScreen()) {
        QRect r = g.win->frameGeometry();
        r.moveCenter(s->availableGeometry().center());
        g.win->move(r.topLeft());
    }
}

void toggleMaximized(guiApp& g) {
    if (!g.win) return;
    bool maxed = nativeIsMaximized(g.win) || g.win->width() >= 1400;
    setMaximized(g, !maxed);
}

std::unique_ptr<guiApp> newMainWindow(QApplication* app, const std::function<void(QWidget*)>& beforeBuild) {
    auto g = std::make_unique<guiApp>();
    g->app = app;
    auto* win = new mainWindow;
    win->setObjectName("mainWindow");
    win->setWindowTitle(qstr(std::string("Marrow ") + mrwVersion));
    g->win = win;
    g->ctx = uiContext::make(win);
    g->mode = "start";
    uiBegin();
    resetWindowClosing();
    win->resize(1180, 760);
    if (beforeBuild) beforeBuild(win);
    build(*g);
    g->startMaximized = guiPrefBool("gui_win_max", true);
    int64_t w = guiPrefInt("gui_win_w", 0), h = guiPrefInt("gui_win_h", 0);
    if (w > 200 && h > 150) g->windowedSize = QSizeF(double(w), double(h));
    guiApp* gp = g.get();
    win->onClose = [gp] {
        saveWindowState(*gp);
        // Work still running is told to stop; its hand-backs find their pages closed.
        for (auto& [item, t] : gp->tabs) {
            if (t->body) t->body->tabClosed();
        }
        // Running programs are killed through the closing flag; a hung job cannot keep the window.
        shutdownJobs(std::chrono::seconds(5));
    };
    reloadProjects(*g);
    showStartHere(*g);
    g->onKey = [gp](QKeyEvent* e) { return onTypedKey(*gp, e); };
    qApp->installEventFilter(new keyRouter(*g, win));
    registerShortcuts(*g);
    return g;
}

void startedHook(guiApp& g) {
    // Left out of the first paint: the window's icon in all its sizes, and the search field's clear
    // button, whose icon has the desktop's icon theme read first.
    if (g.app) g.app->setWindowIcon(appIcon());
    if (g.search) g.search->setClearButtonEnabled(true);
    guiApp* gp = &g;
    handBack(g.ctx, [gp] {
        if (gp->startMaximized) {
            gp->maximized = true;
            setMaximized(*gp, true);
            gp->startMaximized = false;
        } else {
            restoreWindowState(*gp);
        }
        maybeAskShortcut(*gp);
    });
    checkForUpdates(g, false);
}

namespace {

// Whether the platform Qt will pick can open a display; Qt itself ends the process when it cannot.
bool displayAvailable() {
    std::string platform = getenv("QT_QPA_PLATFORM") ? getenv("QT_QPA_PLATFORM") : "";
    platform = platform.substr(0, platform.find_first_of(";:"));
    const char* x = getenv("DISPLAY");
    const char* wl = getenv("WAYLAND_DISPLAY");
    // Left to Qt, a Wayland session may be served by its Wayland platform; an X display is checked.
    if (platform.empty()) platform = (x && *x) || !(wl && *wl) ? "xcb" : "wayland";
    if (platform == "wayland") return (wl && *wl) || (x && *x);
    if (platform != "xcb") return true;
    if (!x || !*x) return false;
    // The same connection Qt's xcb platform makes, tried first so a refused display is a message.
    void* lib = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return true;
    using connectFn = void* (*)(const char*, int*);
    using errorFn = int (*)(void*);
    using closeFn = void (*)(void*);
    auto conn = reinterpret_cast<connectFn>(dlsym(lib, "xcb_connect"));
    auto hasError = reinterpret_cast<errorFn>(dlsym(lib, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<closeFn>(dlsym(lib, "xcb_disconnect"));
    if (!conn || !hasError || !disconnect) return true;
    void* c = conn(nullptr, nullptr);
    bool ok = c && hasError(c) == 0;
    if (c) disconnect(c);
    return ok;
}

// Sizes the shown window's backing store and takes its pages on a thread of their own, to be joined
// before the content is shown: the first paint then finds them in place. Until then nothing paints the
// store or resizes it: no event is handled and the window keeps its size.
std::thread readyBackingStore(QWidget* win) {
    QBackingStore* store = win->backingStore();
    if (!store) return {};
    store->resize(win->size());
    store->beginPaint(QRegion());
    auto* image = dynamic_cast<QImage*>(store->paintDevice());
    store->endPaint();
    if (!image || image->isNull()) return {};
    // The store's own pixels, not a copy (bits() could detach them).
    auto* bits = const_cast<uchar*>(image->constBits());
    auto size = static_cast<size_t>(image->sizeInBytes());
    return std::thread([bits, size] { platform::prefaultForWriting(bits, size); });
}

}  // namespace

void nameApplication() {
    QCoreApplication::setOrganizationDomain("marrow.example");
    QCoreApplication::setApplicationName("mrw");
    QGuiApplication::setDesktopFileName("marrow");
}

int cmdGuiWindow(int argc, char** argv) {
    setProgramPaths(argc > 0 && argv[0] ? argv[0] : "mrw", "");
    applyFontEnv();
    applyThemeEnv();
    // fontconfig's set-up runs while the toolkit starts, once the environment it reads is set: during the
    // module's loading it would slow the loader down more than it saves. The toolkit's start calls none
    // of fontconfig; the wait comes before the first font is looked up.
    platform::fontConfigReader fontConfig;
    if (!displayAvailable()) {
        writeErr(colorRed + tr("无法打开窗口：没有可用的显示") + colorReset + "\n");
        return 1;
    }
    static int qtArgc = 1;
    static char* qtArgv[] = {argv[0], nullptr};
    // Never destroyed: the process ends right after the loop, and queued or running work may still hold
    // the application and its record.
    auto* appObject = new QApplication(qtArgc, qtArgv);
    QApplication& app = *appObject;
    nameApplication();
    installTranslations(app);
    // The header's and the start page's logos, and the icons of its first paint, drawn while the window is
    // built.
    std::optional<startDrawer> drawer(std::in_place, std::vector<std::pair<int, int>>{{24, 24}, {64, 64}},
                                      app.devicePixelRatio());
    fontConfig.wait();
    // Started once fontconfig is set up, so that it does not set it up a second time beside the reader.
    fontListFiller fontList;
    // The style sheet comes once the window is whole: each widget is matched against its rules once.
    applyMrwThemeWithoutSheet(app);
    // The window is shown empty before it is built: the window manager maps it while the GUI thread
    // builds, and the first paint, in the loop's first turns, has the content in place.
    std::thread pages;
    std::unique_ptr<guiApp> g = newMainWindow(&app, [&pages](QWidget* win) {
        win->show();
        pages = readyBackingStore(win);
    });
    new afterFirstPaint(g->win, [gp = g.get(), &drawer] {
        drawer.reset();
        startedHook(*gp);
    });
    applyMrwStyleSheet(app);
    if (pages.joinable()) pages.join();
    showContent(*g);
    int code = runEventLoop(app);
    g.release();
    // The close stopped the jobs and waited for them; one that has not ended within that time must
    // neither keep the process nor meet the exit's teardown.
    if (!shutdownJobs(std::chrono::seconds(5))) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}

}  // namespace mrw
