#pragma once
// Document tabs that close.
#include <QTabWidget>

namespace mrw {

// A tab container whose every tab carries a close button drawn from the bundled icon, as the theme's
// style sheet draws the toolkit's own: those take their image through the image-format and icon-engine
// plugins, which the window's first show would load for that one small icon. A press of a tab's button
// asks to close that tab (tabCloseRequested), as the toolkit's does.
class closableTabs : public QTabWidget {
public:
    closableTabs();

protected:
    void tabInserted(int index) override;
};

}  // namespace mrw
