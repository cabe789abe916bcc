// mrw config export / import as a user types them.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "support/run_mrw.hpp"
#include "support/zip_files.hpp"

using namespace mrwtest;

namespace {

// Checks exporting settings to a zip archive and importing them again, by running the program in
// sandboxes and comparing exit codes, output and the files left behind. A test fills a profile
// through setGlobal or the program's own setters, exports it or writes an archive by hand, then
// imports, often into a second sandbox so that the two profiles can be told apart. setGlobal
// replaces the whole settings file, so its text must hold each line wanted there; to add a line,
// pass the old content plus the new one.
void setGlobal(const sandbox& s, const std::string& text) { s.write(s.profile() + "/config", text); }

}  // namespace

TEST(ConfigArchiveCmd, ExportWords) {
    const std::string usage = "用法: mrw config export [文件.zip] [-r] [-t]\n";
    struct tc {
        std::vector<std::string> words;
        int code;
        std::string out, err, file;  // file: the archive that must exist afterwards
    };
    // The message repeats the name as typed, while the file gets .zip when the extension is
    // missing: backup becomes backup.zip, but b.ZIP stays, as case does not matter. The folder sub
    // is not made beforehand, so the export has to create it. A help flag wins over a wrong flag
    // and surplus words; it prints the usage to stdout with code 0, where misuse sends the same
    // text to stderr with code 1.
    const std::vector<tc> cases = {
        {{"export", "backup"}, 0, "配置已导出: backup（2 项）\n", "", "backup.zip"},
        {{"save", "sub/b.ZIP", "-r"}, 0, "配置已导出: sub/b.ZIP（2 项，含项目库）\n", "", "sub/b.ZIP"},
        {{"export", "--tokens", "t", "--registry"}, 0,
         "配置已导出: t（3 项，含项目库，含令牌）\n注意：这个数据包含有明文令牌，已设为仅本人可读，请妥善保管，不要分享给他人。\n", "",
         "t.zip"},
        {{"export", "-h", "-x", "a", "b"}, 0, usage, "", ""},
        {{"export", "--help"}, 0, usage, "", ""},
        {{"export", "-x"}, 1, "", usage, ""},
        {{"export", "a", "b"}, 1, "", usage, ""},
    };
    for (const auto& c : cases) {
        sandbox s;
        // Three settings, one of them a token written in plain form. Without the token flag two
        // are exported and counted, with it three, so a token typed by hand is treated as a token
        // too.
        setGlobal(s, "editor=vim %s\ngui_theme=dark\nremote_token=plain-by-hand\n");
        std::vector<std::string> args = {"config"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        auto r = s.run(args);
        // The second word labels a failure, so a row needs at least two words; a row with export
        // alone would index past the end.
        EXPECT_EQ(r.code, c.code) << c.words[1];
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        if (!c.file.empty()) {
            // The word count stands in for the registry flag: the two rows with more than two
            // words both carry it and hold one entry more. The token flag in the third row adds no
            // further entry.
            EXPECT_EQ(ziptest::readAll(s.path(c.file)).size(), c.words.size() > 2 ? 3u : 2u);
        }
    }
}

TEST(ConfigArchiveCmd, DefaultNameAndNothingToExport) {
    sandbox s;
    auto r = s.run({"config", "export"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "没有可导出的配置\n");
    // This line does two jobs: it turns the reply English, and it is itself the one key that the
    // reply counts.
    setGlobal(s, "gui_lang=en\n");
    r = s.run({"config", "export"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::smatch m;
    // The default name carries an eight-digit date, matched by form so that the day of the run
    // does not matter. The match results point into r.out, so r must not be reassigned before m[1]
    // has been read.
    ASSERT_TRUE(std::regex_match(r.out, m, std::regex("Settings exported: (mrw-config-20[0-9]{6}\\.zip) \\(1 keys\\)\n")))
        << r.out;
    EXPECT_TRUE(s.exists(m[1].str()));
}

TEST(ConfigArchiveCmd, ImportReport) {
    sandbox from;
    setGlobal(from, "editor=code %s\ngui_theme=dark\nk=remote\ntoken.x=tok\n");
    // Exported with tokens on purpose: if token.x were not in the archive, the import could not
    // report it as skipped.
    ASSERT_EQ(from.run({"config", "export", "all.zip", "-t"}).code, 0);
    std::string archive = from.path("all.zip");
    std::string origin = "从 20[0-9-]{8} [0-9:]{8}( · [^:]+)? 导入配置: ";

    struct tc {
        std::vector<std::string> flags;
        std::string out;  // after the origin
    };
    // The four archived keys are spread over the counters. Without flags, editor and gui_theme are
    // new, k stays local and token.x is skipped: 2+0+1+1 = 4. With -f, k moves from kept to
    // overwritten. With the token flag the skipped part disappears and token.x counts as new:
    // 3+1+0 = 4.
    const std::vector<tc> cases = {
        {{}, "新增 2 项 · 覆盖 0 项 · 保留本地 1 项 · 跳过令牌 1 项 · 编辑器命令改为 \"code %s\"\n新增: editor gui_theme\n保留本地: k\n"},
        {{"-f"}, "新增 2 项 · 覆盖 1 项 · 保留本地 0 项 · 跳过令牌 1 项 · 编辑器命令改为 \"code %s\"\n新增: editor gui_theme\n覆盖: k\n"},
        {{"--overwrite", "--tokens"},
         "新增 3 项 · 覆盖 1 项 · 保留本地 0 项 · 编辑器命令改为 \"code %s\"\n新增: editor gui_theme token.x\n覆盖: k\n"},
    };
    for (const auto& c : cases) {
        sandbox s;
        setGlobal(s, "k=local\n");
        std::vector<std::string> args = {"config", "import", archive};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        auto r = s.run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        // Just the form of the date, the time and the optional part after them is checked here, as
        // these differ from run to run. The tail uses [\s\S] because a dot does not match a line
        // break.
        EXPECT_TRUE(std::regex_match(r.out, std::regex(origin + "[^\n]*\n[\\s\\S]*")));
        // The search for the colon starts at the word 导入配置, past the colons of the time, and the 2
        // skips the colon and the space. What is left has no varying part and can be compared
        // exactly.
        std::string rest = r.out.substr(r.out.find(": ", r.out.find("导入配置")) + 2);
        EXPECT_EQ(rest, c.out + "部分改动（主题、语言）重启后生效。\n");
        std::string config = s.read(s.profile() + "/config");
        // The first two cases skip the token, so the third is the one that puts this to the test:
        // token.x is stored there, but not as its plain value.
        EXPECT_EQ(config.find("=tok\n"), std::string::npos) << "a token stored in the clear";
    }
}

TEST(ConfigArchiveCmd, ImportWordsAndRefusals) {
    sandbox s;
    const std::string usage = "用法: mrw config import <文件.zip> [-f] [-t] [-r]\n";
    // The acceptable config entry comes first, so an import that applied entries while still
    // checking names would already have stored editor=evil. The message names the first bad path
    // of the two.
    ziptest::write(s.path("evil.zip"), {{"config", "editor=evil\n"}, {"../escaped", "x"}, {"/tmp/abs", "x"}});
    setGlobal(s, "editor=mine\n");
    struct tc {
        std::vector<std::string> words;
        int code;
        std::string out, err;
    };
    // a.zip does not exist, so the usage rows also show that the words are checked before the
    // archive is opened. Flags by themselves do not count as a file name.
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
    // One sandbox serves all the rows, so this single look at the end covers each of them.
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
    // The archive does hold the registry, but importing it has to be asked for. This check must
    // come before the second import, which writes that file.
    EXPECT_FALSE(to.exists(to.profile() + "/registry"));
    r = to.run({"config", "import", from.path("r.zip"), "-r"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(" · 登记项目 1 个\n"), std::string::npos) << r.out;
    // The project's path is taken over unchanged, one per line, although it lies in the other
    // sandbox.
    EXPECT_EQ(to.read(to.profile() + "/registry"), from.path("proj") + "\n");
}

TEST(ConfigArchiveCmd, ArchiveWithTokensIsPrivate) {
    sandbox s;
    setGlobal(s, "editor=vim %s\n");
    ASSERT_EQ(s.run({"config", "remote", "add", "judge", "https://j.example"}).code, 0);
    ASSERT_EQ(s.run({"config", "remote", "token", "judge", "tok-1"}).code, 0);
    struct tc {
        std::vector<std::string> flags;
        unsigned mode;
        bool note;
    };
    // The three exports write the same file, and the private one comes first. The later two must
    // therefore end at 0644 although they replace a file with mode 0600. The mask with perms::all
    // leaves the nine read, write and execute bits.
    for (const auto& c : std::vector<tc>{{{"-t"}, 0600, true}, {{}, 0644, false}, {{"-r"}, 0644, false}}) {
        std::vector<std::string> args = {"config", "export", "out.zip"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        auto r = s.run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out.find("明文令牌") != std::string::npos, c.note) << r.out;
        EXPECT_EQ(std::filesystem::status(s.path("out.zip")).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms(c.mode));
    }
    // Appended to what is there, because the remote and its token were stored by the program
    // itself. The four keys reported below are the editor, the remote, its token and the language.
    setGlobal(s, s.read(s.profile() + "/config") + "gui_lang=en\n");
    auto r = s.run({"config", "export", "en", "--tokens"});
    EXPECT_EQ(r.out, "Settings exported: en (4 keys, with tokens)\nNote: this archive holds tokens in plain text and "
                     "is readable by you alone; keep it safe and do not share it.\n");
}

TEST(ConfigArchiveCmd, HostileArchivesWriteNothing) {
    sandbox s;
    setGlobal(s, "editor=mine\n");
    std::vector<std::pair<std::string, std::string>> many;
    for (int i = 0; i < 2001; i++) many.push_back({"f" + std::to_string(i), ""});
    // An entry whose headers declare fewer bytes than it holds.
    auto lying = [&](const std::string& name, size_t real) {
        // The text editor=evil and its line break are 12 bytes long, the size declared below. A
        // reader that stopped at the declared size would thus see a complete, well-formed setting
        // and miss the filler after it.
        ziptest::write(s.path(name), {{"config", "editor=evil\n" + std::string(real, '#')}, {"registry", "/x\n"}});
        std::string b = ziptest::slurp(s.path(name));
        // Zip headers store numbers with the lowest byte first, so 12 is written as 0c 00 00 00.
        // The bytes are replaced in place, which keeps the other offsets valid.
        auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; i++) b[at + i] = static_cast<char>(v >> (8 * i));
        };
        put32(22, 12);  // the first local header's uncompressed size
        // The central directory repeats the size at offset 24 of its record. Both copies are
        // changed so that they agree with each other and differ from the real data alone. The
        // first such record belongs to config, which was written first.
        put32(b.find(std::string("PK\x01\x02", 4)) + 24, 12);
        std::ofstream(s.path(name), std::ios::binary | std::ios::trunc) << b;
    };
    lying("lie-small.zip", 100);
    // 9 << 20 is 9 MiB of filler. This entry is stopped for its unpacked size, while the one with
    // 100 extra bytes is reported as not matching its declared size.
    lying("lie-big.zip", 9 << 20);
    ziptest::write(s.path("climb.zip"), {{"config", "editor=evil\n"}, {"../x", "x"}});
    ziptest::write(s.path("drive.zip"), {{"config", "editor=evil\n"}, {"C:x", "x"}});
    ziptest::write(s.path("many.zip"), many);
    struct tc {
        std::string archive, err;
    };
    const std::vector<tc> cases = {
        {"climb.zip", "数据包里有非法路径: ../x\n"},
        {"drive.zip", "数据包里有非法路径: C:x\n"},
        {"many.zip", "数据包条目过多（2001 条），不像是配置包\n"},
        {"lie-small.zip", "数据包条目的实际大小与声明不符: config\n"},
        {"lie-big.zip", "数据包解压后过大，已中止\n"},
    };
    for (const auto& c : cases) {
        // All three flags are given, so that nothing stays unwritten merely because an option was
        // missing.
        auto r = s.run({"config", "import", c.archive, "-f", "-t", "-r"});
        EXPECT_EQ(r.code, 1) << c.archive;
        EXPECT_EQ(r.out, "") << c.archive;
        EXPECT_EQ(r.err, c.err) << c.archive;
    }
    EXPECT_EQ(s.read(s.profile() + "/config"), "editor=mine\n");
    EXPECT_FALSE(s.exists(s.profile() + "/registry"));
    EXPECT_FALSE(s.exists(s.root() + "/x"));
    // On Linux C:x is an ordinary file name, so an import that let it through would have created
    // it in the working folder.
    EXPECT_FALSE(s.exists(s.work() + "/C:x"));
    // This replaces the settings file, so it has to follow the check that the file is still
    // untouched.
    setGlobal(s, "gui_lang=en\n");
    auto r = s.run({"config", "import", "climb.zip"});
    EXPECT_EQ(r.err, "Illegal path inside the archive: ../x\n");
}

TEST(ConfigArchiveCmd, RoundTripIntoAFreshHome) {
    sandbox from;
    for (const char* p : {"alpha", "beta"}) {
        from.mkdir(p);
        ASSERT_EQ(from.run({"init"}, {.cwd = p}).code, 0);
    }
    const std::vector<std::vector<std::string>> setup = {
        {"config", "editor", "vim -p %s"},
        {"config", "lang", "en"},
        {"config", "remote", "https://d.example"},
        {"config", "remote_token", "tok-default"},
        {"config", "remote", "add", "judge", "https://j.example"},
        {"config", "remote", "token", "judge", "tok-judge"},
        {"groups", "add", "training"},
    };
    for (const auto& args : setup) ASSERT_EQ(from.run(args).code, 0) << args[1];
    ASSERT_EQ(from.run({"config", "export", "all", "-r", "-t"}).code, 0);

    sandbox to;
    auto r = to.run({"config", "import", from.path("all.zip"), "-t", "-r"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Both homes are asked for the same four views and must answer alike, which also covers the
    // group that no project belongs to. The first list spells out its type so that the plain
    // braces after it can be read as the same type.
    for (const std::vector<std::string>& view : {std::vector<std::string>{"config"}, {"config", "remote", "ls"},
                                                 {"groups"}, {"ls"}}) {
        auto a = from.run(view), b = to.run(view);
        EXPECT_EQ(b.code, 0) << view.back();
        EXPECT_EQ(a.out, b.out) << view.back();
    }
    EXPECT_EQ(to.read(to.profile() + "/registry"), from.read(from.profile() + "/registry"));
    EXPECT_EQ(to.run({"config", "remote", "ls"}).out,
              "默认      https://d.example  token set\njudge   https://j.example  token set\n");
    // Each profile protects the tokens with its own key.
    std::string there = to.read(to.profile() + "/config");
    // Both tokens begin with tok-, so one search covers the two of them.
    EXPECT_EQ(there.find("tok-"), std::string::npos) << there;
    EXPECT_NE(there, from.read(from.profile() + "/config"));
}

TEST(ConfigArchiveCmd, ImportSaysWhichTokensWereDropped) {
    sandbox from;
    // Other addresses for both remotes, and no token for either, since the export below is made
    // without the token flag.
    setGlobal(from, "remote.judge=https://other.example\nremote=https://d2.example\n");
    ASSERT_EQ(from.run({"config", "export", "moved"}).code, 0);
    sandbox s;
    ASSERT_EQ(s.run({"config", "remote", "add", "judge", "https://j.example"}).code, 0);
    ASSERT_EQ(s.run({"config", "remote", "token", "judge", "tok-judge"}).code, 0);
    ASSERT_EQ(s.run({"config", "remote", "add", "默认", "https://d.example"}).code, 0);
    auto r = s.run({"config", "import", from.path("moved.zip")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.find("已清除令牌"), std::string::npos) << r.out;  // nothing overwritten, nothing dropped
    // With -f both addresses change, but just judge had a token here, so one is dropped: the token
    // given for j.example is not kept for other.example.
    r = s.run({"config", "import", from.path("moved.zip"), "-f"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(" · 清除令牌 1 项"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n已清除令牌（远端地址已改变，包里没有它的令牌）: token.judge\n"), std::string::npos) << r.out;
    EXPECT_EQ(s.run({"config", "remote", "ls"}).out,
              "默认      https://d2.example  无令牌\njudge   https://other.example  无令牌\n");
}
