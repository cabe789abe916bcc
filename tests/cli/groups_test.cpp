// mrw groups: list, add and remove project groups.
#include <gtest/gtest.h>

#include "support/run_mrw.hpp"

using namespace mrwtest;

// Each test sends a series of mrw runs through one sandbox, so a group made by one run is there
// for the next. Texts are compared exactly, which makes the order of steps matter: a listing
// expects just what the runs before it left behind. Membership is checked in the projects' own
// config files.
TEST(GroupsCmd, ListAddRemove) {
    sandbox s;
    for (std::vector<std::string> args :
         {std::vector<std::string>{"groups"}, {"groups", "ls"}, {"groups", "list"}})
        EXPECT_EQ(s.run(args).out, "（没有分组）\n");
    struct step {
        std::vector<std::string> args;
        std::string out;
    };
    // Names are trimmed, so " 中 " comes back as 中, and case counts, so b and B are two groups.
    // They are added as 中, b, B but listed as B, b, 中, which is byte order.
    const std::vector<step> steps = {
        {{"groups", "add", " 中 "}, "已新建分组 中\n"},
        {{"groups", "new", "b"}, "已新建分组 b\n"},
        {{"groups", "add", "B"}, "已新建分组 B\n"},
        {{"groups", "add", "b"}, "已新建分组 b\n"},  // already there: still a success
        {{"groups"}, "B\nb\n中\n"},
        {{"groups", "rm", "b"}, "已删除分组 b\n"},
        {{"groups", "delete", "B"}, "已删除分组 B\n"},
        {{"groups", "remove", " 中"}, "已删除分组 中\n"},
        {{"groups", "list"}, "（没有分组）\n"},
    };
    for (const auto& st : steps) {
        auto r = s.run(st.args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, st.out) << st.args.back();
    }
}

TEST(GroupsCmd, RemovingClearsTheProjects) {
    sandbox s;
    for (const char* p : {"one", "two", "three"}) {
        s.mkdir(p);
        ASSERT_EQ(s.run({"init"}, {.cwd = p}).code, 0);
    }
    ASSERT_EQ(s.run({"config", "group", "g"}, {.cwd = "one"}).code, 0);
    ASSERT_EQ(s.run({"config", "group", "g"}, {.cwd = "two"}).code, 0);
    // No groups add is run here, yet h is listed below: setting it on a project is enough.
    ASSERT_EQ(s.run({"config", "group", "h"}, {.cwd = "three"}).code, 0);
    auto r = s.run({"groups", "rm", "g"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(s.run({"groups"}).out, "h\n");
    // Searching for the bare key also catches a leftover line with an empty value.
    EXPECT_EQ(s.read("one/.mrw/config").find("group="), std::string::npos);
    EXPECT_EQ(s.read("two/.mrw/config").find("group="), std::string::npos);
    EXPECT_NE(s.read("three/.mrw/config").find("group=h\n"), std::string::npos);
}

TEST(GroupsCmd, Failures) {
    sandbox s;
    struct tc {
        std::vector<std::string> args;
        std::string err;
    };
    // Expected for a surplus name and for LS, since subcommands are matched by case.
    const std::string usage = "用法: mrw groups ls | add <分组名> | rm <分组名>\n";
    const std::vector<tc> cases = {
        {{"groups", "ls", "extra"}, "用法: mrw groups ls\n"},
        {{"groups", "add"}, "用法: mrw groups add <分组名>\n"},
        {{"groups", "add", "   "}, "用法: mrw groups add <分组名>\n"},
        {{"groups", "add", "a|b"}, "分组名不能包含竖线 |\n"},
        {{"groups", "rm"}, "用法: mrw groups rm <分组名>\n"},
        {{"groups", "rm", "nope"}, "分组不存在: nope\n"},
        {{"groups", "add", "a", "b"}, usage},
        {{"groups", "LS"}, usage},
    };
    for (const auto& c : cases) {
        auto r = s.run(c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, c.err) << c.args.size();
    }
    // Written last because it turns the messages of later runs in this sandbox to English.
    s.write(s.profile() + "/config", "gui_lang=en\n");
    EXPECT_EQ(s.run({"groups"}).out, "(No groups)\n");
    EXPECT_EQ(s.run({"groups", "rm", "nope"}).err, "Group does not exist: nope\n");
}
