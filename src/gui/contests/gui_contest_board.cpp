// The standings board of a contest tab. Until the standings are built it shows the placeholder of a
// contest without a result.
#include <QLabel>
#include <QVBoxLayout>

#include "base/i18n.hpp"
#include "gui/contests/gui_contest.hpp"
#include "gui/shell/gui_theme.hpp"
#include "gui/shell/gui_widgets.hpp"

namespace mrw {

QWidget* contestPage::buildBoard() {
    float pad = themeSize("padding");
    auto* w = new QWidget;
    w->setObjectName("contestBoard");
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(int(pad));
    v->addWidget(spacerH(pad));
    QLabel* head = strong(tr("尚未评测"));
    head->setAlignment(Qt::AlignCenter);
    v->addWidget(inset(pad, pad, pad, pad, head));
    QLabel* note = wrappedCaption(tr("还没有评测结果。"));
    note->setAlignment(Qt::AlignCenter);
    v->addWidget(inset(pad, pad, pad, pad, note));
    v->addStretch(1);
    return w;
}

void contestPage::showExportMenu() {}
void contestPage::copyRanking() {}

}  // namespace mrw
