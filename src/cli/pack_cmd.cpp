// pack: a project folder into a zip file.
#include "base/i18n.hpp"
#include "cli/commands.hpp"
#include "cli/term.hpp"
#include "projects/project_zip.hpp"

namespace mrw {

// Arguments left out go on as empty strings. The path printed at the end comes from the export
// result, so it is right even when no output was named.
void cmdPack(const args_t& args) {
    if (args.size() > 2) fatal("%s", tr("用法: mrw pack [项目目录] [输出.zip]"));
    auto p = projectAt(args.empty() ? std::string() : args[0]);
    if (!p) fatal("%v", p.error());
    auto written = exportProjectArchive(p->Name, p->Dir, args.size() > 1 ? args[1] : std::string());
    if (!written) fatal("%v", written.error());
    printOut("%s%s\n", tr("项目数据包已写入: "), *written);
}

}  // namespace mrw
