// Cutting texts on character boundaries.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/text.hpp"

namespace {

TEST(Text, ClipCutsOnACharacterBoundary) {
    // clip puts this mark on top of the limit: a text cut at 3998 bytes comes back as 4017, while
    // one of exactly 4000 bytes gets no mark.
    const std::string mark = "\n...（已截断）";
    std::string exact(4000, 'a');
    EXPECT_EQ(mrw::clip(exact, 4000), exact);

    // "中" takes bytes 3998..4000: the cut at 4000 would split it, so it goes whole.
    std::string across = std::string(3998, 'a') + "中";
    ASSERT_EQ(across.size(), 4001u);
    EXPECT_EQ(mrw::clip(across, 4000), std::string(3998, 'a') + mark);

    // Here the character ends on byte 3999, just inside the limit, so only the "b" goes.
    std::string after = std::string(3997, 'a') + "中b";
    ASSERT_EQ(after.size(), 4001u);
    EXPECT_EQ(mrw::clip(after, 4000), std::string(3997, 'a') + "中" + mark);

    EXPECT_EQ(mrw::clip("", 4000), "");
    EXPECT_EQ(mrw::utf8Cut("中", 1), 0u);
    EXPECT_EQ(mrw::utf8Cut("中", 3), 3u);
    EXPECT_EQ(mrw::utf8Cut("ab", 9), 2u);
}

TEST(Text, TerminalTextCannotSteerTheTerminal) {
    // Some literals are split because a hex escape takes in every hex digit after it: "\x9b31"
    // would be one escape. Direction marks come out as visible escapes.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\x1b]0;pwn\x07" "alice", "]0;pwnalice"},
        {"\x1b[2Jsum", "[2Jsum"},
        {"a\x9b" "31mb\xc2\x9b" "c\x7f", "a31mbc"},
        {"two\nlines\r", "twolines"},
        {"\u202eevil\u202c\u2066x\u2069", "\\u202eevil\\u202c\\u2066x\\u2069"},
        {"张三 \u200b", "张三 \u200b"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(mrw::terminalText(in), out) << in;
    EXPECT_EQ(mrw::terminalText("a\n\tb\x1b", true), "a\n\tb");
}

}  // namespace
