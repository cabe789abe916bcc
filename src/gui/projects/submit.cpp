// The submit page: the solution sent to the project's remote judge on a worker, each polled status while
// it waits, and the verdict with its score, resources and the remote test points.
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/text.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/jobs.hpp"
#include "gui/kit/widgets.hpp"
#include "gui/projects/pages.hpp"
#include "gui/projects/project_tab.hpp"
#include "judging/judge.hpp"
#include "projects/project.hpp"

namespace mrw {

namespace {

// The point as a judged-point row shows it: the remote's memory in megabytes, measured when above 0.
pointResult rowOf(const remoteTestPoint& t) {
    pointResult r;
    r.ID = std::to_string(t.Index);
    r.Verdict = verdictWord(t.Verdict);
    r.WallMS = t.TimeMS;
    // Divided as a double, so 1536 KB become 1.5 and not 1.
    r.MemMB = double(t.MemoryKB) / 1024.0;
    r.MemOK = t.MemoryKB > 0;
    return r;
}

}  // namespace

std::string scoreText(const remoteVerdict& v) {
    std::vector<std::string> parts;
    // A score of 0 still counts when there is a maximum: 0 of 100 is shown, 0 of 0 adds nothing.
    if (v.Score > 0 || v.MaxScore > 0) parts.push_back(sfmt(tr("%d/%d 分"), v.Score, v.MaxScore));
    // One value above 0 brings in both, so a missing memory figure reads 0KB beside the time.
    if (v.TimeMS > 0 || v.MemoryKB > 0) parts.push_back(sfmt("%dms · %dKB", v.TimeMS, v.MemoryKB));
    return joinStrings(parts, " · ");
}

// Builds the widgets and wires them to the page. The handlers hold the plain pointer sp, so the
// page has to live at least as long as its widgets.
std::shared_ptr<submitPage> newSubmitPage(projectPage* pg) {
    auto page = std::make_shared<submitPage>();
    submitPage* sp = page.get();
    sp->pg = pg;

    sp->info = hint("");
    sp->info->setObjectName("submitInfo");
    sp->waitBtn = actionButton(tr("提交并等待结果"), "upload", importance::high, [sp] { sp->run(true); });
    sp->waitBtn->setObjectName("submitWait");
    sp->quietBtn = actionButton(tr("仅提交"), "send", importance::medium, [sp] { sp->run(false); });
    sp->quietBtn->setObjectName("submitOnly");
    sp->stopBtn = actionButton(tr("停止等待"), "stop", importance::medium, [sp] { sp->stop(); });
    sp->stopBtn->setObjectName("submitStop");
    sp->stopBtn->setEnabled(false);
    sp->status = caption("");
    sp->status->setObjectName("submitStatus");

    auto* buttons = new QWidget;
    row(buttons, 8, {sp->waitBtn, sp->quietBtn, sp->stopBtn, stretch(), sp->status});
    auto* head = new QWidget;
    column(head, 8, {sp->info, buttons})->setContentsMargins(12, 10, 12, 10);

    sp->badge = newVerdictBadge();
    sp->badge->setObjectName("submitBadge");
    sp->verdict = strong(tr("尚未提交"));
    sp->verdict->setObjectName("submitVerdict");
    sp->meta = caption("");
    sp->meta->setObjectName("submitMeta");
    auto* verdictRow = new QWidget;
    row(verdictRow, 10, {sp->badge, sp->verdict, {sp->meta, 1}})->setContentsMargins(12, 8, 12, 8);

    sp->model = new pointRowModel;
    sp->list = newPointList(sp->model);
    sp->list->setObjectName("submitPoints");
    // A Qt view has its selection model only together with a model, so this follows newPointList.
    // The row number is used as an index into points, which must therefore keep the order of the
    // model's rows.
    QObject::connect(sp->list->selectionModel(), &QItemSelectionModel::currentChanged, sp->list,
                     [sp](const QModelIndex& i) { sp->showPoint(i.row()); });
    sp->detail = newPlainViewer();
    sp->detail->setObjectName("submitDetail");
    sp->detail->setText(tr("选择测试点查看详情。"));
    QSplitter* split = fractionSplit(Qt::Horizontal, 0.34, sp->list, inset(12, 8, 12, 8, sp->detail));

    auto* content = new QWidget;
    content->setObjectName("submitPage");
    column(content, 0, {head, separatorLine(), verdictRow, separatorLine(), {split, 1}});
    sp->content = content;
    sp->reload();
    return page;
}

void submitPage::reload() {
    settingsTable c = cfg(pg->p);
    std::string base = trimBase(propsOr(c, "remote_base", "")), id = propsOr(c, "remote_id", "");
    std::string site = trimSpace(propsOr(c, "remote_site", ""));
    std::string text;
    // The base address decides, as it does in run(): an id alone is reported as incomplete. A site
    // name, when set, is shown in place of the address.
    if (!base.empty()) text = sfmt(tr("题目 %s @ %s"), id, site.empty() ? base : site);
    else if (!id.empty()) text = sfmt(tr("已配置题号 %s，但缺少远端地址。"), id);
    else text = tr("未配置远端。");
    if (info) info->setText(qstr(text));
}

// Only raises the flag; the buttons and running change back in the outcome callback of run().
void submitPage::stop() {
    cancel.store(true);
    if (status) status->setText(trq("正在停止等待 ..."));
}

void submitPage::showPoint(int i) {
    // A cleared selection arrives as row -1 and is ignored, so the text already in the view stays.
    if (i < 0 || size_t(i) >= points.size() || !detail) return;
    const remoteTestPoint& t = points[size_t(i)];
    std::string v = verdictWord(t.Verdict);
    // A remark from the remote replaces the time and memory line, unless it is nothing but blanks.
    if (!trimSpace(t.Detail).empty()) detail->setText(sfmt("#%d %s\n\n%s", t.Index, v, t.Detail));
    else detail->setText(sfmt(tr("#%d %s\n\n用时 %dms，内存 %dKB。"), t.Index, v, t.TimeMS, t.MemoryKB));
}

// Sends the solution from a worker. With wait off the callback ends once the submission has its
// id; with it on, the callback goes on to a timeout, a stop or a verdict.
void submitPage::run(bool wait) {
    if (running.load()) return;
    guiApp& g = *pg->g;
    // Tested before any state changes, so a refused start leaves the last verdict on the page.
    if (trimBase(propsOr(cfg(pg->p), "remote_base", "")).empty()) {
        showError(g, Error{tr("请先配置远端地址与题号")});
        return;
    }
    running.store(true);
    cancel.store(false);
    // points goes before the model, so a row change sent while the model clears finds nothing to
    // show.
    points.clear();
    model->clear();
    detail->setText("");
    meta->setText({});
    badge->set("");
    verdict->setText(trq("提交中 ..."));
    waitBtn->setEnabled(false);
    quietBtn->setEnabled(false);
    stopBtn->setEnabled(true);
    // Each way out of the outcome callback has its matching busy(false); a new branch there needs
    // one too, or the window stays busy.
    busy(g, true, tr("正在提交 ..."));

    // The flags outlive the tab; its widgets are touched only while the tab is open. The progress goes
    // to the page; the outcome to the window, which reports it even for a closed tab.
    std::shared_ptr<submitPage> self = pg->submit;
    // Weak, so the job does not keep a closed tab alive. self is a shared pointer because cancel
    // is read and running is written until the very end.
    std::weak_ptr<projectPage> owner = pg->weak_from_this();
    guiApp* gp = &g;
    project p = pg->p;
    // Both contexts are copied into the job, since pg may be gone by the time the worker needs
    // them.
    startJob([self, owner, gp, pageCtx = pg->ctx, winCtx = g.ctx, p, wait] {
        // Gives the tab if it still exists and is open, else null. It is asked inside the
        // callback, when the answer matters, and not when the job starts.
        auto open = [owner] {
            auto page = owner.lock();
            return page && page->alive() ? page : nullptr;
        };
        // The word is made on the worker and only the text crosses to the GUI thread. A verdict
        // without a word reads PENDING.
        auto progress = [self, pageCtx](const remoteVerdict& v) {
            std::string word = verdictWord(v.Verdict);
            if (word.empty()) word = "PENDING";
            handBack(pageCtx, [self, word] {
                if (self->status) self->status->setText(qstr(tr("判题中：") + word));
            });
        };
        auto stopped = [self] { return self->cancel.load() || windowClosing(); };
        submitOutcome o = submitSolution(p, wait, progress, stopped);
        handBack(winCtx, [self, open, gp, o, wait, p] {
            // Dropped before the first return, so that no outcome can block the next submission.
            self->running.store(false);
            bool shown = open() != nullptr;
            const submitResult& r = o.Result;
            // Puts the page back into its idle state and shows the verdict. A null m or st leaves
            // that label as it is: after an error the meta text stays empty, as run() left it. For
            // a closed tab it does nothing, so the branches below need no test of their own; busy
            // and showError stay outside because they go to the window.
            auto setVerdict = [&](const std::string& v, const std::string* m, const std::string* st) {
                if (!shown) return;
                self->waitBtn->setEnabled(true);
                self->quietBtn->setEnabled(true);
                self->stopBtn->setEnabled(false);
                self->verdict->setText(qstr(v));
                if (m) self->meta->setText(qstr(*m));
                if (st) self->status->setText(qstr(*st));
            };
            // Comes first, so nothing in r is used after a failed submission.
            if (o.Err) {
                setVerdict(tr("提交失败"), nullptr, &o.Err->Message);
                busy(*gp, false, tr("提交失败"));
                showError(*gp, *o.Err);
                return;
            }
            std::string idText = tr("提交号 ") + r.ID;
            // Without waiting there is no verdict to read, so the submission id is all there is to
            // show.
            if (!wait) {
                std::string st = tr("已提交，未等待结果");
                setVerdict(tr("已提交"), &idText, &st);
                busy(*gp, false, tr("已提交 ") + r.ID);
                return;
            }
            // The submission itself went through, so its id and last status are given for looking
            // the result up later.
            if (r.Timeout) {
                std::string m = idText + tr(" · 最后状态 ") + r.Last, st = tr("可到 OJ 页面查看结果");
                setVerdict(tr("等待超时"), &m, &st);
                busy(*gp, false, tr("等待超时"));
                showError(*gp, Error{sfmt(tr("仍然没有出现终态（最后状态 %s），提交号 %s"), r.Last, r.ID)});
                return;
            }
            if (r.Stopped) {
                setVerdict(tr("已停止等待"), &idText, nullptr);
                busy(*gp, false, tr("已停止等待"));
                return;
            }
            std::string word = verdictWord(r.Verdict.Verdict), score = scoreText(r.Verdict);
            setVerdict(word, &score, &idText);
            busy(*gp, false, tr("远端判定：") + word);
            // The lines below touch widgets without the test in setVerdict, so a closed tab has to
            // leave here.
            if (!shown) return;
            self->badge->set(word);
            // Filled before the model, so that a row selected from then on finds its point.
            self->points = r.Verdict.Points;
            std::vector<pointResult> rows;
            for (const remoteTestPoint& t : self->points) rows.push_back(rowOf(t));
            self->model->setLimit(judgeLimits(cfg(p)).TimeLimit);
            self->model->setPoints(rows);
            // Comes last, so the overall remark replaces whatever a row change may have put into
            // the view.
            std::string remark = trimSpace(r.Verdict.Detail);
            if (!remark.empty()) self->detail->setText(remark);
        });
    });
}

}  // namespace mrw
