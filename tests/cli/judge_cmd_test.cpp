// judge, run, debug and edit as a user runs them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/programs.hpp"
#include "support/run_mrw.hpp"

using namespace mrwtest;
namespace fs = std::filesystem;

namespace {

const char* sumSrc = "#include <cstdio>\nint main(){long long a,b;if(scanf(\"%lld %lld\",&a,&b)!=2)return 1;"
                     "printf(\"%lld\\n\",a+b);}\n";

// A project "sum" with samples 1, 2 and 10, all right for sumSrc.
void makeProject(const sandbox& s, const char* source = sumSrc) {
    s.write("sum/sum.cpp", source);
    for (auto [id, in, out] : {std::tuple{"1", "1 2", "3"}, {"2", "5 5", "10"}, {"10", "-1 1", "0"}}) {
        s.write(std::string("sum/") + id + ".in", in);
        s.write(std::string("sum/") + id + ".out", out);
    }
    ASSERT_EQ(s.run({"init"}, {.cwd = "sum"}).code, 0);
    ASSERT_EQ(s.run({"config", "threads", "1"}, {.cwd = "sum"}).code, 0);
}

}  // namespace

TEST(JudgeCommand, AllAcceptedAndHistory) {
    sandbox s;
    makeProject(s);
    auto r = s.run({"j"}, {.cwd = "sum"});
    ASSERT_EQ(r.code, 0) << r.err;
    auto lines = r.out;
    EXPECT_TRUE(lines.starts_with("编译 sum.cpp ... ok\n评测 sum (1.00s / 125MB)\n")) << lines;
    EXPECT_NE(lines.find("  #1   AC    "), std::string::npos);
    EXPECT_NE(lines.find("  #10  AC    "), std::string::npos);
    EXPECT_TRUE(s.exists("sum/.mrw/history.json"));
    EXPECT_TRUE(s.exists("sum/sum.exe"));

    // Named samples: in index order, each once, and no history entry.
    std::string before = s.read("sum/.mrw/history.json");
    r = s.run({"judge", "#10", "1", "1"}, {.cwd = "sum"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_LT(r.out.find("#1 "), r.out.find("#10"));
    EXPECT_EQ(s.read("sum/.mrw/history.json"), before);
}

TEST(JudgeCommand, Failures) {
    sandbox s;
    makeProject(s);
    struct tc {
        std::vector<std::string> args;
        std::string err;
    };
    for (const auto& c : {tc{{"judge", "9"}, "样例 #9 不存在（可用: 1 10 2）\n"},
                          tc{{"judge", "-x"}, "样例 #-x 不存在（可用: 1 10 2）\n"}}) {
        auto r = s.run(c.args, {.cwd = "sum"});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, c.err);
    }
    fs::remove(s.path("sum/.mrw/samples"));
    auto r = s.run({"judge"}, {.cwd = "sum"});
    EXPECT_EQ(r.err, "无样例（放入 .in 与 .out/.ans 后运行 mrw refresh）\n");
    s.write("sum/sum.cpp", "int main( {");
    r = s.run({"judge"}, {.cwd = "sum"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.starts_with("[CE] 编译失败\n")) << r.err;
    EXPECT_NE(r.err.find("error"), std::string::npos);
    fs::remove(s.path("sum/sum.cpp"));
    EXPECT_EQ(s.run({"judge"}, {.cwd = "sum"}).err, "未找到 sum.cpp\n");
}

TEST(JudgeCommand, WrongAnswerDetailsAndWarnings) {
    sandbox s;
    makeProject(s, "#include <cstdio>\nint main(){int unused; long long a,b;scanf(\"%lld %lld\",&a,&b);"
                   "printf(\"%lld\\n\",a+b+(a==5));}\n");
    s.run({"config", "cflags", "-Wall"}, {.cwd = "sum"});
    s.write(s.profile() + "/config", "gui_lang=en\n");
    auto r = s.run({"judge", "-v"}, {.cwd = "sum"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("  #2   WA    "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("    expected 10\n    actual 11\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" compile warnings\n  "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Judging sum (1.00s / 125MB)\n"), std::string::npos);
    EXPECT_TRUE(s.exists("sum/.mrw/history.json"));
}

TEST(JudgeCommand, CutOutputsAndLogsSaySo) {
    sandbox s;
    // The right answer, then line breaks past the output cap: WA, and the details say why.
    makeProject(s, "#include <cstdio>\n#include <cstring>\nint main(){long long a,b;if(scanf(\"%lld %lld\",&a,&b)!=2)return 1;"
                   "printf(\"%lld\\n\",a+b);static char nl[1<<20];memset(nl,'\\n',sizeof nl);"
                   "for(int i=0;i<130;i++)fwrite(nl,1,sizeof nl,stdout);}\n");
    auto r = s.run({"j", "-v", "1"}, {.cwd = "sum"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("期望 3\n    实际 3\n    输出超过 128.0MB，已截断（截断的输出不算正确）\n"), std::string::npos) << r.out;

    // A compiler log past its cap ends with a line that says so.
    std::string errors;
    for (int i = 0; i < 6000; i++) errors += "int v" + std::to_string(i) + " = \"not a number\";\n";
    s.write("sum/sum.cpp", errors + "int main() {}\n");
    r = s.run({"j"}, {.cwd = "sum"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.ends_with("\n（编译输出超过 1.0MB，其后的部分已截断）\n")) << r.err.substr(r.err.size() > 300 ? r.err.size() - 300 : 0);
}

TEST(JudgeCommand, TimeLimitAndRuntimeErrorLines) {
    sandbox s;
    makeProject(s, "#include <cstdio>\n#include <cstdlib>\nint main(){long long a,b;scanf(\"%lld %lld\",&a,&b);"
                   "if(a==5)for(;;);if(a==-1){for(int i=0;i<8;i++)fprintf(stderr,\"line %d\\n\",i);abort();}"
                   "printf(\"%lld\\n\",a+b);}\n");
    s.run({"config", "time", "0.3"}, {.cwd = "sum"});
    auto r = s.run({"judge", "-v"}, {.cwd = "sum"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("  #2   TLE >300ms\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  #10  RE   "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("      line 0\n      line 1\n"), std::string::npos);
    EXPECT_NE(r.out.find("      line 5\n      ...\n"), std::string::npos) << r.out;
}

TEST(RunCommands, RunDebugEdit) {
    sandbox s;
    makeProject(s);
    auto r = s.run({"r"}, {.cwd = "sum", .input = "40 2\n"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "编译 sum.cpp ... ok\n42\n");
    r = s.run({"run"}, {.cwd = "sum", .input = "x"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "运行失败: exit status 1\n");
    EXPECT_EQ(s.run({"r", "x"}, {.cwd = "sum"}).err, "mrw run 不接受参数\n");
    s.write("sum/sum.cpp", "int main( {");
    r = s.run({"run"}, {.cwd = "sum"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.starts_with("[CE] 编译失败\n"));

    fs::remove(s.path("sum/sum.exe"));
    r = s.run({"debug"}, {.cwd = "sum"});
    EXPECT_EQ(r.err, "未找到可执行文件，先运行 mrw run 或 mrw judge\n");

    // The editor gets the path as one argument, whatever it holds; no shell runs.
    s.write("editor.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$OUT\"\n");
    chmod(s.path("editor.sh").c_str(), 0755);
    s.write("odd dir;$(x)/odd dir;$(x).cpp", "");
    ASSERT_EQ(s.run({"init"}, {.cwd = "odd dir;$(x)"}).code, 0);
    s.write(s.profile() + "/config", "editor=" + s.path("editor.sh") + " --wait %s\n");
    r = s.run({"e"}, {.cwd = "odd dir;$(x)", .env = {{"OUT", s.path("args")}}});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(s.read("args"), "[--wait][" + s.path("odd dir;$(x)/odd dir;$(x).cpp") + "]");
    s.write(s.profile() + "/config", "editor=no-such-editor-here %s\n");
    r = s.run({"edit"}, {.cwd = "odd dir;$(x)"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.starts_with("打开编辑器 no-such-editor-here 失败: ")) << r.err;
}

TEST(JudgeCommand, InterruptEndsEveryProgramAndWritesNoHistory) {
    sandbox s;
    s.write("spin/spin.cpp", "int main(){volatile unsigned long x=0;for(;;)x++;}\n");
    for (int i = 1; i <= 4; i++) {
        s.write("spin/" + std::to_string(i) + ".in", "");
        s.write("spin/" + std::to_string(i) + ".out", "");
    }
    ASSERT_EQ(s.run({"init"}, {.cwd = "spin"}).code, 0);
    s.run({"config", "threads", "4"}, {.cwd = "spin"});
    s.run({"config", "time", "60"}, {.cwd = "spin"});
    pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", s.home().c_str(), 1);
        if (chdir(s.path("spin").c_str()) != 0) _exit(127);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execl(mrwBinary().c_str(), "mrw", "judge", nullptr);
        _exit(127);
    }
    std::string exe = s.path("spin/spin.exe");
    // Count the programs themselves: the compiler's and the helpers' command lines name the file too.
    auto running = [&] {
        size_t n = 0;
        for (int p : processesWith(exe)) {
            std::error_code ec;
            if (fs::read_symlink("/proc/" + std::to_string(p) + "/exe", ec) == exe) n++;
        }
        return n;
    };
    for (int i = 0; i < 600 && running() < 4; i++) usleep(50000);
    ASSERT_EQ(running(), 4u);
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    for (int i = 0; i < 100 && running() > 0; i++) usleep(20000);
    EXPECT_EQ(running(), 0u);
    EXPECT_FALSE(s.exists("spin/.mrw/history.json"));
}

TEST(JudgeCommand, NothingOutlivesAProgramThatKillsItsHelper) {
    // Leaves a sleeper in a session of its own, then kills the process that started it.
    const char* src = R"(#include <cstdio>
#include <csignal>
#include <unistd.h>
int main() {
    pid_t starter = getppid();
    int p[2];
    if (pipe(p) != 0) return 3;
    if (fork() == 0) { setsid(); close(p[1]); sleep(1000); return 0; }
    close(p[1]);
    char c;
    if (read(p[0], &c, 1) != 0) return 4;
    kill(starter, SIGKILL);
    puts("ok");
})";
    // Where a program gets a process-id space of its own it cannot reach its helper; elsewhere the helper
    // dies and the run counts as killed. Either way nothing of the program is left once mrw returns.
    for (bool noNamespaces : {false, true}) {
        SCOPED_TRACE(noNamespaces ? "namespaces forbidden" : "namespaces allowed");
        sandbox s;
        s.write("esc/esc.cpp", src);
        s.write("esc/1.in", "");
        s.write("esc/1.out", "ok\n");
        ASSERT_EQ(s.run({"init"}, {.cwd = "esc"}).code, 0);
        auto r = s.run({"judge"}, {.cwd = "esc", .noNamespaces = noNamespaces});
        EXPECT_NE(r.out.find(noNamespaces ? "  #1   RE " : "  #1   AC "), std::string::npos) << r.out << r.err;
        EXPECT_TRUE(processesWith(s.path("esc/esc.exe")).empty());
    }
}

namespace {

// Runs mrw with the sandbox's HOME in folder and returns its exit status and its own peak memory in KiB.
std::pair<int, long> peakOf(const sandbox& s, const std::vector<std::string>& args, const std::string& folder) {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", s.home().c_str(), 1);
        if (chdir(s.path(folder).c_str()) != 0) _exit(127);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        std::vector<char*> argv{const_cast<char*>("mrw")};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(mrwBinary().c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    return {status, ru.ru_maxrss};
}

// Prints 136 MiB (past the 128 MiB the judge takes of an output): NUL bytes when its input is "0",
// else "y".
const char* floodSrc = R"(#include <cstdio>
#include <cstring>
int main() { int zero = 0; if (scanf("%d", &zero) != 1) return 2; static char b[1 << 20];
  memset(b, zero == 0 ? 0 : 'y', sizeof b); for (int i = 0; i < 136; i++) fwrite(b, 1, sizeof b, stdout); })";

}  // namespace

TEST(JudgeCommand, OwnMemoryStaysBoundedWhateverTheOutputs) {
    // Eight workers print past the cap against answers of 2 GiB (sparse: NUL bytes), half of them the
    // answer's own bytes. The judge holds neither whole: its peak stays within 64 MiB + 8 MiB a worker.
    sandbox s;
    s.write("flood/flood.cpp", floodSrc);
    for (int i = 1; i <= 8; i++) {
        s.write("flood/" + std::to_string(i) + ".in", i % 2 ? "0\n" : "1\n");
        s.write("flood/" + std::to_string(i) + ".out", "");
        ASSERT_EQ(truncate(s.path("flood/" + std::to_string(i) + ".out").c_str(), off_t{2} << 30), 0);
    }
    ASSERT_EQ(s.run({"init"}, {.cwd = "flood"}).code, 0);
    s.run({"config", "threads", "8"}, {.cwd = "flood"});
    s.run({"config", "time", "60"}, {.cwd = "flood"});
    auto [status, peakKiB] = peakOf(s, {"judge"}, "flood");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);  // not all accepted
    EXPECT_LE(peakKiB, (64 + 8 * 8) * 1024) << peakKiB / 1024 << " MiB";
    // A cut output is wrong, also where it agreed with the answer as far as it went.
    std::string h = s.read("flood/.mrw/history.json");
    size_t wrong = 0;
    for (size_t at = h.find("\"WA\""); at != std::string::npos; at = h.find("\"WA\"", at + 1)) wrong++;
    EXPECT_EQ(wrong, 8u) << h.substr(0, 2000);
}
