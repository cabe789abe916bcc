// config remote: list, add, set the token of and remove remote judge entries.
#include <algorithm>

#include "base/i18n.hpp"
#include "base/text.hpp"
#include "cli/commands.hpp"
#include "cli/term.hpp"
#include "projects/config.hpp"
#include "projects/remotes.hpp"

namespace mrw {

namespace {

void listRemoteEntries() {
    auto remotes = listRemotes();
    if (remotes.empty()) {
        writeOut(tr("（还没有配置远端，mrw config remote add <名> <地址> 添加）") + "\n");
        return;
    }
    size_t width = 0;
    for (const auto& r : remotes) width = std::max(width, r.Name.size());
    // The width is the longest name in bytes; %-*s fills by characters, so wide names get extra blanks.
    std::string set = tr("有令牌"), unset = tr("无令牌");
    auto stored = readIni(globalConfigPath());
    for (const auto& r : remotes) {
        // A token this profile cannot decrypt counts as none; the user is told why, once per entry.
        auto it = stored.find(remoteTokenKey(r.Name));
        bool lost = r.Token.empty() && it != stored.end() && tokenUnreadable(it->second);
        printOut("%-*s  %s  %s%s\n", static_cast<int>(width), r.Name, r.Base, r.Token.empty() ? unset : set,
                 lost ? "  " + colorYellow + tr("令牌无法解密（密钥丢失或配置来自另一台机器），请重新设置") + colorReset
                      : std::string());
    }
}

}  // namespace

void tendTokenKeyAloud(bool renew) {
    for (const auto& n : tendTokenKey(renew)) writeErr(colorYellow + n + colorReset + "\n");
}

void cmdRemoteConfig(const args_t& args) {
    tendTokenKeyAloud(args.size() == 3 && args[0] == "token");
    if (args.empty() || args[0] == "ls" || args[0] == "list") return listRemoteEntries();
    const std::string& sub = args[0];
    if (args.size() == 3 && (sub == "add" || sub == "set")) {
        if (auto r = saveRemote(args[1], args[2], ""); !r) fatal("%v", r.error());
        std::string base = args[2];
        while (!base.empty() && base.back() == '/') base.pop_back();
        printOut(tr("远端 %s = %s") + "\n", args[1], base);
        return;
    }
    if (args.size() == 3 && sub == "token") {
        std::string name = trimSpace(args[1]);
        if (auto r = saveRemoteToken(name, args[2]); !r) fatal("%v", r.error());
        printOut(tr("远端 %s 令牌已更新") + "\n", name);
        return;
    }
    if (args.size() == 2 && (sub == "rm" || sub == "remove")) {
        if (auto r = removeRemote(args[1]); !r) fatal("%v", r.error());
        printOut(tr("已删除远端 %s") + "\n", args[1]);
        return;
    }
    fatal("%s", tr("用法: mrw config remote ls | add <名> <地址> | token <名> <令牌> | rm <名>"));
}

}  // namespace mrw
