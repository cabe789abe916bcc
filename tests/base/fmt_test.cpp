/*
 * Checks the formatter and the text helpers it is used beside. Formatting rows are computed while
 * their table is built, so the loop only compares strings. Wrong, missing or surplus arguments do
 * not throw: they appear as a %! note inside the result, and such notes are tested like other
 * output.
 */
#include <gtest/gtest.h>

#include "base/fmt.hpp"
#include "base/text.hpp"

using mrw::sfmt;

TEST(Format, Verbs) {
    struct tc {
        std::string got, want;
    };
    // Exact halves round to even, so 2.5 gives 2 and 2.25 gives 2.2, but 0.05 gives 0.1 because
    // its stored double lies slightly above the half.
    const tc cases[] = {
        {sfmt("%s=%d", "a", 42), "a=42"},
        {sfmt("%v|%v|%v|%v", 7, 1.5, true, std::string("x")), "7|1.5|true|x"},
        {sfmt("%v", 2.0), "2"},
        {sfmt("%v", 1e21), "1e+21"},
        {sfmt("%v", 0.00001), "1e-05"},
        {sfmt("%v", mrw::Error{"boom"}), "boom"},
        {sfmt("%q", "a\"b\\c\n"), "\"a\\\"b\\\\c\\n\""},
        {sfmt("%q", "样例 7"), "\"样例 7\""},
        {sfmt("%q", "\x01\xff"), "\"\\x01\\xff\""},
        {sfmt("%q", "\u3000"), "\"\\u3000\""},
        {sfmt("%x|%X|%#x", 255, 255, 255), "ff|FF|0xff"},
        {sfmt("%x", 65536), "10000"},
        {sfmt("%.0f|%.2f|%.1f|%f", 2.5, 3.14159, 0.05, 1.0), "2|3.14|0.1|1.000000"},
        {sfmt("%3.0f|%6.2f|%-6.1f|", 7.0, 1.5, 2.25, 0), "  7|  1.50|2.2   |%!(EXTRA int=0)"},
        {sfmt("%-4s|%4s|%04d|%+d|%5d", "ab", "ab", 7, 3, -12), "ab  |  ab|0007|+3|  -12"},
        {sfmt("%-*s|", 5, "ab"), "ab   |"},
        {sfmt("%-*s|", 5, "样例"), "样例   |"},  // padding counts code points
        {sfmt("%.2s", "样例测试"), "样例"},
        {sfmt("100%%"), "100%"},
        {sfmt("%d %d", 1), "1 %!d(MISSING)"},
        {sfmt("%d", "x"), "%!d(string=x)"},
        {sfmt("%.2fs", 1.0), "1.00s"},
        {sfmt("%d", -9223372036854775807LL - 1), "-9223372036854775808"},
        {sfmt("%d", 18446744073709551615ULL), "18446744073709551615"},
        {sfmt("%c", 0x4E2D), "中"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Text, TrimAndWidth) {
    EXPECT_EQ(mrw::trimSpace("\u3000\t a b \r\n\u00a0"), "a b");
    EXPECT_EQ(mrw::trimSpace(" \u2003 "), "");
    // Two narrow letters take one column each and two wide characters two each, 2 + 4 = 6.
    EXPECT_EQ(mrw::displayWidth("ab分组"), 6);
    EXPECT_EQ(mrw::displayWidth("（）"), 4);
    // An invalid byte counts as one character of its own.
    EXPECT_EQ(mrw::runeCount("a\xff样"), 3u);
    EXPECT_TRUE(mrw::validUtf8("样例\xEF\xBF\xBD"));
    EXPECT_FALSE(mrw::validUtf8("\xc3("));
}

TEST(Text, NowStampShape) {
    std::string s = mrw::nowStamp();
    // The separators at 4, 7, 10, 13 and 16 are read only once the length is known to be 19.
    ASSERT_EQ(s.size(), 19u);
    for (size_t i : {4u, 7u}) EXPECT_EQ(s[i], '-');
    EXPECT_EQ(s[10], ' ');
    for (size_t i : {13u, 16u}) EXPECT_EQ(s[i], ':');
}
