#pragma once
// The one exit routine of the command line, and its error exit; console colours and output come from
// platform/output.hpp.
#include <string_view>

#include "platform/output.hpp"

namespace mrw {

// Restores the console and ends the process at once (safe from any thread).
[[noreturn]] void mrwExit(int code);
// A clean-up that mrwExit runs first, once, whichever thread ends the process (the guided tour's
// demo project); null removes it.
void setExitCleanup(void (*fn)());

// The error exit of a command: red message on standard error, exit code 1; mrwExit applies
// exitCodeAfterOutput.
template <class... A>
[[noreturn]] void fatal(std::string_view format, const A&... args) {
    printFailure(format, args...);
    mrwExit(1);
}

}  // namespace mrw
