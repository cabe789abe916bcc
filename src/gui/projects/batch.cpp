/*
 * Lets the user tick projects and judges them one after another in a job, with progress in a
 * sheet. batchJudgeDialog collects the choice and passes it to runBatchJudge, which puts up the
 * sheet and starts the job. The job does not touch widgets itself: it hands back closures that
 * reach them through the shared batchView. In the other direction a shared atomic flag, set by the
 * stop button or by closing the sheet, is read before each project and by the judge through a
 * callback. Each project is counted once as finished, failed or skipped, so the three add up to n.
 */
#include "gui/projects/batch.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/jobs.hpp"
#include "gui/kit/sheet.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"
#include "judging/batch_judge.hpp"
#include "projects/config.hpp"

namespace mrw {

namespace {

// One check box of the selection sheet and the folder it stands for.
struct choice {
    std::string dir;
    QPointer<QCheckBox> box;
};

// The progress sheet's widgets; another sheet may replace it at any time, so all through QPointer.
struct batchView {
    QPointer<QLabel> headline;
    QPointer<fractionBar> bar;
    std::vector<QPointer<QLabel>> lines;
    QPointer<QPushButton> stop;
};

}  // namespace

void batchJudgeDialog(guiApp& g) {
    if (g.dirs.empty()) {
        showError(g, Error{tr("项目库是空的，先新建或添加一个项目")});
        return;
    }
    // Shared by both buttons and the confirm handler, which run after this function has returned.
    // They hold the pointer, not a copy, so they see the rows that are added further down.
    auto choices = std::make_shared<std::vector<choice>>();
    auto* content = new QWidget;
    content->setObjectName("batchChoose");
    // setChecked also works on a disabled box, so the folder test is what keeps missing projects
    // unticked here.
    QPushButton* all = actionButton(tr("全选"), "", importance::medium, [choices] {
        for (const choice& c : *choices)
            if (c.box && dirExists(c.dir)) c.box->setChecked(true);
    });
    QPushButton* none = actionButton(tr("全不选"), "", importance::medium, [choices] {
        for (const choice& c : *choices)
            if (c.box) c.box->setChecked(false);
    });
    all->setObjectName("batchAll");
    none->setObjectName("batchNone");
    QVBoxLayout* v =
        column(content, styleSpacing, {row(nullptr, styleSpacing, {all, none, stretch()}), separatorLine()});
    // A project whose folder is gone stays in the list, marked, unticked and disabled, so the user
    // can see why it is left out.
    for (const std::string& dir : g.dirs) {
        bool present = dirExists(dir);
        std::string text = projectNameOf(dir);
        if (!present) text += " " + tr("（目录已不存在）");
        auto* box = new QCheckBox(buttonText(text));
        box->setChecked(present);
        box->setEnabled(present);
        v->addWidget(box);
        choices->push_back({dir, box});
    }
    guiApp* gp = &g;
    showWideDialog(g, {.Title = tr("批量评测"), .Confirm = tr("开始评测"), .Dismiss = tr("取消"),
                       .Content = content, .OnConfirm = [gp, choices] {
        // The folders are tested again because one may have vanished while the sheet was open.
        std::vector<project> chosen;
        for (const choice& c : *choices)
            if (c.box && c.box->isChecked() && dirExists(c.dir)) chosen.push_back(project{projectNameOf(c.dir), c.dir});
        if (chosen.empty()) {
            showError(*gp, Error{tr("至少勾选一个项目")});
            return;
        }
        // Later on the GUI thread, so the batch starts once the sheet's closing has been handled.
        if (gp->win) QTimer::singleShot(0, gp->win, [gp, chosen = std::move(chosen)] { runBatchJudge(*gp, chosen); });
    }});
}

void runBatchJudge(guiApp& g, const std::vector<project>& projects) {
    // Held by the sheet's handlers and by the job, so it lasts until the last of them is done,
    // whichever ends first.
    auto stopFlag = std::make_shared<std::atomic<bool>>(false);
    auto view = std::make_shared<batchView>();
    float pad = themeSize("innerPadding") * 2;
    size_t n = projects.size();

    auto* content = new QWidget;
    content->setObjectName("batchProgress");
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    QLabel* headline = strong(sfmt(tr("共 %d 个项目，准备开始 ..."), n));
    headline->setObjectName("batchHeadline");
    fractionBar* bar = newFractionBar();
    bar->setObjectName("batchBar");
    QVBoxLayout* v = column(content, styleSpacing,
                            {inset(pad, pad, pad, pad, headline), inset(pad, 0, pad, pad, bar), separatorLine()});
    auto* lines = new QVBoxLayout;
    lines->setContentsMargins(int(pad), int(pad), int(pad), 0);
    // The labels go in in project order, so lines[i] belongs to projects[i]; the job relies on
    // this when it writes a result.
    for (const project& p : projects) {
        QLabel* l = hint("· " + p.Name);
        l->setObjectName("batchLine");
        lines->addWidget(l);
        view->lines.push_back(l);
    }
    lines->addStretch(1);
    QPushButton* stop = actionButton(tr("停止"), "stop", importance::medium, {});
    stop->setObjectName("batchStop");
    QHBoxLayout* stopRow = row(nullptr, styleSpacing, {stop, stretch()});
    stopRow->setContentsMargins(int(pad), 0, int(pad), 0);
    addItems(v, {{lines, 1}, separatorLine(), stopRow});
    view->headline = headline;
    view->bar = bar;
    view->stop = stop;
    // The click only asks for a stop. The button is disabled at once and its text changes, since
    // the project in progress may take a while to give up.
    QObject::connect(stop, &QPushButton::clicked, stop, [stopFlag, stop] {
        stopFlag->store(true);
        stop->setEnabled(false);
        stop->setText(buttonText(tr("正在停止 ...")));
    });

    sheetOptions o = batchProgressSheetOptions();
    o.Title = tr("批量评测");
    o.Confirm = tr("关闭");
    o.Content = content;
    // Confirming and dismissing both end the batch: it does not go on unseen once its sheet is
    // closed.
    o.OnConfirm = [stopFlag] { stopFlag->store(true); };
    o.OnDismiss = [stopFlag] { stopFlag->store(true); };
    showSheet(g, o);

    guiApp* gp = &g;
    // The progress goes to the sheet while it is open; the summary to the window.
    uiContextPtr sheetCtx = uiContext::make(content);
    // projects is captured by value because the caller's vector may be gone before the job is
    // done.
    startJob([gp, sheetCtx, winCtx = g.ctx, projects, stopFlag, view, n] {
        int finished = 0, failed = 0, skipped = 0;
        auto stopped = [stopFlag] { return stopFlag->load() || windowClosing(); };
        for (size_t i = 0; i < n; ++i) {
            const project& p = projects[i];
            if (stopped()) {
                // The current project and all after it count as skipped: with n = 5 and a stop
                // seen at i = 2, that is 3.
                skipped += static_cast<int>(n - i);
                break;
            }
            // The closure runs later, so it takes copies of i and the name. The bar shows
            // completed projects: for the second of four the headline says 2/4 and the bar goes to
            // 0.25, then to 0.5 when its result is in.
            handBack(sheetCtx, [view, i, n, name = p.Name] {
                if (view->headline) view->headline->setText(qstr(sfmt(tr("正在评测 %d/%d：%s"), i + 1, n, name)));
                if (view->bar) view->bar->advance(static_cast<double>(i) / static_cast<double>(n));
            });
            batchResult r;
            // The project's own pages may be rebuilding its program: then it is not judged now.
            if (auto lock = tryLockProgram(p.Dir)) {
                // The lock is held until the if statement ends, so it covers the whole judging and
                // is released before the result is reported.
                r = judgeProjectHeadless(p, stopped);
            } else {
                r.ErrText = programBusyText();
            }
            // Success is tested first, so a project that finished just as a stop came in still
            // counts as finished. Without success, a stop makes it skipped, not failed.
            if (r.OK()) finished++;
            else if (stopped()) skipped++;
            else failed++;
            std::string line = (r.OK() ? "✓ " : "✗ ") + p.Name + "  " + r.score();
            handBack(sheetCtx, [view, i, line, n] {
                if (i < view->lines.size() && view->lines[i]) view->lines[i]->setText(qstr(line));
                if (view->bar) view->bar->advance(static_cast<double>(i + 1) / static_cast<double>(n));
            });
        }
        std::string summary = sfmt(tr("批量评测完成：%d 个跑完，%d 个没跑起来"), finished, failed);
        if (skipped > 0) summary += sfmt(tr("，%d 个未开始或中断"), skipped);
        // Sent through the window's context so that the status line gets the summary even when the
        // sheet is gone; the QPointers are null then and the widget updates are passed over. After
        // a stop the bar is filled as well, since nothing more will run.
        handBack(winCtx, [gp, view, summary] {
            if (view->bar) view->bar->setFraction(1);
            if (view->headline) view->headline->setText(qstr(summary));
            if (view->stop) view->stop->setEnabled(false);
            setStatus(*gp, summary);
        });
    });
}

}  // namespace mrw
