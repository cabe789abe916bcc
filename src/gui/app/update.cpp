/*
 * Looks for a newer release, offers it, and downloads and installs it. The check and the
 * installation run as jobs, and whatever touches widgets goes through handBack. A newer version
 * leads from the check to the prompt, whose button starts the update run, and a successful run
 * closes the application. Dialogs can vanish while a job works, so jobs keep them as QPointers
 * that are tested inside the hand-back.
 */
#include "gui/app/update.hpp"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>


#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/text.hpp"
#include "base/version.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/jobs.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"
#include "update/update.hpp"

namespace mrw {

namespace {

// What a hand-back needs of the application: the record, reached only through the window's context.
struct appRef {
    // Workers only copy this pointer; it is dereferenced inside hand-backs made through ctx.
    guiApp* g = nullptr;
    uiContextPtr ctx;
};

std::atomic<int> pending{0};

// One piece of work, pending while a copy lives: its worker holds one and its last hand-back another.
std::shared_ptr<void> pendingWork() {
    pending.fetch_add(1);
    // The pointer is null but the deleter still runs when the last copy goes. Copies share one
    // count, so a job and its hand-back together add 1.
    return std::shared_ptr<void>(nullptr, [](void*) { pending.fetch_sub(1); });
}

std::mutex openerMu;
std::function<void(const std::string&)> testOpener;

void openAddress(const std::string& url) {
    std::function<void(const std::string&)> opener;
    {
        std::lock_guard lk(openerMu);
        // Copied under the lock and called after it is released, so an opener may itself call
        // setUpdateLinkOpenerForTests without a deadlock.
        opener = testOpener;
    }
    if (opener) opener(url);
    else QDesktopServices::openUrl(QUrl(qstr(url)));
}

bool isHttpsAddress(const std::string& link) {
    QUrl u(qstr(link), QUrl::StrictMode);
    // QUrl lower-cases the scheme, so an upper-case HTTPS passes too; an address without a host
    // does not.
    return u.isValid() && u.scheme() == "https" && !u.host().isEmpty();
}

// The run's dialog has no button and cannot be closed by the user: the run ends it.
class unclosable : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Close) {
            // Ignoring the event tells Qt the close is refused; returning true keeps the dialog
            // from handling it.
            e->ignore();
            return true;
        }
        // QDialog would reject itself on Escape, which needs no Close event, so the key is
        // swallowed separately.
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) return true;
        return QObject::eventFilter(o, e);
    }
};

// Hiding sends no Close event for the filter to refuse. Deletion is deferred because the caller
// can be a click handler of a button inside this dialog.
void dismiss(const QPointer<QDialog>& d) {
    if (!d) return;
    d->hide();
    d->deleteLater();
}

}  // namespace

int pendingUpdateWork() { return pending.load(); }

void setUpdateLinkOpenerForTests(std::function<void(const std::string&)> opener) {
    std::lock_guard lk(openerMu);
    testOpener = std::move(opener);
}

std::string updatePromptLinkTarget(const std::string& link) {
    if (!uiLangIsEnglish()) return homeURL();
    std::string l = trimSpace(link);
    return isHttpsAddress(l) ? l : releasesPageURL();
}

void checkForUpdates(guiApp& g, bool report) {
    if (report) setStatus(g, tr("正在检查更新 ..."));
    appRef ref{&g, g.ctx};
    // pendingWork is evaluated here, before the job starts, so the work already counts when this
    // function returns.
    startJob([ref, report, work = pendingWork()] {
        updateCheck got = fetchLatestUpdate();
        handBack(ref.ctx, [ref, report, got, work] {
            guiApp& app = *ref.g;
            // An empty version means the check failed, which a silent check keeps to itself.
            if (got.Version.empty()) {
                if (report) showError(app, Error{tr("检查更新失败，请稍后再试")});
            } else if (isNewerVersion(got.Version, mrwVersion)) {
                setStatus(app, sfmt(tr("发现新版本 %s（当前 %s），建议立即更新"), got.Version, mrwVersion));
                showUpdatePrompt(app, got.Version, got.Link);
            } else if (report) {
                showInfo(app, tr("检查更新"), sfmt(tr("当前已是最新版本 %s。"), mrwVersion));
            }
        });
    });
}

void showUpdatePrompt(guiApp& g, const std::string& tag, const std::string& link) {
    if (!g.win) return;
    auto* content = new QWidget;
    content->setMinimumWidth(380);
    QLabel* text = hint(sfmt(tr("发现新版本 %s（当前 %s），建议立即更新。"), tag, mrwVersion));
    text->setObjectName("updatePromptText");
    // No handler yet: it needs the dialog, which exists only after showCustomDialog, and is
    // connected at the end.
    QPushButton* now = actionButton(tr("立即更新"), "download", importance::high, nullptr);
    now->setObjectName("updateNow");

    std::string target = updatePromptLinkTarget(link);
    std::string label = uiLangIsEnglish() ? tr("打开发布页") : tr("打开主页");
    // The href is only a placeholder that makes the text a link; the handler below opens the
    // captured target.
    auto* hyperlink = new QLabel(QString("<a href=\"#\" style=\"color:%1; text-decoration:none\">%2</a>")
                                     .arg(themeColor("primary").name(), qstr(label).toHtmlEscaped()));
    hyperlink->setObjectName("updateLink");
    hyperlink->setTextFormat(Qt::RichText);
    hyperlink->setCursor(Qt::PointingHandCursor);
    hyperlink->setToolTip(qstr(target));
    QObject::connect(hyperlink, &QLabel::linkActivated, hyperlink, [target] { openAddress(target); });
    column(content, 14, {text, {now, 0, Qt::AlignLeft}, {hyperlink, 0, Qt::AlignLeft}})->setContentsMargins(8, 8, 8, 4);

    QDialog* d = showCustomDialog(g, tr("发现新版本"), tr("关闭"), content);
    if (!d) return;
    d->setObjectName("updatePrompt");
    QPointer<QDialog> dp(d);
    guiApp* gp = &g;
    QObject::connect(now, &QPushButton::clicked, d, [dp, gp, tag, link] {
        dismiss(dp);
        startUpdate(*gp, tag, link);
    });
}

void startUpdate(guiApp& g, const std::string& tag, const std::string& link) {
    (void)link;  // the archive comes from the release download address, never from the link
    // Tested before any dialog opens, so this error appears on its own.
    auto exe = currentUpdateExecutable();
    if (!exe) {
        showError(g, exe.error());
        return;
    }
    if (!g.win) return;
    auto* content = new QWidget;
    content->setMinimumWidth(380);
    QLabel* label = hint(tr("准备下载更新 ..."));
    label->setObjectName("updateProgressText");
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    fractionBar* bar = newFractionBar();
    bar->setObjectName("updateProgressBar");
    column(content, 10, {label, bar})->setContentsMargins(8, 8, 8, 8);

    QDialog* d = showCustomDialog(g, tr("更新 Marrow"), "", content);
    if (!d) return;
    d->setObjectName("updateProgress");
    // The dialog is the filter's parent and deletes it.
    d->installEventFilter(new unclosable(d));

    appRef ref{&g, g.ctx};
    QPointer<QDialog> dp(d);
    QPointer<QLabel> lp(label);
    QPointer<fractionBar> bp(bar);
    startJob([ref, dp, lp, bp, tag, work = pendingWork()] {
        using clock = std::chrono::steady_clock;
        // progress holds this by reference, so it may be called only while this job function runs.
        std::optional<clock::time_point> last;  // of the last report handed back; this thread's own
        auto progress = [&last, ref, lp, bp](int64_t done, int64_t total) {
            clock::time_point now = clock::now();
            // At most one report per 100 ms is handed back. With reports at 0, 60 and 110 ms, the
            // first passes because last is empty, the second is dropped and the third passes.
            if (last && now - *last < std::chrono::milliseconds(100)) return;
            last = now;
            handBack(ref.ctx, [ref, lp, bp, done, total] {
                if (!lp) return;
                // Without a known total there is no fraction to divide out, so only the amount
                // received is shown.
                if (total <= 0) {
                    lp->setText(qstr(sfmt(tr("正在下载更新 ... %s"), humanSize(done))));
                    return;
                }
                if (bp) bp->advance(static_cast<double>(done) / static_cast<double>(total));
                lp->setText(qstr(sfmt(tr("正在下载更新 ... %s / %s"), humanSize(done), humanSize(total))));
            });
        };
        auto pkg = downloadAndExtractUpdate(tag, progress);
        if (!pkg) {
            // Holding work here keeps the run pending until this last hand-back has gone, though
            // the worker returns first.
            handBack(ref.ctx, [ref, dp, err = pkg.error(), work] {
                dismiss(dp);
                showError(*ref.g, Error{sfmt(tr("下载更新失败：%v"), err)});
            });
            return;
        }
        handBack(ref.ctx, [ref, lp, bp] {
            if (lp) lp->setText(qstr(tr("正在安装更新 ...")));
            // Fills the bar even when the final download report was dropped by the time limit.
            if (bp) bp->setFraction(1);
        });
        if (auto st = installUpdatePackage(*pkg); !st) {
            // Cleaned up here only after a failed installation; after a successful one the package
            // is left alone.
            pkg->cleanup();
            handBack(ref.ctx, [ref, dp, err = st.error(), work] {
                dismiss(dp);
                showError(*ref.g, Error{sfmt(tr("安装更新失败：%v"), err)});
            });
            return;
        }
        // update.sh waits for this process to end; the window state stays as it was.
        handBack(ref.ctx, [ref, dp, work] {
            dismiss(dp);
            if (ref.g->win) {
                // Set before close(), which delivers the close event before it returns.
                ref.g->win->skipCloseAction = true;
                ref.g->win->close();
            }
            if (ref.g->app) ref.g->app->quit();
        });
    });
}

}  // namespace mrw
