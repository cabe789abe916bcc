// A whole contest as organisers run it: imported, configured, judged for real by `mrw contest judge`,
// and its standings checked to the byte in the terminal table, the HTML page, CSV and Markdown.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/text.hpp"
#include "contests/contest.hpp"
#include "contests/contest_json.hpp"
#include "contests/contest_rank.hpp"
#include "home.hpp"

using namespace mrw;

namespace {

// Reads standard input and writes standard output, so it fits a problem without named files.
const char* sumAC = "#include <cstdio>\nint main() { long long a, b; if (scanf(\"%lld %lld\", &a, &b) != 2) return 1;"
                    " printf(\"%lld\\n\", a + b); }\n";
// Right only while the first number is below 100.
const char* sumPartial = "#include <cstdio>\nint main() { long long a, b; if (scanf(\"%lld %lld\", &a, &b) != 2) return 1;"
                         " printf(\"%lld\\n\", a < 100 ? a + b : a + b + 1); }\n";
const char* sumBroken = "#error broken on purpose\n";
// Works only when the judge supplies in.txt and collects out.txt, so its AC also proves that the
// file names set on the problem are used.
const char* echoAC = "#include <cstdio>\nint main() { FILE* in = fopen(\"in.txt\", \"r\"); FILE* out = fopen(\"out.txt\", \"w\");"
                     " long long n; if (!in || !out || fscanf(in, \"%lld\", &n) != 1) return 1;"
                     " fprintf(out, \"%lld\\n\", 2 * n); }\n";
// One too many below 10, and no end at all from 10 on.
const char* echoWrongThenSlow =
    "#include <cstdio>\nint main() { FILE* in = fopen(\"in.txt\", \"r\"); FILE* out = fopen(\"out.txt\", \"w\");"
    " long long n; if (!in || !out || fscanf(in, \"%lld\", &n) != 1) return 1;"
    " if (n >= 10) { volatile unsigned long x = 0; for (;;) x++; } fprintf(out, \"%lld\\n\", 2 * n + 1); }\n";
// The judge passes three arguments, of which this reads the second (the player's output) and the
// third (the answer). Exit code 0 accepts and 1 rejects. The printed line becomes the message of
// the test, such as "expected 6, got 7".
const char* echoChecker =
    "#include <cstdio>\nint main(int argc, char** argv) { if (argc != 4) return 2; long long x, y;"
    " FILE* out = fopen(argv[2], \"r\"); FILE* ans = fopen(argv[3], \"r\");"
    " if (!out || fscanf(out, \"%lld\", &x) != 1) { puts(\"no number\"); return 1; }"
    " if (!ans || fscanf(ans, \"%lld\", &y) != 1) { puts(\"bad answer\"); return 3; }"
    " if (x != y) { printf(\"expected %lld, got %lld\\n\", y, x); return 1; } puts(\"ok\"); }\n";

// Puts all tests in one text, such as "WA(expected 6, got 7) TLE", so that one comparison covers
// verdicts, messages and their order.
std::string verdicts(const std::vector<testOutcome>& tests) {
    std::vector<std::string> v;
    for (const auto& t : tests) v.push_back(t.Verdict + (t.Message.empty() ? "" : "(" + t.Message + ")"));
    return joinStrings(v, " ");
}

}  // namespace

TEST(ContestStandings, JudgedContestInEveryRendering) {
    contesttest::home h;
    const auto& s = h.box;
    // "sum": standard streams, scored by subtasks of every mode. "echo": named files and a checker, scored
    // by its tests (10, 20 and 30 points).
    struct test {
        std::string problem, id, in, ans;
    };
    // Tests 2, 3 and 6 of "sum" start with a number of 100 or more, which is where sumPartial goes
    // wrong. For "echo", 3 and 7 are below 10 and give a wrong answer, while 50 reaches the
    // endless loop.
    for (const test& t : std::vector<test>{{"sum", "1", "1 2", "3"},         {"sum", "2", "100 200", "300"},
                                           {"sum", "3", "300 400", "700"},   {"sum", "4", "5 6", "11"},
                                           {"sum", "5", "7 8", "15"},        {"sum", "6", "500 600", "1100"},
                                           {"echo", "1", "3", "6"},          {"echo", "2", "7", "14"},
                                           {"echo", "3", "50", "100"}}) {
        s.write("up/data/" + t.problem + "/" + t.id + ".in", t.in + "\n");
        s.write("up/data/" + t.problem + "/" + t.id + ".ans", t.ans + "\n");
    }
    // Import copies this file but does not turn the checker on. That takes the SPJ switch set
    // further down.
    s.write("up/data/echo/checker.cpp", echoChecker);
    struct submission {
        std::string player, problem;
        const char* source;
    };
    // Carol's two submissions fail in different ways: "sum" does not compile, and the file of
    // "echo" is removed before judging.
    for (const submission& x : std::vector<submission>{{"alice", "sum", sumAC},
                                                       {"alice", "echo", echoAC},
                                                       {"bob", "sum", sumPartial},
                                                       {"bob", "echo", echoWrongThenSlow},
                                                       {"carol", "sum", sumBroken},
                                                       {"carol", "echo", echoAC}})
        s.write("up/source/" + x.player + "/" + x.problem + ".cpp", x.source);
    // Written before the first command runs. The number comes back as "2 并发" in the first line of
    // the judge's output.
    s.write(s.profile() + "/config", "gui_judge_parallel=2\n");

    auto r = s.run({"contest", "add", "up", "Fixture"});
    ASSERT_EQ(r.code, 0) << r.err;
    // What the window's problem editor would set, saved the same way.
    auto loaded = loadContest(h.contests() + "/Fixture");
    ASSERT_TRUE(loaded) << loaded.error().Message;
    contest c = *loaded;
    ASSERT_EQ(c.Cfg.Problems.size(), 2u);
    // These references point into c.Cfg.Problems, so no problem may be added or removed while they
    // are used. Import lists problems by name, which puts "echo" first, and the name is checked
    // before anything is changed.
    contestProblem& echo = c.Cfg.Problems[0];
    contestProblem& sum = c.Cfg.Problems[1];
    ASSERT_EQ(echo.Name, "echo");
    // The limit that ends bob's endless loop on test 3. The correct programs have to finish within
    // it too.
    echo.TimeMS = 300;
    echo.IOFile = true;
    echo.IOIn = "in.txt";
    echo.IOOut = "out.txt";
    echo.SPJ = true;
    // Scores of 10, 20 and 30 replace the imported 10 each, so "echo" is worth 60.
    for (size_t i = 0; i < echo.Tests.size(); i++) echo.Tests[i].Score = 10.0 * static_cast<double>(i + 1);
    // Test 4 is in both S2 and S3, so one verdict has to count in two subtasks. "sum" is worth 30
    // + 30 + 40 = 100, although its six tests of 10 points add up to 60.
    sum.Subtasks = {{"S1", 30, "all", {"1", "2"}}, {"S2", 30, "any", {"3", "4"}}, {"S3", 40, "sum", {"4", "5", "6"}}};
    // The judge runs as a command and reads the contest from its folder, so the settings must be
    // on disk before it starts.
    ASSERT_TRUE(save(c));
    std::filesystem::remove(c.Dir + "/source/carol/echo.cpp");  // listed, but gone before judging

    r = s.run({"contest", "judge", "Fixture"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("评测 Fixture（2 道题 · 6 份提交 · 2 并发）\n")) << r.out;
    // The checks below use what was written to the folder, not values kept in memory.
    auto stored = loadContestResult(c);
    ASSERT_TRUE(stored.has_value());
    const contestResult& res = *stored;

    // What each submission got, as stored in result.json.
    const std::string carolLog = c.Dir + "/source/carol/sum.cpp:1:2: error: #error broken on purpose";
    struct outcome {
        std::string player, problem;
        bool compiled;
        std::string verdicts, subtasks;
    };
    // Results come by player and then problem. Bob's "sum" shows all three modes: S1 needs both
    // tests and loses them all for test 2 (0), S2 needs one of 3 and 4 (30), and S3 pays 2 of 3
    // tests (40 * 2 / 3 = 26.67). Carol has no tests at all, because nothing could be run.
    const std::vector<outcome> want{
        {"alice", "echo", true, "AC(ok) AC(ok) AC(ok)", ""},
        {"alice", "sum", true, "AC AC AC AC AC AC", "30 30 40"},
        {"bob", "echo", true, "WA(expected 6, got 7) WA(expected 14, got 15) TLE", ""},
        {"bob", "sum", true, "AC WA WA AC AC WA", "0 30 26.67"},
        {"carol", "echo", false, "", ""},
        {"carol", "sum", false, "", ""},
    };
    // The entries are read by position from here on, up to number 5, so a wrong count must stop
    // the test.
    ASSERT_EQ(res.Results.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        const problemResult& got = res.Results[i];
        SCOPED_TRACE(want[i].player + "/" + want[i].problem);
        EXPECT_EQ(got.Player, want[i].player);
        EXPECT_EQ(got.Problem, want[i].problem);
        EXPECT_EQ(got.CompileOK, want[i].compiled);
        EXPECT_EQ(verdicts(got.Tests), want[i].verdicts);
        std::vector<std::string> awarded;
        for (const auto& st : got.Subtasks) awarded.push_back(fmtScore(st.Awarded));
        EXPECT_EQ(joinStrings(awarded, " "), want[i].subtasks);
    }
    // Entry 4 is carol's "echo". A missing file is stored like a failed compile, with the reason
    // as its log.
    EXPECT_EQ(res.Results[4].CompileLog, "源码缺失: source/carol/echo.cpp");
    // A search instead of a full comparison, since a compiler adds lines of its own around the
    // error.
    EXPECT_NE(res.Results[5].CompileLog.find(carolLog), std::string::npos) << res.Results[5].CompileLog;
    // The folder used for building has to be gone once judging ends.
    EXPECT_FALSE(std::filesystem::exists(c.Dir + "/.build"));

    // The terminal table, after judging and from the stored result alike.
    const std::string table =
        "名次 选手      echo    sum   总分\n"
        "1    alice       60    100    160\n"
        "2    bob          0  56.67  56.67\n"
        "3    carol        0      0      0\n"
        "\n"
        "3 位选手 · 2 道题 · 满分 160 分\n";
    // Only the end is compared, as progress lines come before it. Judging and the later rank
    // command must print the very same table.
    EXPECT_TRUE(r.out.ends_with("评测完成，结果已保存\n\n" + table)) << r.out;
    r = s.run({"contest", "rank", "Fixture", "-w", "board.html"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, table + "\n已导出榜单：board.html\n");

    // Bob's 56.67 of 100 is no full mark, so his last column is 0 while alice has 2.
    EXPECT_EQ(rankingCSV(c, res),
              "\xEF\xBB\xBF"
              "名次,选手,echo,sum,总分,满分题数\n"
              "1,alice,60,100,160,2\n"
              "2,bob,0,56.67,56.67,0\n"
              "3,carol,0,0,0,0\n");
    EXPECT_EQ(rankingMarkdown(c, res),
              "## Fixture\n\n"
              "| 名次 | 选手 | echo | sum | 总分 | 满分题数 |\n"
              "| ---: | :--- | ---: | ---: | ---: | ---: |\n"
              "| 1 | alice | 60 | 100 | 160 | 2 |\n"
              "| 2 | bob | 0 | 56.67 | 56.67 | 0 |\n"
              "| 3 | carol | 0 | 0 | 0 | 0 |\n"
              "\n满分率：echo 33.3%（1/3） · sum 33.3%（1/3）\n");

    // The HTML page from its body on (the head and its style sheet are the same for every contest).
    std::string page = s.read("board.html");
    size_t body = page.find("<div class=\"wrap\">");
    ASSERT_NE(body, std::string::npos);
    EXPECT_TRUE(page.substr(0, body).ends_with("</style>\n</head>\n<body>\n"));
    const std::string ac = "<td class=\"vc-ac\" title=\"AC\">AC</td>";
    const std::string wa = "<td class=\"vc-wa\" title=\"WA\">WA</td>";
    // The cell shows just "CE", and the reason goes into its title.
    auto ce = [](const std::string& title) { return "<td class=\"vc-ce\" title=\"" + title + "\">CE</td>"; };
    const std::string missing = ce("源码缺失: source/carol/echo.cpp");
    // The title holds the error line alone, although the stored log may have more lines.
    const std::string broken = ce(carolLog);
    std::string hist;
    for (int i = 0; i < 10; i++) {
        // Each bar covers a tenth of the full 160. 56.67 is about 35%, which is bar 3. The full
        // 160 would be bar 10, so it is counted in the last one, bar 9.
        bool one = i == 0 || i == 3 || i == 9;  // totals 0, 56.67 and 160 of 160
        std::string cls = i <= 1 ? " lo" : i >= 8 ? " hi" : "";
        // A bar with one of three players is drawn at 100%, so heights are not shares of all
        // players. Empty bars keep their number and get a class of their own.
        hist += std::string("<div class=\"hbar\"><span class=\"hnum\">") + (one ? "1" : "0") + "</span><div class=\"hfill" +
                cls + (one ? "" : " empty") + "\" style=\"height:" + (one ? "100" : "0") + "%\"></div></div>\n";
    }
    // The time of judging is taken from the result, as it changes with every run. "echo" has no
    // subtasks and gets one detail table, while "sum" gets one for subtasks and one for tests. In
    // the test tables a failed compile fills every row of that player's column.
    const std::string expected =
        "<div class=\"wrap\">\n<h1>Fixture</h1>\n"
        "<p class=\"meta\">共 3 位选手 · 2 道题 · 满分 160 分 · 评测于 " + res.JudgedAt + "</p>\n"
        "<h2>通过率</h2>\n<div class=\"chart\">\n"
        "<div class=\"crow\"><span class=\"clabel\">echo</span><span class=\"cbar\"><span class=\"cfill\" "
        "style=\"width:33.3%\"></span></span><span class=\"cval\">1 / 3 · 33%</span></div>\n"
        "<div class=\"crow\"><span class=\"clabel\">sum</span><span class=\"cbar\"><span class=\"cfill\" "
        "style=\"width:33.3%\"></span></span><span class=\"cval\">1 / 3 · 33%</span></div>\n"
        "</div>\n"
        "<h2>分数分布</h2>\n<div class=\"hist\">\n" + hist +
        "</div>\n<div class=\"hlab\"><span>0%–10%</span><span>10%–20%</span><span>20%–30%</span><span>30%–40%</span>"
        "<span>40%–50%</span><span>50%–60%</span><span>60%–70%</span><span>70%–80%</span><span>80%–90%</span>"
        "<span>90%–100%</span></div>\n"
        "<table class=\"board\">\n<thead><tr><th class=\"rank\">#</th><th class=\"name\">选手</th>"
        "<th class=\"prob\" title=\"满分 60\">echo</th><th class=\"prob\" title=\"满分 100\">sum</th>"
        "<th class=\"total\">总分</th></tr></thead>\n<tbody>\n"
        "<tr class=\"row top1\"><td class=\"rank\">1</td><td class=\"name\">alice</td><td class=\"score full\">60</td>"
        "<td class=\"score full\">100</td><td class=\"total\">160</td></tr>\n"
        "<tr class=\"row top2\"><td class=\"rank\">2</td><td class=\"name\">bob</td><td class=\"score zero\">0</td>"
        "<td class=\"score part\">56.67</td><td class=\"total\">56.67</td></tr>\n"
        "<tr class=\"row top3\"><td class=\"rank\">3</td><td class=\"name\">carol</td><td class=\"score zero\">0</td>"
        "<td class=\"score zero\">0</td><td class=\"total\">0</td></tr>\n"
        "</tbody>\n</table>\n"
        "<h2>题目明细</h2>\n"
        "<h3>echo <span class=\"muted\">满分 60 分 · 3 个测试点</span></h3>\n"
        "<table class=\"sub compact\">\n<thead><tr><th>测试点</th><th>分值</th><th>alice</th><th>bob</th><th>carol</th>"
        "</tr></thead>\n<tbody>\n"
        "<tr><td>1</td><td>10</td>" + ac + wa + missing + "</tr>\n"
        "<tr><td>2</td><td>20</td>" + ac + wa + missing + "</tr>\n"
        "<tr><td>3</td><td>30</td>" + ac + "<td class=\"vc-tle\" title=\"TLE\">TLE</td>" + missing + "</tr>\n"
        "</tbody>\n</table>\n"
        "<h3>sum <span class=\"muted\">满分 100 分 · 6 个测试点</span></h3>\n"
        "<table class=\"sub\">\n<thead><tr><th>子任务</th><th>判定</th><th>分值</th><th>alice</th><th>bob</th><th>carol</th>"
        "</tr></thead>\n<tbody>\n"
        "<tr><td>S1</td><td>捆绑</td><td>30</td><td class=\"full\">30</td><td class=\"zero\">0</td>"
        "<td class=\"zero\">0</td></tr>\n"
        "<tr><td>S2</td><td>任意通过</td><td>30</td><td class=\"full\">30</td><td class=\"full\">30</td>"
        "<td class=\"zero\">0</td></tr>\n"
        "<tr><td>S3</td><td>按比例</td><td>40</td><td class=\"full\">40</td><td class=\"part\">26.67</td>"
        "<td class=\"zero\">0</td></tr>\n"
        "</tbody>\n</table>\n"
        "<table class=\"sub compact\">\n<thead><tr><th>测试点</th><th>分值</th><th>alice</th><th>bob</th><th>carol</th>"
        "</tr></thead>\n<tbody>\n"
        "<tr><td>1</td><td>10</td>" + ac + ac + broken + "</tr>\n"
        "<tr><td>2</td><td>10</td>" + ac + wa + broken + "</tr>\n"
        "<tr><td>3</td><td>10</td>" + ac + wa + broken + "</tr>\n"
        "<tr><td>4</td><td>10</td>" + ac + ac + broken + "</tr>\n"
        "<tr><td>5</td><td>10</td>" + ac + ac + broken + "</tr>\n"
        "<tr><td>6</td><td>10</td>" + ac + wa + broken + "</tr>\n"
        "</tbody>\n</table>\n"
        "<p class=\"foot\">由 Marrow " MRW_VERSION "生成</p>\n</div>\n</body>\n</html>\n";
    // From the body on, every byte counts, so a change of the page's markup has to be made in the
    // text above as well.
    EXPECT_EQ(page.substr(body), expected);
}
