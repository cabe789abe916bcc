// Stress runs with real generators, brute-force solutions and solutions built by g++.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "base/files.hpp"
#include "judging/stress.hpp"
#include "projects/config.hpp"
#include "projects/project.hpp"
#include "projects/template.hpp"
#include "support/programs.hpp"

namespace fs = std::filesystem;
using namespace mrw;

namespace {

using mrwtest::countingGen;
using mrwtest::echoBrute;

// The condition is pasted as source text into the program, so it must be a C++ expression over n.
// With "n == 3" an input of 3 is answered by 4 and 2 by 2; "false" gives a solution that is never
// wrong.
std::string echoSolution(const std::string& wrongWhen) {
    return "#include <cstdio>\nint main() { int n; if (scanf(\"%d\", &n) != 1) return 1; printf(\"%d\\n\", (" +
           wrongWhen + ") ? n + 1 : n); }\n";
}

// Gives each test its own directory under /tmp, holding its projects and the base directory
// setting's target. TearDown clears that setting before it deletes the tree, so the setting does
// not outlive the directory it names.
class StressRun : public ::testing::Test {
protected:
    std::string root;
    void SetUp() override {
        // mkdtemp writes the generated name over the X characters, so the template has to be a
        // writable array and not a string literal.
        char t[] = "/tmp/mrw-stress-XXXXXX";
        root = mkdtemp(t);
        setBaseDir(root + "/profile");
    }
    void TearDown() override {
        setBaseDir("");
        fs::remove_all(root);
    }

    // A project "p" with the three sources; a null source is left out.
    project make(const char* gen, const char* brute, const std::string& solution, const std::string& name = "p") {
        std::string dir = root + "/" + name;
        EXPECT_TRUE(makeDirs(dir));
        if (gen) {
            EXPECT_TRUE(writeFile(dir + "/gen.cpp", gen));
        }
        if (brute) {
            EXPECT_TRUE(writeFile(dir + "/brute.cpp", brute));
        }
        EXPECT_TRUE(writeFile(dir + "/" + name + ".cpp", solution));
        EXPECT_TRUE(initProjectAt(dir, name));
        return project{name, dir};
    }
    static bool exists(const project& p, const std::string& rel) { return fs::exists(p.Dir + "/" + rel); }
    // The error_code overload turns a missing .stress into an empty list rather than an exception,
    // so an empty result does not show whether the directory exists; tests that care check it
    // separately. Sorting is needed because directory_iterator promises no order.
    static std::vector<std::string> stressFiles(const project& p) {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(p.Dir + "/.stress", ec)) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }
};

}  // namespace

// Runs the stress template's own sources as a project: they must compile, agree for three rounds,
// and leave neither executables nor .mrw- entries behind.
TEST_F(StressRun, TemplateTrioPassesEveryRound) {
    auto tpl = findTemplate("stress");
    ASSERT_TRUE(tpl);
    std::string dir = root + "/kit";
    ASSERT_TRUE(makeDirs(dir));
    ASSERT_TRUE(initProjectAtWith(dir, "kit", &*tpl));
    project p{"kit", dir};

    std::vector<stressEvent> events;
    auto o = runStress(p, 3, false, [&](const stressEvent& e) { events.push_back(e); }, nullptr);
    ASSERT_FALSE(o.Err) << o.Err->Message;
    const stressResult& r = o.Result;
    EXPECT_EQ(r.Total, 3);
    EXPECT_EQ(r.Passed, 3);
    EXPECT_EQ(r.Counterexamples, 0);
    EXPECT_EQ(r.FailRound, 0);
    EXPECT_FALSE(r.Stopped);
    EXPECT_EQ(r.StressDir, dir + "/.stress");
    EXPECT_GE(r.SlowRound, 1);
    EXPECT_LE(r.SlowRound, 3);
    EXPECT_TRUE(timingSummary(r).starts_with("耗时统计: gen ")) << timingSummary(r);
    EXPECT_EQ(timingSummary(stressResult{}), "");

    std::vector<std::string> seen;
    // Flattens an event to Stage:Name:Done:Round:Total, so one comparison checks both order and
    // fields. Done counts the programs before this one in compile events, and Total stays 0 until
    // the start event brings the 3 rounds.
    for (const auto& e : events) seen.push_back(e.Stage + ":" + e.Name + ":" + std::to_string(e.Done) + ":" +
                                                std::to_string(e.Round) + ":" + std::to_string(e.Total));
    EXPECT_EQ(seen, (std::vector<std::string>{"compile:gen.cpp:0:0:0", "compile:brute.cpp:1:0:0", "compile:kit.cpp:2:0:0",
                                              "start::0:0:3", "round::0:1:3", "round::0:2:3", "round::0:3:3"}));
    EXPECT_TRUE(fs::is_directory(dir + "/.stress"));
    EXPECT_TRUE(stressFiles(p).empty());
    for (const char* gone : {"gen.exe", "brute.exe", "kit.exe"}) EXPECT_FALSE(fs::exists(dir + "/" + gone)) << gone;
    for (const auto& e : fs::directory_iterator(dir)) EXPECT_FALSE(e.path().filename().string().starts_with(".mrw-"));
}

// The solution is wrong for 3 and 7. Going on through 10 rounds gives 8 passes and 2
// counterexamples, while stopping at the first difference gives 2 passes and ends in round 3.
// FailRound and the texts describe the first difference in both cases, even after round 7 was
// kept.
TEST_F(StressRun, DifferingRoundsAreKept) {
    struct tc {
        bool keepGoing;
        int passed, counterexamples, roundsRun;
        std::vector<std::string> files;
    };
    const std::vector<tc> cases = {
        {true, 8, 2, 10, {"3.ans", "3.in", "3.out", "7.ans", "7.in", "7.out"}},
        {false, 2, 1, 3, {"3.ans", "3.in", "3.out"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keepGoing);
        project p = make(countingGen, echoBrute, echoSolution("n == 3 || n == 7"), c.keepGoing ? "keep" : "stop");
        int rounds = 0;
        auto o = runStress(p, 10, c.keepGoing, [&](const stressEvent& e) { rounds += e.Stage == "round"; }, nullptr);
        ASSERT_FALSE(o.Err) << o.Err->Message;
        const stressResult& r = o.Result;
        EXPECT_EQ(r.Total, 10);
        EXPECT_EQ(rounds, c.roundsRun);
        EXPECT_EQ(r.Passed, c.passed);
        EXPECT_EQ(r.Counterexamples, c.counterexamples);
        EXPECT_EQ(r.FailRound, 3);
        // The input is kept with its newline, while the expected and actual texts are the
        // normalised ones, without it. The files in .stress hold the same texts.
        EXPECT_EQ(r.Input, "3\n");
        EXPECT_EQ(r.Expected, "3");
        EXPECT_EQ(r.Actual, "4");
        EXPECT_EQ(stressFiles(p), c.files);
        EXPECT_EQ(readFile(p.Dir + "/.stress/3.in").value_or(""), "3\n");
        EXPECT_EQ(readFile(p.Dir + "/.stress/3.ans").value_or(""), "3");
        EXPECT_EQ(readFile(p.Dir + "/.stress/3.out").value_or(""), "4");
        EXPECT_FALSE(exists(p, p.Name + ".exe"));
    }
}

TEST_F(StressRun, FailuresEndTheRun) {
    struct tc {
        const char* name;
        const char* gen;
        const char* brute;
        std::string solution;
        std::string error;
        bool compileFailure;
        int passed;
        std::vector<std::string> compiled;  // the compile events sent
        bool stressDir;
    };
    // The program that fails to compile sends no compile event, so the list ends just before it: a
    // broken brute.cpp leaves gen.cpp alone in it.
    const std::vector<tc> cases = {
        {"brute does not compile", countingGen, "int main( {", echoSolution("false"), "brute.cpp 编译失败 (CE)", true, 0,
         {"gen.cpp"}, false},
        {"solution does not compile", countingGen, echoBrute, "int main() { return x; }", "c.cpp 编译失败 (CE)", true, 0,
         {"gen.cpp", "brute.cpp"}, false},
        {"generator fails", "int main() { return 1; }", echoBrute, echoSolution("false"), "第 1 轮: gen 运行时错误 (RE)",
         false, 0, {"gen.cpp", "brute.cpp", "c.cpp"}, true},
        {"brute fails", countingGen, "int main() { return 2; }", echoSolution("false"), "第 1 轮: brute 运行时错误 (RE)",
         false, 0, {"gen.cpp", "brute.cpp", "c.cpp"}, true},
        {"solution crashes in round 2",
         countingGen, echoBrute,
         "#include <cstdio>\n#include <cstdlib>\nint main() { int n; scanf(\"%d\", &n); if (n == 2) abort(); printf(\"%d\\n\", n); }",
         "第 2 轮: 项目程序运行时错误 (RE)", false, 1, {"gen.cpp", "brute.cpp", "c.cpp"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the name c because the error texts contain c.cpp, so the previous case's
        // directory has to go first.
        fs::remove_all(root + "/c");
        project p = make(c.gen, c.brute, c.solution, "c");
        std::vector<std::string> compiled;
        auto o = runStress(p, 5, true, [&](const stressEvent& e) {
            if (e.Stage == "compile") compiled.push_back(e.Name);
        }, nullptr);
        ASSERT_TRUE(o.Err);
        EXPECT_EQ(o.Err->Message, c.error);
        EXPECT_EQ(o.Compile.has_value(), c.compileFailure);
        if (o.Compile) {
            EXPECT_NE(o.Compile->Log.find("error"), std::string::npos) << o.Compile->Log;
        }
        EXPECT_EQ(compiled, c.compiled);
        EXPECT_EQ(o.Result.Passed, c.passed);
        EXPECT_EQ(fs::is_directory(p.Dir + "/.stress"), c.stressDir);
        EXPECT_TRUE(stressFiles(p).empty());
        for (const char* gone : {"gen.exe", "brute.exe", "c.exe"}) EXPECT_FALSE(exists(p, gone)) << gone;
    }

    // A missing source is that program's compile failure.
    fs::remove_all(root + "/c");
    project p = make(countingGen, nullptr, echoSolution("false"), "c");
    auto o = runStress(p, 1, false, nullptr, nullptr);
    ASSERT_TRUE(o.Compile);
    EXPECT_EQ(o.Compile->Name, "brute.cpp");
}

// What a stop counts: the rounds the run had reached (their "round" event came before it) whose
// programs all ended without it. The round it cuts off counts nothing, and neither does a round run
// ahead of the run, even when its programs have ended: what a stopped run reports never depends on how
// far ahead the rounds ran.
TEST_F(StressRun, StopWhileTheBruteForceSolutionRuns) {
    // Round 2 writes its marker before it sleeps, so once the file exists the program is known to
    // have started. The relative path works because the programs run in the project directory.
    const char* sleepyBrute = R"(#include <cstdio>
#include <unistd.h>
int main() { int n; if (scanf("%d", &n) != 1) return 1;
  if (n == 2) { FILE* f = fopen("brute-started", "w"); fclose(f); sleep(120); }
  printf("%d\n", n); })";
    project p = make(countingGen, sleepyBrute, echoSolution("false"));
    std::string marker = p.Dir + "/brute-started";
    // The stop comes once round 2's brute-force solution runs and the run has reached round 2, so round 1
    // was counted before it.
    std::atomic<bool> reached2{false};
    // Both conditions are needed: the marker alone may appear while round 1 is still uncounted, as
    // round 2 can run ahead, and the event alone may come before the brute-force solution has
    // started. The flag is atomic so that the test need not assume both callbacks share a thread.
    auto o = runStress(
        p, 5, false, [&](const stressEvent& e) { if (e.Stage == "round" && e.Round == 2) reached2 = true; },
        [&] { return reached2.load() && fs::exists(marker); });
    EXPECT_FALSE(o.Err);
    EXPECT_TRUE(o.Result.Stopped);
    EXPECT_EQ(o.Result.Passed, 1);
    // The stopped program must be gone when runStress returns; otherwise it would sleep on in a
    // directory about to be deleted.
    EXPECT_TRUE(mrwtest::processesWith(p.Dir + "/brute.exe").empty());
    EXPECT_FALSE(exists(p, "brute.exe"));
}

TEST_F(StressRun, AStopDropsTheRoundsRunAheadOfTheOneItCutOff) {
    // Round 1's solution runs until it is stopped; round 2 (a counterexample) runs ahead beside it.
    const char* brute = R"(#include <cstdio>
int main() { int n; if (scanf("%d", &n) != 1) return 1;
  if (n == 2) { FILE* f = fopen("brute2-ran", "w"); fclose(f); }
  printf("%d\n", n); })";
    // For 2 it prints 20, a sure difference, so if round 2 were counted, FailRound,
    // Counterexamples and the file 2.in would show it. Round 1 sleeps and so keeps the run from
    // reaching round 2's result.
    const char* solution = R"(#include <cstdio>
#include <unistd.h>
int main() { int n; if (scanf("%d", &n) != 1) return 1;
  if (n == 1) { FILE* f = fopen("solution1-started", "w"); fclose(f); sleep(120); }
  if (n == 2) { FILE* f = fopen("solution2-ran", "w"); fclose(f); }
  printf("%d\n", n == 2 ? 20 : n); })";
    project p = make(countingGen, brute, solution, "ahead");
    ASSERT_TRUE(setIniValue(projectConfigPathOf(p.Dir), "threads", "4"));       // four rounds in flight
    ASSERT_TRUE(setIniValue(projectConfigPathOf(p.Dir), "time_limit", "100"));  // round 1 never times out
    // The stop comes once round 2's programs have run and ended: no brute-force solution runs, and the
    // one solution running is round 1's.
    auto o = runStress(p, 5, false, nullptr, [&] {
        // The markers are written before the programs print and exit, so they prove a start but
        // not an end. That is why the process lists are checked as well. Later rounds may be under
        // way too, and the poll then answers false until their programs finish.
        return fs::exists(p.Dir + "/solution1-started") && fs::exists(p.Dir + "/brute2-ran") &&
               fs::exists(p.Dir + "/solution2-ran") && mrwtest::processesWith(p.Dir + "/brute.exe").empty() &&
               mrwtest::processesWith(p.Dir + "/ahead.exe").size() == 1;
    });
    EXPECT_FALSE(o.Err) << o.Err->Message;
    EXPECT_TRUE(o.Result.Stopped);
    EXPECT_EQ(o.Result.Passed, 0);
    EXPECT_EQ(o.Result.FailRound, 0);
    EXPECT_EQ(o.Result.Counterexamples, 0);
    EXPECT_FALSE(fs::exists(p.Dir + "/.stress/2.in"));
    EXPECT_TRUE(mrwtest::processesWith(p.Dir + "/ahead.exe").empty());
}

// The next round's generator runs beside this round's solutions: it never outlives the run, and a
// one-shot stop (the command's Ctrl+C note) still ends every program under way.
TEST_F(StressRun, OverlappingRunsEndTogether) {
    // Numbers its rounds through round.txt, where a missing file counts as 0: the first run prints
    // 1, the second stores 2 and goes to sleep. As the solution is wrong for 1, the run finds its
    // counterexample while round 2's generator may be asleep, and has to end it rather than wait.
    const char* sleepyGen = R"(#include <cstdio>
#include <unistd.h>
int main() { int n = 0; FILE* f = fopen("round.txt", "r");
  if (f) { if (fscanf(f, "%d", &n) != 1) n = 0; fclose(f); }
  f = fopen("round.txt", "w"); fprintf(f, "%d\n", ++n); fclose(f);
  if (n == 2) { f = fopen("gen-sleeps", "w"); fclose(f); sleep(120); }
  printf("%d\n", n); })";
    project p = make(sleepyGen, echoBrute, echoSolution("n == 1"), "wa");
    auto o = runStress(p, 5, false, nullptr, nullptr);
    ASSERT_FALSE(o.Err) << o.Err->Message;
    EXPECT_EQ(o.Result.FailRound, 1);
    EXPECT_TRUE(mrwtest::processesWith(p.Dir + "/gen.exe").empty());
    EXPECT_FALSE(exists(p, "gen.exe"));

    // SIDE is defined ahead of this text for each of the two programs, so that they leave
    // different markers and the stop can wait for both.
    const char* sleepyBoth = R"(#include <cstdio>
#include <unistd.h>
int main() { int n; if (scanf("%d", &n) != 1) return 1;
  FILE* f = fopen(SIDE, "w"); fclose(f); sleep(120); printf("%d\n", n); })";
    std::string brute = std::string("#define SIDE \"brute-started\"\n") + sleepyBoth;
    std::string solution = std::string("#define SIDE \"solution-started\"\n") + sleepyBoth;
    project q = make(countingGen, brute.c_str(), solution, "once");
    bool noted = false;
    // Answers true a single time, on the first poll that finds both markers, and false from then
    // on. The run must therefore remember the stop and apply it to both programs, instead of
    // asking again for each one.
    auto once = [&] {
        if (noted || !fs::exists(q.Dir + "/brute-started") || !fs::exists(q.Dir + "/solution-started")) return false;
        return noted = true;
    };
    auto r = runStress(q, 5, false, nullptr, once);
    EXPECT_FALSE(r.Err);
    EXPECT_TRUE(r.Result.Stopped);
    for (const char* exe : {"/brute.exe", "/once.exe", "/gen.exe"})
        EXPECT_TRUE(mrwtest::processesWith(q.Dir + exe).empty()) << exe;
}

// Rounds run ahead of the one being taken: what the run reports is still the serial loop's, in round
// order. The generator numbers its rounds and refuses to run beside another generator; the solution
// of round 1 waits until later rounds have run (a positive signal from them), so that it is the last to
// finish. Four rounds are in flight at most (threads = 4).
TEST_F(StressRun, RoundsAheadAreReportedInRoundOrder) {
    // O_EXCL makes open fail while gen.lock exists, so a second generator beside the first exits
    // with 3 and shows up as a runtime error of gen. Overlapping generators could also read the
    // same number from round.txt.
    const char* exclusiveGen = R"(#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
int main() { int lock = open("gen.lock", O_CREAT | O_EXCL | O_WRONLY, 0644); if (lock < 0) return 3;
  int n = 0; FILE* f = fopen("round.txt", "r");
  if (f) { if (fscanf(f, "%d", &n) != 1) n = 0; fclose(f); }
  f = fopen("round.txt", "w"); fprintf(f, "%d\n", ++n); fclose(f); printf("%d\n", n);
  close(lock); unlink("gen.lock"); })";
    // Round 1 waits for the rounds named by WAIT to mark themselves, then answers; WRONG says which rounds
    // answer wrongly, MARK which mark, FAIL which crash after marking, HANG which never end after marking.
    auto solution = [](const std::string& rules) {
        // The rules come first as #define lines, since the body uses their braced lists as loop
        // ranges, which need <initializer_list>. A list of {0} switches a rule off, because rounds
        // count from 1 and no n equals 0.
        return rules + R"(
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <unistd.h>
static bool has(int r) { return access(("r" + std::to_string(r)).c_str(), F_OK) == 0; }
int main() { int n; if (scanf("%d", &n) != 1) return 1;
  if (n == 1) for (int r : WAIT) while (!has(r)) usleep(1000);
  for (int r : MARK) if (n == r) { FILE* x = fopen(("r" + std::to_string(r)).c_str(), "w"); if (x) fclose(x); }
  for (int r : FAIL) if (n == r) abort();
  for (int r : HANG) if (n == r) sleep(120);
  bool wrong = false; for (int r : WRONG) wrong = wrong || r == n;
  printf("%d\n", wrong ? n + 1 : n); })";
    };
    struct tc {
        const char* name;
        std::string rules;
        bool keepGoing;
        std::string error;
        int passed, counterexamples, roundsSeen;
        std::vector<std::string> files;
    };
    // In the second case rounds 1, 3, 4 and 5 differ, which leaves round 2 as the one pass and
    // gives 4 counterexamples with three files each. In the last case round 1 is kept and the run
    // goes on to round 2, whose crash ends it: 2 rounds seen, none passed.
    const std::vector<tc> cases = {
        // Rounds 3 and 4 differ before round 1 does; round 4 never ends and is abandoned.
        {"first difference", "#define WAIT {3, 4}\n#define MARK {3, 4}\n#define FAIL {0}\n#define HANG {4}\n"
         "#define WRONG {1, 3, 4}\n", false, "", 0, 1, 1, {"1.ans", "1.in", "1.out"}},
        {"keep collecting", "#define WAIT {3}\n#define MARK {3}\n#define FAIL {0}\n#define HANG {0}\n"
         "#define WRONG {1, 3, 4, 5}\n", true, "", 1, 4, 5,
         {"1.ans", "1.in", "1.out", "3.ans", "3.in", "3.out", "4.ans", "4.in", "4.out", "5.ans", "5.in", "5.out"}},
        // A later round's crash, finished first, changes nothing before its turn.
        {"difference before a crash", "#define WAIT {2}\n#define MARK {2}\n#define FAIL {2}\n#define HANG {0}\n"
         "#define WRONG {1}\n", false, "", 0, 1, 1, {"1.ans", "1.in", "1.out"}},
        {"crash after a kept difference", "#define WAIT {2}\n#define MARK {2}\n#define FAIL {2}\n#define HANG {0}\n"
         "#define WRONG {1}\n", true, "第 2 轮: 项目程序运行时错误 (RE)", 0, 1, 2, {"1.ans", "1.in", "1.out"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root + "/race");
        project p = make(exclusiveGen, echoBrute, solution(c.rules), "race");
        std::string cfgPath = projectConfigPathOf(p.Dir);
        // Round 1 can wait for round 4 only if four rounds may be in flight together; with fewer
        // it would wait until its time limit.
        ASSERT_TRUE(setIniValue(cfgPath, "threads", "4"));
        ASSERT_TRUE(setIniValue(cfgPath, "time_limit", "1"));  // 15 s for the solution: a wait that never ends fails
        std::vector<int> rounds;
        auto o = runStress(p, 5, c.keepGoing, [&](const stressEvent& e) {
            if (e.Stage == "round") rounds.push_back(e.Round);
        }, nullptr);
        EXPECT_EQ(o.Err ? o.Err->Message : "", c.error);
        const stressResult& r = o.Result;
        EXPECT_EQ(r.FailRound, 1);
        EXPECT_EQ(r.Input, "1\n");
        EXPECT_EQ(r.Expected, "1");
        EXPECT_EQ(r.Actual, "2");
        EXPECT_EQ(r.Passed, c.passed);
        EXPECT_EQ(r.Counterexamples, c.counterexamples);
        std::vector<int> inOrder;
        // The events have to be 1, 2, 3 and so on without gaps, up to the last round taken; rounds
        // that merely ran ahead send none.
        for (int n = 1; n <= c.roundsSeen; n++) inOrder.push_back(n);
        EXPECT_EQ(rounds, inOrder);
        EXPECT_EQ(stressFiles(p), c.files);
        // The later rounds did run ahead, and nothing of theirs outlives the run.
        EXPECT_TRUE(exists(p, "r2") || exists(p, "r3"));
        for (const char* exe : {"/race.exe", "/brute.exe", "/gen.exe"})
            EXPECT_TRUE(mrwtest::processesWith(p.Dir + exe).empty()) << exe;
        for (const auto& e : fs::directory_iterator(p.Dir))
            EXPECT_FALSE(e.path().filename().string().starts_with(".mrw-")) << e.path();
        // Removing the lock is the generator's last step, so a leftover file would show one cut
        // off midway.
        EXPECT_FALSE(exists(p, "gen.lock"));
    }
}

// The solution uses named files, as the io_ settings say, while the generator and brute-force
// solution keep to the standard streams. It exits with 1 when sum.in is missing or holds no
// number, so 4 passes show that the input was in place for each round.
TEST_F(StressRun, FileInputOutputSolution) {
    const char* fileSolution = R"(#include <cstdio>
int main() { FILE* in = fopen("sum.in", "r"); FILE* out = fopen("sum.out", "w"); int n;
  if (!in || !out || fscanf(in, "%d", &n) != 1) return 1; fprintf(out, "%d\n", n); })";
    project p = make(countingGen, echoBrute, fileSolution);
    std::string cfgPath = projectConfigPathOf(p.Dir);
    ASSERT_TRUE(setIniValue(cfgPath, "io_mode", "file"));
    ASSERT_TRUE(setIniValue(cfgPath, "io_in", "sum.in"));
    ASSERT_TRUE(setIniValue(cfgPath, "io_out", "sum.out"));
    auto o = runStress(p, 4, false, nullptr, nullptr);
    ASSERT_FALSE(o.Err) << o.Err->Message;
    EXPECT_EQ(o.Result.Passed, 4);
    for (const auto& e : fs::directory_iterator(p.Dir)) {
        std::string n = e.path().filename();
        EXPECT_FALSE(n.starts_with(".mrw-") || n == "sum.in" || n == "sum.out") << n;
    }
}

// Reads n and prints it, then (when huge) blanks beyond the output cap: the same text once normalised.
std::string echoBeyondCap(bool huge) {
    // The number is pasted into the loop bound: 129 blocks of 1 MiB exceed the 128 MB cap, and 0
    // writes none. The array is static because 1 MiB is large for a stack.
    return std::string(R"(#include <cstdio>
#include <cstring>
int main() { int n; if (scanf("%d", &n) != 1) return 1; printf("%d\n", n);
  static char blanks[1 << 20]; memset(blanks, ' ', sizeof blanks);
  for (int i = 0; i < )") + (huge ? "129" : "0") + R"(; i++) fwrite(blanks, 1, sizeof blanks, stdout); })";
}

// Output over the cap has two outcomes. A cut input is an error of the generator and ends the run
// with nothing kept; a cut answer from either solution turns the round into a counterexample, with
// a flag telling which side was cut.
TEST_F(StressRun, OutputsBeyondTheCap) {
    const char* hugeGen = R"(#include <cstdio>
#include <cstring>
int main() { static char blanks[1 << 20]; memset(blanks, ' ', sizeof blanks); blanks[0] = '1';
  for (int i = 0; i < 129; i++) fwrite(blanks, 1, sizeof blanks, stdout); })";
    struct tc {
        const char* name;
        const char* gen;
        std::string brute, solution;
        std::string error;  // empty: round 1 differs
        bool expectedCut, actualCut;
    };
    const std::vector<tc> cases = {
        {"generator", hugeGen, echoBeyondCap(false), echoBeyondCap(false), "第 1 轮: gen 的输出超过 128.0MB，已截断", false, false},
        {"brute-force solution", countingGen, echoBeyondCap(true), echoBeyondCap(false), "", true, false},
        {"solution", countingGen, echoBeyondCap(false), echoBeyondCap(true), "", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root + "/cap");
        project p = make(c.gen, c.brute.c_str(), c.solution, "cap");
        auto o = runStress(p, 1, false, nullptr, nullptr);
        const stressResult& r = o.Result;
        EXPECT_EQ(r.Passed, 0);
        if (!c.error.empty()) {
            ASSERT_TRUE(o.Err);
            EXPECT_EQ(o.Err->Message, c.error);
            EXPECT_EQ(r.FailRound, 0);
            EXPECT_TRUE(stressFiles(p).empty());
            continue;
        }
        ASSERT_FALSE(o.Err) << o.Err->Message;
        // The normalised texts agree, yet the cut output does not count as equal.
        EXPECT_EQ(r.FailRound, 1);
        EXPECT_EQ(r.Counterexamples, 1);
        // Both texts are 1 after normalising, because just blanks follow the number, so the two
        // flags are what explains the difference.
        EXPECT_EQ(r.Expected, "1");
        EXPECT_EQ(r.Actual, "1");
        EXPECT_EQ(r.ExpectedTruncated, c.expectedCut);
        EXPECT_EQ(r.ActualTruncated, c.actualCut);
        EXPECT_EQ(readFile(p.Dir + "/.stress/1.out").value_or(""), "1");
    }
}

// The values fit three times the time limit with a floor of 15 seconds: 2 gives 6 and is raised to
// 15, while 5.5 gives 16.5. An absent, empty, zero, negative or non-numeric limit gives 0.
TEST(StressLimits, SolutionLimitAndDurationText) {
    struct lim {
        const char* timeLimit;  // null: key absent
        double seconds;
    };
    for (const auto& c : std::vector<lim>{{nullptr, 0}, {"", 0}, {"0", 0}, {"abc", 0}, {"-1", 0}, {"2", 15}, {"10", 30},
                                          {"5.5", 16.5}}) {
        settingsTable t;
        if (c.timeLimit) t["time_limit"] = c.timeLimit;
        EXPECT_DOUBLE_EQ(stressSolutionLimit(t), c.seconds) << (c.timeLimit ? c.timeLimit : "absent");
    }
    struct dur {
        double seconds;
        const char* text;
    };
    // Durations start at the largest unit that applies, and the smaller units stay even at zero,
    // as in 1h0m0s. Fractions carry no trailing zeros, so 16.5 gives 16.5s.
    for (const auto& c : std::vector<dur>{{30, "30s"}, {15, "15s"}, {16.5, "16.5s"}, {90, "1m30s"}, {3600, "1h0m0s"},
                                          {23.25, "23.25s"}})
        EXPECT_EQ(durationText(c.seconds), c.text);
}
