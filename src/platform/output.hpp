#pragma once
// Console colours and output on the standard descriptors.
#include <string>
#include <string_view>

#include "base/fmt.hpp"

namespace mrw {

extern bool ansiOK;
extern unsigned savedCodePage;
extern std::string colorReset, colorRed, colorGreen, colorYellow, colorCyan;

void initColors();
bool enableANSI();

// Standard output remembers its first failed write (a full disk, a closed reader): later writes are
// dropped and the command's end reports it.
void writeOut(std::string_view s);
void writeErr(std::string_view s);
// The exit code of a command that ended with code: 1 instead of 0 after a failed write to standard
// output, which is then told on standard error.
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

}  // namespace mrw
