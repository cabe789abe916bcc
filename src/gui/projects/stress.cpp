/*
 * Builds the page that tests a solution round after round and shows how the run went. run() checks
 * the entry, takes the program and hands the work to a worker; progress events and the final
 * outcome come back through handBack to the GUI thread, where the widgets, lastRes, curRound and
 * failBtns are touched. running bars a second run until the outcome has been handled, and cancel
 * carries a stop request to the worker. A counterexample fills a strip of round buttons, which
 * read their round from disk into the detail view, and saving takes the round selected there.
 */
#include "gui/projects/stress.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/jobs.hpp"
#include "gui/kit/outside.hpp"
#include "gui/kit/text_view.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"
#include "gui/projects/page_job.hpp"
#include "gui/projects/project_tab.hpp"
#include "judging/history.hpp"
#include "projects/sample.hpp"

namespace mrw {

namespace {

// ASCII digits only: a sign, a blank or a decimal point fails, and so does the empty string.
bool allDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The whole number of digits without its leading zeros, so that numbers of any length compare by value.
std::string_view significant(const std::string& s) {
    // Stops one short of the end, so "000" gives "0" and not an empty view.
    size_t i = 0;
    while (i + 1 < s.size() && s[i] == '0') i++;
    // The view points into s, so the caller's string must outlive it.
    return std::string_view(s).substr(i);
}

// The number in the rounds entry, or 0 when it is not a positive whole number.
int roundsOf(const std::string& text) {
    std::string t = trimSpace(text);
    // At most nine significant digits keep stoi within a 32-bit int: 999999999 passes, 1000000000
    // gives 0, and 0000000100 counts as three digits and gives 100.
    if (!allDigits(t) || significant(t).size() > 9) return 0;
    return std::stoi(t);
}

// Reaches the stress page through the job handle, so a callback has to hold nothing but h.
stressPage& spOf(const pageJobPtr& h) { return *h->page->stress; }

}  // namespace

// The strict order that std::sort needs. The names "a", "10", "2" and "02" come out as 02, 2, 10,
// a.
bool roundBefore(const std::string& a, const std::string& b) {
    bool na = allDigits(a), nb = allDigits(b);
    if (na != nb) return na;
    if (na) {
        std::string_view sa = significant(a), sb = significant(b);
        // Without leading zeros the longer number is the larger one, and equal lengths compare
        // digit by digit, so nothing is converted and nothing can overflow.
        if (sa.size() != sb.size()) return sa.size() < sb.size();
        if (sa != sb) return sa < sb;
    }
    // Equal values such as "007" and "7" also end here, so two different names never tie.
    return a < b;
}

std::vector<std::string> stressRounds(const std::string& folder) {
    auto names = folderNames(folder);
    if (!names) return {};
    std::vector<std::string> rounds;
    for (const std::string& name : *names) {
        // A bare ".in" would give a round with an empty name, and a directory named like an input
        // is no round. The disk is asked last, only for names that passed the cheap tests.
        if (!name.ends_with(".in") || name.size() == 3 || dirExists(joinPath(folder, name))) continue;
        rounds.push_back(name.substr(0, name.size() - 3));
    }
    std::sort(rounds.begin(), rounds.end(), roundBefore);
    return rounds;
}

bool stressPage::alive() const { return pg && pg->alive(); }

void stressPage::reload() {
    // During a run the status and the detail belong to that run, so a reload leaves them alone.
    if (running.load()) return;
    setLabelText(status, sfmt(tr("准备就绪，待测：%s.cpp。"), codeName(pg->p)));
    if (detail) detail->setText("");
}

// Only raises the flag. The buttons and running change back in the finish callback of run(), once
// the worker has noticed.
void stressPage::stop() {
    cancel.store(true);
    if (status) status->setText(trq("正在停止 ..."));
}

void stressPage::run() {
    if (running.load()) return;
    // A missing entry counts as empty text, which gives 0 and ends in the error below.
    int n = roundsOf(rounds ? rounds->text().toStdString() : "");
    if (n <= 0) {
        showError(*pg->g, Error{tr("轮数必须是正整数")});
        return;
    }
    // The handle is given back with release() in the finish callback. Without one the run ends
    // here, before running is set, so there is nothing to undo.
    pageJobPtr h = takeProgram(*pg, status);
    if (!h) return;
    running.store(true);
    // Cleared at the start because a stop() from the last run may have left it set, which would
    // end this run at once.
    cancel.store(false);
    if (detail) detail->setText("");
    if (dataBtn) dataBtn->setEnabled(false);
    if (saveBtn) saveBtn->setEnabled(false);
    curRound.clear();
    // The map forgets the old buttons at once while Qt deletes them later from the event loop, so
    // refreshFailButtons cannot meet one that is on its way out.
    for (auto& [r, b] : failBtns)
        if (b) b->deleteLater();
    failBtns.clear();
    if (failScroll) failScroll->hide();
    if (bar) {
        bar->setFraction(0);
        bar->show();
    }
    if (startBtn) startBtn->setEnabled(false);
    if (stopBtn) stopBtn->setEnabled(true);
    h->spin(tr("对拍准备中 ..."));
    // The checkbox and the project are read here on the GUI thread and go into the job as copies,
    // so the worker touches no widget.
    bool keep = keepChk && keepChk->isChecked();
    project p = pg->p;
    startJob([h, p, n, keep]() mutable {
        // Used for the cancel flag alone. It must not be touched once h has been moved into the
        // finish callback below.
        stressPage& sp = *h->page->stress;
        // Called away from the GUI thread, so each event is copied into a callback that updates
        // the widgets there.
        stressProgress progress = [h](const stressEvent& e) {
            handBack(h->ctx(), [h, e] {
                stressPage& page = spOf(h);
                if (e.Stage == "compile") {
                    // Done is one behind the number shown: a Done of 0 reads 1/3.
                    setLabelText(page.status, sfmt(tr("已编译 %s（%d/3）"), e.Name, e.Done + 1));
                } else if (e.Stage == "start") {
                    setLabelText(page.status, sfmt(tr("对拍 %d 轮 ..."), e.Total));
                } else if (e.Stage == "round") {
                    // The test keeps a Total of 0 out of the division; round 25 of 100 puts the
                    // bar at 0.25.
                    if (page.bar && e.Total > 0)
                        page.bar->advance(static_cast<double>(e.Round) / static_cast<double>(e.Total));
                    setLabelText(page.status, sfmt(tr("第 %d/%d 轮"), e.Round, e.Total));
                }
            });
        };
        // A closing window counts as a stop as well, so the worker does not run on behind it.
        stressOutcome out = runStress(p, n, keep, progress, [&sp] { return sp.cancel.load() || windowClosing(); });
        progress = nullptr;  // the finish holds the last reference to the page, on the GUI thread
        // Fetched in a statement of its own: h is moved into the callback, and C++ does not fix
        // whether that happens before h->ctx() would be evaluated in the same call.
        auto ctx = h->ctx();
        handBack(ctx, [h = std::move(h), out = std::move(out)]() mutable {
            stressPage& page = spOf(h);
            page.running.store(false);
            // Replaced after failures too, so saveCounterexample cannot offer a counterexample
            // from an earlier run.
            page.lastRes = out.Result;
            if (page.startBtn) page.startBtn->setEnabled(true);
            if (page.stopBtn) page.stopBtn->setEnabled(false);
            h->release(tr("对拍结束"));
            const stressResult& r = *page.lastRes;
            // The tests go from the gravest outcome down, and FailRound is looked at only for a
            // run that neither failed nor was stopped.
            if (out.Compile) {
                if (page.bar) page.bar->hide();
                setLabelText(page.status, "[CE] " + tr("编译失败"));
                if (page.detail) page.detail->setText(out.Compile->Log);
            } else if (out.Err) {
                if (page.bar) page.bar->hide();
                setLabelText(page.status, tr("对拍失败"));
                if (page.detail) page.detail->setText(out.Err->Message);
            } else if (r.Stopped) {
                setLabelText(page.status, sfmt(tr("已中断（完成 %d 轮）"), r.Passed));
                if (page.detail) page.detail->setText(tr("对拍被手动停止。"));
            } else if (r.FailRound <= 0) {
                // A FailRound of 0 or less means that no round failed, so Total serves as both
                // numbers of the status.
                if (page.bar) page.bar->setFraction(1);
                setLabelText(page.status, sfmt(tr("全部通过（%d/%d）"), r.Total, r.Total));
                std::string text = tr("没有发现反例。");
                if (std::string timing = timingSummary(r); !timing.empty()) text += "\n\n" + timing;
                if (page.detail) page.detail->setText(text);
            } else {
                // A single counterexample gets no count; from two on the number is added to the
                // status.
                std::string suffix = r.Counterexamples > 1 ? sfmt(tr("，共收集 %d 组反例"), r.Counterexamples) : "";
                setLabelText(page.status, sfmt(tr("第 %d 轮发现反例（已保存到 .stress%s）"), r.FailRound, suffix));
                // The limit is three caps: one for each of the two outputs, the third for the
                // clipped input and the headings.
                if (page.detail)
                    page.detail->setText(sfmt(tr("输入数据：\n%s\n期望输出：\n%s\n实际输出：\n%s"), clip(r.Input, 4000),
                                              capText(r.Expected, viewerTextCap), capText(r.Actual, viewerTextCap)),
                                         size_t(3) * viewerTextCap);
                // Only a counterexample enables these two, and run() disables them again at the
                // next start.
                if (page.dataBtn) page.dataBtn->setEnabled(true);
                if (page.saveBtn) page.saveBtn->setEnabled(true);
                page.fillFailRounds(r);
            }
        });
    });
}

void stressPage::fillFailRounds(const stressResult& result) {
    // Read from the folder because result carries the texts of one round only, while several may
    // be stored.
    std::vector<std::string> list = stressRounds(result.StressDir);
    // Without rounds or without the strip curRound stays empty, and saveCounterexample falls back
    // to FailRound.
    if (list.empty() || !failBox) return;
    curRound = std::to_string(result.FailRound);
    for (const std::string& r : list) {
        QPushButton* b = actionButton(sfmt(tr("第 %s 轮"), r), "", importance::medium, pageAction(pg, [r](projectPage& page) {
            // curRound has to change before refreshFailButtons, which picks the highlighted button
            // by it.
            page.stress->curRound = r;
            page.stress->showRound(r);
            page.stress->refreshFailButtons();
        }));
        b->setObjectName("stressRound");
        failBtns[r] = b;
        // The last item of the box is the stretch from newStressPage. Inserting before it keeps
        // the buttons at the left in the order of the list.
        failBox->insertWidget(failBox->count() - 1, b);
    }
    refreshFailButtons();
    if (failScroll) failScroll->show();
}

void stressPage::refreshFailButtons() {
    for (auto& [r, b] : failBtns)
        if (b) setButtonImportance(b, r == curRound ? importance::high : importance::medium);
}

// Shows a stored round from its files. A file that cannot be read is left out together with its
// heading, so a round without its .out still shows the rest.
void stressPage::showRound(const std::string& round) {
    std::string folder = stressDir(pg->p), text;
    // Outputs are shown up to the viewer's cap; what lies beyond it is never read.
    if (auto in = readFileHead(joinPath(folder, round + ".in"), 4001)) text += sfmt(tr("输入数据：\n%s\n"), clip(*in, 4000));
    // The one byte beyond the cap lets capText tell a file that just fits from one that goes on.
    if (auto ans = readFileHead(joinPath(folder, round + ".ans"), viewerTextCap + 1))
        text += sfmt(tr("期望输出：\n%s\n"), capText(*ans, viewerTextCap));
    if (auto out = readFileHead(joinPath(folder, round + ".out"), viewerTextCap + 1))
        text += sfmt(tr("实际输出：\n%s\n"), capText(*out, viewerTextCap));
    if (detail) detail->setText(text, size_t(3) * viewerTextCap);
}

// Stores the selected round as a sample. The files come first; the texts in lastRes stand in only
// for the round they belong to.
void stressPage::saveCounterexample() {
    if (!lastRes || lastRes->FailRound == 0) return;
    guiApp& g = *pg->g;
    std::string fail = std::to_string(lastRes->FailRound);
    std::string round = curRound.empty() ? fail : curRound;
    std::string folder = stressDir(pg->p);
    auto in = readFile(joinPath(folder, round + ".in"));
    auto ans = readFile(joinPath(folder, round + ".ans"));
    std::string input, expected;
    // Input and answer are taken as a pair from one source. With FailRound 7, a lost 7.ans means
    // that both come from lastRes, while a lost 12.ans for a selected round 12 ends in the error.
    if (!in || !ans) {
        if (round != fail) {
            showError(g, Error{tr("反例文件不存在，可能已被删除")});
            return;
        }
        input = lastRes->Input;
        expected = lastRes->Expected;
    } else {
        input = std::move(*in);
        expected = std::move(*ans);
    }
    std::string id = freeSampleID(pg->p);
    if (auto st = writeSample(pg->p, id, input, expected); !st) {
        showError(g, st);
        return;
    }
    // Only after the write has succeeded, so that the list picks up the new sample.
    if (pg->samples) pg->samples->relist();
    setStatus(g, sfmt(tr("已把第 %s 轮反例存为样例 #%s（含期望输出）"), round, id));
}

void stressPage::manageDialog() { counterexampleManager(*pg); }

// Builds the widgets and returns the page, which holds them as QPointers. Those turn null when Qt
// deletes a widget, hence the null tests in the methods above.
std::shared_ptr<stressPage> newStressPage(projectPage* pg) {
    auto sp = std::make_shared<stressPage>();
    sp->pg = pg;
    float pad = themeSize("innerPadding") * 2;
    int ipad = int(pad);

    auto* root = new QWidget;
    root->setObjectName("stressPage");
    QVBoxLayout* v = column(root, int(themeSize("padding")), {});

    sp->rounds = new QLineEdit("100");
    sp->rounds->setObjectName("stressRounds");
    auto* cell = new QWidget;
    cell->setFixedSize(110, 36);
    column(cell, styleSpacing, {sp->rounds});
    QLineEdit* roundsEntry = sp->rounds;
    // The entry is also the context of the connection, which therefore ends with it, so the
    // captured pointer cannot dangle. The check is the one run() makes, so the mark and the
    // refusal agree.
    QObject::connect(roundsEntry, &QLineEdit::textChanged, roundsEntry, [roundsEntry](const QString& text) {
        setEntryError(roundsEntry, roundsOf(text.toStdString()) > 0 ? "" : tr("轮数必须是正整数"));
    });
    sp->keepChk = new QCheckBox(qstr(tr("发现反例后继续收集")));
    sp->keepChk->setObjectName("stressKeep");
    // The handlers find the page as page.stress, so the caller has to store the returned pointer
    // there before a button can be clicked.
    sp->startBtn = actionButton(tr("开始对拍"), "play", importance::high, pageAction(pg, [](projectPage& page) { page.stress->run(); }));
    sp->stopBtn = actionButton(tr("停止"), "stop", importance::medium, pageAction(pg, [](projectPage& page) { page.stress->stop(); }));
    sp->startBtn->setObjectName("stressStart");
    sp->stopBtn->setObjectName("stressStop");
    sp->stopBtn->setEnabled(false);
    QHBoxLayout* head =
        row(nullptr, styleSpacing, {caption(tr("轮数")), cell, sp->keepChk, stretch(), sp->startBtn, sp->stopBtn});
    head->setContentsMargins(ipad, ipad, ipad, 0);
    v->addLayout(head);

    sp->bar = newFractionBar();
    sp->bar->setObjectName("stressBar");
    sp->bar->hide();
    QHBoxLayout* barRow = row(nullptr, styleSpacing, {sp->bar});
    barRow->setContentsMargins(ipad, 0, ipad, 0);
    sp->status = caption(tr("准备就绪。"));
    sp->status->setObjectName("stressStatus");
    addItems(v, {barRow, inset(pad, 0, pad, 0, sp->status), separatorLine()});

    auto* strip = new QWidget;
    // Holds the stretch alone for now; fillFailRounds counts on it being the last item.
    QHBoxLayout* failBox = row(strip, styleSpacing, {stretch()});
    failBox->setContentsMargins(ipad, 0, ipad, 0);
    sp->failBox = failBox;
    auto* scroll = new QScrollArea;
    scroll->setObjectName("stressStrip");
    scroll->setWidget(strip);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The strip has no buttons yet, so its size hint alone would leave the area too low for them.
    scroll->setFixedHeight(strip->sizeHint().height() + 46);
    scroll->hide();
    sp->failScroll = scroll;
    v->addWidget(scroll);
    sp->detail = newTextView();
    sp->detail->setObjectName("stressDetail");
    v->addWidget(inset(pad, 0, pad, 0, sp->detail), 1);

    v->addWidget(separatorLine());
    sp->saveBtn = actionButton(tr("存为样例"), "add", importance::medium, pageAction(pg, [](projectPage& page) { page.stress->saveCounterexample(); }));
    sp->manageBtn = actionButton(tr("管理反例"), "storage", importance::medium, pageAction(pg, [](projectPage& page) { page.stress->manageDialog(); }));
    sp->dataBtn = actionButton(tr("打开 .stress 目录"), "folder-open", importance::medium, pageAction(pg, [](projectPage& page) {
        if (auto st = openPath(stressDir(page.p)); !st) showError(*page.g, st);
    }));
    sp->saveBtn->setObjectName("stressSave");
    sp->manageBtn->setObjectName("stressManage");
    sp->dataBtn->setObjectName("stressData");
    // There is nothing to save before a run finds a counterexample. The manager stays enabled, as
    // stored rounds may exist from before.
    sp->saveBtn->setEnabled(false);
    sp->dataBtn->setEnabled(false);
    QHBoxLayout* actions = row(nullptr, styleSpacing, {sp->saveBtn, sp->manageBtn, sp->dataBtn, stretch()});
    actions->setContentsMargins(ipad, 0, ipad, ipad);
    v->addLayout(actions);

    sp->content = root;
    // Needs pg, status and detail to be set, and replaces the first status text with one that
    // names the program.
    sp->reload();
    return sp;
}

}  // namespace mrw
