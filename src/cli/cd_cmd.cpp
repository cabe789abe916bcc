// cd: a new shell in a project folder.
#include "base/i18n.hpp"
#include "cli/commands.hpp"
#include "cli/term.hpp"
#include "platform/shell.hpp"
#include "projects/project.hpp"
#include "projects/registry.hpp"

namespace mrw {

void cmdCd(const args_t& args) {
    std::string dir;
    if (args.empty()) {
        auto p = findProject();
        if (!p) fatal("%s", tr("当前目录不属于任何项目"));
        dir = p->Dir;
    } else if (args.size() == 1) {
        auto found = resolveRegistry(args[0]);
        if (!found) fatal("%v", found.error());
        dir = *found;
    } else {
        fatal("%s", tr("用法: mrw cd [名称]"));
    }
    // The folder goes to the shell as its working folder, never into a command line.
    std::string shell = platform::userShell();
    if (auto r = platform::runShellIn(shell, dir); !r) fatal(tr("无法启动 shell (%s): %v"), shell, r.error());
}

}  // namespace mrw
