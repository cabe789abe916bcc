#pragma once
// Lexical path helpers with "/" as the separator.
#include <optional>
#include <string>
#include <string_view>

namespace mrw {

// The shortest equivalent path by pure lexical processing: repeated slashes become one, "." elements
// go, ".." removes the element before it, ".." after a leading "/" goes, "" becomes ".".
std::string cleanPath(std::string_view p);
std::string joinPath(std::string_view a, std::string_view b);
// The last element (trailing slashes dropped); "." for "", "/" for a path of slashes.
std::string baseName(std::string_view p);
std::string dirName(std::string_view p);
bool isAbsPath(std::string_view p);
// The cleaned absolute form of p against the working folder; nullopt when that folder is unknown.
std::optional<std::string> absPath(std::string_view p);
std::optional<std::string> workingDir();

}  // namespace mrw
