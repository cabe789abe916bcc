// The window's tests run offscreen, with one application object for the whole run.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>

#include "gui/kit/theme.hpp"

int main(int argc, char** argv) {
    // The final 0 keeps a platform already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char tmpl[] = "/tmp/mrw-guirun-XXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    std::string runtime = std::string(tmpl) + "/runtime";
    std::filesystem::create_directory(runtime);
    // Qt expects the runtime folder to be open to its owner alone.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("HOME", tmpl, 1);
    ::testing::InitGoogleTest(&argc, argv);
    // Created after the environment is set, because the platform is chosen in this constructor.
    QApplication app(argc, argv);
    mrw::applyMrwTheme(app, false);
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
    return rc;
}
