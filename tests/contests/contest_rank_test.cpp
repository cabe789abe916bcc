// Standings: ranking, pass statistics, warnings, CSV and Markdown texts and the shared score rules.
#include <gtest/gtest.h>

#include "contests/contest_rank.hpp"
#include "home.hpp"

using namespace mrw;

namespace {

// Tests get the ids "1", "2" and so on, belong to no subtask (-1) and set no limits of their own.
// When subtaskScores is left out, the problem is scored by its tests alone.
contestProblem problem(const std::string& name, std::vector<double> testScores, std::vector<double> subtaskScores = {}) {
    contestProblem p;
    p.Name = p.Title = name;
    for (size_t i = 0; i < testScores.size(); i++) p.Tests.push_back({std::to_string(i + 1), -1, testScores[i], 0, 0});
    // Each subtask names just test "1" and has an empty mode. That is enough here because rankings
    // read stored scores and do not judge anything again.
    for (size_t i = 0; i < subtaskScores.size(); i++)
        p.Subtasks.push_back({"S" + std::to_string(i + 1), subtaskScores[i], "", {"1"}});
    return p;
}

// Per-test and per-subtask details stay empty, so whatever the standings show must come from Score
// and CompileOK.
problemResult result(const std::string& player, const std::string& prob, double score, bool compiled = true) {
    problemResult r;
    r.Player = player;
    r.Problem = prob;
    r.Score = score;
    r.CompileOK = compiled;
    return r;
}

// Three problems of 100 points each: by tests, by subtasks (whose tests do not count), by tests.
struct board {
    contest c;
    contestResult r;
    board() {
        c.Cfg.Name = "Cup";
        // B's tests add up to 2 and its subtasks to 100, so a full score of 100 can only come from
        // the subtasks.
        c.Cfg.Problems = {problem("A", {50, 50}), problem("B", {1, 1}, {30, 70}), problem("C", {100})};
        // The second "alice" must not give a second row, and "dave" has no result at all, so his
        // row can only come from this roster.
        c.Cfg.Players = {{"alice"}, {"bob"}, {"carol"}, {"dave"}, {"alice"}};
        r.Problems = {"A", "B", "C"};
        // "Bob" and "bob" are two players, as names are compared by exact letters. Carol has no
        // entry for B, which differs from her failed compile on C: the first is missing, the
        // second is a result worth 0.
        r.Results = {result("Bob", "A", 50),    result("Bob", "B", 100),          result("Bob", "C", 100),
                     result("alice", "A", 100), result("alice", "B", 100),        result("alice", "C", 100),
                     result("bob", "A", 100),   result("bob", "B", 50),           result("bob", "C", 100),
                     result("carol", "A", 99.9999999995), result("carol", "C", 0, false)};
    }
};

}  // namespace

TEST(ContestRank, EqualTotalsShareARank) {
    board b;
    auto rows = buildRanking(b.c, b.r);
    struct want {
        int rank;
        const char* player;
        double total;
        int solved, missing;
    };
    // A shared rank uses up the places behind it: 300 is rank 1, the two totals of 250 (50+100+100
    // and 100+50+100) are both rank 2, and the next row is rank 4, not 3.
    std::vector<want> expected = {{1, "alice", 300, 3, 0},
                                  {2, "Bob", 250, 2, 0},  // not on the roster; upper case sorts first
                                  {2, "bob", 250, 2, 0},
                                  {4, "carol", 99.9999999995, 1, 1},  // a failed compile is a result
                                  {5, "dave", 0, 0, 3}};
    // Stops the test on a wrong row count, since the loop below indexes both lists.
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); i++) {
        EXPECT_EQ(rows[i].Rank, expected[i].rank) << i;
        EXPECT_EQ(rows[i].Player, expected[i].player) << i;
        // An exact comparison: carol's total keeps its 99.9999999995 although the tolerance for
        // full marks lets it count as one solved problem.
        EXPECT_EQ(rows[i].Total, expected[i].total) << i;
        EXPECT_EQ(rows[i].Solved, expected[i].solved) << i;
        EXPECT_EQ(rows[i].Missing, expected[i].missing) << i;
        EXPECT_EQ(rows[i].Scores.size(), 3u);
    }
    // Scores follow the column order A, B, C, not the order in which results were stored.
    EXPECT_EQ(rows[2].Scores, (std::vector<double>{100, 50, 100}));

    // No roster and no results: no rows; a column the contest no longer has never counts as full.
    contest bare;
    // The four rows are Bob, alice, bob and carol. Dave is gone, because without the roster
    // nothing names him.
    EXPECT_EQ(buildRanking(bare, b.r).size(), 4u) << "players with results make rows without a roster";
    contestResult gone{"", "", {"Z"}, {result("x", "Z", 100)}};
    auto rows2 = buildRanking(bare, gone);
    ASSERT_EQ(rows2.size(), 1u);
    EXPECT_EQ(rows2[0].Solved, 0);
    EXPECT_TRUE(buildRanking(bare, contestResult{}).empty());
}

TEST(ContestRank, PassRatesCountFullMarksAmongPlayers) {
    board b;
    auto stats = passRates(b.c, b.r);
    ASSERT_EQ(stats.size(), 3u);
    struct want {
        const char* problem;
        int solved, tried;
    };
    for (size_t i = 0; i < 3; i++) {
        // For A, alice and bob have 100 and carol is within the tolerance, so 3 of 4 tries are
        // solved. B has no entry from carol, which leaves 3 tries. On C her failed compile still
        // counts as a try.
        want w = std::vector<want>{{"A", 3, 4}, {"B", 2, 3}, {"C", 3, 4}}[i];
        EXPECT_EQ(stats[i].Problem, w.problem);
        EXPECT_EQ(stats[i].Solved, w.solved) << w.problem;
        EXPECT_EQ(stats[i].Tried, w.tried) << w.problem;
        EXPECT_EQ(stats[i].Players, 4) << "dave has no result";
    }
    // 3 solved of 4 players. The default value has no players, and its rate must be 0 instead of
    // the result of a division by zero.
    EXPECT_EQ(stats[0].Rate(), 0.75);
    EXPECT_EQ(passRate{}.Rate(), 0);
}

TEST(ContestRank, IndexedLookUpsAnswerLikeTheScan) {
    contestResult r;
    r.Problems = {"A", "B", "bc", "c"};
    // Repeated pairs (next to each other and apart), empty names, and pairs whose joined names coincide.
    r.Results = {result("a", "bc", 1), result("ab", "c", 2),  result("a", "A", 3), result("a", "A", 4),
                 result("", "A", 5),   result("a", "", 6),    result("b", "B", 7), result("a", "bc", 8),
                 result("b", "B", 9, false)};
    resultIndex ix = indexResults(r);
    const std::vector<std::string> names{"a", "ab", "b", "", "A", "B", "bc", "c", "x"};
    for (const auto& player : names) {
        for (const auto& prob : names) {
            SCOPED_TRACE(player + "/" + prob);
            // Both look-ups are compared by the pointer they return, so they must land on the same
            // element of r.Results and not just on an equal one. This also means r has to stay
            // alive and unchanged while ix is used.
            EXPECT_EQ(resultOf(ix, player, prob), resultOf(r, player, prob));
            EXPECT_EQ(scoreOf(ix, player, prob), scoreOf(r, player, prob));
        }
    }
    EXPECT_EQ(scoreOf(ix, "a", "A"), 3) << "the first of a repeated pair";
    EXPECT_EQ(scoreOf(ix, "a", "bc"), 1);
    EXPECT_EQ(scoreOf(ix, "ab", "c"), 2);
    EXPECT_EQ(resultOf(ix, "x", "A"), nullptr);

    // Every view takes the first result of a pair as well.
    contest c;
    c.Cfg.Problems = {problem("A", {5})};
    // Player "a" has 5 and then 0 for the same problem. If the later entry won, the row would show
    // 0 and nobody would have solved A.
    contestResult twice{"", "", {"A"}, {result("a", "A", 5), result("a", "A", 0), result("b", "A", 0)}};
    auto rows = buildRanking(c, twice);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Player, "a");
    EXPECT_EQ(rows[0].Scores, std::vector<double>{5});
    EXPECT_EQ(rows[0].Solved, 1);
    auto stats = passRates(c, twice);
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0].Tried, 3) << "every result of the problem is tried";
    EXPECT_EQ(stats[0].Solved, 1);
    EXPECT_EQ(stats[0].Players, 2);
}

TEST(ContestRank, ScoreRules) {
    struct fc {
        double score, full;
        bool fullMarks;
    };
    // A gap of 5e-10 is forgiven and one of 0.01 is not. A score above the full score counts as
    // full, but a full score of 0 cannot be reached, even with 5 points.
    for (fc c : {fc{100, 100, true}, fc{99.9999999995, 100, true}, fc{100 - 1e-10, 100, true}, fc{99.99, 100, false},
                 fc{0, 0, false}, fc{5, 0, false}, fc{101, 100, true}}) {
        EXPECT_EQ(isFullMarks(c.score, c.full), c.fullMarks) << c.score << "/" << c.full;
    }
    struct sc {
        double score;
        const char* text;
    };
    // At most two decimals are kept after rounding, and trailing zeros go: 3.10 gives "3.1", 2.999
    // gives "3". Large values are written out in digits with no exponent, and a negative zero
    // keeps its sign.
    for (sc c : {sc{3, "3"}, sc{3.10, "3.1"}, sc{0.004, "0"}, sc{12.5, "12.5"}, sc{100.0 / 3, "33.33"}, sc{2.999, "3"},
                 sc{0, "0"}, sc{100, "100"}, sc{-1.5, "-1.5"}, sc{1e15, "1000000000000000"}, sc{20.0 / 3, "6.67"},
                 sc{-0.0, "-0"}, sc{-7, "-7"}, sc{999999999999999, "999999999999999"}, sc{1e20, "100000000000000000000"},
                 sc{-2.5e15, "-2500000000000000"}}) {
        EXPECT_EQ(fmtScore(c.score), c.text) << c.text;
    }

    board b;
    EXPECT_EQ(fullScoreOf(b.c, "A"), 100);
    EXPECT_EQ(fullScoreOf(b.c, "B"), 100) << "subtasks, not tests";
    EXPECT_EQ(fullScoreOf(b.c, "nope"), 0);
    EXPECT_EQ(totalFullScore(b.c), 300);
    struct cc {
        const char* problem;
        double score;
        const char* cls;
    };
    // The class begins with a space so that it can be appended to another class name. 1e-10 is
    // still " zero". A problem the contest does not have is worth 0, so its scores are " zero" or
    // " part" and not " full".
    for (cc c : {cc{"B", 100, " full"}, cc{"B", 0, " zero"}, cc{"B", 0.5, " part"}, cc{"B", 1e-10, " zero"},
                 cc{"nope", 0, " zero"}, cc{"nope", 5, " part"}}) {
        EXPECT_EQ(scoreClass(c.problem, c.score, b.c), c.cls) << c.problem << " " << c.score;
    }

    struct lc {
        const char* log;
        const char* line;
    };
    // The first line that reports an error wins over earlier notes and later errors, and the
    // Chinese wording counts too. Without such a line the first one that is not blank is taken.
    // The result is trimmed, and blank logs give an empty text.
    for (lc c : {lc{"In function main:\n  note: here\n  x.cpp:3:1: error: boom  \nmore error: later", "x.cpp:3:1: error: boom"},
                 lc{"\n  \n\t\n", ""}, lc{"", ""}, lc{"\n  first  \nsecond", "first"},
                 lc{"提示\n错误：找不到文件", "错误：找不到文件"}}) {
        EXPECT_EQ(firstLine(c.log), c.line) << c.log;
    }

    struct mc {
        const char* mode;
        const char* zh;
        const char* en;
    };
    contesttest::home h;
    // Only the exact texts "any" and "sum" have labels of their own. An empty or differently
    // written mode such as "ANY" falls back to the bundled label.
    for (mc c : {mc{"any", "任意通过", "Any AC"}, mc{"sum", "按比例", "Proportional"}, mc{"all", "捆绑", "Bundled"},
                 mc{"", "捆绑", "Bundled"}, mc{"ANY", "捆绑", "Bundled"}}) {
        // Set again for each row, because the previous row left the language on English. The label
        // must follow the language at the time of the call.
        h.english(false);
        EXPECT_EQ(subtaskModeLabel(c.mode), c.zh);
        h.english(true);
        EXPECT_EQ(subtaskModeLabel(c.mode), c.en);
    }
    EXPECT_EQ(fmtPercent(0.5), "50.0%");
    EXPECT_EQ(fmtPercent(1.0 / 3), "33.3%");
}

TEST(ContestRank, WarningsNameEveryConfigurationFault) {
    contesttest::home h;
    contest empty;
    EXPECT_EQ(validateContest(empty), (std::vector<std::string>{"比赛里没有任何题目", "没有任何选手提交"}));

    contest c;
    contestProblem a = problem("A", {10, 10});
    // S1 names test 9, but A has only 1 and 2. S2 names no test. S3 is worth 0 points yet names a
    // real test, and that gives no warning.
    a.Subtasks = {{"S1", 10, "all", {"1", "9"}}, {"S2", 10, "any", {}}, {"S3", 0, "sum", {"2"}}};
    // B has tests worth 0 and C has no tests, and both end with a total of 0 and the same warning.
    // D is in order and must stay unmentioned.
    c.Cfg.Problems = {a, problem("B", {0, 0}), problem("C", {}), problem("D", {5})};
    // One listed source is enough to avoid the warning about missing submissions, although the
    // roster is empty.
    c.Cfg.Sources = {{"x", "A", "source/x/A.cpp"}};
    EXPECT_EQ(validateContest(c), (std::vector<std::string>{"A的子任务 S1 引用了不存在的测试点 9",
                                                            "A的子任务 S2 没有测试点", "B 的测试点总分为 0",
                                                            "C 的测试点总分为 0"}));
    h.english(true);
    auto english = validateContest(c);
    // The warnings keep their order in both languages, so the same positions can be checked.
    EXPECT_EQ(english[0], "A subtask S1 references a test case that does not exist 9");
    EXPECT_EQ(english[2], "B has a total score of 0");
}

namespace {

// Names that need quoting in CSV and escaping in Markdown.
struct mini {
    contest c;
    contestResult r;
    mini() {
        c.Cfg.Name = " Mini | Cup ";
        c.Cfg.Problems = {problem("p|1", {60, 40}), problem("line\nbreak", {50})};
        // " lead" and the name with the quote are left off the roster and enter the standings
        // through their results. "a|b" is on it without any result.
        c.Cfg.Players = {{"x, y"}, {"a|b"}};
        r.Problems = {"p|1", "line\nbreak"};
        r.Results = {result(" lead", "p|1", 100), result(" lead", "line\nbreak", 50), result("x, y", "p|1", 12.5),
                     result("q\"uote", "p|1", 0, false)};
    }
};

}  // namespace

TEST(ContestRank, CsvText) {
    contesttest::home h;
    mini m;
    // The text opens with the UTF-8 byte order mark. A field is quoted for a comma, a line break,
    // a quote (doubled inside) or a leading space, while a pipe needs nothing. The two totals of 0
    // share rank 3 and are ordered by name.
    EXPECT_EQ(rankingCSV(m.c, m.r),
              "\xEF\xBB\xBF"
              "名次,选手,p|1,\"line\nbreak\",总分,满分题数\n"
              "1,\" lead\",100,50,150,2\n"
              "2,\"x, y\",12.5,0,12.5,0\n"
              "3,a|b,0,0,0,0\n"
              "3,\"q\"\"uote\",0,0,0,0\n");
    h.english(true);
    EXPECT_TRUE(rankingCSV(m.c, m.r).starts_with("\xEF\xBB\xBFRank,Player,p|1,\"line\nbreak\",Total,Solved\n"));
}

TEST(ContestRank, MarkdownText) {
    contesttest::home h;
    mini m;
    // The heading is trimmed but keeps its pipe, since only table cells and the rate line escape
    // it. Rates divide by the 3 players who have results, so a|b is left out: 1/3 for both
    // problems, though "line break" was tried only once.
    EXPECT_EQ(rankingMarkdown(m.c, m.r),
              "## Mini | Cup\n\n"
              "| 名次 | 选手 | p\\|1 | line break | 总分 | 满分题数 |\n"
              "| ---: | :--- | ---: | ---: | ---: | ---: |\n"
              "| 1 |  lead | 100 | 50 | 150 | 2 |\n"
              "| 2 | x, y | 12.5 | 0 | 12.5 | 0 |\n"
              "| 3 | a\\|b | 0 | 0 | 0 | 0 |\n"
              "| 3 | q\"uote | 0 | 0 | 0 | 0 |\n"
              "\n满分率：p\\|1 33.3%（1/3） · line break 33.3%（1/3）\n");

    // Without a name the text starts with the table; without results there is no rate line.
    m.c.Cfg.Name = "  ";
    // Both roster players now have 0 and share rank 1. The roster order was "x, y" first, so the
    // order by name shows.
    m.r.Results.clear();
    h.english(true);
    EXPECT_EQ(rankingMarkdown(m.c, m.r),
              "| Rank | Player | p\\|1 | line break | Total | Solved |\n"
              "| ---: | :--- | ---: | ---: | ---: | ---: |\n"
              "| 1 | a\\|b | 0 | 0 | 0 | 0 |\n"
              "| 1 | x, y | 0 | 0 | 0 | 0 |\n");

    // Two players, one at full marks.
    contest two;
    two.Cfg.Problems = {problem("P", {10})};
    contestResult tr{"", "", {"P"}, {result("u", "P", 10), result("v", "P", 5)}};
    EXPECT_TRUE(rankingMarkdown(two, tr).ends_with("\nFull-score rate: P 50.0%（1/2）\n"));

    struct tc {
        const char* in;
        const char* out;
    };
    // A line break of either kind becomes one space, so "\r\n" does not leave two. A carriage
    // return on its own is kept.
    for (tc c : {tc{"a|b", "a\\|b"}, tc{"x\r\ny", "x y"}, tc{"x\ny\nz", "x y z"}, tc{"x\ry", "x\ry"}, tc{"||", "\\|\\|"}})
        EXPECT_EQ(mdCell(c.in), c.out) << c.in;
}
