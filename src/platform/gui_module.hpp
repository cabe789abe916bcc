#pragma once
// The window lives in a shared module loaded only when the window starts, so the command line never
// pays the toolkit's start-up. The module resolves the engines against this executable's own copy.
#include <string>

#include "base/error.hpp"

namespace mrw::platform {

using guiEntry = int (*)(int argc, char** argv);

// The module's entry mrw_gui_main, or an error when no module can be loaded (none built, none found,
// or one that does not fit this executable).
Result<guiEntry> loadGuiModule();

}  // namespace mrw::platform
