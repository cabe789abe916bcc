// Where the lock files of the stores lie.
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "base/settings.hpp"
#include "base/text.hpp"

namespace mrw {

namespace {

// The folder's full path with its links resolved, so that every name of one folder finds one lock.
std::string canonicalFolder(const std::string& dir) {
    char buf[PATH_MAX];
    if (realpath(dir.c_str(), buf)) return buf;
    auto abs = absPath(dir);
    return abs ? *abs : cleanPath(dir);
}

// FNV-1a: the same folder always gives the same name, and names of different stores do not meet.
std::string pathDigest(const std::string& path) {
    uint64_t h = 14695981039346656037ULL;
    for (unsigned char c : path) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    static const char* hex = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; i--, h >>= 4) out[static_cast<size_t>(i)] = hex[h & 15];
    return out;
}

}  // namespace

std::string legacyStoreLockPath(const std::string& store) {
    return joinPath(dirName(store), "." + baseName(store) + ".lock");
}

std::string storeLockPath(const std::string& store) {
    std::string dir = dirName(store), name = baseName(store);
    if (baseName(dir) == ".mrw") return legacyStoreLockPath(store);
    const std::string& profile = baseDir();
    if (profile.empty() || canonicalFolder(dir) == canonicalFolder(profile)) return legacyStoreLockPath(store);
    std::string full = joinPath(canonicalFolder(dir), name);
    std::string shown = name;
    while (!shown.empty() && shown[0] == '.') shown.erase(0, 1);
    return joinPath(joinPath(profile, "locks"), pathDigest(full) + "-" + sanitizeFileName(shown) + ".lock");
}

}  // namespace mrw
