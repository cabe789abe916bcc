// mrw config export / import as a user types them.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "support/run_mrw.hpp"
#include "support/zip_files.hpp"

using namespace mrwtest;

namespace {

void setGlobal(const sandbox& s, const std::string& text) { s.write(s.profile() + "/config", text); }

}  // namespace

TEST(ConfigArchiveCmd, ExportWords) {
    const std::string usage = "用法: mrw config export [文件.zip] [-r] [-t]\n";
    struct tc {
        std::vector<std::string> words;
        int code;
        std::string out, err, file;  // file: the archive that must exist afterwards
    };
    const std::vector<tc> cases = {
        {{"export", "backup"}, 0, "配置已导出: backup（2 项）\n", "", "backup.zip"},
        {{"save", "sub/b.ZIP", "-r"}, 0, "配置已导出: sub/b.ZIP（2 项，含项目库）\n", "", "sub/b.ZIP"},
        {{"export", "--tokens", "t", "--registry"}, 0, "配置已导出: t（3 项，含项目库，含令牌）\n", "", "t.zip"},
        {{"export", "-h", "-x", "a", "b"}, 0, usage, "", ""},
        {{"export", "--help"}, 0, usage, "", ""},
        {{"export", "-x"}, 1, "", usage, ""},
        {{"export", "a", "b"}, 1, "", usage, ""},
    };
    for (const auto& c : cases) {
        sandbox s;
        setGlobal(s, "editor=vim %s\ngui_theme=dark\nremote_token=plain-by-hand\n");
        std::vector<std::string> args = {"config"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        auto r = s.run(args);
        EXPECT_EQ(r.code, c.code) << c.words[1];
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        if (!c.file.empty()) {
            EXPECT_EQ(ziptest::readAll(s.path(c.file)).size(), c.words.size() > 2 ? 3u : 2u);
        }
    }
}

TEST(ConfigArchiveCmd, DefaultNameAndNothingToExport) {
    sandbox s;
    auto r = s.run({"config", "export"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "没有可导出的配置\n");
    setGlobal(s, "gui_lang=en\n");
    r = s.run({"config", "export"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(r.out, m, std::regex("Settings exported: (mrw-config-20[0-9]{6}\\.zip) \\(1 keys\\)\n")))
        << r.out;
    EXPECT_TRUE(s.exists(m[1].str()));
}

TEST(ConfigArchiveCmd, ImportReport) {
    sandbox from;
    setGlobal(from, "editor=code %s\ngui_theme=dark\nk=remote\ntoken.x=tok\n");
    ASSERT_EQ(from.run({"config", "export", "all.zip", "-t"}).code, 0);
    std::string archive = from.path("all.zip");
    std::string origin = "从 20[0-9-]{8} [0-9:]{8}( · [^:]+)? 导入配置: ";

    struct tc {
        std::vector<std::string> flags;
        std::string out;  // after the origin
    };
    const std::vector<tc> cases = {
        {{}, "新增 2 项 · 覆盖 0 项 · 保留本地 1 项 · 跳过令牌 1 项\n新增: editor gui_theme\n保留本地: k\n"},
        {{"-f"}, "新增 2 项 · 覆盖 1 项 · 保留本地 0 项 · 跳过令牌 1 项\n新增: editor gui_theme\n覆盖: k\n"},
        {{"--overwrite", "--tokens"}, "新增 3 项 · 覆盖 1 项 · 保留本地 0 项\n新增: editor gui_theme token.x\n覆盖: k\n"},
    };
    for (const auto& c : cases) {
        sandbox s;
        setGlobal(s, "k=local\n");
        std::vector<std::string> args = {"config", "import", archive};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        auto r = s.run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(std::regex_match(r.out, std::regex(origin + "[^\n]*\n[\\s\\S]*")));
        std::string rest = r.out.substr(r.out.find(": ", r.out.find("导入配置")) + 2);
        EXPECT_EQ(rest, c.out + "部分改动（主题、语言）重启后生效。\n");
        std::string config = s.read(s.profile() + "/config");
        EXPECT_EQ(config.find("=tok\n"), std::string::npos) << "a token stored in the clear";
    }
}

TEST(ConfigArchiveCmd, ImportWordsAndRefusals) {
    sandbox s;
    const std::string usage = "用法: mrw config import <文件.zip> [-f] [-t] [-r]\n";
    ziptest::write(s.path("evil.zip"), {{"config", "editor=evil\n"}, {"../escaped", "x"}, {"/tmp/abs", "x"}});
    setGlobal(s, "editor=mine\n");
    struct tc {
        std::vector<std::string> words;
        int code;
        std::string out, err;
    };
    const std::vector<tc> cases = {
        {{"import", "-h"}, 0, usage, ""},
        {{"load", "a.zip", "--help"}, 0, usage, ""},
        {{"import"}, 1, "", usage},
        {{"import", "-f", "-r", "-t"}, 1, "", usage},
        {{"import", "a.zip", "b.zip"}, 1, "", usage},
        {{"import", "a.zip", "-x"}, 1, "", usage},
        {{"import", "evil.zip", "-f"}, 1, "", "数据包里有非法路径: ../escaped\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"config"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        auto r = s.run(args);
        EXPECT_EQ(r.code, c.code) << c.words.back();
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(s.read(s.profile() + "/config"), "editor=mine\n");
    EXPECT_FALSE(s.exists(s.root() + "/escaped"));
    auto r = s.run({"config", "import", "missing.zip"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.starts_with("打不开数据包: ")) << r.err;
}

TEST(ConfigArchiveCmd, RegistryTravels) {
    sandbox from;
    from.mkdir("proj");
    ASSERT_EQ(from.run({"init"}, {.cwd = "proj"}).code, 0);
    ASSERT_EQ(from.run({"config", "export", "r", "-r"}).code, 0);
    sandbox to;
    auto r = to.run({"config", "import", from.path("r.zip")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(to.exists(to.profile() + "/registry"));
    r = to.run({"config", "import", from.path("r.zip"), "-r"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(" · 登记项目 1 个\n"), std::string::npos) << r.out;
    EXPECT_EQ(to.read(to.profile() + "/registry"), from.path("proj") + "\n");
}
