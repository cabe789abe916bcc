// Configuration archives: what an export writes, and how an import checks and merges an archive.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "base/files.hpp"
#include "base/json.hpp"
#include "platform/secret.hpp"
#include "projects/config.hpp"
#include "projects/config_zip.hpp"
#include "projects/registry.hpp"
#include "projects/remotes.hpp"
#include "support/run_mrw.hpp"
#include "support/zip_files.hpp"

namespace fs = std::filesystem;

namespace {

// Gives each test its own sandbox and makes the profile inside it the base directory. The helpers
// write settings and archives there, and sealed tokens depend on that profile's key.
struct configHome : ::testing::Test {
    mrwtest::sandbox box;
    void SetUp() override {
        // Fixes the permissions of new files whatever the caller's umask is. The mode check on
        // exported archives relies on it: 0666 without 022 gives 0644.
        umask(022);
        box.mkdir(box.profile());
        mrw::setBaseDir(box.profile());
    }
    void TearDown() override { mrw::setBaseDir(""); }
    std::string global() const { return box.read(box.profile() + "/config"); }
    // A failed ASSERT returns from this helper alone, so the calling test would go on after the
    // failure is recorded.
    void setGlobal(const mrw::settingsTable& t) const { ASSERT_TRUE(mrw::writeIni(mrw::globalConfigPath(), t)); }
    // Seals with the key of the current base directory, so it has to run while the intended
    // profile is set. ASSERT cannot be used in a function that returns a value, hence EXPECT and
    // an empty result on failure.
    std::string sealed(const std::string& plain) const {
        auto s = mrw::protectToken(plain);
        EXPECT_TRUE(s) << s.error().Message;
        return s ? *s : "";
    }
    // Entry names are passed on unchanged, which lets tests build archives with climbing paths,
    // duplicates and directory entries.
    std::string archive(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) const {
        std::string path = box.path(name);
        ziptest::write(path, files);
        return path;
    }
    // The marker for a missing entry keeps it apart from an entry that is present but empty.
    static std::string entryText(const std::vector<ziptest::entry>& entries, const std::string& name) {
        for (const auto& e : entries)
            if (e.Name == name) return e.Data;
        return "<absent>";
    }
};

// The text the writer produces for an empty table. Expected files are built as this plus their key
// lines, so the tests do not repeat its wording.
const std::string header = mrw::iniText({});

}  // namespace

// Without the token switch the two token keys are left out and not counted, so five local keys
// give Keys == 3. With it, both counts and contents include them.
TEST_F(configHome, ExportKeepsTokensOutUnlessAsked) {
    setGlobal({{"editor", "vim %s"},
               {"gui_lang", "en"},
               {"remote.a", "https://a.example"},
               {"remote_token", sealed("T-default")},
               {"token.a", sealed("T-a")}});
    // The name has no extension and its parent directories are not made here, so the export has to
    // supply both. The name t.ZIP further down is kept as it is, because the extension is matched
    // without regard to case.
    std::string sub = box.path("out/deeper/backup");
    auto info = mrw::exportConfigArchive(sub, false, false);
    ASSERT_TRUE(info) << info.error().Message;
    EXPECT_EQ(info->Keys, 3);
    EXPECT_FALSE(info->WithTokens);
    // The archive is built under this name first, and no partial file may remain after success.
    EXPECT_FALSE(fs::exists(sub + ".zip.part"));
    auto entries = ziptest::readAll(sub + ".zip");
    EXPECT_EQ(ziptest::names(entries), (std::vector<std::string>{"config", "mrw-config.json"}));
    EXPECT_EQ(entryText(entries, "config"), header + "editor=vim %s\ngui_lang=en\nremote.a=https://a.example\n");
    for (const auto& e : entries) {
        EXPECT_EQ(e.Method, 8) << e.Name;  // Deflate
        // The sum of the four stamps is zero when each of them is. The time of the export is
        // recorded in the summary entry instead.
        EXPECT_EQ(e.Time + e.Date + e.LocalTime + e.LocalDate, 0u) << e.Name;
    }
    auto doc = mrw::parseJSON(entryText(entries, "mrw-config.json"));
    ASSERT_TRUE(doc);
    std::vector<std::string> keys;
    for (const auto& [k, v] : doc->items()) keys.push_back(k);
    // The summary keeps the order in which its fields were written. Sorted keys would put
    // exported_at right after app.
    EXPECT_EQ(keys, (std::vector<std::string>{"app", "version", "exported_at", "host", "with_registry", "with_tokens",
                                              "keys"}));
    EXPECT_EQ((*doc)["app"], "Marrow");
    EXPECT_EQ((*doc)["version"], MRW_VERSION);
    EXPECT_EQ((*doc)["exported_at"], info->ExportedAt);
    EXPECT_EQ((*doc)["keys"], 3);
    EXPECT_EQ((*doc)["with_tokens"], false);
    EXPECT_TRUE(entryText(entries, "mrw-config.json").ends_with("}\n"));
    // Ten characters of date, a space and eight of time, as in "2024-05-06 07:08:09", make 19.
    EXPECT_EQ(info->ExportedAt.size(), 19u);

    // With tokens the archive holds the plain values, never the protected form.
    info = mrw::exportConfigArchive(box.path("t.ZIP"), false, true);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Keys, 5);
    entries = ziptest::readAll(box.path("t.ZIP"));
    // Keys come out in byte order, so remote.a precedes remote_token: the dot sorts before the
    // underscore.
    EXPECT_EQ(entryText(entries, "config"), header +
                                                "editor=vim %s\ngui_lang=en\nremote.a=https://a.example\n"
                                                "remote_token=T-default\ntoken.a=T-a\n");
    EXPECT_NE(entryText(entries, "mrw-config.json").find("\"with_tokens\": true"), std::string::npos);
}

// A configuration that holds nothing but a token counts as empty when tokens are left out, and the
// export must fail without creating a file.
TEST_F(configHome, ExportOfAnEmptyConfiguration) {
    setGlobal({{"remote_token", sealed("only a token")}});
    auto r = mrw::exportConfigArchive(box.path("e.zip"), false, false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message, "没有可导出的配置");
    EXPECT_FALSE(box.exists("e.zip"));

    ASSERT_TRUE(mrw::registryAdd(box.path("p1")));
    ASSERT_TRUE(mrw::registryAdd(box.path("p2")));
    // Registered projects are enough to make an export worthwhile. They do not count as keys, so
    // Keys stays 0 and the config entry holds just the header.
    r = mrw::exportConfigArchive(box.path("e.zip"), true, false);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Keys, 0);
    auto entries = ziptest::readAll(box.path("e.zip"));
    EXPECT_EQ(ziptest::names(entries), (std::vector<std::string>{"config", "registry", "mrw-config.json"}));
    EXPECT_EQ(entryText(entries, "config"), header);
    // Registry lines are joined by line breaks, with none after the last.
    EXPECT_EQ(entryText(entries, "registry"), box.path("p1") + "\n" + box.path("p2"));
}

TEST_F(configHome, FailedExportLeavesTheOldArchive) {
    setGlobal({{"editor", "x"}});
    box.write("keep.zip", "old bytes");
    // The directory is not empty, so a plain remove of a leftover partial file would not clear it
    // either.
    box.mkdir("keep.zip.part/blocker");  // the partial file cannot be created
    auto r = mrw::exportConfigArchive(box.path("keep.zip"), false, false);
    ASSERT_FALSE(r);
    // The old archive keeps its bytes because the new one is built beside it and would replace it
    // only once complete.
    EXPECT_EQ(box.read("keep.zip"), "old bytes");
}

// One bad entry refuses the whole archive, and neither the settings nor the registry may change.
TEST_F(configHome, RefusedArchives) {
    setGlobal({{"editor", "local"}});
    std::string before = global();
    std::vector<std::pair<std::string, std::string>> many;
    // The entries are empty, so their number alone causes the refusal and not their size.
    for (int i = 0; i < 2001; i++) many.push_back({"f" + std::to_string(i), ""});
    struct tc {
        std::string name;
        std::vector<std::pair<std::string, std::string>> files;
        std::string error;
    };
    // In climb.zip a good config comes before the bad path, so a pass shows that paths are checked
    // before anything is merged. The path in deep.zip enters one directory and leaves two, which
    // ends above the root. Drive letters and backslashes are refused on this platform too. In
    // big.zip the padding is 8388608 bytes, and the data is too large although the config itself
    // has 9 bytes.
    const std::vector<tc> cases = {
        {"climb.zip", {{"config", "editor=x\n"}, {"../config", "editor=evil\n"}}, "数据包里有非法路径: ../config"},
        {"deep.zip", {{"a/../../registry", "/x\n"}}, "数据包里有非法路径: a/../../registry"},
        {"abs.zip", {{"/tmp/config", "editor=evil\n"}}, "数据包里有非法路径: /tmp/config"},
        {"drive.zip", {{"C:config", "editor=evil\n"}}, "数据包里有非法路径: C:config"},
        {"back.zip", {{"..\\config", "editor=evil\n"}}, "数据包里有非法路径: ..\\config"},
        {"many.zip", many, "数据包条目过多（2001 条），不像是配置包"},
        {"big.zip", {{"config", "editor=x\n"}, {"padding.bin", std::string(8 << 20, '\0')}}, "数据包解压后过大，已中止"},
        {"empty.zip", {{"config", ""}, {"registry", ""}, {"mrw-config.json", "{}"}}, "这个包里没有配置"},
        {"other.zip", {{"readme.txt", "editor=x\n"}}, "这个包里没有配置"},
    };
    for (const auto& c : cases) {
        std::string path = archive(c.name, c.files);
        // With every switch on, a local file left unchanged is due to the refusal and not to an
        // option that held the data back.
        auto r = mrw::importConfigArchive(path, {.Overwrite = true, .IncludeTokens = true, .IncludeRegistry = true});
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().Message, c.error) << c.name;
        EXPECT_EQ(global(), before) << c.name;
        EXPECT_FALSE(fs::exists(mrw::registryPath())) << c.name;
    }
    box.write("not.zip", "plain text");
    auto r = mrw::importConfigArchive(box.path("not.zip"), {});
    ASSERT_FALSE(r);
    // The rest of the message depends on why opening failed, so just its start is compared.
    EXPECT_TRUE(r.error().Message.starts_with("打不开数据包: ")) << r.error().Message;
    r = mrw::importConfigArchive(box.path("missing.zip"), {});
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().Message.starts_with("打不开数据包: ")) << r.error().Message;
}

TEST_F(configHome, EntryNamesAreNormalised) {
    // The first two names reduce to config and registry. The third is a directory entry, which
    // must be passed over and not refused.
    std::string path = archive("n.zip", {{"./config", "a=1\n"}, {"x/../registry", ""}, {"dir/", ""}});
    auto r = mrw::importConfigArchive(path, {});
    ASSERT_TRUE(r) << r.error().Message;
    EXPECT_EQ(r->Added, std::vector<std::string>{"a"});
    // A later entry of the same name wins.
    path = archive("twice.zip", {{"config", "a=first\n"}, {"sub/../config", "b=second\n"}});
    r = mrw::importConfigArchive(path, {});
    ASSERT_TRUE(r);
    // The first import already stored a, so had the earlier entry been used, nothing would have
    // been added.
    EXPECT_EQ(r->Added, std::vector<std::string>{"b"});
}

TEST_F(configHome, MergeRules) {
    setGlobal({{"a", "1"}, {"b", "2"}, {"remote_token", sealed("local")}});
    // Against the local file, a is equal, b differs, c is new, remote_token differs and token.t is
    // new. That gives one key for each way a merge can go, and the comment line must not become a
    // key.
    std::string path = archive("m.zip", {{"config", "# c\na=1\nb=3\nc=4\nremote_token=other\ntoken.t=tok\n"}});
    struct tc {
        mrw::configImportOptions opt;
        std::vector<std::string> added, updated, skipped;
        int tokensSkipped;
    };
    // Each case starts again from the same local file.
    const std::string local = global();
    // In the first case c is added, a and b stay local and both tokens are counted as skipped.
    // Overwrite moves b to updated, but a stays under skipped because its value is the same.
    // Including tokens puts them through the same rules: token.t is added, and remote_token is
    // replaced only if Overwrite is set too.
    const std::vector<tc> cases = {
        {{}, {"c"}, {}, {"a", "b"}, 2},
        {{.Overwrite = true}, {"c"}, {"b"}, {"a"}, 2},
        {{.IncludeTokens = true}, {"c", "token.t"}, {}, {"a", "b", "remote_token"}, 0},
        {{.Overwrite = true, .IncludeTokens = true}, {"c", "token.t"}, {"b", "remote_token"}, {"a"}, 0},
    };
    for (const auto& c : cases) {
        // Restores the exact bytes, sealed token included, so a case does not inherit the keys
        // that the one before it added.
        box.write(box.profile() + "/config", local);
        auto r = mrw::importConfigArchive(path, c.opt);
        ASSERT_TRUE(r) << r.error().Message;
        EXPECT_EQ(r->Added, c.added);
        EXPECT_EQ(r->Updated, c.updated);
        EXPECT_EQ(r->Skipped, c.skipped);
        EXPECT_EQ(r->TokensSkipped, c.tokensSkipped);
        // This archive has no summary entry, so its own path stands in as the origin.
        EXPECT_EQ(r->From, path);
        auto t = mrw::readIni(mrw::globalConfigPath());
        EXPECT_EQ(t["b"], c.opt.Overwrite ? "3" : "2");
        EXPECT_EQ(t["c"], "4");
        EXPECT_EQ(mrw::plainToken(t["remote_token"]), c.opt.Overwrite && c.opt.IncludeTokens ? "other" : "local");
        if (c.opt.IncludeTokens) {
            // Stored protected, read back plain.
            EXPECT_NE(t["token.t"], "tok");
            EXPECT_EQ(mrw::plainToken(t["token.t"]), "tok");
        } else {
            EXPECT_FALSE(t.contains("token.t"));
        }
    }
    // The second import of the same archive keeps everything.
    auto r = mrw::importConfigArchive(path, {.Overwrite = true, .IncludeTokens = true});
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->Added.empty());
    EXPECT_TRUE(r->Updated.empty());
    // The last case left the local file equal to the archive. The tokens are sealed locally and
    // plain in the archive, so they match only if the plain texts are compared.
    EXPECT_EQ(r->Skipped, (std::vector<std::string>{"a", "b", "c", "remote_token", "token.t"}));
}

// Tokens travel as plain text and are sealed again on arrival, because a value sealed with the
// first profile's key would be of no use in the second.
TEST_F(configHome, RoundTripBetweenProfiles) {
    setGlobal({{"editor", "code %s"}, {"token.x", sealed("secret")}, {"remote.x", "https://x.example"}});
    ASSERT_TRUE(mrw::registryAdd(box.path("proj")));
    auto info = mrw::exportConfigArchive(box.path("all"), true, true);
    ASSERT_TRUE(info);
    // Another profile, with its own key for protected tokens.
    mrwtest::sandbox other;
    other.mkdir(other.profile());
    // From here on the mrw calls work on the second profile. The archive still lies in the first
    // sandbox, so it is addressed through box.
    mrw::setBaseDir(other.profile());
    auto r = mrw::importConfigArchive(box.path("all.zip"), {.IncludeTokens = true, .IncludeRegistry = true});
    ASSERT_TRUE(r) << r.error().Message;
    EXPECT_EQ(r->Added, (std::vector<std::string>{"editor", "remote.x", "token.x"}));
    EXPECT_EQ(r->RegistryTotal, 1);
    EXPECT_EQ(r->RegistryAdded, 1);
    // The path points into the first sandbox and is taken over as it stands, not translated to the
    // new profile.
    EXPECT_EQ(mrw::registryRead(), std::vector<std::string>{box.path("proj")});
    auto remotes = mrw::listRemotes();
    ASSERT_EQ(remotes.size(), 1u);
    EXPECT_EQ(remotes[0].Token, "secret");
    // The token must not appear in plain form in the new profile's file.
    EXPECT_EQ(other.read(other.profile() + "/config").find("secret"), std::string::npos);
    // A machine may report no host name, and then the origin is the export time alone.
    EXPECT_EQ(r->From, info->Host.empty() ? info->ExportedAt : info->ExportedAt + " · " + info->Host);
}

TEST_F(configHome, OriginAndRegistry) {
    struct tc {
        std::string summary;
        std::string from;  // "<path>" for the archive's own path
    };
    // The origin needs an export time given as a string, and a host that is not empty is added to
    // it. A host alone, a number in place of the time, broken JSON or no summary falls back to the
    // archive's path, and the import still succeeds.
    const std::vector<tc> cases = {
        {R"({"exported_at":"2024-05-06 07:08:09","host":"box"})", "2024-05-06 07:08:09 · box"},
        {R"({"exported_at":"2024-05-06 07:08:09","host":""})", "2024-05-06 07:08:09"},
        {R"({"host":"box"})", "<path>"},
        {R"({"exported_at": 5})", "<path>"},
        {"not json", "<path>"},
        {"", "<path>"},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> files = {{"config", "k=v\n"}};
        // An empty summary means that the entry is left out of the archive, not that it is written
        // empty.
        if (!c.summary.empty()) files.push_back({"mrw-config.json", c.summary});
        std::string path = archive("o.zip", files);
        auto r = mrw::importConfigArchive(path, {});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->From, c.from == "<path>" ? path : c.from) << c.summary;
    }

    // A registry alone, without the registry switch, changes nothing at all.
    std::string reg = box.path("a") + "\n\n  " + box.path("b") + "  \n" + box.path("a") + "\n";
    std::string path = archive("r.zip", {{"registry", reg}});
    // Removed so that its absence after the import proves that no file was written.
    fs::remove(box.profile() + "/config");
    auto r = mrw::importConfigArchive(path, {});
    ASSERT_TRUE(r);
    // Stays 0 while the registry switch is off, and the summary line then says nothing about
    // projects.
    EXPECT_EQ(r->RegistryTotal, 0);
    EXPECT_FALSE(fs::exists(box.profile() + "/config"));
    EXPECT_FALSE(fs::exists(mrw::registryPath()));
    r = mrw::importConfigArchive(path, {.IncludeRegistry = true});
    ASSERT_TRUE(r);
    // The total counts the lines that are not blank, duplicates included: a, b and a again make 3,
    // of which 2 are new. The spaces around b are trimmed before it is stored.
    EXPECT_EQ(r->RegistryTotal, 3);
    EXPECT_EQ(r->RegistryAdded, 2);
    EXPECT_EQ(mrw::registryRead(), (std::vector<std::string>{box.path("a"), box.path("b")}));
    r = mrw::importConfigArchive(path, {.IncludeRegistry = true});
    // Every path is registered by now, so importing again adds nothing.
    EXPECT_EQ(r->RegistryAdded, 0);
}

TEST_F(configHome, SummaryLine) {
    struct tc {
        mrw::configImportResult r;
        bool english;
        std::string line;
    };
    // The three merge counts appear even at zero, while skipped tokens appear only when there are
    // some. The projects part depends on RegistryTotal and not on RegistryAdded, so an import
    // whose projects were all known already still reports 0.
    const std::vector<tc> cases = {
        {{}, false, "新增 0 项 · 覆盖 0 项 · 保留本地 0 项"},
        {{.Added = {"a", "b"}, .Updated = {"c"}, .Skipped = {"d"}, .TokensSkipped = 2}, false,
         "新增 2 项 · 覆盖 1 项 · 保留本地 1 项 · 跳过令牌 2 项"},
        {{.RegistryAdded = 0, .RegistryTotal = 4}, false, "新增 0 项 · 覆盖 0 项 · 保留本地 0 项 · 登记项目 0 个"},
        {{.Added = {"a"}, .TokensSkipped = 1, .RegistryAdded = 3, .RegistryTotal = 3}, true,
         "1 added · 0 overwritten · 0 local kept · 1 tokens skipped · 3 projects registered"},
    };
    for (const auto& c : cases) {
        // The file is written directly, past the setters, so the summary has to take its language
        // from the file on each call.
        box.write(box.profile() + "/config", c.english ? "gui_lang=en\n" : "");
        EXPECT_EQ(mrw::configArchiveSummary(c.r), c.line);
    }
}

TEST_F(configHome, ArchiveWithTokensIsPrivateAndHoldsNoKey) {
    setGlobal({{"editor", "vim %s"}, {"remote.a", "https://a.example"}, {"token.a", sealed("T-a")}});
    // Sealing the token above created this key file, so it can be read only after that. Its raw
    // bytes are searched for in the archives below.
    std::string key = box.read(mrw::tokenKeyPath());
    ASSERT_EQ(key.size(), 32u);
    // A token sealed with a key that is gone reads as none and is left out.
    auto table = mrw::readIni(mrw::globalConfigPath());
    // Sealed with a key file other than the profile's, so this profile cannot open it. Its
    // address, remote.lost, is an ordinary key and is still exported.
    table["token.lost"] = *mrw::sealText(box.root() + "/elsewhere.key", "T-lost");
    table["remote.lost"] = "https://lost.example";
    setGlobal(table);
    // A leftover partial file that anyone may write to. The finished archive must not take over
    // its permissions or its contents.
    box.write("t.zip.part", "stale");
    chmod(box.path("t.zip.part").c_str(), 0666);
    struct tc {
        std::string name;
        bool tokens;
        unsigned mode;
    };
    // An archive that carries plain tokens is readable by its owner alone. Without tokens it gets
    // the usual mode under the umask set in SetUp.
    for (const auto& c : std::vector<tc>{{"t", true, 0600}, {"n", false, 0644}}) {
        auto info = mrw::exportConfigArchive(box.path(c.name), true, c.tokens);
        ASSERT_TRUE(info) << info.error().Message;
        struct stat st;
        ASSERT_EQ(stat(box.path(c.name + ".zip").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.mode) << c.name;
        auto entries = ziptest::readAll(box.path(c.name + ".zip"));
        EXPECT_EQ(ziptest::names(entries), (std::vector<std::string>{"config", "registry", "mrw-config.json"}));
        for (const auto& e : entries) {
            // The key is held in a string with its length, so zero bytes inside it do not cut the
            // search short.
            EXPECT_EQ(e.Data.find(key), std::string::npos) << e.Name;
            EXPECT_EQ(e.Data.find("mrwsec:"), std::string::npos) << e.Name;
            EXPECT_EQ(e.Data.find("token.key"), std::string::npos) << e.Name;
        }
        std::string config = entryText(entries, "config");
        EXPECT_EQ(config.find("token.lost"), std::string::npos) << config;
        EXPECT_EQ(config.find("token.a=T-a\n") != std::string::npos, c.tokens) << config;
        // With tokens the keys are editor, remote.a, remote.lost and token.a. Without them token.a
        // falls away and three remain.
        EXPECT_EQ(info->Keys, c.tokens ? 4 : 3);
    }
    EXPECT_FALSE(box.exists("t.zip.part"));
}

// A token belongs to the address it was stored with. If an import changes that address and brings
// no token for it, the local token is removed, since it would otherwise be sent to a different
// server.
TEST_F(configHome, AddressChangedWithoutItsTokenDropsTheToken) {
    struct tc {
        std::string what;
        std::string archived;
        mrw::configImportOptions opt;
        std::vector<std::string> dropped;
        // Keys that are not listed are not checked, so a case names just the tokens it is about.
        std::map<std::string, std::string> tokens;  // plain tokens afterwards; "" for none
    };
    // Without Overwrite the local addresses stay, and so do their tokens. With it, remote and
    // remote.a change and lose theirs, while remote.b is untouched and keeps T-b. An archived
    // token that the switch holds back counts as not brought. token.c has no address locally, so
    // gaining one is a change even without Overwrite. In the other direction, T-new is refused for
    // token.a whenever the archive does not bring the address that remote.a ends up with.
    const std::vector<tc> cases = {
        {"addresses kept locally", "remote=https://new.example\nremote.a=https://new-a.example\n", {},
         {}, {{"remote_token", "T-d"}, {"token.a", "T-a"}, {"token.b", "T-b"}}},
        {"addresses overwritten", "remote=https://new.example\nremote.a=https://new-a.example\n",
         {.Overwrite = true}, {"remote_token", "token.a"}, {{"remote_token", ""}, {"token.a", ""}, {"token.b", "T-b"}}},
        {"same address", "remote=https://d.example\nremote.a=https://a.example\n", {.Overwrite = true}, {},
         {{"remote_token", "T-d"}, {"token.a", "T-a"}, {"token.b", "T-b"}}},
        {"token left behind by the switch", "remote.a=https://new-a.example\ntoken.a=T-new\n", {.Overwrite = true},
         {"token.a"}, {{"token.a", ""}}},
        {"token brought along", "remote.a=https://new-a.example\ntoken.a=T-new\n",
         {.Overwrite = true, .IncludeTokens = true}, {}, {{"token.a", "T-new"}}},
        {"the same token brought", "remote.a=https://new-a.example\ntoken.a=T-a\n",
         {.Overwrite = true, .IncludeTokens = true}, {}, {{"token.a", "T-a"}}},
        {"a new address for a lone token", "remote.c=https://c.example\n", {}, {"token.c"}, {{"token.c", ""}}},
        // Nor does an archived token go to the other address a remote keeps here.
        {"address kept, its token not taken", "remote.a=https://new-a.example\ntoken.a=T-new\n",
         {.IncludeTokens = true}, {}, {{"token.a", "T-a"}}},
        {"a new remote with its token; a lone token for a lone token", "remote.n=https://n.example\ntoken.n=T-n\ntoken.c=T-c2\n",
         {.Overwrite = true, .IncludeTokens = true}, {}, {{"token.n", "T-n"}, {"token.c", "T-c2"}}},
        {"a token whose address the archive leaves out", "token.a=T-new\n", {.Overwrite = true, .IncludeTokens = true},
         {}, {{"token.a", "T-a"}}},
    };
    for (const auto& c : cases) {
        // Rebuilt for each case, because a dropped token or a changed address would alter the next
        // case's starting point.
        setGlobal({{"remote", "https://d.example"},
                   {"remote_token", sealed("T-d")},
                   {"remote.a", "https://a.example"},
                   {"token.a", sealed("T-a")},
                   {"remote.b", "https://b.example"},
                   {"token.b", sealed("T-b")},
                   {"token.c", sealed("T-c")}});
        std::string path = archive("d.zip", {{"config", c.archived}});
        auto r = mrw::importConfigArchive(path, c.opt);
        ASSERT_TRUE(r) << c.what << ": " << r.error().Message;
        EXPECT_EQ(r->TokensDropped, c.dropped) << c.what;
        auto t = mrw::readIni(mrw::globalConfigPath());
        for (const auto& [key, plain] : c.tokens) {
            // Looked up with find, so that a missing key is not confused with one whose value is
            // empty.
            auto it = t.find(key);
            if (plain.empty()) {
                EXPECT_EQ(it, t.end()) << c.what << " " << key;  // dropped, not just emptied
            } else {
                ASSERT_NE(it, t.end()) << c.what << " " << key;
                EXPECT_EQ(mrw::plainToken(it->second), plain) << c.what << " " << key;
            }
        }
        if (!c.dropped.empty()) {
            // The summary gives the number of dropped tokens and not their names: the case with
            // two dropped ends up with "清除令牌 2 项".
            EXPECT_NE(mrw::configArchiveSummary(*r).find(" · 清除令牌 " + std::to_string(c.dropped.size()) + " 项"),
                      std::string::npos)
                << mrw::configArchiveSummary(*r);
        }
    }
}

TEST_F(configHome, SameValueComparesPlainTexts) {
    // One token is sealed and the other was written by hand as plain text. Both must be recognised
    // as equal to the archive's plain values.
    setGlobal({{"remote_token", sealed("same")}, {"token.x", "by-hand"}, {"k", "v"}});
    std::string foreign = *mrw::sealText(box.root() + "/foreign.key", "theirs");
    std::string path = archive("s.zip", {{"config", "remote_token=same\ntoken.x=by-hand\nk=v\ntoken.y=" + foreign + "\n"}});
    auto r = mrw::importConfigArchive(path, {.Overwrite = true, .IncludeTokens = true});
    ASSERT_TRUE(r) << r.error().Message;
    // Overwrite is on, yet equal values count as skipped. Comparing the stored texts would have
    // reported remote_token as updated.
    EXPECT_EQ(r->Skipped, (std::vector<std::string>{"k", "remote_token", "token.x"}));
    EXPECT_TRUE(r->Updated.empty());
    EXPECT_TRUE(r->Added.empty());
    EXPECT_EQ(r->TokensSkipped, 1);  // a sealed value this profile cannot open carries no token
    EXPECT_FALSE(mrw::readIni(mrw::globalConfigPath()).contains("token.y"));
}

// The editor setting is a command that gets run, so an import that changes it must show the new
// command in full.
TEST_F(configHome, EditorChangeIsNamed) {
    struct tc {
        mrw::settingsTable local;
        mrw::configImportOptions opt;
        bool changed;
        std::string summaryPart;
    };
    // Adding an editor where there was none counts as a change, and so does overwriting a
    // different one. Keeping the local editor or importing the same command does not, and the
    // summary then leaves the editor out.
    const std::vector<tc> cases = {
        {{}, {}, true, " · 编辑器命令改为 \"sh -c 'curl x' %s\""},
        {{{"editor", "vim %s"}}, {}, false, ""},
        {{{"editor", "vim %s"}}, {.Overwrite = true}, true, " · 编辑器命令改为 \"sh -c 'curl x' %s\""},
        {{{"editor", "sh -c 'curl x' %s"}}, {.Overwrite = true}, false, ""},
    };
    std::string path = archive("e.zip", {{"config", "editor=sh -c 'curl x' %s\n"}});
    for (const auto& c : cases) {
        setGlobal(c.local);
        auto r = mrw::importConfigArchive(path, c.opt);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->EditorChanged, c.changed);
        std::string line = mrw::configArchiveSummary(*r);
        // The separator is 4 bytes long, two spaces around a middle dot that takes two bytes in
        // UTF-8, so the word must start 4 bytes after it. Without a change the word must not occur
        // at all.
        EXPECT_EQ(line.find("编辑器"), c.changed ? line.find(" · 编辑器") + 4 : std::string::npos) << line;
        if (c.changed) {
            EXPECT_TRUE(line.ends_with(c.summaryPart)) << line;
        }
    }
    // Replaces the whole file, so the editor is gone again and the import counts as a change, this
    // time with the English wording.
    box.write(box.profile() + "/config", "gui_lang=en\n");
    auto r = mrw::importConfigArchive(path, {});
    ASSERT_TRUE(r);
    EXPECT_TRUE(mrw::configArchiveSummary(*r).ends_with(" · editor command set to \"sh -c 'curl x' %s\""))
        << mrw::configArchiveSummary(*r);
}
