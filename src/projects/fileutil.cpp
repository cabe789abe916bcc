/*
 * Answers questions about paths and does small file and text jobs, keeping no state between calls.
 * The file functions call POSIX directly and turn errno into a Status through failErrno; the text
 * functions build new strings. Two of these stand between outside text and the disk: one makes a
 * single file name from free text, the other decides whether an archive entry has a usable
 * relative path.
 */
#include "projects/fileutil.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"

namespace mrw {

// stat follows links, so a link counts as what it points to and a dangling one as missing. A FIFO
// or a device counts as a file.
bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool dirExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Status copyFile(const std::string& src, const std::string& dst) {
    int in = open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return failErrno("open", src, errno);
    struct stat st;
    // A folder can be opened read-only, so it is refused here, before the destination is created
    // or emptied.
    if (fstat(in, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(in);
        return failErrno("read", src, EISDIR);
    }
    if (auto r = makeDirs(dirName(dst)); !r) {
        close(in);
        return r;
    }
    int out = open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        // close may change errno, so the value is saved first.
        int e = errno;
        close(in);
        return failErrno("open", dst, e);
    }
    char buf[1 << 16];
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int e = errno;
            close(out);
            close(in);
            return failErrno("read", src, e);
        }
        if (n == 0) break;
        // write may take fewer bytes than asked; off advances until all n bytes are out.
        for (ssize_t off = 0; off < n;) {
            ssize_t w = write(out, buf + off, static_cast<size_t>(n - off));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                int e = errno;
                close(out);
                close(in);
                return failErrno("write", dst, e);
            }
            off += w;
        }
    }
    close(in);
    // Some file systems report a failed write only at close, so this result decides success too.
    if (close(out) != 0) return failErrno("close", dst, errno);
    return {};
}

std::string sanitizeFileName(const std::string& name) {
    std::string s;
    s.reserve(name.size());
    for (char c : name) {
        switch (c) {
            case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
                s += '_';
                break;
            default:
                s += c;
        }
    }
    // Trimming follows the replacement: " a:b?. " becomes " a_b_. " and then "a_b_", while ".."
    // leaves nothing and gives "unnamed".
    s = trimChars(trimSpace(s), ". ");
    return s.empty() ? "unnamed" : s;
}

// Backslashes become slashes before the checks, so "a\..\..\b" is judged as "../b" and refused, as
// is "C:\x" for its drive colon. An empty result means the folder itself.
std::optional<std::string> archiveEntryPath(const std::string& name) {
    std::string p = replaceAll(name, "\\", "/");
    if (startsWith(p, "./")) p = p.substr(2);
    p = cleanPath(p);
    if (p == ".") return std::string();
    if (p[0] == '/' || p == ".." || startsWith(p, "../") || (p.size() >= 2 && p[1] == ':')) return std::nullopt;
    return p;
}

std::string humanSize(long long n) {
    if (n >= 1048576) return sfmt("%.1fMB", static_cast<double>(n) / 1048576.0);
    if (n < 1024) return sfmt("%dB", n);
    return sfmt("%.1fKB", static_cast<double>(n) / 1024.0);
}

// Quotes group without ending a word: a "b c"'d' gives the words a and b cd. An unclosed quote
// runs to the end of the line.
std::vector<std::string> splitQuoted(const std::string& line) {
    std::vector<std::string> words;
    std::string cur;
    bool sq = false, dq = false;
    size_t len;
    for (size_t i = 0; i < line.size(); i += len) {
        char32_t c = decodeRune(line, i, &len);
        if (c == '\'' && !dq) {
            sq = !sq;
        } else if (c == '"' && !sq) {
            dq = !dq;
        } else if (c == ' ' && !sq && !dq) {
            if (!cur.empty()) words.push_back(std::move(cur));
            cur.clear();
        } else {
            appendRune(cur, c);
        }
    }
    if (!cur.empty()) words.push_back(std::move(cur));
    return words;
}

Status removeFileIfExists(const std::string& path) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return failErrno("remove", path, errno);
    return {};
}

}  // namespace mrw
