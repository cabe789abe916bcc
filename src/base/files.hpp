#pragma once
// Whole-file reads and writes.
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace mrw {

Result<std::string> readFile(const std::string& path);
// The first max bytes of a file, or all of a shorter one.
Result<std::string> readFileHead(const std::string& path, size_t max);
// Creates or truncates path with the given mode and writes all bytes.
Status writeFile(const std::string& path, const std::string& bytes, unsigned mode = 0644);
// Writes to a temporary file beside the target and renames it over the target, so no reader ever sees
// a half-written file. When the target is a symbolic link, the file it points to is the one replaced.
Status writeFileAtomic(const std::string& path, const std::string& bytes, unsigned mode = 0644);
// Creates a folder and its missing parents with mode 0755.
Status makeDirs(const std::string& path);
// The names in a folder but "." and "..", in the order the system lists them.
Result<std::vector<std::string>> folderNames(const std::string& path);
// The same for a folder already open as fd (fd stays open); path names it in errors.
Result<std::vector<std::string>> folderNamesAt(int fd, const std::string& path);
// Follows symbolic links to the path of the file finally named (which may not exist yet).
std::string resolveLinks(const std::string& path);
// Deletes a file or a folder with everything in it. Never follows a symbolic link: a link, at the top or
// anywhere inside, is removed as a link and what it points to stays. A path that does not exist is no
// error. makeWritable first gives the owner full access to each folder (trees a judged program chmod-ed).
Status removeTreeNoFollow(const std::string& path, bool makeWritable = false);

bool fileExists(const std::string& path);
bool dirExists(const std::string& path);
// Copies the bytes of one file, creating the destination's folders; a partial destination stays on failure.
Status copyFile(const std::string& src, const std::string& dst);
// One safe file or folder name: the nine characters Windows forbids become "_", dots and blanks at
// both ends go; "unnamed" when nothing is left.
std::string sanitizeFileName(const std::string& name);
// The normalised relative path of a zip entry; nullopt for a name that could escape its folder.
std::optional<std::string> archiveEntryPath(const std::string& name);
// Deletes a file; one that does not exist is no error.
Status removeFileIfExists(const std::string& path);

}  // namespace mrw
