#pragma once
// Project groups in the window: the new-group form and the two ways to delete a group. The group
// select of the project forms is declared in gui/kit/frame.hpp and defined in groups.cpp.
#include <functional>
#include <string>

#include "gui/kit/frame.hpp"

namespace mrw {

struct guiApp;

// The new-group form; the callback gets the stored name after a successful creation. Opened over
// another sheet, it brings that sheet back when it closes.
void newGroupDialog(guiApp& g, std::function<void(const std::string&)> created);
void deleteGroupDialog(guiApp& g);
void confirmDeleteGroup(guiApp& g, const std::string& name);
void deleteGroupFromLibrary(guiApp& g, const std::string& name);

}  // namespace mrw
