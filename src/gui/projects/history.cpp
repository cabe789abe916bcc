/*
 * Shows a project's recorded runs in a dialog and exports or clears them. showHistoryDialog draws
 * the trend from the entries in the order they were read and lists them reversed; choosing a row
 * formats that entry with historyDetail. Export and clear work from the project, not from the
 * listed rows: exportHistory reads the history again, and clearWithConfirm removes it after a
 * question. Both finish in callbacks, which hold copies of what they need and a pointer to the
 * guiApp, so that object must outlive them.
 */
#include "gui/projects/history.hpp"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "gui/kit/file_dialog.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"
#include "gui/projects/project_tab.hpp"

namespace mrw {

namespace {

constexpr int shownEntries = 50;

// The chooser belongs to the dialog that asked, so closing it hands the keyboard back to that dialog.
void exportHistory(guiApp& g, const project& p, const std::string& kind, QWidget* parent) {
    std::vector<historyEntry> entries = readHistory(p, 0);
    if (entries.empty()) return;
    // The whole output is formed before the chooser opens, so a run judged while the user picks a
    // path is not in it, and a JSON failure is reported without asking for a path.
    std::string bytes;
    if (kind == "json") {
        auto json = historyJSON(entries);
        if (!json) {
            showError(g, json.error());
            return;
        }
        bytes = std::move(*json);
    } else {
        bytes = historyCSV(entries);
    }
    guiApp* gp = &g;
    size_t count = entries.size();
    auto chooser = newLargeFileSave(
        [gp, count, bytes = std::move(bytes)](Result<std::string> path) {
            // A cancelled or failed choice ends here, with nothing written and no message.
            if (!path || path->empty()) return;
            if (auto st = writeFileAtomic(*path, bytes); !st) {
                showError(*gp, st);
                return;
            }
            setStatus(*gp, sfmt(tr("已导出 %d 条记录到 %s"), count, baseName(*path)));
        },
        parent ? parent : g.win);
    chooser->setFileName(sfmt("history-%s.%s", codeName(p), kind));
    chooser->show();
}

void clearWithConfirm(guiApp& g, const project& p) {
    guiApp* gp = &g;
    showConfirm(g, tr("清空评测历史"), tr("将删除这个项目的全部评测记录，确定吗？"), "", [gp, p](bool yes) {
        if (!yes) return;
        // The history is reported cleared only when its file is really gone.
        if (!clearHistory(p)) {
            showError(*gp, Error{sfmt(tr("无法清空评测历史：%s 仍然存在"), prettyPath(historyPath(p)))});
            return;
        }
        setStatus(*gp, tr("评测历史已清空"));
    });
}

}  // namespace

std::string historyLabel(const historyEntry& e) {
    // Drops five characters, a four-digit year and its separator. substr(5) would throw on a
    // shorter time, which is shown whole.
    std::string when = e.Time.size() < 5 ? e.Time : e.Time.substr(5);
    std::string how;
    if (e.Passed >= e.Total) {
        how = sfmt(tr("%d/%d 全部通过"), e.Passed, e.Total);
    } else {
        how = sfmt("%d/%d", e.Passed, e.Total);
        std::string worst = firstWorstVerdict(e.Points);
        if (!worst.empty()) how += " · " + worst;
    }
    return when + "  " + how;
}

std::string historyDetail(const historyEntry& e) {
    std::string out = sfmt(tr("%s    %d/%d 通过    限制 %.2fs / %.0fMB\n\n"), e.Time, e.Passed, e.Total, e.TimeLimit,
                           e.MemLimit);
    for (const pointResult& pt : e.Points) {
        // A timed-out point shows the limit it exceeded instead of its measured time: a limit of
        // 1.5 s gives ">1500ms". A missing point has no time or memory to show.
        if (pt.Verdict == "TLE") out += sfmt("#%s  TLE   >%.0fms\n", pt.ID, e.TimeLimit * 1000);
        else if (pt.Verdict == "MISSING") out += sfmt("#%s  %s\n", pt.ID, tr("缺失"));
        else out += sfmt("#%s  %-4s  %dms  %s\n", pt.ID, pt.Verdict, pt.WallMS, memStr(pt));
        // Trimmed before the test, so a message of blanks adds no line.
        std::string detail = trimSpace(pt.Detail);
        if (!detail.empty()) out += sfmt("      %s\n", firstLines(detail, 3));
    }
    return out;
}

std::string historyTrend(const std::vector<historyEntry>& entries) {
    // The times keep the order of the entries, so the caller must pass them oldest first for the
    // caption's direction to hold.
    std::vector<int64_t> slowest;
    slowest.reserve(entries.size());
    for (const auto& e : entries) slowest.push_back(slowestPoint(e));
    std::string spark = sparkline(slowest);
    return spark.empty() ? "" : tr("最慢点耗时趋势（旧 → 新）  ") + spark;
}

void showHistoryDialog(projectPage& pg) {
    guiApp& g = *pg.g;
    project p = pg.p;
    std::vector<historyEntry> entries = readHistory(p, shownEntries);
    if (entries.empty()) {
        showInfo(g, tr("评测历史"), tr("还没有评测记录。\n每次“编译并评测”都会自动记录到这里。"));
        return;
    }
    float pad = themeSize("innerPadding") * 2;
    auto* content = new QWidget;
    QLabel* trend = wrappedCaption(historyTrend(entries));
    trend->setObjectName("historyTrend");
    QVBoxLayout* v = column(content, styleSpacing, {inset(pad, pad, pad, pad, trend), separatorLine()});

    // Newest first; the rows keep their entries for the detail.
    auto rows = std::make_shared<std::vector<historyEntry>>(entries.rbegin(), entries.rend());
    auto* list = new QListWidget;
    list->setObjectName("historyList");
    list->setUniformItemSizes(true);
    for (const auto& e : *rows) list->addItem(qstr(historyLabel(e)));
    // Wide enough for its labels, within the dialog's width.
    list->setMinimumWidth(std::min(300, list->sizeHintForColumn(0) + 2 * list->frameWidth() + 24));
    plainViewer* detail = newPlainViewer(true);
    detail->setObjectName("historyDetail");
    v->addWidget(fractionSplit(Qt::Horizontal, 0.34, list, inset(pad, pad, pad, pad, detail)), 1);
    // rows is shared with this handler, which outlives the function. List and entries have the
    // same order, so the row number indexes both.
    QObject::connect(list, &QListWidget::currentRowChanged, detail, [rows, detail](int i) {
        if (i < 0 || i >= static_cast<int>(rows->size())) return;
        detail->setText(historyDetail((*rows)[size_t(i)]));
    });

    QPushButton* clear = actionButton(tr("清空历史"), "delete", importance::medium, {});
    QPushButton* csvBtn = actionButton(tr("导出 CSV"), "download", importance::medium, {});
    QPushButton* jsonBtn = actionButton(tr("导出 JSON"), "download", importance::medium, {});
    clear->setObjectName("historyClear");
    csvBtn->setObjectName("historyCSV");
    jsonBtn->setObjectName("historyJSON");
    v->addLayout(row(nullptr, styleSpacing, {clear, csvBtn, jsonBtn, stretch()}));

    QDialog* d = showCustomDialog(g, sfmt(tr("评测历史（最近 %d 次）"), entries.size()), tr("关闭"), content);
    if (!d) return;
    d->setObjectName("historyDialog");
    d->resize(640, 460);
    guiApp* gp = &g;
    QPointer<QDialog> dp(d);
    // The dialog closes before the question, since its rows would still show the deleted runs
    // after a yes; it stays closed after a no.
    QObject::connect(clear, &QPushButton::clicked, d, [gp, p, dp] {
        if (dp) dp->close();
        clearWithConfirm(*gp, p);
    });
    // If the dialog is already gone, dp is null and exportHistory takes g.win as the parent
    // instead.
    QObject::connect(csvBtn, &QPushButton::clicked, d, [gp, p, dp] { exportHistory(*gp, p, "csv", dp); });
    QObject::connect(jsonBtn, &QPushButton::clicked, d, [gp, p, dp] { exportHistory(*gp, p, "json", dp); });
    // Focus on the list would choose its first row by itself; the detail stays empty until one is chosen.
    if (auto* dismiss = d->findChild<QPushButton*>("dialogDismiss")) dismiss->setFocus();
}

}  // namespace mrw
