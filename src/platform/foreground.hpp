#pragma once
// Running a program in the foreground on the console's own streams (run, debug, edit).
#include <string>
#include <vector>

#include "base/error.hpp"

namespace mrw::platform {

// Starts program (looked up on PATH when it holds no "/") with args in dir, sharing the terminal and
// the process group of mrw, and waits for it. An error when it cannot start or does not exit with 0;
// the message is the platform's text ("exit status 3", "signal: segmentation fault", ...).
Status runForeground(const std::string& program, const std::vector<std::string>& args, const std::string& dir);
// The same start and wait; the wait status as waitpid gives it, or the error when it cannot start.
Result<int> spawnForeground(const std::string& program, const std::vector<std::string>& args, const std::string& dir);

}  // namespace mrw::platform
