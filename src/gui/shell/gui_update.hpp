#pragma once
// The window's side of self-update: the check, the prompt and the download-and-install run.
#include <string>

namespace mrw {

struct guiApp;

// Starts the check on a worker; with report set the user hears the outcome even without an update.
void checkForUpdates(guiApp& g, bool report);
void showUpdatePrompt(guiApp& g, const std::string& tag, const std::string& link);
void startUpdate(guiApp& g, const std::string& tag, const std::string& link);

}  // namespace mrw
