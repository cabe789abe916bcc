#include "projects/library.hpp"

#include <filesystem>
#include <system_error>

#include "base/paths.hpp"
#include "projects/fileutil.hpp"

namespace mrw {

Status removeFolderTree(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (ec) return failErrno("remove", path, ec.value());
    return {};
}

Status removeMRWData(const project& p) {
    for (const char* dir : {".mrw", ".stress"})
        if (auto r = removeFolderTree(joinPath(p.Dir, dir)); !r) return r;
    std::string code = codeName(p);
    for (const std::string& file : {code + ".ini", code + ".exe", std::string("gen.exe"), std::string("brute.exe")})
        if (auto r = removeFileIfExists(joinPath(p.Dir, file)); !r) return r;
    return {};
}

}  // namespace mrw
