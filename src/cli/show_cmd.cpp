// show: the warranty and licence notes.
#include "base/i18n.hpp"
#include "base/version.hpp"
#include "cli/commands.hpp"
#include "cli/term.hpp"

namespace mrw {

void cmdShow(const args_t& args) {
    if (args.size() != 1) fatal("%s", tr("用法: mrw show w（担保）或 mrw show c（许可证）"));
    if (args[0] == "w") {
        printOut("%s\n", tr("版权所有 (c) Marrow 开发者。本程序不提供任何担保。"));
    } else if (args[0] == "c") {
        // The note is formatted first and passed as an argument, so a percent sign in the address
        // is not read as a placeholder by printOut.
        printOut("%s\n", sfmt(tr("Marrow 是自由软件，按其许可证发布；源码与许可证全文见 %s"), homeURLFor("source")));
    } else {
        fatal(tr("未知的 show 参数 '%s'，请输入 'mrw show w' 或 'mrw show c'"), args[0]);
    }
}

}  // namespace mrw
