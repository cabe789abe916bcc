/*
 * Ends the process through one path: clean-up, exit code, code page, flush, then _exit.
 */
#include "cli/term.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "platform/console.hpp"

namespace mrw {

namespace {

std::atomic<void (*)()> exitCleanup{nullptr};

}  // namespace

void setExitCleanup(void (*fn)()) { exitCleanup.store(fn); }

void mrwExit(int code) {
    // The exchange empties the slot first, so a clean-up that itself exits cannot run twice.
    if (auto fn = exitCleanup.exchange(nullptr)) fn();
    code = exitCodeAfterOutput(code);
    if (savedCodePage != 0) {
        platform::setConsoleOutputCodePage(savedCodePage);
        savedCodePage = 0;
    }
    fflush(nullptr);
    _exit(code);
}

}  // namespace mrw
