#include "gui/contests/gui_contest_editor.hpp"

#include <QWidget>

namespace mrw {

// The editor's form is not built yet: the tab shows an empty page.
std::shared_ptr<contestEditor> newContestEditor(contestPage* page) {
    auto e = std::make_shared<contestEditor>();
    e->page = page;
    auto* w = new QWidget;
    w->setObjectName("contestEditor");
    e->content = w;
    return e;
}

void contestEditor::reload() {}
void contestEditor::refreshSummary() {}
void contestEditor::refreshTestHints() {}

}  // namespace mrw
