/*
 * Packs a project folder into a zip archive and resolves a user's path to a project. An export
 * walks the folder and registers files with the zip writer, which reads their bytes when it is
 * closed, so the files must stay in place until then. The archive grows in a ".part" file beside
 * the target and replaces the target only once it is complete.
 */
#include "projects/project_zip.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "base/zip.hpp"
#include "projects/project.hpp"

namespace mrw {

// Works on the text of the paths, without the disk: from /p/a, the path /p/a/x.exe gives "x.exe"
// and /p/b gives "../b". An absolute and a relative path cannot be compared, so path comes back
// unchanged.
std::string relOfDir(const std::string& dir, const std::string& path) {
    if (isAbsPath(dir) != isAbsPath(path)) return path;
    auto rel = std::filesystem::path(cleanPath(path)).lexically_relative(cleanPath(dir));
    if (rel.empty()) return path;
    return replaceAll(rel.generic_string(), "\\", "/");
}

// An empty path searches upwards from the working folder; a given path must be a project root
// itself.
Result<project> projectAt(const std::string& path) {
    if (path.empty()) {
        auto p = findProject();
        if (!p) return fail(tr("当前位置不是项目目录（找不到 .mrw/ 标记）"));
        return *p;
    }
    auto abs = absPath(path);
    if (!abs) return failErrno("getwd", "", errno);
    if (!isProjectRoot(*abs)) return fail(sfmt(tr("%s 不是项目目录（缺少 .mrw/ 标记）"), *abs));
    return project{projectNameOf(*abs), *abs};
}

namespace {

// Holds a reference to the writer, so Out must not be used once the writer is reset. The two paths
// are relative to the project folder, like those the walk compares them with.
struct packWalk {
    zipWriter& Out;
    std::string ExeRel, CheckerRel;
    int Packed = 0;
};

// Compares the path from the project root, so only folders directly in the root match.
bool skipFolder(const std::string& rel) { return rel == ".git" || rel == ".svn" || rel == ".hg" || rel == ".build"; }

bool skipFile(const packWalk& w, const std::string& rel) {
    std::string lower = asciiLower(rel);
    if (endsWith(lower, ".zip") || endsWith(lower, ".part")) return true;  // earlier archives, the one being written
    if (rel == w.ExeRel || rel == w.CheckerRel || isStoreWorkFile(baseName(rel))) return true;
    return lower == ".ds_store" || lower == "thumbs.db";
}

// Depth first, each folder's names in byte order; links and other non-regular files are left out.
Status walkFolder(packWalk& w, const std::string& abs, const std::string& rel) {
    auto listed = folderNames(abs);
    if (!listed) return std::unexpected(listed.error());
    std::vector<std::string>& names = *listed;
    std::sort(names.begin(), names.end());
    for (const auto& n : names) {
        std::string childAbs = joinPath(abs, n), childRel = rel.empty() ? n : rel + "/" + n;
        struct stat st;
        // lstat sees a link as a link, so the walk neither enters linked folders nor packs linked
        // files.
        if (lstat(childAbs.c_str(), &st) != 0) return failErrno("lstat", childAbs, errno);
        if (S_ISDIR(st.st_mode)) {
            if (skipFolder(childRel)) continue;
            if (auto r = walkFolder(w, childAbs, childRel); !r) return r;
            continue;
        }
        if (!S_ISREG(st.st_mode) || skipFile(w, childRel)) continue;
        // The bytes are read when the archive is finished; an unreadable file stops the walk here already.
        int fd = open(childAbs.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return failErrno("open", childAbs, errno);
        close(fd);
        if (auto r = w.Out.addFile(childRel, childAbs); !r) return r;
        // Counts files only; a project of empty folders leaves it at zero, and the export then
        // fails.
        w.Packed++;
    }
    return {};
}

bool hasZipExt(const std::string& path) {
    size_t dot = path.rfind('.');
    size_t sep = path.rfind('/');
    // A dot before the last slash belongs to a folder: "/a.zip/b" has no extension.
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return false;
    return asciiLower(path.substr(dot)) == ".zip";
}

}  // namespace

Result<std::string> exportProjectArchive(const std::string& name, const std::string& dir, const std::string& out) {
    if (!dirExists(dir)) return fail(sfmt(tr("项目目录不存在: %s"), dir));
    // The default target lies inside the folder being packed, which is why skipFile leaves out
    // ".zip" and ".part" files. Another extension is kept and extended: "out.tar" becomes
    // "out.tar.zip".
    std::string target = out.empty() ? joinPath(dir, sanitizeFileName(name) + ".zip") : out;
    if (!hasZipExt(target)) target += ".zip";
    if (dirExists(target)) return fail(sfmt(tr("导出路径是个目录: %s"), target));
    if (auto r = makeDirs(dirName(target)); !r) return fail(sfmt(tr("创建导出目录失败: %v"), r.error()));

    std::string part = target + ".part";
    int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(sfmt(tr("创建压缩包失败: %v"), osErrorText("open", part, errno)));
    close(fd);
    auto writer = zipWriter::create(part);
    if (!writer) {
        (void)removeFileIfExists(part);
        return fail(sfmt(tr("创建压缩包失败: %v"), writer.error()));
    }

    project p{name, dir};
    packWalk w{**writer, relOfDir(dir, exePath(p)), relOfDir(dir, checkerExePath(p))};
    Status walked = walkFolder(w, dir, "");
    if (walked && w.Packed == 0) {
        writer->reset();  // nothing added: the partial file is simply dropped
        (void)removeFileIfExists(part);
        return fail(tr("这个项目没有可打包的文件"));
    }
    // After a failed walk the archive is not finished, and the walk's own error is the one
    // reported.
    Status closed = walked ? (*writer)->close() : walked;
    // The writer is released before its file is removed or moved.
    writer->reset();
    if (!closed) {
        (void)removeFileIfExists(part);
        return fail(sfmt(tr("打包失败: %v"), closed.error()));
    }
    // Until this point an older archive at the target is untouched, so a failed export does not
    // cost the user the previous one.
    if (auto r = replaceWithFile(part, target); !r) return fail(sfmt(tr("写入压缩包失败: %v"), r.error()));
    return target;
}

}  // namespace mrw
