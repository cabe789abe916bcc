/*
 * Builds the tab of an open project and runs its life. The pages are made first, then a tab strip
 * over their content widgets, whose currentChanged handler brings the page coming into view up to
 * date. That handler holds the record weakly and checks alive(), which close turns false for good
 * before it ends the context and stops the pages. Widgets are held by QPointer, since Qt may
 * delete them before the record goes.
 */
#include "gui/projects/project_tab.hpp"

#include <QTabWidget>

#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/outside.hpp"
#include "gui/kit/terminal_widget.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"
#include "gui/projects/terminal_editor.hpp"
#include "projects/config.hpp"

namespace mrw {

void projectPage::selectTab(int index) {
    if (tabs && index >= 0 && index < tabs->count()) tabs->setCurrentIndex(index);
}

void projectPage::close() {
    // An edit waiting for its autosave is written while the page's widgets still hold it.
    if (overview && !closed.load()) overview->flush();
    // Set before the context ends and the pages stop, so that a callback set off by either finds
    // alive() false.
    closed.store(true);
    if (ctx) ctx->end();
    if (editor && editor->term) editor->term->close();
    stop();
}

Status projectPage::openEditor() {
    // Only the outside editor's launch can return a failure; the terminal tab's path returns
    // success.
    if (!guiPrefBool("gui_editor_terminal", false)) return launchEditor(p.Name, p.Dir);
    ensureEditorTab();
    if (tabs && editorItem) tabs->setCurrentWidget(editorItem);
    if (editor) editor->start();
    return {};
}

QWidget* projectPage::ensureEditorTab() {
    // editorItem turns null when Qt deletes the tab's widget, and the editor is then built anew.
    if (editor && editorItem) return editorItem;
    if (!tabs) return nullptr;
    editor = newTerminalEditorPage(this);
    editorItem = editor->content;
    tabs->addTab(editor->content, themeIcon("computer"), trq("终端编辑器"));
    return editorItem;
}

void projectPage::closeEditorTab() {
    if (!editor) return;
    // The members are cleared before the tab is removed, because removeTab can emit
    // currentChanged, whose handler would otherwise still find the editor. The local hold keeps
    // the page alive until its terminal is closed.
    std::shared_ptr<terminalEditorPage> page = std::move(editor);
    editor = nullptr;
    QPointer<QWidget> item = editorItem;
    editorItem = nullptr;
    if (tabs && item) {
        int index = tabs->indexOf(item);
        if (index >= 0) tabs->removeTab(index);
    }
    if (page->term) page->term->close();
    // removeTab leaves the widget undeleted, so it is deleted here, once control is back in the
    // event loop.
    if (item) item->deleteLater();
    if (!tabs || !sourceItem) return;
    // Selecting the source tab reloads a clean editor; when it is already selected, that is done here.
    bool already = tabs->currentWidget() == sourceItem;
    tabs->setCurrentWidget(sourceItem);
    if (already && source) source->reloadIfClean();
}

void projectPage::stop() {
    if (judge) judge->stop();
    if (stress) stress->stop();
    if (submit) submit->stop();
}

void projectPage::shownAgain() {
    if (!alive() || !tabs || !overview || tabs->currentWidget() != overview->content) return;
    overview->shownAgain();
}

QIcon projectPage::tabIcon() const { return themeIcon("document"); }

std::string projectPage::tabToolTip() const { return prettyPath(p.Dir); }

void projectPage::tabActivated(guiApp& app, const std::string& title) {
    app.page = shared_from_this();
    app.mode = "project";
    app.selected = p.Dir;
    setStatus(app, sfmt(tr("已打开 %s"), title));
    shownAgain();
}

void projectPage::refresh() {
    if (overview) overview->reload();
    // relist rather than reload, so that an unsaved edit of the shown sample is written before the
    // editors are refilled.
    if (samples) samples->relist();
    if (submit) submit->reload();
}

std::shared_ptr<projectPage> newProjectPage(guiApp& g, const std::string& dir) {
    auto pg = std::make_shared<projectPage>();
    pg->g = &g;
    // The context and project are set before any page is built, since a page's factory may read
    // them at once, as the samples page does to fill its list.
    pg->ctx = uiContext::make();
    pg->p = project{projectNameOf(dir), dir};
    projectPage* raw = pg.get();
    pg->overview = newOverviewPage(raw);
    pg->source = newSourcePage(raw);
    pg->stmt = newStatementPage(raw);
    pg->samples = newSamplesPage(raw);
    pg->judge = newJudgePage(raw);
    pg->stress = newStressPage(raw);
    pg->submit = newSubmitPage(raw);

    auto* tabs = new QTabWidget;
    tabs->setObjectName("projectTabs");
    tabs->setDocumentMode(true);
    tabs->setTabPosition(QTabWidget::North);
    tabs->setIconSize(QSize(16, 16));
    struct sub {
        const char* text;
        const char* icon;
        QWidget* content;
    };
    const sub subs[] = {
        {"概览", "home", pg->overview->content},   {"源码", "document", pg->source->content},
        {"题面", "file-text", pg->stmt->content},  {"样例", "list", pg->samples->content},
        {"评测", "play", pg->judge->content},      {"对拍", "refresh", pg->stress->content},
        {"提交", "upload", pg->submit->content},
    };
    for (const sub& s : subs) tabs->addTab(s.content, themeIcon(s.icon), trq(s.text));
    pg->sourceItem = pg->source->content;
    tabs->setCurrentIndex(0);
    // A weak hold: the strip lives inside the page's widgets, and the page may be gone first.
    std::weak_ptr<projectPage> weak = pg;
    // Connected after the tabs are in and the first is selected, so that building the strip does
    // not run the handler.
    QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [weak, tabs](int index) {
        auto page = weak.lock();
        if (!page || !page->alive()) return;
        // Null for index -1, which the strip reports when its last tab goes.
        QWidget* item = tabs->widget(index);
        if (item && item == page->sourceItem && page->source) page->source->reloadIfClean();
        if (item && page->overview && item == page->overview->content) page->overview->shownAgain();
        if (item && item == page->editorItem && page->editor) page->editor->start();
        // The remote may have been set outside the window since the page last read it.
        if (item && page->submit && item == page->submit->content) page->submit->reload();
    });
    pg->tabs = tabs;
    pg->content = tabs;
    return pg;
}

}  // namespace mrw
