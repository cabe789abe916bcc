#pragma once
// Project groups: the global list gui_project_groups and each project's own group setting.
#include <string>
#include <vector>

#include "base/error.hpp"
#include "projects/project.hpp"

namespace mrw {

// The sentinel that selects projects without a group.
extern const char* const ungroupedSentinel;

// Trimmed, without empty parts or repeats, in ascending byte order.
std::vector<std::string> projectGroups();
// The stored (trimmed) name; a name already listed is a success without writing.
Result<std::string> addProjectGroup(const std::string& name);
// Clears the group of every registered project in it, then drops it from the list.
Status deleteProjectGroup(const std::string& name);
std::string projectGroupOfDir(const std::string& dir);
std::string projectGroupOf(const project& p);

}  // namespace mrw
