#include "cli/term.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "base/files.hpp"
#include "platform/console.hpp"

namespace mrw {

bool ansiOK = false;
unsigned savedCodePage = 0;
std::string colorReset, colorRed, colorGreen, colorYellow, colorCyan;

bool enableANSI() {
    if (!platform::stdoutIsColorTerminal()) return false;
    unsigned page = platform::consoleOutputCodePage();
    if (page == 65001) return true;
    if (savedCodePage == 0) savedCodePage = page;
    platform::setConsoleOutputCodePage(65001);
    return true;
}

void initColors() {
    if (!platform::stdoutIsColorTerminal()) return;
    ansiOK = enableANSI();
    if (!ansiOK) return;
    colorReset = "\x1b[0m";
    colorRed = "\x1b[31m";
    colorGreen = "\x1b[32m";
    colorYellow = "\x1b[33m";
    colorCyan = "\x1b[36m";
}

// Output goes straight to the descriptors: nothing is buffered, so ending at once loses nothing. A
// stream that is gone (a closed pipe) has no one left to tell.
void writeOut(std::string_view s) { (void)writeAllBytes(STDOUT_FILENO, s, "stdout"); }
void writeErr(std::string_view s) { (void)writeAllBytes(STDERR_FILENO, s, "stderr"); }

namespace {
std::atomic<void (*)()> exitCleanup{nullptr};
}

void setExitCleanup(void (*fn)()) { exitCleanup.store(fn); }

void mrwExit(int code) {
    if (auto fn = exitCleanup.exchange(nullptr)) fn();
    if (savedCodePage != 0) {
        platform::setConsoleOutputCodePage(savedCodePage);
        savedCodePage = 0;
    }
    fflush(nullptr);
    _exit(code);
}

}  // namespace mrw
