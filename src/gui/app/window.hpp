#pragma once
// The main window's frame: header, sidebar with search and project tree, workspace, status line,
// keys and maximising; and the window application's start-up.
#include <QSize>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui/kit/frame.hpp"

class QApplication;
class QKeyEvent;
class QWidget;

namespace mrw {

struct guiApp;
struct projectMeta;

extern const char* const guiAppID;  // the reverse-domain application identifier

// The window's content; built into a window already shown, it stays hidden until showContent.
void build(guiApp& g);
// Shows the window with its content, or the content of a window shown before it was built.
void showContent(guiApp& g);
QWidget* buildHeader(guiApp& g);
QWidget* buildSidebar(guiApp& g);
QWidget* buildStatusBar(guiApp& g);
QWidget* buildStartPage(guiApp& g);
// A built start page's recent entries of one folder show its name from the record.
void followStartPage(QWidget* page, const projectMeta& row);
// Reads the registry and every project's name and group again, and rebuilds the sidebar, the library and
// the start page: for changes that may reach the whole registry or the groups.
void reloadProjects(guiApp& g);
// What a fresh scan of the registered folders found (the library's): the sidebar's and the start page's
// rows of folders whose name, group or presence changed since follow it.
void followProjectScan(guiApp& g, const std::vector<projectMeta>& scanned);
// Reads every registered project's name and group again, then shows the sidebar over the search text.
void applyFilter(guiApp& g);
// The search text changed: the sidebar's rows and count follow it, and no group stays highlighted.
void searchProjects(guiApp& g);
void setNav(guiApp& g, const std::string& mode);
QWidget* missingView(guiApp& g, const std::string& dir);

bool onTypedKey(guiApp& g, QKeyEvent* e);
void registerShortcuts(guiApp& g);
void shortcutCompile(guiApp& g);
void shortcutJudge(guiApp& g);
// Ctrl+1 to Ctrl+7: the current project tab's sub-tab 0 to 6, unless a sheet is open.
void shortcutSelectTab(guiApp& g, int index);

void setMaximized(guiApp& g, bool on);
void toggleMaximized(guiApp& g);
// The window's canvas size, usable when at least 800 by 600.
std::pair<QSize, bool> screenWorkArea(QWidget* win);

// The application's names for the desktop: its identifier, name and desktop entry. No display name is
// set, since the platform would add it to every window's title.
void nameApplication();
// Builds the record and the main window: title, content, the saved state's size, the close intercept, the
// registry, the start tab and the keys; its icon comes with startedHook. beforeBuild is given the window,
// empty and at its first size, before its content is built; unless it shows the window, it is not shown.
std::unique_ptr<guiApp> newMainWindow(QApplication* app, const std::function<void(QWidget*)>& beforeBuild = {});
// Runs once the window is first painted: its icon and the search field's clear button, the window state,
// then the desktop-shortcut offer and the update check.
void startedHook(guiApp& g);
// The window application from start to close; returns the exit code.
int cmdGuiWindow(int argc, char** argv);

}  // namespace mrw
