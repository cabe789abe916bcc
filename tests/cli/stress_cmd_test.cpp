// mrw stress as a user runs it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/programs.hpp"
#include "support/run_mrw.hpp"

using namespace mrwtest;

namespace {

// Drives mrw stress end to end: makeTrio puts a generator, a brute-force program and a solution
// into folder t and makes it a project, then the tests run the command and check its output, its
// exit code and the files it leaves or removes. The generator keeps its count in t/round.txt,
// which outlives a run. The solution below is wrong for input 2 alone, so it fails in round 2 when
// that count starts from zero.
const char* const wrongInRound2 = R"(#include <cstdio>
int main() { int n; if (scanf("%d", &n) != 1) return 1; printf("%d\n", n == 2 ? 20 : n); })";

// The solution must be t.cpp because stress looks for a source named after the project, here the
// folder's name. A failed ASSERT leaves only this helper, and the calling test goes on.
void makeTrio(const sandbox& s, const std::string& solution, const char* brute = echoBrute) {
    s.write("t/gen.cpp", countingGen);
    s.write("t/brute.cpp", brute);
    s.write("t/t.cpp", solution);
    ASSERT_EQ(s.run({"init"}, {.cwd = "t"}).code, 0);
}

}  // namespace

TEST(StressCommand, TemplateTrioPasses) {
    sandbox s;
    s.mkdir("kit");
    ASSERT_EQ(s.run({"init", "-t", "stress"}, {.cwd = "kit"}).code, 0);
    auto r = s.run({"ss", "5"}, {.cwd = "kit"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // Progress is redrawn on one line, each step starting with a carriage return, so the captured
    // text holds all five steps in order.
    EXPECT_TRUE(r.out.starts_with("编译 gen.cpp ... ok\n编译 brute.cpp ... ok\n编译 kit.cpp ... ok\n"
                                  "对拍 5 轮... (Ctrl+C 中断)\n\r  1/5\r  2/5\r  3/5\r  4/5\r  5/5\n  耗时统计: gen "))
        << r.out;
    EXPECT_TRUE(r.out.ends_with("全部通过 (5/5)\n")) << r.out;
    // The built programs go when the run ends, but the .stress folder stays even when all rounds
    // pass.
    for (const char* gone : {"kit/gen.exe", "kit/brute.exe", "kit/kit.exe"}) EXPECT_FALSE(s.exists(gone)) << gone;
    EXPECT_TRUE(s.exists("kit/.stress"));
}

TEST(StressCommand, DefaultRoundsAndCounterexample) {
    sandbox s;
    makeTrio(s, echoBrute);
    auto r = s.run({"stress"}, {.cwd = "t"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("对拍 100 轮... (Ctrl+C 中断)\n"), std::string::npos);
    EXPECT_TRUE(r.out.ends_with("全部通过 (100/100)\n")) << r.out;

    s.write("t/t.cpp", wrongInRound2);
    // The 100 rounds above moved the generator's count past 2. Without this reset the solution
    // would never be given 2 and would pass.
    s.write("t/round.txt", "0");
    r = s.run({"ss", "50"}, {.cwd = "t"});
    EXPECT_EQ(r.code, 1);
    std::string dir = s.path("t/.stress");
    // The progress stops at 2 of 50: the first mismatch ends the run.
    EXPECT_NE(r.out.find("\r  2/50\n  耗时统计: "), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with("第 2 轮 WA（共发现 1 组反例，已保存到 " + dir + "）\n  已保存测试数据至 " + dir +
                                "\n    期望 2\n    实际 20\n"))
        << r.out;
    EXPECT_EQ(s.read("t/.stress/2.in"), "2\n");
    EXPECT_EQ(s.read("t/.stress/2.ans"), "2");
    // The solution prints 20 and a newline, but the saved output has no newline, while the input
    // above keeps its own.
    EXPECT_EQ(s.read("t/.stress/2.out"), "20");
    // Later rounds may already be running when round 2 fails; none of them may leave a
    // counterexample.
    EXPECT_FALSE(s.exists("t/.stress/3.in"));

    // Colours only on a terminal.
    s.write("t/round.txt", "0");
    r = s.run({"ss", "3"}, {.cwd = "t", .stdoutTty = true});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("\x1b[31m第 2 轮 WA\x1b[0m"), std::string::npos) << r.out;
}

TEST(StressCommand, RefusedStarts) {
    sandbox s;
    makeTrio(s, echoBrute);
    struct tc {
        std::vector<std::string> args;
        std::string err;
    };
    // Trailing text as in 2x is refused rather than read as 2, and 99999999999 does not fit a
    // 32-bit int.
    for (const auto& c : std::vector<tc>{{{"ss", "1", "2"}, "用法: mrw stress [轮数]\n"},
                                         {{"ss", "0"}, "轮数必须是正整数\n"},
                                         {{"ss", "-3"}, "轮数必须是正整数\n"},
                                         {{"ss", "2x"}, "轮数必须是正整数\n"},
                                         {{"ss", "99999999999"}, "轮数必须是正整数\n"}}) {
        auto r = s.run(c.args, {.cwd = "t"});
        EXPECT_EQ(r.code, 1) << c.args[1];
        EXPECT_EQ(r.err, c.err) << c.args[1];
    }
    // Removed files stay missing, so the order of this list matters: each error names the file
    // just removed although earlier ones are gone too, which holds only if t.cpp is looked for
    // first, then gen.cpp, then brute.cpp. Adding 2 skips the "t/".
    for (const char* missing : {"t/brute.cpp", "t/gen.cpp", "t/t.cpp"}) {
        std::remove(s.path(missing).c_str());
        auto r = s.run({"ss"}, {.cwd = "t"});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, std::string("未找到 ") + (missing + 2) + "\n");
    }
    auto r = s.run({"ss"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.starts_with("当前目录不属于任何项目")) << r.err;
}

TEST(StressCommand, CompileFailureAndRunError) {
    sandbox s;
    // An undeclared name stops the build at the third program. The compiler's message goes to
    // stdout, gen.exe, already built, is removed again, and .stress is not created.
    makeTrio(s, "int main() { return missing; }\n");
    auto r = s.run({"ss", "3"}, {.cwd = "t"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.starts_with("编译 gen.cpp ... ok\n编译 brute.cpp ... ok\n")) << r.out;
    EXPECT_NE(r.out.find("missing"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("error"), std::string::npos) << r.out;
    EXPECT_FALSE(s.exists("t/.stress"));
    EXPECT_FALSE(s.exists("t/gen.exe"));

    // This one compiles but exits with 3, which counts as a runtime error: it is reported on
    // stderr with its round, not as a WA.
    s.write("t/t.cpp", "int main() { return 3; }\n");
    r = s.run({"ss", "3"}, {.cwd = "t"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "第 1 轮: 项目程序运行时错误 (RE)\n");
}

TEST(StressCommand, CutOutputIsNeverEqual) {
    // The right answer, then blanks beyond the 128 MiB cap: equal text once normalised, but cut.
    const char* padded = R"(#include <cstdio>
#include <cstring>
int main() { int n; if (scanf("%d", &n) != 1) return 1; printf("%d\n", n);
  static char blanks[1 << 20]; memset(blanks, ' ', sizeof blanks);
  for (int i = 0; i < 129; i++) fwrite(blanks, 1, sizeof blanks, stdout); })";
    sandbox s;
    makeTrio(s, padded);
    // 129 blocks of 1 MiB follow the answer, one more than the cap holds. Both sides then show 1,
    // so the last line of the output is what explains the WA.
    auto r = s.run({"ss", "3"}, {.cwd = "t"});
    EXPECT_EQ(r.code, 1) << r.err;
    std::string dir = s.path("t/.stress");
    EXPECT_TRUE(r.out.ends_with("第 1 轮 WA（共发现 1 组反例，已保存到 " + dir + "）\n  已保存测试数据至 " + dir +
                                "\n    期望 1\n    实际 1\n  项目程序的输出超过 128.0MB，已截断（截断的输出不算相同）\n"))
        << r.out.substr(0, 2000);
}

// Forks by hand instead of using s.run, because it has to read the output while mrw runs and needs
// its process id for the signal. The brute program sleeps 300 seconds in round 3, so it can only
// be gone in time if mrw ended it.
TEST(StressCommand, InterruptEndsEveryProgram) {
    sandbox s;
    const char* sleepyBrute = R"(#include <cstdio>
#include <unistd.h>
int main() { int n; if (scanf("%d", &n) != 1) return 1;
  if (n == 3) { fclose(fopen("brute-started", "w")); sleep(300); } printf("%d\n", n); })";
    makeTrio(s, echoBrute, sleepyBrute);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", s.home().c_str(), 1);
        if (chdir(s.path("t").c_str()) != 0) _exit(127);
        dup2(out[1], 1);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 2);
        // Replaces the forked child, so pid is mrw itself and the signal reaches it directly.
        execl(mrwBinary().c_str(), "mrw", "stress", "10", nullptr);
        _exit(127);
    }
    // The parent must give up its write end, or the reading loop after the signal would never see
    // end of file.
    close(out[1]);
    std::string brute = s.path("t/brute.exe");
    // Rounds run ahead of the one shown: interrupt once round 3 is both shown and under way.
    std::string text;
    char buf[4096];
    // At most 2400 waits of 50 ms, about two minutes, so a run that never gets to round 3 fails
    // the asserts below instead of hanging.
    for (int i = 0; i < 2400 && !(text.find("\r  3/10") != std::string::npos && s.exists("t/brute-started")); i++) {
        pollfd ready{out[0], POLLIN, 0};
        if (poll(&ready, 1, 50) > 0) {
            ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<size_t>(n));
        }
    }
    ASSERT_TRUE(s.exists("t/brute-started"));
    ASSERT_NE(text.find("\r  3/10"), std::string::npos) << text;
    kill(pid, SIGINT);
    // Reads to end of file before waiting: mrw could otherwise block on a full pipe and never
    // exit.
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    // 128 plus SIGINT's number 2. mrw handles the signal and exits by itself, which lets it print
    // the timings and remove its programs.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_NE(text.find("\r  3/10\n  耗时统计: gen "), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("对拍被中断\n")) << text;
    // Ended processes may take a moment to disappear, so this allows up to 100 waits of 20 ms, two
    // seconds in all.
    for (int i = 0; i < 100 && !processesWith(brute).empty(); i++) usleep(20000);
    EXPECT_TRUE(processesWith(brute).empty());
    EXPECT_FALSE(s.exists("t/brute.exe"));
    EXPECT_FALSE(s.exists("t/t.exe"));
}
