// mrw config: the display, the two setters and the way the words are dispatched.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_mrw.hpp"

using namespace mrwtest;

namespace {

// Checks the config command by running it in a sandbox and comparing its output with what ends up
// in the settings files. Global keys go to the file in the profile and can be set from anywhere;
// project keys go to .mrw/config and need a working folder inside a project, which makeProject
// creates with init. The tests cover the display, both kinds of setter, refusals that must leave
// the files as they were, and the replies in English. Several tables share one sandbox, so the
// order of their rows can matter.
const std::map<std::string, std::string> noEditorEnv = {{"VISUAL", "\x01"}, {"EDITOR", "\x01"}};

// A project folder made by init, with extra settings appended by hand.
std::string makeProject(const sandbox& s, const std::string& dir, const std::string& extra = "") {
    s.mkdir(dir);
    auto r = s.run({"init"}, {.cwd = dir});
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be used
    // in a function that returns a string.
    EXPECT_EQ(r.code, 0) << r.err;
    // The extra lines go after those written by init, so for a key present twice the later line
    // has to count.
    if (!extra.empty()) s.write(dir + "/.mrw/config", s.read(dir + "/.mrw/config") + extra);
    return s.path(dir);
}

std::string globalFile(const sandbox& s) { return s.read(s.profile() + "/config"); }

}  // namespace

TEST(ConfigCmd, ShowOutsideAProject) {
    sandbox s;
    // With this value in both variables neither names an editor, and the display falls back to
    // xdg-open.
    auto r = s.run({"config"}, {.env = noEditorEnv});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "editor=xdg-open %s\nlang=auto\n");
    // The remotes stand out of order, with tokens between them. The display puts the default
    // first, then A before b, and prints no line for either token. The editor now comes from the
    // EDITOR variable, as the file sets none.
    s.write(s.profile() + "/config",
            "gui_lang=en\nremote=https://d.example\nremote_token=SECRET1\nremote.b=https://b.example\n"
            "token.b=SECRET2\nremote.A=https://a.example\n");
    r = s.run({"cfg"}, {.env = {{"VISUAL", "\x01"}, {"EDITOR", "nano"}}});
    EXPECT_EQ(r.out,
              "editor=nano %s\nlang=en\nremote[默认]=https://d.example\nremote[A]=https://a.example\n"
              "remote[b]=https://b.example\n");
    s.write(s.profile() + "/config", "editor=vim %s\n");
    // A stored editor wins over the environment: VISUAL says code, but vim is shown.
    EXPECT_EQ(s.run({"config"}, {.env = {{"VISUAL", "code"}}}).out, "editor=vim %s\nlang=auto\n");
}

TEST(ConfigCmd, ShowInsideAProject) {
    struct tc {
        std::string extra;     // settings added to the defaults init writes
        bool checker;          // checker.cpp present
        std::string expected;  // the project's lines
    };
    // Empty values fall back to the defaults, except an empty name, which drops its line. Values
    // in the file are read more strictly than on the command line: GCC shows as g++, FILE gives no
    // io line, and o2=true shows off because the stored form of on is 1. Spaces around g1 and OFF
    // are ignored. The site name is preferred to the remote's address. An spj=on line needs
    // checker.cpp to be present, while spj=off is shown with or without it.
    const std::vector<tc> cases = {
        {"", false, "time=1.00s memory=125MB compiler=g++ version=c++17 o2=on\nname=p\n"},
        {"name=\ntime_limit=\nmemory_limit=\nversion=\no2=\ncompiler=GCC\n", false,
         "time=1.00s memory=125MB compiler=g++ version=c++17 o2=on\n"},
        {"time_limit=2\nmemory_limit=512\ncompiler=gcc\nversion=c11\no2=true\nio_mode=file\nio_in=a.txt\n"
         "group= g1 \ncflags=-DX\ntag=dp graph\nremote_base=https://oj.example\nremote_id=P1\nremote_site=Judge\n",
         false,
         "time=2s memory=512MB compiler=gcc version=c11 o2=off\nio=file in=a.txt out=（<源码名>.out）\nname=p\n"
         "group=g1\ncflags=-DX\ntag=dp graph\nremote=P1 @ Judge\n"},
        {"io_mode=FILE\nremote_base=https://oj.example\nremote_id=P2\n", false,
         "time=1.00s memory=125MB compiler=g++ version=c++17 o2=on\nname=p\nremote=P2 @ https://oj.example\n"},
        {"", true, "time=1.00s memory=125MB compiler=g++ version=c++17 o2=on\nname=p\nspj=on（checker.cpp）\n"},
        {"spj=off\n", true, "time=1.00s memory=125MB compiler=g++ version=c++17 o2=on\nname=p\nspj=off\n"},
        {"spj= OFF \n", false, "time=1.00s memory=125MB compiler=g++ version=c++17 o2=on\nname=p\nspj=off\n"},
        {"spj=1\n", false, "time=1.00s memory=125MB compiler=g++ version=c++17 o2=on\nname=p\n"},
    };
    for (const auto& c : cases) {
        sandbox s;
        makeProject(s, "p", c.extra);
        if (c.checker) s.write("p/checker.cpp", "int main(){}\n");
        s.mkdir("p/sub");
        // Run from a subfolder, so the project has to be found by going up from the working
        // folder.
        auto r = s.run({"config"}, {.cwd = "p/sub", .env = noEditorEnv});
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, "editor=xdg-open %s\nlang=auto\n" + c.expected) << c.extra;
    }
}

TEST(ConfigCmd, GlobalKeysThroughTheCommand) {
    struct tc {
        std::vector<std::string> args;
        std::string out, key, stored;
    };
    // Keys match in any case and the values are tidied before they are stored: 中文 becomes zh,
    // English becomes en, and the slashes at the end of an address are cut. Setting lang stores
    // gui_lang, so the reply and the file use different names.
    const std::vector<tc> cases = {
        {{"config", "LANG", "中文"}, "lang=zh\n", "gui_lang", "zh"},
        {{"config", "language", "English"}, "lang=en\n", "gui_lang", "en"},
        {{"config", "remote", "https://oj.example//"}, "remote=https://oj.example\n", "remote", "https://oj.example"},
        {{"config", "Editor", "kate %s"}, "editor=kate %s\n", "editor", "kate %s"},
    };
    for (const auto& c : cases) {
        sandbox s;
        auto r = s.run(c.args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        // The line breaks on both sides make this match a whole line, so a longer key with the
        // same ending cannot satisfy it. It also means that the file must have a line before this
        // one.
        EXPECT_NE(globalFile(s).find("\n" + c.key + "=" + c.stored + "\n"), std::string::npos) << globalFile(s);
    }
}

TEST(ConfigCmd, RemoteTokenIsNeverShown) {
    sandbox s;
    const std::string token = "tok-very-secret-42";
    // The reply masks the value, and the checks after it look for the token in the settings file
    // and in both output streams of the two views that deal with remotes.
    auto r = s.run({"config", "remote_token", token});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "remote_token=****\n");
    EXPECT_EQ(globalFile(s).find(token), std::string::npos);
    // Without this check, a command that stored nothing at all would pass the one before it.
    EXPECT_NE(globalFile(s).find("remote_token="), std::string::npos);
    for (std::vector<std::string> args : {std::vector<std::string>{"config"}, {"config", "remote", "ls"}}) {
        auto shown = s.run(args);
        EXPECT_EQ(shown.out.find(token), std::string::npos);
        EXPECT_EQ(shown.err.find(token), std::string::npos);
    }
    // The key file that protects it is the user's alone.
    EXPECT_EQ(std::filesystem::status(s.profile() + "/token.key").permissions(), std::filesystem::perms::owner_read |
                                                                                      std::filesystem::perms::owner_write);
}

TEST(ConfigCmd, ProjectKeysThroughTheCommand) {
    sandbox s;
    std::string dir = makeProject(s, "p");
    struct tc {
        std::vector<std::string> args;
        std::string out, line;  // a line expected in the project's config afterwards
    };
    // The left side is what a user types, the line is what gets stored: mem is kept as
    // memory_limit, +4 loses its sign, TRUE becomes 1, and stdout means standard input and output,
    // stored as an empty io_mode.
    const std::vector<tc> cases = {
        {{"config", "mem", "256"}, "memory=256MB\n", "memory_limit=256"},
        {{"config", "threads", "+4"}, "threads=4\n", "threads=4"},
        {{"config", "o2", "TRUE"}, "o2=on\n", "o2=1"},
        {{"config", "spj", " on"}, "spj=on（存在 checker.cpp 时启用特殊判题）\n", "spj=1"},
        {{"config", "io", "stdout"}, "io=stdio（标准输入输出）\n", "io_mode="},
        {{"config", "group", "g1"}, "group=g1\n", "group=g1"},
    };
    for (const auto& c : cases) {
        auto r = s.run(c.args, {.cwd = "p"});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_NE(s.read("p/.mrw/config").find("\n" + c.line + "\n"), std::string::npos) << c.line;
    }
    EXPECT_EQ(s.run({"groups"}).out, "g1\n");  // the new group is listed too
    // A dash clears the group. The check after it wants the whole line gone, not a group= with
    // nothing behind it.
    auto r = s.run({"config", "group", "-"}, {.cwd = "p"});
    EXPECT_EQ(r.out, "group=（未分组）\n");
    EXPECT_EQ(s.read("p/.mrw/config").find("group="), std::string::npos);
}

TEST(ConfigCmd, RefusalsChangeNothing) {
    sandbox s;
    makeProject(s, "p");
    // The handwritten remark is there so that any rewriting of the file would show up in the
    // comparison at the end.
    s.write(s.profile() + "/config", "# by hand\neditor=vi %s\n");
    struct tc {
        std::vector<std::string> args;
        std::string err;
    };
    // A line break in a value would add a second setting, here name=x or gui_lang=en, so it is
    // refused and shown as \n to keep the message on one line. The o2 setter does not ignore a
    // leading space, although spj does. A key without a value, or with two, gets the usage text.
    const std::vector<tc> cases = {
        {{"config", "threads", "-1"}, "threads 必须是非负整数（0 = 按 CPU 核心数自动，上限 8）"},
        {{"config", "threads", "1.5"}, "threads 必须是非负整数（0 = 按 CPU 核心数自动，上限 8）"},
        {{"config", "o2", " on"}, "o2 必须是 on/off"},
        {{"config", "group", "a|b"}, "分组名不能包含竖线 |"},
        {{"config", "lang", "klingon"}, "language 必须是 zh/en/auto"},
        {{"config", "version", "c++17\nname=x"}, "配置值不能包含换行: \"c++17\\nname=x\""},
        {{"config", "editor", "vim\ngui_lang=en"}, "配置值不能包含换行: \"vim\\ngui_lang=en\""},
        {{"config", "foo", "bar"},
         "未知配置项 'foo'（项目: name/time/memory/version/compiler/o2/threads/io/io_in/io_out/cflags/spj/group/"
         "remote_base/remote_id；全局: editor/remote/remote_token；远端管理: mrw config remote ls|add|token|rm）"},
        {{"config", "remote"}, "用法: mrw config [<项> <值>]"},
        {{"config", "mem"}, "用法: mrw config [<项> <值>]"},
        {{"config", "mem", "1", "2"}, "用法: mrw config [<项> <值>]"},
    };
    // Taken after the setup and before the first refusal, so the comparison below covers just the
    // commands in the table.
    std::string project = s.read("p/.mrw/config"), global = globalFile(s);
    for (const auto& c : cases) {
        auto r = s.run(c.args, {.cwd = "p"});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err + "\n") << c.args[1];
    }
    EXPECT_EQ(s.read("p/.mrw/config"), project);
    EXPECT_EQ(globalFile(s), global);
    // The refused group a|b must not have reached the list of groups either.
    EXPECT_EQ(s.run({"groups"}).out, "（没有分组）\n");
}

TEST(ConfigCmd, ProjectKeyOutsideAProject) {
    sandbox s;
    // The key foo does not exist, yet the reply is about the missing project: the project is
    // looked up before the key is judged.
    auto r = s.run({"config", "foo", "bar"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "当前目录不属于任何项目: " + s.work() + "\n用 'mrw init' 在此创建项目。\n");
    r = s.run({"config", "mem", "1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.starts_with("当前目录不属于任何项目"));
}

TEST(ConfigCmd, EnglishMessages) {
    sandbox s;
    makeProject(s, "p");
    ASSERT_EQ(s.run({"config", "lang", "en"}).code, 0);
    struct tc {
        std::vector<std::string> args;
        int code;
        std::string out, err;
    };
    const std::vector<tc> cases = {
        {{"config", "threads", "1"}, 0, "threads=1 (serial)\n", ""},
        {{"config", "io_in", ""}, 0, "io_in= (defaults to <source>.in)\n", ""},
        {{"config", "compiler", "c"}, 0, "compiler=gcc (compile source as C)\n", ""},
        {{"config", "io", "file"}, 0, "io=file (file I/O, freopen)\n", ""},
        {{"config", "memory", "lots"}, 1, "", "memory must be a number (e.g. 125)\n"},
        {{"config", "x"}, 1, "", "Usage: mrw config [<key> <value>]\n"},
    };
    for (const auto& c : cases) {
        auto r = s.run(c.args, {.cwd = "p"});
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    // This relies on two rows above: one switched io to file, the other emptied io_in. Without the
    // first there would be no io line to look for.
    auto r = s.run({"config"}, {.cwd = "p", .env = noEditorEnv});
    EXPECT_NE(r.out.find("\nio=file in=(<source>.in) out=(<source>.out)\n"), std::string::npos) << r.out;
}

TEST(ConfigCmd, FailedWriteIsAnError) {
    sandbox s;
    // The setter reads the present settings before it writes, so the failure is reported as a read
    // error. The folder must still be there afterwards and not have been replaced by a file.
    s.mkdir(s.profile() + "/config");  // a folder where the file should be
    auto r = s.run({"config", "editor", "vim %s"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.starts_with("读取 " + s.profile() + "/config 失败")) << r.err;
    EXPECT_TRUE(std::filesystem::is_directory(s.profile() + "/config"));
}

TEST(ConfigCmd, ArchiveWordsLeadToTheArchiveCommands) {
    sandbox s;
    for (const char* word : {"export", "SAVE", "import", "load"}) {
        auto r = s.run({"config", word, "-h"});
        EXPECT_EQ(r.code, 0) << word;
        // The expected usage text is chosen by the first letter: e is export and the capital S is
        // SAVE; anything else counts as import. A lower-case save added to the list would be taken
        // for an import here.
        std::string sub = word[0] == 'e' || word[0] == 'S' ? "export" : "import";
        EXPECT_TRUE(r.out.starts_with("用法: mrw config " + sub)) << word << r.out;
    }
}

TEST(ConfigCmd, LangEnTurnsTheCommandLineEnglish) {
    sandbox s;
    // The language is stored in the profile and read by the later runs, so the rows below depend
    // on this command having worked.
    ASSERT_EQ(s.run({"config", "lang", "en"}).out, "lang=en\n");
    struct tc {
        std::vector<std::string> args;
        int code;
        std::string out, err;
    };
    const std::vector<tc> cases = {
        {{"foo"}, 1, "", "mrw: unknown command 'foo'\nRun 'mrw help' for help.\n"},
        {{"status"}, 1, "", "The current folder is not part of any project: " + s.work() + "\nUse 'mrw init' to create one here.\n"},
        {{"ls"}, 0, "(library is empty — create a project with 'mrw init')\n", ""},
        {{"config", "remote", "rm"}, 1, "", "Usage: mrw config remote ls | add <name> <url> | token <name> <token> | rm <name>\n"},
        {{"config", "remote", "ls"}, 0, "(no remote configured yet: mrw config remote add <name> <url>)\n", ""},
    };
    for (const auto& c : cases) {
        auto r = s.run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[0];
        EXPECT_EQ(r.out, c.out) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
    }
}
