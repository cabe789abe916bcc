#include "gui/contests/gui_contest_list.hpp"

#include <QWidget>

namespace mrw {

// The contest list's screen is not built yet.
QWidget* buildContestList(guiApp&) {
    auto* w = new QWidget;
    w->setObjectName("emptyPage");
    return w;
}

}  // namespace mrw
