// Start-up, dispatch, usage texts, colours and exit codes, as a user runs them.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/text.hpp"
#include "support/run_mrw.hpp"

using namespace mrwtest;

namespace {

// Runs mrw in throwaway profiles and checks what start-up settles around a command: language,
// profile folder, dispatch, colours and the name it is run under. lang() writes the profile's
// config as a single gui_lang line, and mrw reads it at its next start, so a test calls it before
// the run that should see it. One sandbox can thus switch languages between runs.
std::string lang(const sandbox& s, const std::string& value) {
    s.write(s.profile() + "/config", "gui_lang=" + value + "\n");
    return value;
}

}  // namespace

TEST(Start, NoArgumentPrintsUsageOnStderr) {
    sandbox s;
    auto r = s.run({});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("用法: mrw <命令> [参数]\n")) << r.err;
}

TEST(Start, HelpFollowsTheLanguage) {
    struct tc {
        const char* value;
        bool english;
    };
    // Only the exact value en gives English: the upper-case EN and the empty value end up in
    // Chinese, and so does auto in the sandbox.
    for (tc c : {tc{"en", true}, tc{"zh", false}, tc{"auto", false}, tc{"EN", false}, tc{"", false}}) {
        sandbox s;
        lang(s, c.value);
        for (const char* word : {"help", "h"}) {
            auto r = s.run({word});
            EXPECT_EQ(r.code, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out.starts_with("Usage: mrw <command> [arguments]\n"), c.english) << c.value;
            EXPECT_TRUE(r.out.ends_with("\n"));
        }
    }
}

TEST(Start, UsageTextLayout) {
    sandbox s;
    for (bool english : {true, false}) {
        lang(s, english ? "en" : "zh");
        auto r = s.run({"help"});
        auto lines = mrw::splitString(r.out, '\n');
        int blanks = 0, commands = 0;
        for (const auto& l : lines) {
            if (l.empty()) blanks++;
            if (l.starts_with("  ")) commands++;
        }
        // Command rows are the lines indented by two blanks, so this number changes with each row
        // added or removed, and both languages must keep the same count.
        EXPECT_EQ(commands, 38);
        EXPECT_EQ(blanks, 9);  // eight separators and the empty piece after the final newline
        EXPECT_NE(r.out.find("v0."), std::string::npos);
    }
    // Descriptions start after two blanks and 41 display columns; a longer synopsis gets one blank.
    auto row = [](const std::string& syn, int width, const std::string& desc) {
        // The width is passed by hand because size() counts bytes, while a Chinese character takes
        // three bytes in UTF-8 but two columns. A width of 15 gets 26 blanks, 39 gets 2, and 42 is
        // past the column and gets 1.
        return "  " + syn + std::string(width < 41 ? 41 - width : 1, ' ') + desc + "\n";
    };
    lang(s, "en");
    auto en = s.run({"help"}).out;
    EXPECT_NE(en.find(row("mrw status | st", 15, "Show the current project status")), std::string::npos);
    EXPECT_NE(en.find(row("mrw contest | ct add <directory> [name]", 39, "Import a contest (data/ + source/)")),
              std::string::npos);
    lang(s, "zh");
    auto zh = s.run({"help"}).out;
    EXPECT_NE(zh.find(row("mrw groups ls | add <分组名> | rm <分组名>", 42, "列出、新建或删除分组")), std::string::npos);
    EXPECT_NE(zh.find(row("mrw se <正则>", 13, "按名称、路径或标签搜索项目")), std::string::npos);
}

TEST(Start, Version) {
    sandbox s;
    for (const char* w : {"version", "v"}) {
        // The extra argument must not turn the version into an error, unlike status below, which
        // refuses one.
        auto r = s.run({w, "ignored"});
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(r.out.starts_with("Marrow v")) << r.out;
        EXPECT_TRUE(r.out.ends_with("\n"));
        // Counted over the whole output: a three-part number such as 1.2.3 uses up both dots, so a
        // further full stop in the text would fail here.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '.'), 2);
    }
}

TEST(Start, UnknownCommandAndArguments) {
    sandbox s;
    auto r = s.run({"J"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "mrw: 未知命令 'J'\n运行 'mrw help' 查看帮助。\n");
    lang(s, "en");
    r = s.run({"frobnicate"});
    EXPECT_EQ(r.err, "mrw: unknown command 'frobnicate'\nRun 'mrw help' for help.\n");
    lang(s, "zh");
    // Typed as st, but the error names the command in full.
    r = s.run({"st", "x"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "mrw status 不接受参数\n");
}

TEST(Start, ProfileFolderAndHome) {
    sandbox s;
    auto r = s.run({"help"});
    EXPECT_TRUE(std::filesystem::is_directory(s.profile()));
    // Neither value is accepted as a home, and since the profile is needed before dispatch, even
    // help fails and prints nothing on stdout.
    for (const char* home : {"", "\x01"}) {
        r = s.run({"help"}, {.env = {{"HOME", home}}});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "无法获取用户主目录\n");
        EXPECT_EQ(r.out, "");
    }
    // HOME is a regular file here, so no folder can be made below it. The system's reason follows
    // the colon, so only the text before it is compared.
    s.write("homefile", "x");
    r = s.run({"help"}, {.env = {{"HOME", s.path("homefile")}}});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.starts_with("无法创建目录 " + s.path("homefile") + "/.mrwprofile: ")) << r.err;
}

TEST(Start, ColoursFollowStandardOutputAlone) {
    sandbox s;
    auto plain = s.run({"J"});
    EXPECT_EQ(plain.err.find('\x1b'), std::string::npos);
    // Only stdout changes between the runs, yet the escapes appear on stderr: the terminal check
    // looks at stdout for both streams. Red covers the first line and ends before the hint.
    // TERM=dumb below turns it off again even on a terminal.
    auto tty = s.run({"J"}, {.stdoutTty = true});
    EXPECT_EQ(tty.code, 1);
    EXPECT_EQ(tty.err, "\x1b[31mmrw: 未知命令 'J'\x1b[0m\n运行 'mrw help' 查看帮助。\n");
    auto dumb = s.run({"J"}, {.env = {{"TERM", "dumb"}}, .stdoutTty = true});
    EXPECT_EQ(dumb.err.find('\x1b'), std::string::npos);
}

TEST(Start, WindowModeNames) {
    sandbox s;
    // A copy under a window-mode name ignores its arguments; another name behaves as mrw.
    auto r = s.run({"version"}, {.argv0 = "/somewhere/MRW-GUI.EXE"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(std::filesystem::is_directory(s.profile()));
    r = s.run({}, {.argv0 = "/somewhere/mrw-tool"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.starts_with("用法"));
}
