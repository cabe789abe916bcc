#pragma once
// Compiling for the commands that show the compiler's failure themselves (run).
#include <string>

#include "projects/config.hpp"

namespace mrw {

// Compiles source into program; on failure prints "[CE]" and the compiler's standard error on
// standard error and returns false (its standard output is discarded).
bool compileProject(const std::string& source, const std::string& program, const settingsTable& settings);
// Writes a compiler log on standard error, with a line that says so when it was cut at its cap.
void printCompileLog(const std::string& log, bool cut);
// The line that says a compiler log was cut at its cap (without the line end).
std::string compileCutNote();

}  // namespace mrw
