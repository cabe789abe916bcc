#include "projects/library.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"

namespace mrw {

namespace {

std::string realPathOf(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : cleanPath(path);
}

// The home folder as the environment names it and as the account database does.
std::vector<std::string> homeFolders() {
    std::vector<std::string> out;
    if (const char* h = getenv("HOME"); h && *h) out.push_back(realPathOf(h));
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) out.push_back(realPathOf(pw->pw_dir));
    return out;
}

bool holds(const std::string& folder, const std::string& path) {
    return folder == "/" || path == folder || path.starts_with(folder + "/");
}

}  // namespace

Status removeProjectFolder(const std::string& dir) {
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        return fail(sfmt(tr("无法删除项目目录 %s: %v"), dir, osErrorText("stat", dir, errno)));
    }
    if (S_ISLNK(st.st_mode)) return fail(sfmt(tr("项目目录是符号链接，未删除: %s"), dir));
    std::string real = realPathOf(dir);
    if (real == "/") return fail(sfmt(tr("拒绝删除根目录或主目录: %s"), dir));
    for (const auto& home : homeFolders())
        if (holds(real, home)) return fail(sfmt(tr("拒绝删除根目录或主目录: %s"), dir));
    // The registry comes from outside too (hand edits, imported archives): only a project folder is
    // ever deleted whole.
    if (!S_ISDIR(st.st_mode) || !isProjectRoot(dir)) return fail(sfmt(tr("不是项目目录，未删除: %s"), dir));
    if (auto r = removeTreeNoFollow(dir); !r) return fail(sfmt(tr("无法删除项目目录 %s: %v"), dir, r.error()));
    return {};
}

Status removeMRWData(const project& p) {
    for (const char* dir : {".mrw", ".stress"})
        if (auto r = removeTreeNoFollow(joinPath(p.Dir, dir)); !r) return r;
    std::string code = codeName(p);
    // The lock file beside the older settings file is one an earlier version left.
    for (const std::string& file :
         {code + ".ini", "." + code + ".ini.lock", code + ".exe", std::string("gen.exe"), std::string("brute.exe")})
        if (auto r = removeFileIfExists(joinPath(p.Dir, file)); !r) return r;
    return {};
}

}  // namespace mrw
