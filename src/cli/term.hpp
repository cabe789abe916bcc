#pragma once
// Console colours, output, and the one exit routine of the command line.
#include <string>
#include <string_view>

#include "base/fmt.hpp"

namespace mrw {

extern bool ansiOK;
extern unsigned savedCodePage;
extern std::string colorReset, colorRed, colorGreen, colorYellow, colorCyan;

void initColors();
bool enableANSI();
// Restores the console and ends the process at once (safe from any thread).
[[noreturn]] void mrwExit(int code);
// A clean-up that mrwExit runs first, once, whichever thread ends the process (the guided tour's
// demo project); null removes it.
void setExitCleanup(void (*fn)());

// Standard output remembers its first failed write (a full disk, a closed reader): later writes are
// dropped and the command's end reports it.
void writeOut(std::string_view s);
void writeErr(std::string_view s);
// The exit code of a command that ended with code: 1 instead of 0 after a failed write to standard
// output, which is then told on standard error. mrwExit applies it.
int exitCodeAfterOutput(int code);

template <class... A>
void printOut(std::string_view format, const A&... args) {
    writeOut(sfmt(format, args...));
}
template <class... A>
void printErr(std::string_view format, const A&... args) {
    writeErr(sfmt(format, args...));
}

// A command's error message as fatal prints it (red, on standard error), without ending the process.
template <class... A>
void printFailure(std::string_view format, const A&... args) {
    std::string f = colorRed;
    f += format;
    f += colorReset;
    f += '\n';
    writeErr(sfmt(f, args...));
}

// The error exit of a command: red message on standard error, exit code 1.
template <class... A>
[[noreturn]] void fatal(std::string_view format, const A&... args) {
    printFailure(format, args...);
    mrwExit(1);
}

}  // namespace mrw
