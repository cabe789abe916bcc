/*
 * The dialog calls return without opening a window, and the report text is empty.
 */
#include "gui/shell/gui_settings.hpp"

namespace mrw {

void settingsDialog(guiApp&) {}
void remoteConfigDialog(guiApp&, const std::string&, const std::string&) {}
void aboutDialog(guiApp&) {}
void diagnosticsDialog(guiApp&) {}
std::string diagnosticsText() { return {}; }

}  // namespace mrw
