// mrw show: the warranty and licence lines.
#include <gtest/gtest.h>

#include "base/version.hpp"
#include "support/run_mrw.hpp"

using namespace mrwtest;

// Runs mrw with a table of argument lists, each in a sandbox of its own, and compares exit code,
// stdout and stderr exactly.
TEST(ShowCmd, Words) {
    const std::string usage = "用法: mrw show w（担保）或 mrw show c（许可证）\n";
    struct tc {
        std::vector<std::string> args;
        bool english;
        int code;
        std::string out, err;
    };
    // Successes write only to stdout and failures only to stderr. 'w' succeeds where 'W' fails, so
    // the match is case-sensitive.
    const std::vector<tc> cases = {
        {{"show", "w"}, false, 0, "版权所有 (c) Marrow 开发者。本程序不提供任何担保。\n", ""},
        {{"show", "c"}, false, 0, "Marrow 是自由软件，按其许可证发布；源码与许可证全文见 " + mrw::homeURLFor("source") + "\n", ""},
        {{"show", "w"}, true, 0, "Copyright (c) the Marrow developers. This program comes with no warranty.\n", ""},
        {{"show", "W"}, false, 1, "", "未知的 show 参数 'W'，请输入 'mrw show w' 或 'mrw show c'\n"},
        {{"show", "x"}, true, 1, "", "Unknown show argument 'x'; use 'mrw show w' or 'mrw show c'\n"},
        {{"show"}, false, 1, "", usage},
        {{"show", "w", "c"}, false, 1, "", usage},
    };
    for (const auto& c : cases) {
        sandbox s;
        // Without this write the new sandbox has no gui_lang and the Chinese texts are expected,
        // so the flag must match the language of the row.
        if (c.english) s.write(s.profile() + "/config", "gui_lang=en\n");
        auto r = s.run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.size();
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}
