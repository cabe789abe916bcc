#pragma once
// An interactive shell started in a folder on the program's own terminal.
#include <string>

#include "base/error.hpp"

namespace mrw::platform {

// The user's shell: SHELL, else "/bin/sh".
std::string userShell();
// Starts shell (looked up on PATH when it holds no "/") without arguments, with dir as its working
// folder and the program's standard streams, and waits for it. An error only when it cannot start;
// how the shell ends is its own affair.
Status runShellIn(const std::string& shell, const std::string& dir);

}  // namespace mrw::platform
