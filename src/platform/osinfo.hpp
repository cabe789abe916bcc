#pragma once
// Facts about this computer and the program's standard streams, for the diagnosis and the archives.
#include <string>

namespace mrw::platform {

// The computer's name; empty when it cannot be read.
std::string hostName();
// The distribution's PRETTY_NAME from /etc/os-release (else NAME and VERSION); empty when unknown.
std::string osName();

struct kernelInfo {
    std::string System, Release, Machine;  // empty when uname fails
};
kernelInfo kernel();

// The compiler and target the program was built with: "g++ 12.2.0 linux/amd64".
std::string builtRuntime();

// The character set of the user's locale (LC_ALL, LC_CTYPE, LANG); empty when the locale is invalid.
std::string localeCharset();

enum class streamKind { CharDevice, Pipe, Regular, Other };
enum class handleKind { Disk, Char, Pipe, Unknown };

struct streamInfo {
    int StatErrno = 0;  // fstat failed with this error; the rest is then unset
    streamKind Kind = streamKind::Other;
    handleKind Handle = handleKind::Unknown;  // what the descriptor is, counting sockets as pipes
    unsigned TypeBits = 0;                     // the file type bits of the mode
    std::string ModeText;                      // type letters and the nine permission letters
    bool Terminal = false;
    int TerminalErrno = 0;     // why the descriptor is not a terminal
    std::string TerminalName;  // the terminal's device path, when known
};
streamInfo describeStream(int fd);

}  // namespace mrw::platform
