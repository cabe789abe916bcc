/*
 * Tests the remotes kept in the global config: an address under remote.NAME and a token under
 * token.NAME, while the default remote, listed as 默认, uses the bare keys remote and remote_token.
 * Tests write config text, call the list, save and remove functions, then read back either the
 * listing or the raw table. Saved tokens are sealed with a key file in the profile, so the stored
 * text and the listed token differ and are checked separately.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "base/files.hpp"
#include "platform/secret.hpp"
#include "projects/config.hpp"
#include "projects/remotes.hpp"

namespace fs = std::filesystem;

namespace {
struct remoteFixture : ::testing::Test {
    std::string dir;
    void SetUp() override {
        char t[] = "/tmp/mrw-remotes-XXXXXX";
        dir = mkdtemp(t);
        mrw::setBaseDir(dir + "/.mrwprofile");
    }
    void TearDown() override {
        mrw::setBaseDir("");
        fs::remove_all(dir);
    }
    // SetUp merely names the profile folder. It is created here, before the config is written into
    // it.
    void global(const std::string& text) const {
        fs::create_directories(mrw::baseDir());
        ASSERT_TRUE(mrw::writeFile(mrw::globalConfigPath(), text));
    }
    std::string file() const { return mrw::readFile(mrw::globalConfigPath()).value_or(""); }
    mrw::settingsTable table() const { return mrw::readIni(mrw::globalConfigPath()); }
};

std::string names(const std::vector<mrw::remoteDef>& list) {
    std::string out;
    for (const auto& r : list) out += r.Name + "=" + r.Base + (r.Token.empty() ? "" : "+" + r.Token) + ";";
    return out;
}
}  // namespace

TEST_F(remoteFixture, DefaultRemoteNeedsItsAddress) {
    // A token without an address does not make a default remote in the listing, and its token
    // cannot be set either. The named x, whose address key is present but empty, allows both.
    global("remote_token=t0\nremote.x=\n");
    EXPECT_EQ(names(mrw::listRemotes()), "x=;");  // no default; x listed with an empty address
    auto r = mrw::saveRemoteToken("默认", "t1");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message, "没有名为 '默认' 的远端");
    ASSERT_TRUE(mrw::saveRemoteToken("x", "  tx  "));
    EXPECT_EQ(names(mrw::listRemotes()), "x=+tx;");
    ASSERT_TRUE(mrw::removeRemote("默认"));  // the token alone makes the entry
    EXPECT_FALSE(table().contains("remote_token"));
    // The first removal took away the last default key, so a second one finds nothing.
    EXPECT_EQ(mrw::removeRemote("默认").error().Message, "没有名为 '默认' 的远端");
}

TEST_F(remoteFixture, SaveTrimsAndKeepsTheStoredToken) {
    global("token.judge=kept\nremote=https://d.example\n");
    ASSERT_TRUE(mrw::saveRemote("  judge ", "  https://j.example//  ", ""));
    auto t = table();
    // Surrounding blanks and both trailing slashes are gone from the address. The empty token
    // argument meant keeping the stored one.
    EXPECT_EQ(t["remote.judge"], "https://j.example");
    EXPECT_EQ(t["token.judge"], "kept");
    ASSERT_TRUE(mrw::saveRemote("默认", "https://n.example/", "fresh"));
    EXPECT_EQ(names(mrw::listRemotes()), "默认=https://n.example+fresh;judge=https://j.example+kept;");
    // An empty token is written as an empty value, never dropped.
    ASSERT_TRUE(mrw::saveRemote("blank", "https://b.example", ""));
    // The key is tested first, because indexing a table that lacks it would also give an empty
    // string.
    EXPECT_TRUE(table().contains("token.blank"));
    EXPECT_EQ(table()["token.blank"], "");
}

TEST_F(remoteFixture, SaveRefusals) {
    struct tc {
        std::string name, base, error;
    };
    // An = or a line break in a name would change how the config line is parsed. The address " ///
    // " is refused because trimming blanks and slashes leaves nothing.
    const std::vector<tc> cases = {
        {"", "https://a.example", "远端名称不能为空"},
        {"   ", "https://a.example", "远端名称不能为空"},
        {"a=b", "", "远端名称不能含 = 或换行"},  // the name is checked before the address
        {"a\nb", "https://a.example", "远端名称不能含 = 或换行"},
        {"a\rb", "https://a.example", "远端名称不能含 = 或换行"},
        {"ok", "", "远端地址不能为空"},
        {"ok", " /// ", "远端地址不能为空"},
    };
    // Saving rewrites the file without its comments, so the comment line makes even a harmless
    // rewrite visible in the final comparison.
    global("# hand-written\nremote.keep=https://k.example\n");
    std::string before = file();
    for (const auto& c : cases) {
        auto r = mrw::saveRemote(c.name, c.base, "");
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().Message, c.error) << c.name;
    }
    // A line break in an address or token would start a new config line, and here that line would
    // set the default remote.
    EXPECT_FALSE(mrw::saveRemote("ok", "https://a.example\nremote=evil", ""));
    EXPECT_FALSE(mrw::saveRemote("ok", "https://a.example", "tok\nremote=evil"));
    EXPECT_FALSE(mrw::saveRemoteToken("keep", "tok\r\nx"));
    EXPECT_EQ(mrw::saveRemoteToken("never", "t").error().Message, "没有名为 'never' 的远端");
    EXPECT_EQ(mrw::removeRemote("never").error().Message, "没有名为 'never' 的远端");
    EXPECT_EQ(file(), before);  // nothing written by any refusal
}

TEST_F(remoteFixture, ListingOrder) {
    global("remote.b=https://b\nremote.B=https://B\nremote.a=https://a\nremote=https://d\nremote.=skipped\n");
    // The default comes first wherever it stands in the file. The others follow in byte order,
    // capital B before a, and the entry with no name after the dot is skipped.
    EXPECT_EQ(names(mrw::listRemotes()), "默认=https://d;B=https://B;a=https://a;b=https://b;");
}

TEST_F(remoteFixture, TokensAreStoredProtected) {
    global("remote.h=https://h.example\ntoken.h=hand-written\n");
    EXPECT_EQ(mrw::listRemotes()[0].Token, "hand-written");  // not in the protected form: read as it is
    ASSERT_TRUE(mrw::saveRemote("s", "https://s.example", "plain-secret-1"));
    ASSERT_TRUE(mrw::saveRemoteToken("h", "plain-secret-2"));
    std::string text = file();
    // Both tokens begin with plain-secret, so one search of the raw file covers them both.
    EXPECT_EQ(text.find("plain-secret"), std::string::npos) << text;
    EXPECT_TRUE(mrw::isSealedText(table()["token.s"]));
    EXPECT_EQ(names(mrw::listRemotes()), "h=https://h.example+plain-secret-2;s=https://s.example+plain-secret-1;");
    EXPECT_EQ(mrw::plainToken(table()["token.h"]), "plain-secret-2");
    // An empty token stays empty and is not sealed, which keeps "no token" recognisable in the
    // file.
    EXPECT_EQ(*mrw::protectToken(""), "");
    // The protected form, and the key beside the settings, readable by the user alone.
    EXPECT_TRUE(table()["token.s"].starts_with("mrwsec:v1:"));
    EXPECT_EQ(mrw::tokenKeyPath(), mrw::baseDir() + "/token.key");
    EXPECT_EQ(fs::status(mrw::tokenKeyPath()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(remoteFixture, UndecryptableTokenReadsAsNone) {
    // Sealed with a key file outside the profile, this text has the right form but cannot be
    // opened with the profile's own key.
    std::string foreign = *mrw::sealText(dir + "/foreign.key", "theirs");
    EXPECT_EQ(mrw::plainToken(foreign), "");
    EXPECT_TRUE(mrw::tokenUnreadable(foreign));
    // Unreadable means sealed text that fails to open. Hand-written and empty values do not count.
    EXPECT_FALSE(mrw::tokenUnreadable("hand-written"));
    EXPECT_FALSE(mrw::tokenUnreadable(""));
    // Sealed here, then the key is lost: no token at all, never the sealed text.
    global("remote=https://d.example\n");
    ASSERT_TRUE(mrw::saveRemoteToken("默认", "mine"));
    ASSERT_TRUE(mrw::saveRemote("x", "https://x.example", "other"));
    EXPECT_EQ(names(mrw::listRemotes()), "默认=https://d.example+mine;x=https://x.example+other;");
    EXPECT_FALSE(mrw::tokenUnreadable(table()["token.x"]));
    // Both tokens were sealed with this one key file, so deleting it loses both, while the
    // addresses, stored in the open, are still listed.
    fs::remove(mrw::tokenKeyPath());
    EXPECT_EQ(names(mrw::listRemotes()), "默认=https://d.example;x=https://x.example;");
    EXPECT_TRUE(mrw::tokenUnreadable(table()["token.x"]));
    // Setting the token again makes a new key and works.
    ASSERT_TRUE(mrw::saveRemoteToken("x", "again"));
    // The new key opens what was sealed with it. The default's token belongs to the lost key and
    // stays unreadable until it is set again.
    EXPECT_EQ(names(mrw::listRemotes()), "默认=https://d.example;x=https://x.example+again;");
}

TEST_F(remoteFixture, RefusedTokenIsNeverQuoted) {
    global("remote=https://d.example\n");
    // Both kinds of line break are tried, one through each saving function. Comparing the whole
    // message shows that no part of the token is in it.
    for (auto r : {mrw::saveRemoteToken("默认", "top-secret-\nsecond-line"),
                   mrw::saveRemote("x", "https://x.example", "top-secret-\rsecond-line")}) {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().Message, "令牌不能包含换行");
    }
    EXPECT_EQ(file().find("top-secret"), std::string::npos);
}

TEST_F(remoteFixture, UnreadableFileIsNeverRewritten) {
    // Reading a folder as a file fails, even for root. A save that took this for an empty config
    // would replace whatever is there with its own keys alone.
    fs::create_directories(mrw::globalConfigPath());  // a folder where the file should be
    EXPECT_FALSE(mrw::saveRemote("a", "https://a.example", ""));
    EXPECT_FALSE(mrw::removeRemote("a"));
    EXPECT_TRUE(fs::is_directory(mrw::globalConfigPath()));
}
