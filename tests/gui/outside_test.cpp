// Outside programs through recording launchers: small scripts named like the programs, first on PATH,
// that write their working folder and arguments into a file. The terminal's command text is then run
// by a real POSIX shell, as the terminal would, to see what reaches the program inside.
#include <sys/stat.h>
#include <unistd.h>

#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "gui/gui_fixture.hpp"
#include "gui/kit/outside.hpp"
#include "platform/detached.hpp"
#include "platform/foreground.hpp"
#include "projects/config.hpp"
#include "projects/project.hpp"

namespace guitest {
namespace {

// Checks what outside programs receive when an editor, terminal, debugger or desktop opener is
// launched. The fixture puts recording scripts first on PATH; a launch runs one of them, it writes
// its record and then a marker, and recorded waits for the marker and parses the record into this
// struct. A recorded terminal starts nothing itself, so runTerminalScript runs its command text in
// a second stage, which may produce the record of the program inside. Records outlive a launch, so
// a test that starts the same program again calls clearRecords first.
struct launch {
    std::string cwd;
    std::vector<std::string> args;
};

// Only shell built-ins, so the scripts also run on a PATH that holds nothing else.
const char* const recorder =
    "#!/bin/sh\n"
    "name=${0##*/}\n"
    "{ printf '%s\\n' \"$PWD\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > \"$RECORD_DIR/$name\"\n"
    ": > \"$RECORD_DIR/$name.done\"\n";

// Gives each test its own recorders and records under home, and an environment in which no
// variable of the person running the tests picks the editor, terminal or shell.
class outsideTest : public guiTest {
protected:
    // The base SetUp comes first because the paths below are built from home.
    void SetUp() override {
        guiTest::SetUp();
        bin = mrw::joinPath(home, "bin");
        records = mrw::joinPath(home, "records");
        ASSERT_TRUE(mrw::makeDirs(bin));
        ASSERT_TRUE(mrw::makeDirs(records));
        for (const char* name : {"xdg-open", "x-terminal-emulator", "gdb", "vim", "myedit"}) addRecorder(bin, name);
        // The value is copied into oldPath before setenv, which may invalidate the pointer that
        // getenv returned.
        const char* path = getenv("PATH");
        oldPath = path ? path : "";
        setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
        setenv("RECORD_DIR", records.c_str(), 1);
        // An absent variable is remembered as nullopt, apart from one set to an empty string, so
        // TearDown can unset the first and restore the second.
        for (const char* var : {"VISUAL", "EDITOR", "TERMINAL", "SHELL"}) {
            const char* v = getenv(var);
            saved.emplace_back(var, v ? std::optional<std::string>(v) : std::nullopt);
            unsetenv(var);
        }
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        for (auto& [var, v] : saved)
            if (v) setenv(var.c_str(), v->c_str(), 1);
            else unsetenv(var.c_str());
        guiTest::TearDown();
    }

    void addRecorder(const std::string& dir, const std::string& name) {
        std::string path = mrw::joinPath(dir, name);
        ASSERT_TRUE(mrw::writeFile(path, recorder));
        // The script is started by name through PATH, which needs the executable bit.
        chmod(path.c_str(), 0755);
    }
    // Tests for the marker and not the record itself: the script creates the marker after the
    // record has been written and closed, so a record whose marker exists is complete.
    bool started(const std::string& name) { return mrw::fileExists(mrw::joinPath(records, name + ".done")); }
    // What the program of that name received; waits for the detached start to write it.
    launch recorded(const std::string& name) {
        // Up to 2000 waits of 10 ms, about 20 seconds, with the Qt event loop running meanwhile. A
        // program that did not start fails the expectation below instead of hanging the test.
        for (int i = 0; i < 2000 && !started(name); ++i) QTest::qWait(10);
        EXPECT_TRUE(started(name)) << name << " was not started";
        launch l;
        auto data = mrw::readFile(mrw::joinPath(records, name));
        if (!data) return l;
        // The first line is the working folder, so a folder whose name holds a newline could not
        // be read back.
        size_t nl = data->find('\n');
        l.cwd = data->substr(0, nl);
        std::string rest = data->substr(nl + 1);
        // Each argument ends with a zero byte, which cannot occur inside an argument, so blanks,
        // newlines and empty arguments survive. For example "--wait\0/p/a\0" gives two arguments,
        // and a record without arguments leaves rest empty and skips the loop.
        for (size_t at = 0; at < rest.size();) {
            size_t end = rest.find('\0', at);
            l.args.push_back(rest.substr(at, end - at));
            at = end + 1;
        }
        return l;
    }
    // Old markers must go, or recorded would return at once with the previous launch's data. The
    // folder is made again because the scripts redirect into it and do not create it.
    void clearRecords() {
        std::filesystem::remove_all(records);
        ASSERT_TRUE(mrw::makeDirs(records));
    }
    // Runs a terminal's command text as the terminal does, from elsewhere, with a shell that ends at once.
    void runTerminalScript(const launch& l) {
        // The later checks index args up to 3, so a wrong count has to end this helper here. The
        // expected shape is -e, /bin/sh, -c and the command text as one argument.
        ASSERT_EQ(l.args.size(), 4u);
        EXPECT_EQ(l.args[0], "-e");
        EXPECT_EQ(l.args[1], "/bin/sh");
        EXPECT_EQ(l.args[2], "-c");
        // Set just around this run, since the fixture keeps SHELL unset for everything else.
        setenv("SHELL", "/bin/true", 1);
        // Starting in the root folder means that a right working folder in the results can come
        // only from the folder change inside the command text.
        auto r = mrw::platform::runForeground("/bin/sh", {"-c", l.args[3]}, "/");
        unsetenv("SHELL");
        EXPECT_TRUE(r) << (r ? "" : r.error().Message);
    }
    // Uses EXPECT because gtest's ASSERT macros return without a value and so do not compile in a
    // function that returns one.
    std::string makeAwkwardProject(const std::string& folder) {
        std::string dir = makeProject(folder);
        EXPECT_TRUE(mrw::dirExists(dir));
        return dir;
    }
    // Writes the global setting that launchEditor reads, where launchEditorWith takes its command
    // as an argument.
    void setEditor(const std::string& cmd) {
        ASSERT_TRUE(mrw::setIniValue(mrw::globalConfigPath(), "editor", cmd));
    }

    std::string bin, records, oldPath;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// Folder names that a shell would take apart if a path were ever handed to one unquoted.
const std::vector<std::string> awkwardFolders = {
    "with blank", "amp&ersand", "paren(", "semi;colon", "dollar$HOME", "it's", "all of & ( ; $ 'them'",
};

TEST_F(outsideTest, awkwardFoldersReachEveryProgramAsOneUnchangedPath) {
    for (const std::string& folder : awkwardFolders) {
        SCOPED_TRACE(folder);
        std::string dir = makeAwkwardProject(folder);
        std::string src = mrw::sourcePath(mrw::project{mrw::projectNameOf(dir), dir});
        // All rounds share one home, so records of the previous folder are dropped before anything
        // starts.
        clearRecords();

        ASSERT_TRUE(mrw::openPath(dir));
        EXPECT_EQ(recorded("xdg-open").args, (std::vector<std::string>{dir}));

        // The terminal starts in the folder and its command changes into it again, whoever started it.
        std::string out = mrw::joinPath(home, "pwd.txt");
        // The command is shell text, so the output path has to be quoted here just as the project
        // folder must be inside openTerminal.
        ASSERT_TRUE(mrw::openTerminal(dir, "pwd > " + mrw::quoteArg(out)));
        launch term = recorded("x-terminal-emulator");
        // Two separate checks of the folder: this one sees where the terminal was started, and the
        // pwd output below sees where its command text went after starting from the root folder.
        EXPECT_EQ(term.cwd, dir);
        runTerminalScript(term);
        EXPECT_EQ(mrw::readFile(out).value_or(""), dir + "\n");

        // A terminal-mode editor runs inside the terminal, on the quoted source path.
        clearRecords();
        setEditor("vim %s");
        ASSERT_TRUE(mrw::launchEditor(mrw::projectNameOf(dir), dir));
        launch viaTerminal = recorded("x-terminal-emulator");
        EXPECT_EQ(viaTerminal.cwd, dir);
        EXPECT_NE(viaTerminal.args.back().find("vim " + mrw::quoteArg(src)), std::string::npos);
        // The recording terminal does not run its arguments. A vim record at this point would mean
        // that the editor had been started directly; after the script has run, the record must
        // exist.
        EXPECT_FALSE(started("vim"));
        runTerminalScript(viaTerminal);
        launch vim = recorded("vim");
        EXPECT_EQ(vim.cwd, dir);
        EXPECT_EQ(vim.args, (std::vector<std::string>{src}));

        // Any other editor is started directly, the path one word of its arguments.
        clearRecords();
        // The quotes around the placeholder belong to the template's own word splitting. They are
        // gone from the argument, and a path with blanks or quotes still fills exactly one word.
        setEditor("myedit --wait '%s'");
        ASSERT_TRUE(mrw::launchEditor(mrw::projectNameOf(dir), dir));
        launch direct = recorded("myedit");
        EXPECT_EQ(direct.cwd, dir);
        EXPECT_EQ(direct.args, (std::vector<std::string>{"--wait", src}));
        EXPECT_FALSE(started("x-terminal-emulator"));
    }
}

TEST_F(outsideTest, quoteArgIsReadBackByAShellUnchanged) {
    for (std::string s : {"plain", "", "it's", "'", "''", "a\\b", "$(echo no)", "`no`", "new\nline", "\"dq\""}) {
        std::string out = mrw::joinPath(home, "echo.txt");
        // printf adds no newline, so the file can be compared with the string byte for byte.
        std::string script = "printf '%s' " + mrw::quoteArg(s) + " > " + mrw::quoteArg(out);
        ASSERT_TRUE(mrw::platform::runForeground("/bin/sh", {"-c", script}, home));
        // The fallback "?" equals none of the cases, so an unreadable file cannot pass for the
        // empty string.
        EXPECT_EQ(mrw::readFile(out).value_or("?"), s);
    }
    // The quoted part is closed after "it", a quote escaped by a backslash follows, and a new
    // quoted part opens for "s".
    EXPECT_EQ(mrw::quoteArg("it's"), "'it'\\''s'");
}

TEST_F(outsideTest, editorNamesAndTerminalModeEditors) {
    struct nameCase {
        std::string word, name;
        bool terminal;
    };
    // The name is the last path component in lower case with one ".exe" removed. So "nvim.exe.exe"
    // becomes "nvim.exe", which is no terminal editor, and "gvim" shows that whole names are
    // compared, not endings.
    const std::vector<nameCase> cases = {
        {"vim", "vim", true},
        {"/opt/Tools/NVIM.EXE", "nvim", true},
        {"/usr/bin/Vi", "vi", true},
        {"hx.exe", "hx", true},
        {"nvim.exe.exe", "nvim.exe", false},
        {"gvim", "gvim", false},
        {"code", "code", false},
        {"/usr/bin/nano", "nano", true},
        {"ed", "ed", true},
        {"emacs", "emacs", false},
    };
    for (const nameCase& c : cases) {
        EXPECT_EQ(mrw::editorName(c.word), c.name) << c.word;
        EXPECT_EQ(mrw::isTerminalEditor(c.word), c.terminal) << c.word;
    }
    for (const char* e : {"vi", "vim", "nvim", "neovim", "nano", "pico", "micro", "hx", "helix", "kak", "kakoune",
                          "joe", "mcedit", "ed", "ne"})
        EXPECT_TRUE(mrw::isTerminalEditor(e)) << e;
}

// No editor needs to exist at that path, as the terminal only records the command. The name is
// recognised regardless of case, yet the command text must keep the path as it was written.
TEST_F(outsideTest, upperCaseFullPathOfNvimGoesThroughTheTerminal) {
    std::string dir = makeProject("upper");
    std::string src = mrw::sourcePath(mrw::project{"upper", dir});
    setEditor("/opt/Tools/NVIM.EXE %s");
    ASSERT_TRUE(mrw::launchEditor("upper", dir));
    launch term = recorded("x-terminal-emulator");
    ASSERT_EQ(term.args.size(), 4u);
    EXPECT_NE(term.args[3].find("/opt/Tools/NVIM.EXE " + mrw::quoteArg(src)), std::string::npos);
}

TEST_F(outsideTest, editorTemplatesWithoutOrWithSeveralPlaceholders) {
    std::string dir = makeProject("tmpl");
    std::string src = mrw::sourcePath(mrw::project{"tmpl", dir});
    struct templateCase {
        std::string command;
        std::vector<std::string> args;
    };
    // Without a placeholder the source path is appended as the last argument; otherwise each
    // placeholder is replaced where it stands, even inside a longer word. Double quotes keep "two
    // words" together as one argument.
    const std::vector<templateCase> cases = {
        {"myedit", {src}},
        {"myedit --line 3", {"--line", "3", src}},
        {"myedit %s %s", {src, src}},
        {"myedit --file=%s", {"--file=" + src}},
        {"myedit \"two words\" %s", {"two words", src}},
    };
    for (const templateCase& c : cases) {
        clearRecords();
        ASSERT_TRUE(mrw::launchEditorWith(c.command, "tmpl", dir)) << c.command;
        EXPECT_EQ(recorded("myedit").args, c.args) << c.command;
    }
    // The same filling rule in its shell text form, where every inserted path is quoted.
    EXPECT_EQ(mrw::editorCommandLine("vim", src), "vim " + mrw::quoteArg(src));
    EXPECT_EQ(mrw::editorCommandLine("vim -O %s %s", src), "vim -O " + mrw::quoteArg(src) + " " + mrw::quoteArg(src));
}

TEST_F(outsideTest, invalidEditorCommandsStartNothing) {
    std::string dir = makeProject("blank");
    // The counter covers the whole process and may already include starts by earlier tests, so it
    // is compared with its value here and not with zero.
    long before = mrw::platform::detachedStartCount();
    // The last case does split into words, but they are empty, so there is still no program to
    // start.
    for (std::string cmd : {"   ", "", "\"\" ''"}) {
        auto r = mrw::launchEditorWith(cmd, "blank", dir);
        ASSERT_FALSE(r) << cmd;
        EXPECT_EQ(r.error().Message, "无效的编辑器命令，请在设置里修改");
    }
    // A command of nothing but empty quotes in the settings.
    setEditor("\"\" ''");
    auto r = mrw::launchEditor("blank", dir);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message, "无效的编辑器命令，请在设置里修改");

    auto missing = mrw::launchEditorWith("no-such-editor-here %s", "blank", dir);
    ASSERT_FALSE(missing);
    // rfind with position 0 can match only at the start, which makes this a prefix check; the text
    // after the prefix is left open.
    EXPECT_EQ(missing.error().Message.rfind("打开编辑器 no-such-editor-here 失败: ", 0), 0u) << missing.error().Message;
    EXPECT_NE(missing.error().Message.find("（可在设置里改成自己的编辑器）"), std::string::npos);
    // Starts are made before a launch returns: none was made, so none can still come.
    EXPECT_EQ(mrw::platform::detachedStartCount(), before);
    EXPECT_TRUE(std::filesystem::is_empty(records));
}

TEST_F(outsideTest, gdbNeedsTheCompiledProgram) {
    std::string dir = makeProject("never built");
    long before = mrw::platform::detachedStartCount();
    auto r = mrw::launchGdb("never built", dir);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message, "未找到可执行文件，先运行一次评测或编译");
    EXPECT_EQ(mrw::platform::detachedStartCount(), before);
    EXPECT_TRUE(std::filesystem::is_empty(records));

    std::string exe = mrw::exePath(mrw::project{"never built", dir});
    // A file at the expected path is enough to pass the check. It is not executed, since the gdb
    // on PATH is a recorder.
    ASSERT_TRUE(mrw::writeFile(exe, "#!/bin/sh\n"));
    ASSERT_TRUE(mrw::launchGdb("never built", dir));
    // One start is counted, the terminal's; gdb runs later, from the command text.
    EXPECT_EQ(mrw::platform::detachedStartCount(), before + 1);
    launch term = recorded("x-terminal-emulator");
    EXPECT_EQ(term.cwd, dir);
    runTerminalScript(term);
    launch gdb = recorded("gdb");
    EXPECT_EQ(gdb.cwd, dir);
    EXPECT_EQ(gdb.args, (std::vector<std::string>{"--args", exe}));
}

TEST_F(outsideTest, defaultEditorIsStartedDirectly) {
    std::string dir = makeProject("defaults");
    std::string src = mrw::sourcePath(mrw::project{"defaults", dir});
    // No editor setting: EDITOR names the editor.
    setenv("EDITOR", "myedit", 1);
    ASSERT_TRUE(mrw::launchEditor("defaults", dir));
    launch l = recorded("myedit");
    EXPECT_EQ(l.cwd, dir);
    EXPECT_EQ(l.args, (std::vector<std::string>{src}));
    // Cleared so that the second half has neither a setting nor a variable to go by.
    unsetenv("EDITOR");

    // Nothing set at all: the desktop's opener.
    clearRecords();
    ASSERT_TRUE(mrw::launchEditor("defaults", dir));
    EXPECT_EQ(recorded("xdg-open").args, (std::vector<std::string>{src}));
    EXPECT_FALSE(started("x-terminal-emulator"));
}

TEST_F(outsideTest, terminalFallsBackToTheUsersThenXterm) {
    // A PATH without x-terminal-emulator: the scripts need nothing else.
    std::string bare = mrw::joinPath(home, "bare");
    ASSERT_TRUE(mrw::makeDirs(bare));
    addRecorder(bare, "myterm");
    addRecorder(bare, "xterm");
    // Replaces PATH instead of extending it, so no terminal or opener installed on the machine can
    // be found. TearDown puts the old value back.
    setenv("PATH", bare.c_str(), 1);
    std::string dir = makeProject("fallback");

    // TERMINAL may carry options. It is split into words placed before the usual four arguments,
    // which gives five and moves the command text to index 4.
    setenv("TERMINAL", "myterm --hold", 1);
    ASSERT_TRUE(mrw::openTerminal(dir, ""));
    launch mine = recorded("myterm");
    ASSERT_EQ(mine.args.size(), 5u);
    EXPECT_EQ(mine.args[0], "--hold");
    EXPECT_EQ(mine.args[4], mrw::terminalScript(dir, ""));

    unsetenv("TERMINAL");
    ASSERT_TRUE(mrw::openTerminal(dir, ""));
    EXPECT_EQ(recorded("xterm").cwd, dir);

    // With TERMINAL unset and xterm removed, no candidate is left and the launch has to report an
    // error.
    std::filesystem::remove(mrw::joinPath(bare, "xterm"));
    auto r = mrw::openTerminal(dir, "");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message.rfind("无法启动终端: ", 0), 0u) << r.error().Message;

    // The same PATH holds no xdg-open either, so opening a folder fails too and the message must
    // name that folder.
    auto opened = mrw::openPath(dir);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().Message.rfind("无法打开 " + dir + ": ", 0), 0u) << opened.error().Message;
}

}  // namespace
}  // namespace guitest
