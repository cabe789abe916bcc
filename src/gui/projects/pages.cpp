#include "gui/projects/pages.hpp"

#include <QLabel>
#include <QPlainTextEdit>

#include "base/i18n.hpp"
#include "gui/shell/gui_widgets.hpp"

namespace mrw {

namespace {

QWidget* emptyPage() {
    auto* w = new QWidget;
    w->setObjectName("emptyPage");
    return w;
}

template <class P>
std::shared_ptr<P> emptyPageOf(projectPage* pg) {
    auto p = std::make_shared<P>();
    p->pg = pg;
    p->content = emptyPage();
    return p;
}

}  // namespace

// The pages' own screens are not built yet: the container, its tabs, keys and stop flags are.

void judgePage::run() {}
void judgePage::compileOnly() {}
void judgePage::stop() {
    cancel.store(true);
    if (status) status->setText(trq("正在停止 ..."));
}
void stressPage::stop() {
    cancel.store(true);
    if (status) status->setText(trq("正在停止 ..."));
}

std::shared_ptr<judgePage> newJudgePage(projectPage* pg) { return emptyPageOf<judgePage>(pg); }
std::shared_ptr<stressPage> newStressPage(projectPage* pg) { return emptyPageOf<stressPage>(pg); }

void batchJudgeDialog(guiApp&) {}

}  // namespace mrw
