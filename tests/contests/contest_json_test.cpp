// contest.json and result.json: their exact written form, the reading rules and the file operations.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <functional>

#include "contests/contest.hpp"
#include "contests/contest_json.hpp"
#include "contests/contest_registry.hpp"
#include "home.hpp"

using namespace mrw;

namespace {

// Has to stay in step with fixtureText: a value changed here changes the expected text too. The
// first problem leaves the optional fields at their defaults, so their keys are absent from the
// text. The second sets most of them but leaves IOOut empty, which shows that "io_out" is dropped
// even when IOFile is true.
contestConfig fixtureConfig() {
    contestConfig cfg;
    cfg.Name = "Spring <Open> & Co";
    cfg.ImportedAt = "2024-03-01 09:30:00";
    cfg.SourceDir = "/up/load";
    contestProblem scanned;  // as a scan makes it
    scanned.Name = scanned.Title = "apple";
    scanned.TimeMS = 1000;
    scanned.MemMB = 256;
    // The values are id, subtask, score, time limit and memory limit. A subtask of -1 is written
    // out, while the two zero limits leave no key behind.
    scanned.Tests = {{"1", -1, 10, 0, 0}, {"10", -1, 10, 0, 0}};
    contestProblem edited;
    edited.Name = "bridge";
    edited.Title = "Bridge & Tunnel";
    edited.TimeMS = 1500;
    edited.MemMB = 128.5;
    edited.IOFile = true;
    edited.IOIn = "bridge.in";
    edited.SPJ = true;
    edited.Compiler = "gcc";
    edited.Statement = "Find x<y";
    // Each test sets a different limit, "a" the time and "b" the memory, so a writer that swapped
    // the two or wrote a zero limit would no longer match the text.
    edited.Tests = {{"a", 0, 2.5, 2000, 0}, {"b", 1, 7.5, 0, 64}};
    // "hard" lists no tests on purpose: its empty list has to come out as null, next to the filled
    // list of "easy".
    edited.Subtasks = {{"easy", 2.5, "all", {"a"}}, {"hard", 7.5, "sum", {}}};
    cfg.Problems = {scanned, edited};
    cfg.Players = {{"alice"}, {"bob"}};
    cfg.Sources = {{"alice", "apple", "source/alice/apple.cpp"}};
    return cfg;
}

const char* const fixtureText = R"({
  "name": "Spring \u003cOpen\u003e \u0026 Co",
  "imported_at": "2024-03-01 09:30:00",
  "source_dir": "/up/load",
  "problems": [
    {
      "name": "apple",
      "title": "apple",
      "time_ms": 1000,
      "mem_mb": 256,
      "tests": [
        {
          "id": "1",
          "subtask": -1,
          "score": 10
        },
        {
          "id": "10",
          "subtask": -1,
          "score": 10
        }
      ],
      "subtasks": null
    },
    {
      "name": "bridge",
      "title": "Bridge \u0026 Tunnel",
      "time_ms": 1500,
      "mem_mb": 128.5,
      "io_file": true,
      "io_in": "bridge.in",
      "spj": true,
      "compiler": "gcc",
      "statement": "Find x\u003cy",
      "tests": [
        {
          "id": "a",
          "subtask": 0,
          "score": 2.5,
          "time_ms": 2000
        },
        {
          "id": "b",
          "subtask": 1,
          "score": 7.5,
          "mem_mb": 64
        }
      ],
      "subtasks": [
        {
          "name": "easy",
          "score": 2.5,
          "mode": "all",
          "tests": [
            "a"
          ]
        },
        {
          "name": "hard",
          "score": 7.5,
          "mode": "sum",
          "tests": null
        }
      ]
    }
  ],
  "players": [
    {
      "name": "alice"
    },
    {
      "name": "bob"
    }
  ],
  "sources": [
    {
      "player": "alice",
      "problem": "apple",
      "path": "source/alice/apple.cpp"
    }
  ]
}
)";

// Pairs with resultText and covers three shapes of result: tests without subtasks, tests grouped
// in subtasks, and a failed compile that has neither.
contestResult fixtureResult() {
    contestResult r;
    r.ContestName = "R&D";
    r.JudgedAt = "2024-03-02 10:00:00";
    r.Problems = {"apple", "bridge"};
    problemResult plain{"alice", "apple", 20, "", true, {}, {{"1", "AC", 15, 1.5, ""}, {"10", "WA", 3, 0.25, "want <3>"}}};
    problemResult sub{"alice", "bridge", 2.5, "warning: unused", true,
                      {{"easy", 2.5, 2.5, "all", true, {{"a", "AC", 1, 0, ""}}}, {"hard", 7.5, 0, "sum", false, {}}},
                      {{"a", "AC", 1, 0, ""}}};
    // 20.0 / 3 has no exact decimal form. The text holds 6.666666666666667, which is enough digits
    // to read back to the very same double.
    problemResult failed{"bob", "bridge", 20.0 / 3, "a.cpp:1: error: x", false, {}, {}};
    r.Results = {plain, sub, failed};
    return r;
}

// Empty lists follow different rules inside one result. For bob both are empty, yet "subtasks" is
// written as null while "tests" is left out. An empty "compile_log" or "message" is left out too,
// but "compile_ok" is written even when false.
const char* const resultText = R"({
  "contest_name": "R\u0026D",
  "judged_at": "2024-03-02 10:00:00",
  "problems": [
    "apple",
    "bridge"
  ],
  "results": [
    {
      "player": "alice",
      "problem": "apple",
      "score": 20,
      "compile_ok": true,
      "subtasks": null,
      "tests": [
        {
          "id": "1",
          "verdict": "AC",
          "time_ms": 15,
          "mem_mb": 1.5
        },
        {
          "id": "10",
          "verdict": "WA",
          "time_ms": 3,
          "mem_mb": 0.25,
          "message": "want \u003c3\u003e"
        }
      ]
    },
    {
      "player": "alice",
      "problem": "bridge",
      "score": 2.5,
      "compile_log": "warning: unused",
      "compile_ok": true,
      "subtasks": [
        {
          "name": "easy",
          "score": 2.5,
          "awarded": 2.5,
          "mode": "all",
          "passed": true,
          "tests": [
            {
              "id": "a",
              "verdict": "AC",
              "time_ms": 1,
              "mem_mb": 0
            }
          ]
        },
        {
          "name": "hard",
          "score": 7.5,
          "awarded": 0,
          "mode": "sum",
          "passed": false,
          "tests": null
        }
      ],
      "tests": [
        {
          "id": "a",
          "verdict": "AC",
          "time_ms": 1,
          "mem_mb": 0
        }
      ]
    },
    {
      "player": "bob",
      "problem": "bridge",
      "score": 6.666666666666667,
      "compile_log": "a.cpp:1: error: x",
      "compile_ok": false,
      "subtasks": null
    }
  ]
}
)";

// The result is dereferenced unchecked, so pass only configs that can be encoded. One with an
// infinite score, as used in the failed save test, does not qualify.
std::string configText(const contestConfig& cfg) { return *jsonText(contestConfigJSON(cfg)); }

}  // namespace

TEST(ContestJson, ConfigIsWrittenInItsExactForm) {
    EXPECT_EQ(configText(fixtureConfig()), fixtureText);
    // Reading the text back and writing it again gives the same bytes.
    auto back = parseContestConfig(fixtureText);
    // ASSERT stops the test here on a failed parse; the checks below dereference the value and
    // must not run without one.
    ASSERT_TRUE(back) << back.error().Message;
    EXPECT_EQ(configText(*back), fixtureText);
    EXPECT_EQ(back->Problems[1].Tests[1].MemMB, 64);
    EXPECT_EQ(back->Problems[1].Subtasks[0].Tests, std::vector<std::string>{"a"});
    // The null written for "hard" reads back as an empty list, so memory does not distinguish null
    // from empty.
    EXPECT_TRUE(back->Problems[1].Subtasks[1].Tests.empty());
}

TEST(ContestJson, ResultIsWrittenInItsExactForm) {
    EXPECT_EQ(*jsonText(contestResultJSON(fixtureResult())), resultText);
    auto back = parseContestResult(resultText);
    ASSERT_TRUE(back) << back.error().Message;
    EXPECT_EQ(*jsonText(contestResultJSON(*back)), resultText);
    // An exact comparison of doubles is intended: the number must survive the trip through text
    // without losing a bit.
    EXPECT_EQ(back->Results[2].Score, 20.0 / 3);

    // Never-filled lists are null, while the results are always a list.
    contestResult empty{"x", "t", {}, {}};
    EXPECT_EQ(*jsonText(contestResultJSON(empty)),
              "{\n  \"contest_name\": \"x\",\n  \"judged_at\": \"t\",\n  \"problems\": null,\n  \"results\": []\n}\n");
}

// Every field set, each to a value of its own: the text holds every key, and reading it back and
// writing again gives the same bytes, so each key is read into its own field.
TEST(ContestJson, EveryFieldSetRoundTrips) {
    // Filled by position, so the order of the members matters. The problem list stays empty here
    // and is set once p is complete.
    contestConfig cfg{"full", "2024-05-01 08:00:00", "/up/full", {}, {{"ann"}}, {{"ann", "p", "source/ann/p.cpp"}}};
    contestProblem p{"p", "Pea", 1200, 96.5, true, "pin.txt", "pout.txt", true, "gcc", "# Pea", {}, {}};
    // The limits differ from the problem's own 1200 and 96.5, because "time_ms" and "mem_mb" are
    // keys at both levels and a mix-up must be visible.
    p.Tests = {{"t1", 0, 12.5, 700, 48}};
    p.Subtasks = {{"only", 12.5, "any", {"t1"}}};
    cfg.Problems = {p};
    std::string text = configText(cfg);
    // The search includes both quotes and the colon, so "subtask" is not satisfied by "subtasks",
    // nor "problem" by "problems", and a value with the same spelling does not count as a key.
    for (const char* key : {"name", "imported_at", "source_dir", "problems", "title", "time_ms", "mem_mb", "io_file",
                            "io_in", "io_out", "spj", "compiler", "statement", "tests", "subtasks", "id", "subtask",
                            "score", "mode", "players", "sources", "player", "problem", "path"})
        EXPECT_NE(text.find("\"" + std::string(key) + "\":"), std::string::npos) << key;
    auto back = parseContestConfig(text);
    ASSERT_TRUE(back) << back.error().Message;
    EXPECT_EQ(configText(*back), text);
    EXPECT_EQ(back->Problems[0].IOOut, "pout.txt");
    EXPECT_EQ(back->Problems[0].Tests[0].MemMB, 48);

    contestResult r{"full", "2024-05-02 08:00:00", {"p"}, {}};
    testOutcome t{"t1", "RE", 35, 2.5, "died"};
    // The same outcome t goes into the subtask's test list and into the result's own list, so the
    // full reader has to fill both places.
    r.Results = {{"ann", "p", 12.5, "note: x", true, {{"only", 12.5, 0, "any", false, {t}}}, {t}}};
    std::string rtext = *jsonText(contestResultJSON(r));
    for (const char* key : {"contest_name", "judged_at", "problems", "results", "player", "problem", "score",
                            "compile_log", "compile_ok", "subtasks", "tests", "name", "awarded", "mode", "passed",
                            "id", "verdict", "time_ms", "mem_mb", "message"})
        EXPECT_NE(rtext.find("\"" + std::string(key) + "\":"), std::string::npos) << key;
    auto rback = parseContestResult(rtext);
    ASSERT_TRUE(rback) << rback.error().Message;
    EXPECT_EQ(*jsonText(contestResultJSON(*rback)), rtext);
    EXPECT_EQ(rback->Results[0].Subtasks[0].Tests[0].Message, "died");

    // Reading for the standings keeps what they show and drops the rest of each result.
    contesttest::home h;
    std::string path = h.box.path("result.json");
    h.box.write(path, rtext);
    contestResult head;
    std::vector<problemResult> taken;
    // The second callback takes over a result by move and collects it, while the first throws away
    // what has been collected so far. The contest name and problem list arrive separately in head.
    ASSERT_TRUE(streamContestResult(path, head, {[&] { taken.clear(); },
                                                 [&](problemResult&& x) { taken.push_back(std::move(x)); }, true}));
    EXPECT_EQ(head.ContestName, "full");
    EXPECT_EQ(head.Problems, std::vector<std::string>{"p"});
    // The size is asserted before indexing, and x stays valid because taken is not changed after
    // this point.
    ASSERT_EQ(taken.size(), 1u);
    const problemResult& x = taken[0];
    EXPECT_EQ(x.CompileLog, "note: x");
    EXPECT_TRUE(x.CompileOK);
    ASSERT_EQ(x.Subtasks.size(), 1u);
    EXPECT_EQ(x.Subtasks[0].Name, "only");
    EXPECT_EQ(x.Subtasks[0].Awarded, 0);
    // The file says 12.5 here and "any" for the mode. A dropped field keeps its default value, so
    // a zero or empty string from this way of reading does not tell what the file holds.
    EXPECT_EQ(x.Subtasks[0].Score, 0);
    EXPECT_EQ(x.Subtasks[0].Mode, "");
    EXPECT_TRUE(x.Subtasks[0].Tests.empty());
    ASSERT_EQ(x.Tests.size(), 1u);
    EXPECT_EQ(x.Tests[0].ID, "t1");
    EXPECT_EQ(x.Tests[0].Verdict, "RE");
    // The file holds 35 ms, 2.5 MB and the message "died"; of a test just the id and the verdict
    // are kept.
    EXPECT_EQ(x.Tests[0].TimeMS, 0);
    EXPECT_EQ(x.Tests[0].MemMB, 0);
    EXPECT_EQ(x.Tests[0].Message, "");
}

// Every optional field empty: the keys "omitted when empty" are left out, empty lists are null (the
// results a list), and the text reads back to the same bytes.
TEST(ContestJson, EveryOptionalFieldEmptyRoundTrips) {
    contestConfig cfg;
    contestProblem p;
    // One default element is needed in each list. With empty lists the text would show null and
    // none of the nested keys could be checked.
    p.Tests = {testPoint{}};
    p.Subtasks = {contestSubtask{}};
    cfg.Problems = {p};
    // The same key follows a different rule at each level: a problem writes "time_ms" and "mem_mb"
    // even at 0, while a test point with zero limits omits them. A test's "subtask" and "score"
    // are written at 0 as well.
    const std::string text = R"({
  "name": "",
  "imported_at": "",
  "source_dir": "",
  "problems": [
    {
      "name": "",
      "title": "",
      "time_ms": 0,
      "mem_mb": 0,
      "tests": [
        {
          "id": "",
          "subtask": 0,
          "score": 0
        }
      ],
      "subtasks": [
        {
          "name": "",
          "score": 0,
          "mode": "",
          "tests": null
        }
      ]
    }
  ],
  "players": null,
  "sources": null
}
)";
    EXPECT_EQ(configText(cfg), text);
    auto back = parseContestConfig(text);
    ASSERT_TRUE(back) << back.error().Message;
    EXPECT_EQ(configText(*back), text);

    contestResult r;
    problemResult res;
    res.Subtasks = {subtaskOutcome{}};
    r.Results = {res};
    const std::string rtext = R"({
  "contest_name": "",
  "judged_at": "",
  "problems": null,
  "results": [
    {
      "player": "",
      "problem": "",
      "score": 0,
      "compile_ok": false,
      "subtasks": [
        {
          "name": "",
          "score": 0,
          "awarded": 0,
          "mode": "",
          "passed": false,
          "tests": null
        }
      ]
    }
  ]
}
)";
    EXPECT_EQ(*jsonText(contestResultJSON(r)), rtext);
    auto rback = parseContestResult(rtext);
    ASSERT_TRUE(rback) << rback.error().Message;
    EXPECT_EQ(*jsonText(contestResultJSON(*rback)), rtext);
    // A test outcome without a message has no "message" key.
    r.Results[0].Tests = {testOutcome{}};
    // Until the line above, the result had no tests, so its text could not show how an outcome
    // with an empty message is written.
    EXPECT_EQ(jsonText(contestResultJSON(r))->find("\"message\""), std::string::npos);
}

TEST(ContestJson, ReadingIgnoresCaseUnknownKeysAndNulls) {
    // Keys differ in case from the written form, "future" and "extra" are unknown, and the unknown
    // value is itself nested, so the reader must skip a whole structure and go on with the next
    // key.
    auto cfg = parseContestConfig(R"({
        "NAME": "loud", "Imported_At": "2024-01-01 00:00:00", "future": {"nested": [1, 2, 3]},
        "Problems": [{"Name": "p", "TESTS": [{"ID": "1", "Score": 5}], "subtasks": null, "time_ms": null,
                      "Title": "P", "SPJ": true, "extra": "x"}],
        "players": null, "sources": [null, {"PLAYER": "a", "Problem": "p", "PATH": "source/a/p.cpp"}]})");
    ASSERT_TRUE(cfg) << cfg.error().Message;
    EXPECT_EQ(cfg->Name, "loud");
    EXPECT_EQ(cfg->ImportedAt, "2024-01-01 00:00:00");
    EXPECT_EQ(cfg->SourceDir, "");
    ASSERT_EQ(cfg->Problems.size(), 1u);
    const auto& p = cfg->Problems[0];
    EXPECT_EQ(p.Title, "P");
    EXPECT_TRUE(p.SPJ);
    EXPECT_EQ(p.TimeMS, 0);  // absent or null keys leave zero
    EXPECT_EQ(p.MemMB, 0);
    ASSERT_EQ(p.Tests.size(), 1u);
    EXPECT_EQ(p.Tests[0].ID, "1");
    // A missing subtask reads as 0, not as the -1 that a scanned test carries, so the two cases
    // stay distinct.
    EXPECT_EQ(p.Tests[0].Subtask, 0);
    EXPECT_EQ(p.Tests[0].Score, 5);
    EXPECT_TRUE(p.Subtasks.empty());
    EXPECT_TRUE(cfg->Players.empty());
    // A null inside a list still takes up a place: it becomes an entry with default fields. The
    // real source is therefore at index 1.
    ASSERT_EQ(cfg->Sources.size(), 2u);
    EXPECT_EQ(cfg->Sources[0].Player, "");
    EXPECT_EQ(cfg->Sources[1].Path, "source/a/p.cpp");
}

TEST(ContestJson, LoadReportsUnreadableAndMalformedFiles) {
    contesttest::home h;
    struct tc {
        const char* text;  // nullptr: no contest.json at all
        const char* prefix;
        const char* detail;
    };
    // The first case fails while opening the file, the others while parsing, hence the two
    // prefixes. Paths in the details count from 0: in the last case {"score": 1} is tests[0], so
    // the stray 3 is reported as tests[1].
    for (tc c : {tc{nullptr, "读取比赛配置失败: ", "no such file or directory"},
                 tc{"[]", "比赛配置格式错误: ", "expected an object, found a list"},
                 tc{"null", "比赛配置格式错误: ", "expected an object, found null"},
                 tc{"{\"name\": ", "比赛配置格式错误: ", "parse error"},
                 tc{"{\"problems\": [{\"time_ms\": \"1s\"}]}", "比赛配置格式错误: ",
                    "problems[0].time_ms: expected an integer, found a string"},
                 tc{"{\"problems\": [{\"tests\": [{\"score\": 1}, 3]}]}", "比赛配置格式错误: ",
                    "problems[0].tests[1]: expected an object, found a number"}}) {
        std::string dir = h.box.path("c");
        // The folder is made afresh for each case; otherwise the file of an earlier case could
        // still be there when a case wants none.
        std::filesystem::remove_all(dir);
        h.box.mkdir(dir);
        // With a null text the folder exists but is empty, so the failure comes from the missing
        // file and not from a missing folder.
        if (c.text) h.box.write(dir + "/contest.json", c.text);
        auto got = loadContest(dir);
        ASSERT_FALSE(got) << (c.text ? c.text : "(none)");
        EXPECT_TRUE(got.error().Message.starts_with(c.prefix)) << got.error().Message;
        EXPECT_NE(got.error().Message.find(c.detail), std::string::npos) << got.error().Message;
    }

    // The malformed file of the last case is still in place, so the same load fails again and just
    // the language of the prefix changes.
    h.english(true);
    auto got = loadContest(h.box.path("c"));
    EXPECT_TRUE(got.error().Message.starts_with("Malformed contest config: ")) << got.error().Message;

    // A problem without mem_mb loads with a memory limit of 0.
    h.box.write("c/contest.json", R"({"name": "x", "problems": [{"name": "p", "time_ms": 1000}]})");
    auto ok = loadContest(h.box.path("c"));
    ASSERT_TRUE(ok) << ok.error().Message;
    // The folder is not stored in contest.json; it comes from the argument given to loadContest.
    EXPECT_EQ(ok->Dir, h.box.path("c"));
    EXPECT_EQ(ok->Cfg.Problems[0].MemMB, 0);
    EXPECT_EQ(ok->Cfg.Problems[0].TimeMS, 1000);
}

TEST(ContestJson, SaveRewritesTheWholeFile) {
    contesttest::home h;
    contest c{h.box.path("c"), fixtureConfig()};
    // save does not create the contest folder, unlike saveContestResult, which makes the missing
    // parents.
    EXPECT_FALSE(save(c)) << "the contest folder must exist";
    h.box.mkdir(c.Dir);
    h.box.write(cfgPath(c), std::string(10000, 'x'));  // a longer old file leaves nothing behind
    ASSERT_TRUE(save(c));
    EXPECT_EQ(h.box.read(cfgPath(c)), fixtureText);
    EXPECT_EQ(contesttest::home::mode(cfgPath(c)), 0644u);
    EXPECT_EQ(contesttest::home::entries(c.Dir), 1) << "no temporary file stays";
    auto back = loadContest(c.Dir);
    ASSERT_TRUE(back);
    EXPECT_EQ(configText(back->Cfg), fixtureText);
}

TEST(ContestJson, FailedSaveKeepsTheOldFile) {
    contesttest::home h;
    // The contest lies under the contests folder, because contestEntries is used below to check
    // that it is still listed.
    contest c{h.contests() + "/c", fixtureConfig()};
    h.box.mkdir(c.Dir);
    ASSERT_TRUE(save(c));
    const std::string old = h.box.read(cfgPath(c));
    struct stat before;
    ASSERT_EQ(stat(cfgPath(c).c_str(), &before), 0);
    // A reader that opened the file before a save keeps reading the whole old text.
    int reader = open(cfgPath(c).c_str(), O_RDONLY);
    // An open descriptor belongs to the file itself and not to its name, so it shows whether the
    // old file is written to. It also keeps the old inode in use until the end, so a new file
    // cannot be given the same inode number by chance.
    ASSERT_GE(reader, 0);

    // Far longer than the old text, so a write in place would be cut off mid-way.
    contest bigger = c;
    for (int i = 0; i < 2000; i++) bigger.Cfg.Players.push_back({"player " + std::to_string(i)});
    struct tc {
        const char* name;
        contest changed;
        // before sets up the fault and after removes it. Both act on the whole process, so after
        // has to run before anything else writes a file.
        std::function<void()> before, after;
    };
    contest infinite = bigger;
    infinite.Cfg.Problems[1].Tests[1].Score = INFINITY;  // cannot be written as JSON
    struct rlimit was;
    // The old limits are kept to be restored later. The lambdas below refer to this variable and
    // to old, so both must outlive the cases.
    getrlimit(RLIMIT_FSIZE, &was);
    const std::vector<tc> cases{
        {"encoding fails", infinite, [] {}, [] {}},
        {"the disk fills up",  // files may grow only a little past the old text's size
         bigger,
         [&] {
             // Writing past the size limit normally raises SIGXFSZ, which ends the process. With
             // the signal ignored, the write returns an error instead, and save can report it.
             signal(SIGXFSZ, SIG_IGN);
             struct rlimit small = was;
             // Lowering just the soft limit allows it to be raised again without special rights.
             // The old text would fit within this size; the one with 2000 more players does not.
             small.rlim_cur = old.size() + 100;
             setrlimit(RLIMIT_FSIZE, &small);
         },
         [&] {
             // The limit goes back first, while the signal is still ignored, so no write can meet
             // the small limit with the default action in force.
             setrlimit(RLIMIT_FSIZE, &was);
             signal(SIGXFSZ, SIG_DFL);
         }},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        t.before();
        // The status is held until after() has run, so output from a failing check is not subject
        // to the small file limit.
        auto st = save(t.changed);
        t.after();
        EXPECT_FALSE(st);
        EXPECT_EQ(h.box.read(cfgPath(c)), old);
        EXPECT_EQ(contesttest::home::entries(c.Dir), 1) << "no temporary file stays";
        auto listed = contestEntries();
        ASSERT_EQ(listed.size(), 1u) << "the contest is still listed";
        EXPECT_EQ(listed[0].Cfg.Name, c.Cfg.Name);
    }

    // A save that succeeds puts a new file in place; the old one is never rewritten.
    ASSERT_TRUE(save(bigger));
    struct stat after;
    ASSERT_EQ(stat(cfgPath(c).c_str(), &after), 0);
    // The same config that failed under the size limit is now saved. A different inode number
    // shows that the name points to another file, where a rewrite in place would have kept the
    // number.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(contesttest::home::mode(cfgPath(c)), 0644u);
    // The buffer has ten bytes to spare, so an old file that had grown would give a longer string
    // and fail the comparison, not just match in its first part.
    std::string seen(old.size() + 10, '\0');
    ssize_t n = pread(reader, seen.data(), seen.size(), 0);
    close(reader);
    ASSERT_GE(n, 0);
    seen.resize(static_cast<size_t>(n));
    EXPECT_EQ(seen, old);
    // The fixture has 2 players and 2000 were added, so the list read from disk must hold 2002.
    // at(0) throws if the contest is not listed.
    EXPECT_EQ(contestEntries().at(0).Cfg.Players.size(), bigger.Cfg.Players.size());
}

TEST(ContestJson, ResultFileGoesThroughATemporaryFile) {
    contesttest::home h;
    contest c{h.box.path("deep/er/c"), {}};
    // A missing result file gives an empty value and no error message.
    EXPECT_FALSE(loadContestResult(c).has_value());
    // The parent folders are made; the ".tmp" file is gone after the rename.
    ASSERT_TRUE(saveContestResult(c, fixtureResult()));
    EXPECT_EQ(h.box.read(resultPath(c)), resultText);
    EXPECT_FALSE(h.box.exists(resultPath(c) + ".tmp"));
    EXPECT_EQ(contesttest::home::mode(resultPath(c)), 0644u);
    EXPECT_EQ(contesttest::home::mode(c.Dir), 0755u);
    auto back = loadContestResult(c);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*jsonText(contestResultJSON(*back)), resultText);

    // The three texts fail at different depths: not JSON at all, a list at the top, and an object
    // where "results" needs a list. The last shows that one wrong type rejects the whole file and
    // does not yield a partial result.
    for (const char* broken : {"not json", "[1]", "{\"results\": {}}"}) {
        h.box.write(resultPath(c), broken);
        EXPECT_FALSE(loadContestResult(c).has_value()) << broken;
    }

    contestResult target;
    // readJSON passes the reason for a failure on to its caller, which loadContestResult's empty
    // value cannot do.
    auto st = readJSON(h.box.path("missing.json"), target);
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().Message.find("no such file"), std::string::npos);
}

TEST(ContestJson, FolderNamesAndPaths) {
    struct tc {
        const char* name;
        const char* id;
    };
    // Outer blanks are trimmed, inner ones stay. A name with nothing left becomes "contest", while
    // one made of dots becomes "unnamed". Slash, backslash and colon each turn into one
    // underscore, and letters outside ASCII are kept.
    for (tc c : {tc{"  Spring Cup \t", "Spring Cup"}, tc{"", "contest"}, tc{"   ", "contest"}, tc{"a/b\\c:d", "a_b_c_d"},
                 tc{"...", "unnamed"}, tc{"模拟赛 1", "模拟赛 1"}}) {
        EXPECT_EQ(contestID(c.name), c.id) << c.name;
    }

    contesttest::home h;
    EXPECT_EQ(contestsDir(), h.box.profile() + "/contests");
    EXPECT_FALSE(h.box.exists(contestsDir())) << "nothing is created";
    // The config is left empty because these paths are built from Dir and the problem name alone.
    contest c{h.box.path("c"), {}};
    EXPECT_EQ(cfgPath(c), c.Dir + "/contest.json");
    EXPECT_EQ(resultPath(c), c.Dir + "/result.json");
    EXPECT_EQ(sourceDir(c), c.Dir + "/source");
    EXPECT_EQ(problemsDir(c, "p"), c.Dir + "/data/p");
    EXPECT_EQ(checkerSourceOf(c, "p"), c.Dir + "/data/p/checker.cpp");

    h.box.write("c/data/with/checker.cpp", "int main(){}");
    h.box.mkdir("c/data/without");
    struct sc {
        const char* problem;
        bool spj, active;
    };
    // A checker is active when the problem asks for one and its checker.cpp exists in the
    // problem's data folder. Either condition alone is not enough: "with" is inactive once the
    // flag is off, and "without" is inactive despite the flag.
    for (sc s : {sc{"with", true, true}, sc{"with", false, false}, sc{"without", true, false}}) {
        contestProblem p;
        p.Name = s.problem;
        p.SPJ = s.spj;
        EXPECT_EQ(spjActive(c, p), s.active) << s.problem << " " << s.spj;
    }
}
