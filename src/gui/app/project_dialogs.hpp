#pragma once
// The sheets and dialogs that add, remove and template projects, and the folder chooser they share.
#include <functional>
#include <string>

#include "gui/kit/frame.hpp"

class QLineEdit;

namespace mrw {

struct guiApp;

// Opens the large folder chooser; a chosen folder becomes the entry's text and is handed to the callback.
void pickFolder(guiApp& g, QLineEdit* entry, std::function<void(const std::string&)> callback);
void newProjectDialog(guiApp& g);
void cloneDialog(guiApp& g);
// The common end of both removals: the project list reloads, the folder's tab closes, the status shows text.
void afterRemove(guiApp& g, const std::string& dir, const std::string& statusText);

}  // namespace mrw
