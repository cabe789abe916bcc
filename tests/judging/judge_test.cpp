// The sample judge: verdicts of real programs, output comparison, checkers, workers and stops.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "base/files.hpp"
#include "judging/batch_judge.hpp"
#include "judging/history.hpp"
#include "judging/judge.hpp"
#include "projects/config.hpp"
#include "support/programs.hpp"

namespace fs = std::filesystem;
using namespace mrw;
using mrwtest::buildProgram;

using mrwtest::mallocSrc;
using mrwtest::staticSrc;
using mrwtest::vectorSrc;

namespace {

// A folder of its own for one test, removed with everything in it at the end of the scope.
struct tempDir {
    std::string path;
    tempDir() {
        // mkdtemp writes the final name into its argument, so this must be a writable array and
        // not a pointer to a literal.
        char t[] = "/tmp/mrw-judge-XXXXXX";
        path = mkdtemp(t);
    }
    ~tempDir() { fs::remove_all(path); }
    void put(const std::string& rel, const std::string& text) const { (void)writeFile(path + "/" + rel, text); }
};

const char* echoSrc = R"(#include <cstdio>
int main() { int c; while ((c = getchar()) != EOF) putchar(c); })";
// Windows line ends and a blank last line, both of which the comparison must overlook.
const char* crlfSrc = R"(#include <cstdio>
int main() { printf("1\r\n2\r\n3\r\n\r\n"); })";
// The blank after the 2 sits inside the output, where it does count.
const char* blankSrc = R"(#include <cstdio>
int main() { printf("1\n2 \n3\n"); })";
// The volatile counter gives the loop an effect, so the optimizer may not drop it.
const char* spinSrc = R"(int main() { volatile unsigned long x = 0; for (;;) x++; })";
const char* spewSrc = R"(#include <cstdio>
int main() { for (;;) puts("yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy"); })";
// Each frame holds 1000 bytes, so 120000 levels need about 120 MB of stack, far above the usual 8
// MiB. Reading pad after the inner call prevents a tail call from reusing the frame. Each level
// adds zero, so the program prints 0.
const char* recurseSrc = R"(#include <cstdio>
int depth(int n) { volatile char pad[1000]; pad[0] = (char)n; if (n == 0) return 0; return depth(n - 1) + pad[0] - (char)n; }
int main() { printf("%d\n", depth(120000)); })";
const char* exit3Src = R"(int main() { return 3; })";
const char* segvSrc = R"(int main() { *(volatile int*)nullptr = 1; })";
// Allocates nothing and only prints the message, so the verdict can come from the text alone. The
// blanks around it must be gone in the detail.
const char* badAllocSrc = R"(#include <cstdio>
int main() { fputs("  std::bad_alloc  \n", stderr); return 3; })";
// The child inherits standard output and holds it open for 300 seconds, so waiting for the end of
// the output would outlast the time limit.
const char* orphanSrc = R"(#include <cstdio>
#include <unistd.h>
int main() { if (fork() == 0) { sleep(300); return 0; } printf("ok\n"); })";
// Uses nothing but its two named files and fails if either cannot be opened.
const char* fileSrc = R"(#include <cstdio>
int main() { FILE* in = fopen("prob.in", "r"); FILE* out = fopen("prob.out", "w"); int a, b;
  if (!in || !out || fscanf(in, "%d %d", &a, &b) != 2) return 1; fprintf(out, "%d\n", a + b); })";
// Decides by the number in the file named by its second argument: even is accepted with exit code
// 0, odd is refused with 1. What it prints becomes the point's detail.
const char* checkerSrc = R"(#include <cstdio>
int main(int argc, char** argv) { FILE* f = fopen(argv[2], "r"); int x = 0;
  if (!f || fscanf(f, "%d", &x) != 1) { puts("no number"); return 1; }
  if (x % 2 == 0) { puts("even, fine"); return 0; } puts("odd"); return 1; })";
// Takes 0.3 seconds, long enough for the feeder to ask its stop question again while the first
// sample runs.
const char* sleepSrc = R"(#include <unistd.h>
#include <cstdio>
int main() { usleep(300000); puts("1"); })";

// An empty detail is not checked. Empty expected and actual texts are checked, so with the
// defaults a row demands that the report carries no texts.
struct verdictCase {
    const char* name;
    const char* source;
    std::string input, expected;
    double timeLimit, memLimit;
    const char* verdict;
    std::string detail = "", expectedText = "", actualText = "";
};

}  // namespace

TEST(Judge, Verdicts) {
    // Limits are in seconds and megabytes. A memory limit of 0 means none: the same oversized
    // array then passes, and the same bad_alloc message gives RE in place of MLE. A time limit of
    // 0 is a real limit and ends even a correct program with TLE. Only the two WA rows carry
    // texts, and those are trimmed at the end.
    const verdictCase cases[] = {
        {"echo", echoSrc, "hello\n", "hello", 2, 256, "AC"},
        {"wrong", echoSrc, "1 2\n", "3\n", 2, 256, "WA", "", "3", "1 2"},
        {"crlf", crlfSrc, "", "1\n2\n3\n", 2, 256, "AC"},
        {"inner blank", blankSrc, "", "1\n2\n3\n", 2, 256, "WA", "", "1\n2\n3", "1\n2 \n3"},
        {"endless loop", spinSrc, "", "", 0.3, 256, "TLE"},
        {"endless printing", spewSrc, "", "", 0.3, 256, "TLE"},
        {"zero time limit", echoSrc, "1", "1", 0, 256, "TLE"},
        {"growing vector", vectorSrc, "", "", 5, 64, "MLE"},
        {"malloc without check", mallocSrc, "", "", 5, 64, "MLE"},
        {"oversized static array", staticSrc, "7", "0", 5, 256, "MLE"},
        {"static array without limit", staticSrc, "7", "0", 5, 0, "AC"},
        {"deep recursion", recurseSrc, "", "0", 5, 256, "AC"},
        {"exit code 3", exit3Src, "", "", 2, 256, "RE"},
        {"segfault", segvSrc, "", "", 2, 256, "RE"},
        {"bad_alloc message", badAllocSrc, "", "", 2, 256, "MLE", "std::bad_alloc"},
        {"bad_alloc without limit", badAllocSrc, "", "", 2, 0, "RE", "std::bad_alloc"},
        {"child left sleeping", orphanSrc, "", "ok", 5, 256, "AC"},
    };
    for (const auto& c : cases) {
        tempDir d;
        d.put("1.in", c.input);
        d.put("1.out", c.expected);
        std::string exe = buildProgram(c.source);
        auto r =
            evalSamples({.ExePath = exe, .Dir = d.path, .Index = {"1"}, .TimeLimit = c.timeLimit, .MemLimit = c.memLimit});
        // Fatal, because the next line takes the first point.
        ASSERT_EQ(r.Points.size(), 1u) << c.name;
        const auto& p = r.Points[0];
        EXPECT_EQ(p.Verdict, c.verdict) << c.name << ": " << p.Detail;
        if (!c.detail.empty()) {
            EXPECT_EQ(p.Detail, c.detail) << c.name;
        }
        EXPECT_EQ(p.Expected, c.expectedText) << c.name;
        EXPECT_EQ(p.Actual, c.actualText) << c.name;
        EXPECT_EQ(r.TimeLimit, c.timeLimit);
    }
    // Nothing the programs started is left behind.
    EXPECT_TRUE(mrwtest::processesWith(buildProgram(orphanSrc)).empty());
}

TEST(Judge, MissingFilesAndOrder) {
    tempDir d;
    std::string exe = buildProgram(echoSrc);
    // The echo program repeats its input, so a sample whose answer is its own id passes.
    for (const char* id : {"1", "2", "10"}) {
        d.put(std::string(id) + ".in", id);
        d.put(std::string(id) + ".out", id);
    }
    d.put("3.in", "3");                          // no answer: MISSING
    d.put("10.ans", "wrong");                    // .ans wins over .out
    std::vector<std::string> seen;
    std::mutex mu;
    std::thread::id caller = std::this_thread::get_id();
    bool missingOnCaller = false;
    auto r = evalSamples({.OnPoint =
                              [&](const pointResult& p) {
                                  // Points are reported from the worker threads as well, so the
                                  // shared list needs the lock.
                                  std::lock_guard lk(mu);
                                  // Samples without files are reported by the thread that called
                                  // evalSamples, before a worker takes part.
                                  if (p.Verdict == "MISSING") missingOnCaller = std::this_thread::get_id() == caller;
                                  seen.push_back(p.ID);
                              },
                          .ExePath = exe, .Dir = d.path, .Index = {"10", "3", "1", "2", "4"}, .Threads = 8,
                          .TimeLimit = 2, .MemLimit = 256});
    ASSERT_EQ(r.Points.size(), 5u);
    std::vector<std::string> order;
    for (const auto& p : r.Points) order.push_back(p.ID + ":" + p.Verdict);
    // The report keeps the order of Index, whatever order the runs finish in. Sample 10 fails
    // through its .ans file, and sample 4 has no files at all.
    EXPECT_EQ(order, (std::vector<std::string>{"10:WA", "3:MISSING", "1:AC", "2:AC", "4:MISSING"}));
    EXPECT_TRUE(missingOnCaller);
    EXPECT_EQ(seen.size(), 5u);
    // Missing samples are announced first, in index order, although 10 stands before them.
    EXPECT_EQ(seen[0], "3");
    EXPECT_EQ(seen[1], "4");
    EXPECT_EQ(passed(r), 2);
    EXPECT_FALSE(allAC(r));

    // Many samples are looked up from several threads: still every missing one first, in index order,
    // and the report in index order.
    std::vector<std::string> many;
    for (int i = 0; i < 200; i++) {
        std::string id = "m" + std::to_string(i);
        many.push_back(id);
        d.put(id + ".in", id);
        // Ids with i % 7 == 3 get an input but no answer. The rest alternate between .out for odd
        // and .ans for even numbers, so both endings are looked up.
        if (i % 7 != 3) d.put(id + (i % 2 ? ".out" : ".ans"), id);
    }
    seen.clear();
    r = evalSamples({.OnPoint =
                         [&](const pointResult& p) {
                             std::lock_guard lk(mu);
                             seen.push_back(p.ID + ":" + p.Verdict);
                         },
                     .ExePath = exe, .Dir = d.path, .Index = many, .Threads = 8, .TimeLimit = 2, .MemLimit = 256});
    // The missing ids are 3, 10, 17 and so on up to 199, which makes 29.
    std::vector<std::string> firstSeen(seen.begin(), seen.begin() + 29), wantMissing;
    for (int i = 3; i < 200; i += 7) wantMissing.push_back("m" + std::to_string(i) + ":MISSING");
    EXPECT_EQ(firstSeen, wantMissing);
    ASSERT_EQ(r.Points.size(), 200u);
    for (int i = 0; i < 200; i++) {
        EXPECT_EQ(r.Points[static_cast<size_t>(i)].ID, many[static_cast<size_t>(i)]);
        EXPECT_EQ(r.Points[static_cast<size_t>(i)].Verdict, i % 7 == 3 ? "MISSING" : "AC") << i;
    }
}

TEST(Judge, FileIOAndChecker) {
    tempDir d;
    d.put("1.in", "2 3\n");
    d.put("1.out", "5\n");
    // The sample is stored as 1.in and 1.out, while the program knows only prob.in and prob.out.
    // The judge has to supply the one and collect the other.
    auto r = evalSamples({.ExePath = buildProgram(fileSrc), .Dir = d.path, .Index = {"1"}, .TimeLimit = 2,
                          .MemLimit = 256, .FileIO = fileIO{"prob.in", "prob.out"}});
    ASSERT_EQ(r.Points.size(), 1u);
    EXPECT_EQ(r.Points[0].Verdict, "AC") << r.Points[0].Detail;
    // The folder used for the run must be gone from the sample folder afterwards.
    for (const auto& e : fs::directory_iterator(d.path)) EXPECT_FALSE(e.path().filename().string().starts_with(".mrw-"));

    // The checker decides even when the output equals the answer.
    std::string checker = buildProgram(checkerSrc);
    // The echo program reproduces both answers exactly, so a plain comparison would accept 4 and 7
    // alike; the odd 7 fails only through the checker.
    d.put("2.in", "4\n");
    d.put("2.out", "4\n");
    d.put("3.in", "7\n");
    d.put("3.out", "7\n");
    r = evalSamples({.ExePath = buildProgram(echoSrc), .Dir = d.path, .Index = {"2", "3"}, .Threads = 2, .TimeLimit = 2,
                     .MemLimit = 256, .Checker = checker});
    ASSERT_EQ(r.Points.size(), 2u);
    EXPECT_EQ(r.Points[0].Verdict, "AC");
    EXPECT_EQ(r.Points[0].Detail, "even, fine");
    EXPECT_EQ(r.Points[1].Verdict, "WA");
    EXPECT_EQ(r.Points[1].Detail, "odd");
    // With a checker, a wrong answer carries the checker's words and no expected text.
    EXPECT_EQ(r.Points[1].Expected, "");
}

TEST(Judge, Stops) {
    tempDir d;
    for (int i = 1; i <= 4; i++) {
        d.put(std::to_string(i) + ".in", "");
        d.put(std::to_string(i) + ".out", "1");
    }
    // A feeder stop that answers true from its second question on: one sample, reported.
    std::atomic<int> asked{0};
    int calls = 0;
    // The first question gets 0 > 0, a no, and later ones a yes. One sample is started, and a
    // feeder stop lets it finish and be reported.
    auto r = evalSamples({.OnPoint = [&](const pointResult&) { calls++; }, .FeederStop = [&] { return asked++ > 0; },
                          .ExePath = buildProgram(sleepSrc), .Dir = d.path, .Index = {"1", "2", "3", "4"},
                          .TimeLimit = 5, .MemLimit = 256});
    ASSERT_EQ(r.Points.size(), 1u);
    EXPECT_EQ(r.Points[0].Verdict, "AC");
    EXPECT_EQ(calls, 1);
    // A run stop kills the running programs; their samples get no verdict.
    std::atomic<bool> stop{false};
    // By the time the flag flips, after 200 ms, endless programs are running, and their 60-second
    // limit is too far off to be what ends them.
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop = true;
    });
    r = evalSamples({.ExePath = buildProgram(spinSrc), .Dir = d.path, .Index = {"1", "2", "3", "4"}, .Threads = 2,
                     .TimeLimit = 60, .MemLimit = 256, .Stopped = [&] { return stop.load(); }});
    // The thread writes to a local variable, so it has to be joined before the test ends.
    t.join();
    // Neither the killed samples nor those not yet started leave a point.
    EXPECT_TRUE(r.Points.empty());
}

TEST(Judge, Settings) {
    // hardware_concurrency may return 0 when the number is unknown, so the default is held between
    // 1 and 8.
    unsigned cpus = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    struct tc {
        settingsTable s;
        int threads;
        double tl, ml;
    };
    // Thread counts are trimmed and may exceed the default's ceiling of 8, but 0, negative and
    // fractional ones fall back to the default. Limits are treated differently: text that is no
    // number gives the default, while -1 and 0 are passed on as they stand.
    for (const auto& c : {tc{{}, static_cast<int>(cpus), 1, 125}, tc{{{"threads", " 12 "}}, 12, 1, 125},
                          tc{{{"threads", "0"}, {"time_limit", "x"}}, static_cast<int>(cpus), 1, 125},
                          tc{{{"threads", "-3"}, {"time_limit", "-1"}, {"memory_limit", "0"}}, static_cast<int>(cpus), -1, 0},
                          tc{{{"threads", "2.5"}, {"time_limit", "0.5"}, {"memory_limit", "64"}}, static_cast<int>(cpus), 0.5, 64}}) {
        EXPECT_EQ(judgeThreads(c.s), c.threads);
        EXPECT_EQ(judgeLimits(c.s).TimeLimit, c.tl);
        EXPECT_EQ(judgeLimits(c.s).MemLimit, c.ml);
    }
    EXPECT_FALSE(fileIOFromProps({}, "p"));
    // The mode is recognised with blanks around it and in upper case, and the file names are built
    // from the given base name.
    auto io = fileIOFromProps({{"io_mode", " FILE "}}, "p");
    ASSERT_TRUE(io);
    EXPECT_EQ(io->In, "p.in");
    EXPECT_EQ(io->Out, "p.out");
    // The wide U+3000 blank goes as well, but only the two ends of the text are trimmed; between
    // lines CRLF merely becomes LF.
    EXPECT_EQ(normalizeOutput("\u3000 a\r\nb \r\n\r\n\t"), "a\nb");
    // A carriage return without a line feed is ordinary content.
    EXPECT_EQ(normalizeOutput("a\rb"), "a\rb");
    // The wording is matched in any case, and only under a positive memory limit: without one, a
    // failed allocation cannot be blamed on the limit.
    EXPECT_TRUE(memAllocFailed("Cannot Allocate Memory", 1));
    EXPECT_FALSE(memAllocFailed("out of memory", 0));
    EXPECT_FALSE(memAllocFailed("", 64));
}

TEST(Judge, Headless) {
    tempDir d;
    std::string dir = d.path + "/sum";
    fs::create_directories(dir + "/.mrw");
    project p{"Sum", dir};
    (void)writeFile(dir + "/.mrw/config", "time_limit=2\n");
    // Without registered samples the score is an explanation in place of a fraction.
    auto r = judgeProjectHeadless(p, nullptr);
    EXPECT_EQ(r.score(), "没有登记样例");
    EXPECT_FALSE(r.OK());
    for (int i = 1; i <= 5; i++) {
        (void)writeFile(dir + "/" + std::to_string(i) + ".in", std::to_string(i) + " 1\n");
        (void)writeFile(dir + "/" + std::to_string(i) + ".out", std::to_string(i + 1) + "\n");
    }
    (void)writeFile(dir + "/.mrw/samples", "1\n2\n3\n4\n5\n");
    EXPECT_EQ(judgeProjectHeadless(p, nullptr).ErrText, "找不到源码");
    (void)writeFile(dir + "/sum.cpp", "#include <cstdio>\nint main(){int a,b;scanf(\"%d%d\",&a,&b);printf(\"%d\\n\",a+b);}\n");
    // A stop that is already set takes effect before compiling, as the absent program shows.
    EXPECT_EQ(judgeProjectHeadless(p, [] { return true; }).ErrText, "已停止");
    EXPECT_FALSE(fs::exists(dir + "/sum.exe"));
    // Sample 5 loses its answer and becomes MISSING. OK still holds, because it tells that judging
    // went through, not that every sample passed.
    fs::remove(dir + "/5.out");
    r = judgeProjectHeadless(p, nullptr);
    EXPECT_TRUE(r.OK());
    EXPECT_EQ(r.score(), "4/5");
    // The earlier attempts, which ended before any sample ran, left no record.
    EXPECT_EQ(readHistory(p, 0).size(), 1u);
    (void)writeFile(dir + "/sum.cpp", "int main( {");
    EXPECT_EQ(judgeProjectHeadless(p, nullptr).ErrText, "编译失败");
    // A failed compile adds none either, so the count stays at 1.
    EXPECT_EQ(readHistory(p, 0).size(), 1u);
}
