#pragma once
// What the workspace asks of a tab's content. The project and contest pages are tab bodies, and so are
// the single tabs and the placeholders shown before a page exists; the workspace holds a tab's body and
// calls it, whatever it is.
#include <QIcon>
#include <string>

class QWidget;

namespace mrw {

struct guiApp;

struct tabBody {
    virtual ~tabBody() = default;
    // "start", "projects", "contests", "project" or "contest"; the workspace has at most one tab of a
    // kind and an id.
    virtual std::string tabKind() const = 0;
    // The widget the tab shows; the tab holds it from when the body is placed.
    virtual QWidget* tabWidget() const = 0;
    // The title and icon the tab opens with.
    virtual std::string tabTitle() const = 0;
    virtual QIcon tabIcon() const = 0;
    // The tab's hover text; empty: the tab's title, whenever it changes.
    virtual std::string tabToolTip() const { return {}; }
    // The tab became the selected one, under the title it shows. The window's page and contest are
    // cleared first; the body sets them when it is one, and the window's mode, selection and status.
    virtual void tabActivated(guiApp& g, const std::string& title) = 0;
    // Asked before the tab closes; false refuses, and the tab stays open as it was.
    virtual bool tabMayClose() { return true; }
    // The tab has left the workspace (or the window closes): pending edits are written, running work
    // is told to stop and the body's hand-backs end.
    virtual void tabClosed() {}
};

}  // namespace mrw
