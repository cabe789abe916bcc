#pragma once
// Project archives: one project folder packed into a zip file.
#include <string>

#include "base/error.hpp"
#include "projects/project.hpp"

namespace mrw {

// Packs the folder dir into out (or <name>.zip inside dir when out is empty; ".zip" appended when the
// extension is another), through a partial file moved over the target. Returns the path written.
Result<std::string> exportProjectArchive(const std::string& name, const std::string& dir, const std::string& out);

// The project of a given folder, which must be a project root, or the one holding the working folder.
Result<project> projectAt(const std::string& path);

// path relative to dir with "/" separators; path itself when it has no relative form.
std::string relOfDir(const std::string& dir, const std::string& path);

}  // namespace mrw
