// Measured runs of real programs built with g++: output, limits, ends, figures and clean-up.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

#include "judging/measure.hpp"
#include "platform/process.hpp"
#include "support/programs.hpp"
#include "support/run_mrw.hpp"

using namespace mrw;
using mrwtest::buildProgram;

using mrwtest::mallocSrc;
using mrwtest::staticSrc;
using mrwtest::vectorSrc;

namespace {

// Writes "done" only after reading to the end of its input, so that word shows the input was
// complete and properly closed.
const char* echoSrc = R"(#include <cstdio>
int main() {
    static char buf[1 << 16];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, stdin)) > 0) fwrite(buf, 1, n, stdout);
    fputs("done", stderr);
})";

// The volatile counter keeps the endless loop from being optimized away.
const char* spinSrc = R"(int main() { volatile unsigned long x = 0; for (;;) x++; })";

// Prints without end and as fast as it can, so the reader has to enforce the time limit while
// output keeps coming.
const char* spewSrc = R"(#include <cstdio>
#include <cstring>
int main() {
    static char buf[1 << 16];
    memset(buf, 'y', sizeof buf);
    for (;;) fwrite(buf, 1, sizeof buf, stdout);
})";

// 200 MiB of output, then a normal end: the capture must stop at its cap.
const char* bigOutSrc = R"(#include <cstdio>
#include <cstring>
int main() {
    static char buf[1 << 20];
    for (int i = 0; i < 200; i++) { memset(buf, 'a' + i % 26, sizeof buf); fwrite(buf, 1, sizeof buf, stdout); }
    for (int i = 0; i < 3; i++) fwrite(buf, 1, sizeof buf, stderr);
})";

// The depth comes from the input. Each level holds 1000 bytes and uses them again after the inner
// call, so the frames really pile up; each adds zero to the result.
const char* recurseSrc = R"(#include <cstdio>
int depth(int n) { volatile char pad[1000]; pad[0] = (char)n; if (n == 0) return 0; return depth(n - 1) + pad[0] - (char)n; }
int main() { int n; if (scanf("%d", &n) != 1) return 2; printf("%d\n", depth(n)); })";

// The number read picks the end: 1 is an exit code, 2 to 4 are deaths by different signals, and 0
// is a clean end.
const char* exitSrc = R"(#include <cstdio>
#include <cstdlib>
#include <csignal>
int main() {
    int how = 0;
    if (scanf("%d", &how) != 1) return 2;
    if (how == 1) return 3;
    if (how == 2) *(volatile int*)nullptr = 1;
    if (how == 3) abort();
    if (how == 4) raise(SIGFPE);
    return 0;
})";

// Leaves a sleeping child behind (in its group, or in a session of its own) and exits; with "2" the child
// first kills the program's parent, the helper that started it.
const char* orphanSrc = R"(#include <cstdio>
#include <signal.h>
#include <unistd.h>
int main() {
    int how = 0;
    if (scanf("%d", &how) != 1) return 2;
    int p[2];
    if (pipe(p) != 0) return 3;
    pid_t helper = getppid();
    pid_t pid = fork();
    if (pid == 0) {
        if (how) setsid();
        if (how == 2) kill(helper, SIGKILL);
        close(p[1]);
        sleep(1000);
        return 0;
    }
    close(p[1]);
    char c;
    if (read(p[0], &c, 1) != 0) return 4;  // the child is under way
    puts("forked");
    return 0;
})";

// Fills 100 MiB so that all its pages are really in memory, then reads one byte from each page.
// Printing the sum keeps the compiler from removing the block and the writes.
const char* touchSrc = R"(#include <cstdio>
#include <cstdlib>
#include <cstring>
int main() {
    size_t n = 100u << 20;
    char* p = (char*)malloc(n);
    memset(p, 7, n);
    long sum = 0;
    for (size_t i = 0; i < n; i += 4096) sum += ((volatile char*)p)[i];
    printf("%ld\n", sum);
})";

const char* trivialSrc = R"(int main() { return 0; })";

// Lists its open descriptors (the one it lists through excluded).
const char* fdsSrc = R"(#include <dirent.h>
#include <cstdio>
#include <cstdlib>
int main() {
    DIR* d = opendir("/proc/self/fd");
    int self = dirfd(d);
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.' || atoi(e->d_name) == self) continue;
        printf("%s ", e->d_name);
    }
})";

// File I/O: copies a.in to a.out in upper case; tells on standard error where it ran and what else was there.
const char* fileIOSrc = R"(#include <cctype>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <unistd.h>
int main() {
    FILE* in = fopen("a.in", "r");
    FILE* out = fopen("a.out", "w");
    if (!in || !out) return 4;
    int c;
    while ((c = fgetc(in)) != EOF) fputc(toupper(c), out);
    int others = 0;
    DIR* d = opendir(".");
    while (dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (strcmp(n, ".") && strcmp(n, "..") && strcmp(n, "a.in") && strcmp(n, "a.out")) others++;
    }
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return 5;
    fprintf(stderr, "%.8s %d", strrchr(cwd, '/') + 1, others);
})";

struct runDir {
    mrwtest::sandbox box;
    // Each call overwrites the same input.txt, so a folder holds the input of one run at a time.
    std::string input(const std::string& text) const {
        box.write("input.txt", text);
        return box.path("input.txt");
    }
    std::string dir() const { return box.work(); }
};

// Puts the arguments in an order that suits the tests, with stop predicate and file I/O left out
// by default. The input is written to disk before the run starts.
measuredRun run(const std::string& exe, const runDir& d, const std::string& input, double timeLimit,
                double memLimit, const stopFn& stop = nullptr, const std::optional<fileIO>& fio = std::nullopt) {
    return runMeasuredStopped(exe, d.input(input), d.dir(), stop, fio, timeLimit, memLimit);
}

}  // namespace

TEST(MeasuredRun, CapturesOutputOfANormalEnd) {
    // While the program echoes, it blocks as soon as either pipe is full, so the judge has to feed
    // and drain at the same time.
    std::string big(48 << 20, 'x');  // far beyond a pipe's buffer both ways: must not deadlock
    // The step is one more than 4096, so the marked bytes drift against block borders and a lost,
    // doubled or swapped block cannot look the same.
    for (size_t i = 0; i < big.size(); i += 4097) big[i] = static_cast<char>('a' + i % 26);
    struct tc {
        std::string input;
        double memLimit;
    };
    for (const tc& c : std::vector<tc>{{"hello\nworld\n", 0}, {"", 64}, {big, 256}}) {
        runDir d;
        measuredRun r = run(buildProgram(echoSrc), d, c.input, 30, c.memLimit);
        // The text after << is evaluated only when the check fails, so Err is not dereferenced on
        // a good run.
        EXPECT_FALSE(r.Err) << r.Err->Message;
        EXPECT_EQ(r.Stdout.size(), c.input.size());
        // Compared inside EXPECT_TRUE so that a failure does not print 48 MiB twice.
        EXPECT_TRUE(r.Stdout == c.input);
        EXPECT_EQ(r.Stderr, "done");
        EXPECT_FALSE(r.TimedOut || r.Stopped || r.LimitHit || r.StdoutTruncated);
        EXPECT_TRUE(r.MemOK);
    }
}

TEST(MeasuredRun, TimeLimitKillsEndlessPrograms) {
    struct tc {
        const char* src;
        double limit;
        bool prints;
    };
    // The last row's limit of 0 means no time at all, unlike a memory limit of 0, which means
    // none.
    for (const tc& c : std::vector<tc>{{spinSrc, 0.3, false}, {spewSrc, 0.5, true}, {spinSrc, 0, false}}) {
        runDir d;
        measuredRun r = run(buildProgram(c.src), d, "", c.limit, 0);
        EXPECT_TRUE(r.TimedOut);
        EXPECT_FALSE(r.Stopped);
        ASSERT_TRUE(r.Err);
        // A program killed for its time ends with the same text as one that was stopped; only the
        // flags tell the two apart.
        EXPECT_EQ(r.Err->Message, "signal: killed");
        EXPECT_GE(r.WallMS, static_cast<int64_t>(c.limit * 1000));
        EXPECT_LE(r.Stdout.size(), runOutputCap);
        if (c.prints) {
            EXPECT_GT(r.Stdout.size(), 0u);
        }
        // The endless writer may or may not reach the cap in half a second. If the flag is set,
        // the capture has to be full to the last byte.
        if (r.StdoutTruncated) {
            EXPECT_EQ(r.Stdout.size(), runOutputCap);
        }
    }
}

TEST(MeasuredRun, OutputIsCappedAndMarked) {
    runDir d;
    measuredRun r = run(buildProgram(bigOutSrc), d, "", 60, 0);
    // Past the cap the output is still drained and dropped. If reading ceased instead, the program
    // would block on a full pipe and run into its time limit.
    EXPECT_FALSE(r.Err);
    EXPECT_TRUE(r.StdoutTruncated);
    ASSERT_EQ(r.Stdout.size(), runOutputCap);
    // Block number n is filled with the letter at n % 26, so samples from the capture show that
    // its start was kept and nothing shifted. Block 31, for example, holds 'f', since 31 % 26 is
    // 5.
    for (size_t mib : {0, 5, 31, 127})
        EXPECT_EQ(r.Stdout[mib << 20], static_cast<char>('a' + mib % 26)) << mib;
    EXPECT_EQ(r.Stdout[runOutputCap - 1], static_cast<char>('a' + 127 % 26));
    EXPECT_TRUE(r.StderrTruncated);
    // Standard error has a smaller cap of its own, below the 3 MiB written here.
    EXPECT_EQ(r.Stderr.size(), textCap);
}

TEST(SyncBuffer, KeepsEverythingUpToItsCap) {
    struct tc {
        size_t cap, writers, piece, times;
        bool truncated;
    };
    // 100 pieces of 10 fill a cap of 1000 exactly, which is not yet truncation; one piece more is.
    // The last row's 8 * 70000 * 100 bytes, 56 million, stay below the output cap.
    for (const tc& c : std::vector<tc>{{1000, 1, 10, 100, false}, {1000, 1, 10, 101, true}, {textCap, 8, 3000, 400, true},
                                       {runOutputCap, 8, 70000, 100, false}}) {
        syncBuffer b(c.cap);
        std::vector<std::thread> ts;
        for (size_t w = 0; w < c.writers; w++)
            ts.emplace_back([&, w] {
                // A letter for each writer, so a mixed piece gives itself away.
                std::string piece(c.piece, static_cast<char>('a' + w));
                // Write reports the full size even when bytes are dropped, so a writer cannot
                // mistake a full buffer for an error.
                for (size_t i = 0; i < c.times; i++) EXPECT_EQ(b.Write(piece), piece.size());
            });
        for (auto& t : ts) t.join();
        std::string all = b.String();
        EXPECT_EQ(all.size(), std::min(c.cap, c.writers * c.piece * c.times));
        EXPECT_EQ(b.Truncated(), c.truncated);
        // Pieces never interleave inside one Write.
        size_t mixed = 0;
        // Whole pieces of equal size keep each start at a multiple of the piece size. The last one
        // may be cut by the cap, and substr then returns just the rest.
        for (size_t i = 0; i < all.size(); i += c.piece)
            if (std::string_view(all).substr(i, c.piece).find_first_not_of(all[i]) != std::string_view::npos) mixed++;
        EXPECT_EQ(mixed, 0u);
    }
}

TEST(MeasuredRun, MemoryLimitEndsGreedyPrograms) {
    struct tc {
        const char* name;
        const char* src;
        bool limitHit;
        const char* stderrHas;
        double minPeak;
    };
    // Only ends at or above the limit set LimitHit. The vector fails earlier, when one large
    // request is refused, and is known by its message instead.
    const std::vector<tc> cases{
        {"vector", vectorSrc, false, "bad_alloc", 100},  // doubling fails while the peak is still well below
        {"malloc", mallocSrc, true, "", 255},            // unchecked NULL after small steps: the peak is at the limit
        {"static", staticSrc, true, "", 600},            // the image itself exceeds the limit
    };
    for (const tc& c : cases) {
        SCOPED_TRACE(c.name);
        runDir d;
        measuredRun r = run(buildProgram(c.src), d, "0", 30, 256);
        EXPECT_FALSE(r.TimedOut);
        EXPECT_EQ(r.Stdout, "");
        ASSERT_TRUE(r.Err);
        EXPECT_EQ(r.LimitHit, c.limitHit) << r.MemMB;
        // Searching for an empty text succeeds at position 0, so rows without a text demand
        // nothing here.
        EXPECT_NE(r.Stderr.find(c.stderrHas), std::string::npos) << r.Stderr;
        EXPECT_TRUE(r.MemOK);
        // The static array's peak is the size of its image, so the figure may lie well above the
        // 256 MB limit.
        EXPECT_GE(r.MemMB, c.minPeak);
    }
}

TEST(MeasuredRun, DeepRecursionFitsInsideTheMemoryLimit) {
    runDir d;
    measuredRun r = run(buildProgram(recurseSrc), d, "120000", 30, 256);  // about 120 MiB of stack
    EXPECT_FALSE(r.Err) << r.Err->Message << r.Stderr;
    EXPECT_EQ(r.Stdout, "0\n");
    EXPECT_FALSE(r.LimitHit);
    // Shows that the stack was really used and is counted as memory; the limit therefore covers it
    // too.
    EXPECT_GT(r.MemMB, 100.0);
}

TEST(MeasuredRun, AbnormalEndsGiveExitErrors) {
    struct tc {
        const char* input;
        const char* err;  // nullptr: a clean end
    };
    // The texts follow from how the process ended: an exit code gives a number, a signal gives its
    // name.
    const std::vector<tc> cases{{"0", nullptr},
                                {"1", "exit status 3"},
                                {"2", "signal: segmentation fault"},
                                {"3", "signal: aborted"},
                                {"4", "signal: floating point exception"}};
    std::string exe = buildProgram(exitSrc);
    for (const tc& c : cases) {
        runDir d;
        measuredRun r = run(exe, d, c.input, 30, 64);
        if (!c.err) {
            EXPECT_FALSE(r.Err);
        } else {
            ASSERT_TRUE(r.Err) << c.input;
            EXPECT_EQ(r.Err->Message, c.err);
        }
        // A crash under a memory limit must not be taken for the limit itself.
        EXPECT_FALSE(r.TimedOut || r.Stopped || r.LimitHit);
    }
}

TEST(MeasuredRun, ExitStatusTexts) {
    struct tc {
        long long code;
        const char* text;
    };
    // Codes up to 65535 are written in decimal; from 65536 on they appear in lower-case
    // hexadecimal.
    for (const tc& c : std::vector<tc>{{1, "exit status 1"},
                                       {255, "exit status 255"},
                                       {65535, "exit status 65535"},
                                       {65536, "exit status 0x10000"},
                                       {0xC0000005LL, "exit status 0xc0000005"}})
        EXPECT_EQ(platform::exitStatusText(c.code), c.text);
}

TEST(MeasuredRun, NothingOutlivesTheRun) {
    // With and without a memory limit, a child in the program's group or in a session of its own, and one
    // that kills the helper first. The programs' command lines name the program, so none may be left.
    struct tc {
        const char* how;
        double memLimit;
    };
    std::string exe = buildProgram(orphanSrc);
    // The number is the program's input: 0 leaves the child in the program's group, 1 moves it to
    // a session of its own, where a signal to the group would miss it, and 2 also kills the
    // helper.
    for (const tc& c : std::vector<tc>{{"0", 0}, {"0", 64}, {"1", 0}, {"1", 64}, {"2", 0}, {"2", 64}}) {
        SCOPED_TRACE(c.how);
        runDir d;
        measuredRun r = run(exe, d, c.how, 20, c.memLimit);
        EXPECT_FALSE(r.TimedOut);  // the sleeping child holds standard output, yet the run ends with the program
        // If the program can reach its helper, the helper dies first and the run's result is not
        // fixed. Then only the clean-up is checked.
        if (std::string(c.how) != "2" || platform::runsHaveOwnPidSpace()) {
            // A program cannot reach a helper that is the first process of its own process-id space.
            EXPECT_FALSE(r.Err) << r.Err->Message;
            EXPECT_EQ(r.Stdout, "forked\n");
        }
        EXPECT_TRUE(mrwtest::processesWith(exe).empty());
    }
}

TEST(MeasuredRun, ProgramsDieWithTheJudge) {
    // Starts a child in a session of its own, tells it has, then waits forever.
    const char* src = R"(#include <cstdio>
#include <unistd.h>
int main() {
    pid_t c = fork();
    if (c == 0) { setsid(); for (;;) pause(); }
    fclose(fopen("started", "w"));
    for (;;) pause();
})";
    std::string exe = buildProgram(src);
    runDir d;
    // Written before the fork, so the child needs nothing but the run itself.
    std::string in = d.input("");
    // The forked child plays the judge, so it can be killed without ending the test.
    pid_t judge = fork();
    if (judge == 0) {
        runMeasuredStopped(exe, in, d.dir(), nullptr, std::nullopt, 600, 0);
        // Leaves without returning into the test framework; otherwise the child would carry on
        // with the remaining tests.
        _exit(0);
    }
    ASSERT_GT(judge, 0);
    // Polls every 10 ms for up to 30 seconds and gives the last answer, so a slow machine only
    // takes longer.
    auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 3000 && !done(); i++) usleep(10000);
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return d.box.exists("started"); }));
    // The program and its forked child. Without this count, the later check for none could pass
    // because nothing was ever found.
    EXPECT_EQ(mrwtest::processesWith(exe).size(), 2u);
    // SIGKILL cannot be caught, so the judge gets no chance to clean up; the programs have to go
    // without its help.
    kill(judge, SIGKILL);
    waitpid(judge, nullptr, 0);
    // Their end follows the judge's death with some delay, hence the polling.
    EXPECT_TRUE(waitFor([&] { return mrwtest::processesWith(exe).empty(); }));
}

TEST(MeasuredRun, StopPredicateEndsTheRun) {
    runDir d;
    std::atomic<int> asked{0};
    // Two times no, then yes: the run goes on until the predicate agrees, and the count of 3 shows
    // that it is not asked again.
    measuredRun r = run(buildProgram(spinSrc), d, "", 60, 0, [&] { return ++asked >= 3; });
    EXPECT_TRUE(r.Stopped);
    EXPECT_FALSE(r.TimedOut);
    EXPECT_EQ(asked.load(), 3);
    ASSERT_TRUE(r.Err);
    EXPECT_EQ(r.Err->Message, "signal: killed");
}

TEST(MeasuredRun, KillRunningJobsEndsEveryRun) {
    std::string exe = buildProgram(spinSrc);
    std::vector<std::future<measuredRun>> runs;
    std::vector<std::unique_ptr<runDir>> dirs;
    for (int i = 0; i < 4; i++) {
        dirs.push_back(std::make_unique<runDir>());
        // The paths are taken here and captured by value, so a run does not touch the growing list
        // of folders.
        std::string in = dirs.back()->input("");
        std::string dir = dirs.back()->dir();
        // The launch policy matters: a deferred task would never become ready in the wait below,
        // and the loop would not end.
        runs.push_back(std::async(std::launch::async,
                                  [=] { return runMeasuredStopped(exe, in, dir, nullptr, std::nullopt, 120, 0); }));
    }
    // The kill is repeated every 20 ms because a run that has not started its program yet would
    // escape a single call.
    for (auto& f : runs) {
        while (f.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) platform::killRunningJobs();
        measuredRun r = f.get();
        EXPECT_FALSE(r.TimedOut);
        ASSERT_TRUE(r.Err);
        EXPECT_EQ(r.Err->Message, "signal: killed");
    }
}

// Runs are handed to one helper server; when it is gone, the runs go on through a new one.
TEST(MeasuredRun, RunsOutliveTheirServer) {
    std::string exe = buildProgram(echoSrc);
    // Lists the helper servers started by this very process. Other test processes may have servers
    // of their own, so the parent id is compared.
    auto ownServers = [] {
        std::vector<int> out;
        for (int pid : mrwtest::processesWith("--serve")) {
            std::string stat;
            if (FILE* f = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r")) {
                char buf[512];
                size_t n = fread(buf, 1, sizeof buf - 1, f);
                fclose(f);
                stat.assign(buf, n);
            }
            // The second field of stat is the command name in brackets, which may itself hold
            // blanks or brackets. Reading resumes behind the last closing one.
            size_t close = stat.rfind(')');
            int ppid = 0;
            // Skips the one-letter state and reads the parent id. If the process has vanished
            // meanwhile, the text is empty and it is left out.
            if (close != std::string::npos && sscanf(stat.c_str() + close + 1, " %*c %d", &ppid) == 1 && ppid == getpid())
                out.push_back(pid);
        }
        return out;
    };
    for (int round = 0; round < 3; round++) {
        runDir d;
        measuredRun r = run(exe, d, "ping", 20, 0);
        EXPECT_FALSE(r.Err) << round;
        EXPECT_EQ(r.Stdout, "ping") << round;
        std::vector<int> servers = ownServers();
        // One server after each round: the killed one was replaced, and by no more than one.
        ASSERT_EQ(servers.size(), 1u) << round;
        kill(servers[0], SIGKILL);
        // Reaps the killed server, so the next round does not find it as a zombie child.
        waitpid(servers[0], nullptr, 0);
    }
}

TEST(MeasuredRun, ParallelRunsSeeOnlyTheirOwnStreams) {
    std::string exe = buildProgram(fdsSrc);
    std::vector<std::thread> workers;
    // Sized in advance so that each worker writes to an element of its own and no lock is needed.
    std::vector<std::string> seen(16);
    for (size_t i = 0; i < seen.size(); i++)
        workers.emplace_back([&, i] {
            runDir d;
            // Runs with and without a memory limit are mixed.
            seen[i] = run(exe, d, "", 30, i % 2 ? 64 : 0).Stdout;
        });
    for (auto& w : workers) w.join();
    // Any other number would be a descriptor inherited from the judge or from a run started at the
    // same moment. Such a copy could hold another run's pipe open.
    for (const auto& s : seen) EXPECT_EQ(s, "0 1 2 ");
}

TEST(MeasuredRun, FileIOModeRunsInATemporaryFolder) {
    runDir d;
    measuredRun r = run(buildProgram(fileIOSrc), d, "abc\n", 30, 64, nullptr, fileIO{"a.in", "a.out"});
    EXPECT_FALSE(r.Err) << r.Err->Message;
    // The content of the output file takes the place of standard output.
    EXPECT_EQ(r.Stdout, "ABC\n");
    // The first eight characters of the folder's name, then the number of files besides the two
    // known ones: the program starts in a folder of its own with nothing else in it.
    EXPECT_EQ(r.Stderr, ".mrw-io- 0");
    for (const auto& e : std::filesystem::directory_iterator(d.dir()))
        EXPECT_FALSE(e.path().filename().string().starts_with(".mrw-")) << e.path();
}

// Leaves a link to the folder named in its input, a link to a file there and a locked folder behind.
const char* litterSrc = R"(#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
int main() {
    char where[4096] = {0};
    FILE* in = fopen("a.in", "r");
    if (!in || fscanf(in, "%4095s", where) != 1) return 4;
    if (symlink(where, "to-folder") || symlink((std::string(where) + "/keep.txt").c_str(), "to-file")) return 5;
    if (mkdir("locked", 0755) || mkdir("locked/inner", 0755)) return 6;
    if (symlink(where, "locked/inner/back")) return 7;
    FILE* f = fopen("locked/inner/f", "w");
    if (!f) return 8;
    fclose(f);
    chmod("locked/inner", 0);
    chmod("locked", 0500);
    FILE* out = fopen("a.out", "w");
    if (!out) return 9;
    fputs("ok\n", out);
    fclose(out);
})";

TEST(MeasuredRun, FileIOFolderGoesWithoutTouchingWhatLinksPointTo) {
    runDir d;
    std::string outside = d.box.root() + "/outside";
    d.box.write(outside + "/keep.txt", "precious");
    // The program learns the outside folder from its input, which it finds in a.in.
    measuredRun r = run(buildProgram(litterSrc), d, outside + "\n", 30, 64, nullptr, fileIO{"a.in", "a.out"});
    ASSERT_FALSE(r.Err) << r.Err->Message;
    EXPECT_EQ(r.Stdout, "ok\n");
    // A clean-up that followed the links would have deleted this file.
    EXPECT_EQ(d.box.read(outside + "/keep.txt"), "precious");
    // The locked folders have to go as well, although their modes forbid changing what they
    // contain.
    for (const auto& e : std::filesystem::directory_iterator(d.dir()))
        EXPECT_FALSE(e.path().filename().string().starts_with(".mrw-")) << e.path();
}

// The output file is a regular file of its own inside the run's folder: a link (to a file outside, or to
// a descriptor), a hard link, a FIFO, or a folder put in the run folder's place all count as no output.
TEST(MeasuredRun, FileIOOutputIsNeverReadThroughALink) {
    // The shared beginning leaves main open; each case adds its own statements, and the closing
    // brace follows when the source is put together.
    const std::string head = R"(#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
int main() {
    char where[4096] = {0};
    FILE* in = fopen("a.in", "r");
    if (!in || fscanf(in, "%4095s", where) != 1) return 4;
    std::string outside = where;
)";
    // The last one's own output is read from its own folder, wherever it went.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"to a file outside", R"(return symlink((outside + "/a.out").c_str(), "a.out");)"},
        {"to a descriptor", R"(return symlink("/proc/self/fd/3", "a.out");)"},
        {"through a linked folder", R"(if (symlink(where, "sub")) return 5; return 0;)"},
        {"a hard link", R"(FILE* f = fopen("real", "w"); fputs("secret\n", f); fclose(f); return link("real", "a.out");)"},
        {"a FIFO", R"(return mkfifo("a.out", 0600);)"},
        {"the folder replaced", R"(char cwd[4096]; if (!getcwd(cwd, sizeof cwd)) return 5;
            std::string me = cwd, moved = me + "-moved";
            FILE* f = fopen("a.out", "w"); fputs("mine\n", f); fclose(f);
            if (rename(me.c_str(), moved.c_str())) return 6;
            return symlink(where, me.c_str());)"},
    };
    runDir d;
    std::string outside = d.box.root() + "/outside";
    // If the output were read through a link, this text would turn up in Stdout.
    d.box.write(outside + "/a.out", "secret\n");
    for (const auto& [what, body] : cases) {
        SCOPED_TRACE(what);
        std::string exe = buildProgram(head + body + "\n}\n");
        // In this case the file name itself is harmless and the folder before it is the link, so
        // every part of the path matters.
        fileIO names{"a.in", what == "through a linked folder" ? "sub/a.out" : "a.out"};
        measuredRun r = run(exe, d, outside + "\n", 30, 64, nullptr, names);
        // Each body returns 0 only when its link, FIFO or folder was really made, so an error here
        // means that the case was not set up.
        ASSERT_FALSE(r.Err) << r.Err->Message;
        bool replaced = what == "the folder replaced";
        // Replacing the folder's name does not change which folder the run belongs to, so the
        // program's own a.out is still the one read.
        EXPECT_EQ(r.Stdout, replaced ? "mine\n" : "");
        if (!replaced) EXPECT_NE(r.Stderr.find("程序未写出 " + names.Out), std::string::npos) << r.Stderr;
        EXPECT_EQ(d.box.read(outside + "/a.out"), "secret\n");
    }
}

TEST(MeasuredRun, FileIOModeReportsAMissingOutputFile) {
    runDir d;
    measuredRun r = run(buildProgram(echoSrc), d, "abc", 30, 0, nullptr, fileIO{"x.in", "x.out"});
    EXPECT_FALSE(r.Err);
    EXPECT_EQ(r.Stdout, "");  // nothing on standard input in file-I/O mode
    // The note begins on a new line although "done" has no line break of its own.
    EXPECT_EQ(r.Stderr, "done\n[mrw] 程序未写出 x.out");
}

TEST(MeasuredRun, FileIONamesMustStayInside) {
    std::string exe = buildProgram(fileIOSrc);
    // An absolute path, a step upwards, a path that climbs out only after entering a folder, and a
    // name with a drive letter.
    for (const fileIO& f : std::vector<fileIO>{{"/tmp/a.in", "a.out"}, {"a.in", "../a.out"}, {"x/../../a.in", "a.out"},
                                               {"a.in", "C:a.out"}}) {
        runDir d;
        measuredRun r = run(exe, d, "abc", 30, 0, nullptr, f);
        ASSERT_TRUE(r.Err) << f.In << " " << f.Out;
        // No time and no memory figure: the names are refused before the program starts.
        EXPECT_EQ(r.WallMS, 0);
        EXPECT_FALSE(r.MemOK);
        EXPECT_FALSE(std::filesystem::exists(d.box.path("../a.out")));
        for (const auto& e : std::filesystem::directory_iterator(d.dir()))
            EXPECT_FALSE(e.path().filename().string().starts_with(".mrw-")) << e.path();
    }
}

TEST(MeasuredRun, SetUpFailuresSetOnlyTheError) {
    runDir d;
    struct tc {
        std::string program, input;
    };
    // First the program is missing, then the input file; each time the other one is in order.
    for (const tc& c : std::vector<tc>{{d.box.path("missing.exe"), d.input("")},
                                       {buildProgram(trivialSrc), d.box.path("no-such-input")}}) {
        measuredRun r = runMeasuredStopped(c.program, c.input, d.dir(), nullptr, std::nullopt, 1, 64);
        ASSERT_TRUE(r.Err);
        // A run that never began leaves the figures at zero, and the flags must not suggest a time
        // or memory verdict.
        EXPECT_EQ(r.WallMS, 0);
        EXPECT_FALSE(r.MemOK || r.TimedOut || r.LimitHit);
        EXPECT_EQ(r.MemMB, 0);
    }
}

TEST(MeasuredRun, TinyMemoryLimitCountsAsHit) {
    runDir d;
    measuredRun r = run(buildProgram(trivialSrc), d, "", 30, 1);
    // Even an empty program needs more than 1 MB just to be loaded.
    EXPECT_TRUE(r.LimitHit);
}

TEST(MeasuredRun, PeakMemoryIsTheProgramsOwn) {
    // The judging process holds 300 MiB of its own; none of it may show in a program's figures.
    size_t held = size_t{300} << 20;
    void* block = mmap(nullptr, held, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    // Writing to the block brings its pages into memory; merely mapped pages would not count
    // towards this process's peak.
    memset(block, 1, held);
    struct tc {
        const char* src;
        double memLimit, low, high;
    };
    // An empty program stays below 4 MB. The other touches 100 MiB and may show at most a few more
    // for its own start. Both are measured with and without a limit.
    for (const tc& c : std::vector<tc>{{trivialSrc, 0, 0, 4}, {trivialSrc, 256, 0, 4}, {touchSrc, 0, 100, 106},
                                       {touchSrc, 256, 100, 106}}) {
        runDir d;
        measuredRun r = run(buildProgram(c.src), d, "", 30, c.memLimit);
        EXPECT_FALSE(r.Err);
        ASSERT_TRUE(r.MemOK);
        EXPECT_GE(r.MemMB, c.low);
        EXPECT_LT(r.MemMB, c.high);
        EXPECT_FALSE(r.LimitHit);
    }
    // Given back so that the tests that follow do not carry the extra memory.
    munmap(block, held);
}

TEST(MeasuredRun, ProcShowsTheProgramItself) {
    // Its own id as it knows it, as /proc/self names it, and what /proc/<id> says of it.
    const char* src = R"(#include <cstdio>
#include <cstdlib>
#include <unistd.h>
int main() {
    char self[32] = {0}, path[64], stat[512] = {0};
    if (readlink("/proc/self", self, sizeof self - 1) <= 0) return 2;
    snprintf(path, sizeof path, "/proc/%d/stat", (int)getpid());
    FILE* f = fopen(path, "r");
    if (!f || !fgets(stat, sizeof stat, f)) return 3;
    printf("%d %d %d\n", (int)getpid(), atoi(self), atoi(stat));
})";
    runDir d;
    measuredRun r = run(buildProgram(src), d, "", 30, 64);
    ASSERT_FALSE(r.Err) << r.Err->Message;
    int a = 0, b = 0, c = 0;
    ASSERT_EQ(sscanf(r.Stdout.c_str(), "%d %d %d", &a, &b, &c), 3) << r.Stdout;
    // If /proc belonged to a different process-id space, /proc/self would name another number than
    // getpid.
    EXPECT_EQ(a, b);
    // The entry found under the program's own id must also describe that process and not an outer
    // one with the same number.
    EXPECT_EQ(a, c);
}
