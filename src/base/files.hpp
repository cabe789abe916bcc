#pragma once
// Whole-file reads and writes.
#include <string>

#include "base/error.hpp"

namespace mrw {

Result<std::string> readFile(const std::string& path);
// Creates or truncates path with the given mode and writes all bytes.
Status writeFile(const std::string& path, const std::string& bytes, unsigned mode = 0644);
// Writes to a temporary file beside the target and renames it over the target, so no reader ever sees
// a half-written file. When the target is a symbolic link, the file it points to is the one replaced.
Status writeFileAtomic(const std::string& path, const std::string& bytes, unsigned mode = 0644);
// Creates a folder and its missing parents with mode 0755.
Status makeDirs(const std::string& path);
// Follows symbolic links to the path of the file finally named (which may not exist yet).
std::string resolveLinks(const std::string& path);

}  // namespace mrw
