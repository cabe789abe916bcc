#include "gui/contests/contest_page.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>

#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "contests/contest_json.hpp"
#include "contests/contest_judge.hpp"
#include "contests/contest_rank.hpp"
#include "gui/contests/board.hpp"
#include "gui/contests/contest_document.hpp"
#include "gui/contests/editor.hpp"
#include "gui/contests/forms.hpp"
#include "gui/contests/judge_log.hpp"
#include "gui/contests/roster.hpp"
#include "gui/kit/frame.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/jobs.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"

namespace mrw {

namespace {

// The header: the way back, the title over the summary, the run's and the board's buttons, then the
// judge log's status line and bar.
QWidget* buildHeader(contestPage& page) {
    float pad = themeSize("padding");
    std::weak_ptr<contestPage> weak = page.weak_from_this();
    auto act = [weak](void (contestPage::*fn)()) {
        return [weak, fn] {
            if (auto p = weak.lock(); p && p->alive()) (p.get()->*fn)();
        };
    };

    auto* title = strong(page.doc->c.Cfg.Name);
    title->setObjectName("contestTitle");
    title->setFont(themeFont(themeSize("subHeadingText"), true));
    page.title = title;
    QLabel* meta = wrappedCaption("");
    meta->setObjectName("contestMeta");
    page.meta = meta;

    guiApp* gp = page.g;
    QPushButton* back = actionButton(tr("返回比赛列表"), "arrow-back", importance::medium, [gp] { showContestList(*gp); });
    back->setObjectName("contestBack");
    page.judgeBtn = actionButton(tr("开始评测"), "play", importance::high, act(&contestPage::startJudge));
    page.judgeBtn->setObjectName("contestJudge");
    page.stopBtn = actionButton(tr("停止"), "stop", importance::medium, act(&contestPage::stopJudge));
    page.stopBtn->setObjectName("contestStop");
    page.stopBtn->setEnabled(false);

    QHBoxLayout* headRow = row(nullptr, int(pad * 2), {{back, 0, Qt::AlignTop}, {columnOf({title, meta}, 2), 1}});
    addItems(headRow, {{page.judgeBtn, 0, Qt::AlignTop}, {page.stopBtn, 0, Qt::AlignTop},
                       {page.board->copyBtn, 0, Qt::AlignTop}, {page.board->exportBtn, 0, Qt::AlignTop}});
    auto* header = new QWidget;
    column(header, int(pad * 2), {headRow, page.log->status, page.log->bar})
        ->setContentsMargins(int(pad * 3), int(pad * 3), int(pad * 3), int(pad * 2));
    return header;
}

// The views' tabs: board, problems, roster, judge log.
QTabWidget* buildTabs(contestPage& page) {
    auto* tabs = new QTabWidget;
    tabs->setObjectName("contestTabs");
    tabs->setDocumentMode(true);
    tabs->setTabPosition(QTabWidget::North);
    tabs->setIconSize(QSize(16, 16));
    tabs->addTab(page.board->boardScroll, themeIcon("list"), trq("榜单"));
    tabs->addTab(page.editor->content, themeIcon("settings"), trq("题目配置"));
    tabs->addTab(page.roster->content, themeIcon("account"), trq("选手与提交"));
    tabs->addTab(page.log->content, themeIcon("info"), trq("评测日志"));
    page.tabs = tabs;
    return tabs;
}

}  // namespace

std::shared_ptr<contestPage> newContestPage(guiApp& g, const contest& c) {
    return newContestPage(g, c, loadContestResult(c));
}

std::shared_ptr<contestPage> newContestPage(guiApp& g, contest given, std::optional<contestResult> result,
                                            std::shared_ptr<const boardData> board) {
    auto page = std::make_shared<contestPage>();
    page->g = &g;
    page->ctx = uiContext::make();
    // The last hold may go on a worker (a run whose hand-back found the window gone): the document and
    // its timer are then deleted on their own thread.
    page->doc = std::shared_ptr<contestDocument>(new contestDocument(&g, std::move(given)), [](contestDocument* d) {
        if (d->thread() == QThread::currentThread()) delete d;
        else d->deleteLater();
    });
    if (auto& r = result) {
        page->doc->res = std::move(*r);
        page->doc->hasResult = true;
    }
    page->board = newContestBoard(&g, page->doc, page->ctx, std::move(board));
    page->editor = newContestEditor(&g, page->doc);
    page->roster = newContestRoster(&g, page->doc);
    page->log = newContestJudgeLog();

    auto* content = new QWidget;
    content->setObjectName("contestPage");
    page->content = content;
    column(content, 0, {buildHeader(*page), {buildTabs(*page), 1}});

    // The summary follows every change but a new result.
    std::weak_ptr<contestPage> weak = page;
    QObject::connect(page->doc.get(), &contestDocument::changed, content, [weak](unsigned what) {
        if (what == contestDocument::result) return;
        if (auto p = weak.lock()) p->refreshMeta();
    });
    page->refreshMeta();
    return page;
}

bool contestPage::alive() const { return doc && doc->alive(); }

void contestPage::reload() {
    if (title) title->setText(qstr(doc->c.Cfg.Name));
    refreshMeta();
    if (editor) editor->reload();
    if (board) board->refreshBoard();
}

void contestPage::refreshMeta() {
    if (!meta) return;
    const contest& c = doc->c;
    meta->setText(qstr(sfmt(tr("%d 题 · %d 位选手 · %d 份提交 · 满分 %s · 并发 %d · %s"), c.Cfg.Problems.size(),
                            c.Cfg.Players.size(), c.Cfg.Sources.size(), fmtScore(totalFullScore(c)),
                            contestParallelism(), c.Cfg.ImportedAt)));
}

void contestPage::startJudge() {
    if (running.load()) return;
    // The judged configuration is the saved one, and the warnings are current.
    doc->flushSave();
    if (doc->c.Cfg.Sources.empty()) {
        showFailure(g, tr("这场比赛没有任何选手提交"));
        return;
    }
    std::string missing = tr("引用了不存在的测试点");
    for (const std::string& w : doc->warns) {
        if (w.find(missing) == std::string::npos) continue;
        showFailure(g, sfmt(tr("配置里有问题，先修好子任务：%s"), w));
        return;
    }
    // The run reads only its own copy: edits made meanwhile change the document and reach the next run.
    contest snapshot = doc->c;
    running.store(true);
    cancel.store(false);
    for (QPushButton* b : {judgeBtn.data(), board->exportBtn.data(), board->copyBtn.data()})
        if (b) b->setEnabled(false);
    if (stopBtn) stopBtn->setEnabled(true);
    log->begin(sfmt(tr("开始评测：%d 份提交，%d 并发"), snapshot.Cfg.Sources.size(), contestParallelism()));
    if (g) busy(*g, true, tr("模拟赛评测中 ..."));

    std::weak_ptr<contestPage> weak = weak_from_this();
    uiContextPtr winCtx = g ? g->ctx : nullptr;
    startJob([self = shared_from_this(), weak, pageCtx = ctx, winCtx, snapshot = std::move(snapshot)]() mutable {
        judgeProgress progress = [weak, pageCtx](const judgeEvent& e) {
            if (e.Kind != "done" && e.Kind != "isolation") return;
            handBack(pageCtx, [weak, e] {
                if (auto p = weak.lock()) p->log->showProgress(e);
            });
        };
        contestPage* page = self.get();
        stopFn stopped = [page] { return page->cancel.load(); };
        Result<contestResult> r =
            page->judgeFn ? page->judgeFn(progress, stopped, snapshot) : judgeContest(progress, stopped, snapshot);
        bool interrupted = self->cancel.load();
        // Encoded and written here, not on the GUI thread; a closed tab saves nothing.
        Status saved;
        if (!interrupted && r && self->alive()) saved = saveContestResult(snapshot, *r);
        // The tab goes back to the GUI thread with the completion, through the window: a closed tab's
        // run still ends there. This thread keeps no hold on it.
        handBack(winCtx, [self = std::move(self), interrupted, r = std::move(r), snapshot = std::move(snapshot),
                          saved = std::move(saved)] { self->finishJudge(interrupted, r, snapshot, saved); });
    });
}

void contestPage::finishJudge(bool interrupted, const Result<contestResult>& result, const contest& snapshot,
                              const Status& saved) {
    running.store(false);
    std::vector<std::function<void()>> after = std::move(afterRun);
    afterRun.clear();
    auto runAfter = [&after] {
        for (auto& fn : after) fn();
    };
    // A closed tab saves nothing and has no widgets to touch.
    if (!alive()) {
        if (g) busy(*g, false, "");
        runAfter();
        return;
    }
    if (stopBtn) stopBtn->setEnabled(false);
    if (judgeBtn) judgeBtn->setEnabled(true);
    // A run that ends without a result leaves the earlier one on the board, and its exports with it.
    if (interrupted || !result)
        for (QPushButton* b : {board->exportBtn.data(), board->copyBtn.data()})
            if (b) b->setEnabled(doc->hasResult);
    if (interrupted) {
        log->end(tr("已中断评测，本次结果未保存"));
        if (g) busy(*g, false, tr("评测已中断"));
    } else if (!result) {
        log->end(tr("评测失败"));
        if (g) busy(*g, false, tr("评测失败"));
        showFailure(g, result.error().Message);
    } else {
        if (!saved) showFailure(g, sfmt(tr("保存结果失败：%v"), saved.error()));
        // The board redraws itself, its exports on again.
        doc->setResult(*result);
        std::vector<rankRow> rows = buildRanking(snapshot, *result);
        std::string first = rows.empty() ? "" : sfmt(tr("，第一名 %s（%s 分）"), rows[0].Player, fmtScore(rows[0].Total));
        log->end(sfmt(tr("评测完成：%d 位选手%s"), rows.size(), first));
        if (g) busy(*g, false, tr("模拟赛评测完成"));
    }
    runAfter();
}

void contestPage::stopJudge() {
    if (!running.load()) return;
    cancel.store(true);
    if (stopBtn) stopBtn->setEnabled(false);
    log->say(tr("正在停止（结束当前进程）..."));
}

void contestPage::close() {
    doc->close();
    if (ctx) ctx->end();
    stop();
}

void contestPage::stop() {
    if (running.load()) cancel.store(true);
}

}  // namespace mrw
