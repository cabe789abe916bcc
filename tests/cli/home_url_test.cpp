// The program's own addresses come from the build setting (the guided tour's closing line: wizard_test).
#include <gtest/gtest.h>

#include "base/version.hpp"
#include "support/run_mrw.hpp"

using namespace mrwtest;

// Builds the expected lines of help and show c from mrw::homeURL() itself, so the check holds for
// whatever address the build sets, in both languages.
TEST(HomeAddress, EveryTextTakesItFromTheBuild) {
    const std::string home = mrw::homeURL();
    // The cases append "protocol" and "source" straight to home, so without the closing slash
    // those words would run into the address.
    ASSERT_TRUE(home.ends_with("/")) << home;
    ASSERT_EQ(mrw::homeURLFor("source"), home + "source");
    struct tc {
        std::vector<std::string> args;
        bool english;
        std::vector<std::string> lines;  // each a whole line of standard output
    };
    const std::vector<tc> cases = {
        {{"help"}, false, {"主页：" + home, "远程评测网站使用的协议见 PROTOCOL.md：" + home + "protocol"}},
        {{"help"}, true, {"Home page: " + home, "Remote judges speak the protocol in PROTOCOL.md: " + home + "protocol"}},
        {{"show", "c"}, false, {"Marrow 是自由软件，按其许可证发布；源码与许可证全文见 " + home + "source"}},
        {{"show", "c"}, true,
         {"Marrow is free software, released under its license; source and full license text: " + home + "source"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.english ? " en" : ""));
        // A new sandbox per case keeps the English setting of the second case from reaching the
        // third, which expects Chinese.
        sandbox s;
        if (c.english) s.write(s.profile() + "/config", "gui_lang=en\n");
        auto r = s.run(c.args);
        EXPECT_EQ(r.code, 0) << r.err;
        // The newlines on both sides demand a whole line, and the one put before the output lets
        // its first line match.
        for (const auto& line : c.lines) EXPECT_NE(("\n" + r.out).find("\n" + line + "\n"), std::string::npos) << line << "\n" << r.out;
    }
}
