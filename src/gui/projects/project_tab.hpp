#pragma once
// The project tab container: seven sub-tabs over the pages of one open project. It owns their life:
// a closed tab is closed for ever, and work handed back to it afterwards does nothing.
#include <QPointer>
#include <atomic>
#include <memory>
#include <string>

#include "base/error.hpp"
#include "gui/kit/tab_body.hpp"
#include "gui/projects/pages.hpp"
#include "projects/project.hpp"

class QTabWidget;
class QWidget;

namespace mrw {

struct guiApp;
struct terminalEditorPage;
class uiContext;

struct projectPage : tabBody, std::enable_shared_from_this<projectPage> {
    guiApp* g = nullptr;
    project p;
    std::atomic<bool> closed{false};
    // The page's hand-backs: ended when the page closes, so nothing queued for it runs afterwards.
    std::shared_ptr<uiContext> ctx;
    QPointer<QWidget> content;
    QPointer<QTabWidget> tabs;
    std::shared_ptr<overviewPage> overview;
    std::shared_ptr<sourcePage> source;
    std::shared_ptr<statementPage> stmt;
    std::shared_ptr<samplesPage> samples;
    std::shared_ptr<judgePage> judge;
    std::shared_ptr<stressPage> stress;
    std::shared_ptr<submitPage> submit;
    QPointer<QWidget> sourceItem;
    std::shared_ptr<terminalEditorPage> editor;  // the terminal editor, while its tab exists
    QPointer<QWidget> editorItem;                // its tab

    void selectTab(int index);
    // Marks the tab closed and ends its hand-backs first, then stops its pages.
    void close();
    void stop();
    void refresh();
    // The project's tab is in view again: its overview, when shown, takes in changes made elsewhere.
    void shownAgain();
    bool alive() const { return !closed.load(); }
    // With gui_editor_terminal off the outside editor; else the terminal-editor tab, selected and started.
    Status openEditor();
    // The terminal-editor tab, built and appended when there is none.
    QWidget* ensureEditorTab();
    // Removes the terminal-editor tab and ends its shell, then selects the source tab.
    void closeEditorTab();

    // The page as the body of its workspace tab.
    std::string tabKind() const override { return "project"; }
    QWidget* tabWidget() const override { return content; }
    std::string tabTitle() const override { return p.Name; }
    QIcon tabIcon() const override;
    std::string tabToolTip() const override;
    void tabActivated(guiApp& app, const std::string& title) override;
    void tabClosed() override { close(); }
};

std::shared_ptr<projectPage> newProjectPage(guiApp& g, const std::string& dir);

}  // namespace mrw
