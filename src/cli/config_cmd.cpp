// config: show the settings, change one, or lead on to the archive and remote sub-commands.
#include "base/i18n.hpp"
#include "base/text.hpp"
#include "cli/commands.hpp"
#include "cli/term.hpp"
#include "judging/spj.hpp"
#include "projects/config.hpp"
#include "projects/config_set.hpp"
#include "projects/groups.hpp"
#include "projects/project.hpp"
#include "projects/remotes.hpp"

namespace mrw {

// Prints the user-wide settings first and stops there outside a project; inside one the project's
// lines follow, with defaults filled in for the main limits and compiler options.
void showConfig() {
    tendTokenKeyAloud(false);
    auto global = readIni(globalConfigPath());
    printOut("editor=%s\n", propsOr(global, "editor", defaultEditor()));
    printOut("lang=%s\n", propsOr(global, "gui_lang", "auto"));
    for (const auto& r : listRemotes()) printOut("remote[%s]=%s\n", r.Name, r.Base);  // never the token
    auto p = findProject();
    if (!p) return;
    auto t = cfg(*p);
    // Two values are normalised for display: any compiler other than gcc reads as g++, and any o2
    // value but 1 reads as off.
    printOut("time=%ss memory=%sMB compiler=%s version=%s o2=%s\n", propsOr(t, "time_limit", "1.00"),
             propsOr(t, "memory_limit", "125"), propsOr(t, "compiler", "") == "gcc" ? "gcc" : "g++",
             propsOr(t, "version", "c++17"), propsOr(t, "o2", "1") == "1" ? "on" : "off");
    if (propsOr(t, "io_mode", "") == "file")
        printOut("io=file in=%s out=%s\n", propsOr(t, "io_in", tr("（<源码名>.in）")),
                 propsOr(t, "io_out", tr("（<源码名>.out）")));
    if (auto name = propsOr(t, "name", ""); !name.empty()) printOut("name=%s\n", name);
    if (auto group = projectGroupOf(*p); !group.empty()) printOut("group=%s\n", group);
    if (auto flags = propsOr(t, "cflags", ""); !flags.empty()) printOut("cflags=%s\n", flags);
    // The off line appears only when spj is explicitly set to off; a checker that is merely not
    // enabled prints nothing.
    if (spjEnabled(*p, t)) writeOut("spj=on（checker.cpp）\n");
    else if (asciiLower(trimSpace(propsOr(t, "spj", ""))) == "off") writeOut("spj=off\n");
    if (auto tag = propsOr(t, "tag", ""); !tag.empty()) printOut("tag=%s\n", tag);
    if (auto base = propsOr(t, "remote_base", ""); !base.empty())
        printOut("remote=%s @ %s\n", propsOr(t, "remote_id", ""), propsOr(t, "remote_site", base));
}

void setConfig(const std::string& key, const std::string& value) {
    Result<std::string> done;
    // Global keys work in any folder. Others need a project, and requireProject ends the process
    // where there is none, so done is assigned on both paths that reach the check below.
    if (isGlobalConfigItem(key)) {
        // Of the global keys only remote_token asks for an unusable key to be moved aside first.
        tendTokenKeyAloud(asciiLower(key) == "remote_token");
        done = setGlobalConfig(key, value);
    } else {
        project p = requireProject();
        done = setProjectConfig(p.Name, p.Dir, key, value);
    }
    if (!done) fatal("%v", done.error());
    writeOut(*done + "\n");
}

// The order of the tests matters: export and import are taken before any key, and the remote
// sub-commands before the two-word form, which would otherwise take ls as the remote address. The
// words time 2 reach setConfig, remote add with its operands reaches cmdRemoteConfig with rest
// starting at add, and a lone key such as time falls through to the usage message.
void cmdConfig(const args_t& args) {
    if (args.empty()) return showConfig();
    std::string first = asciiLower(args[0]);
    args_t rest(args.begin() + 1, args.end());
    if (first == "export" || first == "save") return cmdConfigExport(rest);
    if (first == "import" || first == "load") return cmdConfigImport(rest);
    if (args.size() == 2 && first == "remote" && (args[1] == "ls" || args[1] == "list")) return cmdRemoteConfig(rest);
    // A sub-command word short of its operands is a mistyped sub-command, never a default address.
    if (args.size() == 2 && first == "remote" &&
        (args[1] == "add" || args[1] == "set" || args[1] == "token" || args[1] == "rm" || args[1] == "remove"))
        return cmdRemoteConfig(rest);
    if (args.size() == 2) return setConfig(args[0], args[1]);
    if (args.size() >= 3 && first == "remote") return cmdRemoteConfig(rest);
    fatal("%s", tr("用法: mrw config [<项> <值>]"));
}

}  // namespace mrw
