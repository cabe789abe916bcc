// mrw doctor: the stream kinds, the terminal facts and the environment, on pipes, a file and a terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "support/run_mrw.hpp"

using namespace mrwtest;

namespace {

std::string withoutCR(std::string s) {
    std::erase(s, '\r');
    return s;
}

bool hasLine(const std::string& out, const std::string& line) {
    return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

// mrw doctor through /bin/sh, so its streams can be a file or closed.
runResult doctorVia(const sandbox& s, const std::string& redirect, const std::map<std::string, std::string>& env = {}) {
    auto e = env;
    e["HOME"] = s.home();
    return runProgram("/bin/sh", {"-c", "exec \"$0\" doctor " + redirect, mrwBinary()}, {.cwd = s.work(), .env = e});
}

const std::map<std::string, std::string> plainEnv = {
    {"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "\x01"}, {"LC_CTYPE", "\x01"},
    {"COLORTERM", "a\"b"},      {"WT_SESSION", "\x01"}};

}  // namespace

TEST(DoctorCmd, OnPipes) {
    sandbox s;
    auto r = s.run({"doctor"}, {.env = plainEnv});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with(std::string("Marrow ") + "v"));
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\ng\\+\\+ [0-9.]+.* linux/(amd64|arm64|386|unknown)\n"))) << r.out;
    for (const char* line : {"stdin: 管道", "stdout: 管道", "stderr: 管道", "stdout 句柄类型: 管道",
                             "stdout 不是终端: inappropriate ioctl for device", "区域字符集: UTF-8", "WT_SESSION=\"\"",
                             "TERM=\"xterm-256color\"", "COLORTERM=\"a\\\"b\"", "LANG=\"C.UTF-8\"", "LC_ALL=\"\"",
                             "ansiOK=false wizardInteractive=false"})
        EXPECT_TRUE(hasLine(r.out, line)) << line << "\n" << r.out;
    EXPECT_TRUE(r.out.ends_with("（颜色关闭时中文仍乱码说明问题不在 ANSI，见上面代码页）\n"));
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\n内核: Linux [^\n]+\n"))) << r.out;
    // Nothing of the diagnosis goes to standard error.
    EXPECT_EQ(r.err, "");
}

TEST(DoctorCmd, RedirectedAndClosedStreams) {
    sandbox s;
    auto r = doctorVia(s, "> out.txt", plainEnv);
    ASSERT_EQ(r.code, 0) << r.err;
    std::string out = s.read("out.txt");
    for (const char* line : {"stdout: 普通文件", "stdout 句柄类型: 磁盘文件",
                             "stdout 不是终端: inappropriate ioctl for device"})
        EXPECT_TRUE(hasLine(out, line)) << line << "\n" << out;
    EXPECT_TRUE(out.ends_with("（颜色关闭时中文仍乱码说明问题不在 ANSI，见上面代码页）\n"));

    // Standard input closed, standard error a folder opened for reading: a kind shown by its mode.
    std::filesystem::permissions(s.home(), std::filesystem::perms(0750));
    r = doctorVia(s, "<&- 2<\"$HOME\"", plainEnv);
    ASSERT_EQ(r.code, 0);
    EXPECT_TRUE(hasLine(r.out, "stdin: stat 失败: bad file descriptor")) << r.out;
    EXPECT_TRUE(hasLine(r.out, "stderr: drwxr-x---")) << r.out;

    // A locale that is not installed is named as the likely cause of unreadable output.
    r = s.run({"doctor"}, {.env = {{"LC_ALL", "xx_YY.UTF-8"}}});
    EXPECT_TRUE(hasLine(r.out, "区域设置无效：LANG / LC_* 指向一个没有安装的区域")) << r.out;
}

TEST(DoctorCmd, OnATerminal) {
    sandbox s;
    s.write(s.profile() + "/config", "gui_lang=en\n");
    auto r = s.run({"doctor"}, {.env = plainEnv, .stdoutTty = true});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string out = withoutCR(r.out);
    for (const char* line : {"stdin: pipe", "stdout: character device", "stdout handle type: character device",
                             "Locale character set: UTF-8", "ansiOK=true wizardInteractive=false"})
        EXPECT_TRUE(hasLine(out, line)) << line << "\n" << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("\nstdout is a terminal: /dev/pts/[0-9]+\n"))) << out;
    EXPECT_EQ(out.find("(If Chinese is still garbled"), std::string::npos);
}

TEST(DoctorCmd, TakesNoArguments) {
    sandbox s;
    auto r = s.run({"doctor", "x"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "mrw doctor 不接受参数\n");
}
