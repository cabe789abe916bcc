#pragma once
// Window state between runs (maximised, windowed size, position), the remembered parent folder of
// new projects, and the one-time offer of a desktop shortcut. Qt lends the window system's answers.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace mrw {

struct guiApp;

bool nativeMaximize(QWidget* win, bool on);
bool nativeIsMaximized(QWidget* win);
// The work area of the window's screen; invalid before the window has a screen.
std::pair<QSize, bool> workAreaSize(QWidget* win);
std::pair<QPoint, bool> nativeWindowPos(QWidget* win);
bool nativeMoveWindow(QWidget* win, int x, int y);

// A window rectangle moved onto the nearest of the screens when it lies on none of them; unchanged when
// enough of it shows on one.
QRect placeOnScreens(const QRect& window, const std::vector<QRect>& screens);

void saveWindowState(guiApp& g);
void restoreWindowState(guiApp& g);
std::string lastProjectParent();
void rememberProjectParent(const std::string& dir);
void maybeAskShortcut(guiApp& g);
void doCreateShortcut(guiApp& g);

}  // namespace mrw
