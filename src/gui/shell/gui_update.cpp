/*
 * The update check, prompt and install calls return at once without touching guiApp.
 */
#include "gui/shell/gui_update.hpp"

namespace mrw {

void checkForUpdates(guiApp&, bool) {}
void showUpdatePrompt(guiApp&, const std::string&, const std::string&) {}
void startUpdate(guiApp&, const std::string&, const std::string&) {}

}  // namespace mrw
