#include "projects/registry.hpp"

#include <sys/stat.h>
#include <unistd.h>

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
    auto data = readFile(registryPath());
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
    if (paths.empty()) return removeFileIfExists(file);
    if (auto r = makeDirs(baseDir()); !r) return r;
    return writeFileAtomic(file, joinStrings(paths, "\n") + "\n");
}

Result<bool> registryAdd(const std::string& dir) {
    auto abs = absPath(dir);
    if (!abs) return fail(sfmt(tr("无法解析路径: %v"), osErrorText("getwd", "", errno)));
    auto paths = registryRead();
    for (const auto& p : paths)
        if (p == *abs) return false;
    paths.push_back(*abs);
    (void)registryWrite(paths);  // a registry that cannot be written keeps its old content
    return true;
}

bool registryRemove(const std::string& dir) {
    auto abs = absPath(dir);
    if (!abs) return false;
    auto paths = registryRead();
    std::vector<std::string> kept;
    for (auto& p : paths)
        if (cleanPath(p) != *abs) kept.push_back(std::move(p));
    if (kept.size() == paths.size()) return false;
    (void)registryWrite(kept);
    return true;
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
    if (stat(p->c_str(), &st) != 0) return fail(sfmt(tr("目录不存在: %s"), *p));
    return p;
}

}  // namespace mrw
