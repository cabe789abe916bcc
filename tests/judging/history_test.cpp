/*
 * Judge reports are appended to a project's .mrw/history.json and read back, to pin down the
 * file's exact text, its limit of 100 entries, its handling of damaged content and the ways it is
 * shown or exported. Apart from the CSV and sparkline test, each test makes reports with reportOf,
 * stores them through appendHistory in a sandbox of its own and looks at them through readHistory.
 * A count of 0 reads everything, a positive count the newest entries, oldest first. Wall times
 * often double as serial numbers, so a lost, repeated or misplaced entry shows in the numbers.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/files.hpp"
#include "judging/history.hpp"
#include "support/run_mrw.hpp"

namespace fs = std::filesystem;
using namespace mrwtest;

namespace {

// Builds a report from pairs of verdict and wall time. Points are numbered from 1 in the order
// given, and each gets the same 1.5 MB of valid memory use.
mrw::judgeReport reportOf(std::vector<std::pair<std::string, int64_t>> verdicts, double tl = 1, double ml = 256) {
    mrw::judgeReport r;
    r.TimeLimit = tl;
    r.MemLimit = ml;
    int i = 1;
    for (auto& [v, ms] : verdicts)
        r.Points.push_back({.ID = std::to_string(i++), .Verdict = v, .WallMS = ms, .MemMB = 1.5, .MemOK = true});
    return r;
}

}  // namespace

TEST(History, FileFormat) {
    sandbox s;
    mrw::project p{"x", s.work()};
    mrw::appendHistory(p, reportOf({}));
    EXPECT_FALSE(s.exists(".mrw/history.json"));  // a report without points records nothing
    // The limits show both number forms: 1 is written without decimals, 125.5 keeps its fraction.
    auto r = reportOf({{"AC", 12}, {"WA", 0}}, 1, 125.5);
    r.Points[1].Expected = "3";
    r.Points[1].Actual = "4";
    mrw::appendHistory(p, r);
    std::string text = s.read(".mrw/history.json");
    // The time stamp is made while appending, so it is read back and put into the expected text
    // instead of being predicted.
    std::string time = mrw::readHistory(p, 0).at(0).Time;
    // Compared byte for byte: key order, two-space indents, empty strings written out and no line
    // break at the end.
    EXPECT_EQ(text, "[\n  {\n    \"time\": \"" + time +
                        "\",\n    \"passed\": 1,\n    \"total\": 2,\n    \"time_limit\": 1,\n    \"mem_limit\": 125.5,\n"
                        "    \"points\": [\n      {\n        \"ID\": \"1\",\n        \"Verdict\": \"AC\",\n"
                        "        \"WallMS\": 12,\n        \"MemMB\": 1.5,\n        \"MemOK\": true,\n"
                        "        \"Detail\": \"\",\n        \"Expected\": \"\",\n        \"Actual\": \"\"\n      },\n"
                        "      {\n        \"ID\": \"2\",\n        \"Verdict\": \"WA\",\n        \"WallMS\": 0,\n"
                        "        \"MemMB\": 1.5,\n        \"MemOK\": true,\n        \"Detail\": \"\",\n"
                        "        \"Expected\": \"3\",\n        \"Actual\": \"4\"\n      }\n    ]\n  }\n]");
}

TEST(History, KeepsTheNewestHundredAndReplacesJunk) {
    sandbox s;
    mrw::project p{"x", s.work()};
    // Valid JSON of the wrong shape is replaced, not extended.
    s.write(".mrw/history.json", "{\"not\": \"an array\"}");
    mrw::appendHistory(p, reportOf({{"MISSING", 0}}));
    auto h = mrw::readHistory(p, 0);
    ASSERT_EQ(h.size(), 1u);
    // A missing sample counts in the total but not as passed.
    EXPECT_EQ(h[0].Passed, 0);
    EXPECT_EQ(h[0].Total, 1);
    // With the MISSING entry this makes 101, so that oldest one drops out and wall times 1 to 100
    // remain.
    for (int i = 1; i <= 100; i++) mrw::appendHistory(p, reportOf({{"AC", i}}));
    h = mrw::readHistory(p, 0);
    ASSERT_EQ(h.size(), 100u);
    EXPECT_EQ(h.front().Points[0].WallMS, 1);
    EXPECT_EQ(h.back().Points[0].WallMS, 100);
    h = mrw::readHistory(p, 3);
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h[0].Points[0].WallMS, 98);
    // Appending keeps the earlier entries' text: the file is what writing them all anew gives.
    EXPECT_EQ(s.read(".mrw/history.json"), *mrw::historyJSON(mrw::readHistory(p, 0)));
    mrw::clearHistory(p);
    EXPECT_TRUE(mrw::readHistory(p, 0).empty());
    // A file that is no list of entries is started afresh.
    for (const char* junk : {"", "[", "[1, {}]", "[[]]", "[{}] x", "[{\"time\": \"\xff\"}]", "{}", "null"}) {
        // One bad part discards the whole file, even when a sound list comes first as in "[{}] x",
        // or when only a string holds a byte that is not UTF-8.
        s.write(".mrw/history.json", junk);
        mrw::appendHistory(p, reportOf({{"AC", 7}}));
        h = mrw::readHistory(p, 0);
        ASSERT_EQ(h.size(), 1u) << junk;
        EXPECT_EQ(h[0].Points[0].WallMS, 7) << junk;
    }
    // An object with nearly all fields absent is still an entry, so it is kept and the new one
    // follows it.
    s.write(".mrw/history.json", "[{\"time\": \"then\"}]");
    mrw::appendHistory(p, reportOf({{"AC", 7}}));
    h = mrw::readHistory(p, 0);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].Time, "then");
}

// A draft made ahead stands only for the history it was made from: whatever another writer did in
// between is kept, and the file is the one writing every entry anew gives.
TEST(History, ADraftStandsOnlyForTheHistoryItWasMadeFrom) {
    sandbox s;
    mrw::project p{"x", s.work()};
    // The wall time of each entry's first point, oldest first. An entry without points would throw
    // here.
    auto walls = [&] {
        std::vector<int64_t> out;
        for (const auto& e : mrw::readHistory(p, 0)) out.push_back(e.Points.at(0).WallMS);
        return out;
    };
    // The fatal assertion returns only from this lambda, so a failed append does not end the test
    // at once; the later comparisons show it too.
    auto add = [&](int64_t ms, mrw::historyDraft* d) { ASSERT_TRUE(mrw::appendHistory(p, reportOf({{"AC", ms}}), d)); };
    {
        mrw::historyDraft d(p);  // no .mrw folder yet
        add(1, &d);
    }
    {
        mrw::historyDraft d(p);
        add(2, &d);
    }
    EXPECT_EQ(walls(), (std::vector<int64_t>{1, 2}));
    {
        mrw::historyDraft d(p);
        add(3, nullptr);  // another writer first
        add(4, &d);
    }
    EXPECT_EQ(walls(), (std::vector<int64_t>{1, 2, 3, 4}));
    {
        mrw::historyDraft d(p);
        // Using the draft as it stands would bring the cleared entries 1 to 4 back.
        mrw::clearHistory(p);
        add(5, &d);
    }
    EXPECT_EQ(walls(), (std::vector<int64_t>{5}));
    { mrw::historyDraft unused(p); }  // a run that was never added changes nothing
    EXPECT_EQ(walls(), (std::vector<int64_t>{5}));
    // Entry 5 and these 99 fill the history to exactly 100, so the draft below has to drop the
    // oldest entry as well as add one.
    for (int i = 6; i <= 104; i++) add(i, nullptr);
    // Narrowed rights show whether replacing the file keeps its mode.
    fs::permissions(s.path(".mrw/history.json"), fs::perms::owner_read | fs::perms::owner_write);
    {
        mrw::historyDraft d(p);
        add(105, &d);
    }
    auto w = walls();
    ASSERT_EQ(w.size(), 100u);
    EXPECT_EQ(w.front(), 6);
    EXPECT_EQ(w.back(), 105);
    EXPECT_EQ(s.read(".mrw/history.json"), *mrw::historyJSON(mrw::readHistory(p, 0)));
    EXPECT_EQ(fs::status(s.path(".mrw/history.json")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // No temporary file may remain beside the history.
    for (const auto& f : fs::directory_iterator(s.path(".mrw")))
        EXPECT_EQ(f.path().filename().string().find(".tmp-"), std::string::npos) << f.path();
}

TEST(History, LongTextsAreCutOnACharacterBoundary) {
    sandbox s;
    mrw::project p{"x", s.work()};
    auto r = reportOf({{"WA", 1}});
    // E5 opens a three-byte character in UTF-8, and here its continuation bytes never come.
    r.Points[0].Expected = "a" + std::string(100000, '\xE5');  // not valid UTF-8 on purpose
    std::string wide;
    // Three bytes each, 90000 in all, so a cut at an arbitrary byte could split a character.
    for (int i = 0; i < 30000; i++) wide += "样";
    r.Points[0].Actual = wide;
    mrw::appendHistory(p, r);
    auto h = mrw::readHistory(p, 0);
    ASSERT_EQ(h.size(), 1u);
    const std::string& a = h[0].Points[0].Actual;
    // The four bytes above the cap are the line break and the three-byte ellipsis.
    EXPECT_LE(a.size(), mrw::historyTextCap + 4);
    EXPECT_TRUE(a.ends_with("样\n…"));
    // U+FFFD takes three bytes, so each invalid byte kept can triple in size.
    EXPECT_LE(h[0].Points[0].Expected.size(), 3 * mrw::historyTextCap + 8);  // invalid bytes come back as U+FFFD
}

TEST(History, CsvAndSparkline) {
    std::vector<mrw::historyEntry> e(2);
    e[0] = {"2026-01-02 03:04:05", 1, 2, 1, 256, {{.ID = "1", .WallMS = 0}, {.ID = "2", .WallMS = 0}}};
    e[1] = {"2026-01-02 03:04:06", 0, 0, 0.5, 64.4, {}};
    // Time limits get two decimals and memory limits none, so 64.4 becomes 64. A slowest time of 0
    // is printed, while an entry without points leaves the field empty.
    EXPECT_EQ(mrw::historyCSV(e), "时间,通过,总数,时限(s),内存限制(MB),最慢点(ms)\n2026-01-02 03:04:05,1,2,1.00,256,0\n"
                                  "2026-01-02 03:04:06,0,0,0.50,64,\n");
    struct tc {
        std::vector<int64_t> in;
        std::string want;
    };
    // Bars are scaled to the largest value over eight heights, rounding down: 5 of 10 gives 3.5,
    // so the fourth bar. Negative values get the lowest bar; without a positive value there is no
    // line at all.
    for (const auto& c : {tc{{5, 10, 0}, "\u2584\u2588\u2581"}, tc{{3, 3}, "\u2588\u2588"}, tc{{}, ""}, tc{{0, 0}, ""},
                          tc{{-5, 10}, "\u2581\u2588"}})
        EXPECT_EQ(mrw::sparkline(c.in), c.want);
}

TEST(History, Command) {
    sandbox s;
    ASSERT_EQ(s.run({"init"}).code, 0);
    auto r = s.run({"his"});
    EXPECT_EQ(r.out, "（还没有评测记录，先 mrw j 跑一次）\n");
    mrw::project p{"work", s.work()};
    // Odd runs end with TLE and even ones pass; the slowest point takes 2 * i ms.
    for (int i = 1; i <= 40; i++) mrw::appendHistory(p, reportOf({{"AC", i}, {i % 2 ? "TLE" : "AC", 2 * i}}));
    // A failed point without a verdict has no name to show, so the summary falls back to a general
    // text.
    auto tlePoint = reportOf({{"AC", 1}, {"", 1}});
    mrw::appendHistory(p, tlePoint);
    r = s.run({"history", "3"});
    ASSERT_EQ(r.code, 0) << r.err;
    auto h = mrw::readHistory(p, 3);
    // The newest three have slowest points of 78, 80 and 1 ms. 78 * 7 / 80 is 6.8, cut to 6, which
    // is the seventh of the eight bars.
    std::string want = "最慢点耗时趋势（旧 → 新）  \u2587\u2588\u2581\n\n" + h[0].Time + "  1/2  TLE  (1.00s / 256MB)\n" +
                       h[1].Time + "  2/2  AC  (1.00s / 256MB)\n" + h[2].Time + "  1/2  未通过  (1.00s / 256MB)\n";
    EXPECT_EQ(r.out, want);

    // The format is accepted in upper case, and without a count ten entries are exported.
    r = s.run({"history", "-e", "CSV"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "已导出 10 条记录到 history-work.csv\n");
    std::string csv = s.read("history-work.csv");
    // The heading and ten entries.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 11);
    r = s.run({"history", "--export", "json", "2"});
    EXPECT_EQ(r.out, "已导出 2 条记录到 history-work.json\n");
    EXPECT_TRUE(s.read("history-work.json").starts_with("[\n  {\n"));

    struct tc {
        std::vector<std::string> args;
        std::string err;
    };
    // A wrong call exits with 1 and its message goes to standard error.
    for (const auto& c : {tc{{"history", "-e"}, "-e 需要指定格式 json 或 csv\n"},
                          tc{{"history", "-e", "xml"}, "导出格式只支持 json 或 csv\n"},
                          tc{{"history", "1", "2"}, "用法: mrw history [-e json|csv] [次数]\n"},
                          tc{{"history", "0"}, "次数必须是正整数\n"}, tc{{"history", "x"}, "次数必须是正整数\n"}}) {
        r = s.run(c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, c.err);
    }
}
