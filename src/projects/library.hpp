#pragma once
// Removing projects: the soft delete of a project's tool data, and the removal of a whole folder.
#include <string>

#include "base/error.hpp"
#include "projects/project.hpp"

namespace mrw {

// Deletes .mrw, .stress, <code>.ini, <code>.exe, gen.exe and brute.exe; the user's files stay.
// Stops at the first failure.
Status removeMRWData(const project& p);
// Deletes a file or folder with everything in it (a symbolic link itself, never what it points to);
// a path that does not exist is no error.
Status removeFolderTree(const std::string& path);

}  // namespace mrw
