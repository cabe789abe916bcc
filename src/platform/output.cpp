#include "platform/output.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "base/files.hpp"
#include "base/i18n.hpp"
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

namespace {

// The first failed write to standard output: after it nothing more is written there, and the command
// ends with code 1 and the error (told on standard error unless the reader is gone).
std::atomic<bool> outFailed{false};
std::mutex outFailureMutex;
std::string outFailure;
bool outReaderGone = false;

}  // namespace

// Output goes straight to the descriptors: nothing is buffered, so ending at once loses nothing.
void writeOut(std::string_view s) {
    if (outFailed.load()) return;
    auto st = writeAllBytes(STDOUT_FILENO, s, "stdout");
    if (st) return;
    int e = errno;
    std::lock_guard lock(outFailureMutex);
    if (outFailed.exchange(true)) return;
    outFailure = st.error().Message;
    outReaderGone = e == EPIPE;
}
// A standard error that fails has no one left to tell.
void writeErr(std::string_view s) { (void)writeAllBytes(STDERR_FILENO, s, "stderr"); }

int exitCodeAfterOutput(int code) {
    if (!outFailed.load()) return code;
    std::string failure;
    bool gone = false;
    {
        std::lock_guard lock(outFailureMutex);
        failure = outFailure;
        gone = outReaderGone;
    }
    if (!gone) printFailure(tr("写入标准输出失败: %v"), failure);
    return code == 0 ? 1 : code;
}

}  // namespace mrw
