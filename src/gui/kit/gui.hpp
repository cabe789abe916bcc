#pragma once
// The one record of the window application and the services every page and dialog uses: the
// hand-back to the GUI thread, the status line and its spinner, the error and information dialogs.
#include <QMainWindow>
#include <QPointer>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "gui/kit/project_tree.hpp"

class QApplication;
class QDialog;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QVariantAnimation;

namespace mrw {

struct workspaceTab;
struct projectPage;
struct contestPage;
class sidebarTree;

// A typed-key handler of the window; true when it used the key.
using keyHandler = std::function<bool(QKeyEvent*)>;

// Where a hand-back from a worker lands: an object on the GUI thread that ends with what owns it (a
// page, a sheet, the window). A worker may hand back to it at any time; once it has ended, Qt has
// dropped what was queued on it and later hand-backs are not run either.
class uiContext {
public:
    // GUI thread. With an owner the context ends when the owner is destroyed; without one, on end().
    static std::shared_ptr<uiContext> make(QObject* owner = nullptr);
    ~uiContext();
    uiContext(const uiContext&) = delete;
    uiContext& operator=(const uiContext&) = delete;
    // Ends the context now, dropping what was queued on it. GUI thread.
    void end();
    bool ended() const;
    // The object the hand-backs are queued on, for timers of the same life; null once ended. GUI thread.
    QObject* object() const;

private:
    uiContext() = default;
    friend void handBack(const std::shared_ptr<uiContext>& to, std::function<void()> fn);
    mutable std::mutex mu;
    QObject* obj = nullptr;
    bool owned = false;  // made without an owner
};
using uiContextPtr = std::shared_ptr<uiContext>;

// The one way back from a worker: fn runs later on the GUI thread, unless its context has ended by then
// (or the window application's event loop has). A dropped fn is still destroyed on the GUI thread while
// the loop runs, so what it holds last (a page's record) goes there. Any thread.
void handBack(const uiContextPtr& to, std::function<void()> fn);

// The main window: its close intercept runs the record's close action first, then ends the event
// loop, whatever other top-level window is still shown.
class mainWindow : public QMainWindow {
public:
    std::function<void()> onClose;
    bool skipCloseAction = false;  // set by a self-update, which quits without saving the window state

protected:
    void closeEvent(QCloseEvent* e) override;
};

// The endless progress bar of the status line: a short segment running along a thin track.
class spinnerBar : public QWidget {
public:
    spinnerBar();
    void start();
    void stop();
    bool running() const;
    QSize sizeHint() const override { return {64, 4}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVariantAnimation* anim;
};

struct guiApp {
    QApplication* app = nullptr;
    QPointer<mainWindow> win;
    // The window's own hand-backs: they end with the main window.
    uiContextPtr ctx;
    std::vector<std::string> dirs;
    // What the last full read found of each registered folder, in the registry's order, and the configured
    // groups it saw: a save of one project's settings brings only that project's rows up to date.
    std::vector<projectMeta> records;
    std::vector<std::string> groupsRead;
    std::vector<std::string> visible;
    QPointer<QLineEdit> search;
    QPointer<sidebarTree> tree;
    std::shared_ptr<const projectTreeModel> treeModel;
    bool treeOpened = false;
    QPointer<QLabel> count;
    QPointer<QLabel> status;
    QPointer<spinnerBar> spinner;
    int busyCount = 0;  // the jobs that turned the spinner on and have not turned it off yet
    QPointer<QTabWidget> workspace;
    // Keyed by the tab's item widget; holds exactly the tabs present in the workspace.
    std::map<QWidget*, std::shared_ptr<workspaceTab>> tabs;
    QPointer<QPushButton> navStart, navList, navContest;
    std::string mode = "start";
    std::string selected;
    std::string selectedGroup;
    std::shared_ptr<projectPage> page;
    std::shared_ptr<contestPage> contest;
    bool startMaximized = false;
    bool maximized = false;
    QSizeF windowedSize;
    QPointer<QWidget> sheet;
    QPointer<QWidget> sheetBase;
    std::function<void()> sheetRestore;
    // The window's typed-key handler; a sheet replaces it while it is open.
    keyHandler onKey;
};

// Runs fn on the GUI thread bound to the application: queued when the window application exists, dropped
// once its event loop has ended, and run at once on the calling thread when there never was one. Work
// of a page or the window hands back with handBack to its own context instead.
void ui(std::function<void()> fn);
// The window application's life as ui sees it: begun when the record is built, ended with the loop.
void uiBegin();
void uiEnd();
// Runs the event loop until the main window closes; ui drops everything afterwards.
int runEventLoop(QApplication& app);

// The spinner counts: it shows while some job that turned it on has not turned it off; an off without
// a matching on never goes below none. The status line shows the text on every call.
void busy(guiApp& g, bool on, const std::string& text);
void setStatus(guiApp* g, const std::string& text);
inline void setStatus(guiApp& g, const std::string& text) { setStatus(&g, text); }
void showInfo(guiApp* g, const std::string& title, const std::string& text);
inline void showInfo(guiApp& g, const std::string& title, const std::string& text) { showInfo(&g, title, text); }
// Nothing for no error.
void showError(guiApp* g, const Error* err);
inline void showError(guiApp& g, const Error& err) { showError(&g, &err); }
inline void showError(guiApp& g, const Status& s) { showError(&g, s ? nullptr : &s.error()); }

// The toolkit's confirmation dialog on the main window for a destructive step: the callback gets true for
// the confirm button, styled as danger; Cancel is the default, so Enter and Escape answer no. An empty
// confirm text gives the toolkit's "Yes". Without a window the answer is no.
void showConfirm(guiApp& g, const std::string& title, const std::string& text, const std::string& confirmText,
                 std::function<void(bool)> callback);
// The same for a harmless offer (open what was just written): the confirm button is the primary one and
// the default; Escape answers no.
void showQuestion(guiApp& g, const std::string& title, const std::string& text, const std::string& confirmText,
                  std::function<void(bool)> callback);
// A window-modal dialog on the main window over the content, with one dismiss button (none when the text
// is empty); it deletes itself when closed. Null without a window.
QDialog* showCustomDialog(guiApp& g, const std::string& title, const std::string& dismissText, QWidget* content);

// Exports on a job of the window; the outcome comes back to the status line or an error dialog. Window
// close waits for it, so the file is the old one or the whole new one.
void runExport(guiApp& g, const std::string& busyText, std::function<Result<std::string>()> exportFn);

// The statement itself, or the italic placeholder when it holds nothing but white space.
std::string stmtPreviewText(const std::string& markdown);

// The program's name as started and the running executable; the window-mode copy and the desktop
// entries are found from them.
void setProgramPaths(const std::string& argv0, const std::string& exe);
const std::string& programArgv0();
// The running executable with links resolved; argv[0] when it cannot be found.
std::string selfExe();

}  // namespace mrw
