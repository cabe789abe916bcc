// groups: list, add and remove project groups.
#include "base/i18n.hpp"
#include "base/text.hpp"
#include "cli/commands.hpp"
#include "cli/term.hpp"
#include "projects/groups.hpp"

namespace mrw {

// The first word picks the action and "ls" is the default. More than two words are refused early,
// so a group name with blanks must be quoted.
void cmdGroups(const args_t& args) {
    if (args.size() > 2) fatal("%s", tr("用法: mrw groups ls | add <分组名> | rm <分组名>"));
    std::string sub = args.empty() ? "ls" : args[0];
    // Trimmed before the checks below, so a name of blanks alone counts as missing and gives the
    // usage text.
    std::string name = args.size() > 1 ? trimSpace(args[1]) : std::string();
    if (sub == "ls" || sub == "list") {
        if (args.size() > 1) fatal("%s", tr("用法: mrw groups ls"));
        auto groups = projectGroups();
        if (groups.empty()) writeOut(tr("（没有分组）") + "\n");
        for (const auto& g : groups) writeOut(g + "\n");
    } else if (sub == "add" || sub == "new") {
        if (name.empty()) fatal("%s", tr("用法: mrw groups add <分组名>"));
        auto r = addProjectGroup(name);
        if (!r) fatal("%v", r.error());
        // Shows the name that addProjectGroup returned, not the one typed.
        printOut(tr("已新建分组 %s\n"), *r);
    } else if (sub == "rm" || sub == "delete" || sub == "remove") {
        if (name.empty()) fatal("%s", tr("用法: mrw groups rm <分组名>"));
        if (auto r = deleteProjectGroup(name); !r) fatal("%v", r.error());
        printOut(tr("已删除分组 %s\n"), name);
    } else {
        fatal("%s", tr("用法: mrw groups ls | add <分组名> | rm <分组名>"));
    }
}

}  // namespace mrw
