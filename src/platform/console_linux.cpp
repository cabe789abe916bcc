/*
 * Answers the console questions from the descriptor's type and TERM alone; the code page is a
 * constant, so setting it changes nothing.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/console.hpp"

namespace mrw::platform {

bool isTerminal(int fd) { return isatty(fd) == 1; }

bool stdoutIsColorTerminal() {
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    if (!isTerminal(STDOUT_FILENO)) return false;
    const char* term = getenv("TERM");
    // An unset TERM still counts as colour; only the exact value dumb turns it off.
    return !(term && strcmp(term, "dumb") == 0);
}

unsigned consoleOutputCodePage() { return 65001; }
bool setConsoleOutputCodePage(unsigned page) { return page == 65001; }

}  // namespace mrw::platform
