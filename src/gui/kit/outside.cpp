/*
 * Builds the words or shell text for a program and starts it detached, so the caller learns only
 * whether the start worked, not how the program ended. An editor command takes one of two ways,
 * chosen by its first word: editors that need a terminal become a shell script inside a terminal
 * window, the others start directly with an argument list. The debugger always takes the terminal
 * way. The launchEditor functions each fill in one more default and end in launchEditorOnFile.
 */
#include "gui/kit/outside.hpp"

#include <array>
#include <cstdlib>
#include <string_view>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "platform/detached.hpp"
#include "platform/process.hpp"
#include "projects/config.hpp"
#include "projects/project.hpp"

namespace mrw {

namespace {

// Editors that run inside a terminal.
constexpr std::array<std::string_view, 15> terminalEditors = {
    "vi", "vim", "nvim", "neovim", "nano", "pico", "micro", "hx", "helix", "kak", "kakoune", "joe", "mcedit", "ed", "ne",
};

// The desktop's terminal: the system's choice, else the user's, else xterm; with its own words.
std::vector<std::string> terminalProgram() {
    if (platform::lookPath("x-terminal-emulator")) return {"x-terminal-emulator"};
    const char* env = getenv("TERMINAL");
    if (env) {
        // The variable may carry options as well as the program. One that yields no words falls
        // through to xterm, so the list is never empty and openTerminal can take words[0].
        std::vector<std::string> words = splitQuoted(env);
        if (!words.empty()) return words;
    }
    return {"xterm"};
}

}  // namespace

// A name such as it's becomes 'it'\''s': the quote closes, an escaped one follows, and quoting
// opens again.
std::string quoteArg(const std::string& path) { return "'" + replaceAll(path, "'", "'\\''") + "'"; }

std::string editorName(const std::string& word) {
    std::string name = asciiLower(baseName(word));
    if (endsWith(name, ".exe")) name.resize(name.size() - 4);
    return name;
}

// The whole name must match, so "vim" is found but "gvim" is not.
bool isTerminalEditor(const std::string& word) {
    std::string name = editorName(word);
    for (std::string_view e : terminalEditors)
        if (name == e) return true;
    return false;
}

std::string editorCommand() {
    settingsTable t = readIni(globalConfigPath());
    auto it = t.find("editor");
    return it == t.end() || it->second.empty() ? defaultEditor() : it->second;
}

std::string editorCommandLine(const std::string& editorCommand, const std::string& path) {
    std::string quoted = quoteArg(path);
    // Only the path is quoted; the command's own words stay open to the shell. "vim +3" on "/a
    // b.cpp" gives: vim +3 '/a b.cpp'.
    if (editorCommand.find("%s") != std::string::npos) return replaceAll(editorCommand, "%s", quoted);
    return editorCommand + " " + quoted;
}

std::string terminalScript(const std::string& folder, const std::string& command) {
    // The "--" keeps a folder name that begins with a dash from being read as an option.
    std::string script = "cd -- " + quoteArg(folder);
    // Joined with &&, so the command never runs in another folder when cd fails.
    if (!command.empty()) script += " && " + command;
    // A line of its own, so the window stays open whatever the command did.
    return script + "\nexec \"${SHELL:-/bin/sh}\"";
}

Status openPath(const std::string& path) {
    if (auto st = platform::startDetached("xdg-open", {path}, ""); !st)
        return fail(sfmt(tr("无法打开 %s: %v"), path, st.error()));
    return {};
}

Status openTerminal(const std::string& folder, const std::string& command) {
    std::vector<std::string> words = terminalProgram();
    std::vector<std::string> args(words.begin() + 1, words.end());
    // The script must stay one argument, because sh -c takes just the next word as its text.
    for (const char* a : {"-e", "/bin/sh", "-c"}) args.emplace_back(a);
    args.push_back(terminalScript(folder, command));
    if (auto st = platform::startDetached(words[0], args, folder); !st)
        return fail(sfmt(tr("无法启动终端: %v"), st.error()));
    return {};
}

Status launchGdb(const std::string& name, const std::string& dir) {
    std::string exe = exePath(project{name, dir});
    // Checked first, since the terminal would open even without an executable and the caller would
    // get no error.
    if (!fileExists(exe)) return fail(tr("未找到可执行文件，先运行一次评测或编译"));
    return openTerminal(dir, "gdb --args " + quoteArg(exe));
}

Status launchEditor(const std::string& name, const std::string& dir) {
    return launchEditorWith(editorCommand(), name, dir);
}

Status launchEditorWith(const std::string& command, const std::string& name, const std::string& dir) {
    return launchEditorOnFile(command, sourcePath(project{name, dir}), dir);
}

Status launchEditorOnFile(const std::string& command, const std::string& source, const std::string& dir) {
    std::vector<std::string> words = splitQuoted(command);
    if (words.empty()) return fail(tr("无效的编辑器命令，请在设置里修改"));
    // The terminal way passes the command as text, not as the split words, because the script's
    // shell splits it again.
    if (isTerminalEditor(words[0])) return openTerminal(dir, editorCommandLine(command, source));
    std::vector<std::string> argv = editorArgv(command, source);
    std::vector<std::string> rest(argv.begin() + 1, argv.end());
    if (auto st = platform::startDetached(argv[0], rest, dir); !st)
        return fail(sfmt(tr("打开编辑器 %s 失败: %v（可在设置里改成自己的编辑器）"), argv[0], st.error()));
    return {};
}

}  // namespace mrw
