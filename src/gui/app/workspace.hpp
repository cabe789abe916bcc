#pragma once
// The workspace: one closable document tab per page, at most one per kind and id.
#include <QIcon>
#include <QPointer>
#include <memory>
#include <string>

#include "gui/kit/frame.hpp"

class QTabWidget;
class QWidget;

namespace mrw {

struct guiApp;
struct projectPage;
struct contestPage;

struct workspaceTab {
    std::string kind;  // "start", "projects", "contests", "project" or "contest"
    std::string id;    // the project or contest folder; empty for the single tabs
    std::string title;
    QPointer<QWidget> item;     // the tab's own widget in the workspace; it holds the content
    QPointer<QWidget> content;  // the page shown
    std::shared_ptr<projectPage> page;
    std::shared_ptr<contestPage> contest;
};

QTabWidget* newWorkspace(guiApp& g);
std::shared_ptr<workspaceTab> addWorkspaceTab(guiApp& g, const std::string& kind, const std::string& id,
                                              const std::string& title, const QIcon& icon, QWidget* content,
                                              std::shared_ptr<projectPage> page,
                                              std::shared_ptr<contestPage> contest = nullptr);
std::shared_ptr<workspaceTab> findWorkspaceTab(guiApp& g, const std::string& kind, const std::string& id);
// Puts new content into an open tab's item, the old content deleted.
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
