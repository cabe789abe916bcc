// Desktop entries for the window: the window-mode program, the entry's text and where the files go.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "gui/app/shortcut.hpp"
#include "gui/gui_fixture.hpp"

namespace guitest {
namespace {

// Checks how a desktop or menu entry is made for the window-mode program, working on real files
// below the test's home folder. Each test that creates an entry first registers a fake program,
// then asks for the shortcut target, creates the entry and inspects the files left behind. The
// target depends on what exists: a program started under the window-mode name or link is used as
// it is, a file of that name beside the program is refreshed in place, and otherwise a link is
// made under ~/.local/bin. The registered program paths are shared state, so they are cleared
// after each test.
class shortcutTest : public guiTest {
protected:
    std::string program(const std::string& name, const std::string& body = "#!/bin/sh\necho program\n") {
        // The space in the folder name makes each path below it need the quoting of the Exec line.
        std::string dir = mrw::joinPath(home, "opt dir");
        std::filesystem::create_directories(dir);
        std::string path = mrw::joinPath(dir, name);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its mode is set and its path registered.
        std::ofstream(path, std::ios::trunc) << body;
        chmod(path.c_str(), 0755);
        mrw::setProgramPaths(name, path);
        return path;
    }
    static unsigned modeOf(const std::string& path) {
        struct stat st;
        // The mask drops the file type and keeps the permission bits. A file that cannot be read
        // gives 0, which no mode check here expects.
        return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    static std::string text(const std::string& path) {
        auto r = mrw::readFile(path);
        // An unreadable file looks the same as an empty one, so callers compare with text that is
        // not empty.
        return r ? *r : "";
    }
    void TearDown() override {
        // Done before the base class tears down its part, so that no later test sees a program
        // path from this one.
        mrw::setProgramPaths("mrw", "");
        guiTest::TearDown();
    }
};

TEST_F(shortcutTest, execArgumentsAreQuotedByTheEntryRules) {
    struct row {
        std::string path, line;
    };
    // What the file holds: the quoting escapes, then every backslash doubled once more, "%" doubled.
    const row rows[] = {
        {"/opt/mrw/mrw-gui", R"("/opt/mrw/mrw-gui")"},
        {"/home/a b/mrw-gui", R"("/home/a b/mrw-gui")"},
        {"/home/o'neil/mrw-gui", R"("/home/o'neil/mrw-gui")"},
        {"/x/\"q\"/mrw-gui", R"("/x/\\"q\\"/mrw-gui")"},
        {"/x/$HOME/mrw-gui", R"("/x/\\$HOME/mrw-gui")"},
        {"/x/`id`/mrw-gui", R"("/x/\\`id\\`/mrw-gui")"},
        {"/x/back\\slash/mrw-gui", R"("/x/back\\\\slash/mrw-gui")"},
        {"/x/100%/mrw-gui", R"("/x/100%%/mrw-gui")"},
    };
    for (const row& r : rows) EXPECT_EQ(mrw::desktopExecArg(r.path), r.line) << r.path;
    auto entry = mrw::desktopEntryText("/home/a b/mrw-gui", "/icons/marrow.svg");
    ASSERT_TRUE(entry);
    EXPECT_NE(entry->find("[Desktop Entry]\nType=Application\n"), std::string::npos);
    // The line breaks on both sides make sure that the key starts its own line and that nothing
    // follows the value.
    EXPECT_NE(entry->find("\nExec=\"/home/a b/mrw-gui\"\n"), std::string::npos);
    // The folder is the program's own, and it stands without quotes even though it holds a space:
    // the quoting belongs to Exec alone.
    EXPECT_NE(entry->find("\nPath=/home/a b\n"), std::string::npos);
    EXPECT_NE(entry->find("\nIcon=/icons/marrow.svg\n"), std::string::npos);
    EXPECT_NE(entry->find("\nComment=Marrow 本地评测与题目管理\n"), std::string::npos);
    // A line break in a path would start a line of its own in the entry.
    EXPECT_FALSE(mrw::desktopEntryText("/x\nExec=evil/mrw-gui", ""));
}

TEST_F(shortcutTest, desktopEntryStartsTheWindowThroughALinkUnderHome) {
    std::string exe = program("mrw");
    std::string link = home + "/.local/bin/mrw-gui";
    // With no window-mode file beside the program, the target is the link under home, named before
    // it exists.
    EXPECT_EQ(mrw::shortcutTarget(), link);
    // The desktop folder named by the user's XDG folders.
    std::filesystem::create_directories(home + "/.config");
    std::ofstream(home + "/.config/user-dirs.dirs") << "# dirs\nXDG_DESKTOP_DIR=\"$HOME/桌面\"\n";
    // $HOME in the settings line is replaced by the real home folder, and the folder's name may
    // hold any UTF-8 text.
    EXPECT_EQ(*mrw::desktopDir(), home + "/桌面");
    EXPECT_FALSE(mrw::shortcutExists());

    auto made = mrw::createDesktopShortcut();
    ASSERT_TRUE(made) << made.error().Message;
    EXPECT_EQ(*made, home + "/桌面/Marrow.desktop");
    EXPECT_TRUE(mrw::shortcutExists());
    EXPECT_EQ(modeOf(*made), 0755u);
    // A link to the program, not a copy of it; nothing is written beside the program.
    ASSERT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), exe);
    // Counts the entries of the program's folder: 1 means the program is still alone there.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mrw::dirName(exe)), {}), 1);
    EXPECT_FALSE(std::filesystem::exists(link + ".tmp"));
    EXPECT_NE(text(*made).find("Exec=\"" + link + "\"\n"), std::string::npos);
    EXPECT_NE(text(*made).find("Icon=" + mrw::iconFilePath() + "\n"), std::string::npos);
    EXPECT_NE(text(mrw::iconFilePath()).find("<svg"), std::string::npos);

    // Again: the link stays, the entry is written again.
    std::filesystem::remove(*made);
    ASSERT_TRUE(mrw::createDesktopShortcut());
    EXPECT_TRUE(mrw::shortcutExists());
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), exe);
    // A program moved elsewhere: the link follows it; an icon already there is kept as it is.
    std::ofstream(mrw::iconFilePath(), std::ios::trunc) << "mine";
    std::string moved = mrw::joinPath(home, "other/mrw");
    std::filesystem::create_directories(mrw::dirName(moved));
    // Moving the program leaves the link pointing at a path that is gone. The next call has to
    // replace such a dangling link, not take it for missing or still valid.
    std::filesystem::rename(exe, moved);
    mrw::setProgramPaths("mrw", moved);
    EXPECT_EQ(mrw::shortcutTarget(), link);
    ASSERT_TRUE(mrw::createDesktopShortcut());
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), moved);
    // Reading through the link gives the program's text, so the link really resolves.
    EXPECT_EQ(text(link), text(moved));
    EXPECT_EQ(text(mrw::iconFilePath()), "mine");
}

TEST_F(shortcutTest, aWindowModeFileBesideTheProgramIsKeptAndRefreshed) {
    std::string exe = program("mrw");
    std::string beside = mrw::joinPath(mrw::dirName(exe), "mrw-gui");
    std::ofstream(beside) << "an older program";
    // An existing file beside the program wins over the link under home.
    EXPECT_EQ(mrw::shortcutTarget(), beside);
    auto made = mrw::createDesktopShortcut();
    ASSERT_TRUE(made) << made.error().Message;
    // The file stays a regular file: its old text is replaced by the program's bytes, not by a
    // link.
    EXPECT_FALSE(std::filesystem::is_symlink(beside));
    EXPECT_EQ(text(beside), text(exe));
    // The stream above created the file without execute bits, so 0755 can come just from the
    // refresh.
    EXPECT_EQ(modeOf(beside), 0755u);
    EXPECT_FALSE(std::filesystem::exists(beside + ".tmp"));
    EXPECT_NE(text(*made).find("Exec=\"" + beside + "\"\n"), std::string::npos);
    // With the program unchanged the copy stays as it was.
    auto before = std::filesystem::last_write_time(beside);
    ASSERT_TRUE(mrw::createDesktopShortcut());
    // An unchanged time shows that the file was not written again; equal contents alone could not
    // tell that.
    EXPECT_EQ(std::filesystem::last_write_time(beside), before);
    EXPECT_FALSE(std::filesystem::exists(home + "/.local/bin/mrw-gui"));
}

TEST_F(shortcutTest, startedAsTheCopyMakesNoCopy) {
    std::string exe = program("mrw-gui");
    // The running program already has the window-mode name, so it is its own target and there is
    // nothing to link or copy.
    EXPECT_EQ(mrw::shortcutTarget(), exe);
    auto made = mrw::createDesktopShortcut();
    ASSERT_TRUE(made);
    // No user folder settings were written in this test, so the desktop folder falls back to
    // Desktop under home.
    EXPECT_EQ(*made, home + "/Desktop/Marrow.desktop");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mrw::dirName(exe)), {}), 1);
}

TEST_F(shortcutTest, startedThroughAWindowModeLinkTheEntryStartsThatLink) {
    std::string exe = program("mrw");
    std::string link = home + "/.local/bin/mrw-gui";
    std::filesystem::create_directories(mrw::dirName(link));
    std::filesystem::create_symlink(exe, link);
    mrw::setProgramPaths(link, exe);  // the program's own path has the links resolved
    EXPECT_EQ(mrw::shortcutTarget(), link);
    auto made = mrw::createDesktopShortcut();
    ASSERT_TRUE(made) << made.error().Message;
    EXPECT_NE(text(*made).find("Exec=\"" + link + "\"\n"), std::string::npos);
    // The link the user made is kept as a link. Taking it for an outdated copy would have replaced
    // it with a file.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mrw::dirName(exe)), {}), 1);
}

TEST_F(shortcutTest, applicationsEntryIsCreatedAndRemoved) {
    program("mrw");
    std::string data = home + "/data home";
    // Moves both the menu entry and the icon to this data folder, again one with a space in its
    // name.
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    EXPECT_FALSE(mrw::menuShortcutExists());
    auto made = mrw::createMenuShortcut();
    ASSERT_TRUE(made) << made.error().Message;
    EXPECT_EQ(*made, data + "/applications/marrow.desktop");
    EXPECT_EQ(modeOf(*made), 0755u);
    EXPECT_TRUE(mrw::menuShortcutExists());
    EXPECT_EQ(mrw::iconFilePath(), data + "/icons/hicolor/scalable/apps/marrow.svg");
    auto removed = mrw::removeMenuShortcut();
    ASSERT_TRUE(removed);
    EXPECT_FALSE(mrw::menuShortcutExists());
    auto again = mrw::removeMenuShortcut();
    // Removing an entry that is not there is an error with a readable message, not a silent
    // success.
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().Message.find("no such file"), std::string::npos) << again.error().Message;
    unsetenv("XDG_DATA_HOME");
}

TEST_F(shortcutTest, aFailedCopyLeavesNothingBehind) {
    std::string exe = program("mrw");
    std::ofstream(home + "/a-file") << "x";  // a file where the copy's folder is expected
    EXPECT_FALSE(mrw::copyFileIfStale(exe, home + "/a-file/mrw-gui"));
    EXPECT_FALSE(mrw::copyFileIfStale(home + "/no-such-source", home + "/t"));
    // The result has two layers: the result itself tells whether the call worked, and the value
    // inside tells whether a copy was made. The first call copies and gives true; the second finds
    // the target up to date and gives false, which is still a success.
    EXPECT_TRUE(*mrw::copyFileIfStale(exe, home + "/t"));
    EXPECT_FALSE(*mrw::copyFileIfStale(exe, home + "/t"));
    // Failed calls must not leave their temporary file in home, where the copies were to go.
    for (const auto& e : std::filesystem::directory_iterator(home))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST_F(shortcutTest, aCopyThatCannotBeRefreshedIsReported) {
    std::string exe = program("mrw");
    // A folder where the copy is expected: a refresh fails, and no shortcut may point at it.
    std::filesystem::create_directories(mrw::shortcutTarget() + "/old");
    auto copy = mrw::ensureGuiCopy();
    ASSERT_FALSE(copy);
    EXPECT_NE(copy.error().Message.find(mrw::shortcutTarget()), std::string::npos) << copy.error().Message;
    auto made = mrw::createDesktopShortcut();
    ASSERT_FALSE(made);
    // The copy step comes first and its failure stops the rest, so no entry is left that would
    // start a folder.
    EXPECT_FALSE(mrw::shortcutExists());
    EXPECT_TRUE(std::filesystem::is_directory(mrw::shortcutTarget() + "/old"));
}

}  // namespace
}  // namespace guitest
