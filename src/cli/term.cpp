#include "cli/term.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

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

static void writeFd(int fd, std::string_view s) {
    while (!s.empty()) {
        ssize_t n = write(fd, s.data(), s.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        s.remove_prefix(static_cast<size_t>(n));
    }
}

// Output goes straight to the descriptors: nothing is buffered, so ending at once loses nothing.
void writeOut(std::string_view s) { writeFd(STDOUT_FILENO, s); }
void writeErr(std::string_view s) { writeFd(STDERR_FILENO, s); }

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
