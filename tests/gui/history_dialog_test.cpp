// The judging history dialog: its texts, the newest fifty runs, export of every run, and clearing.
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "gui/app/workspace.hpp"
#include "gui/judge_fixture.hpp"
#include "gui/kit/file_dialog.hpp"
#include "gui/kit/widgets.hpp"
#include "gui/projects/history.hpp"
#include "gui/projects/judge.hpp"
#include "gui/projects/project_tab.hpp"
#include <filesystem>

namespace guitest {
namespace {

mrw::pointResult pt(const char* id, const char* verdict, int64_t ms, const char* detail = "") {
    return mrw::pointResult{id, verdict, ms, 1.5, true, detail, "", ""};
}

class historyDialogTest : public judgeTestBase {
protected:
    QDialog* dialog() { return g->win->findChild<QDialog*>("historyDialog"); }
    // A run of one point, as a judge run records it.
    static void addRun(const mrw::project& p, const char* verdict, int64_t ms) {
        mrw::judgeReport r;
        r.TimeLimit = 1;
        r.MemLimit = 256;
        r.Points = {pt("1", verdict, ms)};
        mrw::appendHistory(p, r);
    }
    // The window with the project's tab, and its history dialog opened by the judge page's button.
    QDialog* openHistory(const std::string& dir) {
        openWindow();
        mrw::showProject(*g, dir);
        g->page->judge->histBtn->click();
        settle();
        return dialog();
    }
};

TEST(HistoryTexts, LabelDetailAndTrend) {
    mrw::historyEntry e{"2026-01-02 15:04:05", 3, 5, 1.5, 256,
                        {pt("1", "AC", 12), pt("2", "TLE", 1600), pt("3", "MISSING", 0), pt("4", "WA", 7, "a\nb\nc\nd\ne"),
                         pt("5", "RE", 3, "  only line  ")}};
    EXPECT_EQ(mrw::historyLabel(e), "01-02 15:04:05  3/5 · TLE");
    EXPECT_EQ(mrw::historyDetail(e),
              "2026-01-02 15:04:05    3/5 通过    限制 1.50s / 256MB\n\n"
              "#1  AC    12ms  1.50MB\n"
              "#2  TLE   >1500ms\n"
              "#3  缺失\n"
              "#4  WA    7ms  1.50MB\n"
              "      a\nb\nc\n...\n"
              "#5  RE    3ms  1.50MB\n"
              "      only line\n");
    struct row {
        mrw::historyEntry e;
        const char* label;
    };
    const row rows[] = {
        {{"2026-03-04 05:06:07", 2, 2, 1, 1, {pt("1", "AC", 1), pt("2", "AC", 1)}}, "03-04 05:06:07  2/2 全部通过"},
        {{"2026-03-04 05:06:07", 1, 3, 1, 1, {}}, "03-04 05:06:07  1/3"},
        {{"abc", 0, 1, 1, 1, {pt("1", "RE", 1)}}, "abc  0/1 · RE"},  // too short to drop a year: shown whole
        {{"", 0, 0, 1, 1, {}}, "  0/0 全部通过"},
    };
    for (const row& r : rows) EXPECT_EQ(mrw::historyLabel(r.e), r.label);

    std::vector<mrw::historyEntry> trend{{"t", 1, 1, 1, 1, {pt("1", "AC", 10)}}, {"t", 1, 1, 1, 1, {pt("1", "AC", 80)}}};
    EXPECT_EQ(mrw::historyTrend(trend), "最慢点耗时趋势（旧 → 新）  ▁█");
    EXPECT_EQ(mrw::historyTrend({{"t", 0, 0, 1, 1, {}}}), "");
}

TEST_F(historyDialogTest, theNewestFiftyShownAndEveryRunExported) {
    std::string dir = projectWith("hist", sumSource, {});
    mrw::project p = projectOf(dir);
    for (int i = 1; i <= 70; ++i) addRun(p, i == 70 ? "WA" : "AC", i);
    QDialog* d = openHistory(dir);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "评测历史（最近 50 次）");
    EXPECT_EQ(d->size(), QSize(640, 460));
    auto* list = d->findChild<QListWidget*>("historyList");
    ASSERT_EQ(list->count(), 50);
    EXPECT_TRUE(list->item(0)->text().endsWith("0/1 · WA"));  // the newest first
    std::string trend = d->findChild<QLabel*>("historyTrend")->text().toStdString();
    std::string blocks = trend.substr(trend.rfind("  ") + 2);
    EXPECT_EQ(mrw::runeCount(blocks), 50u);
    list->setCurrentRow(0);
    auto* detail = d->findChild<mrw::plainViewer*>("historyDetail");
    EXPECT_NE(detail->text().find("#1  WA    70ms"), std::string::npos) << detail->text();

    for (const char* kind : {"json", "csv"}) {
        std::string target = home + "/out." + kind;
        mrw::chooserRequest asked;
        mrw::answerChoosers([&](const mrw::chooserRequest& q) {
            asked = q;
            return target;
        });
        d->findChild<QPushButton*>(kind == std::string("json") ? "historyJSON" : "historyCSV")->click();
        ASSERT_TRUE(waitUntil([&] { return mrw::fileExists(target); })) << kind;
        EXPECT_EQ(asked.FileName, std::string("history-hist.") + kind);
        EXPECT_TRUE(asked.Extensions.isEmpty());
        EXPECT_EQ(status(), std::string("已导出 70 条记录到 out.") + kind);
        std::string bytes = *mrw::readFile(target);
        if (kind == std::string("json")) {
            auto j = nlohmann::json::parse(bytes);
            EXPECT_EQ(j.size(), 70u);
        } else {
            EXPECT_EQ(mrw::splitString(mrw::trimSpace(bytes), '\n').size(), 71u);  // a header and 70 runs
        }
    }
    EXPECT_TRUE(dialog());  // exports leave the dialog open
}

TEST_F(historyDialogTest, theExportChooserBelongsToTheDialogAndShowsItsColumnsWhole) {
    std::string dir = projectWith("hist", sumSource, {});
    addRun(projectOf(dir), "AC", 1);
    QDialog* d = openHistory(dir);
    ASSERT_TRUE(d);
    // No answerer: the toolkit's own chooser opens, on the history dialog, so closing it hands the
    // keyboard back there.
    d->findChild<QPushButton*>("historyCSV")->click();
    settle();
    auto* chooser = d->findChild<QFileDialog*>();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->parentWidget(), d);
    chooser->setDirectory(mrw::qstr(dir));
    auto* view = chooser->findChild<QTreeView*>("treeView");
    auto* places = chooser->findChild<QListView*>("sidebar");
    auto* split = chooser->findChild<QSplitter*>("splitter");
    ASSERT_TRUE(view && places && split);
    // Size, type and date are as wide as what they show; the places as wide as their names.
    QAbstractItemView* items = view;  // the tree's own size hint is not public
    auto whole = [&] {
        if (view->model()->rowCount(view->rootIndex()) < 1) return false;
        for (int c = 1; c < view->header()->count(); ++c)
            if (view->header()->sectionSize(c) < items->sizeHintForColumn(c)) return false;
        return split->sizes().value(0) >= places->sizeHintForColumn(0);
    };
    EXPECT_TRUE(waitUntil(whole));
    EXPECT_GT(view->header()->sectionSize(0), 0);
    chooser->reject();
    settle();
    EXPECT_TRUE(dialog());
}

TEST_F(historyDialogTest, clearingAsksFirstAndReportsAFileThatStays) {
    std::string dir = projectWith("clear", sumSource, {});
    mrw::project p = projectOf(dir);
    mrw::judgeReport r;
    r.Points = {pt("1", "AC", 1)};
    mrw::appendHistory(p, r);
    openWindow();
    mrw::showProject(*g, dir);
    mrw::judgePage& jp = *g->page->judge;

    jp.showHistory();
    settle();
    dialog()->findChild<QPushButton*>("historyClear")->click();
    settle();
    EXPECT_FALSE(dialog());  // closed before the question
    answerConfirmation(false);
    EXPECT_EQ(mrw::readHistory(p, 0).size(), 1u);

    jp.showHistory();
    settle();
    dialog()->findChild<QPushButton*>("historyClear")->click();
    settle();
    answerConfirmation(true);
    EXPECT_TRUE(mrw::readHistory(p, 0).empty());
    EXPECT_EQ(status(), "评测历史已清空");

    // No history now: the button says so instead of opening the dialog.
    jp.showHistory();
    settle();
    EXPECT_FALSE(dialog());
    EXPECT_EQ(takeMessage(), "还没有评测记录。\n每次“编译并评测”都会自动记录到这里。");

    // A history file that cannot be removed: while the dialog is open, a folder with something in it
    // takes its place.
    mrw::appendHistory(p, r);
    jp.showHistory();
    settle();
    ASSERT_TRUE(dialog());
    std::string path = mrw::historyPath(p);
    std::filesystem::remove(path);
    std::filesystem::create_directories(path + "/inside");
    mrw::setStatus(*g, "before");
    dialog()->findChild<QPushButton*>("historyClear")->click();
    settle();
    answerConfirmation(true);
    EXPECT_EQ(takeMessage(), "无法清空评测历史：" + mrw::prettyPath(path) + " 仍然存在");
    EXPECT_EQ(status(), "before");
}

}  // namespace
}  // namespace guitest
