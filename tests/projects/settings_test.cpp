/*
 * Checks the key=value settings text, the setters that rewrite it, the typed preferences on top of
 * it, and the translations chosen by gui_lang. A setter reads the whole file, changes one table
 * and writes it back sorted under a fixed header, so comments are lost and a failed read has to
 * stop the write. Tests that touch files create a tempProfile first, because it decides where the
 * global config lies. The language is looked up in that config on each call, so an edited file
 * takes effect at once.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "base/files.hpp"
#include "base/i18n.hpp"
#include "projects/config.hpp"

namespace fs = std::filesystem;

namespace {

// Stands in for a fixture as a local variable. Its destructor also runs when an ASSERT leaves the
// test early, so the base folder is reset and the files are removed either way.
struct tempProfile {
    std::string dir;
    tempProfile() {
        char t[] = "/tmp/mrw-settings-XXXXXX";
        dir = mkdtemp(t);
        mrw::setBaseDir(dir + "/.mrwprofile");
    }
    ~tempProfile() {
        mrw::setBaseDir("");
        // Gives the owner full rights again, since remove_all cannot empty a folder that it may
        // not write to.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    void global(const std::string& text) const {
        fs::create_directories(mrw::baseDir());
        (void)mrw::writeFile(mrw::globalConfigPath(), text);
    }
};

}  // namespace

TEST(Settings, Parsing) {
    // The byte-order mark is a separate literal because a hex escape takes in as many hex digits
    // as follow, and the f of first would count as one.
    auto t = mrw::parseIni(
        "\xEF\xBB\xBF" "first=1\r\n  key  =  value  \r\n# c=1\n; d=2\nnoequals\na=b=c\n=empty\nk=1\nk=2\n\u3000wide=x\u3000\n");
    EXPECT_EQ(t["key"], "value");
    // Only the first = splits a line, so the value may contain more of them.
    EXPECT_EQ(t["a"], "b=c");
    EXPECT_EQ(t[""], "empty");
    // When a key is repeated, the last line wins.
    EXPECT_EQ(t["k"], "2");
    // The wide space U+3000 is trimmed like an ordinary blank, around keys and values alike.
    EXPECT_EQ(t["wide"], "x");
    EXPECT_EQ(t["\xEF\xBB\xBF" "first"], "1");  // no byte-order mark is recognised
    EXPECT_EQ(t.count("# c"), 0u);
    EXPECT_EQ(t.count("noequals"), 0u);
    EXPECT_EQ(mrw::iniText({}), "# updated by mrw\n");
    EXPECT_EQ(mrw::iniText({{"b", "2"}, {"B", "1"}, {"a", ""}}), "# updated by mrw\nB=1\na=\nb=2\n");
}

TEST(Settings, WriteCreatesFolderSortsAndDropsComments) {
    tempProfile p;
    std::string path = mrw::globalConfigPath();
    // The profile folder does not exist yet, so this first write has to create it.
    ASSERT_TRUE(mrw::setIniValue(path, "z", "1"));
    p.global("# mine\r\nz=1\r\nb=2\r\n");
    ASSERT_TRUE(mrw::setIniValue(path, "a", "x"));
    // Setting one key normalises the whole file: the old comment is replaced by the header, CRLF
    // becomes LF and the keys are sorted.
    EXPECT_EQ(*mrw::readFile(path), "# updated by mrw\na=x\nb=2\nz=1\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The process mask can be read only by setting it, so the lambda sets 0 and puts the old value
    // straight back. With a mask of 022 the expected mode is 0644, with 077 it is 0600.
    EXPECT_EQ(st.st_mode & 0777, 0644u & ~[] { mode_t m = umask(0); umask(m); return m; }());
}

TEST(Settings, SetterRefusesLinesThatPlantKeys) {
    tempProfile p;
    std::string path = mrw::globalConfigPath();
    // Most of these would read back as something else: = ends the key early, a leading # or ;
    // turns the line into a comment, and a line break splits it in two.
    for (std::string key : {"", "a=b", "a\nb", "#x", ";x", "a\rb"}) EXPECT_FALSE(mrw::setIniValue(path, key, "v")) << key;
    EXPECT_FALSE(mrw::setIniValue(path, "title", "x\nremote=http://evil.example"));
    EXPECT_FALSE(mrw::setIniValue(path, "title", "x\r"));
    // The refusals come before any write, so not even an empty file appears.
    EXPECT_FALSE(fs::exists(path));
    // Inside a value = and # are harmless, because the key has already ended and a comment is
    // recognised only at the start of a line.
    EXPECT_TRUE(mrw::setIniValue(path, "title", "a = b # c"));
    EXPECT_EQ(mrw::readIni(path)["title"], "a = b # c");
}

TEST(Settings, UnreadableFileIsNeverWiped) {
    // A folder where the file is expected cannot be read, also by root: every setter refuses, reporting
    // the read, and what is there stays.
    tempProfile p;
    fs::create_directories(mrw::globalConfigPath());
    std::ofstream(mrw::globalConfigPath() + "/keep") << "1";
    const std::vector<std::pair<const char*, std::function<mrw::Status()>>> setters = {
        {"setGuiPref", [] { return mrw::setGuiPref("gui_theme", "dark"); }},
        {"setIniValue", [] { return mrw::setIniValue(mrw::globalConfigPath(), "a", "b"); }},
        {"updateIni",
         [] { return mrw::updateIni(mrw::globalConfigPath(), [](mrw::settingsTable&) { return mrw::Status{}; }); }},
    };
    for (const auto& [name, set] : setters) {
        SCOPED_TRACE(name);
        // readIni gives an empty table for a file it cannot read, just as for an empty one, so its
        // result cannot tell a setter whether writing is allowed.
        EXPECT_TRUE(mrw::readIni(mrw::globalConfigPath()).empty());
        auto st = set();
        ASSERT_FALSE(st);
        EXPECT_TRUE(st.error().Message.starts_with("读取 " + mrw::globalConfigPath() + " 失败: ")) << st.error().Message;
        EXPECT_TRUE(fs::is_directory(mrw::globalConfigPath()));
        EXPECT_TRUE(fs::exists(mrw::globalConfigPath() + "/keep"));
    }
}

TEST(Settings, LinkLoopIsAnErrorNotAWipe) {
    tempProfile p;
    fs::create_directories(mrw::baseDir());
    // A relative target is resolved beside the link, so the link leads back to itself and cannot
    // be opened.
    fs::create_symlink("config", mrw::globalConfigPath());
    EXPECT_FALSE(mrw::setGuiPref("gui_theme", "dark"));
    EXPECT_TRUE(fs::is_symlink(mrw::globalConfigPath()));
}

TEST(Settings, SymlinkedFileIsReplacedThroughTheLink) {
    tempProfile p;
    fs::create_directories(mrw::baseDir());
    std::string real = p.dir + "/real-config";
    (void)mrw::writeFile(real, "a=1\n");
    fs::create_symlink(real, mrw::globalConfigPath());
    ASSERT_TRUE(mrw::setGuiPref("b", "2"));
    // Replacing the path itself would turn the link into a plain file and leave real-config with
    // its old text.
    EXPECT_TRUE(fs::is_symlink(mrw::globalConfigPath()));
    EXPECT_EQ(mrw::readIni(real)["b"], "2");
    EXPECT_EQ(mrw::readIni(real)["a"], "1");
}

TEST(Settings, Preferences) {
    tempProfile p;
    // Each line covers one parsing rule. Flags ignore case and surrounding blanks, integers may
    // carry either sign, and big is one more than a signed 64-bit integer can hold.
    p.global("yes= YES \ntwo=2\nplus=+17\nminus=-3\nfrac=1.5\nletters=12ab\nempty=\nbig=9223372036854775808\n");
    EXPECT_TRUE(mrw::guiPrefBool("yes", false));
    // The value 2 means neither true nor false, so both calls return whatever default they are
    // given.
    EXPECT_FALSE(mrw::guiPrefBool("two", false));
    EXPECT_TRUE(mrw::guiPrefBool("two", true));
    EXPECT_EQ(mrw::guiPrefInt("plus", 0), 17);
    EXPECT_EQ(mrw::guiPrefInt("minus", 0), -3);
    for (const char* k : {"frac", "letters", "empty", "big", "absent"}) EXPECT_EQ(mrw::guiPrefInt(k, 5), 5) << k;
    EXPECT_EQ(mrw::guiPref("empty", "auto"), "auto");
    ASSERT_TRUE(mrw::setGuiPrefBool("flag", true));
    ASSERT_TRUE(mrw::setGuiPrefInt("n", -4));
    // An empty value is stored and the key stays in the file, but guiPref treats it as unset and
    // returns the default.
    ASSERT_TRUE(mrw::setGuiPref("gone", ""));
    EXPECT_EQ(mrw::guiPref("flag", ""), "1");
    EXPECT_EQ(mrw::guiPrefInt("n", 0), -4);
    EXPECT_EQ(mrw::guiPref("gone", "dflt"), "dflt");
    EXPECT_EQ(mrw::readIni(mrw::globalConfigPath()).count("gone"), 1u);
}

TEST(Translation, FollowsTheLanguageAtEveryCall) {
    tempProfile p;
    const char* key = "运行 'mrw help' 查看帮助。";
    struct tc {
        const char* file;
        bool english;
    };
    // Just the exact value en selects English. Other spellings, auto and a missing key all give
    // Chinese, where tr returns the key itself.
    for (tc c : {tc{"gui_lang=en\n", true}, tc{"gui_lang=zh\n", false}, tc{"gui_lang=auto\n", false},
                 tc{"gui_lang=EN\n", false}, tc{"", false}}) {
        p.global(c.file);
        EXPECT_EQ(mrw::uiLangIsEnglish(), c.english) << c.file;
        EXPECT_EQ(mrw::tr(key), c.english ? "Run 'mrw help' for help." : key);
    }
    p.global("gui_lang=en\n");
    EXPECT_EQ(mrw::tr("默认"), "默认");  // no entry: stays Chinese
    EXPECT_EQ(mrw::tr("远端 %s = %s"), "Remote %s = %s");
    // Before the profile folder is known nothing is read, not even a config in the working folder.
    mrw::setBaseDir("");
    // The file written above still says en, so a false here shows that it was not read.
    EXPECT_FALSE(mrw::uiLangIsEnglish());
}

TEST(Translation, DictionaryKeepsPlaceholders) {
    // Collects the format placeholders of a text in order, with flags, width and precision: "%s =
    // %-5d" gives "%s,%-5d,". Moving i to the end of each placeholder makes %% count once, so its
    // second % does not start another.
    auto verbs = [](const std::string& s) {
        std::string v;
        for (size_t i = 0; i + 1 < s.size(); i++) {
            if (s[i] != '%') continue;
            size_t j = i + 1;
            while (j < s.size() && std::string("-+# 0123456789.*").find(s[j]) != std::string::npos) j++;
            if (j < s.size()) v += s.substr(i, j - i + 1) + ",";
            i = j;
        }
        return v;
    };
    std::set<std::string> keys;
    for (size_t i = 0; i < mrw::i18nPairCount; i++) {
        std::string k = mrw::i18nPairs[i].first, v = mrw::i18nPairs[i].second;
        // insert reports false for a key that is already in the set, which exposes duplicates in
        // the table.
        EXPECT_TRUE(keys.insert(k).second) << "duplicate key " << k;
        // Order counts as well as number, since arguments are matched to placeholders by position.
        EXPECT_EQ(verbs(k), verbs(v)) << k;
        EXPECT_EQ(k.ends_with("\n"), v.ends_with("\n")) << k;
        // A prefix before a value ends with ": ", a whole line with ":".
        if (k.ends_with("：")) {
            EXPECT_TRUE(v.ends_with(":") || v.ends_with(": ")) << k;
        }
    }
}
