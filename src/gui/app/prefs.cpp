/*
 * Keeps the window's size, position and maximised state in the GUI preferences, along with the
 * parent folder for new projects and whether the desktop shortcut was offered. The helpers that
 * ask for the window's state report failure until the widget has a native handle. Restoring sets
 * the size first and then the position, because the rectangle fitted to the present screens is
 * built from the resized window.
 */
#include "gui/app/prefs.hpp"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <climits>

#include "base/files.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/program_name.hpp"
#include "base/text.hpp"
#include "gui/app/shortcut.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"
#include "projects/config.hpp"

namespace mrw {

// True means the request could be made, not that anything changed: restoring a window that is not
// maximised does nothing and still returns true.
bool nativeMaximize(QWidget* win, bool on) {
    if (!win || !win->windowHandle()) return false;
    if (on) {
        win->showMaximized();
        win->raise();
        win->activateWindow();
    } else if (win->isMaximized()) {
        win->showNormal();
    }
    return true;
}

bool nativeIsMaximized(QWidget* win) { return win && win->windowHandle() && win->isMaximized(); }

std::pair<QSize, bool> workAreaSize(QWidget* win) {
    if (!win || !win->windowHandle()) return {{}, false};
    QScreen* s = win->screen() ? win->screen() : QGuiApplication::primaryScreen();
    if (!s) return {{}, false};
    return {s->availableGeometry().size(), true};
}

std::pair<QPoint, bool> nativeWindowPos(QWidget* win) {
    if (!win || !win->windowHandle()) return {{}, false};
    return {win->frameGeometry().topLeft(), true};
}

bool nativeMoveWindow(QWidget* win, int x, int y) {
    if (!win) return false;
    // The outer corner, as saved. A window just shown may not know its frame yet: a plain move would put
    // its inner corner there, and the frame one title bar higher at every start.
    if (QWindow* w = win->windowHandle()) w->setFramePosition(QPoint(x, y));
    else win->move(x, y);
    return true;
}

// An 800x600 window at (5000, 100) with one 1920x1080 screen at the origin does not overlap it, so
// x is clamped to 1920 - 800 = 1120, y stays 100, and the result is (1120, 100).
QRect placeOnScreens(const QRect& window, const std::vector<QRect>& screens) {
    if (screens.empty()) return window;
    // Enough of it to grab and move it back by hand counts as on screen.
    const int minW = std::min(window.width(), 64), minH = std::min(window.height(), 32);
    for (const QRect& s : screens) {
        QRect part = s.intersected(window);
        if (part.width() >= minW && part.height() >= minH) return window;
    }
    const QRect* nearest = &screens.front();
    long long best = LLONG_MAX;
    QPoint c = window.center();
    for (const QRect& s : screens) {
        // Distance from the window's centre to the screen's edge on each axis, 0 when the centre
        // lies within the screen's span. The squares are compared, and on a tie the earlier screen
        // wins.
        long long dx = c.x() < s.left() ? s.left() - c.x() : c.x() > s.right() ? c.x() - s.right() : 0;
        long long dy = c.y() < s.top() ? s.top() - c.y() : c.y() > s.bottom() ? c.y() - s.bottom() : 0;
        if (dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            nearest = &s;
        }
    }
    QRect r = window;
    // QRect::right() is left + width - 1, hence the + 1. The inner max keeps the upper bound from
    // falling below the lower one, which std::clamp requires; a window wider than the screen is
    // aligned to its left edge.
    int x = std::clamp(r.x(), nearest->left(), std::max(nearest->left(), nearest->right() + 1 - r.width()));
    int y = std::clamp(r.y(), nearest->top(), std::max(nearest->top(), nearest->bottom() + 1 - r.height()));
    r.moveTo(x, y);
    return r;
}

void saveWindowState(guiApp& g) {
    if (!g.win) return;
    bool maxed = nativeIsMaximized(g.win) || g.maximized;
    (void)setGuiPrefBool("gui_win_max", maxed);
    // The saved size and position stay untouched, so the last windowed geometry survives a run
    // that ends maximised.
    if (maxed) return;
    QSize s = g.win->size();
    if (s.width() > 100 && s.height() > 100) {
        g.windowedSize = QSizeF(s);
        (void)setGuiPrefInt("gui_win_w", s.width());
        (void)setGuiPrefInt("gui_win_h", s.height());
    }
    if (auto [pos, ok] = nativeWindowPos(g.win); ok) {
        (void)setGuiPrefInt("gui_win_x", pos.x());
        (void)setGuiPrefInt("gui_win_y", pos.y());
    }
}

void restoreWindowState(guiApp& g) {
    if (!g.win) return;
    int64_t w = guiPrefInt("gui_win_w", 0), h = guiPrefInt("gui_win_h", 0);
    // A missing preference reads as 0 and fails this test, which leaves the window at its present
    // size.
    if (w > 200 && h > 150) g.win->resize(int(w), int(h));
    int64_t x = guiPrefInt("gui_win_x", 0), y = guiPrefInt("gui_win_y", 0);
    // Both zero is also what missing preferences give, so it counts as no saved position.
    if (x == 0 && y == 0) return;
    // A position left from a screen that is gone would put the window where nobody sees it.
    std::vector<QRect> screens;
    for (QScreen* s : QGuiApplication::screens()) screens.push_back(s->availableGeometry());
    QRect r = placeOnScreens(QRect(int(x), int(y), g.win->frameGeometry().width(), g.win->frameGeometry().height()),
                             screens);
    nativeMoveWindow(g.win, r.x(), r.y());
}

std::string lastProjectParent() {
    // A remembered folder that no longer exists counts as none, so callers only have to test for
    // empty.
    std::string dir = trimSpace(guiPref("gui_project_parent", ""));
    return !dir.empty() && dirExists(dir) ? dir : "";
}

void rememberProjectParent(const std::string& dir) {
    if (dir.empty()) return;
    // Stored as an absolute path, so that it does not depend on the directory the next run starts
    // in.
    auto abs = absPath(dir);
    (void)setGuiPref("gui_project_parent", abs ? *abs : dir);
}

void maybeAskShortcut(guiApp& g) {
    if (guiPrefBool("gui_shortcut_asked", false)) return;
    // Started from the GUI binary with a shortcut already there, the question is settled without
    // being shown.
    if (isGuiBinary(programArgv0()) && shortcutExists()) {
        (void)setGuiPref("gui_shortcut_asked", "1");
        return;
    }
    // Without a window nothing is marked as asked, so a later call can still ask.
    if (!g.win) return;
    std::string text = tr("要不要在桌面创建一个 Marrow 快捷方式？") + "\n\n" +
                       tr("创建后双击图标即可直接打开图形界面，不必再敲命令。") + "\n" +
                       tr("以后也可以在“设置”里随时创建或删除。");
    auto* box = new QMessageBox(QMessageBox::Question, trq("创建桌面快捷方式"), qstr(text), QMessageBox::NoButton, g.win);
    box->setObjectName("shortcutOffer");
    box->setIconPixmap(logoPixmap(48, 48));
    QPushButton* yes = box->addButton(trq("创建"), QMessageBox::AcceptRole);
    box->addButton(trq("暂不创建"), QMessageBox::RejectRole);
    box->setDefaultButton(yes);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    guiApp* gp = &g;
    // finished comes however the box is closed, so declining or pressing Escape also counts as
    // asked.
    QObject::connect(box, &QMessageBox::finished, box, [gp, box, yes] {
        (void)setGuiPref("gui_shortcut_asked", "1");
        if (box->clickedButton() == yes) doCreateShortcut(*gp);
    });
    box->open();
}

void doCreateShortcut(guiApp& g) {
    auto r = createDesktopShortcut();
    if (!r) {
        setStatus(g, tr("创建快捷方式失败"));
        showError(g, r.error());
        return;
    }
    setStatus(g, tr("桌面快捷方式已创建"));
    showInfo(g, tr("创建成功"), tr("已在桌面创建快捷方式：") + "\n" + *r + "\n\n" + tr("双击即可打开图形界面。"));
}

}  // namespace mrw
