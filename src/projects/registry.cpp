/*
 * Keeps the list of known project folders as a text file with one path per line, and answers
 * lookups by path or by folder name. registryAddAll and registryRemove do their whole read, change
 * and rewrite inside one store lock, so that neither works from a list the other is changing; the
 * lookups read without the lock. Paths from callers are made absolute before they are stored or
 * compared. registryWrite takes no lock itself, so a caller that changes the list must hold it.
 */
#include "projects/registry.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "projects/config.hpp"

namespace mrw {

std::string registryPath() { return baseDir().empty() ? std::string() : joinPath(baseDir(), "registry"); }

std::vector<std::string> registryRead() {
    std::vector<std::string> out;
    if (registryPath().empty()) return out;
    auto data = readFile(registryPath(), storeFileCap);
    if (!data) return out;
    for (const auto& line : splitString(*data, '\n')) {
        std::string p = trimSpace(line);
        if (!p.empty()) out.push_back(std::move(p));
    }
    return out;
}

Status registryWrite(const std::vector<std::string>& paths) {
    std::string file = registryPath();
    if (file.empty()) return fail(tr("无法获取用户主目录"));
    // An empty list needs no profile folder, only the file gone; otherwise the folder must exist
    // before the write.
    Status st = paths.empty() ? removeFileIfExists(file) : makeDirs(baseDir());
    if (st && !paths.empty()) st = writeFileAtomic(file, joinStrings(paths, "\n") + "\n");
    if (!st) return fail(sfmt(tr("写入 %s 失败: %v"), file, st.error()));
    return {};
}

Status checkProjectFolder(const std::string& absDir) {
    // registryRead splits at line breaks and trims, so such a path would come back as a different
    // one.
    if (absDir.find_first_of("\r\n") != std::string::npos || trimSpace(absDir) != absDir)
        return fail(sfmt(tr("项目目录的路径不能含换行，也不能以空白结尾: %q"), absDir));
    return {};
}

Result<size_t> registryAddAll(const std::vector<std::string>& dirs) {
    // Every folder is resolved and checked before the lock is taken, so one bad folder means that
    // none is added.
    std::vector<std::string> wanted;
    for (const auto& dir : dirs) {
        auto abs = absPath(dir);
        if (!abs) return fail(sfmt(tr("无法解析路径: %v"), osErrorText("getwd", "", errno)));
        if (auto r = checkProjectFolder(*abs); !r) return std::unexpected(r.error());
        wanted.push_back(std::move(*abs));
    }
    if (registryPath().empty()) return fail(tr("无法获取用户主目录"));
    if (auto r = makeDirs(baseDir()); !r) return fail(sfmt(tr("写入 %s 失败: %v"), registryPath(), r.error()));
    return withStoreLock(registryPath(), [&]() -> Result<size_t> {
        auto paths = registryRead();
        std::set<std::string> known(paths.begin(), paths.end());
        size_t added = 0;
        // insert tells whether the path was new, which also drops repeats within the call: "/a"
        // given twice to an empty registry counts once.
        for (auto& p : wanted)
            if (known.insert(p).second) {
                paths.push_back(std::move(p));
                added++;
            }
        if (added == 0) return added;
        if (auto r = registryWrite(paths); !r) return std::unexpected(r.error());
        return added;
    });
}

Result<bool> registryAdd(const std::string& dir) {
    auto added = registryAddAll({dir});
    if (!added) return std::unexpected(added.error());
    return *added > 0;
}

Result<bool> registryRemove(const std::string& dir) {
    auto abs = absPath(dir);
    // Without an absolute path or a registry file there is nothing to remove, which counts as "no
    // entry", not as an error.
    if (!abs || registryPath().empty()) return false;
    return withStoreLock(registryPath(), [&]() -> Result<bool> {
        auto paths = registryRead();
        std::vector<std::string> kept;
        // Entries are cleaned for the comparison only; those kept are written back as they stood.
        for (auto& p : paths)
            if (cleanPath(p) != *abs) kept.push_back(std::move(p));
        if (kept.size() == paths.size()) return false;
        if (auto r = registryWrite(kept); !r) return std::unexpected(r.error());
        return true;
    });
}

bool registryContains(const std::string& dir) {
    auto abs = absPath(dir);
    if (!abs) return false;
    for (const auto& p : registryRead())
        if (cleanPath(p) == *abs) return true;
    return false;
}

std::vector<std::string> registryFind(const std::string& name) {
    std::vector<std::string> out;
    for (auto& p : registryRead())
        if (baseName(p) == name) out.push_back(std::move(p));
    return out;
}

Result<std::string> registryFindUnique(const std::string& name) {
    auto found = registryFind(name);
    if (found.empty()) return fail(sfmt(tr("项目库中没有 '%s'"), name));
    if (found.size() > 1) return fail(sfmt(tr("'%s' 匹配多个项目:\n  %s"), name, joinStrings(found, "\n  ")));
    return found[0];
}

Result<std::string> resolveRegistry(const std::string& name) {
    auto p = registryFindUnique(name);
    if (!p) return p;
    struct stat st;
    // A registry entry can outlive its folder, so the path is checked at the moment of use.
    if (stat(p->c_str(), &st) != 0) return fail(sfmt(tr("目录不存在: %s"), *p));
    return p;
}

}  // namespace mrw
