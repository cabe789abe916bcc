// mrw ls, search and rm over the project registry.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_mrw.hpp"

using namespace mrwtest;
namespace fs = std::filesystem;

namespace {

// Runs ls, search and rm in fresh sandboxes and compares exact messages, exit codes and what is
// left on disk. The registry in the profile, one folder path per line, is the state the commands
// share: init appends to it, ls and search print in its order, and rm takes lines out. The order
// of the initAt calls therefore decides the expected output. Several tests overwrite the registry
// by hand to reach entries that init would not have made.
void initAt(const sandbox& s, const std::string& dir) {
    s.mkdir(dir);
    auto r = s.run({"init"}, {.cwd = dir});
    ASSERT_EQ(r.code, 0) << r.err;
}

void setGroup(const sandbox& s, const std::string& dir, const std::string& group) {
    // A failed ASSERT leaves this helper but not the test that called it; the failure is recorded
    // and the test runs on.
    ASSERT_EQ(s.run({"config", "group", group}, {.cwd = dir}).code, 0);
}

std::string registry(const sandbox& s) { return s.read(s.profile() + "/registry"); }

}  // namespace

TEST(LibraryCmd, LsFilters) {
    sandbox s;
    // Has to come before the first initAt, while there is no registry entry yet.
    EXPECT_EQ(s.run({"ls"}).out, "（项目库为空，用 'mrw init' 创建项目）\n");
    initAt(s, "alpha");
    initAt(s, "b");
    initAt(s, "gamma3");
    setGroup(s, "alpha", "G");
    setGroup(s, "gamma3", "g");
    std::string w = s.work();
    struct tc {
        std::vector<std::string> args;
        std::string out;
    };
    // The name column is as wide as the longest name listed, plus two spaces: alpha is followed by
    // three spaces next to gamma3 but by two when it is listed alone. Group names are trimmed but
    // keep their case, so " G " finds alpha and "g" finds gamma3. Three spellings select the
    // projects without a group.
    const std::vector<tc> cases = {
        {{"ls"}, "  alpha   " + w + "/alpha  [G]\n  b       " + w + "/b\n  gamma3  " + w + "/gamma3  [g]\n共 3 个项目\n"},
        {{"ls", " G "}, "  alpha  " + w + "/alpha  [G]\n共 1 个项目\n"},
        {{"ls", "g"}, "  gamma3  " + w + "/gamma3  [g]\n共 1 个项目\n"},
        {{"ls", "-"}, "  b  " + w + "/b\n共 1 个项目\n"},
        {{"ls", "未分组"}, "  b  " + w + "/b\n共 1 个项目\n"},
        {{"ls", "__ungrouped__"}, "  b  " + w + "/b\n共 1 个项目\n"},
        {{"ls", "nope"}, "无匹配项目\n"},
    };
    for (const auto& c : cases) {
        auto r = s.run(c.args);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, c.out) << c.args.back();
    }
    auto r = s.run({"ls", "a", "b"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "用法: mrw ls [分组]\n");
    // In English the word for "ungrouped" is the English one.
    s.write(s.profile() + "/config", s.read(s.profile() + "/config") + "gui_lang=en\n");
    EXPECT_EQ(s.run({"ls", "Ungrouped"}).out, "  b  " + w + "/b\n1 projects\n");
    // With English set, the Chinese word is an ordinary group name that no project has.
    EXPECT_EQ(s.run({"ls", "未分组"}).out, "No matching projects\n");
}

TEST(LibraryCmd, LsMissingFolders) {
    sandbox s;
    initAt(s, "here");
    initAt(s, "gone1");
    // The folder goes without mrw knowing, so its registry line stays. Such an entry is still
    // listed but not counted, which gives a total of 1 for two lines.
    fs::remove_all(s.path("gone1"));
    auto r = s.run({"ls"});
    EXPECT_EQ(r.out, "  here   " + s.path("here") + "\n  gone1  缺失\n共 1 个项目\n");
    // On a terminal the name and the mark are both wrapped in yellow; the piped output above has
    // to stay free of escape codes.
    r = s.run({"ls"}, {.stdoutTty = true});
    EXPECT_NE(r.out.find("\x1b[33mgone1\x1b[0m  \x1b[33m缺失\x1b[0m"), std::string::npos) << r.out;
    fs::remove_all(s.path("here"));
    // A registry whose folders are all missing is not an empty one: the lines and a total of 0
    // appear instead of the hint to run init.
    EXPECT_EQ(s.run({"ls"}).out, "  here   缺失\n  gone1  缺失\n共 0 个项目\n");
}

TEST(LibraryCmd, Search) {
    sandbox s;
    // The common parent puts a piece into the full paths that no base name has, so the pattern
    // zzz/o can match by path alone.
    s.mkdir("zzz");
    initAt(s, "zzz/apple");
    initAt(s, "zzz/berry");
    initAt(s, "zzz/cherry");
    s.write("zzz/berry/.mrw/config", s.read("zzz/berry/.mrw/config") + "tag=dp graph\n");
    // Only the newer settings file supplies a tag.
    s.mkdir("zzz/old");
    s.write("zzz/old/old.ini", "tag=graph\n");
    // No init ran in this folder, so its line is appended by hand, which also puts it last in the
    // results.
    s.write(s.profile() + "/registry", registry(s) + s.path("zzz/old") + "\n");
    struct tc {
        std::string pattern, out;
    };
    // A pattern may match the base name, the tag or the full path, anywhere unless it is anchored.
    // "graph" finds berry through its tag "dp graph" but not old, whose tag stands in old.ini.
    // "erry$" finds berry and cherry by name, and berry's tag is printed although it played no
    // part in the match.
    const std::vector<tc> cases = {
        {"^a", "  apple\n"},  // the base name starts with a, its full path does not
        {"graph", "  berry  dp graph\n"},
        {"erry$", "  berry  dp graph\n  cherry\n"},
        {"(?i)APPLE", "  apple\n"},
        {"APPLE", "无匹配项目\n"},
        {"zzz/o", "  old\n"},  // the full path
        {"^" + s.work(), "  apple\n  berry  dp graph\n  cherry\n  old\n"},
    };
    for (const auto& c : cases) {
        // Both spellings of the command must give the same result for each pattern.
        for (const char* cmd : {"search", "se"}) {
            auto r = s.run({cmd, c.pattern});
            EXPECT_EQ(r.code, 0);
            EXPECT_EQ(r.out, c.out) << c.pattern;
        }
    }
    auto r = s.run({"se", "("});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.starts_with("正则表达式无效: ")) << r.err;
    EXPECT_EQ(s.run({"se", "(a)\\1"}).code, 1);  // no back-references
    // The first element spells out its type so that the list's element type can be deduced; the
    // second then converts to it. The usage line says se even when search was typed.
    for (std::vector<std::string> args : {std::vector<std::string>{"se"}, {"search", "a", "b"}}) {
        r = s.run(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "用法: mrw se <正则>\n");
    }
}

TEST(LibraryCmd, RmArgumentsStopBeforeAnything) {
    sandbox s;
    initAt(s, "p");
    // Taken after init, so the comparison at the end covers all the refused commands together.
    std::string before = registry(s);
    struct tc {
        std::vector<std::string> args;
        std::string cwd, err;
    };
    // Options are recognised after the name too, as the second case shows. An empty cwd leaves the
    // command in the sandbox's working folder, which is no project, hence the message for the bare
    // rm.
    const std::vector<tc> cases = {
        {{"rm", "--soft", "--hard"}, "p", "--soft 和 --hard 不能同时使用\n"},
        {{"rm", "--hard", "p", "--soft"}, "", "--soft 和 --hard 不能同时使用\n"},
        {{"rm", "-f", "p"}, "", "未知选项: -f\n"},
        {{"rm", "p", "q"}, "", "用法: mrw rm [--soft|--hard] [名称]\n"},
        {{"rm", "nope"}, "", "项目库中没有 'nope'\n"},
        {{"rm"}, "", "当前目录不属于任何项目\n"},
    };
    for (const auto& c : cases) {
        auto r = s.run(c.args, {.cwd = c.cwd});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, c.err) << c.args.back();
    }
    EXPECT_EQ(registry(s), before);
    EXPECT_TRUE(s.exists("p/.mrw/config"));
}

TEST(LibraryCmd, RmSoftAndHard) {
    sandbox s;
    initAt(s, "soft");
    initAt(s, "hard");
    initAt(s, "twice");
    // Covers both kinds of file: programs and the .stress folder, which a soft delete takes, and
    // samples, which belong to the user and stay.
    for (const char* f : {"soft/soft.exe", "soft/gen.exe", "soft/1.in", "soft/1.ans", "soft/.stress/x.in"})
        s.write(f, "x");
    auto r = s.run({"rm", "soft"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "已移除项目 soft 的 MRW 数据及项目库记录（源码和样例保留）\n");
    for (const char* gone : {"soft/.mrw", "soft/.stress", "soft/soft.exe", "soft/gen.exe"}) EXPECT_FALSE(s.exists(gone));
    // soft.cpp was not written by the loop above; init created it.
    for (const char* kept : {"soft/soft.cpp", "soft/1.in", "soft/1.ans"}) EXPECT_TRUE(s.exists(kept));

    s.mkdir("hard/sub");
    r = s.run({"rm", "--hard"}, {.cwd = "hard/sub"});  // the project of the working folder
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "已删除项目 hard 及其项目库记录\n");
    EXPECT_FALSE(s.exists("hard"));

    // Repeating the same option is accepted; only mixing --soft with --hard is refused.
    r = s.run({"rm", "--hard", "--hard", "twice"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(s.exists("twice"));
    EXPECT_FALSE(s.exists(s.profile() + "/registry"));  // the last entry went
}

TEST(LibraryCmd, RmRegistryRules) {
    sandbox s;
    // Two folders with the same base name make the name ambiguous. The command then lists both
    // paths and ends with code 1 rather than picking one.
    initAt(s, "a/dup");
    initAt(s, "b/dup");
    auto r = s.run({"rm", "dup"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "'dup' 匹配多个项目:\n  " + s.path("a/dup") + "\n  " + s.path("b/dup") + "\n");
    // An entry written by hand with a trailing slash is found and removed.
    s.write(s.profile() + "/registry", s.path("a/dup") + "/\n");
    // Rewriting the registry also took out the line for b/dup, and the last step of this test
    // relies on that.
    r = s.run({"rm"}, {.cwd = "a/dup"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(s.exists(s.profile() + "/registry"));
    // A project that is not registered is left alone.
    r = s.run({"rm", "--hard"}, {.cwd = "b/dup"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "项目不在项目库中: " + s.path("b/dup") + "\n");
    EXPECT_TRUE(s.exists("b/dup/.mrw/config"));
}

TEST(LibraryCmd, HardDeleteOnlyTakesProjectFolders) {
    sandbox s;
    // A registry entry that names a plain folder (a hand edit, an imported registry).
    s.write("docs/thesis.tex", "precious");
    // docs has no .mrw folder. Being listed in the registry is not enough for a hard delete; the
    // folder itself has to look like a project.
    s.write(s.profile() + "/registry", s.path("docs") + "\n");
    auto r = s.run({"rm", "--hard", "docs"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "不是项目目录，未删除: " + s.path("docs") + "\n");
    EXPECT_EQ(s.read("docs/thesis.tex"), "precious");
    // A registered folder that no longer exists can still be dropped.
    s.write(s.profile() + "/registry", s.path("vanished") + "\n");
    // There is no folder to examine or delete here, so the project check must not stand in the way
    // of removing the entry.
    r = s.run({"rm", "--hard", "vanished"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(s.exists(s.profile() + "/registry"));
}

TEST(LibraryCmd, HardDeleteRefusals) {
    sandbox s;
    initAt(s, "real");
    s.write("real/1.in", "keep");
    s.mkdir(s.root() + "/links");
    fs::create_directory_symlink(s.path("real"), s.root() + "/links/real");
    // The home folder, and a folder that holds it, even when marked as a project.
    s.write(s.home() + "/.mrw/config", "name=home\n");
    // The marks get these folders past the check for a project, so the refusal has to come from
    // where they are.
    s.write(s.root() + "/.mrw/config", "name=above\n");
    struct tc {
        std::string dir, err;
    };
    const std::vector<tc> cases = {
        {s.root() + "/links/real", "项目目录是符号链接，未删除: " + s.root() + "/links/real\n"},
        {s.home(), "拒绝删除根目录或主目录: " + s.home() + "\n"},
        {s.root(), "拒绝删除根目录或主目录: " + s.root() + "\n"},
    };
    for (const auto& c : cases) {
        // Replaces the whole registry with one line. In the first round the name "real" therefore
        // means the link and not the folder that initAt registered.
        s.write(s.profile() + "/registry", c.dir + "\n");
        // rm takes a name, so the last part of the path is passed: links/real becomes "real".
        auto r = s.run({"rm", "--hard", fs::path(c.dir).filename().string()});
        EXPECT_EQ(r.code, 1) << c.dir;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(registry(s), c.dir + "\n");  // nothing deleted, nothing unregistered
    }
    // A delete that followed the link would have emptied the real folder.
    EXPECT_EQ(s.read("real/1.in"), "keep");
    EXPECT_TRUE(s.exists(s.home() + "/.mrw/config"));
    EXPECT_TRUE(s.exists(s.profile()));
    // The messages follow the language.
    s.write(s.profile() + "/config", "gui_lang=en\n");
    s.write(s.profile() + "/registry", s.root() + "/links/real\n");
    auto r = s.run({"rm", "--hard", "real"});
    EXPECT_EQ(r.err, "The project folder is a symbolic link, nothing deleted: " + s.root() + "/links/real\n");
}

TEST(LibraryCmd, HardDeleteLeavesWhatLinksPointTo) {
    sandbox s;
    initAt(s, "prob");
    // Lies outside the project, so nothing but a link followed during the delete could reach it.
    s.write(s.root() + "/elsewhere/notes.txt", "precious");
    fs::create_directory_symlink(s.root() + "/elsewhere", s.path("prob/.stress"));
    fs::create_symlink(s.root() + "/elsewhere/notes.txt", s.path("prob/notes.txt"));
    s.write("prob/sub/deeper/file", "x");
    // A link three levels down, so the rule has to hold throughout the recursion and not just for
    // the project's direct entries.
    fs::create_directory_symlink(s.root() + "/elsewhere", s.path("prob/sub/deeper/back"));
    auto r = s.run({"rm", "--hard", "prob"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(s.exists("prob"));
    EXPECT_EQ(s.read(s.root() + "/elsewhere/notes.txt"), "precious");
    // The soft delete treats a linked .stress the same way.
    initAt(s, "soft");
    fs::create_directory_symlink(s.root() + "/elsewhere", s.path("soft/.stress"));
    ASSERT_EQ(s.run({"rm", "soft"}).code, 0);
    // is_symlink looks at the entry itself, not at its target, so a link left behind would be
    // noticed even if it pointed nowhere.
    EXPECT_FALSE(fs::is_symlink(s.path("soft/.stress")));
    EXPECT_EQ(s.read(s.root() + "/elsewhere/notes.txt"), "precious");
}
