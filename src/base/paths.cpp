/*
 * Works on the text of paths; only making a relative path absolute asks the system, through
 * getcwd. Joining, taking the folder and making absolute all end in cleanPath, so their results
 * share one form. Links are not resolved: "link/.." becomes "." wherever link points.
 */
#include "base/paths.hpp"

#include <unistd.h>

#include <vector>

namespace mrw {

std::string cleanPath(std::string_view p) {
    if (p.empty()) return ".";
    bool rooted = p[0] == '/';
    std::vector<std::string_view> parts;
    size_t i = 0;
    while (i < p.size()) {
        while (i < p.size() && p[i] == '/') i++;
        size_t j = i;
        while (j < p.size() && p[j] != '/') j++;
        std::string_view el = p.substr(i, j - i);
        i = j;
        if (el.empty() || el == ".") continue;
        if (el == "..") {
            // A ".." removes the name before it but never another "..": "../../a" stays, while
            // "/../a" gives "/a".
            if (!parts.empty() && parts.back() != "..") parts.pop_back();
            else if (!rooted) parts.push_back(el);
            continue;
        }
        parts.push_back(el);
    }
    std::string out = rooted ? "/" : "";
    for (size_t k = 0; k < parts.size(); k++) {
        if (k) out += '/';
        out += parts[k];
    }
    return out.empty() ? "." : out;
}

std::string joinPath(std::string_view a, std::string_view b) {
    // Without this, an empty a would turn "x" into the rooted "/x".
    if (a.empty()) return cleanPath(b);
    if (b.empty()) return cleanPath(a);
    std::string s(a);
    s += '/';
    s += b;
    return cleanPath(s);
}

std::string baseName(std::string_view p) {
    if (p.empty()) return ".";
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    if (p == "/") return "/";
    size_t k = p.rfind('/');
    return std::string(k == std::string_view::npos ? p : p.substr(k + 1));
}

std::string dirName(std::string_view p) {
    size_t k = p.rfind('/');
    if (k == std::string_view::npos) return ".";
    // Keeping the slash makes "/a" give "/" instead of "."; "a/b/" gives "a/b".
    return cleanPath(p.substr(0, k + 1));
}

bool isAbsPath(std::string_view p) { return !p.empty() && p[0] == '/'; }

std::optional<std::string> workingDir() {
    std::string buf(4096, '\0');
    for (;;) {
        if (getcwd(buf.data(), buf.size())) return std::string(buf.c_str());
        // ERANGE means the path did not fit, so a doubled buffer is tried; other errors give
        // nullopt.
        if (errno != ERANGE) return std::nullopt;
        buf.resize(buf.size() * 2);
    }
}

std::optional<std::string> absPath(std::string_view p) {
    if (isAbsPath(p)) return cleanPath(p);
    auto wd = workingDir();
    if (!wd) return std::nullopt;
    return joinPath(*wd, p);
}

}  // namespace mrw
