/*
 * Checks project groups, which live in two places: the global config lists the known names under
 * gui_project_groups, joined by |, while each project's own config says which group it belongs to.
 * The fixture puts a fresh profile inside a temporary folder, so the list and the registry start
 * empty. Tests write settings by hand, call the group functions and read both places back.
 * Deleting ties the two together, since it edits the list and also the configs of registered
 * projects.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "base/files.hpp"
#include "projects/config.hpp"
#include "projects/groups.hpp"
#include "projects/registry.hpp"

namespace fs = std::filesystem;

namespace {
struct groupFixture : ::testing::Test {
    std::string dir;
    void SetUp() override {
        // mkdtemp fills in the X characters in place, so the template must be a writable array,
        // not a string literal.
        char t[] = "/tmp/mrw-groups-XXXXXX";
        dir = mkdtemp(t);
        mrw::setBaseDir(dir + "/.mrwprofile");
        fs::create_directories(mrw::baseDir());
    }
    void TearDown() override {
        mrw::setBaseDir("");
        fs::remove_all(dir);
    }
    void global(const std::string& text) const { ASSERT_TRUE(mrw::writeFile(mrw::globalConfigPath(), text)); }
    std::string globalText() const { return mrw::readFile(mrw::globalConfigPath()).value_or(""); }
    // Makes a project folder with the given config and returns its path. With registered false the
    // folder is just as complete but absent from the registry, which is the one difference the
    // delete test relies on.
    std::string project(const std::string& name, const std::string& config, bool registered = true) const {
        std::string p = dir + "/" + name;
        fs::create_directories(p + "/.mrw");
        EXPECT_TRUE(mrw::writeFile(p + "/.mrw/config", config));
        if (registered) {
            EXPECT_TRUE(mrw::registryAdd(p));
        }
        return p;
    }
};
}  // namespace

TEST_F(groupFixture, ListIsTrimmedUniqueAndSorted) {
    global("gui_project_groups= b | a ||b|Z| 中文 |a\n");
    // Pieces are trimmed, empty ones dropped and repeats merged. Sorting goes by bytes, so Z comes
    // before a and the Chinese name comes last.
    EXPECT_EQ(mrw::projectGroups(), (std::vector<std::string>{"Z", "a", "b", "中文"}));
    global("gui_project_groups=\n");
    EXPECT_TRUE(mrw::projectGroups().empty());
}

TEST_F(groupFixture, Add) {
    global("# kept only while nothing is written\ngui_project_groups=b|a\n");
    auto r = mrw::addProjectGroup("  c  ");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, "c");
    EXPECT_EQ(mrw::readIni(mrw::globalConfigPath())["gui_project_groups"], "a|b|c");
    // The order b|a|c and the comment line would both change in a rewrite, so identical text
    // afterwards proves that adding a known name leaves the file alone.
    global("# kept only while nothing is written\ngui_project_groups=b|a|c\n");
    EXPECT_EQ(*mrw::addProjectGroup("c"), "c");
    EXPECT_EQ(globalText(), "# kept only while nothing is written\ngui_project_groups=b|a|c\n");  // no write
    EXPECT_EQ(mrw::addProjectGroup("   ").error().Message, "分组名不能为空");
    EXPECT_EQ(mrw::addProjectGroup("x|y").error().Message, "分组名不能包含竖线 |");
    EXPECT_FALSE(mrw::addProjectGroup("x\ny"));
    EXPECT_EQ(mrw::projectGroups(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(groupFixture, DeleteClearsRegisteredMembers) {
    global("gui_project_groups=g|other\n");
    // The blanks around g must not hide the match, and the name key shows that just the group key
    // is erased.
    std::string one = project("one", "group= g \nname=one\n");
    std::string two = project("two", "group=g\n");
    std::string other = project("three", "group=other\n");
    std::string outside = project("four", "group=g\n", false);
    ASSERT_TRUE(mrw::deleteProjectGroup(" g "));
    EXPECT_EQ(mrw::projectGroups(), std::vector<std::string>{"other"});
    EXPECT_EQ(mrw::projectGroupOfDir(one), "");
    EXPECT_EQ(mrw::readIni(one + "/.mrw/config")["name"], "one");
    EXPECT_EQ(mrw::readIni(two + "/.mrw/config").size(), 0u);  // its only key is gone
    EXPECT_EQ(mrw::projectGroupOfDir(other), "other");
    EXPECT_EQ(mrw::projectGroupOfDir(outside), "g");  // outside the registry: left alone
    EXPECT_EQ(mrw::projectGroupOf(mrw::project{"four", outside}), "g");

    EXPECT_EQ(mrw::deleteProjectGroup("g").error().Message, "分组不存在: g");
    EXPECT_EQ(mrw::deleteProjectGroup("  ").error().Message, "请选择要删除的分组");
}

TEST_F(groupFixture, MembershipThroughTheOlderSettingsFile) {
    std::string p = dir + "/old";
    fs::create_directories(p);
    // With no .mrw folder, the group is read from an ini file named after the project folder.
    ASSERT_TRUE(mrw::writeFile(p + "/old.ini", "group= legacy \n"));
    EXPECT_EQ(mrw::projectGroupOfDir(p), "legacy");
    EXPECT_EQ(mrw::projectGroupOfDir(dir + "/nowhere"), "");
}
