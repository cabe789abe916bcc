#pragma once
// Small file and text utilities shared by every subsystem.
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace mrw {

bool fileExists(const std::string& path);
bool dirExists(const std::string& path);
// Copies the bytes of one file, creating the destination's folders; a partial destination stays on failure.
Status copyFile(const std::string& src, const std::string& dst);
// One safe file or folder name: the nine characters Windows forbids become "_", dots and blanks at
// both ends go; "unnamed" when nothing is left.
std::string sanitizeFileName(const std::string& name);
// The normalised relative path of a zip entry; nullopt for a name that could escape its folder.
std::optional<std::string> archiveEntryPath(const std::string& name);
std::string humanSize(long long bytes);
// Splits a command line at blanks, honouring single and double quotes (no escapes).
std::vector<std::string> splitQuoted(const std::string& line);
// Deletes a file; one that does not exist is no error.
Status removeFileIfExists(const std::string& path);

}  // namespace mrw
