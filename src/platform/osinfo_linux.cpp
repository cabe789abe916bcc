/*
 * Answers separate questions about the machine, the locale, the build and an open descriptor. The
 * functions share no state of their own and can be called in any order. Failures come back as
 * empty strings or, for descriptors, as errno values inside streamInfo.
 */
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "base/files.hpp"
#include "base/text.hpp"
#include "platform/osinfo.hpp"

namespace mrw::platform {

std::string hostName() {
    char buf[HOST_NAME_MAX + 1] = {};
    // A truncated name may come back unterminated; the last byte of the zeroed buffer is held back
    // so the string ends anyway.
    if (gethostname(buf, sizeof buf - 1) != 0) return {};
    return buf;
}

namespace {

// A value of os-release: shell-like, optionally quoted.
std::string releaseValue(std::string v) {
    v = trimSpace(v);
    // The size check keeps a lone quote from serving as both the opening and the closing one.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        char q = v.front();
        v = v.substr(1, v.size() - 2);
        if (q == '"') {
            std::string out;
            for (size_t i = 0; i < v.size(); i++) {
                // A backslash gives way to the character after it: \$5 becomes $5. One at the very
                // end has nothing to escape and is kept.
                if (v[i] == '\\' && i + 1 < v.size()) i++;
                out += v[i];
            }
            v = out;
        }
    }
    return v;
}

}  // namespace

std::string osName() {
    auto text = readFile("/etc/os-release");
    if (!text) text = readFile("/usr/lib/os-release");
    if (!text) return {};
    std::string pretty, name, version;
    for (const auto& line : splitString(*text, '\n')) {
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = trimSpace(line.substr(0, eq));
        std::string value = releaseValue(line.substr(eq + 1));
        if (key == "PRETTY_NAME") pretty = value;
        else if (key == "NAME") name = value;
        else if (key == "VERSION") version = value;
    }
    if (!pretty.empty()) return pretty;
    // With only NAME=Foo the joined text is "Foo " before trimming; with neither value the trim
    // leaves an empty string.
    return trimSpace(name + " " + version);
}

kernelInfo kernel() {
    struct utsname u;
    if (uname(&u) != 0) return {};
    return {u.sysname, u.release, u.machine};
}

std::string localeCharset() {
    // A locale object of its own, so the program's global locale stays "C".
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return {};
    // Copied before freelocale, since the returned pointer may not outlive the locale object.
    std::string set = nl_langinfo_l(CODESET, loc);
    freelocale(loc);
    return set;
}

namespace {

// Type letters come first, then the permissions from the owner's read bit down. A character device
// with mode 0620 gives "Dcrw--w----", a regular file with 0644 "-rw-r--r--".
std::string modeText(mode_t m) {
    std::string s;
    if (S_ISDIR(m)) s += 'd';
    if (S_ISLNK(m)) s += 'L';
    if (S_ISBLK(m) || S_ISCHR(m)) s += 'D';
    if (S_ISFIFO(m)) s += 'p';
    if (S_ISSOCK(m)) s += 'S';
    if (m & S_ISUID) s += 'u';
    if (m & S_ISGID) s += 'g';
    if (S_ISCHR(m)) s += 'c';
    if (m & S_ISVTX) s += 't';
    if (s.empty() && !S_ISREG(m)) s += '?';
    if (s.empty()) s += '-';
    const char* letters = "rwxrwxrwx";
    for (int i = 0; i < 9; i++) s += (m & (1u << (8 - i))) ? letters[i] : '-';
    return s;
}

}  // namespace

streamInfo describeStream(int fd) {
    streamInfo info;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        info.StatErrno = errno;
        return info;
    }
    mode_t m = st.st_mode;
    info.TypeBits = static_cast<unsigned>(m & S_IFMT);
    info.ModeText = modeText(m);
    if (S_ISCHR(m)) info.Kind = streamKind::CharDevice;
    else if (S_ISFIFO(m)) info.Kind = streamKind::Pipe;
    else if (S_ISREG(m)) info.Kind = streamKind::Regular;
    if (S_ISREG(m) || S_ISBLK(m)) info.Handle = handleKind::Disk;
    else if (S_ISCHR(m)) info.Handle = handleKind::Char;
    else if (S_ISFIFO(m) || S_ISSOCK(m)) info.Handle = handleKind::Pipe;
    // Cleared so that an older error is not taken for the reason isatty gives; ENOTTY stands in
    // when it sets none.
    errno = 0;
    info.Terminal = isatty(fd) == 1;
    if (!info.Terminal) {
        info.TerminalErrno = errno ? errno : ENOTTY;
    } else {
        char name[PATH_MAX] = {};
        if (ttyname_r(fd, name, sizeof name) == 0) info.TerminalName = name;
    }
    return info;
}

std::string builtRuntime() {
#if defined(__x86_64__)
    const char* arch = "amd64";
#elif defined(__aarch64__)
    const char* arch = "arm64";
#elif defined(__i386__)
    const char* arch = "386";
#else
    const char* arch = "unknown";
#endif
#if defined(__clang__)
    const char* compiler = "clang++";
#else
    const char* compiler = "g++";
#endif
    return std::string(compiler) + " " + __VERSION__ + " linux/" + arch;
}

}  // namespace mrw::platform
