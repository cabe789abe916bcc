#pragma once
// The project registry: one absolute, cleaned folder per line in the profile folder's "registry".
#include <cstddef>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace mrw {

std::string registryPath();
// Refuses a project folder whose absolute path the registry's lines could not hold: a line break in it,
// or a blank at its end (lines are trimmed when read).
Status checkProjectFolder(const std::string& absDir);
std::vector<std::string> registryRead();
// Rewrites the file whole; an empty list deletes it.
Status registryWrite(const std::vector<std::string>& paths);
// Appends the folder's absolute path unless an entry equals it; true when added. A failed write is an error.
Result<bool> registryAdd(const std::string& dir);
// registryAdd of many folders in one update of the file; the number added.
Result<size_t> registryAddAll(const std::vector<std::string>& dirs);
// Removes the folder's entries; false when there was none. A failed write is an error.
Result<bool> registryRemove(const std::string& dir);
bool registryContains(const std::string& dir);
std::vector<std::string> registryFind(const std::string& name);
// The one entry named so; an error naming none or all matches otherwise.
Result<std::string> registryFindUnique(const std::string& name);
// registryFindUnique, then the folder must exist.
Result<std::string> resolveRegistry(const std::string& name);

}  // namespace mrw
