/*
 * Carries work from any thread to the GUI thread and drives the window's status line, spinner and
 * dialogs. The phase guarded by uiMu decides whether posted work is still accepted: runEventLoop
 * sets it around the loop, and ui and handBack check it before queueing. handBack also checks its
 * context, taking uiMu first and the context's mutex second, an order that must stay the same
 * everywhere. The dialogs open without blocking and answer through callbacks. runExport joins
 * these parts: spinner on, work on a job, outcome handed back to the window's context.
 */
#include "gui/kit/gui.hpp"

#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QVariantAnimation>
#include <mutex>
#include <thread>

#include "base/i18n.hpp"
#include "base/text.hpp"
#include "gui/kit/jobs.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/toolkit_text.hpp"
#include "gui/kit/widgets.hpp"
#include "platform/output.hpp"

namespace mrw {

void mainWindow::closeEvent(QCloseEvent* e) {
    if (!skipCloseAction && onClose) onClose();
    e->accept();
    // quit only asks the loop to exit, so the handling of this event still finishes first.
    QCoreApplication::quit();
}

// The animation runs from 0 to 1 every 1.1 seconds until stopped; each change only schedules a
// repaint, and paintEvent reads the current value itself.
spinnerBar::spinnerBar() : anim(new QVariantAnimation(this)) {
    setFixedSize(64, 4);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->setDuration(1100);
    anim->setLoopCount(-1);
    connect(anim, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void spinnerBar::start() { anim->start(); }
void spinnerBar::stop() { anim->stop(); }
bool spinnerBar::running() const { return anim->state() == QAbstractAnimation::Running; }

void spinnerBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(themeColor("separator"));
    p.drawRoundedRect(QRectF(rect()), 2, 2);
    double t = anim->currentValue().toDouble();
    // The segment starts fully left of the track and ends fully right of it, so the jump back at
    // each loop is not seen. At width 64 it is 25.6 wide: x is -25.6 at t = 0, 19.2 (centred) at
    // 0.5 and 64 at 1.
    double seg = width() * 0.4, x = -seg + (width() + seg) * t;
    p.setClipRect(rect());
    p.setBrush(themeColor("primary"));
    p.drawRoundedRect(QRectF(x, 0, seg, height()), 2, 2);
}

namespace {

// Guards phase. Posting happens while it is held, so the phase cannot turn to ended between the
// check and the queueing.
std::mutex uiMu;
enum class uiPhase { none, running, ended };
uiPhase phase = uiPhase::none;

std::string& argv0Store() {
    static std::string s = "mrw";
    return s;
}
// Empty until setProgramPaths fills it, which makes selfExe ask the system instead.
std::string& exeStore() {
    static std::string s;
    return s;
}

}  // namespace

void ui(std::function<void()> fn) {
    std::unique_lock lock(uiMu);
    if (phase == uiPhase::ended || !fn) return;
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // Queued even when called on the GUI thread, so fn never runs inside this call.
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
        return;
    }
    // fn may call ui or handBack, which lock the same non-recursive mutex; running it with the
    // lock held would deadlock.
    lock.unlock();
    fn();
}

std::shared_ptr<uiContext> uiContext::make(QObject* owner) {
    std::shared_ptr<uiContext> c(new uiContext);
    c->obj = new QObject(owner);
    c->owned = owner == nullptr;
    // Runs inside the object's destruction, before Qt removes what was queued on it: a worker posting
    // meanwhile holds the mutex, and every later one finds the object gone.
    std::weak_ptr<uiContext> weak = c;
    // The handler holds the context weakly: the connection does not keep it alive, and a context
    // already gone needs no update.
    QObject::connect(c->obj, &QObject::destroyed, [weak] {
        if (auto ctx = weak.lock()) {
            std::lock_guard lock(ctx->mu);
            ctx->obj = nullptr;
        }
    });
    return c;
}

uiContext::~uiContext() {
    // An owned context its owner never ended: the object goes on its own thread.
    std::lock_guard lock(mu);
    // The last hold may be let go on a worker, where deleting the object directly would be wrong.
    // An object made with an owner is left to that owner.
    if (owned && obj) obj->deleteLater();
}

// The pointer is cleared under the lock but deleted after it, because the destroyed handler set in
// make locks the same mutex. A second call finds null and does nothing.
void uiContext::end() {
    QObject* o = nullptr;
    {
        std::lock_guard lock(mu);
        o = obj;
        obj = nullptr;
    }
    delete o;  // Qt drops what was queued on it
}

// For a worker the answer may be outdated as soon as it returns; handBack makes its own check
// under the lock.
bool uiContext::ended() const {
    std::lock_guard lock(mu);
    return obj == nullptr;
}

QObject* uiContext::object() const {
    std::lock_guard lock(mu);
    return obj;
}

void handBack(const uiContextPtr& to, std::function<void()> fn) {
    std::function<void()> dropped;  // destroyed outside the locks: it may hand back itself
    {
        std::unique_lock phaseLock(uiMu);
        if (!fn) return;
        if (phase == uiPhase::ended) {
            dropped = std::move(fn);
        } else {
            // Held across the post, so the object's destruction waits in its destroyed handler
            // until the call is queued. Without a context this lock is empty and fn takes the path
            // that does not run it.
            std::unique_lock lock(to ? std::unique_lock(to->mu) : std::unique_lock<std::mutex>());
            if (to && to->obj) {
                QMetaObject::invokeMethod(to->obj, std::move(fn), Qt::QueuedConnection);
            } else if (QCoreApplication* app = QCoreApplication::instance()) {
                // Not run, but let go on the GUI thread: it may hold the last hold on a page's record.
                QMetaObject::invokeMethod(app, [gone = std::move(fn)] {}, Qt::QueuedConnection);
            } else {
                dropped = std::move(fn);
            }
        }
    }
}

void uiBegin() {
    std::lock_guard lock(uiMu);
    phase = uiPhase::running;
}

// Waits for a post in progress; later ones see ended and queue nothing.
void uiEnd() {
    std::lock_guard lock(uiMu);
    phase = uiPhase::ended;
}

int runEventLoop(QApplication& app) {
    uiBegin();
    int code = app.exec();
    uiEnd();
    return code;
}

void busy(guiApp& g, bool on, const std::string& text) {
    if (!g.spinner) return;
    // Two jobs turning it on give 2, and the first to finish leaves 1, so the spinner keeps
    // running. An off at 0 stays at 0.
    if (on) g.busyCount++;
    else if (g.busyCount > 0) g.busyCount--;
    if (g.busyCount > 0) {
        g.spinner->show();
        g.spinner->start();
    } else {
        g.spinner->stop();
        g.spinner->hide();
    }
    if (g.status) g.status->setText(qstr(text));
}

void setStatus(guiApp* g, const std::string& text) {
    if (g && g->status) g->status->setText(qstr(text));
}

namespace {

void messageBox(QWidget* parent, QMessageBox::Icon icon, const std::string& title, const std::string& text) {
    auto* box = new QMessageBox(icon, qstr(title), qstr(text), QMessageBox::NoButton, parent);
    // Texts carry names from outside (files, players): one that looks like HTML is never rendered as
    // such, which would load the images it names.
    box->setTextFormat(Qt::PlainText);
    // The window's own icons: the style's stock ones do not match the theme.
    bool error = icon == QMessageBox::Critical;
    box->setIconPixmap(themeIcon(error ? "warning" : "info", themeColor(error ? "error" : "primary")).pixmap(40, 40));
    // The button is added by hand so that its label comes from toolkitText.
    box->addButton(qstr(toolkitText("OK")), QMessageBox::AcceptRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

}  // namespace

void showInfo(guiApp* g, const std::string& title, const std::string& text) {
    if (!g || !g->win) {
        writeErr(title + ": " + text + "\n");
        return;
    }
    messageBox(g->win, QMessageBox::Information, title, text);
}

void showError(guiApp* g, const Error* err) {
    if (!err) return;
    if (!g || !g->win) {
        writeErr(tr("错误：") + " " + err->Message + "\n");
        return;
    }
    messageBox(g->win, QMessageBox::Critical, toolkitText("Error"), err->Message);
}

namespace {

// Shared by showConfirm and showQuestion. With a window it returns before the user answers;
// without one the callback gets false before it returns.
void askBox(guiApp& g, const std::string& title, const std::string& text, const std::string& confirmText,
            bool destructive, std::function<void(bool)> callback) {
    if (!g.win) {
        if (callback) callback(false);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Question, qstr(title), qstr(text), QMessageBox::NoButton, g.win);
    box->setTextFormat(Qt::PlainText);
    box->setIconPixmap(destructive ? themeIcon("warning", themeColor("warning")).pixmap(40, 40)
                                   : themeIcon("info", themeColor("primary")).pixmap(40, 40));
    QPushButton* yes =
        box->addButton(qstr(confirmText.empty() ? toolkitText("Yes") : confirmText), QMessageBox::AcceptRole);
    setButtonImportance(yes, destructive ? importance::danger : importance::high);
    QPushButton* no = box->addButton(qstr(toolkitText("Cancel")), QMessageBox::RejectRole);
    box->setEscapeButton(no);
    // A destructive step: Enter, Escape and a stray Space all keep things as they are.
    QPushButton* first = destructive ? no : yes;
    box->setDefaultButton(first);
    first->setFocus();
    box->setObjectName("confirmDialog");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QObject::connect(box, &QMessageBox::finished, box, [box, yes, callback = std::move(callback)] {
        // Comparing the button makes everything but the confirm button a no, Escape included.
        bool ok = box->clickedButton() == yes;
        if (callback) callback(ok);
    });
    box->open();
}

}  // namespace

void showConfirm(guiApp& g, const std::string& title, const std::string& text, const std::string& confirmText,
                 std::function<void(bool)> callback) {
    askBox(g, title, text, confirmText, true, std::move(callback));
}

void showQuestion(guiApp& g, const std::string& title, const std::string& text, const std::string& confirmText,
                  std::function<void(bool)> callback) {
    askBox(g, title, text, confirmText, false, std::move(callback));
}

// Takes over content: the layout makes it a child of the dialog, and without a window it is
// deleted here. The returned pointer dangles once the dialog closes, so a caller that keeps it
// should hold it in a QPointer.
QDialog* showCustomDialog(guiApp& g, const std::string& title, const std::string& dismissText, QWidget* content) {
    if (!g.win) {
        delete content;
        return nullptr;
    }
    auto* d = new QDialog(g.win);
    d->setObjectName("customDialog");
    d->setWindowTitle(qstr(title));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowModality(Qt::WindowModal);
    auto* v = new QVBoxLayout(d);
    if (content) v->addWidget(content, 1);
    if (!dismissText.empty()) {
        auto* buttons = new QDialogButtonBox;
        QPushButton* close = buttons->addButton(qstr(dismissText), QDialogButtonBox::RejectRole);
        close->setObjectName("dialogDismiss");
        QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
        v->addWidget(buttons);
    }
    d->open();
    return d;
}

void runExport(guiApp& g, const std::string& busyText, std::function<Result<std::string>()> exportFn) {
    busy(g, true, busyText);
    guiApp* gp = &g;
    uiContextPtr ctx = g.ctx;
    // The job gets its own copy of the context and does not touch the record; gp is used only in
    // the handed-back function, which runs on the GUI thread while the context lives.
    startJob([gp, ctx, exportFn = std::move(exportFn)] {
        Result<std::string> r = exportFn ? exportFn() : fail("no export");
        handBack(ctx, [gp, r = std::move(r)] {
            if (!r) {
                busy(*gp, false, tr("导出失败"));
                showError(*gp, r.error());
                return;
            }
            // Each outcome turns the spinner off exactly once, matching the on above. The text set
            // here is replaced at once by the one with the path.
            busy(*gp, false, tr("数据包已导出"));
            setStatus(*gp, tr("数据包已导出：") + *r);
        });
    });
}

std::string stmtPreviewText(const std::string& markdown) {
    // Trimming serves only the test: "  # A" comes back with its leading spaces, while " \n" gives
    // the placeholder.
    if (!trimSpace(markdown).empty()) return markdown;
    return tr("_（还没有题面，点“编辑题面”填写 Markdown 源码）_");
}

// The stores have no lock, so this must run before other threads read them.
void setProgramPaths(const std::string& argv0, const std::string& exe) {
    argv0Store() = argv0;
    exeStore() = exe;
}

const std::string& programArgv0() { return argv0Store(); }

std::string selfExe() {
    if (!exeStore().empty()) return exeStore();
    char buf[4096];
    // readlink writes no terminating zero, so the string is built from the returned length; a
    // failure or an empty result falls back to argv[0].
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return argv0Store();
    return std::string(buf, size_t(n));
}

}  // namespace mrw
