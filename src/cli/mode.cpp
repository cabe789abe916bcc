/*
 * Turns a command line into one call of a command handler. mrwMain first prepares the profile
 * folder and colours, then maps the typed word through the alias map to a full command name and
 * looks that name up in the command table. The entry's Args rule and NeedsProject flag are applied
 * before Run, so a handler that asks for a project gets a non-null pointer. A missing or unknown
 * command ends the process with code 1.
 */
#include "cli/mode.hpp"

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "base/files.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/program_name.hpp"
#include "base/text.hpp"
#include "base/version.hpp"
#include "cli/command_table.hpp"
#include "cli/commands.hpp"
#include "cli/term.hpp"
#include "cli/usage.hpp"
#include "projects/config.hpp"
#include "projects/project.hpp"

namespace mrw {

namespace {

// Every command name and short form, to the command it names.
const std::map<std::string, std::string>& commandAliases() {
    static const std::map<std::string, std::string> aliases = [] {
        std::map<std::string, std::string> m;
        for (const auto& c : commandTable()) {
            m[c.Name] = c.Name;
            // Short forms share one map with full names, so a word used twice resolves to
            // whichever entry was stored last.
            for (const auto& s : c.Short) m[s.Word] = c.Name;
        }
        return m;
    }();
    return aliases;
}

}  // namespace

std::string resolveCmd(const std::string& word) {
    auto it = commandAliases().find(word);
    return it == commandAliases().end() ? word : it->second;
}

void requireNoArgs(const args_t& args, const std::string& name) {
    if (!args.empty()) fatal(tr("mrw %s 不接受参数"), name);
}

void printUsage(int fd) {
    std::string text = sfmt(usageFormat(uiLangIsEnglish()), mrwVersion);
    if (fd == 1) writeOut(text);
    else writeErr(text);
}

void initBaseDir() {
    const char* home = getenv("HOME");
    if (!home || !*home) {
        writeErr(tr("无法获取用户主目录") + "\n");
        mrwExit(1);
    }
    // The folder is created before setBaseDir publishes it, so a failure exits with no base folder
    // set.
    std::string dir = joinPath(home, ".mrwprofile");
    if (auto r = makeDirs(dir); !r) {
        writeErr(sfmt(tr("无法创建目录 %s: %v"), dir, r.error()) + "\n");
        mrwExit(1);
    }
    setBaseDir(dir);
}

int mrwMain(int argc, char** argv) {
    initBaseDir();
    initColors();
    if (argc > 0 && isGuiBinary(argv[0])) cmdGui(argv[0]);
    if (argc < 2) {
        printUsage(2);
        mrwExit(1);
    }
    std::string typed = argv[1];
    // The argc check above keeps this range valid; with argc 2 it is empty.
    args_t rest(argv + 2, argv + argc);
    const commandDef* cmd = findCommand(resolveCmd(typed));
    if (!cmd) {
        writeErr(colorRed + sfmt(tr("mrw: 未知命令 '%s'"), typed) + colorReset + "\n");
        writeErr(tr("运行 'mrw help' 查看帮助。") + "\n");
        mrwExit(1);
    }
    if (cmd->Args == argRule::none) requireNoArgs(rest, cmd->Name);
    std::optional<project> p;
    if (cmd->NeedsProject) p = requireProject();
    // The handler borrows a pointer into the local p, valid only until Run returns.
    cmd->Run({cmd->Args == argRule::ignored ? args_t{} : rest, p ? &*p : nullptr});
    return exitCodeAfterOutput(0);
}

}  // namespace mrw
