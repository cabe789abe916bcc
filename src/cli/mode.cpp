#include "cli/mode.hpp"

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>

#include "base/files.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "base/version.hpp"
#include "cli/commands.hpp"
#include "cli/term.hpp"
#include "cli/usage.hpp"
#include "projects/config.hpp"
#include "projects/project.hpp"

namespace mrw {


namespace {

const std::map<std::string, std::string>& commandAliases() {
    static const std::map<std::string, std::string> table = {
        {"init", "init"},       {"status", "status"},   {"st", "status"},         {"ls", "ls"},
        {"groups", "groups"},   {"search", "search"},   {"se", "search"},         {"rm", "rm"},
        {"cd", "cd"},           {"refresh", "refresh"}, {"rf", "refresh"},        {"clone", "clone"},
        {"submit", "submit"},   {"sub", "submit"},      {"samples", "samples"},   {"config", "config"},
        {"cfg", "config"},      {"judge", "judge"},     {"j", "judge"},           {"history", "history"},
        {"his", "history"},     {"run", "run"},         {"r", "run"},             {"debug", "debug"},
        {"d", "debug"},         {"edit", "edit"},       {"e", "edit"},            {"stress", "stress"},
        {"ss", "stress"},       {"pack", "pack"},       {"pk", "pack"},           {"contest", "contest"},
        {"ct", "contest"},      {"gui", "gui"},         {"show", "show"},         {"wizard", "wizard"},
        {"doctor", "doctor"},   {"completion", "completion"}, {"help", "help"},   {"h", "help"},
        {"version", "version"}, {"v", "version"},
    };
    return table;
}

const std::set<std::string> guiExeNames = {"mrw-gui", "mrw-gui.exe", "mrwgui", "mrwgui.exe", "marrow", "marrow.exe"};

struct handler {
    bool noArgs;
    void (*run)(const args_t&);
};

// The commands this build has; a word naming none takes the unknown-command path.
const std::map<std::string, handler>& handlers() {
    static const std::map<std::string, handler> table = {
        {"init", {false, [](const args_t& a) { cmdInit(a); }}},
        {"status", {true, [](const args_t&) { cmdStatus(); }}},
        {"refresh", {true, [](const args_t&) { cmdRefresh(); }}},
        {"samples", {true, [](const args_t&) { cmdSamples(); }}},
        {"config", {false, cmdConfig}},
        {"groups", {false, cmdGroups}},
        {"ls", {false, cmdLs}},
        {"search", {false, cmdSearch}},
        {"rm", {false, cmdRm}},
        {"history", {false, cmdHistory}},
        {"pack", {false, cmdPack}},
        {"cd", {false, cmdCd}},
        {"show", {false, cmdShow}},
        {"doctor", {false, cmdDoctor}},
        {"completion", {false, cmdCompletion}},
        {"contest", {false, cmdContest}},
        {"stress", {false, cmdStress}},
        {"clone", {false, cmdClone}},
        {"submit", {false, cmdSubmit}},
        {"wizard", {true, [](const args_t&) { cmdWizard(); }}},
        {"gui", {true, [](const args_t&) { cmdGui("mrw"); }}},
        {"judge", {false, cmdJudge}},
        {"run", {true, [](const args_t&) { cmdRun(); }}},
        {"debug", {true, [](const args_t&) { cmdDebug(); }}},
        {"edit", {true, [](const args_t&) { cmdEdit(); }}},
    };
    return table;
}

}  // namespace

std::string resolveCmd(const std::string& word) {
    auto it = commandAliases().find(word);
    return it == commandAliases().end() ? word : it->second;
}

bool isGuiBinary(const std::string& argv0) {
    std::string p = replaceAll(argv0, "\\", "/");
    if (p.size() >= 2 && p[1] == ':') p = p.substr(2);
    size_t k = p.rfind('/');
    std::string base = k == std::string::npos ? p : p.substr(k + 1);
    return guiExeNames.count(asciiLower(base)) > 0;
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
    std::string cmd = resolveCmd(typed);
    args_t rest(argv + 2, argv + argc);
    if (cmd == "help") {
        printUsage(1);
        return 0;
    }
    if (cmd == "version") {
        printOut("Marrow %s\n", mrwVersion);
        return 0;
    }
    auto it = handlers().find(cmd);
    if (it == handlers().end()) {
        writeErr(colorRed + sfmt(tr("mrw: 未知命令 '%s'"), typed) + colorReset + "\n");
        writeErr(tr("运行 'mrw help' 查看帮助。") + "\n");
        mrwExit(1);
    }
    if (it->second.noArgs) requireNoArgs(rest, cmd);
    it->second.run(rest);
    return 0;
}

}  // namespace mrw
