#include <cstdio>

#include "base/i18n.hpp"
#include "cli/commands.hpp"
#include "cli/term.hpp"
#include "platform/gui_module.hpp"

namespace mrw {

void cmdGui(const char* argv0) {
    auto entry = platform::loadGuiModule();
    if (!entry) {
        writeErr(colorRed + tr("此版本没有图形界面") + colorReset + "\n");
        mrwExit(1);
    }
    // The window takes no arguments of its own; the toolkit sees only the program's name.
    static char name[4096];
    snprintf(name, sizeof name, "%s", argv0 && *argv0 ? argv0 : "mrw");
    static char* args[] = {name, nullptr};
    int code = (*entry)(1, args);
    // Ends at once: nothing of the window may run on during the static destructors.
    mrwExit(code);
}

}  // namespace mrw
