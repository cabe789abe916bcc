// Starting the window from the command line: `mrw gui` and the window-mode names.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/run_mrw.hpp"

using namespace mrwtest;

namespace {

const char* const gone = "\x01";

// No display of any kind: what a login over ssh or a CI machine has.
runOptions headless(std::string argv0 = "") {
    runOptions o;
    o.env = {{"DISPLAY", gone}, {"WAYLAND_DISPLAY", gone}, {"QT_QPA_PLATFORM", gone}};
    o.argv0 = std::move(argv0);
    return o;
}

}  // namespace

TEST(GuiCommand, TakesNoArguments) {
    sandbox s;
    auto r = s.run({"gui", "extra"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("mrw gui 不接受参数"), std::string::npos) << r.err;
}

TEST(GuiCommand, WithoutADisplayItSaysSoAndFails) {
    struct tc {
        std::vector<std::string> args;
        std::string argv0;
        std::map<std::string, std::string> env;
        std::string lang, want;
    };
    std::string noDisplay = MRW_GUI_BUILT ? "无法打开窗口：没有可用的显示" : "此版本没有图形界面";
    std::string noDisplayEn =
        MRW_GUI_BUILT ? "Cannot open the window: no display is available" : "This build has no graphical interface";
    const tc cases[] = {
        {{"gui"}, "", {}, "", noDisplay},
        {{"judge", "--all"}, "/usr/local/bin/mrw-gui", {}, "", noDisplay},
        {{}, "Marrow", {}, "", noDisplay},
        {{"gui"}, "", {}, "en", noDisplayEn},
        // A display that refuses the connection is no display either.
        {{"gui"}, "", {{"DISPLAY", ":987"}}, "", noDisplay},
    };
    for (const tc& c : cases) {
        sandbox s;
        if (!c.lang.empty()) s.write(s.profile() + "/config", "gui_lang=" + c.lang + "\n");
        runOptions o = headless(c.argv0);
        for (auto& [k, v] : c.env) o.env[k] = v;
        auto r = s.run(c.args, o);
        EXPECT_EQ(r.code, 1) << c.argv0;
        EXPECT_NE(r.err.find(c.want), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(GuiCommand, WindowRunsUntilClosed) {
    if (!MRW_GUI_BUILT) GTEST_SKIP() << "built without the window";
    sandbox s;
    runOptions o = headless();
    o.env["QT_QPA_PLATFORM"] = "offscreen";
    // Stopped once the window module and Qt's platform are both loaded: the window is coming up, and
    // every way of failing before that point ends the process on its own.
    bool up = false;
    o.stopWhen = [&up](int pid) {
        std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
        std::string all((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
        up = all.find("libmrw_gui.so") != std::string::npos && all.find("libqoffscreen.so") != std::string::npos;
        return up;
    };
    auto r = s.run({"gui"}, o);
    EXPECT_TRUE(up) << r.err;
    EXPECT_EQ(r.code, 128 + 9) << r.err;
    EXPECT_EQ(r.err.find("图形界面"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("显示"), std::string::npos) << r.err;
}
