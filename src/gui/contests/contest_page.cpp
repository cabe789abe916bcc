#include "gui/contests/contest_page.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <map>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/text.hpp"
#include "contests/contest_json.hpp"
#include "contests/contest_judge.hpp"
#include "contests/contest_rank.hpp"
#include "contests/contest_registry.hpp"
#include "gui/contests/editor.hpp"
#include "gui/contests/forms.hpp"
#include "gui/contests/roster.hpp"
#include "gui/kit/frame.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/jobs.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"

namespace mrw {

namespace {

// The delayed save comes this long after the first unsaved change.
constexpr int saveDelayMS = 300;

Status writeConfig(const contestPage& p, const contest& c) { return p.saveFn ? p.saveFn(c) : save(c); }

void showFailure(guiApp* g, const std::string& text) {
    if (!g) return;
    Error e{text};
    showError(g, &e);
}

// The scanned problems, each taking over what the configuration already said about it.
std::vector<contestProblem> mergeScan(std::vector<contestProblem> scanned, const contest& c) {
    for (contestProblem& p : scanned) {
        const contestProblem* old = problemOf(c, p.Name);
        if (!old) continue;
        p.Title = old->Title;
        if (old->TimeMS > 0) p.TimeMS = old->TimeMS;
        if (old->MemMB > 0) p.MemMB = old->MemMB;
        p.IOFile = old->IOFile;
        p.IOIn = old->IOIn;
        p.IOOut = old->IOOut;
        p.SPJ = old->SPJ;
        p.Compiler = old->Compiler;
        p.Statement = old->Statement;
        p.Subtasks = old->Subtasks;
        std::map<std::string, const testPoint*> oldTests;
        for (const testPoint& t : old->Tests) oldTests.emplace(t.ID, &t);
        for (testPoint& t : p.Tests) {
            auto it = oldTests.find(t.ID);
            if (it == oldTests.end()) continue;
            t.Score = it->second->Score;
            t.Subtask = it->second->Subtask;
            t.TimeMS = it->second->TimeMS;
            t.MemMB = it->second->MemMB;
        }
    }
    return scanned;
}

}  // namespace

std::string shorten(const std::string& text, size_t limit) {
    if (runeCount(text) <= limit) return text;
    if (limit == 0) return "";
    size_t pos = 0;
    for (size_t n = 0; n + 1 < limit; ++n) {
        size_t len = 0;
        decodeRune(text, pos, &len);
        pos += len;
    }
    return text.substr(0, pos) + "…";
}

std::shared_ptr<contestPage> newContestPage(guiApp& g, const contest& c) {
    return newContestPage(g, c, loadContestResult(c));
}

std::shared_ptr<contestPage> newContestPage(guiApp& g, contest given, std::optional<contestResult> result,
                                            std::shared_ptr<const boardData> board) {
    auto page = std::make_shared<contestPage>();
    contestPage* raw = page.get();
    std::weak_ptr<contestPage> weak = page;
    page->g = &g;
    page->ctx = uiContext::make();
    page->c = std::move(given);
    const contest& c = page->c;
    if (auto& r = result) {
        page->res = std::move(*r);
        page->hasResult = true;
        page->firstBoard = std::move(board);
    }
    page->warns = validateContest(c);
    float pad = themeSize("padding");
    auto act = [weak](void (contestPage::*fn)()) {
        return [weak, fn] {
            if (auto p = weak.lock(); p && p->alive()) (p.get()->*fn)();
        };
    };

    auto* content = new QWidget;
    content->setObjectName("contestPage");
    page->content = content;

    auto* title = strong(c.Cfg.Name);
    title->setObjectName("contestTitle");
    title->setFont(themeFont(themeSize("subHeadingText"), true));
    page->title = title;
    QLabel* meta = wrappedCaption("");
    meta->setObjectName("contestMeta");
    page->meta = meta;

    guiApp* gp = &g;
    QPushButton* back = actionButton(tr("返回比赛列表"), "arrow-back", importance::medium, [gp] { showContestList(*gp); });
    back->setObjectName("contestBack");
    page->judgeBtn = actionButton(tr("开始评测"), "play", importance::high, act(&contestPage::startJudge));
    page->judgeBtn->setObjectName("contestJudge");
    page->stopBtn = actionButton(tr("停止"), "stop", importance::medium, act(&contestPage::stopJudge));
    page->stopBtn->setObjectName("contestStop");
    page->stopBtn->setEnabled(false);
    page->copyBtn = actionButton(tr("复制榜单"), "copy", importance::medium, act(&contestPage::copyRanking));
    page->copyBtn->setObjectName("contestCopy");
    page->copyBtn->setEnabled(false);
    page->exportBtn = actionButton(tr("导出…"), "download", importance::medium, act(&contestPage::showExportMenu));
    page->exportBtn->setObjectName("contestExport");
    page->exportBtn->setEnabled(false);

    auto* headRow = new QHBoxLayout;
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->setSpacing(int(pad * 2));
    headRow->addWidget(back, 0, Qt::AlignTop);
    headRow->addWidget(columnOf({title, meta}, 2), 1);
    for (QPushButton* b : {page->judgeBtn.data(), page->stopBtn.data(), page->copyBtn.data(), page->exportBtn.data()})
        headRow->addWidget(b, 0, Qt::AlignTop);

    auto* status = new elidedLabel(trq("准备就绪。"));
    status->setObjectName("contestStatus");
    status->setFont(themeFont(themeSize("helperText")));
    setImportance(status, importance::low);
    page->status = status;
    fractionBar* bar = newFractionBar();
    bar->setObjectName("contestBar");
    bar->hide();
    page->bar = bar;

    auto* header = new QWidget;
    auto* hv = new QVBoxLayout(header);
    hv->setContentsMargins(int(pad * 3), int(pad * 3), int(pad * 3), int(pad * 2));
    hv->setSpacing(int(pad * 2));
    hv->addLayout(headRow);
    hv->addWidget(status);
    hv->addWidget(bar);

    auto* holder = new QWidget;
    holder->setObjectName("boardHolder");
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(spacerH(0));
    page->boardHolder = holder;
    auto* scroll = new QScrollArea;
    scroll->setObjectName("boardScroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumSize(560, 320);
    scroll->setWidget(inset(pad * 3, pad, pad * 3, pad * 3, holder));
    page->boardScroll = scroll;

    page->editor = newContestEditor(raw);
    page->roster = newContestRoster(raw);
    plainViewer* log = newPlainViewer();
    log->setObjectName("contestLog");
    page->detail = log;

    auto* tabs = new QTabWidget;
    tabs->setObjectName("contestTabs");
    tabs->setDocumentMode(true);
    tabs->setTabPosition(QTabWidget::North);
    tabs->setIconSize(QSize(16, 16));
    tabs->addTab(scroll, themeIcon("list"), trq("榜单"));
    tabs->addTab(page->editor->content, themeIcon("settings"), trq("题目配置"));
    tabs->addTab(page->roster->content, themeIcon("account"), trq("选手与提交"));
    tabs->addTab(inset(pad * 3, pad * 2, pad * 3, pad * 2, log), themeIcon("info"), trq("评测日志"));
    page->tabs = tabs;

    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(header);
    v->addWidget(tabs, 1);

    // Lives with the page's widgets; a closed page has written or dropped its pending save already.
    auto* timer = new QTimer(content);
    timer->setSingleShot(true);
    timer->setInterval(saveDelayMS);
    QObject::connect(timer, &QTimer::timeout, timer, [weak] {
        if (auto p = weak.lock()) p->saveTimerFired();
    });
    page->saveTimer = timer;

    page->reload();
    return page;
}

void contestPage::reload() {
    if (title) title->setText(qstr(c.Cfg.Name));
    refreshMeta();
    if (editor) editor->reload();
    if (boardHolder) refreshBoard();
}

void contestPage::refreshBoard() {
    if (!boardHolder) return;
    replaceContent(boardHolder, buildBoard());
    if (boardScroll) {
        boardScroll->horizontalScrollBar()->setValue(0);
        boardScroll->verticalScrollBar()->setValue(0);
    }
}

void contestPage::refreshMeta() {
    if (!meta) return;
    meta->setText(qstr(sfmt(tr("%d 题 · %d 位选手 · %d 份提交 · 满分 %s · 并发 %d · %s"), c.Cfg.Problems.size(),
                            c.Cfg.Players.size(), c.Cfg.Sources.size(), fmtScore(totalFullScore(c)),
                            contestParallelism(), c.Cfg.ImportedAt)));
}

void contestPage::rescan() {
    auto scanned = scanContestProblems(dataDir(c));
    if (!scanned) {
        showFailure(g, scanned.error().Message);
        return;
    }
    size_t count = scanned->size();
    contest next = c;
    next.Cfg.Problems = mergeScan(std::move(*scanned), c);
    if (auto st = writeConfig(*this, next); !st) {
        showFailure(g, sfmt(tr("写入配置失败：%v"), st.error()));
        return;
    }
    c = std::move(next);
    warns = validateContest(c);
    reload();
    setStatus(g, sfmt(tr("已重新扫描：%d 道题"), count));
}

void contestPage::autoSubtasks() {
    for (contestProblem& p : c.Cfg.Problems) {
        if (!p.Subtasks.empty()) continue;
        for (size_t i = 0; i < p.Tests.size(); ++i) {
            testPoint& t = p.Tests[i];
            p.Subtasks.push_back(contestSubtask{sfmt(tr("测试点 %s"), t.ID), t.Score, "all", {t.ID}});
            t.Subtask = int(i);
        }
    }
    if (auto st = writeConfig(*this, c); !st) {
        showFailure(g, sfmt(tr("写入配置失败：%v"), st.error()));
        return;
    }
    warns = validateContest(c);
    reload();
    setStatus(g, tr("已按测试点生成子任务"));
}

void contestPage::fillScores() {
    for (contestProblem& p : c.Cfg.Problems) {
        if (!p.Subtasks.empty()) {
            double sum = 0;
            for (const contestSubtask& s : p.Subtasks) sum += s.Score;
            if (sum > 0)
                for (contestSubtask& s : p.Subtasks) s.Score = s.Score / sum * 100;
        } else if (!p.Tests.empty()) {
            for (testPoint& t : p.Tests) t.Score = 100.0 / double(p.Tests.size());
        }
    }
    if (auto st = writeConfig(*this, c); !st) {
        showFailure(g, sfmt(tr("写入配置失败：%v"), st.error()));
        return;
    }
    warns = validateContest(c);
    reload();
    setStatus(g, tr("每道题的满分已归一化到 100 分"));
}

void contestPage::startJudge() {
    if (running.load()) return;
    // The judged configuration is the saved one, and the warnings are current.
    flushSave();
    if (c.Cfg.Sources.empty()) {
        showFailure(g, tr("这场比赛没有任何选手提交"));
        return;
    }
    std::string missing = tr("引用了不存在的测试点");
    for (const std::string& w : warns) {
        if (w.find(missing) == std::string::npos) continue;
        showFailure(g, sfmt(tr("配置里有问题，先修好子任务：%s"), w));
        return;
    }
    // The run reads only its own copy: edits made meanwhile change c and reach the next run.
    contest snapshot = c;
    running.store(true);
    cancel.store(false);
    for (QPushButton* b : {judgeBtn.data(), exportBtn.data(), copyBtn.data()})
        if (b) b->setEnabled(false);
    if (stopBtn) stopBtn->setEnabled(true);
    if (bar) {
        bar->setFraction(0);
        bar->show();
    }
    if (detail)
        detail->setPlainText(qstr(sfmt(tr("开始评测：%d 份提交，%d 并发"), snapshot.Cfg.Sources.size(), contestParallelism())));
    if (status) status->setText(trq("正在编译并评测 ..."));
    if (g) busy(*g, true, tr("模拟赛评测中 ..."));

    std::weak_ptr<contestPage> weak = weak_from_this();
    uiContextPtr winCtx = g ? g->ctx : nullptr;
    startJob([self = shared_from_this(), weak, pageCtx = ctx, winCtx, snapshot = std::move(snapshot)]() mutable {
        judgeProgress progress = [weak, pageCtx](const judgeEvent& e) {
            if (e.Kind != "done" && e.Kind != "isolation") return;
            handBack(pageCtx, [weak, e] {
                if (auto p = weak.lock()) p->showProgress(e);
            });
        };
        contestPage* page = self.get();
        stopFn stopped = [page] { return page->cancel.load(); };
        Result<contestResult> r =
            page->judgeFn ? page->judgeFn(progress, stopped, snapshot) : judgeContest(progress, stopped, snapshot);
        bool interrupted = self->cancel.load();
        // Encoded and written here, not on the GUI thread; a closed page saves nothing.
        Status saved;
        if (!interrupted && r && self->alive()) saved = saveContestResult(snapshot, *r);
        // The page goes back to the GUI thread with the completion, through the window: a closed page's
        // run still ends there. This thread keeps no hold on it.
        handBack(winCtx, [self = std::move(self), interrupted, r = std::move(r), snapshot = std::move(snapshot),
                          saved = std::move(saved)] { self->finishJudge(interrupted, r, snapshot, saved); });
    });
}

void contestPage::showProgress(const judgeEvent& e) {
    if (e.Kind == "isolation") {  // said once, before any result
        if (detail) detail->appendPlainText(qstr(e.Message));
        return;
    }
    if (bar) bar->advance(e.Percent);
    if (status) status->setText(qstr(sfmt("%.0f%% · %s", e.Percent * 100, shorten(e.Message, 60))));
    if (detail) detail->appendPlainText(qstr(e.Message));
}

void contestPage::finishJudge(bool interrupted, const Result<contestResult>& result, const contest& snapshot,
                              const Status& saved) {
    running.store(false);
    std::vector<std::function<void()>> after = std::move(afterRun);
    afterRun.clear();
    auto runAfter = [&after] {
        for (auto& fn : after) fn();
    };
    // A closed page saves nothing and has no widgets to touch.
    if (!alive()) {
        if (g) busy(*g, false, "");
        runAfter();
        return;
    }
    if (stopBtn) stopBtn->setEnabled(false);
    if (bar) bar->hide();
    if (judgeBtn) judgeBtn->setEnabled(true);
    if (interrupted) {
        if (status) status->setText(trq("已中断评测，本次结果未保存"));
        if (g) busy(*g, false, tr("评测已中断"));
    } else if (!result) {
        if (status) status->setText(trq("评测失败"));
        if (g) busy(*g, false, tr("评测失败"));
        showFailure(g, result.error().Message);
    } else {
        if (!saved) showFailure(g, sfmt(tr("保存结果失败：%v"), saved.error()));
        res = *result;
        hasResult = true;
        refreshBoard();
        for (QPushButton* b : {exportBtn.data(), copyBtn.data()})
            if (b) b->setEnabled(true);
        std::vector<rankRow> rows = buildRanking(snapshot, *result);
        std::string first = rows.empty() ? "" : sfmt(tr("，第一名 %s（%s 分）"), rows[0].Player, fmtScore(rows[0].Total));
        if (status) status->setText(qstr(sfmt(tr("评测完成：%d 位选手%s"), rows.size(), first)));
        if (g) busy(*g, false, tr("模拟赛评测完成"));
    }
    runAfter();
}

void contestPage::stopJudge() {
    if (!running.load()) return;
    cancel.store(true);
    if (stopBtn) stopBtn->setEnabled(false);
    if (status) status->setText(trq("正在停止（结束当前进程）..."));
}

void contestPage::close() {
    flushSave();
    closed.store(true);
    if (ctx) ctx->end();
    stop();
}

void contestPage::stop() {
    if (running.load()) cancel.store(true);
}

void contestPage::updateProblem(int index, const std::function<void(contestProblem&)>& change) {
    if (index < 0 || size_t(index) >= c.Cfg.Problems.size()) return;
    change(c.Cfg.Problems[size_t(index)]);
    scheduleSave();
    if (editor) {
        editor->refreshSummary();
        editor->refreshTestHints();
    }
    refreshMeta();
}

void contestPage::addSubtask(int index) {
    if (index < 0 || size_t(index) >= c.Cfg.Problems.size()) return;
    auto& subs = c.Cfg.Problems[size_t(index)].Subtasks;
    subs.push_back(contestSubtask{sfmt("Sub%d", subs.size() + 1), 10, "all", {}});
    persist();
}

void contestPage::removeSubtask(int index, int subtask) {
    if (index < 0 || size_t(index) >= c.Cfg.Problems.size()) return;
    auto& subs = c.Cfg.Problems[size_t(index)].Subtasks;
    if (subtask < 0 || size_t(subtask) >= subs.size()) return;
    subs.erase(subs.begin() + subtask);
    persist();
}

void contestPage::scheduleSave() {
    if (!savePending) {
        savePending = true;
        if (saveTimer) saveTimer->start();
    }
    setStatus(g, tr("配置修改中，稍后自动保存 ..."));
}

void contestPage::saveTimerFired() {
    if (!savePending) return;
    savePending = false;
    persist();
}

bool contestPage::stopSaveTimer() {
    if (saveTimer) saveTimer->stop();
    bool was = savePending;
    savePending = false;
    return was;
}

void contestPage::flushSave() {
    if (stopSaveTimer()) persist();
}

void contestPage::persist() {
    if (c.Dir.empty() || !dirExists(c.Dir)) {
        setStatus(g, tr("比赛目录已不存在，修改未保存"));
        return;
    }
    if (auto st = writeConfig(*this, c); !st) {
        showFailure(g, sfmt(tr("保存配置失败：%v"), st.error()));
        return;
    }
    warns = validateContest(c);
    setStatus(g, tr("比赛配置已保存"));
}

}  // namespace mrw
