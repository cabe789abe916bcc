#pragma once
// The names the program answers to.
#include <string>

namespace mrw {

// True when the program was started under one of its window-mode names ("mrw-gui", "marrow", ...),
// whatever the folder and the letter case.
bool isGuiBinary(const std::string& argv0);

}  // namespace mrw
