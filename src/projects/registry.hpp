#pragma once
// The project registry: one absolute, cleaned folder per line in the profile folder's "registry".
#include <string>
#include <vector>

#include "base/error.hpp"

namespace mrw {

std::string registryPath();
std::vector<std::string> registryRead();
// Rewrites the file whole; an empty list deletes it.
Status registryWrite(const std::vector<std::string>& paths);
// Appends the folder's absolute path unless an entry equals it; true when added.
Result<bool> registryAdd(const std::string& dir);
bool registryRemove(const std::string& dir);
bool registryContains(const std::string& dir);
std::vector<std::string> registryFind(const std::string& name);
// The one entry named so; an error naming none or all matches otherwise.
Result<std::string> registryFindUnique(const std::string& name);
// registryFindUnique, then the folder must exist.
Result<std::string> resolveRegistry(const std::string& name);

}  // namespace mrw
