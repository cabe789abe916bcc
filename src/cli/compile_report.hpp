#pragma once
// Compiling for the commands that show the compiler's failure themselves (run).
#include <string>

#include "projects/config.hpp"

namespace mrw {

// Compiles source into program; on failure prints "[CE]" and the compiler's standard error on
// standard error and returns false (its standard output is discarded).
bool compileProject(const std::string& source, const std::string& program, const settingsTable& settings);

}  // namespace mrw
