#pragma once
// Removing projects: the soft delete of a project's tool data, and the hard delete of a project folder.
#include <string>

#include "base/error.hpp"
#include "projects/project.hpp"

namespace mrw {

// Deletes .mrw, .stress, <code>.ini (and the lock file earlier versions left beside it), <code>.exe,
// gen.exe and brute.exe; the user's files stay.
// Stops at the first failure.
Status removeMRWData(const project& p);
// The hard delete of `rm --hard` and the window: deletes a project folder with everything in it, never
// following a link. Refuses "/", the home folder (or a folder holding it), a folder that is not a project
// root and a path that is itself a symbolic link. A folder that no longer exists is no error. The messages
// are complete, ready to show.
Status removeProjectFolder(const std::string& dir);

}  // namespace mrw
