// The standings board of a contest tab: the placeholder, the summary, the pass-rate bars, the painted
// ranking table with its sort, filter and score taps, the problem details and the point dialog, and
// the exports through an answered chooser.
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <set>
#include <filesystem>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "contests/contest.hpp"
#include "contests/contest_json.hpp"
#include "contests/contest_judge.hpp"
#include "contests/contest_rank.hpp"
#include "gui/contest_fixture.hpp"
#include "gui/contests/gui_contest.hpp"
#include "gui/contests/gui_contest_board.hpp"
#include "gui/gui_fixture.hpp"
#include "gui/shell/gui_file_dialog.hpp"
#include "gui/shell/gui_theme.hpp"
#include "gui/shell/gui_widgets.hpp"
#include "gui/shell/gui_workspace.hpp"
#include "projects/config.hpp"

namespace guitest {
namespace {

using mrw::cellGrid;
using mrw::cellTone;

class boardTest : public guiTest {
protected:
    // The sample contest, judged for real and its result stored, opened in its tab.
    std::shared_ptr<mrw::contestPage> openJudged(const std::string& name = "Spring") {
        if (!g) openWindow();
        c = importSampleContest(home, name);
        auto r = mrw::judgeContest(nullptr, nullptr, c);
        EXPECT_TRUE(r) << (r ? "" : r.error().Message);
        if (!r) return nullptr;
        EXPECT_TRUE(mrw::saveContestResult(c, *r));
        return openTab();
    }
    std::shared_ptr<mrw::contestPage> openTab() {
        mrw::showContest(*g, c.Dir);
        auto page = g->contest;
        EXPECT_TRUE(page);
        if (page) page->saveTimer->setInterval(24 * 3600 * 1000);
        settle();
        return page;
    }
    // A contest whose result is written by hand: the roster, the problems and one result per entry.
    struct entry {
        std::string player, problem;
        double score;
    };
    std::shared_ptr<mrw::contestPage> openWritten(const std::vector<std::string>& players,
                                                  const std::vector<std::string>& columns,
                                                  const std::vector<entry>& results) {
        if (!g) openWindow();
        c = importSampleContest(home, "Written");
        c.Cfg.Players.clear();
        for (const std::string& p : players) c.Cfg.Players.push_back({p});
        EXPECT_TRUE(mrw::save(c));
        mrw::contestResult r;
        r.ContestName = c.Cfg.Name;
        r.JudgedAt = "2026-05-01 10:00:00";
        r.Problems = columns;
        for (const entry& e : results) {
            mrw::problemResult x;
            x.Player = e.player;
            x.Problem = e.problem;
            x.Score = e.score;
            x.CompileOK = true;
            r.Results.push_back(x);
        }
        EXPECT_TRUE(mrw::saveContestResult(c, r));
        return openTab();
    }
    template <class T>
    T* onBoard(const char* name) {
        auto page = g->contest;
        return page && page->boardHolder ? page->boardHolder->findChild<T*>(name) : nullptr;
    }
    cellGrid* ranking() { return onBoard<cellGrid>("rankingGrid"); }
    // The shown rows of a grid, each as its cells' texts joined by blanks.
    static std::vector<std::string> rowsOf(const cellGrid* grid) {
        std::vector<std::string> out;
        for (int r = 0; r < int(grid->order.size()); ++r) {
            std::string line;
            for (int c = 0; c < int(grid->widths.size()); ++c)
                line += (c ? " " : "") + grid->textAt(r, c).toStdString();
            out.push_back(line);
        }
        return out;
    }
    static std::vector<std::string> headerOf(const cellGrid* grid) {
        std::vector<std::string> out;
        for (int c = 0; c < int(grid->widths.size()); ++c) out.push_back(grid->textAt(-1, c).toStdString());
        return out;
    }
    static void tap(cellGrid* grid, int row, int col) {
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(row, col).center());
        settle();
    }
    cellGrid* matrixOf(const std::string& problem, const char* name) {
        for (QWidget* d : g->contest->boardHolder->findChildren<QWidget*>("problemDetail"))
            if (d->property("problem").toString().toStdString() == problem) return d->findChild<cellGrid*>(name);
        return nullptr;
    }
    std::vector<std::string> detailProblems() {
        std::vector<std::string> out;
        for (QWidget* d : g->contest->boardHolder->findChildren<QWidget*>("problemDetail"))
            out.push_back(d->property("problem").toString().toStdString());
        return out;
    }
    std::string boxText() {
        QMessageBox* b = box();
        if (!b) return "";
        std::string t = b->text().toStdString();
        b->done(0);
        settle();
        return t;
    }
    QDialog* pointDialog() {
        for (QDialog* d : g->win->findChildren<QDialog*>("pointDialog"))
            if (d->isVisible()) return d;
        return nullptr;
    }

    mrw::contest c;
};

TEST_F(boardTest, aJudgedContestShowsItsStandingsDetailsAndPoints) {
    openWindow();
    c = importSampleContest(home, "Spring");
    auto page = openTab();
    ASSERT_TRUE(page);
    // No result yet: the placeholder alone, and nothing to export.
    EXPECT_EQ(ranking(), nullptr);
    EXPECT_FALSE(page->exportBtn->isEnabled());
    EXPECT_FALSE(page->copyBtn->isEnabled());
    mrw::closeContestTab(*g, c.Dir);

    auto r = mrw::judgeContest(nullptr, nullptr, c);
    ASSERT_TRUE(r) << r.error().Message;
    ASSERT_TRUE(mrw::saveContestResult(c, *r));
    page = openTab();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->exportBtn->isEnabled());
    EXPECT_TRUE(page->copyBtn->isEnabled());
    auto* summary = onBoard<mrw::singleText>("boardSummary");
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->text().toStdString(), "共 2 位选手 · 2 道题 · 满分 120 分 · 评测于 " + r->JudgedAt);

    cellGrid* grid = ranking();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(headerOf(grid), (std::vector<std::string>{"#", "选手", "A", "B", "总分"}));
    EXPECT_EQ(rowsOf(grid), (std::vector<std::string>{"1 alice 20 40 60", "2 bob 0 0 0"}));
    EXPECT_EQ(grid->toneAt(0, 2), cellTone::full);
    EXPECT_EQ(grid->toneAt(0, 3), cellTone::partial);
    EXPECT_EQ(grid->toneAt(1, 2), cellTone::zero);
    EXPECT_EQ(grid->toneAt(0, 4), cellTone::text);

    EXPECT_EQ(detailProblems(), (std::vector<std::string>{"A", "B"}));
    cellGrid* subs = matrixOf("B", "subtaskMatrix");
    ASSERT_NE(subs, nullptr);
    EXPECT_EQ(headerOf(subs), (std::vector<std::string>{"子任务", "判定", "分值", "alice", "bob"}));
    EXPECT_EQ(rowsOf(subs), (std::vector<std::string>{"S1 捆绑 40 40 0", "S2 捆绑 60 0 0"}));
    EXPECT_EQ(subs->toneAt(0, 3), cellTone::full);
    EXPECT_EQ(subs->toneAt(1, 3), cellTone::zero);
    EXPECT_EQ(subs->toneAt(0, 4), cellTone::zero);  // bob has no result for B
    EXPECT_EQ(matrixOf("A", "subtaskMatrix"), nullptr);
    cellGrid* testsA = matrixOf("A", "testMatrix");
    ASSERT_NE(testsA, nullptr);
    EXPECT_EQ(rowsOf(testsA), (std::vector<std::string>{"1 10 AC CE", "2 10 AC CE"}));
    EXPECT_EQ(testsA->toneAt(0, 2), cellTone::full);
    EXPECT_EQ(testsA->toneAt(0, 3), cellTone::neutral);
    cellGrid* testsB = matrixOf("B", "testMatrix");
    ASSERT_NE(testsB, nullptr);
    EXPECT_EQ(rowsOf(testsB), (std::vector<std::string>{"1 10 AC —", "2 10 WA —", "3 10 WA —"}));
    EXPECT_EQ(testsB->toneAt(1, 2), cellTone::zero);
    EXPECT_EQ(testsB->toneAt(0, 3), cellTone::text);

    // Pixels: the score cells and the verdicts carry their colours.
    shot("board-judged");
    bool dark = mrw::themeIsDark();
    auto inks = [](cellGrid* w, int row, int col) {
        QImage img = w->grab(w->cellRect(row, col)).toImage();
        std::set<QRgb> seen;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) seen.insert(img.pixel(x, y) & 0xFFFFFF);
        return seen;
    };
    auto has = [](const std::set<QRgb>& seen, const QColor& ink) { return seen.count(ink.rgb() & 0xFFFFFF) > 0; };
    EXPECT_TRUE(has(inks(grid, 0, 2), mrw::scoreToneColor(1, dark)));
    EXPECT_TRUE(has(inks(grid, 0, 3), mrw::scoreToneColor(3, dark)));
    EXPECT_TRUE(has(inks(grid, 1, 2), mrw::scoreToneColor(2, dark)));
    EXPECT_TRUE(has(inks(testsB, 0, 2), mrw::verdictToneFor("AC", dark)));
    EXPECT_TRUE(has(inks(testsB, 1, 2), mrw::verdictToneFor("WA", dark)));
    EXPECT_TRUE(has(inks(testsA, 0, 3), mrw::verdictToneFor("CE", dark)));
    EXPECT_FALSE(has(inks(testsA, 0, 3), mrw::verdictToneFor("AC", dark)));

    // Tapping a score opens that submission's judgement, subtask by subtask.
    tap(grid, 0, 3);
    QDialog* d = pointDialog();
    ASSERT_NE(d, nullptr);
    std::vector<std::string> lines;
    for (QLabel* l : d->findChildren<QLabel*>()) lines.push_back(l->text().toStdString());
    EXPECT_EQ(lines.front(), "得分 40 / 100");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "子任务 S1 · 40 / 40 分 · 通过"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "子任务 S2 · 0 / 60 分 · 未通过"), lines.end());
    bool wrong = false;
    for (const std::string& l : lines) wrong |= l.starts_with("  测试点 2 · WA · ");
    EXPECT_TRUE(wrong);
    d->reject();
    settle();

    // A submission that did not compile shows its log in the plain viewer.
    tap(grid, 1, 2);
    d = pointDialog();
    ASSERT_NE(d, nullptr);
    auto* log = d->findChild<mrw::plainViewer*>("pointCompileLog");
    ASSERT_NE(log, nullptr);
    EXPECT_NE(log->text().find("error"), std::string::npos);
    EXPECT_EQ(log->text(), mrw::trimSpace(mrw::resultOf(*r, "bob", "A")->CompileLog));
    d->reject();
    settle();

    // No result for the pair: the information dialog instead.
    tap(grid, 1, 3);
    EXPECT_EQ(pointDialog(), nullptr);
    EXPECT_EQ(boxText(), "该选手此题没有评测记录。");
}

}  // namespace
}  // namespace guitest
