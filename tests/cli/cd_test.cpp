// mrw cd: a shell started in the project folder, which reaches it as its working folder only.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "support/run_mrw.hpp"

using namespace mrwtest;

namespace {

// A shell stand-in that says where it was started, with which arguments, and ends with code 3.
std::string fakeShell(const sandbox& s) {
    std::string path = s.root() + "/bin/fake-shell";
    s.write(path, "#!/bin/sh\necho \"in $(pwd) args=$#\"\nexit 3\n");
    chmod(path.c_str(), 0755);
    return path;
}

}  // namespace

TEST(CdCmd, StartsTheShellInTheProjectFolder) {
    sandbox s;
    // A folder name that would run a command if it were ever spliced into a command line.
    const std::string odd = "a $(touch PWNED) 'b";
    s.mkdir(odd);
    ASSERT_EQ(s.run({"init"}, {.cwd = odd}).code, 0);
    s.mkdir(odd + "/deep/er");
    std::string shell = fakeShell(s);
    std::string dir = s.path(odd);
    struct tc {
        std::vector<std::string> args;
        std::string cwd;
    };
    const std::vector<tc> cases = {
        {{"cd"}, odd + "/deep/er"},  // from inside: the project folder itself
        {{"cd"}, odd},
        {{"cd", odd}, "."},          // by its registered name, from anywhere
    };
    for (const auto& c : cases) {
        auto r = s.run(c.args, {.cwd = c.cwd, .env = {{"SHELL", shell}}});
        EXPECT_EQ(r.code, 0) << r.err;  // the shell's own exit code is not passed on
        EXPECT_EQ(r.out, "in " + dir + " args=0\n");
        EXPECT_EQ(r.err, "");
    }
    EXPECT_FALSE(std::filesystem::exists(s.path("PWNED")));
    EXPECT_FALSE(std::filesystem::exists(dir + "/PWNED"));
}

TEST(CdCmd, DefaultShellAndShellOnThePath) {
    sandbox s;
    s.mkdir("p");
    ASSERT_EQ(s.run({"init"}, {.cwd = "p"}).code, 0);
    // SHELL unset or empty: /bin/sh, which reads its commands from our standard input.
    for (const std::string shell : {"\x01", ""}) {
        auto r = s.run({"cd"}, {.cwd = "p", .env = {{"SHELL", shell}}, .input = "pwd\nexit 7\n"});
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, s.path("p") + "\n");
    }
    fakeShell(s);
    auto r = s.run({"cd"}, {.cwd = "p", .env = {{"SHELL", "fake-shell"}, {"PATH", s.root() + "/bin:/usr/bin:/bin"}}});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "in " + s.path("p") + " args=0\n");
}

TEST(CdCmd, Errors) {
    sandbox s;
    s.mkdir("p");
    s.mkdir("q/p");
    s.mkdir("gone");
    for (const char* d : {"p", "q/p", "gone"}) ASSERT_EQ(s.run({"init"}, {.cwd = d}).code, 0);
    std::filesystem::remove_all(s.path("gone"));
    std::string shell = fakeShell(s);
    struct tc {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string err;
    };
    const std::vector<tc> cases = {
        {{"cd"}, {}, "当前目录不属于任何项目\n"},
        {{"cd", "a", "b"}, {}, "用法: mrw cd [名称]\n"},
        {{"cd", "nope"}, {}, "项目库中没有 'nope'\n"},
        {{"cd", "p"}, {}, "'p' 匹配多个项目:\n  " + s.path("p") + "\n  " + s.path("q/p") + "\n"},
        {{"cd", "gone"}, {}, "目录不存在: " + s.path("gone") + "\n"},
        {{"cd", "q"}, {}, "项目库中没有 'q'\n"},
    };
    for (const auto& c : cases) {
        auto env = c.env;
        env["SHELL"] = shell;
        auto r = s.run(c.args, {.env = env});
        EXPECT_EQ(r.code, 1) << c.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
    }
    auto r = s.run({"cd"}, {.cwd = "p", .env = {{"SHELL", "/nonexistent/shell"}}});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "无法启动 shell (/nonexistent/shell): fork/exec /nonexistent/shell: no such file or directory\n");
}
