#pragma once
// The window's side of self-update: the check, the prompt and the download-and-install run.
#include <functional>
#include <string>

namespace mrw {

struct guiApp;

// Starts the check on a worker; with report set the user hears the outcome even without an update.
void checkForUpdates(guiApp& g, bool report);
// Checks and update runs started whose last hand-back has not run yet.
int pendingUpdateWork();
void showUpdatePrompt(guiApp& g, const std::string& tag, const std::string& link);
void startUpdate(guiApp& g, const std::string& tag, const std::string& link);

// The address the prompt's link opens: in English the release link when it is https, else the
// releases page; otherwise the home page.
std::string updatePromptLinkTarget(const std::string& link);
// Tests only: the prompt's link goes here instead of to the browser; empty puts the browser back.
void setUpdateLinkOpenerForTests(std::function<void(const std::string&)> opener);

}  // namespace mrw
