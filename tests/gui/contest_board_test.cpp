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
#include "base/fmt.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "contests/contest.hpp"
#include "contests/contest_json.hpp"
#include "contests/contest_judge.hpp"
#include "contests/contest_rank.hpp"
#include "gui/app/workspace.hpp"
#include "gui/app/workspace.hpp"
#include "gui/contest_fixture.hpp"
#include "gui/contests/board.hpp"
#include "gui/contests/contest_page.hpp"
#include "gui/gui_fixture.hpp"
#include "gui/kit/file_dialog.hpp"
#include "gui/kit/file_dialog.hpp"
#include "gui/kit/jobs.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"
#include "gui/kit/widgets.hpp"
#include "projects/config.hpp"

namespace guitest {
namespace {

using mrw::cellGrid;
using mrw::cellTone;

// Checks a contest tab's board from stored results through to pixels, dialogs and exported files.
// Results come from a real judging of the sample contest or are written by hand, and are saved
// before the page that shows them is opened. Widgets are found by object name, and grids are read
// through the text and tone of their cells, with row -1 as the header. The fixture's c must be set
// up before openTab is called, since it says which contest to open. The tests of sorting, tones
// and menu placement need no window and stand outside the fixture.
class boardTest : public contestTest {
protected:
    // The sample contest, judged for real and its result stored, opened in its tab.
    std::shared_ptr<mrw::contestPage> openJudged(const std::string& name = "Spring") {
        // Some tests open the window themselves before calling this and others leave it to the
        // helper; g tells which, so it is not opened twice.
        if (!g) openWindow();
        c = importSampleContest(home, name);
        auto r = mrw::judgeContest(nullptr, nullptr, c);
        // The error is read only when judging failed, as a successful result holds none. ASSERT
        // macros need a function returning void, so the failure is recorded with EXPECT and passed
        // on as null, which callers assert on.
        EXPECT_TRUE(r) << (r ? "" : r.error().Message);
        if (!r) return nullptr;
        EXPECT_TRUE(mrw::saveContestResult(c, *r));
        return openTab();
    }
    // Opens whatever c holds, so the contest and its result must be saved by then. Settling lets
    // the page finish its layout before widgets are measured or clicked.
    std::shared_ptr<mrw::contestPage> openTab() {
        auto page = openContestTab(c);
        settle();
        return page;
    }
    // A contest whose result is written by hand: the roster, the problems and one result per entry.
    struct entry {
        std::string player, problem;
        double score;
    };
    // Only the roster is replaced; the sample's problems A and B stay, worth 20 and 100. The
    // columns are stored as given and may name a problem the contest lacks, which lets a test
    // build a result that no longer matches its contest.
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
        // A fixed time, so that the summary line can be compared as a whole.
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
    // Gives null when no contest page is open, when the board has no holder, or when no widget of
    // that type and name exists, so it also serves to prove absence. It searches anew on each
    // call, because a reload puts new widgets in place.
    template <class T>
    T* onBoard(const char* name) {
        auto page = g->contest;
        return page && page->board->boardHolder ? page->board->boardHolder->findChild<T*>(name) : nullptr;
    }
    cellGrid* ranking() { return onBoard<cellGrid>("rankingGrid"); }
    // The shown rows of a grid, each as its cells' texts joined by blanks.
    static std::vector<std::string> rowsOf(const cellGrid* grid) {
        std::vector<std::string> out;
        // order lists the rows left after sorting and filtering, and textAt takes a position in
        // that list. The result is therefore what the board shows, in the order shown.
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
        // widths has one number per column, so it gives the column count even when the filter
        // leaves no rows.
        for (int c = 0; c < int(grid->widths.size()); ++c) out.push_back(grid->textAt(-1, c).toStdString());
        return out;
    }
    // Clicks the centre of a cell. Row -1 is the header, so the same helper opens a score's
    // details and sorts a column.
    static void tap(cellGrid* grid, int row, int col) {
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(row, col).center());
        settle();
    }
    // The grids of all problems share their object names, so the search first finds the block
    // whose "problem" property matches and then looks inside it. Null means that either the block
    // or the grid is absent. Unlike onBoard, it needs an open page with a filled board.
    cellGrid* matrixOf(const std::string& problem, const char* name) {
        for (QWidget* d : g->contest->board->boardHolder->findChildren<QWidget*>("problemDetail"))
            if (d->property("problem").toString().toStdString() == problem) return d->findChild<cellGrid*>(name);
        return nullptr;
    }
    // Lists the blocks in the order Qt finds them as children, which tests compare with the order
    // of the problems.
    std::vector<std::string> detailProblems() {
        std::vector<std::string> out;
        for (QWidget* d : g->contest->board->boardHolder->findChildren<QWidget*>("problemDetail"))
            out.push_back(d->property("problem").toString().toStdString());
        return out;
    }
    // A rejected dialog is hidden but may still be a child of the window, so only a visible one
    // counts as open.
    QDialog* pointDialog() {
        for (QDialog* d : g->win->findChildren<QDialog*>("pointDialog"))
            if (d->isVisible()) return d;
        return nullptr;
    }

    // The contest under test. Its Dir identifies the tab, and tests change its Cfg and save it
    // before opening a page.
    mrw::contest c;
};

TEST_F(boardTest, aJudgedContestShowsItsStandingsDetailsAndPoints) {
    openWindow();
    c = importSampleContest(home, "Spring");
    auto page = openTab();
    ASSERT_TRUE(page);
    // No result yet: the placeholder alone, and nothing to export.
    EXPECT_EQ(ranking(), nullptr);
    EXPECT_FALSE(page->board->exportBtn->isEnabled());
    EXPECT_FALSE(page->board->copyBtn->isEnabled());
    // The page was filled while no result existed. Closing the tab makes the next openTab build a
    // page that reads the result stored below.
    mrw::closeContestTab(*g, c.Dir);

    auto r = mrw::judgeContest(nullptr, nullptr, c);
    ASSERT_TRUE(r) << r.error().Message;
    ASSERT_TRUE(mrw::saveContestResult(c, *r));
    page = openTab();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->board->exportBtn->isEnabled());
    EXPECT_TRUE(page->board->copyBtn->isEnabled());
    auto* summary = onBoard<mrw::singleText>("boardSummary");
    ASSERT_NE(summary, nullptr);
    // The full 120 points are A's two tests of 10 each plus B's subtasks of 40 and 60.
    EXPECT_EQ(summary->text().toStdString(), "共 2 位选手 · 2 道题 · 满分 120 分 · 评测于 " + r->JudgedAt);

    cellGrid* grid = ranking();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(headerOf(grid), (std::vector<std::string>{"#", "选手", "A", "B", "总分"}));
    // Alice has all 20 points of A and the first subtask of B, 20 + 40 = 60. Bob's A did not
    // compile and he has no record for B, yet he still gets a row with zeros.
    EXPECT_EQ(rowsOf(grid), (std::vector<std::string>{"1 alice 20 40 60", "2 bob 0 0 0"}));
    // The tone compares a score with its problem's full marks: 20 of 20 is full, 40 of 100
    // partial, 0 zero. The total column is left in the plain text tone.
    EXPECT_EQ(grid->toneAt(0, 2), cellTone::full);
    EXPECT_EQ(grid->toneAt(0, 3), cellTone::partial);
    EXPECT_EQ(grid->toneAt(1, 2), cellTone::zero);
    EXPECT_EQ(grid->toneAt(0, 4), cellTone::text);

    EXPECT_EQ(detailProblems(), (std::vector<std::string>{"A", "B"}));
    cellGrid* subs = matrixOf("B", "subtaskMatrix");
    ASSERT_NE(subs, nullptr);
    EXPECT_EQ(headerOf(subs), (std::vector<std::string>{"子任务", "判定", "分值", "alice", "bob"}));
    // Three columns describe the subtask, so players start at column 3: alice is column 3 and bob
    // column 4.
    EXPECT_EQ(rowsOf(subs), (std::vector<std::string>{"S1 捆绑 40 40 0", "S2 捆绑 60 0 0"}));
    EXPECT_EQ(subs->toneAt(0, 3), cellTone::full);
    EXPECT_EQ(subs->toneAt(1, 3), cellTone::zero);
    EXPECT_EQ(subs->toneAt(0, 4), cellTone::zero);  // bob has no result for B
    // A has no subtasks, so its block holds a test matrix alone.
    EXPECT_EQ(matrixOf("A", "subtaskMatrix"), nullptr);
    cellGrid* testsA = matrixOf("A", "testMatrix");
    ASSERT_NE(testsA, nullptr);
    // Here only two columns come before the players, the test and its points. A failed compile is
    // shown as CE against each test.
    EXPECT_EQ(rowsOf(testsA), (std::vector<std::string>{"1 10 AC CE", "2 10 AC CE"}));
    EXPECT_EQ(testsA->toneAt(0, 2), cellTone::full);
    EXPECT_EQ(testsA->toneAt(0, 3), cellTone::neutral);
    cellGrid* testsB = matrixOf("B", "testMatrix");
    ASSERT_NE(testsB, nullptr);
    // A dash stands for a test without a record, unlike CE, which needs a submission. The two also
    // differ in tone, plain text against neutral.
    EXPECT_EQ(rowsOf(testsB), (std::vector<std::string>{"1 10 AC —", "2 10 WA —", "3 10 WA —"}));
    EXPECT_EQ(testsB->toneAt(1, 2), cellTone::zero);
    EXPECT_EQ(testsB->toneAt(0, 3), cellTone::text);

    // Pixels: the score cells and the verdicts carry their colours.
    shot("board-judged");
    bool dark = mrw::themeIsDark();
    // Collects each distinct colour painted in one cell. Text edges are blended with the
    // background, so the tests look for the exact ink anywhere in the cell rather than at a chosen
    // pixel. The mask drops the alpha byte, which plays no part in the comparison.
    auto inks = [](cellGrid* w, int row, int col) {
        QImage img = w->grab(w->cellRect(row, col)).toImage();
        std::set<QRgb> seen;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) seen.insert(img.pixel(x, y) & 0xFFFFFF);
        return seen;
    };
    auto has = [](const std::set<QRgb>& seen, const QColor& ink) { return seen.count(ink.rgb() & 0xFFFFFF) > 0; };
    // The tone numbers are those of scoreToneOf: 1 for full marks, 2 for zero and 3 for partial.
    EXPECT_TRUE(has(inks(grid, 0, 2), mrw::scoreToneColor(1, dark)));
    EXPECT_TRUE(has(inks(grid, 0, 3), mrw::scoreToneColor(3, dark)));
    EXPECT_TRUE(has(inks(grid, 1, 2), mrw::scoreToneColor(2, dark)));
    EXPECT_TRUE(has(inks(testsB, 0, 2), mrw::verdictToneFor("AC", dark)));
    EXPECT_TRUE(has(inks(testsB, 1, 2), mrw::verdictToneFor("WA", dark)));
    EXPECT_TRUE(has(inks(testsA, 0, 3), mrw::verdictToneFor("CE", dark)));
    // The counter-check: a cell must lack the ink of another verdict, or the checks above would
    // prove little.
    EXPECT_FALSE(has(inks(testsA, 0, 3), mrw::verdictToneFor("AC", dark)));

    // Tapping a score opens that submission's judgement, subtask by subtask.
    tap(grid, 0, 3);
    QDialog* d = pointDialog();
    ASSERT_NE(d, nullptr);
    std::vector<std::string> lines;
    for (QLabel* l : d->findChildren<QLabel*>()) lines.push_back(l->text().toStdString());
    // Relies on the score being the first label found in the dialog; the other lines are searched
    // for at any place.
    EXPECT_EQ(lines.front(), "得分 40 / 100");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "子任务 S1 · 40 / 40 分 · 通过"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "子任务 S2 · 0 / 60 分 · 未通过"), lines.end());
    bool wrong = false;
    // The result comes from a real run and the rest of the line is not fixed here, so only its
    // start up to the verdict is compared.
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
    // The viewer shows the stored log without the blanks and line breaks at its ends, so the
    // expected text is trimmed in the same way.
    EXPECT_EQ(log->text(), mrw::trimSpace(mrw::resultOf(*r, "bob", "A")->CompileLog));
    d->reject();
    settle();

    // No result for the pair: the information dialog instead.
    tap(grid, 1, 3);
    EXPECT_EQ(pointDialog(), nullptr);
    EXPECT_EQ(boxText(), "该选手此题没有评测记录。");
}


TEST_F(boardTest, aLongPointMessageWrapsInsideTheDialog) {
    openWindow();
    c = importSampleContest(home, "Wrapped");
    // Written by hand because the judge's message must have a known length, which a real run would
    // not give.
    mrw::contestResult r;
    r.ContestName = c.Cfg.Name;
    r.JudgedAt = "2026-05-01 10:00:00";
    r.Problems = {"A"};
    mrw::problemResult x;
    x.Player = "alice";
    x.Problem = "A";
    x.CompileOK = true;
    // Words, then one word far wider than the dialog: both must stay inside it.
    std::string message = "wrong answer expected " + std::string(90, '7');  // whole: under the cut of 120
    x.Tests = {{"1", "WA", 12, 3.5, message}, {"2", "AC", 10, 3.5, ""}};
    r.Results = {x};
    ASSERT_TRUE(mrw::saveContestResult(c, r));
    auto page = openTab();
    ASSERT_TRUE(page);
    // Called directly, without a tap on the grid, since only the layout of the dialog matters
    // here.
    page->board->showPointDetail("alice", "A");
    settle();
    QDialog* d = pointDialog();
    ASSERT_NE(d, nullptr);
    auto* box = d->findChild<QWidget*>("pointDetail");
    auto* scroll = d->findChild<QScrollArea*>();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(scroll, nullptr);
    // No wider than the viewport means that nothing has to be scrolled sideways to be read.
    EXPECT_LE(box->width(), scroll->viewport()->width());
    QLabel* shown = nullptr;
    for (QLabel* l : box->findChildren<QLabel*>()) {
        if (l->text().toStdString() == "  " + message) shown = l;
        // The label's right edge is mapped into the box's coordinates: a label starting at 10 with
        // a width of 300 ends at 310, which may not exceed the box's width.
        EXPECT_LE(l->mapTo(box, QPoint(l->width(), 0)).x(), box->width()) << l->text().toStdString();
    }
    ASSERT_NE(shown, nullptr);
    // Wrapped: more than one line tall, and every line within the label's width.
    EXPECT_GE(shown->height(), 2 * shown->fontMetrics().height());
    // The text on one line would be wider than the label, so it must have been broken. The height
    // alone would not prove this, as a label can be tall for other reasons.
    EXPECT_LT(shown->width(), shown->fontMetrics().horizontalAdvance(shown->text()));
    d->reject();
    settle();
}

TEST(boardText, scoreTonesRankingOrderAndMenuPlace) {
    mrw::contest c;
    mrw::contestProblem p;
    p.Name = "P";
    // Two tests of 10 points make P worth 20, while Z below is worth 0. Together they cover a
    // problem with full marks and one without.
    p.Tests = {{"1", -1, 10}, {"2", -1, 10}};
    mrw::contestProblem z;
    z.Name = "Z";
    z.Tests = {{"1", -1, 0}};
    c.Cfg.Problems = {p, z};
    struct tone {
        const char* problem;
        double score;
        int want;
    };
    // Wanted tones are 1 full, 2 zero and 3 partial. Tiny rounding errors are forgiven at both
    // ends, so 20 - 1e-9 is full and 1e-10 is zero, but 19.99 is partial. More than full marks, 25
    // of 20, is still full. With a full score of 0, a score of 5 is only partial, and an unknown
    // problem with 0 points is zero.
    for (const tone& t : std::initializer_list<tone>{{"P", 20, 1}, {"P", 20 - 1e-9, 1}, {"P", 19.99, 3}, {"P", 0, 2},
                                                     {"P", 1e-10, 2}, {"P", 25, 1}, {"Z", 0, 2}, {"Z", 5, 3},
                                                     {"nowhere", 0, 2}})
        EXPECT_EQ(mrw::scoreToneOf(t.problem, t.score, c), t.want) << t.problem << " " << t.score;

    // As buildRanking gives them: totals descending, then names; equal totals share a rank.
    std::vector<mrw::rankRow> rows = {{1, "Ann", {10, 5}, 15}, {1, "Bob", {5, 10}, 15}, {3, "Cat", {10, 0}, 10},
                                      {3, "Dan", {0, 10}, 10}, {5, "Eve", {5, 0}, 5}};
    // Lower-case names, one per row and at the same index as rows. The filter is matched against
    // these, so the two lists must stay in step.
    std::vector<QString> lower;
    for (const auto& r : rows) lower.push_back(QString::fromStdString(r.Player).toLower());
    // Columns are counted as on the board: 0 is the rank, 1 the player, then the problems, then
    // the total. With two problems the total is column 4. The wanted values are indexes into rows.
    struct order {
        int col;
        bool desc;
        const char* filter;
        std::vector<size_t> want;
    };
    // For column 2 the scores are 10, 5, 10, 0, 5. Descending, Ann and Cat tie at 10 and Ann leads
    // with her total of 15 against 10; Bob comes before Eve in the same way, and Dan is last,
    // giving 0, 2, 1, 4, 3. The rank column keeps the ranking's order in either direction. The
    // filter "a" leaves Ann, Cat and Dan.
    for (const order& o : std::initializer_list<order>{
             {0, false, "", {0, 1, 2, 3, 4}},
             {0, true, "", {0, 1, 2, 3, 4}},
             {2, true, "", {0, 2, 1, 4, 3}},   // equal keys by total, then name
             {2, false, "", {3, 1, 4, 0, 2}},  // ... in both directions
             {3, true, "", {1, 3, 0, 2, 4}},
             {4, true, "", {0, 1, 2, 3, 4}},
             {4, false, "", {4, 2, 3, 0, 1}},  // never the descending order reversed
             {9, false, "", {4, 2, 3, 0, 1}},  // a position beyond the columns sorts by total
             {0, false, "a", {0, 2, 3}},
             {2, false, "a", {3, 0, 2}},
             {0, false, "zz", {}},
         })
        EXPECT_EQ(mrw::rankingOrder(rows, lower, 2, o.col, o.desc, QString::fromStdString(o.filter)), o.want)
            << o.col << (o.desc ? " desc " : " asc ") << o.filter;
    // Blanks at the ends are dropped and letters lowered, accented ones included, so the filter
    // can be compared with the lower-case names directly.
    EXPECT_EQ(mrw::rankFilterOf("  AL "), "al");
    EXPECT_EQ(mrw::rankFilterOf("ÀB"), "àb");

    // The button's rectangle and the wanted point are in window coordinates; menu and window are
    // widths.
    struct place {
        QRect button;
        int menu, window;
        QPoint want;
    };
    // The menu goes under the button's left edge, at y = 50 + 30 = 80 in the first row. At x = 900
    // it would run past the window, so it moves to 1000 - 150 - 8 = 842. A button exactly at 842
    // stays there. In a window of 100 the sum is negative and x stops at 0.
    for (const place& m : std::initializer_list<place>{{{100, 50, 80, 30}, 150, 1000, {100, 80}},
                                                       {{900, 50, 80, 30}, 150, 1000, {842, 80}},
                                                       {{842, 10, 80, 30}, 150, 1000, {842, 40}},
                                                       {{60, 10, 80, 30}, 150, 100, {0, 40}}})
        EXPECT_EQ(mrw::exportMenuPos(m.button, m.menu, m.window), m.want) << m.button.x() << " " << m.window;
}

TEST_F(boardTest, passRatesCountEveryPlayerAndAGoneProblemKeepsItsColumnOnly) {
    openWindow();
    // "Gone" is a column of the stored result but no problem of the contest. It therefore has
    // scores but no full marks and nothing to show details for.
    auto page = openWritten({"Alice", "Bob", "Carl", "Dora"}, {"Gone", "A"},
                            {{"Alice", "A", 20}, {"Bob", "A", 20}, {"Carl", "A", 10}, {"Dora", "Gone", 5}});
    ASSERT_TRUE(page);
    // The two numbers have different sources: the problem count follows the result's columns,
    // while the 120 points are those of the contest's own A and B.
    EXPECT_EQ(onBoard<mrw::singleText>("boardSummary")->text().toStdString(),
              "共 4 位选手 · 2 道题 · 满分 120 分 · 评测于 2026-05-01 10:00:00");
    std::vector<std::string> counts;
    for (auto* t : page->board->boardHolder->findChildren<mrw::singleText*>("passRateCount"))
        counts.push_back(t->text().toStdString());
    // The whole roster is the divisor, so Dora counts against A without a record for it. Only full
    // marks pass: Alice and Bob with 20 make 2 of 4, and Carl's 10 does not count. Without full
    // marks nobody can pass Gone, despite Dora's 5.
    EXPECT_EQ(counts, (std::vector<std::string>{"0/4（0%）", "2/4（50%）"}));
    auto bars = page->board->boardHolder->findChildren<mrw::slimBar*>("passRateBar");
    ASSERT_EQ(bars.size(), 2);
    mrw::slimBar* half = bars[1];
    EXPECT_DOUBLE_EQ(half->ratio, 0.5);
    auto* wrap = onBoard<mrw::barsWrapper>("passRates");
    ASSERT_NE(wrap, nullptr);
    EXPECT_GT(wrap->width(), 560);  // the board is wider than the block ...
    EXPECT_EQ(wrap->content->width(), 560);  // ... which stops at 560
    EXPECT_EQ(headerOf(ranking()), (std::vector<std::string>{"#", "选手", "Gone", "A", "总分"}));
    // Equal totals share a rank and the next rank skips ahead, so Alice and Bob are both 1 and
    // Carl is 3.
    EXPECT_EQ(rowsOf(ranking()),
              (std::vector<std::string>{"1 Alice 0 20 20", "1 Bob 0 20 20", "3 Carl 0 10 10", "4 Dora 5 0 5"}));
    // The gone problem has no full score: 5 of it is partial, never full marks.
    EXPECT_EQ(ranking()->toneAt(3, 2), cellTone::partial);
    EXPECT_EQ(detailProblems(), (std::vector<std::string>{"A"}));
    // The block of the column at position 1 follows a separator all the same.
    auto* detail = onBoard<QWidget>("problemDetail");
    auto* board = onBoard<QWidget>("contestBoard");
    // The index is needed to look at the item just before the block, which must be the separator.
    int at = board->layout()->indexOf(detail);
    ASSERT_GT(at, 0);
    EXPECT_TRUE(board->layout()->itemAt(at - 1)->widget()->property("mrwSeparator").toBool());
    EXPECT_EQ(onBoard<QWidget>("boardWarnings"), nullptr);

    // The bar is half filled, in the primary colour over the track.
    shot("board-pass-rates");
    QImage img = half->grab().toImage();
    bool dark = mrw::themeIsDark();
    int y = img.height() / 2;
    // Positions are taken as fractions of the image's own width, because a grab is in device
    // pixels and may be larger than the widget. A quarter lies inside the filled half and three
    // quarters lies on the track.
    EXPECT_EQ(QColor(img.pixel(img.width() / 4, y)), mrw::themeColor("primary", dark));
    EXPECT_NE(QColor(img.pixel(img.width() * 3 / 4, y)), mrw::themeColor("primary", dark));
    // Half a pixel is allowed, as the middle of an odd width is no whole number.
    EXPECT_NEAR(half->fillWidth(), half->width() / 2.0, 0.5);

    // A result without problem columns: rank, player and total only, no bars; warnings show.
    mrw::closeContestTab(*g, c.Dir);
    // Its Problems list stays empty although it holds a record for A. Score columns come from that
    // list and not from the records.
    mrw::contestResult none;
    none.JudgedAt = "2026-05-02 09:00:00";
    none.Results = {{"Alice", "A", 0, "", true}};
    // Problem 1 is B and its subtask 1 is S2. B has no test 9, so this one reference brings up the
    // warning checked at the end.
    c.Cfg.Problems[1].Subtasks[1].Tests.push_back("9");
    ASSERT_TRUE(mrw::save(c));
    ASSERT_TRUE(mrw::saveContestResult(c, none));
    page = openTab();
    ASSERT_TRUE(page);
    EXPECT_EQ(onBoard<QWidget>("passRates"), nullptr);
    EXPECT_EQ(headerOf(ranking()), (std::vector<std::string>{"#", "选手", "总分"}));
    // The rows still cover the roster of four, though only Alice has a record.
    EXPECT_EQ(rowsOf(ranking()).size(), 4u);
    // With no problem columns between, the total has moved up to column 2.
    tap(ranking(), -1, 2);
    EXPECT_EQ(ranking()->textAt(-1, 2), "总分 ▼");
    EXPECT_TRUE(detailProblems().empty());
    auto* warn = onBoard<QLabel>("boardWarnings");
    ASSERT_NE(warn, nullptr);
    EXPECT_EQ(warn->text().toStdString(), "配置提醒：\n· B的子任务 S2 引用了不存在的测试点 9");
}

TEST_F(boardTest, headersSortAndTheFilterKeepsTheScrollAndOutlivesTheBoard) {
    openWindow();
    std::vector<std::string> players = {"Alice", "Sal", "Bob"};
    // Totals are Alice 20, Sal 110 and Bob 40, so their ranks are 3, 1 and 2. The names Alice and
    // Sal both contain "al", which the filter below uses.
    std::vector<entry> results = {{"Alice", "A", 20}, {"Sal", "A", 10}, {"Sal", "B", 100}, {"Bob", "B", 40}};
    // Enough players for the board to scroll.
    for (int i = 0; i < 40; ++i) {
        players.push_back("p" + std::to_string(i));
        // The added players score 0, 1 or 2, so they stay below the three named ones and do not
        // disturb their ranks.
        results.push_back({players.back(), "A", double(i % 3)});
    }
    auto page = openWritten(players, {"A", "B"}, results);
    ASSERT_TRUE(page);
    cellGrid* grid = ranking();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->textAt(0, 1), "Sal");

    QScrollBar* vbar = page->board->boardScroll->verticalScrollBar();
    // A scroll bar cuts a value down to its maximum, so there must be room for 100 or the later
    // checks of the position would mean nothing.
    ASSERT_GT(vbar->maximum(), 100);
    vbar->setValue(100);

    // The total header on a fresh page sorts descending, then ascending; a new column starts descending.
    tap(grid, -1, 4);
    EXPECT_EQ(headerOf(grid), (std::vector<std::string>{"#", "选手", "A", "B", "总分 ▼"}));
    // The sorted column's header takes the primary tone while the other score headers look
    // disabled, so tone and arrow tell the same thing.
    EXPECT_EQ(grid->toneAt(-1, 4), cellTone::primary);
    EXPECT_EQ(grid->toneAt(-1, 2), cellTone::disabled);
    tap(grid, -1, 4);
    EXPECT_EQ(grid->textAt(-1, 4), "总分 ▲");
    EXPECT_EQ(grid->textAt(0, 4), "0");
    tap(grid, -1, 2);
    EXPECT_EQ(headerOf(grid), (std::vector<std::string>{"#", "选手", "A ▼", "B", "总分"}));
    EXPECT_EQ(grid->textAt(0, 1), "Alice");
    EXPECT_EQ(grid->textAt(0, 0), "3");  // rank cells never change
    EXPECT_EQ(ranking(), grid);           // only the rows re-rendered ...
    EXPECT_EQ(vbar->value(), 100);        // ... and the board stayed where it was

    auto* filter = onBoard<QLineEdit>("rankFilter");
    ASSERT_NE(filter, nullptr);
    filter->setText("  AL ");
    EXPECT_EQ(page->board->rankFilter, "al");
    // Sorted by A, Alice's 20 comes before Sal's 10. Their ranks remain those of the full
    // standings and are not counted anew within the filtered rows.
    EXPECT_EQ(rowsOf(grid), (std::vector<std::string>{"3 Alice 20 0 20", "1 Sal 10 100 110"}));
    EXPECT_EQ(grid->note.toStdString(), "筛出 2 位选手");
    EXPECT_EQ(vbar->value(), 100);
    shot("board-filtered");

    // A new board keeps the sort and shows the kept filter in its entry, back at the top left.
    page->reload();
    settle();
    EXPECT_NE(ranking(), grid);
    // The reload built a new grid, so the pointer has to be looked up again before its cells are
    // read.
    grid = ranking();
    // The entry shows the filter as it was kept, trimmed and lowered, not the "  AL " that was
    // typed.
    EXPECT_EQ(onBoard<QLineEdit>("rankFilter")->text(), "al");
    EXPECT_EQ(grid->note.toStdString(), "筛出 2 位选手");
    EXPECT_EQ(grid->textAt(-1, 2), "A ▼");
    EXPECT_EQ(vbar->value(), 0);

    onBoard<QLineEdit>("rankFilter")->setText("nobody");
    EXPECT_TRUE(grid->order.empty());
    EXPECT_EQ(grid->note.toStdString(), "筛出 0 位选手");
    EXPECT_GT(grid->height(), grid->rowsTop() - 10);  // header, separator and the note still show

    // A kept position beyond the columns sorts by total with no marker.
    onBoard<QLineEdit>("rankFilter")->setText("");
    // No tap can choose column 9 on a board of five, so the value is set directly, and the reload
    // makes the board use it.
    page->board->rankSortCol = 9;
    page->board->rankSortDesc = false;
    page->reload();
    settle();
    grid = ranking();
    EXPECT_EQ(headerOf(grid), (std::vector<std::string>{"#", "选手", "A", "B", "总分"}));
    // Ascending by total, a player with 0 comes first, and Sal, with the highest total of 110,
    // ends up last.
    EXPECT_EQ(grid->textAt(0, 4), "0");
    EXPECT_EQ(grid->textAt(int(grid->order.size()) - 1, 1), "Sal");
    EXPECT_TRUE(grid->note.isEmpty());
}

// A contest of many players: read on a job while the GUI thread keeps turning, the board's rows and
// matrix columns worked out only as they are painted, and its sort and filter worked out on jobs.
TEST_F(boardTest, aContestOfManyPlayersOpensWithRowsWorkedOutAsShown) {
    openWindow();
    c = importSampleContest(home, "Crowd");
    // The roster is left empty, so the players on the board come from the result's records alone.
    c.Cfg.Players.clear();
    c.Cfg.Sources.clear();
    ASSERT_TRUE(mrw::save(c));
    const int players = 200000;
    // Padding to six digits makes the order by name the same as the order by number, which the
    // expected rows below depend on.
    auto nameOf = [](int i) { return mrw::sfmt("p%06d", i); };
    mrw::contestResult r;
    r.ContestName = c.Cfg.Name;
    r.JudgedAt = "2026-05-01 10:00:00";
    r.Problems = {"A"};
    r.Results.reserve(players);
    for (int i = 0; i < players; ++i) {
        mrw::problemResult x;
        x.Player = nameOf(i);
        x.Problem = "A";
        // Scores run from 0 to 20 and start over, so player 20 is the first with full marks and
        // player 41 the next.
        x.Score = i % 21;
        x.CompileOK = true;
        // Only those with full marks get test records, so the matrix has both verdicts and dashes
        // to show.
        if (x.Score == 20) x.Tests = {{"1", "AC", 12, 3.5, ""}, {"2", "AC", 12, 3.5, ""}};
        r.Results.push_back(std::move(x));
    }
    ASSERT_TRUE(mrw::saveContestResult(c, r));
    int zeros = 0;
    for (int i = 0; i < players; ++i) zeros += i % 21 == 0;
    // Players with 0 points share one rank behind the rest. There are 9524 of them, so that rank
    // is 200000 - 9524 + 1 = 190477.
    const std::string lastRank = std::to_string(players - zeros + 1);

    int ticks = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++ticks; });
    // A timer of 0 fires whenever the event loop comes round, so a count above zero after the wait
    // shows that the GUI thread kept running during the load.
    heartbeat.start(0);
    // Called directly rather than through openTab, so that the tab can be seen in its loading
    // state before any event is processed.
    mrw::showContest(*g, c.Dir);
    auto tab = mrw::findWorkspaceTab(*g, "contest", c.Dir);
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->content->objectName(), "contestLoading");
    ASSERT_TRUE(waitUntil([&] { return tab->as<mrw::contestPage>() != nullptr; }));
    EXPECT_GT(ticks, 0);
    settle();
    auto* summary = onBoard<mrw::singleText>("boardSummary");
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->text().toStdString(), "共 200000 位选手 · 1 道题 · 满分 120 分 · 评测于 2026-05-01 10:00:00");

    cellGrid* grid = ranking();
    ASSERT_NE(grid, nullptr);
    // No cell was made ahead of its painting.
    EXPECT_TRUE(grid->cells.empty());
    EXPECT_TRUE(grid->texts.empty());
    EXPECT_EQ(grid->order.size(), size_t(players));
    EXPECT_EQ(headerOf(grid), (std::vector<std::string>{"#", "选手", "A", "总分"}));
    // Reads the four cells of one row. rowsOf would walk through all 200000 rows and have the text
    // of each cell worked out.
    auto row = [&](int shown) {
        std::string line;
        for (int col = 0; col < 4; ++col) line += (col ? " " : "") + grid->textAt(shown, col).toStdString();
        return line;
    };
    EXPECT_EQ(row(0), "1 p000020 20 20");
    EXPECT_EQ(row(1), "1 p000041 20 20");
    EXPECT_EQ(row(players - 1), lastRank + " p199983 0 0");
    EXPECT_EQ(grid->toneAt(0, 2), cellTone::full);  // 20 of A's 20
    // 9523 players have 20 points and as many have 19, so position 19048 falls among those with
    // 18.
    EXPECT_EQ(grid->toneAt(2 * zeros, 2), cellTone::partial);
    EXPECT_EQ(grid->toneAt(players - 1, 2), cellTone::zero);

    // The test matrix: one column per player in ranking order, its cells made as painted.
    cellGrid* tests = matrixOf("A", "testMatrix");
    ASSERT_NE(tests, nullptr);
    EXPECT_TRUE(tests->cells.empty());
    // The test and its points take the first two columns, so the last player is at column 1 +
    // players.
    EXPECT_EQ(tests->widths.size(), size_t(2 + players));
    EXPECT_EQ(tests->textAt(-1, 2), "p000020");
    EXPECT_EQ(tests->textAt(-1, 1 + players), "p199983");
    EXPECT_EQ(tests->textAt(0, 2), "AC");
    EXPECT_EQ(tests->toneAt(0, 2), cellTone::full);
    EXPECT_EQ(tests->textAt(1, 1 + players), "—");

    // Sorting: the first tap on a column sorts descending, the second ascending, ties by name.
    tap(grid, -1, 2);
    EXPECT_EQ(grid->textAt(-1, 2), "A ▼");
    // Descending by A gives the same first row as the unsorted board, so the row cannot tell when
    // the sort is done. The end of the jobs is awaited instead.
    ASSERT_TRUE(waitUntil([&] { return !mrw::runningJobs(); }));
    settle();
    EXPECT_EQ(row(0), "1 p000020 20 20");
    tap(grid, -1, 2);
    // The arrow turns at once, while the rows follow when the job delivers them.
    EXPECT_EQ(grid->textAt(-1, 2), "A ▲");
    ASSERT_TRUE(waitUntil([&] { return row(0) == lastRank + " p000000 0 0"; }));
    EXPECT_EQ(row(1), lastRank + " p000021 0 0");
    // The direction turns the scores round but not the names within a tie, so the last row is the
    // highest-numbered player with 20 points.
    EXPECT_EQ(row(players - 1), "1 p199982 20 20");
    EXPECT_EQ(grid->order.size(), size_t(players));

    // Filtering: the kept rows in the sort's order, and their count.
    onBoard<QLineEdit>("rankFilter")->setText("P19998");
    // The filter fits the ten players p199980 to p199989, whatever the case of its letter.
    ASSERT_TRUE(waitUntil([&] { return grid->order.size() == 10; }));
    EXPECT_EQ(grid->note.toStdString(), "筛出 10 位选手");
    EXPECT_EQ(row(0), lastRank + " p199983 0 0");
    EXPECT_EQ(row(9), "1 p199982 20 20");
    // Only the last of quick keystrokes counts.
    onBoard<QLineEdit>("rankFilter")->setText("p1999");
    // "p1999" fits a hundred players and "p00002" ten. Were the first filter's result to arrive
    // last and be taken, the note would say 100.
    onBoard<QLineEdit>("rankFilter")->setText("p00002");
    ASSERT_TRUE(waitUntil([&] { return !mrw::runningJobs(); }));
    settle();
    EXPECT_EQ(grid->note.toStdString(), "筛出 10 位选手");
    EXPECT_EQ(row(0), lastRank + " p000021 0 0");
    onBoard<QLineEdit>("rankFilter")->setText("");
    ASSERT_TRUE(waitUntil([&] { return grid->order.size() == size_t(players); }));
    EXPECT_TRUE(grid->note.isEmpty());
    EXPECT_EQ(row(0), lastRank + " p000000 0 0");  // still sorted
}

TEST_F(boardTest, exportsWriteWholeFilesUnderTheProposedNames) {
    auto page = openJudged();
    ASSERT_TRUE(page);
    // Changed on the loaded page only, to see what becomes of a slash and a colon in the proposed
    // file names.
    page->doc->c.Cfg.Name = "Cup/2026: Final";
    std::vector<mrw::chooserRequest> asked;
    std::string answer;
    // asked and answer are captured by reference, so each later assignment to answer decides what
    // the next chooser returns. It must be set before the export is started.
    mrw::answerChoosers([&](const mrw::chooserRequest& q) {
        asked.push_back(q);
        return answer;
    });
    std::string dir = mrw::joinPath(home, "out");
    ASSERT_TRUE(mrw::makeDirs(dir));

    // The menu opens under the export button and leads to the three exports. The window fits the
    // screen, which would otherwise move the menu too.
    g->win->resize(780, 560);
    g->win->move(0, 0);
    settle();
    page->board->showExportMenu();
    settle();
    QMenu* menu = nullptr;
    for (QMenu* m : g->win->findChildren<QMenu*>("exportMenu"))
        if (m->isVisible()) menu = m;
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> entries;
    for (QAction* a : menu->actions()) entries.push_back(a->text().toStdString());
    EXPECT_EQ(entries, (std::vector<std::string>{"HTML 榜单", "CSV 表格", "Markdown 文档"}));
    // exportMenuPos works in window coordinates, so the button's corner is mapped into the window
    // here and the menu's screen position is mapped back for the comparison.
    QRect button(page->board->exportBtn->mapTo(g->win, QPoint(0, 0)), page->board->exportBtn->size());
    EXPECT_EQ(g->win->mapFromGlobal(menu->pos()), mrw::exportMenuPos(button, menu->sizeHint().width(), g->win->width()));
    answer = mrw::joinPath(dir, "board.csv");
    menu->actions()[1]->trigger();
    menu->close();
    ASSERT_TRUE(waitUntil([&] { return mrw::fileExists(answer); }));
    auto csv = mrw::readFile(answer);
    ASSERT_TRUE(csv);
    EXPECT_EQ(*csv, mrw::rankingCSV(page->doc->c, page->doc->res));
    // The CSV begins with the UTF-8 byte order mark, which lets spreadsheet programs recognise the
    // encoding.
    EXPECT_TRUE(csv->starts_with("\xEF\xBB\xBF"));
    EXPECT_EQ(status(), "榜单 CSV 已导出：" + answer);

    answer = mrw::joinPath(dir, "board.md");
    page->board->exportMarkdown();
    ASSERT_TRUE(waitUntil([&] { return mrw::fileExists(answer); }));
    EXPECT_EQ(*mrw::readFile(answer), mrw::rankingMarkdown(page->doc->c, page->doc->res));
    EXPECT_EQ(status(), "榜单 Markdown 已导出：" + answer);

    answer = mrw::joinPath(dir, "board.html");
    page->board->exportHTML();
    // The HTML export ends in a dialog that offers to open the result, so the box is awaited here
    // rather than the written file.
    ASSERT_TRUE(waitUntil([&] { return box() != nullptr; }));
    EXPECT_EQ(status(), "榜单已导出：" + answer);
    EXPECT_EQ(box()->windowTitle().toStdString(), "导出成功");
    EXPECT_EQ(box()->defaultButton()->text().toStdString(), "打开所在目录");  // a harmless offer
    EXPECT_EQ(boxText(), "榜单已写入：\n" + answer + "\n\n要现在打开吗？");
    auto html = mrw::readFile(answer);
    ASSERT_TRUE(html);
    EXPECT_NE(html->find("alice"), std::string::npos);

    ASSERT_EQ(asked.size(), 3u);
    // The slash and the colon each become "_", the blank stays, and the suffix is added before the
    // extension.
    EXPECT_EQ(asked[0].FileName, "Cup_2026_ Final-排名.csv");
    EXPECT_EQ(asked[1].FileName, "Cup_2026_ Final-排名.md");
    EXPECT_EQ(asked[2].FileName, "Cup_2026_ Final-排名.html");
    // Only the Markdown export limits the chooser to an extension; the other two ask without one.
    EXPECT_TRUE(asked[0].Extensions.isEmpty());
    EXPECT_EQ(asked[1].Extensions, QStringList{".md"});
    EXPECT_TRUE(asked[2].Extensions.isEmpty());
    EXPECT_EQ(asked[0].Kind, mrw::chooserKind::saveFile);

    // A target whose name a folder holds is an error, and leaves no file beside it.
    for (const char* name : {"taken.html", "taken.csv", "taken.md"}) {
        answer = mrw::joinPath(dir, name);
        // Creating the inner folder also creates the target's name as a folder, so the export
        // finds its place taken. The folder must still be there afterwards.
        ASSERT_TRUE(mrw::makeDirs(mrw::joinPath(answer, "inside")));
        std::string kind = name;
        if (kind.ends_with("html")) page->board->exportHTML();
        else if (kind.ends_with("csv")) page->board->exportCSV();
        else page->board->exportMarkdown();
        ASSERT_TRUE(waitUntil([&] { return box() != nullptr; })) << name;
        EXPECT_TRUE(boxText().starts_with("导出失败：")) << name;
        EXPECT_TRUE(mrw::dirExists(answer));
    }
    auto names = mrw::folderNames(dir);
    ASSERT_TRUE(names);
    EXPECT_EQ(names->size(), 6u);  // the three exports and the three folders, no leftovers

    // A cancelled chooser does nothing.
    answer = "";
    // Neither a box nor a new status may appear, so the old status is kept to compare with after a
    // few rounds of events.
    std::string before = status();
    page->board->exportCSV();
    settle();
    settle();
    EXPECT_EQ(box(), nullptr);
    EXPECT_EQ(status(), before);

    // Copy puts the Markdown standings on the clipboard.
    QApplication::clipboard()->clear();
    // The clipboard was emptied just before, so the text found there can only come from this call.
    page->board->copyRanking();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), mrw::rankingMarkdown(page->doc->c, page->doc->res));
    EXPECT_EQ(status(), "榜单已复制到剪贴板");

    // Without a result nothing is asked.
    page->doc->hasResult = false;
    // The number of requests so far; it must be unchanged at the end, which shows that the missing
    // result is noticed before any chooser opens.
    size_t n = asked.size();
    page->board->exportHTML();
    EXPECT_EQ(boxText(), "还没有评测结果");
    page->board->copyRanking();
    EXPECT_EQ(boxText(), "还没有评测结果");
    settle();
    EXPECT_EQ(asked.size(), n);
}

TEST_F(boardTest, theProposedNamesKeepTheirChineseSuffixInEnglish) {
    // Set before the window exists, as openJudged opens it, so the whole window is built in
    // English.
    ASSERT_TRUE(mrw::setGuiPref("gui_lang", "en"));
    auto page = openJudged("Autumn");
    ASSERT_TRUE(page);
    std::vector<std::string> names;
    mrw::answerChoosers([&](const mrw::chooserRequest& q) {
        names.push_back(q.FileName);
        // The empty answer cancels each export once its proposed name has been noted, so nothing
        // is written.
        return std::string();
    });
    page->board->exportHTML();
    page->board->exportCSV();
    page->board->exportMarkdown();
    // The three exports are started one after another, and the wait lasts until each has asked for
    // its file.
    ASSERT_TRUE(waitUntil([&] { return names.size() == 3; }));
    EXPECT_EQ(names, (std::vector<std::string>{"Autumn-排名.html", "Autumn-排名.csv", "Autumn-排名.md"}));
    // rfind from position 0 can match only at the very start, so a result of 0 means that the text
    // begins with these words.
    EXPECT_EQ(onBoard<mrw::singleText>("boardSummary")->text().toStdString().rfind("2 players · 2 problems", 0), 0u);
    EXPECT_EQ(headerOf(ranking()), (std::vector<std::string>{"#", "Player", "A", "B", "Total"}));
    shot("board-en");
}

}  // namespace
}  // namespace guitest
