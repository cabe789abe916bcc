// mrw config remote: listing, adding, tokens and removal of remote judge entries.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_mrw.hpp"

using namespace mrwtest;

namespace {
// Runs the config remote commands and checks both what they print and what they leave in the
// profile's settings file, which this helper returns as raw text. An address is kept under remote
// for the default entry and under remote.NAME for a named one, with the token in a key of its own.
// Tokens are stored encrypted with a key from the same profile, so several tests search the raw
// text for the plain token or move the settings away from their key.
std::string globalFile(const sandbox& s) { return s.read(s.profile() + "/config"); }
}  // namespace

TEST(RemoteCmd, Listing) {
    sandbox s;
    // Words after ls are ignored, not refused.
    for (std::vector<std::string> args : {std::vector<std::string>{"config", "remote", "ls"},
                                          {"config", "remote", "list"}, {"config", "remote", "ls", "extra", "words"}}) {
        auto r = s.run(args);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, "（还没有配置远端，mrw config remote add <名> <地址> 添加）\n");
    }
    s.write(s.profile() + "/config", "# by hand\nremote=https://d.example\nremote.ab=https://ab.example\ntoken.ab=t\n");
    std::string before = globalFile(s);
    auto r = s.run({"config", "remote", "ls"});
    // Names are filled to the byte length of the longest one, six here, counted in characters.
    EXPECT_EQ(r.out, "默认      https://d.example  无令牌\nab      https://ab.example  有令牌\n");
    EXPECT_EQ(globalFile(s), before);  // listing writes nothing
    // Names keep their case, so b and B are two remotes, and they are sorted by character code,
    // which gives B, abc, b. An entry with an empty address is still listed.
    s.write(s.profile() + "/config", "gui_lang=en\nremote.b=https://b\nremote.B=https://B\nremote.abc=\n");
    EXPECT_EQ(s.run({"config", "remote", "list"}).out, "B    https://B  no token\nabc    no token\nb    https://b  no token\n");
}

TEST(RemoteCmd, AddTokenRemove) {
    sandbox s;
    const std::string secret = "s3cr3t-value";
    struct step {
        std::vector<std::string> args;
        std::string out;
    };
    // The steps build on one another in a single sandbox, so their order matters. Slashes at the
    // end of an address are cut off, two of them in the first step, and blanks around names and
    // tokens are trimmed. set does the same as add, and changing the address leaves the token in
    // place.
    const std::vector<step> steps = {
        {{"config", "remote", "add", "judge", "https://j.example//"}, "远端 judge = https://j.example\n"},
        {{"config", "remote", "token", " judge ", secret}, "远端 judge 令牌已更新\n"},
        {{"config", "remote", "set", "judge", "https://j2.example"}, "远端 judge = https://j2.example\n"},
        {{"config", "remote", "ls"}, "judge  https://j2.example  有令牌\n"},  // adding kept the token
        {{"config", "remote", "add", "默认", "https://d.example/"}, "远端 默认 = https://d.example\n"},
        {{"config", "remote", "token", "默认", " token-two-xyz "}, "远端 默认 令牌已更新\n"},
        {{"config", "remote", "rm", "judge"}, "已删除远端 judge\n"},
        {{"config", "remote", "ls"}, "默认      https://d.example  有令牌\n"},
        {{"config", "remote", "remove", "默认"}, "已删除远端 默认\n"},
        {{"config", "remote", "ls"}, "（还没有配置远端，mrw config remote add <名> <地址> 添加）\n"},
    };
    for (const auto& st : steps) {
        auto r = s.run(st.args);
        EXPECT_EQ(r.code, 0) << st.args[2] << r.err;
        EXPECT_EQ(r.out, st.out) << st.args[2];
        // Checked after each step, so a token written in plain text is caught at the step that
        // wrote it.
        EXPECT_EQ(globalFile(s).find(secret), std::string::npos);
        EXPECT_EQ(globalFile(s).find("token-two-xyz"), std::string::npos);
    }
    // With just the header left, removing a remote must have taken its token along with its
    // address.
    EXPECT_EQ(globalFile(s), "# updated by mrw\n");
}

TEST(RemoteCmd, Failures) {
    sandbox s;
    const std::string usage = "用法: mrw config remote ls | add <名> <地址> | token <名> <令牌> | rm <名>\n";
    struct tc {
        std::vector<std::string> args;
        std::string err;
    };
    // A name with = would split in the wrong place in a key=value line. The address "/" is empty
    // once its slash is cut off. Sub-commands are matched by exact case, so ADD gets the usage
    // line, and a token is refused for a remote that has no address, the default one included.
    const std::vector<tc> cases = {
        {{"config", "remote", "token", "never", "t"}, "没有名为 'never' 的远端\n"},
        {{"config", "remote", "rm", "never"}, "没有名为 'never' 的远端\n"},
        {{"config", "remote", "token", "默认", "t"}, "没有名为 '默认' 的远端\n"},
        {{"config", "remote", "add", "a=b", "https://x"}, "远端名称不能含 = 或换行\n"},
        {{"config", "remote", "add", "a", "/"}, "远端地址不能为空\n"},
        {{"config", "remote", "add", "a", "b", "c"}, usage},
        {{"config", "remote", "ADD", "a", "b"}, usage},
        {{"config", "remote", "rm", "a", "b"}, usage},
        {{"config", "remote", "bogus", "x"}, usage},
        // A sub-command short of its words is never taken for an address of the default remote.
        {{"config", "remote", "rm"}, usage},
        {{"config", "remote", "remove"}, usage},
        {{"config", "remote", "add"}, usage},
        {{"config", "remote", "set"}, usage},
        {{"config", "remote", "token"}, usage},
        {{"config", "remote", "add", "judge"}, usage},
        {{"config", "remote", "token", "judge"}, usage},
    };
    for (const auto& c : cases) {
        auto r = s.run(c.args);
        // Some cases have just three words, so the fourth is read only when it is there.
        std::string typed = c.args[2] + (c.args.size() > 3 ? " " + c.args[3] : "");
        EXPECT_EQ(r.code, 1) << typed;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err) << typed;
    }
    // None of the refused commands may have created the settings file.
    EXPECT_FALSE(s.exists(s.profile() + "/config"));
    // Any other second word still is the default remote's address.
    auto r = s.run({"config", "remote", "https://d.example/"});
    EXPECT_EQ(r.out, "remote=https://d.example\n");
    s.write(s.profile() + "/config", "remote=https://d.example\n");
    // Had rm been taken for an address, the file would now read remote=rm; it must still hold
    // exactly what was written above.
    r = s.run({"config", "remote", "rm"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(s.read(s.profile() + "/config"), "remote=https://d.example\n");
}

TEST(RemoteCmd, TokenThatCannotBeDecrypted) {
    sandbox s;
    ASSERT_EQ(s.run({"config", "remote", "add", "judge", "https://j.example"}).code, 0);
    ASSERT_EQ(s.run({"config", "remote", "token", "judge", "tok-one"}).code, 0);
    // Unlike the remote token form, this command accepts the default remote's token before there
    // is an address, so the two calls may come in this order.
    ASSERT_EQ(s.run({"config", "remote_token", "tok-two"}).code, 0);
    ASSERT_EQ(s.run({"config", "remote", "https://d.example"}).code, 0);
    std::string config = globalFile(s);
    // The prefix marks an encrypted value; looking for it shows that each token went through
    // encryption, the named one and the default one alike.
    EXPECT_NE(config.find("token.judge=mrwsec:v1:"), std::string::npos) << config;
    EXPECT_NE(config.find("remote_token=mrwsec:v1:"), std::string::npos) << config;
    EXPECT_EQ(s.run({"config", "remote", "ls"}).out, "默认      https://d.example  有令牌\njudge   https://j.example  有令牌\n");

    // The settings copied into another profile: that profile's key opens nothing.
    sandbox copy;
    // Only the settings are copied, not the token.key beside them, so the values arrive intact but
    // cannot be decrypted.
    copy.write(copy.profile() + "/config", config);
    const std::string note = "  令牌无法解密（密钥丢失或配置来自另一台机器），请重新设置";
    auto r = copy.run({"config", "remote", "ls"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "默认      https://d.example  无令牌" + note + "\njudge   https://j.example  无令牌" + note + "\n");
    // Setting it again mends the entry; the other one stays unreadable.
    ASSERT_EQ(copy.run({"config", "remote", "token", "judge", "tok-new"}).code, 0);
    // The new token is encrypted with this profile's own key, so judge reads normally again while
    // the default entry keeps its note.
    r = copy.run({"config", "remote", "ls"});
    EXPECT_EQ(r.out, "默认      https://d.example  无令牌" + note + "\njudge   https://j.example  有令牌\n");

    // A lost key reads the same, in English too.
    std::filesystem::remove(s.profile() + "/token.key");
    // Puts back the saved settings plus the language, so the encrypted values are the same as
    // before and only the key is gone.
    s.write(s.profile() + "/config", config + "gui_lang=en\n");
    r = s.run({"config", "remote", "ls"});
    const std::string en =
        "  The token cannot be decrypted (the key was lost or the settings come from another machine); set it again";
    EXPECT_EQ(r.out, "默认      https://d.example  no token" + en + "\njudge   https://j.example  no token" + en + "\n");
}

TEST(RemoteCmd, TokensAreNeverPrinted) {
    sandbox s;
    ASSERT_EQ(s.run({"config", "remote", "add", "judge", "https://j.example"}).code, 0);
    // Covers the commands that take a token and those that print or export settings. The third
    // token holds a line break followed by a setting; written as it stands, it would add a line of
    // its own to the file.
    const std::vector<std::vector<std::string>> commands = {
        {"config", "remote_token", "SECRET-1"},
        {"config", "remote", "token", "judge", "SECRET-2"},
        {"config", "remote_token", "SECRET-3\nremote=https://evil.example"},
        {"config", "remote", "token", "judge", "SECRET-4\rx"},
        {"config"},
        {"config", "remote", "ls"},
        {"config", "export", "with-tokens", "-t"},
    };
    for (const auto& args : commands) {
        // The exit code is not checked in this loop because a token with a line break is refused;
        // the point is that neither stream repeats any part of a token.
        auto r = s.run(args);
        EXPECT_EQ((r.out + r.err).find("SECRET"), std::string::npos) << r.out << r.err;
    }
    EXPECT_EQ(s.run({"config", "remote_token", "SECRET-3\nx"}).err, "令牌不能包含换行\n");
    EXPECT_EQ(globalFile(s).find("SECRET"), std::string::npos);
    // The refused token must not have left its second line in the settings either.
    EXPECT_EQ(globalFile(s).find("evil"), std::string::npos);
}
