// Code statistics: counts, comment lines, balances outside strings and comments, full-width marks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/projects/stats.hpp"

namespace {

// Runs codeStatsOf() over small source texts and compares its counts, then checks the wording
// statsSummary() makes of them. Each row holds a text and the numbers it must yield. Braces,
// parens and brackets are openings minus closings, so a lone closing brace is -1, and fullWidth
// lists line numbers from 1 as text.
struct statsCase {
    const char* name;
    std::string text;
    int lines, nonEmpty, chars, bytes, comments, braces, parens, brackets;
    std::string fullWidth;
};

TEST(CodeStats, countsTable) {
    // Characters are code points: the three full-width commas take 3 bytes each, so 16 characters
    // make 22 bytes. One final line feed opens no further line, a second one does, and a text of
    // nothing but blanks has 0 lines. Literals are split after \x8C where b or c follows, as those
    // would be read as more hex digits.
    const std::vector<statsCase> cases = {
        {"blank only", "  \n\t\n \n", 0, 0, 7, 7, 0, 0, 0, 0, ""},
        {"one line", "int x;", 1, 1, 6, 6, 0, 0, 0, 0, ""},
        {"one final feed", "int x;\n", 1, 1, 7, 7, 0, 0, 0, 0, ""},
        {"two final feeds", "int x;\n\n", 2, 1, 8, 8, 0, 0, 0, 0, ""},
        {"code then line comment", "int a; // note\n", 1, 1, 15, 15, 0, 0, 0, 0, ""},
        {"block comment over lines", "int a;\n/* open\nstill\nclose */ int b;\n", 4, 4, 37, 37, 3, 0, 0, 0, ""},
        {"star line", "  *p = 1;\n", 1, 1, 10, 10, 1, 0, 0, 0, ""},
        {"signs in strings and comments", "s = \"{([\\\"{\"; c = '{'; d = '\\''; // {\n/* ( */ x[0];\n", 2, 2, 52, 52, 1,
         0, 0, 0, ""},
        {"open string ends with its line", "s = \"abc {\n}\n", 2, 2, 13, 13, 0, -1, 0, 0, ""},
        {"open block comment carries on", "/* {\n} */ }\n", 2, 2, 12, 12, 2, -1, 0, 0, ""},
        {"lone closing brace", "}", 1, 1, 1, 1, 0, -1, 0, 0, ""},
        {"unbalanced parentheses and brackets", "f((a[1]);\n", 1, 1, 10, 10, 0, 0, 1, 0, ""},
        {"full-width commas", "a\xEF\xBC\x8C" "b\xEF\xBC\x8C" "c;\nok;\nx\xEF\xBC\x8Cy;\n", 3, 3, 16, 22, 0, 0, 0, 0,
         "1, 3"},
        {"full-width inside a string and a comment", "s = \"\xEF\xBC\x8C\"; // \xE3\x80\x82\n", 1, 1, 14, 18, 0, 0, 0, 0, ""},
        {"invalid bytes count one each", "a\xFF\xFE" "b\xE4\xB8\xAD\n", 1, 1, 6, 8, 0, 0, 0, 0, ""},
        {"unclosed block at the end", "/* a\n", 1, 1, 5, 5, 1, 0, 0, 0, ""},
        {"crlf lines", "int a;\r\n// b\r\n", 2, 2, 14, 14, 1, 0, 0, 0, ""},
    };
    // EXPECT lets the other fields and rows run on after a mismatch, and the name tells the row.
    for (const statsCase& c : cases) {
        mrw::codeStats s = mrw::codeStatsOf(c.text);
        EXPECT_EQ(s.Lines, c.lines) << c.name;
        EXPECT_EQ(s.NonEmpty, c.nonEmpty) << c.name;
        EXPECT_EQ(s.Chars, c.chars) << c.name;
        EXPECT_EQ(s.Bytes, c.bytes) << c.name;
        EXPECT_EQ(s.Comments, c.comments) << c.name;
        EXPECT_EQ(s.Braces, c.braces) << c.name;
        EXPECT_EQ(s.Parens, c.parens) << c.name;
        EXPECT_EQ(s.Brackets, c.brackets) << c.name;
        EXPECT_EQ(s.FullWidthLines, c.fullWidth) << c.name;
    }
}

TEST(CodeStats, summaryListsTheIssuesInOrder) {
    // The full-width parenthesis takes 3 bytes, so 7 characters make 9 bytes. It is not counted as
    // an opening one: parentheses stay at 0 and add no issue between braces and brackets.
    mrw::codeStats s = mrw::codeStatsOf("}\nx\xEF\xBC\x88];\n");
    EXPECT_EQ(s.Issues, (std::vector<std::string>{"大括号不配对（差 -1 个）", "方括号不配对（差 -1 个）",
                                                  "第 2 行疑似出现全角标点/汉字（常见于中文输入法），会导致编译错误"}));
    EXPECT_EQ(mrw::statsSummary(s),
              "行数 2（非空 2，注释 0）    字符 7 / 9 字节\n\n括号配对  { -1    ( 0    [ -1\n\n⚠ 检查结果："
              "\n  · 大括号不配对（差 -1 个）\n  · 方括号不配对（差 -1 个）"
              "\n  · 第 2 行疑似出现全角标点/汉字（常见于中文输入法），会导致编译错误");
    EXPECT_EQ(mrw::statsSummary(mrw::codeStatsOf("int main() {}\n")),
              "行数 1（非空 1，注释 0）    字符 14 / 14 字节\n\n括号配对  { 0    ( 0    [ 0\n\n没有发现问题。");
}

}  // namespace
