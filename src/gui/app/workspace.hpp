#pragma once
// The workspace: one closable document tab per page, at most one per kind and id.
#include <QPointer>
#include <memory>
#include <string>

#include "gui/kit/frame.hpp"
#include "gui/kit/tab_body.hpp"

class QTabWidget;
class QWidget;

namespace mrw {

struct guiApp;

// One tab of the workspace: its body, asked for all that depends on what the tab shows, and the tab's
// own state.
struct workspaceTab {
    std::string id;     // the project or contest folder; empty for the single tabs
    std::string title;  // as shown on the tab
    QPointer<QWidget> item;     // the tab's own widget in the workspace; it holds the content
    QPointer<QWidget> content;  // the body's widget, shown in the item
    std::shared_ptr<tabBody> body;

    std::string kind() const { return body ? body->tabKind() : std::string(); }
    // The body as a page of type T, or null when it is none.
    template <class T>
    std::shared_ptr<T> as() const {
        return std::dynamic_pointer_cast<T>(body);
    }
};

QTabWidget* newWorkspace(guiApp& g);
// Opens a tab over body, selected and activated.
std::shared_ptr<workspaceTab> addWorkspaceTab(guiApp& g, const std::string& id, std::shared_ptr<tabBody> body);
std::shared_ptr<workspaceTab> findWorkspaceTab(guiApp& g, const std::string& kind, const std::string& id);
// Puts a new body into an open tab, the old body's widget deleted; title, icon and selection stay.
void replaceTabBody(workspaceTab& t, std::shared_ptr<tabBody> body);
// A single tab (start, projects, contests) shows content, its page built again, in place of the old.
void replaceTabContent(workspaceTab& t, QWidget* content);
// Gives an open tab a new title, in its record and on its tab.
void retitleTab(guiApp& g, workspaceTab& t, const std::string& title);

void showStartHere(guiApp& g);
void showProjectList(guiApp& g);
void showProject(guiApp& g, const std::string& dir);
// Selects the contest's open tab, or opens one over the contest as read from its folder now.
void showContest(guiApp& g, const std::string& dir);
void activateWorkspaceTab(guiApp& g, workspaceTab& t);
void closeWorkspaceTab(guiApp& g, QWidget* item);
void closeProjectTab(guiApp& g, const std::string& dir);
void closeContestTab(guiApp& g, const std::string& dir);
void openProjectByDir(guiApp& g, const std::string& dir);

}  // namespace mrw
