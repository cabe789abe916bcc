// The compact records the terminal table and the HTML page read: streamed from result.json, they give
// the views the whole records give, repeated names and duplicates included.
#include <gtest/gtest.h>

#include "base/fmt.hpp"
#include "base/json.hpp"
#include "base/text.hpp"
#include "contests/contest_compact.hpp"
#include "contests/contest_html.hpp"
#include "contests/contest_json.hpp"
#include "contests/contest_rank.hpp"
#include "home.hpp"

using namespace mrw;

namespace {

// The fixed time 3 and memory 1.5 are more than filler: the test of the file's forms searches the
// saved text for exactly these values to change them.
testOutcome outcome(const std::string& id, const std::string& verdict) { return {id, verdict, 3, 1.5, "m"}; }

// Puts every compared field of a ranking into one line per player, so two rankings built from
// different record types can be compared as text and a failure shows the whole table.
std::string rowsText(const std::vector<rankRow>& rows) {
    std::string s;
    for (const auto& r : rows) {
        s += std::to_string(r.Rank) + " " + r.Player + ":";
        for (double x : r.Scores) s += " " + fmtScore(x);
        s += " =" + fmtScore(r.Total) + " s" + std::to_string(r.Solved) + " m" + std::to_string(r.Missing) + "\n";
    }
    return s;
}

// A contest and a result that disagree on purpose: doubled tests, subtask outcomes and results, a
// player who is not registered, and problems the contest does not list.
struct tricky {
    contest c;
    contestResult r;
    explicit tricky(const std::string& dir) {
        c.Dir = dir;
        c.Cfg.Name = "tricky";
        contestProblem a;
        a.Name = "a";
        // Test "1" is listed twice: both rows show the outcome of that id.
        a.Tests = {{"1", 0, 10, 0, 0}, {"2", 0, 10, 0, 0}, {"1", 0, 10, 0, 0}};
        // The full score of the problem is the 30 points of this subtask, not the sum of its three
        // test rows.
        a.Subtasks = {{"S", 30, "all", {"1", "2"}}};
        c.Cfg.Problems = {a};
        c.Cfg.Players = {{"zed"}, {"amy"}};
        r.ContestName = "tricky";
        r.JudgedAt = "2024-01-01 00:00:00";
        // "gone" is a column of the result but not a problem of the contest, so it can earn points
        // without having a full score.
        r.Problems = {"a", "gone"};
        // amy's first result counts; her second is ignored everywhere.
        problemResult first{"amy", "a", 30, "", true, {{"S", 30, 5, "all", false, {}}, {"S", 30, 30, "all", true, {}}},
                            {outcome("1", "WA"), outcome("2", "<X>"), outcome("1", "AC")}};
        problemResult second{"amy", "a", 0, "", true, {}, {outcome("1", "RE"), outcome("2", "RE")}};
        // The compile failed and its log holds only white space, so there is no error line to use
        // as the title of the cell.
        problemResult zed{"zed", "a", 0, " \n\t\n", false, {}, {}};
        problemResult guest{"guest", "gone", 7, "", true, {}, {}};
        // "elsewhere" is not among the result's problems, so these 5 points must not reach guest's
        // total, which stays 7.
        problemResult other{"guest", "elsewhere", 5, "", true, {}, {}};
        // The order matters: amy's counting result has to stand before her ignored one.
        r.Results = {first, second, zed, guest, other};
    }
};

}  // namespace

TEST(ContestCompact, StreamedRecordsGiveTheViewsOfTheWholeOnes) {
    contesttest::home h;
    tricky t(h.contests() + "/tricky");
    ASSERT_TRUE(saveContestResult(t.c, t.r));
    auto compact = loadCompactResult(t.c);
    ASSERT_TRUE(compact.has_value());
    EXPECT_EQ(compact->ContestName, "tricky");
    EXPECT_EQ(compact->JudgedAt, "2024-01-01 00:00:00");
    EXPECT_EQ(compact->Problems, t.r.Problems);
    // All five records are kept, the ignored ones too; which of them counts is decided when a view
    // is built.
    ASSERT_EQ(compact->Results.size(), 5u);

    const std::string rows = rowsText(buildRanking(t.c, t.r));
    // guest ranks above the registered zed with the 7 points of "gone". Each player lacks a result
    // for one of the two columns, hence m1 in every row, and zed's failed compile is not counted
    // as missing.
    EXPECT_EQ(rows,
              "1 amy: 30 0 =30 s1 m1\n"
              "2 guest: 0 7 =7 s0 m1\n"
              "3 zed: 0 0 =0 s0 m1\n");
    EXPECT_EQ(rowsText(buildRanking(t.c, *compact)), rows);
    auto rates = passRates(t.c, *compact), whole = passRates(t.c, t.r);
    ASSERT_EQ(rates.size(), 2u);
    for (size_t i = 0; i < rates.size(); i++) {
        EXPECT_EQ(rates[i].Problem, whole[i].Problem);
        EXPECT_EQ(rates[i].Solved, whole[i].Solved);
        EXPECT_EQ(rates[i].Tried, whole[i].Tried);
        // The three are the registered zed and amy plus guest, who is known from the results
        // alone.
        EXPECT_EQ(rates[i].Players, 3);
    }

    // The page from the streamed records is the page from the whole ones, byte for byte.
    std::string path = h.box.path("board.html");
    auto written = exportContestHTML(path, t.c, *compact);
    ASSERT_TRUE(written) << written.error().Message;
    std::string page = h.box.read(path);
    EXPECT_EQ(page, renderContestHTML(buildRanking(t.c, t.r), totalFullScore(t.c), t.c, t.r));
    // The last outcome of an id and the last subtask outcome of a name count; a blank log titles "CE".
    const std::string ce = "<td class=\"vc-ce\" title=\"CE\">CE</td>";
    // The cells follow the ranking: amy with 30 from her later outcome, guest without a result for
    // this problem, and zed, whose failed compile left no subtask outcomes.
    EXPECT_NE(page.find("<tr><td>S</td><td>捆绑</td><td>30</td><td class=\"full\">30</td><td class=\"zero\">0</td>"
                        "<td class=\"zero\">0</td></tr>"),
              std::string::npos);
    for (const char* row : {"<tr><td>1</td><td>10</td><td class=\"vc-ac\" title=\"AC\">AC</td>",
                            "<tr><td>2</td><td>10</td><td class=\"vc-&lt;x&gt;\" title=\"&lt;X&gt;\">&lt;X&gt;</td>"}) {
        // After amy's own cell comes the dash for guest, who has no result for this problem, then
        // zed's CE cell.
        std::string full = std::string(row) + "<td class=\"vc-none\">\u2014</td>" + ce + "</tr>\n";
        EXPECT_NE(page.find(full), std::string::npos) << full;
    }
    EXPECT_EQ(page.find("title=\"RE\""), std::string::npos) << "a second result of a pair never shows";
}

TEST(ContestCompact, RepeatedAndBrokenResultFiles) {
    contesttest::home h;
    // The configuration is empty, so the problems and players of the ranking come from the result
    // file alone.
    contest c{h.contests() + "/c", {}};
    h.box.mkdir(c.Dir);
    // A repeated list of results replaces the earlier one, as reading the whole file does.
    h.box.write(resultPath(c), R"({"problems": ["p"], "results": [{"player": "a", "problem": "p", "score": 1}],
                                   "RESULTS": [{"player": "b", "problem": "p", "score": 2}]})");
    // The second key is written in capitals, so this also checks that both readers match key names
    // without regard to case.
    auto whole = loadContestResult(c);
    auto compact = loadCompactResult(c);
    ASSERT_TRUE(whole && compact);
    ASSERT_EQ(compact->Results.size(), 1u);
    // A compact result stores its player as an index into Names, so the text has to be looked up
    // there.
    EXPECT_EQ(compact->Names[compact->Results[0].Player], "b");
    EXPECT_EQ(rowsText(buildRanking(c, *compact)), rowsText(buildRanking(c, *whole)));

    // These fail at different depths: the syntax, the outermost type, the type of the list, and a
    // field inside a test. In the last one the wrong type follows a complete list of results, so a
    // streaming reader must not report success before the end of the file.
    for (const char* broken : {"not json", "[1]", "{\"results\": {}}",
                               "{\"results\": [{\"tests\": [{\"time_ms\": \"slow\"}]}]}",
                               "{\"results\": [{\"player\": \"a\"}], \"judged_at\": 3}"}) {
        h.box.write(resultPath(c), broken);
        EXPECT_FALSE(loadCompactResult(c).has_value()) << broken;
        EXPECT_FALSE(loadContestResult(c).has_value()) << broken;
    }
    std::filesystem::remove(resultPath(c));
    EXPECT_FALSE(loadCompactResult(c).has_value());
}

namespace {

// Writes out the raw layout: indices into the name table, and the start and length of each
// result's run of tests and awards. Two results with equal views but a different name order or
// different runs therefore give different texts.
std::string dump(const compactResult& r) {
    std::string s = r.ContestName + "|" + r.JudgedAt + "|";
    for (const auto& p : r.Problems) s += p + ",";
    s += "|names:";
    for (const auto& n : r.Names) s += n + ",";
    // The CE title is printed only for a failed compile; otherwise 0 stands in its place, so its
    // value is not compared.
    for (const auto& e : r.Results)
        s += sfmt("|%d %d %v %d %d %d+%d %d+%d", e.Player, e.Problem, fmtScore(e.Score), e.CompileOK ? 1 : 0,
                  e.CompileOK ? 0 : e.CETitle, e.FirstTest, e.TestCount, e.FirstAward, e.AwardCount);
    s += "|tests:";
    for (const auto& t : r.Tests) s += sfmt("%d/%d,", t.ID, t.Verdict);
    s += "|awards:";
    for (const auto& a : r.Awards) s += sfmt("%d=%v,", a.Name, fmtScore(a.Awarded));
    return s;
}

}  // namespace

TEST(ContestCompact, EveryFormOfTheFileGivesWhatTheWholeRecordsGive) {
    // The file as it is written, and changed in the ways a reader meets: each gives the compact records
    // of the whole records read from the same file, or fails as reading them does.
    contesttest::home h;
    tricky t(h.contests() + "/tricky");
    ASSERT_TRUE(saveContestResult(t.c, t.r));
    const std::string written = h.box.read(resultPath(t.c));
    // Replaces every occurrence. The check comes first because a text that is not found would
    // leave the file as it was, and the form would pass without testing anything.
    auto change = [&](const std::string& from, const std::string& to) {
        EXPECT_NE(written.find(from), std::string::npos) << from;
        return replaceAll(written, from, to);
    };
    // The forms cover a byte order mark, other letter case, repeated and unknown keys, unusual
    // numbers, null, a wrong type, valid and broken UTF-8, a second list of results, a cut-off
    // file and trailing text. None is marked as good or bad: the reader of whole records decides.
    const std::vector<std::string> forms{
        written,
        "\xEF\xBB\xBF" + written,
        change("\"player\"", "\"Player\""),
        change("\"verdict\"", "\"VERDICT\""),
        change("\"compile_ok\": true", "\"compile_ok\": true, \"compile_ok\": false"),
        change("\"score\": 30,", "\"score\": 30, \"note\": {\"a\": [1, 2]},"),
        change("\"time_ms\": 3", "\"time_ms\": 3.0"),
        change("\"time_ms\": 3", "\"time_ms\": -3"),
        change("\"time_ms\": 3", "\"time_ms\": 3.5"),
        change("\"mem_mb\": 1.5", "\"mem_mb\": null"),
        change("\"awarded\": 5", "\"awarded\": -5e0"),
        change("\"subtasks\": null", "\"subtasks\": []"),
        change("\"id\": \"2\"", "\"id\": \"\xC3\xA9\""),
        change("\"id\": \"2\"", "\"id\": \"\xC3\""),
        change("\"id\": \"2\"", "\"id\": 2"),
        change("\"judged_at\"", "\"results\": [], \"judged_at\""),
        change("\"problems\": [", "\"problems\": [null, "),
        change("\"contest_name\": \"tricky\"", "\"contest_name\": null"),
        written.substr(0, written.size() - 3),
        written + "x",
    };
    for (size_t i = 0; i < forms.size(); i++) {
        SCOPED_TRACE(::testing::Message() << "form " << i);
        h.box.write(resultPath(t.c), forms[i]);
        auto whole = loadContestResult(t.c);
        auto compact = loadCompactResult(t.c);
        // This has to hold before the next lines, which read *compact whenever the whole result
        // was loaded.
        ASSERT_EQ(compact.has_value(), whole.has_value());
        if (whole) {
            // compactOf turns the whole records into compact ones and serves as the reference, so
            // both ways must number the names in the same order.
            EXPECT_EQ(dump(*compact), dump(compactOf(*whole)));
        }
    }
}
