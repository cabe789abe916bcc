/*
 * Feeds keys and values to the project and global configuration setters and checks three things:
 * the confirmation text, the key and value that reach the settings file, and the message of a
 * refusal. Every test runs on a new temporary directory that holds a project and a separate base
 * directory, so what a setter stores stays out of the user's own profile. The larger tests walk a
 * table of cases against one file, so later cases see what earlier ones wrote. Refusals are
 * checked by comparing the file's text before and after.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "base/files.hpp"
#include "platform/secret.hpp"
#include "projects/config.hpp"
#include "projects/config_set.hpp"
#include "projects/groups.hpp"
#include "projects/remotes.hpp"

namespace fs = std::filesystem;

namespace {
struct setterFixture : ::testing::Test {
    std::string dir, proj;
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the template must be a writable array.
        // The pointer it returns points into that array, which is why the result is copied into
        // dir before SetUp ends.
        char t[] = "/tmp/mrw-setters-XXXXXX";
        dir = mkdtemp(t);
        // The base directory is shared by the whole process and must be set before a setter runs,
        // because the global settings and the group list are found through it.
        mrw::setBaseDir(dir + "/.mrwprofile");
        proj = dir + "/prob";
        fs::create_directories(proj + "/.mrw");
        // No test sets "keep". It shows whether a setter rewrites the file from what it read or
        // drops the keys it does not know.
        ASSERT_TRUE(mrw::writeFile(proj + "/.mrw/config", "name=prob\nkeep=me\n"));
    }
    void TearDown() override {
        // The setting outlives the fixture object, so it is reset before the directory it names is
        // deleted.
        mrw::setBaseDir("");
        fs::remove_all(dir);
    }
    // A file that cannot be read comes back as empty text, so a before and after comparison also
    // fails if the file disappears.
    std::string projectFile() const { return mrw::readFile(proj + "/.mrw/config").value_or(""); }
};

// One setter call and its outcome. An empty string in want means that the key is present with no
// value, which is different from nullopt, where the key must be absent.
struct accepted {
    std::string key, value;
    std::string stored;  // the key written
    std::optional<std::string> want;  // nullopt: the key is removed
    std::string confirmation;
};
}  // namespace

// The order of the cases matters: a blank name and the group "-" each follow a case that stored a
// value, so they show a real removal and not a key that was missing from the start.
TEST_F(setterFixture, ProjectKeysAccepted) {
    // Limits are stored as typed and gain a unit in the confirmation alone, while thread counts
    // are rewritten as plain integers: "+4" becomes "4", "0012" becomes "12" and "-0" becomes "0".
    // Switches differ in their stored form: o2 off is "0", spj off is "off". For io_in, io_out and
    // cflags a blank value is stored as empty text and does not remove the key.
    const std::vector<accepted> cases = {
        {"name", "  My Prob  ", "name", "My Prob", "name=My Prob"},
        {"NAME", " ", "name", std::nullopt, "name=（使用目录名）"},
        {"time", "2.5", "time_limit", "2.5", "time=2.5s"},
        {"Time", "-1e-3", "time_limit", "-1e-3", "time=-1e-3s"},
        {"time", "0", "time_limit", "0", "time=0s"},
        {"time", "-1", "time_limit", "-1", "time=-1s"},
        {"time", "1e308", "time_limit", "1e308", "time=1e308s"},
        {"memory", "0", "memory_limit", "0", "memory=0MB"},
        {"memory", "-1", "memory_limit", "-1", "memory=-1MB"},
        {"mem", "256", "memory_limit", "256", "memory=256MB"},
        {"memory", ".5", "memory_limit", ".5", "memory=.5MB"},
        {"ver", "c++20", "version", "c++20", "version=c++20"},
        {"version", "anything at all", "version", "anything at all", "version=anything at all"},
        {"cc", " C ", "compiler", "gcc", "compiler=gcc（源码按 C 编译）"},
        {"compiler", "CPP", "compiler", "g++", "compiler=g++"},
        {"compiler", "c++", "compiler", "g++", "compiler=g++"},
        {"o2", "TRUE", "o2", "1", "o2=on"},
        {"O2", "off", "o2", "0", "o2=off"},
        {"threads", "+4", "threads", "4", "threads=4"},
        {"thread", "0", "threads", "0", "threads=0（自动并发）"},
        {"threads", "-0", "threads", "0", "threads=0（自动并发）"},
        {"threads", "1", "threads", "1", "threads=1（串行）"},
        {"threads", "0012", "threads", "12", "threads=12"},
        {"io", "stdout", "io_mode", "", "io=stdio（标准输入输出）"},
        {"io", "", "io_mode", "", "io=stdio（标准输入输出）"},
        {"IO", " File ", "io_mode", "file", "io=file（文件读写，freopen）"},
        {"io_in", " data.in ", "io_in", "data.in", "io_in=data.in"},
        {"io_in", "", "io_in", "", "io_in=（缺省用 <源码名>.in）"},
        {"io_out", "  ", "io_out", "", "io_out=（缺省用 <源码名>.out）"},
        {"cflags", " -DLOCAL \"-I my dir\" ", "cflags", "-DLOCAL \"-I my dir\"", "cflags=-DLOCAL \"-I my dir\""},
        {"cflags", "", "cflags", "", "cflags=（无额外编译参数）"},
        {"spj", " on", "spj", "1", "spj=on（存在 checker.cpp 时启用特殊判题）"},
        {"spj", "FALSE", "spj", "off", "spj=off"},
        {"group", " g1 ", "group", "g1", "group=g1"},
        {"group", "-", "group", std::nullopt, "group=（未分组）"},
        {"remote_base", "https://oj.example//", "remote_base", "https://oj.example", "remote_base=https://oj.example"},
        {"remote_id", "P1001", "remote_id", "P1001", "remote_id=P1001"},
    };
    for (const auto& c : cases) {
        auto r = mrw::setProjectConfig("prob", proj, c.key, c.value);
        ASSERT_TRUE(r) << c.key << " " << r.error().Message;
        EXPECT_EQ(*r, c.confirmation) << c.key << "=" << c.value;
        // The file is read again for each case, so the check covers what was written to disk and
        // not just the returned text.
        auto t = mrw::readIni(proj + "/.mrw/config");
        if (c.want) {
            ASSERT_TRUE(t.contains(c.stored)) << c.key;
            EXPECT_EQ(t[c.stored], *c.want) << c.key << "=" << c.value;
        } else {
            EXPECT_FALSE(t.contains(c.stored)) << c.key;
        }
        EXPECT_EQ(t["keep"], "me");  // the other keys are written back too
    }
    // The last group case took the project out of g1, yet g1 is still listed: leaving a group does
    // not delete it.
    EXPECT_EQ(mrw::projectGroups(), std::vector<std::string>{"g1"});  // putting a project in a group lists it
}

// A refused value must leave both the project file and the group list as they were.
TEST_F(setterFixture, ProjectKeysRefused) {
    struct tc {
        std::string key, value, error;
    };
    const std::string unknown =
        "未知配置项 '%s'（项目: name/time/memory/version/compiler/o2/threads/io/io_in/io_out/cflags/spj/group/"
        "remote_base/remote_id；全局: editor/remote/remote_token；远端管理: mrw config remote ls|add|token|rm）";
    // The offsets count UTF-8 bytes. Five Chinese characters take 15, the space and the opening
    // quote make 17, and "%s" fills bytes 17 and 18, so the tail starts at 19. A change to the
    // start of the message needs new offsets.
    auto unknownFor = [&](const std::string& key) { return unknown.substr(0, 17) + key + unknown.substr(19); };
    // Trimming depends on the key: " 1" for time, " on" for o2 and " 4" for threads are refused,
    // while spj takes " on". The line break in the version value would otherwise put a second
    // line, name=evil, into the file. Global keys such as editor are unknown to the project
    // setter, and an unknown key is echoed with the case the user typed.
    const std::vector<tc> cases = {
        {"time", "abc", "time 必须是数字 (如 1.00)"},
        {"time", " 1", "time 必须是数字 (如 1.00)"},
        {"time", "1.0s", "time 必须是数字 (如 1.00)"},
        {"time", "inf", "time 必须是数字 (如 1.00)"},
        {"time", "0x10", "time 必须是数字 (如 1.00)"},
        {"time", "1e999", "time 必须是数字 (如 1.00)"},
        {"time", "", "time 必须是数字 (如 1.00)"},
        {"mem", "1e", "memory 必须是数字 (如 125)"},
        // Nothing that is not finite: it would overflow once turned into a limit.
        {"time", "nan", "time 必须是数字 (如 1.00)"},
        {"time", "-INF", "time 必须是数字 (如 1.00)"},
        {"time", "infinity", "time 必须是数字 (如 1.00)"},
        {"time", "-1e999", "time 必须是数字 (如 1.00)"},
        {"memory", "NaN", "memory 必须是数字 (如 125)"},
        {"memory", "inf", "memory 必须是数字 (如 125)"},
        {"memory", "+Infinity", "memory 必须是数字 (如 125)"},
        {"memory", "1e400", "memory 必须是数字 (如 125)"},
        {"compiler", "clang", "compiler 只支持 g++ 或 gcc"},
        {"o2", " on", "o2 必须是 on/off"},
        {"o2", "yes", "o2 必须是 on/off"},
        {"threads", "-1", "threads 必须是非负整数（0 = 按 CPU 核心数自动，上限 8）"},
        {"threads", "1.5", "threads 必须是非负整数（0 = 按 CPU 核心数自动，上限 8）"},
        {"threads", " 4", "threads 必须是非负整数（0 = 按 CPU 核心数自动，上限 8）"},
        {"threads", "99999999999999999999", "threads 必须是非负整数（0 = 按 CPU 核心数自动，上限 8）"},
        {"io", "pipe", "io 必须是 std/file"},
        {"cflags", "\"\" ''", "cflags 格式无效"},
        {"spj", "maybe", "spj 必须是 on/off"},
        {"group", "a|b", "分组名不能包含竖线 |"},
        {"version", "c++17\nname=evil", "配置值不能包含换行: \"c++17\\nname=evil\""},
        {"Foo", "bar", unknownFor("Foo")},
        {"tag", "x", unknownFor("tag")},
        {"editor", "vim", unknownFor("editor")},
    };
    // Checks the cut and the insertion first, so that a wrong offset is reported here and not as
    // three puzzling mismatches in the loop.
    ASSERT_TRUE(unknownFor("k").starts_with("未知配置项 'k'（项目: ")) << unknownFor("k");
    std::string before = projectFile();
    for (const auto& c : cases) {
        auto r = mrw::setProjectConfig("prob", proj, c.key, c.value);
        ASSERT_FALSE(r) << c.key << "=" << c.value;
        EXPECT_EQ(r.error().Message, c.error) << c.key << "=" << c.value;
    }
    // Compared once after the loop, so a failure here says that some case wrote to the file but
    // not which one.
    EXPECT_EQ(projectFile(), before);
    EXPECT_TRUE(mrw::projectGroups().empty());
}

TEST_F(setterFixture, OlderSettingsFileAndUnreadableFile) {
    // The settings file takes its name from the directory, not from the project: the project is
    // called L, but legacy/legacy.ini is the file found and updated.
    std::string old = dir + "/legacy";
    fs::create_directories(old);
    ASSERT_TRUE(mrw::writeFile(old + "/legacy.ini", "name=L\n"));
    ASSERT_TRUE(mrw::setProjectConfig("L", old, "mem", "64"));
    EXPECT_EQ(mrw::readIni(old + "/legacy.ini")["memory_limit"], "64");
    // Writing to the older file must not also create the newer layout, or the project would have
    // two settings files.
    EXPECT_FALSE(fs::exists(old + "/.mrw"));
    // A settings path that exists but cannot be read is never overwritten.
    std::string odd = dir + "/odd";
    // A directory in the file's place exists but fails to read, even for root, whom permission
    // bits would not stop.
    fs::create_directories(odd + "/odd.ini");
    auto r = mrw::setProjectConfig("odd", odd, "mem", "64");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().Message.starts_with("读取 " + odd + "/odd.ini 失败")) << r.error().Message;
    EXPECT_TRUE(fs::is_directory(odd + "/odd.ini"));
}

TEST_F(setterFixture, GlobalKeys) {
    // The check takes the names a user types, in either case. The stored name gui_lang is not one
    // of them, and remote_base belongs to a project.
    EXPECT_TRUE(mrw::isGlobalConfigItem("LANG"));
    EXPECT_TRUE(mrw::isGlobalConfigItem("Remote_Token"));
    EXPECT_FALSE(mrw::isGlobalConfigItem("gui_lang"));
    EXPECT_FALSE(mrw::isGlobalConfigItem("remote_base"));
    // Language names in Chinese or English and region forms such as zh-cn are reduced to zh, en or
    // auto before they are stored.
    const std::vector<accepted> cases = {
        {"LANG", "中文", "gui_lang", "zh", "lang=zh"},
        {"language", " English ", "gui_lang", "en", "lang=en"},
        {"lang", "ZH-Hans", "gui_lang", "zh", "lang=zh"},
        {"lang", "zh-cn", "gui_lang", "zh", "lang=zh"},
        {"lang", "英文", "gui_lang", "en", "lang=en"},
        {"lang", "跟随系统", "gui_lang", "auto", "lang=auto"},
        {"lang", "AUTO", "gui_lang", "auto", "lang=auto"},
        {"editor", "code --wait %s", "editor", "code --wait %s", "editor=code --wait %s"},
        {"Remote", "https://oj.example//", "remote", "https://oj.example", "remote=https://oj.example"},
    };
    for (const auto& c : cases) {
        auto r = mrw::setGlobalConfig(c.key, c.value);
        ASSERT_TRUE(r) << c.key << " " << r.error().Message;
        EXPECT_EQ(*r, c.confirmation);
        EXPECT_EQ(mrw::readIni(mrw::globalConfigPath())[c.stored], *c.want) << c.key << "=" << c.value;
    }
    auto tok = mrw::setGlobalConfig("remote_token", "tok-123");
    ASSERT_TRUE(tok);
    // The confirmation hides the token because it is meant to be shown. The file holds the sealed
    // form, and listRemotes gives back the plain text.
    EXPECT_EQ(*tok, "remote_token=****");
    std::string stored = mrw::readIni(mrw::globalConfigPath())["remote_token"];
    EXPECT_TRUE(mrw::isSealedText(stored));
    EXPECT_EQ(mrw::listRemotes().at(0).Token, "tok-123");

    std::string before = *mrw::readFile(mrw::globalConfigPath());
    EXPECT_EQ(mrw::setGlobalConfig("lang", "fr").error().Message, "language 必须是 zh/en/auto");
    EXPECT_EQ(mrw::setGlobalConfig("Theme", "dark").error().Message, "未知配置项 'Theme'");
    // Stored as it stands, this value would add a gui_lang line of its own to the file.
    EXPECT_FALSE(mrw::setGlobalConfig("editor", "vim %s\ngui_lang=en"));
    EXPECT_EQ(*mrw::readFile(mrw::globalConfigPath()), before);
    // Refusals follow the language once it is English.
    ASSERT_TRUE(mrw::setGlobalConfig("lang", "en"));
    EXPECT_EQ(mrw::setGlobalConfig("lang", "fr").error().Message, "language must be zh/en/auto");
    // Project confirmations follow the global language too. The key and value stay the same and
    // the note in brackets is translated.
    EXPECT_EQ(*mrw::setProjectConfig("prob", proj, "threads", "0"), "threads=0 (auto concurrency)");
}
