/*
 * Checks the helpers for files, names, sizes, argument splitting and paths against fixed inputs.
 * Most tests are a table of input and wanted result walked by one loop, so a new rule is pinned by
 * adding a row. The first test works on real files in a temporary folder of its own and removes it
 * at the end; the tables need no such setup.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"

namespace fs = std::filesystem;

TEST(FileUtil, ExistenceAndCopy) {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char t[] = "/tmp/mrw-fileutil-XXXXXX";
    std::string dir = mkdtemp(t);
    ASSERT_TRUE(mrw::writeFile(dir + "/src", "short"));
    // The old content is 25 bytes and the new one 5, so a copy that overwrote without truncating
    // would leave a tail behind.
    ASSERT_TRUE(mrw::writeFile(dir + "/dst", "a much longer old content"));
    EXPECT_TRUE(mrw::fileExists(dir + "/src"));
    EXPECT_FALSE(mrw::dirExists(dir + "/src"));
    EXPECT_TRUE(mrw::dirExists(dir));
    EXPECT_FALSE(mrw::fileExists(dir));
    EXPECT_FALSE(mrw::fileExists(dir + "/none"));
    EXPECT_FALSE(mrw::dirExists(dir + "/none"));
    ASSERT_TRUE(mrw::copyFile(dir + "/src", dir + "/dst"));
    EXPECT_EQ(*mrw::readFile(dir + "/dst"), "short");
    // Neither new nor deep exists yet: copying creates the missing parent folders.
    ASSERT_TRUE(mrw::copyFile(dir + "/src", dir + "/new/deep/copy"));
    EXPECT_EQ(*mrw::readFile(dir + "/new/deep/copy"), "short");
    EXPECT_FALSE(mrw::copyFile(dir + "/none", dir + "/x"));
    EXPECT_FALSE(fs::exists(dir + "/x"));
    fs::remove_all(dir);
}

// Each forbidden character becomes one underscore, while blanks and dots are stripped from both
// ends, the ideographic space included. If nothing is left, the name is "unnamed".
TEST(FileUtil, SanitizeFileName) {
    struct tc {
        const char* in;
        const char* want;
    };
    for (tc c : {tc{" . . ", "unnamed"}, tc{"", "unnamed"}, tc{"a:b?c", "a_b_c"}, tc{".hidden.", "hidden"},
                 tc{"A/B\\C*D\"E<F>G|H", "A_B_C_D_E_F_G_H"}, tc{"  第一场 模拟赛 ", "第一场 模拟赛"},
                 tc{"\u3000x\u3000", "x"}})
        EXPECT_EQ(mrw::sanitizeFileName(c.in), c.want) << c.in;
}

TEST(FileUtil, ArchiveEntryPath) {
    struct tc {
        const char* in;
        const char* want;  // null: refused
    };
    // An empty result is accepted and differs from a refusal: "." names the root of the archive.
    // Dot-dot may cancel an earlier part, as in a/../b, but a/../../x climbs out and is refused.
    // One letter before a colon counts as a drive, two do not.
    for (tc c : {tc{"a\\b\\c.txt", "a/b/c.txt"}, tc{"./x/", "x"}, tc{"a/../b", "b"}, tc{"a//b/./c", "a/b/c"},
                 tc{".", ""}, tc{"./", ""}, tc{"../x", nullptr}, tc{"..", nullptr}, tc{"a/../../x", nullptr},
                 tc{"/etc/passwd", nullptr}, tc{"C:/x", nullptr}, tc{"c:x", nullptr}, tc{"a:b", nullptr},
                 tc{"\\\\server\\share", nullptr}, tc{"ab:c", "ab:c"}}) {
        auto r = mrw::archiveEntryPath(c.in);
        if (c.want) {
            ASSERT_TRUE(r.has_value()) << c.in;
            EXPECT_EQ(*r, c.want) << c.in;
        } else {
            EXPECT_FALSE(r.has_value()) << c.in;
        }
    }
}

TEST(FileUtil, HumanSize) {
    struct tc {
        long long n;
        const char* want;
    };
    // The unit follows from the byte count before rounding, so 1048575 is still KB and prints as
    // 1024.0KB. 5 GiB stays in MB, and a negative count stays in bytes.
    for (tc c : {tc{0, "0B"}, tc{1023, "1023B"}, tc{1024, "1.0KB"}, tc{1536, "1.5KB"}, tc{1048575, "1024.0KB"},
                 tc{1048576, "1.0MB"}, tc{-5, "-5B"}, tc{5LL << 30, "5120.0MB"}})
        EXPECT_EQ(mrw::humanSize(c.n), c.want);
}

TEST(FileUtil, SplitQuoted) {
    using v = std::vector<std::string>;
    struct tc {
        const char* in;
        v want;
    };
    // Quotes only group and may join plain text, so 'it''s' is the one word its. An empty pair
    // yields no word, a tab does not separate, a backslash is literal and an unclosed quote runs
    // to the end.
    for (const tc& c : {tc{"-DNAME=\"a b\" -O2", v{"-DNAME=a b", "-O2"}}, tc{"\"\"", v{}}, tc{"a    b", v{"a", "b"}},
                        tc{"'it''s' \"x'y\"", v{"its", "x'y"}}, tc{"a\tb c", v{"a\tb", "c"}},
                        tc{"C:\\path\\x \"unclosed rest", v{"C:\\path\\x", "unclosed rest"}},
                        tc{"bad\xff", v{"bad\xEF\xBF\xBD"}}, tc{"", v{}}})
        EXPECT_EQ(mrw::splitQuoted(c.in), c.want) << c.in;
}

TEST(Paths, Clean) {
    struct tc {
        const char* in;
        const char* want;
    };
    // In a/b/../../.. two of the dot-dots cancel a and b and the third remains, while at the root
    // a dot-dot is dropped.
    for (tc c : {tc{"", "."}, tc{"/", "/"}, tc{"/../x", "/x"}, tc{"a/b/../../..", ".."}, tc{"//a//b/", "/a/b"},
                 tc{"./a/./b/.", "a/b"}})
        EXPECT_EQ(mrw::cleanPath(c.in), c.want) << c.in;
    EXPECT_EQ(mrw::baseName("/a/b/"), "b");
    EXPECT_EQ(mrw::baseName("/"), "/");
    EXPECT_EQ(mrw::dirName("/a/b"), "/a");
}
