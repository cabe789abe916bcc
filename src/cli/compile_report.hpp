#pragma once
// Compiling for the commands that show the compiler's failure themselves (run).
#include <string>

#include "projects/config.hpp"

namespace mrw {

// Compiles source into program as compileProjectTo does (under the compile limits); on failure prints
// "[CE]" and the compiler's log on standard error and returns false.
bool compileProject(const std::string& source, const std::string& program, const settingsTable& settings);
// Writes a compiler log on standard error, with a line that says so when it was cut at its cap.
void printCompileLog(const std::string& log, bool cut);
// The line that says a compiler log was cut at its cap (without the line end).
std::string compileCutNote();

}  // namespace mrw
