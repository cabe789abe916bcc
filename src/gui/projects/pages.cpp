/*
 * Supplies placeholder pages, each with an empty widget as its content, so that the project's tab
 * strip can add them like finished ones. Their reloads do nothing, while stop already raises the
 * submit page's cancel flag.
 */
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
void overviewPage::reload() {}
void sourcePage::reload() {}
void sourcePage::reloadIfClean() {
    // Text that differs from what was loaded counts as an unsaved edit, and then the reload is
    // skipped.
    if (editor && editor->toPlainText() == loaded) reload();
}
void samplesPage::reload() {}
void submitPage::reload() {}

void submitPage::stop() {
    // Raises the flag and returns without waiting, so the status text says stopping, not stopped.
    cancel.store(true);
    if (status) status->setText(trq("正在停止等待 ..."));
}

std::shared_ptr<overviewPage> newOverviewPage(projectPage* pg) { return emptyPageOf<overviewPage>(pg); }
std::shared_ptr<sourcePage> newSourcePage(projectPage* pg) { return emptyPageOf<sourcePage>(pg); }
std::shared_ptr<statementPage> newStatementPage(projectPage* pg) { return emptyPageOf<statementPage>(pg); }
std::shared_ptr<samplesPage> newSamplesPage(projectPage* pg) { return emptyPageOf<samplesPage>(pg); }
std::shared_ptr<submitPage> newSubmitPage(projectPage* pg) { return emptyPageOf<submitPage>(pg); }

QWidget* buildProjectList(guiApp&) { return emptyPage(); }

}  // namespace mrw
