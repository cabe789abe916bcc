#pragma once
// The settings sheet, the per-project remote sheet, and the about and environment dialogs.
#include <string>

namespace mrw {

struct guiApp;

void settingsDialog(guiApp& g);
void remoteConfigDialog(guiApp& g, const std::string& name, const std::string& dir);
void aboutDialog(guiApp& g);
void diagnosticsDialog(guiApp& g);
// The environment report as one text.
std::string diagnosticsText();

}  // namespace mrw
