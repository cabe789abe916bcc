/*
 * Compiles a project's program, runs it over the samples and shows points, score and details on
 * the tab's judge page. run, compileOnly and retest take a job from takeProgram, prepare the page
 * on the GUI thread and start a worker. The worker leaves widgets and points alone and hands
 * closures back to the GUI thread to change them; the last one releases the job. Two stops exist:
 * cancel, set by the stop button, and the closing of the window or tab. points and the model keep
 * the same row order, since a list row indexes points directly.
 */
#include "gui/projects/judge.hpp"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/text.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/jobs.hpp"
#include "gui/kit/text_view.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"
#include "gui/projects/history.hpp"
#include "gui/projects/page_job.hpp"
#include "gui/projects/point_rows.hpp"
#include "gui/projects/project_tab.hpp"
#include "judging/checker.hpp"
#include "judging/compile.hpp"
#include "judging/history.hpp"
#include "judging/judge.hpp"
#include "judging/spj.hpp"
#include "projects/sample.hpp"

namespace mrw {

namespace {

// The judge page of the job's tab.
judgePage& jpOf(const pageJobPtr& h) { return *h->page->judge; }

// What ends the samples running now: the window's close, or their tab's. Either way no one sees their
// verdicts, so the programs are killed rather than left to their time limit.
std::function<bool()> closedStop(const pageJobPtr& h) {
    // A raw pointer is enough: the result is used while the worker still holds the job, and the
    // job holds the page. Kept beyond that, it would dangle.
    const projectPage* page = h->page.get();
    return [page, closing = closingStop()] { return page->closed.load() || closing(); };
}

void setEnabled(const QPointer<QPushButton>& b, bool on) {
    if (b) b->setEnabled(on);
}

// The end of a run or retest that stopped at a compile: the page back to idle.
void compileFailed(const pageJobPtr& h, bool retest, bool checker, const std::string& log) {
    judgePage& jp = jpOf(h);
    std::string what = checker ? tr("checker 编译失败") : tr("编译失败");
    jp.running.store(false);
    setEnabled(jp.runBtn, true);
    setEnabled(jp.stopBtn, false);
    // A retest does not show the bar, so there is none to hide.
    if (!retest && jp.bar) jp.bar->hide();
    setLabelText(jp.note, what);
    setLabelText(jp.status, "[CE] " + what);
    if (jp.detail) jp.detail->setText(log);
    h->release(what);
}

// Hands a failed compile of the job back to the GUI thread.
void handBackCompileFailure(pageJobPtr h, bool retest, bool checker, std::string log) {
    // Read before h is moved into the closure: arguments are evaluated in no fixed order, so
    // h->ctx() written in the call itself could meet an empty h.
    auto ctx = h->ctx();
    handBack(ctx, [h = std::move(h), retest, checker, log = std::move(log)] { compileFailed(h, retest, checker, log); });
}

std::string scoreText(int64_t ac, size_t n) {
    // Guards the division below, which rounds down: 2 of 3 points give 66.
    if (n == 0) return tr("无样例");
    return sfmt(tr("%d 分"), ac * 100 / static_cast<int64_t>(n));
}

std::string warningsText(const std::vector<std::string>& warnings) {
    return tr("编译警告（不影响判定）：") + "\n" + joinStrings(warnings, "\n");
}

}  // namespace

std::string scoreTextOf(const judgeReport& report) { return scoreText(passed(report), report.Points.size()); }

bool judgePage::alive() const { return pg && pg->alive(); }

void judgePage::setLimits(double timeLimit, double memLimit) {
    limit = timeLimit;
    memCap = memLimit;
    if (model) model->setLimit(limit);
}

std::string judgePage::targetText() const {
    auto settings = cfg(pg->p);
    std::string base = codeName(pg->p);
    std::string text = base + ".cpp · " + (fileIOFromProps(settings, base) ? tr("文件读写") : tr("标准输入输出"));
    if (spjEnabled(pg->p, settings)) text += " · " + tr("特殊判题（checker.cpp）");
    return text;
}

void judgePage::reload() {
    // A run in progress fills these fields through its hand-backs, so the page is not reset under
    // it.
    if (running.load()) return;
    setLabelText(target, targetText());
    // Emptied before the list: a change of current row set off by the clearing then finds no
    // point, so it can't set selectedID or enable the retest again.
    points.clear();
    selectedID.clear();
    setEnabled(retestBtn, false);
    if (list) list->clearSelection();
    if (model) model->clear();
    setLabelText(score, "—");
    setLabelText(note, tr("尚未评测"));
    if (detail) detail->setText(tr("选择左侧测试点查看详情。"));
    setLabelText(status, "");
}

// Counts the points shown so far, not the samples of the project: with 3 arrived and 2 of them
// accepted it reads "2 / 3", even if ten are planned.
void judgePage::refreshScore() {
    if (!score || !note) return;
    if (points.empty()) {
        score->setText("—");
        note->setText(qstr(tr("尚未评测")));
        return;
    }
    int ac = 0;
    bool missing = false;
    for (const auto& p : points) {
        ac += p.Verdict == "AC";
        missing = missing || p.Verdict == "MISSING";
    }
    // A missing file outranks the other verdicts, giving a warning instead of a failure.
    std::string worst = missing ? "MISSING" : firstWorstVerdict(points);
    // The first failing point in list order. While a run goes on that is the order of arrival;
    // finishRun replaces it with sample order, so the number shown may change then.
    std::string failedID = "-";
    for (const auto& p : points)
        if (p.Verdict != "AC") {
            failedID = p.ID;
            break;
        }
    score->setText(qstr(sfmt("%d / %d", ac, points.size())));
    importance level;
    if (ac == static_cast<int>(points.size())) {
        note->setText(qstr(sfmt(tr("全部通过 · %d 分"), 100)));
        level = importance::success;
    } else if (worst == "MISSING") {
        note->setText(qstr(tr("有样例文件缺失")));
        level = importance::warning;
    } else {
        note->setText(qstr(sfmt(tr("首次未通过：#%s %s"), failedID, worst)));
        level = importance::danger;
    }
    setImportance(score, level);  // the note keeps its caption colour: it says other things too
}

void judgePage::showDetail(const pointResult& r) {
    if (detail) detail->setText(pointDetailText(r, limit, memCap), size_t(3) * viewerTextCap);
}

// Falls back to the prompt when nothing is selected or the selected ID is not among the points.
void judgePage::showSelected() {
    for (const auto& p : points)
        if (!selectedID.empty() && p.ID == selectedID) return showDetail(p);
    if (detail) detail->setText(tr("选择左侧测试点查看详情。"));
}

void judgePage::selectPoint(int i) {
    if (!list || !model || i < 0 || i >= model->rowCount()) return;
    QModelIndex index = model->index(i);
    // Moving the current index raises currentChanged, whose handler sets selectedID and the
    // detail; points must therefore be filled before this is called.
    list->setCurrentIndex(index);
    list->scrollTo(index);
}

void judgePage::showArrived() {
    // Reset even when nothing is left to show, as after finishRun has emptied arrived; otherwise
    // no later point could queue an update.
    showQueued = false;
    if (arrived.empty()) return;
    if (model) {
        model->setLimit(limit);
        model->append(arrived);
    }
    for (auto& r : arrived) points.push_back(std::move(r));
    arrived.clear();
    if (bar) bar->advance(arrivedDone);
    refreshScore();
}

namespace {

// A run's worker: compiles the program and the checker, judges every sample, writes the history entry
// and hands the report back to the page.
void runWorker(pageJobPtr h, const project& p, const std::string& src, const std::string& exe,
               const std::string& base) {
    // Borrowed from the page that h keeps alive, so jp must not be used once h has been moved into
    // a hand-back.
    judgePage& jp = *h->page->judge;
    historyDraft draft(p);  // made ready while the program compiles and runs
    settingsTable settings = cfg(p);
    auto limits = judgeLimits(settings);
    int threads = judgeThreads(settings);
    // The closure holds its own copy of h, so the job and its page are still there when the GUI
    // thread gets to it.
    handBack(h->ctx(), [h, limits] { jpOf(h).setLimits(limits.TimeLimit, limits.MemLimit); });
    // Only the window's close stops a compile; the page's stop lets it finish.
    compileResult c = compileProjectStopped(src, exe, settings, closingStop());
    if (!c.OK) {
        handBackCompileFailure(std::move(h), false, false, c.Log);
        return;
    }
    std::vector<std::string> warnings = parseWarnings(c.Log);
    checkerPrep checker = prepareChecker(p, settings);
    if (!checker.OK) {
        handBackCompileFailure(std::move(h), false, true, checker.Log);
        return;
    }
    handBack(h->ctx(), [h, base, threads] {
        judgePage& page = jpOf(h);
        if (page.cancel.load()) return;  // "stopping" stays until the end hand-back
        setLabelText(page.status, sfmt(tr("正在评测 %s（%d 线程）"), base, threads));
        if (page.detail) page.detail->setText(tr("正在运行测试点 ..."));
        if (page.bar) {
            page.bar->setFraction(0);
            page.bar->show();
        }
        h->spin(tr("评测中 ..."));
    });
    std::vector<std::string> ids = readIndex(p);
    size_t n = ids.size();
    auto io = fileIOFromProps(settings, base);
    // Shared by the callback's copies and atomic, so that points finished on different threads
    // still get distinct counts.
    auto counter = std::make_shared<std::atomic<size_t>>(0);
    double tl = limits.TimeLimit;
    pointCallback onPoint = [h, counter, n, tl](const pointResult& r) {
        size_t done = ++*counter;
        handBack(h->ctx(), [h, r, done, n, tl]() mutable {
            judgePage& page = jpOf(h);
            page.limit = tl;
            page.arrived.push_back(std::move(r));
            // A count is taken before its hand-back is queued, so two points can arrive swapped:
            // with n = 4, a done of 3 followed by 2 keeps the bar at 0.75 instead of falling to
            // 0.5.
            if (n > 0) page.arrivedDone = std::max(page.arrivedDone, static_cast<double>(done) / static_cast<double>(n));
            // An update already queued will pick this point up from arrived; without content there
            // is nothing to tie the timer to.
            if (page.showQueued || !page.content) return;
            page.showQueued = true;
            // After every hand-back already queued: a burst of points costs one update of the page.
            QTimer::singleShot(0, page.content, pageAction(page.pg, [](projectPage& pp) { pp.judge->showArrived(); }));
        });
    };
    // The stop button reaches the judging as FeederStop, while Stopped is kept for closing, so a
    // user's stop does not go through the test that kills running programs.
    judgeReport report = evalSamples({.OnPoint = onPoint, .FeederStop = [&jp] { return jp.cancel.load(); },
                                      .ExePath = exe, .Dir = p.Dir, .Index = ids, .Threads = threads,
                                      .TimeLimit = limits.TimeLimit, .MemLimit = limits.MemLimit, .FileIO = io,
                                      .Checker = checker.Path, .Stopped = closedStop(h)});
    onPoint = nullptr;  // the end hand-back holds the last reference to the page, on the GUI thread
    report.Warnings = std::move(warnings);
    // Read once: the same answer decides the history entry and what the page says.
    bool stopped = jp.cancel.load();
    // A stopped run may hold only some of the points and would stand in the history and its trend
    // like a full one, so it is left out, as is a run without points.
    if (!stopped && !report.Points.empty()) appendHistory(p, report, &draft);
    auto ctx = h->ctx();
    handBack(ctx, [h = std::move(h), report = std::move(report), n, threads, stopped]() mutable {
        jpOf(h).finishRun(h, std::move(report), n, threads, stopped);
    });
}

}  // namespace

void judgePage::run() {
    if (running.load()) return;
    pageJobPtr h = takeProgram(*pg, status);
    if (!h) return;
    project p = pg->p;
    std::string src = sourcePath(p), exe = exePath(p), base = codeName(p);
    // Set before the worker starts: a second click finds running true, and a stop left over from
    // the last run is cleared before the worker can read it.
    running.store(true);
    cancel.store(false);
    points.clear();
    arrived.clear();
    arrivedDone = 0;
    // The list starts empty: nothing stays selected to re-judge with a program about to be replaced.
    selectedID.clear();
    setEnabled(retestBtn, false);
    if (list) list->clearSelection();
    if (model) model->clear();
    if (detail) detail->setText(tr("正在编译 ..."));
    setLabelText(score, "—");
    setLabelText(note, tr("评测中 ..."));
    std::string compiling = sfmt(tr("编译 %s.cpp ..."), base);
    setLabelText(status, compiling);
    h->spin(compiling);
    setEnabled(runBtn, false);
    setEnabled(stopBtn, true);
    setLabelText(target, targetText());

    // Moved on, not copied: a reference left in this closure could be the last one and end the
    // page on the worker's thread.
    startJob([h, p, src, exe, base]() mutable { runWorker(std::move(h), p, src, exe, base); });
}

// Brings the page back to idle for three endings: stopped, without samples, or complete. The
// flags, buttons and points come first because they are the same for all three.
void judgePage::finishRun(const pageJobPtr& h, judgeReport report, size_t n, int threads, bool stopped) {
    arrived.clear();  // the report holds them, in sample order
    // Has to precede setPoints and selectPoint: the selection handler looks the point up here by
    // its row.
    points = std::move(report.Points);
    setLimits(report.TimeLimit, memCap);
    if (bar) bar->hide();
    if (model) model->setPoints(points);
    running.store(false);
    setEnabled(runBtn, true);
    setEnabled(stopBtn, false);
    refreshScore();
    if (stopped) {
        // Shows what was finished: 3 results from an index of 10 samples read 3/10. n is passed in
        // because the report's points alone do not tell how many were planned.
        selectPoint(0);
        if (points.empty() && detail) detail->setText(tr("评测已停止"));
        setLabelText(status, sfmt(tr("已停止（完成 %d/%d）"), points.size(), n));
        h->release(tr("评测已停止"));
        return;
    }
    if (points.empty()) {
        setLabelText(status, tr("没有样例"));
        setLabelText(note, tr("没有可评测的样例"));
        if (detail) detail->setText(tr("项目里还没有样例：放入 .in 与 .out/.ans 后到“样例”页同步。"));
        h->release(tr("没有样例"));
        return;
    }
    selectPoint(0);
    bool allPassed = firstWorstVerdict(points).empty();
    if (!allPassed) setLabelText(status, tr("评测完成，存在未通过的测试点"));
    else if (!report.Warnings.empty())
        setLabelText(status, sfmt(tr("评测完成，全部通过（%d 条编译警告）"), report.Warnings.size()));
    else setLabelText(status, sfmt(tr("评测完成，全部通过（%d 线程）"), threads));
    // Comes after selectPoint, whose handler writes the first point's detail and would overwrite
    // the warnings. With a failure, that detail is written again in front of them.
    if (!report.Warnings.empty() && detail) {
        std::string w = warningsText(report.Warnings);
        if (allPassed) detail->setText(w);
        else
            detail->setText(pointDetailText(points.front(), limit, memCap) + "\n\n" + w, size_t(3) * viewerTextCap);
    }
    int ac = 0;
    for (const auto& pt : points) ac += pt.Verdict == "AC";
    // For 3 accepted of 4 this reads 3/4 AC with a score of 75.
    h->release(sfmt(tr("评测完成：%d/%d AC，%s"), ac, points.size(), scoreText(ac, points.size())));
}

// Leaves running, cancel and the stop button alone: the compile is given the window's close as its
// stop, not the user's. points and the score also stay, so the verdicts shown are those of the
// last judging, not of the new program.
void judgePage::compileOnly() {
    if (running.load()) return;
    pageJobPtr h = takeProgram(*pg, status);
    if (!h) return;
    project p = pg->p;
    std::string compiling = sfmt(tr("编译 %s ..."), codeName(p));
    h->spin(compiling);
    setLabelText(status, compiling);
    setLabelText(note, tr("编译中 ..."));
    startJob([h, p]() mutable {
        compileResult c = compileProjectStopped(sourcePath(p), exePath(p), cfg(p), closingStop());
        auto ctx = h->ctx();
        handBack(ctx, [h = std::move(h), c = std::move(c)] {
            judgePage& page = jpOf(h);
            if (c.OK) {
                setLabelText(page.status, tr("编译成功"));
                setLabelText(page.note, tr("编译成功，可开始评测"));
                page.showSelected();  // not an earlier compile's log
                h->release(tr("编译成功"));
                return;
            }
            setLabelText(page.status, "[CE] " + tr("编译失败"));
            setLabelText(page.note, tr("编译失败"));
            if (page.detail) page.detail->setText(c.Log);
            h->release(tr("编译失败"));
        });
    });
}

// Judges the selected point again and puts the result in its row, without a history entry. It
// needs a selection, which run and reload clear.
void judgePage::retest() {
    if (running.load() || selectedID.empty()) return;
    pageJobPtr h = takeProgram(*pg, status);
    if (!h) return;
    std::string id = selectedID;
    running.store(true);
    cancel.store(false);
    setEnabled(runBtn, false);
    setEnabled(stopBtn, true);
    setEnabled(retestBtn, false);
    std::string text = sfmt(tr("重测 #%s ..."), id);
    setLabelText(status, text);
    h->spin(text);
    project p = pg->p;
    startJob([h, p, id]() mutable {
        judgePage& jp = *h->page->judge;
        settingsTable settings = cfg(p);
        std::string exe = exePath(p);
        // The program as it is, when there is one: a changed source is not rebuilt for one point.
        if (!fileExists(exe)) {
            compileResult c = compileProjectStopped(sourcePath(p), exe, settings, closingStop());
            if (!c.OK) {
                handBackCompileFailure(std::move(h), true, false, c.Log);
                return;
            }
        }
        checkerPrep checker = prepareChecker(p, settings);
        if (!checker.OK) {
            handBackCompileFailure(std::move(h), true, true, checker.Log);
            return;
        }
        auto limits = judgeLimits(settings);
        // The row is found by ID, and points and model are changed at the same index to stay
        // aligned. Without a match both stay as they are, while the detail still shows the result.
        pointCallback onPoint = [h, limits](const pointResult& r) {
            handBack(h->ctx(), [h, r, limits] {
                judgePage& page = jpOf(h);
                for (size_t i = 0; i < page.points.size(); ++i)
                    if (page.points[i].ID == r.ID) {
                        page.points[i] = r;
                        if (page.model) page.model->replace(static_cast<int>(i), r);
                        break;
                    }
                page.setLimits(limits.TimeLimit, limits.MemLimit);
                page.refreshScore();
                page.showDetail(r);
            });
        };
        judgeReport report = evalSamples({.OnPoint = onPoint, .FeederStop = [&jp] { return jp.cancel.load(); },
                                          .ExePath = exe, .Dir = p.Dir, .Index = {id}, .Threads = 1,
                                          .TimeLimit = limits.TimeLimit, .MemLimit = limits.MemLimit,
                                          .FileIO = fileIOFromProps(settings, codeName(p)), .Checker = checker.Path,
                                          .Stopped = closedStop(h)});
        // Drops the callback's hold on the job while the worker still has h, so the hand-back
        // below is the one that lets the page go.
        onPoint = nullptr;
        std::string verdict = report.Points.empty() ? "" : report.Points.front().Verdict;
        bool ran = !report.Points.empty();
        auto ctx = h->ctx();
        handBack(ctx, [h = std::move(h), id, verdict, ran] {
            judgePage& page = jpOf(h);
            page.running.store(false);
            setEnabled(page.runBtn, true);
            setEnabled(page.stopBtn, false);
            setEnabled(page.retestBtn, page.selectedID == id);
            // A stop before the sample was judged leaves no point in the report; the earlier
            // verdict then stays in the list.
            if (!ran) {
                setLabelText(page.status, sfmt(tr("已停止（完成 %d/%d）"), 0, 1));
                h->release(tr("评测已停止"));
                return;
            }
            setLabelText(page.status, sfmt(tr("重测 #%s 完成（%s）"), id, verdict));
            h->release(sfmt(tr("重测 #%s：%s"), id, verdict));
        });
    });
}

void judgePage::stop() {
    // Sets the flag and returns. The buttons change when the worker's last hand-back arrives,
    // which may take a while, as a compile under way is finished first.
    cancel.store(true);
    if (status) status->setText(trq("正在停止 ..."));
}

void judgePage::showHistory() { showHistoryDialog(*pg); }

// Builds the widgets and leaves the page in its idle state. pg must already be held by a
// shared_ptr: otherwise weak_from_this gives an empty pointer and the selection handler does
// nothing.
std::shared_ptr<judgePage> newJudgePage(projectPage* pg) {
    auto jp = std::make_shared<judgePage>();
    jp->pg = pg;

    auto* root = new QWidget;
    root->setObjectName("judgePage");
    QVBoxLayout* v = column(root, int(themeSize("padding")), {});
    float pad = themeSize("innerPadding") * 2;
    int ipad = int(pad);

    jp->runBtn = actionButton(tr("编译并评测"), "play", importance::high, pageAction(pg, [](projectPage& page) { page.judge->run(); }));
    jp->stopBtn = actionButton(tr("停止"), "stop", importance::medium, pageAction(pg, [](projectPage& page) { page.judge->stop(); }));
    jp->retestBtn = actionButton(tr("重测此点"), "refresh", importance::medium, pageAction(pg, [](projectPage& page) { page.judge->retest(); }));
    jp->histBtn = actionButton(tr("历史"), "history", importance::medium, pageAction(pg, [](projectPage& page) { page.judge->showHistory(); }));
    jp->runBtn->setObjectName("judgeRun");
    jp->stopBtn->setObjectName("judgeStop");
    jp->retestBtn->setObjectName("judgeRetest");
    jp->histBtn->setObjectName("judgeHistory");
    jp->stopBtn->setEnabled(false);
    jp->retestBtn->setEnabled(false);
    jp->status = caption("");
    jp->status->setObjectName("judgeStatus");
    auto* buttons = new QWidget;
    row(buttons, styleSpacing, {jp->runBtn, jp->stopBtn, jp->retestBtn, jp->histBtn, {jp->status, 1}});
    jp->target = hint("");
    jp->target->setObjectName("judgeTarget");
    jp->bar = newFractionBar();
    jp->bar->setObjectName("judgeBar");
    jp->bar->hide();
    // A box of a hidden bar takes no room.
    QHBoxLayout* barRow = row(nullptr, styleSpacing, {jp->bar});
    barRow->setContentsMargins(ipad, 0, ipad, 0);
    addItems(v, {inset(pad, pad, pad, 0, buttons), inset(pad, 0, pad, 0, jp->target), barRow, separatorLine()});

    jp->score = new QLabel("—");
    jp->score->setObjectName("judgeScore");
    QFont sf = monoFont();
    sf.setPixelSize(int(themeSize("headingText")));
    sf.setBold(true);
    jp->score->setFont(sf);
    jp->score->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    jp->note = caption(tr("尚未评测"));
    jp->note->setObjectName("judgeNote");
    jp->note->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* card = new QWidget;
    row(card, styleSpacing, {{caption(tr("评分")), 0, Qt::AlignTop}, {column(nullptr, 2, {jp->score, jp->note}), 1}})
        ->setContentsMargins(ipad, ipad, ipad, ipad);
    jp->model = new pointRowModel;
    jp->list = newPointList(jp->model);
    auto* left = new QWidget;
    column(left, 0, {card, separatorLine(), {jp->list, 1}});

    jp->detail = newTextView();
    jp->detail->setObjectName("judgeDetail");
    QWidget* right = inset(pad, pad, pad, pad, jp->detail);
    v->addWidget(fractionSplit(Qt::Horizontal, 0.36, left, right), 1);

    // Weak, because the page reaches this list through its judge page: a strong reference in the
    // handler could keep the page alive in a circle.
    std::weak_ptr<projectPage> weak = pg->weak_from_this();
    QObject::connect(jp->list->selectionModel(), &QItemSelectionModel::currentChanged, jp->list,
                     [weak](const QModelIndex& current) {
                         auto page = weak.lock();
                         if (!page || !page->judge) return;
                         judgePage& self = *page->judge;
                         int i = current.row();
                         // Row -1 arrives when the current row is cleared. selectedID is kept
                         // then, so the callers that empty the list clear it themselves.
                         if (i < 0 || i >= static_cast<int>(self.points.size())) return;
                         self.selectedID = self.points[size_t(i)].ID;
                         setEnabled(self.retestBtn, true);
                         self.showDetail(self.points[size_t(i)]);
                     });
    jp->content = root;
    // Called once the widgets exist, so a new page gets its target line and prompt from the same
    // code as a later reset.
    jp->reload();
    return jp;
}

}  // namespace mrw
