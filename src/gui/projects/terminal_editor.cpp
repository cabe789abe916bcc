/*
 * Runs a shell in a terminal inside a project tab, types the editor command into it and shows the
 * statement beside it on demand. newTerminalEditorPage only builds the widgets; start() then
 * launches two workers on one session. The first runs the shell to its end and closes the tab, the
 * second waits for the terminal's first configuration and writes the command. Both hold the page
 * weakly and report on the GUI thread, so a page that has gone is passed over.
 */
#include "gui/projects/terminal_editor.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>
#include <sys/stat.h>

#include <atomic>
#include <cmath>


#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/text.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/jobs.hpp"
#include "gui/kit/markdown_math.hpp"
#include "gui/kit/outside.hpp"
#include "gui/kit/scroll.hpp"
#include "gui/kit/statement_resources.hpp"
#include "gui/kit/terminal_widget.hpp"
#include "gui/kit/widgets.hpp"
#include "gui/projects/project_tab.hpp"
#include "projects/config.hpp"
#include "projects/project.hpp"

namespace mrw {

namespace {

// In milliseconds. start() reads it once, so a change counts from the next start.
std::atomic<long long> commandWaitMs{8000};


}  // namespace

std::chrono::milliseconds terminalCommandWait() { return std::chrono::milliseconds(commandWaitMs.load()); }
void setTerminalCommandWait(std::chrono::milliseconds wait) { commandWaitMs.store(wait.count()); }

std::string editorActionLabel() {
    return guiPrefBool("gui_editor_terminal", false) ? tr("终端编辑器") : tr("外部编辑器");
}

std::string terminalEditorLine(const std::string& editorCommand, const std::string& source) {
    std::string line = editorCommandLine(editorCommand, source);
    std::vector<std::string> words = splitQuoted(editorCommand);
    // Only the first word is looked at, so "vim -n" is judged as "vim". An empty command has no
    // word to judge.
    if (!words.empty() && isTerminalEditor(words[0])) line += "; exit";
    return line;
}

void terminalEditorPage::toggleStatement() {
    if (!statementPane || !statementBtn) return;
    // isHidden rather than isVisible: a pane in a tab that is not showing is not visible, though
    // it was never hidden.
    if (!statementPane->isHidden()) {
        statementPane->hide();
        statementBtn->setText(trq("题面"));
        return;
    }
    reloadStatement();
    statementPane->show();
    statementBtn->setText(trq("收起题面"));
    // Done once, so later openings keep the position the user has dragged to. A width of 0 means
    // there is no layout yet, and the next opening tries again. At 1000 pixels the terminal gets
    // 700 and the pane the remaining 300.
    if (!splitPlaced && split && split->width() > 0) {
        int lead = int(std::lround(split->width() * 0.7));
        split->setSizes({lead, split->width() - lead});
        splitPlaced = true;
    }
}

void terminalEditorPage::reloadStatement() {
    if (!statement || !pg) return;
    std::string path = findStatement(pg->p.Dir);
    std::string text;
    setStatementFolder(statement, pg->p.Dir);
    struct stat st;
    // The size is asked before reading, so an oversized statement is never loaded; in that case
    // showIfTooLarge has already filled the view. Only a regular file has a size that says how
    // much there is to read.
    if (!path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        showIfTooLarge(statement, size_t(st.st_size)))
        return;
    if (path.empty()) {
        text = stmtPreviewText("");
    } else if (auto data = readFile(path)) {
        text = *data;
    } else {
        text = sfmt(tr("读取失败：%v"), data.error());
    }
    renderMarkdown(statement, text);
}

void terminalEditorPage::start() {
    if (started || !term || !pg) return;
    // Set before the jobs start, so a second call does nothing. It falls again when the shell has
    // ended.
    started = true;
    std::shared_ptr<terminalSession> sess = term->session();
    auto queue = std::make_shared<terminalConfigQueue>();
    // The queue must listen before run() begins, or the first configuration event could pass
    // unheard and the command would wait out its full time.
    sess->addConfigListener(queue);
    std::weak_ptr<projectPage> weakPg = pg->weak_from_this();
    std::weak_ptr<terminalEditorPage> weakPage = weak_from_this();
    uiContextPtr ctx = pg->ctx;

    // The shell's life: when it ends by itself, the tab goes. Its end reaches the page through the
    // window, so a closed project's page learns it too.
    uiContextPtr winCtx = pg->g ? pg->g->ctx : nullptr;
    startJob([sess, winCtx, weakPg, weakPage] {
        Status ended = sess->run();
        handBack(winCtx, [weakPg, weakPage, ended] {
            auto page = weakPage.lock();
            if (page) page->started = false;
            auto owner = weakPg.lock();
            // The tab closes only while this page is still its editor, so a shell that ends late
            // cannot take down a page that has replaced it.
            if (!owner || owner->closed.load() || !page || owner->editor != page) return;
            if (!ended) setStatus(owner->g, sfmt(tr("终端编辑器退出：%v"), ended.error()));
            owner->closeEditorTab();
        });
    });

    // The editor command, typed once the terminal has reported its size (or the wait is over).
    std::string source = sourcePath(pg->p);
    std::chrono::milliseconds wait = terminalCommandWait();
    startJob([sess, ctx, queue, weakPg, weakPage, source, wait] {
        queue->waitFor(wait);
        std::string line = terminalEditorLine(editorCommand(), source);
        // The newline makes the shell execute the line; typedLine keeps the text without it.
        Status wrote = sess->write(line + "\n");
        handBack(ctx, [weakPg, weakPage, wrote, line] {
            auto owner = weakPg.lock();
            if (!owner) return;
            // A failed write is reported even if the page has gone, as long as the project is
            // there.
            if (!wrote) {
                if (owner->g) showError(*owner->g, Error{sfmt(tr("启动终端编辑器失败: %v"), wrote.error())});
                return;
            }
            auto page = weakPage.lock();
            if (!page) return;
            page->typedLine = line;
            if (page->term && owner->editor == page) page->term->setFocus(Qt::OtherFocusReason);
        });
    });
}

std::shared_ptr<terminalEditorPage> newTerminalEditorPage(projectPage* pg) {
    auto page = std::make_shared<terminalEditorPage>();
    page->pg = pg;
    std::weak_ptr<terminalEditorPage> weak = page;
    // Without a project the weak pointer is empty and the close button does nothing.
    std::weak_ptr<projectPage> weakPg = pg ? pg->weak_from_this() : std::weak_ptr<projectPage>();

    auto* term = new terminalWidget(pg ? pg->p.Dir : std::string());
    page->term = term;

    auto* area = new QWidget;
    area->setObjectName("terminalArea");
    QPushButton* toggle = actionButton(tr("题面"), "file-text", importance::medium, [weak] {
        if (auto p = weak.lock()) p->toggleStatement();
    });
    toggle->setObjectName("terminalStatementToggle");
    page->statementBtn = toggle;
    QPushButton* close = actionButton(tr("关闭终端"), "close", importance::medium, [weakPg] {
        if (auto owner = weakPg.lock()) owner->closeEditorTab();
    });
    close->setObjectName("terminalClose");
    page->closeBtn = close;
    auto* bar = new QWidget;
    row(bar, 8, {toggle, stretch(), close})->setContentsMargins(8, 4, 8, 4);
    column(area, 0, {bar, separatorLine(), {term, 1}});

    auto* pane = new QWidget;
    pane->setObjectName("terminalStatementPane");
    auto* text = new fittedMathBrowser("terminalStatement");
    page->statement = text;
    auto* holder = new QWidget;
    column(holder, styleSpacing, {text, stretch()});
    column(pane, 6, {caption(tr("题面")), {scrollWithWheel(holder), 1}})->setContentsMargins(12, 8, 8, 0);
    pane->hide();
    page->statementPane = pane;

    auto* split = new QSplitter(Qt::Horizontal);
    split->setObjectName("terminalSplit");
    // Neither side can be dragged away to nothing, so the pane disappears only through its button.
    split->setChildrenCollapsible(false);
    split->addWidget(area);
    split->addWidget(pane);
    // The same 7 to 3 as the first placement in toggleStatement, so a resized window shares out
    // its new space in that ratio.
    split->setStretchFactor(0, 7);
    split->setStretchFactor(1, 3);
    page->split = split;
    page->content = split;
    return page;
}

}  // namespace mrw
