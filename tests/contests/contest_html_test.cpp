// The HTML standings page: escaping, the board, the detail tables, the charts and the file.
#include <gtest/gtest.h>

#include "base/files.hpp"
#include "base/html.hpp"
#include "contests/contest_html.hpp"
#include "home.hpp"

using namespace mrw;

namespace {

testOutcome outcome(const std::string& id, const std::string& verdict) { return {id, verdict, 1, 1, ""}; }

// A contest of four players with totals of 200, 40, 40 and 0, which gives a tie on rank 2 and a
// player without any results.
struct report {
    contest c;
    contestResult r;
    report(const std::string& dir) {
        c.Dir = dir;
        // The name serves two tests: its angle brackets and ampersand need escaping in the page,
        // and the brackets are replaced in the default file name.
        c.Cfg.Name = "<A&B> Cup";
        contestProblem sum;
        sum.Name = "sum";
        // These tests are worth 0 points themselves; the 100 points of the problem come from its
        // subtasks, 40 + 60.
        sum.Tests = {{"1", 0, 0, 0, 0}, {"2", 1, 0, 0, 0}, {"3", 1, 0, 0, 0}};
        // The rule of S2 is left empty here, and the page labels it the same way as "all".
        sum.Subtasks = {{"S<1>", 40, "any", {"1"}}, {"S2", 60, "", {"2", "3"}}};
        contestProblem plain;
        plain.Name = "plain";
        // Without subtasks the tests carry the points, 50 + 50.
        plain.Tests = {{"t1", -1, 50, 0, 0}, {"t2", -1, 50, 0, 0}};
        c.Cfg.Problems = {sum, plain};
        // The first name holds both kinds of quotes. di has no entry in the results, so the page
        // has to fill that row and column by itself.
        c.Cfg.Players = {{"O'Neil \"Q\""}, {"bo"}, {"cy"}, {"di"}};

        r.ContestName = c.Cfg.Name;
        r.JudgedAt = "2024-05-01 12:00:00";
        r.Problems = {"sum", "plain"};
        problemResult top{"O'Neil \"Q\"", "sum", 100, "", true,
                          {{"S<1>", 40, 40, "any", true, {}}, {"S2", 60, 60, "all", true, {}}},
                          {outcome("1", "AC"), outcome("2", "AC"), outcome("3", "AC")}};
        problemResult topPlain{"O'Neil \"Q\"", "plain", 100, "", true, {}, {outcome("t1", "AC"), outcome("t2", "AC")}};
        problemResult bo{"bo", "sum", 40, "", true,
                         {{"S<1>", 40, 40, "any", true, {}}, {"S2", 60, 0, "all", false, {}}},
                         {outcome("1", "AC"), outcome("2", "WA"), outcome("3", "TLE")}};
        // The line with the error comes second and is indented; the cell's title must be that line
        // without the indent, not the first line of the log.
        problemResult boPlain{"bo", "plain", 0, "note: x\n  plain.cpp:2: error: <bad>\n", false, {}, {}};
        // cy has no outcome for test 3 at all, while test 2 has the explicit verdict MISSING: the
        // first shows a dash, the second its verdict.
        problemResult cy{"cy", "sum", 40, "", true,
                         {{"S<1>", 40, 40, "any", true, {}}, {"S2", 60, 0, "all", false, {}}},
                         {outcome("1", "AC"), outcome("2", "MISSING")}};
        problemResult cyPlain{"cy", "plain", 0, "", true, {}, {outcome("t1", "RE"), outcome("t2", "MISSING")}};
        // Tests below change entries by position: index 2 is bo's result for sum and index 3 is
        // bo's failed compile of plain.
        r.Results = {top, topPlain, bo, boPlain, cy, cyPlain};
    }
    // The ranking and full score are computed anew on each call, so a test can change c or r and
    // render again.
    std::string page() const { return renderContestHTML(buildRanking(c, r), totalFullScore(c), c, r); }
};

// Only the missing piece is printed on failure, since the whole page would bury it.
void expectHas(const std::string& page, const std::string& piece) {
    EXPECT_NE(page.find(piece), std::string::npos) << "missing: " << piece;
}

// The score histogram needs nothing of a row but its total, so the other fields keep their
// defaults.
rankRow rowWith(double total) {
    rankRow row;
    row.Total = total;
    return row;
}

}  // namespace

TEST(ContestHtml, EscapesEveryShownText) {
    // The two quotes become numeric references, and the ampersand is not escaped a second time
    // inside the references made for the other characters.
    EXPECT_EQ(htmlEscape("a&b'c<d>e\"f"), "a&amp;b&#39;c&lt;d&gt;e&#34;f");
    EXPECT_EQ(htmlEscape("中文 plain"), "中文 plain");

    contesttest::home h;
    report rep(h.box.path("c"));
    std::string page = rep.page();
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
                                 "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                                 "<title>&lt;A&amp;B&gt; Cup · 排名</title>\n<style>\n"));
    expectHas(page, "</style>\n</head>\n<body>\n<div class=\"wrap\">\n<h1>&lt;A&amp;B&gt; Cup</h1>\n");
    expectHas(page, "<td class=\"name\">O&#39;Neil &#34;Q&#34;</td>");
    expectHas(page, "<th>O&#39;Neil &#34;Q&#34;</th>");
    expectHas(page, "<tr><td>S&lt;1&gt;</td>");
    // The checks above find the escaped forms; these make sure that no raw copy is left anywhere
    // else on the page, such as in a title attribute.
    EXPECT_EQ(page.find("<A&B>"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("O'Neil"), std::string::npos);
    // The version comes from the build's own macro, so a new release does not break this check.
    EXPECT_TRUE(page.ends_with(std::string("<p class=\"foot\">由 Marrow ") + MRW_VERSION +
                               "生成</p>\n</div>\n</body>\n</html>\n"));
}

TEST(ContestHtml, BoardAndDetailTables) {
    contesttest::home h;
    report rep(h.box.path("c"));
    std::string page = rep.page();
    // di counts as a player without any results, and the full score is the sum of both problems,
    // 100 + 100.
    expectHas(page, "<p class=\"meta\">共 4 位选手 · 2 道题 · 满分 200 分 · 评测于 2024-05-01 12:00:00</p>\n");
    expectHas(page,
              "<table class=\"board\">\n<thead><tr><th class=\"rank\">#</th><th class=\"name\">选手</th>"
              "<th class=\"prob\" title=\"满分 100\">sum</th><th class=\"prob\" title=\"满分 100\">plain</th>"
              "<th class=\"total\">总分</th></tr></thead>\n<tbody>\n");
    // Ranks 1, 2, 2, 4 carry top1, top2, top2 and nothing.
    expectHas(page,
              "<tr class=\"row top1\"><td class=\"rank\">1</td><td class=\"name\">O&#39;Neil &#34;Q&#34;</td>"
              "<td class=\"score full\">100</td><td class=\"score full\">100</td><td class=\"total\">200</td></tr>\n"
              "<tr class=\"row top2\"><td class=\"rank\">2</td><td class=\"name\">bo</td>"
              "<td class=\"score part\">40</td><td class=\"score zero\">0</td><td class=\"total\">40</td></tr>\n"
              "<tr class=\"row top2\"><td class=\"rank\">2</td><td class=\"name\">cy</td>");
    // Two players share rank 2, so the next rank is 4, and only ranks up to 3 could carry a
    // highlight class.
    expectHas(page, "<tr class=\"row\"><td class=\"rank\">4</td><td class=\"name\">di</td>");
    expectHas(page, "</tbody>\n</table>\n<h2>题目明细</h2>\n<h3>sum <span class=\"muted\">满分 100 分 · 3 个测试点</span></h3>\n");

    // Subtask cells: a player without a result shows zero cells of 0.
    expectHas(page,
              "<table class=\"sub\">\n<thead><tr><th>子任务</th><th>判定</th><th>分值</th><th>O&#39;Neil &#34;Q&#34;</th>"
              "<th>bo</th><th>cy</th><th>di</th></tr></thead>\n<tbody>\n"
              "<tr><td>S&lt;1&gt;</td><td>任意通过</td><td>40</td><td class=\"full\">40</td><td class=\"full\">40</td>"
              "<td class=\"full\">40</td><td class=\"zero\">0</td></tr>\n"
              "<tr><td>S2</td><td>捆绑</td><td>60</td><td class=\"full\">60</td><td class=\"zero\">0</td>"
              "<td class=\"zero\">0</td><td class=\"zero\">0</td></tr>\n</tbody>\n</table>\n");
    // Test cells: an outcome that is not there and a player without a result show the dash.
    expectHas(page,
              "<tr><td>3</td><td>0</td><td class=\"vc-ac\" title=\"AC\">AC</td><td class=\"vc-tle\" title=\"TLE\">TLE</td>"
              "<td class=\"vc-none\">—</td><td class=\"vc-none\">—</td></tr>\n");
    // A failed compile shows CE in every cell, titled with the log's error line.
    std::string ce = "<td class=\"vc-ce\" title=\"plain.cpp:2: error: &lt;bad&gt;\">CE</td>";
    expectHas(page, "<h3>plain <span class=\"muted\">满分 100 分 · 2 个测试点</span></h3>\n<table class=\"sub compact\">\n"
                    "<thead><tr><th>测试点</th><th>分值</th><th>O&#39;Neil &#34;Q&#34;</th><th>bo</th><th>cy</th><th>di</th>"
                    "</tr></thead>\n<tbody>\n<tr><td>t1</td><td>50</td><td class=\"vc-ac\" title=\"AC\">AC</td>" +
                        ce + "<td class=\"vc-re\" title=\"RE\">RE</td><td class=\"vc-none\">—</td></tr>\n"
                             "<tr><td>t2</td><td>50</td><td class=\"vc-ac\" title=\"AC\">AC</td>" +
                        ce + "<td class=\"vc-missing\" title=\"MISSING\">MISSING</td>");
    // The search starts at the heading of plain, because sum has such a table further up. The
    // quote after sub keeps it from matching the test table, whose class is "sub compact".
    EXPECT_EQ(page.find("<table class=\"sub\">", page.find("<h3>plain")), std::string::npos) << "no subtasks";

    // A blank log titles the cell "CE"; a column the contest no longer has gets no details.
    rep.r.Results[3].CompileLog = " \n ";
    // Only the result gets the extra column, not the contest. Its full score is therefore 0, and
    // the page has no tests or subtasks to list for it.
    rep.r.Problems.push_back("gone");
    page = rep.page();
    expectHas(page, "<td class=\"vc-ce\" title=\"CE\">CE</td>");
    expectHas(page, "<th class=\"prob\" title=\"满分 0\">gone</th>");
    EXPECT_EQ(page.find("<h3>gone"), std::string::npos);
}

TEST(ContestHtml, RepeatedResultsAndOutcomes) {
    contesttest::home h;
    report rep(h.box.path("c"));
    // A second result of bo for sum comes after the first: the first one is shown. Inside it, a
    // repeated subtask name and a repeated test id show their last outcome.
    problemResult& bo = rep.r.Results[2];
    // The earlier outcome of this subtask gave 40 of 40. With the later one counting, the cell
    // must show 10 and change from full to part.
    bo.Subtasks.push_back({"S<1>", 40, 10, "any", false, {}});
    bo.Tests.push_back(outcome("2", "RE"));
    problemResult later{"bo", "sum", 0, "", true,
                        {{"S<1>", 40, 0, "any", false, {}}, {"S2", 60, 60, "all", true, {}}},
                        {outcome("1", "MLE"), outcome("2", "MLE"), outcome("3", "MLE")}};
    // Position 4 is right behind bo's two results, so the new one comes after the first for sum.
    // The insertion may move the elements of the vector, so the reference bo must not be used from
    // here on.
    rep.r.Results.insert(rep.r.Results.begin() + 4, later);
    std::string page = rep.page();
    expectHas(page,
              "<tr><td>S&lt;1&gt;</td><td>任意通过</td><td>40</td><td class=\"full\">40</td><td class=\"part\">10</td>");
    // The later result has 60 points for S2, so a 0 here shows that its subtasks are not merged
    // into the first result.
    expectHas(page, "<tr><td>S2</td><td>捆绑</td><td>60</td><td class=\"full\">60</td><td class=\"zero\">0</td>");
    expectHas(page, "<tr><td>2</td><td>0</td><td class=\"vc-ac\" title=\"AC\">AC</td>"
                    "<td class=\"vc-re\" title=\"RE\">RE</td>");
    // MLE occurs only in the later result, so one hit anywhere would mean that some of its
    // outcomes got through.
    EXPECT_EQ(page.find("MLE"), std::string::npos);
}

TEST(ContestHtml, EnglishPage) {
    contesttest::home h;
    // The language has to be switched before page() is called, as the texts are picked during
    // rendering.
    h.english(true);
    report rep(h.box.path("c"));
    std::string page = rep.page();
    // The pieces with a date or a version stop just before it, so they do not depend on those
    // values.
    for (const char* piece :
         {"<title>&lt;A&amp;B&gt; Cup · Ranking</title>\n", "<p class=\"meta\">4 players · 2 problems · 200 pts total · judged ",
          "<th class=\"name\">Player</th>", "<th class=\"prob\" title=\"100 pts\">sum</th>",
          "<th class=\"total\">Total</th>", "<h2>Problem details</h2>\n", "<h2>Pass rate</h2>\n",
          "<h2>Score distribution</h2>\n", "<th>Subtask</th><th>Verdict</th><th>Points</th>", "<td>Any AC</td>",
          "<th>Test case</th><th>Points</th>", "<p class=\"foot\">Generated by Marrow ",
          // The problem headings keep their own text.
          "<h3>sum <span class=\"muted\">满分 100 分 · 3 个测试点</span></h3>"})
        expectHas(page, piece);
}

TEST(ContestHtml, PassRateChart) {
    contesttest::home h;
    report rep(h.box.path("c"));
    std::string chart = htmlPassRateChart(passRates(rep.c, rep.r));
    // Solving means full marks, so only the first player counts. A failed compile is still a try:
    // plain has three tries with bo's. di has no results and is not among the 3. The bar takes
    // 33.3% with one decimal, the label the whole number 33%.
    EXPECT_EQ(chart,
              "<h2>通过率</h2>\n<div class=\"chart\">\n"
              "<div class=\"crow\"><span class=\"clabel\">sum</span><span class=\"cbar\"><span class=\"cfill\" "
              "style=\"width:33.3%\"></span></span><span class=\"cval\">1 / 3 · 33%</span></div>\n"
              "<div class=\"crow\"><span class=\"clabel\">plain</span><span class=\"cbar\"><span class=\"cfill\" "
              "style=\"width:33.3%\"></span></span><span class=\"cval\">1 / 3 · 33%</span></div>\n"
              "</div>\n");
    // Without results nobody has tried a problem, so the chart is left out together with its
    // heading instead of dividing by zero tries.
    rep.r.Results.clear();
    EXPECT_EQ(htmlPassRateChart(passRates(rep.c, rep.r)), "");
    EXPECT_EQ(rep.page().find("<h2>通过率"), std::string::npos);
    EXPECT_EQ(htmlPassRateChart({}), "");
}

TEST(ContestHtml, HistogramBuckets) {
    contesttest::home h;
    // One expected bar. cls is appended directly to "hfill" and so brings its own leading blank:
    // the lowest two tenths are lo, the highest two hi, and a bar without players gets empty as
    // well.
    struct bucket {
        int count;
        const char* cls;
        int height;
    };
    // Builds the HTML of one bar from its expected values, so the table below lists only counts,
    // classes and heights.
    auto line = [](bucket b) {
        return "<div class=\"hbar\"><span class=\"hnum\">" + std::to_string(b.count) + "</span><div class=\"hfill" +
               b.cls + "\" style=\"height:" + std::to_string(b.height) + "%\"></div></div>\n";
    };
    struct tc {
        double full;
        std::vector<double> totals;
        std::vector<bucket> buckets;  // all ten
    };
    auto many = [](int n, double v) { return std::vector<double>(static_cast<size_t>(n), v); };
    std::vector<double> fiveAndNine = many(20, 95);
    // 50 of 100 lies exactly on a border and belongs to the upper bucket, 50%–60%. Its height is
    // relative to the fullest bucket: 1 of 20 gives 5%.
    fiveAndNine.push_back(50);
    std::vector<double> raised = many(30, 100);
    // 1 of 30 would be about 3%, but the expected height is 4: a bar that holds a player does not
    // get lower than that.
    raised.push_back(1);
    // In the first case each bucket spans 20 of the 200 points. 0, 19.9 and the negative -5 fall
    // into the first, 20 into the second, and 199, 200 and the too large 250 into the last. The
    // second bucket's height is 1 of 3, so 33%.
    for (const tc& c : std::vector<tc>{
             {200, {0, 19.9, 20, 199, 200, -5, 250},
              {{3, " lo", 100}, {1, " lo", 33}, {0, " empty", 0}, {0, " empty", 0}, {0, " empty", 0},
               {0, " empty", 0}, {0, " empty", 0}, {0, " empty", 0}, {0, " hi empty", 0}, {3, " hi", 100}}},
             {100, fiveAndNine,
              {{0, " lo empty", 0}, {0, " lo empty", 0}, {0, " empty", 0}, {0, " empty", 0}, {0, " empty", 0},
               {1, "", 5}, {0, " empty", 0}, {0, " empty", 0}, {0, " hi empty", 0}, {20, " hi", 100}}},
             {100, raised,
              {{1, " lo", 4}, {0, " lo empty", 0}, {0, " empty", 0}, {0, " empty", 0}, {0, " empty", 0},
               {0, " empty", 0}, {0, " empty", 0}, {0, " empty", 0}, {0, " hi empty", 0}, {30, " hi", 100}}},
         }) {
        std::vector<rankRow> rows;
        for (double t : c.totals) rows.push_back(rowWith(t));
        std::string want = "<h2>分数分布</h2>\n<div class=\"hist\">\n";
        for (int i = 0; i < 10; i++) want += line(c.buckets[static_cast<size_t>(i)]);
        want += "</div>\n<div class=\"hlab\"><span>0%–10%</span><span>10%–20%</span><span>20%–30%</span>"
                "<span>30%–40%</span><span>40%–50%</span><span>50%–60%</span><span>60%–70%</span>"
                "<span>70%–80%</span><span>80%–90%</span><span>90%–100%</span></div>\n";
        EXPECT_EQ(htmlScoreDistChart(rows, c.full), want) << c.full;
    }
    // A full score of 0 leaves no share to compute, and without rows there is nothing to draw;
    // both give an empty text.
    EXPECT_EQ(htmlScoreDistChart({rowWith(5)}, 0), "");
    EXPECT_EQ(htmlScoreDistChart({}, 100), "");

    // Problems all worth 0 points: no histogram on the page.
    report rep(h.box.path("c"));
    // Both kinds of score have to go: sum gets its points from the subtasks, plain from the tests,
    // and either one alone would keep the full score above 0.
    for (auto& p : rep.c.Cfg.Problems) {
        for (auto& t : p.Tests) t.Score = 0;
        for (auto& s : p.Subtasks) s.Score = 0;
    }
    EXPECT_EQ(rep.page().find("<div class=\"hist\">"), std::string::npos);
}

TEST(ContestHtml, ExportWritesTheFile) {
    contesttest::home h;
    report rep(h.box.path("c"));
    h.box.mkdir(rep.c.Dir);
    // An empty path picks the default: a file in the contest's folder named after the contest,
    // where < and > turn into _ while the ampersand and the blank stay.
    auto written = exportContestHTML("", rep.c, rep.r);
    ASSERT_TRUE(written) << written.error().Message;
    EXPECT_EQ(*written, rep.c.Dir + "/_A&B_ Cup-排名.html");
    EXPECT_EQ(h.box.read(*written), rep.page());
    EXPECT_EQ(contesttest::home::mode(*written), 0644u);

    std::string chosen = h.box.path("out.html");
    // The old file is longer than the new page, so writing over it without cutting it off would
    // leave a tail of x and fail the comparison.
    h.box.write(chosen, std::string(100000, 'x'));
    ASSERT_EQ(*exportContestHTML(chosen, rep.c, rep.r), chosen);
    EXPECT_EQ(h.box.read(chosen), rep.page());

    // Missing parent folders are not created for a chosen path; the error is handed back in the
    // result.
    auto failed = exportContestHTML(h.box.path("no/such/dir/x.html"), rep.c, rep.r);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().Message.find("no such file or directory"), std::string::npos);

    // A target whose name a folder holds: an error, the folder as it was, and nothing left beside it.
    std::string taken = h.box.path("taken/page.html");
    // The folder inside makes page.html a folder with content, which cannot be replaced by
    // renaming a file over it.
    h.box.mkdir(taken + "/inside");
    ASSERT_FALSE(exportContestHTML(taken, rep.c, rep.r));
    EXPECT_TRUE(dirExists(taken + "/inside"));
    auto names = folderNames(h.box.path("taken"));
    ASSERT_TRUE(names);
    // Any other name here would be a temporary file that the failed export left behind.
    EXPECT_EQ(*names, std::vector<std::string>{"page.html"});
}
