/*
 * These dialog calls return at once and leave guiApp untouched; pickFolder neither fills the line
 * edit nor calls its callback.
 */
#include "gui/shell/gui_project_dialogs.hpp"

namespace mrw {

void pickFolder(guiApp&, QLineEdit*, std::function<void(const std::string&)>) {}
void newProjectDialog(guiApp&) {}
void cloneDialog(guiApp&) {}
void removeProjectDialog(guiApp&, const std::string&, const std::string&) {}
void afterRemove(guiApp&, const std::string&, const std::string&) {}
void saveAsTemplateDialog(guiApp&, const std::string&, const std::string&) {}

}  // namespace mrw
