#include "base/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "base/paths.hpp"

namespace mrw {

Result<std::string> readFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failErrno("open", path, errno);
    std::string data;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        return failErrno("read", path, EISDIR);
    }
    if (st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            close(fd);
            return failErrno("read", path, e);
        }
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return data;
}

static Status writeAll(int fd, const std::string& bytes, const std::string& path) {
    size_t off = 0;
    while (off < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + off, bytes.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failErrno("write", path, errno);
        }
        off += static_cast<size_t>(n);
    }
    return {};
}

Status writeFile(const std::string& path, const std::string& bytes, unsigned mode) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return failErrno("open", path, errno);
    auto st = writeAll(fd, bytes, path);
    if (close(fd) != 0 && st) return failErrno("close", path, errno);
    return st;
}

std::string resolveLinks(const std::string& path) {
    std::string p = path;
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        ssize_t n = readlink(p.c_str(), target.data(), target.size());
        if (n < 0) return p;
        target.resize(static_cast<size_t>(n));
        p = isAbsPath(target) ? target : joinPath(dirName(p), target);
    }
    return p;
}

Status writeFileAtomic(const std::string& path, const std::string& bytes, unsigned mode) {
    static std::atomic<unsigned> counter{0};
    std::string target = resolveLinks(path);
    std::string tmp = joinPath(dirName(target), "." + baseName(target) + ".tmp-" + std::to_string(getpid()) + "-" +
                                                    std::to_string(counter++));
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return failErrno("open", tmp, errno);
    struct stat old;
    if (stat(target.c_str(), &old) == 0) fchmod(fd, old.st_mode & 07777);  // a replaced file keeps its mode
    auto st = writeAll(fd, bytes, tmp);
    if (close(fd) != 0 && st) st = failErrno("close", tmp, errno);
    if (st && rename(tmp.c_str(), target.c_str()) != 0) st = failErrno("rename", target, errno);
    if (!st) unlink(tmp.c_str());
    return st;
}

Status makeDirs(const std::string& path) {
    if (path.empty()) return {};
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {};
        return failErrno("mkdir", path, ENOTDIR);
    }
    std::string parent = dirName(path);
    if (parent != path && parent != "." && parent != "/") {
        auto r = makeDirs(parent);
        if (!r) return r;
    }
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return failErrno("mkdir", path, errno);
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return failErrno("mkdir", path, ENOTDIR);
    return {};
}

}  // namespace mrw
