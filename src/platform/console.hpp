#pragma once
// The console: whether standard output can show ANSI colours, and the output code page.
namespace mrw::platform {

// True when standard output is a character device that is a terminal (and TERM is not "dumb").
bool stdoutIsColorTerminal();
// True when the given descriptor is a terminal.
bool isTerminal(int fd);
// The console's output code page: always UTF-8 here, so there is nothing to switch or restore.
unsigned consoleOutputCodePage();
bool setConsoleOutputCodePage(unsigned page);

}  // namespace mrw::platform
