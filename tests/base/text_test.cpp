// Cutting texts on character boundaries.
#include <gtest/gtest.h>

#include "base/text.hpp"

namespace {

TEST(Text, ClipCutsOnACharacterBoundary) {
    const std::string mark = "\n...（已截断）";
    std::string exact(4000, 'a');
    EXPECT_EQ(mrw::clip(exact, 4000), exact);

    // "中" takes bytes 3998..4000: the cut at 4000 would split it, so it goes whole.
    std::string across = std::string(3998, 'a') + "中";
    ASSERT_EQ(across.size(), 4001u);
    EXPECT_EQ(mrw::clip(across, 4000), std::string(3998, 'a') + mark);

    std::string after = std::string(3997, 'a') + "中b";
    ASSERT_EQ(after.size(), 4001u);
    EXPECT_EQ(mrw::clip(after, 4000), std::string(3997, 'a') + "中" + mark);

    EXPECT_EQ(mrw::clip("", 4000), "");
    EXPECT_EQ(mrw::utf8Cut("中", 1), 0u);
    EXPECT_EQ(mrw::utf8Cut("中", 3), 3u);
    EXPECT_EQ(mrw::utf8Cut("ab", 9), 2u);
}

}  // namespace
