/*
 * Reads a file below a folder in two opens: an O_PATH probe gives type, size and identity, then a
 * real open must show the same device and inode before any byte is read. Both opens resolve the
 * name through openInside, which tries openat2 and walks the path name by name when the kernel
 * answers ENOSYS.
 */
#include "platform/beneath.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "base/text.hpp"

namespace mrw::platform {

namespace {

struct fdHold {
    int fd = -1;
    ~fdHold() {
        if (fd >= 0) close(fd);
    }
};

// openat2 with RESOLVE_BENEATH: no "..", absolute path or link leads out of dirfd.
int openBeneath2(int dirfd, const std::string& rel, int flags) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    // Magic links, as in /proc/self/fd, jump straight to an object without walking a path, so they
    // are refused as well.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (;;) {
        long fd = syscall(SYS_openat2, dirfd, rel.c_str(), &how, sizeof how);
        if (fd >= 0 || errno != EINTR) return static_cast<int>(fd);
    }
}

// Where openat2 is missing: one name at a time, following no link at all.
int openByNames(int dirfd, const std::string& rel, int flags) {
    std::vector<std::string> names = splitString(rel, '/');
    // The walk closes each directory as it moves on; starting from a duplicate keeps the caller's
    // dirfd open.
    fdHold at{dup(dirfd)};
    if (at.fd < 0) return -1;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& n = names[i];
        if (n.empty() || n == ".") continue;
        if (n == "..") {
            errno = EXDEV;
            return -1;
        }
        bool last = i + 1 == names.size();
        // For "a/b.png", "a" must be a directory and "b.png" gets the caller's flags. With O_PATH,
        // a link in last place is opened as the link itself, which readFileBeneath then rejects as
        // not regular.
        int next = openat(at.fd, n.c_str(), (last ? flags : O_PATH | O_DIRECTORY) | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return -1;
        close(at.fd);
        at.fd = next;
    }
    int fd = at.fd;
    // Passes ownership to the caller; otherwise the destructor would close the descriptor being
    // returned.
    at.fd = -1;
    return fd;
}

int openInside(int dirfd, const std::string& rel, int flags) {
    int fd = openBeneath2(dirfd, rel, flags);
    if (fd < 0 && errno == ENOSYS) fd = openByNames(dirfd, rel, flags);
    return fd;
}

}  // namespace

Result<std::string> readFileBeneath(const std::string& folder, const std::string& rel, size_t cap) {
    std::string path = folder + "/" + rel;
    if (rel.empty() || rel[0] == '/') return failErrno("open", path, EXDEV);
    fdHold dir{open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0) return failErrno("open", folder, errno);
    // First a handle that opens nothing, only to look at what the name is.
    struct stat seen;
    {
        fdHold probe{openInside(dir.fd, rel, O_PATH)};
        if (probe.fd < 0) return failErrno("open", path, errno);
        if (fstat(probe.fd, &seen) != 0) return failErrno("stat", path, errno);
    }
    if (!S_ISREG(seen.st_mode)) return fail("read " + path + ": not a regular file");
    if (static_cast<uint64_t>(seen.st_size) > cap) return failErrno("read", path, EFBIG);
    // The name may have come to mean a FIFO or terminal since the probe: O_NONBLOCK keeps the open
    // from waiting, O_NOCTTY from gaining a controlling terminal.
    fdHold f{openInside(dir.fd, rel, O_RDONLY | O_NONBLOCK | O_NOCTTY)};
    if (f.fd < 0) return failErrno("open", path, errno);
    struct stat st;
    if (fstat(f.fd, &st) != 0) return failErrno("stat", path, errno);
    // Swapped for something else between the two looks.
    if (!S_ISREG(st.st_mode) || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino)
        return fail("read " + path + ": not a regular file");
    if (static_cast<uint64_t>(st.st_size) > cap) return failErrno("read", path, EFBIG);
    std::string data;
    data.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        // O_NONBLOCK stays: a regular-looking file that would wait (/proc/kmsg) answers EAGAIN instead.
        ssize_t n = read(f.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failErrno("read", path, errno);
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
        // st_size is only a hint, since a file can grow while it is read, so the cap is applied
        // again to the bytes received.
        if (data.size() > cap) return failErrno("read", path, EFBIG);
    }
    return data;
}

}  // namespace mrw::platform
