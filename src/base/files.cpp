/*
 * Reads, writes, locks, copies and removes files through POSIX calls, and hands a failed call's
 * errno back as an Error value. Atomic writes end in one path: a finished temporary beside the
 * target is synced, renamed over it, and the folder is synced after. Temporaries carry the
 * writer's process id, which lets a later writer clear those of dead processes. Store locks are
 * flock locks on separate files, with a per-thread list of held paths so that nested takes do not
 * block. Tree removal works through folder descriptors and does not follow links inside the tree.
 */
#include "base/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"

namespace mrw {

namespace {

// Reads a regular file (anything else is an error, opened without waiting for a writer): the whole of it
// when cut is false, failing when it holds more than cap bytes; else its first cap bytes.
Result<std::string> readRegular(const std::string& path, size_t cap, bool cut) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return failErrno("open", path, errno);
    struct fdCloser {
        int fd;
        ~fdCloser() { close(fd); }
    } closer{fd};
    struct stat st;
    if (fstat(fd, &st) != 0) return failErrno("read", path, errno);
    // Opening a folder read-only succeeds, so it is told apart here and gets the system's own
    // wording.
    if (S_ISDIR(st.st_mode)) return failErrno("read", path, EISDIR);
    // Worded as the system's own texts are (and never through tr, which reads a settings file itself).
    if (!S_ISREG(st.st_mode)) return fail("read " + path + ": not a regular file");
    if (!cut && static_cast<uint64_t>(st.st_size) > cap) return failErrno("read", path, EFBIG);
    // Non-blocking mode was needed for the open alone; the file is known to be regular now.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::string data;
    // The size is only a hint for the reservation. The loop reads to the end of the file or the
    // cap, whatever fstat said.
    if (st.st_size > 0) data.reserve(std::min(static_cast<size_t>(st.st_size), cap));
    char buf[65536];
    for (;;) {
        size_t want = sizeof buf;
        // With a cap of 100000 and full reads, this asks for 65536 bytes, then 34464, then 0,
        // which ends the loop.
        if (cut) want = std::min(want, cap - data.size());
        if (want == 0) break;
        ssize_t n = read(fd, buf, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failErrno("read", path, errno);
        }
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
        if (!cut && data.size() > cap) return failErrno("read", path, EFBIG);  // it grew while being read
    }
    return data;
}

}  // namespace

Result<std::string> readFile(const std::string& path, size_t cap) { return readRegular(path, cap, false); }

// A longer file is not an error here: the result is cut at max bytes without notice.
Result<std::string> readFileHead(const std::string& path, size_t max) { return readRegular(path, max, true); }

// Follows links, so a link to a regular file counts and a dangling one does not.
bool regularFileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// One write may take only part of the bytes, so the view is shortened by what was taken until it
// is empty. On failure the bytes already written stay in the file.
Status writeAllBytes(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failErrno("write", path, errno);
        // No progress without an error would otherwise loop forever.
        if (n == 0) return failErrno("write", path, EIO);
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

// Truncates the file in place, so a failure can leave it partly written; writeFileAtomic keeps the
// old content until the new is complete.
Status writeFile(const std::string& path, const std::string& bytes, unsigned mode) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return failErrno("open", path, errno);
    auto st = writeAllBytes(fd, bytes, path);
    // A close error counts only when the writing succeeded, so the first failure is the one
    // reported.
    if (close(fd) != 0 && st) return failErrno("close", path, errno);
    return st;
}

// Follows links at the last name of the path, so that a replacement lands on the file and the link
// itself survives. A dangling link yields the path it points to, where the file can then be
// created. After 40 hops, as in a loop of links, the path reached so far is returned.
std::string resolveLinks(const std::string& path) {
    std::string p = path;
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        // Some links report size 0, so 4096 bytes are allowed for those.
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        ssize_t n = readlink(p.c_str(), target.data(), target.size());
        if (n < 0) return p;
        target.resize(static_cast<size_t>(n));
        // A relative target counts from the link's own folder: /a/cur pointing to v2/x becomes
        // /a/v2/x.
        p = isAbsPath(target) ? target : joinPath(dirName(p), target);
    }
    return p;
}

namespace {

int openFolder(const std::string& path) { return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// A replacement keeps the mode of the file it replaces.
void keepModeOf(int fd, const std::string& target) {
    struct stat old;
    // When there is no old file, the new one keeps the mode it was created with.
    if (stat(target.c_str(), &old) == 0) fchmod(fd, old.st_mode & 07777);
}

// The writer's process id in the name of one of target's temporaries (".<target>.tmp-<pid>-<n>"), or 0
// for any other name.
pid_t tempWriter(std::string_view name, std::string_view prefix) {
    // With the prefix ".a.txt.tmp-", the name ".a.txt.tmp-512-3" gives 512, while ".a.txt.tmp-512"
    // has no second number and gives 0.
    if (!startsWith(name, prefix)) return 0;
    std::string_view rest = name.substr(prefix.size());
    size_t dash = rest.find('-');
    auto digits = [](std::string_view d) {
        // Ten digits at most keep stoll from overflowing; the range check below rejects values
        // such as 9999999999.
        return !d.empty() && d.size() <= 10 && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (dash == std::string_view::npos || !digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1))) return 0;
    long long pid = std::stoll(std::string(rest.substr(0, dash)));
    return pid > 0 && pid <= INT32_MAX ? static_cast<pid_t>(pid) : 0;
}

// Removes the temporaries of target whose writer no longer runs (it was killed before its rename). Only
// what is proven stale goes: a file named for a running process, whichever it is, stays.
void removeStaleTemps(const std::string& target) {
    std::string dir = dirName(target);
    int fd = openFolder(dir);
    if (fd < 0) return;
    std::string prefix = "." + baseName(target) + ".tmp-";
    if (auto names = folderNamesAt(fd, dir)) {
        for (const auto& n : *names) {
            pid_t pid = tempWriter(n, prefix);
            // This process's own temporaries may be in use by another thread.
            if (pid == 0 || pid == getpid()) continue;
            // Signal 0 only asks whether the process exists. EPERM means it does, under another
            // user, so only ESRCH allows the removal.
            if (kill(pid, 0) != 0 && errno == ESRCH) unlinkat(fd, n.c_str(), 0);
        }
    }
    close(fd);
}

// A unique name beside target for the file that will replace it; stale ones of earlier writers go first.
std::string tempBeside(const std::string& target) {
    // The process id separates processes and the counter separates calls within one, across
    // threads too.
    static std::atomic<unsigned> counter{0};
    removeStaleTemps(target);
    return joinPath(dirName(target), "." + baseName(target) + ".tmp-" + std::to_string(getpid()) + "-" +
                                         std::to_string(counter++));
}

}  // namespace

// Takes over tmp: it is renamed to target, or removed on failure. Both must be on one file system,
// since rename cannot cross to another; tempBeside ensures that by using the target's folder. The
// caller must have finished writing tmp.
Status replaceWithFile(const std::string& tmp, const std::string& target) {
    auto failed = [&](const char* op, const std::string& path, int err) {
        unlink(tmp.c_str());
        return failErrno(op, path, err);
    };
    int fd = open(tmp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return failed("open", tmp, errno);
    // fsync covers the file's data whichever descriptor wrote it. errno is saved before close can
    // change it.
    int synced = fsync(fd), err = errno;
    close(fd);
    // The content must be on the disk before the rename, or a crash could leave the target's name
    // on an incomplete file.
    if (synced != 0) return failed("sync", tmp, err);
    if (rename(tmp.c_str(), target.c_str()) != 0) return failed("rename", target, errno);
    // The rename itself reaches the disk with the folder's entry.
    if (int dir = openFolder(dirName(target)); dir >= 0) {
        // The new file is already in place, so a failure of this sync is not reported.
        fsync(dir);
        close(dir);
    }
    return {};
}

// Calls fill once with a sink that appends to the temporary. The target is untouched until fill
// has returned and the file has closed without error.
Status writeFileAtomicWith(const std::string& path, unsigned mode, const std::function<void(const byteSink&)>& fill) {
    std::string target = resolveLinks(path);
    std::string tmp = tempBeside(target);
    // O_EXCL refuses a name that already exists, links included, so no other file is overwritten.
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return failErrno("open", tmp, errno);
    keepModeOf(fd, target);
    Status st;
    // A long file is sent on to the disk while the rest is still being made, so that the sync before
    // the rename waits only for its end; that sync still reports every failure.
    constexpr off_t kickEvery = off_t{1} << 20;
    off_t written = 0, kicked = 0;
    fill([&](std::string_view bytes) {
        // After the first failure later pieces are dropped. fill is not told; the error is
        // returned once it ends.
        if (!st) return;
        st = writeAllBytes(fd, bytes, tmp);
        written += static_cast<off_t>(bytes.size());
        if (st && written - kicked >= kickEvery) {
            (void)sync_file_range(fd, kicked, written - kicked, SYNC_FILE_RANGE_WRITE);
            // With pieces of 600 KiB, the first stays below the 1 MiB step; the second brings 1200
            // KiB, which is started on its way, and counting resumes from there.
            kicked = written;
        }
    });
    if (close(fd) != 0 && st) st = failErrno("close", tmp, errno);
    if (!st) {
        unlink(tmp.c_str());
        return st;
    }
    return replaceWithFile(tmp, target);
}

Status writeFileAtomic(const std::string& path, const std::string& bytes, unsigned mode) {
    return writeFileAtomicWith(path, mode, [&](const byteSink& sink) { sink(bytes); });
}

// The file has no name until commit, so a process that dies earlier leaves nothing behind. It is
// opened in the target's folder because a hard link cannot cross file systems.
Result<pendingReplace> pendingReplace::open(const std::string& target, unsigned mode) {
    std::string resolved = resolveLinks(target);
    int fd = ::open(dirName(resolved).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0) return failErrno("open", resolved, errno);
    keepModeOf(fd, resolved);
    return pendingReplace(fd, resolved);
}

pendingReplace::pendingReplace(pendingReplace&& other) noexcept : fd_(other.fd_), target_(std::move(other.target_)) {
    // The moved-from object must not close the descriptor, which now belongs to the new one.
    other.fd_ = -1;
}

pendingReplace::~pendingReplace() {
    // Without a commit the unnamed file disappears with its last descriptor, and the target stays
    // as it was.
    if (fd_ >= 0) close(fd_);
}

Status pendingReplace::write(std::string_view bytes) {
    // The descriptor is gone after a commit or a move, so later calls fail with EBADF.
    if (fd_ < 0) return failErrno("write", target_, EBADF);
    return writeAllBytes(fd_, bytes, target_);
}

// Puts the bytes written so far on the disk, which leaves less for the sync inside commit.
Status pendingReplace::syncSoFar() {
    if (fd_ < 0) return failErrno("sync", target_, EBADF);
    if (fdatasync(fd_) != 0) return failErrno("sync", target_, errno);
    return {};
}

// Can be tried once: the descriptor is closed whether or not the link succeeds, and the written
// data is lost if it fails.
Status pendingReplace::commit() {
    if (fd_ < 0) return failErrno("write", target_, EBADF);
    // The unnamed file gets a temporary name beside target, then takes target's place as any
    // replacement does.
    std::string tmp = tempBeside(target_);
    std::string self = "/proc/self/fd/" + std::to_string(fd_);
    // linkat cannot replace an existing name, hence the temporary name and the rename.
    // AT_SYMLINK_FOLLOW makes it link the open file rather than the /proc entry.
    int linked = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tmp.c_str(), AT_SYMLINK_FOLLOW), err = errno;
    close(fd_);
    fd_ = -1;
    if (linked != 0) return failErrno("link", tmp, err);
    return replaceWithFile(tmp, target_);
}

// Two equal stamps suggest an unchanged file. A replacement shows as another inode, and the change
// time moves even when an edit sets the modification time back.
std::optional<fileStamp> stampOf(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    return fileStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                     static_cast<uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec,
                     st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

namespace {

// The lock paths this thread holds, so that a nested change of the same store does not wait for itself.
thread_local std::vector<std::string> heldLocks;

}  // namespace

Result<storeLock> storeLock::take(const std::string& store) {
    // Without a stop function the lock is waited for in the kernel, so a result that is not an
    // error holds a lock and can be unwrapped.
    auto lock = takeUnless(store, nullptr);
    if (!lock) return std::unexpected(lock.error());
    return std::move(**lock);
}

namespace {

// flock on fd, waiting only while stop says no: 0 when taken, else the errno (EWOULDBLOCK: stop said yes).
int lockExclusive(int fd, const std::function<bool()>& stop) {
    // With a stop function the lock is tried every 50 ms, and stop is asked only after a failed
    // try: a free lock is taken even if stop would say yes.
    while (flock(fd, stop ? LOCK_EX | LOCK_NB : LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK && !stop()) {
            usleep(50000);
            continue;
        }
        return errno;
    }
    return 0;
}

// A file system without locks: the change goes ahead as it did before locks were taken.
bool locksUnsupported(int e) { return e == ENOLCK || e == EOPNOTSUPP || e == EINVAL; }

}  // namespace

// Gives a lock, nullopt when stop ended the wait, or an error. A lock made with descriptor -1 owns
// nothing and releases nothing; it stands for a nested take or a file system without locks. The
// store's own lock is taken before the legacy one, and both are held until the object ends.
Result<std::optional<storeLock>> storeLock::takeUnless(const std::string& store, const std::function<bool()>& stop) {
    std::string path = storeLockPath(store);
    // flock belongs to an open file, so opening the path again would wait for this thread's own
    // first lock. The outer lock stays the owner.
    for (const auto& held : heldLocks)
        if (held == path) return storeLock(-1, std::string());
    // Only a lock kept outside the store's folder may need its folder made.
    if (std::string parent = dirName(path); parent != dirName(store))
        if (auto made = makeDirs(parent); !made) return std::unexpected(made.error());
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return failErrno("open", path, errno);
    if (int e = lockExclusive(fd, stop); e != 0) {
        close(fd);
        if (e == EWOULDBLOCK) return std::nullopt;
        if (locksUnsupported(e)) return storeLock(-1, std::string());
        return failErrno("lock", path, e);
    }
    int legacyFd = -1;
    if (std::string legacy = legacyStoreLockPath(store); legacy != path) {
        // Opened without O_CREAT: the second lock is taken only where its file already exists.
        legacyFd = open(legacy.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        struct stat st;
        if (legacyFd >= 0 && (fstat(legacyFd, &st) != 0 || !S_ISREG(st.st_mode))) {
            close(legacyFd);
            legacyFd = -1;
        }
        if (int e = legacyFd >= 0 ? lockExclusive(legacyFd, stop) : 0; e != 0) {
            // Failures other than stop leave just the first lock held, and the change goes on.
            close(legacyFd);
            legacyFd = -1;
            if (e == EWOULDBLOCK) {
                // Closing the descriptor gives up the first lock too, so a stopped wait holds
                // nothing.
                close(fd);
                return std::nullopt;
            }
        }
    }
    // The list is per thread, so a lock must end on the thread that took it, or its path would
    // stay listed here.
    heldLocks.push_back(path);
    return storeLock(fd, path, legacyFd);
}

// True for ".a.txt.lock" and ".a.txt.tmp-512-0", false for "a.lock", which lacks the leading dot.
bool isStoreWorkFile(const std::string& name) {
    return name.size() > 1 && name[0] == '.' && (endsWith(name, ".lock") || name.find(".tmp-") != std::string::npos);
}

storeLock::storeLock(storeLock&& other) noexcept
    : fd_(other.fd_), legacyFd_(other.legacyFd_), key_(std::move(other.key_)) {
    // With -1 in both, the moved-from object's destructor neither closes a file nor removes the
    // key.
    other.fd_ = -1;
    other.legacyFd_ = -1;
}

storeLock::~storeLock() {
    if (legacyFd_ >= 0) close(legacyFd_);
    if (fd_ < 0) return;
    std::erase(heldLocks, key_);
    // The lock file itself stays, so that later takers open the same file and exclude each other.
    close(fd_);  // releases the lock
}

// Checks each name below root down to path: for /p and /p/a/b these are /p/a and /p/a/b. The root
// itself may be a link, and a path outside it passes unchecked.
Status refuseLinksBelow(const std::string& root, const std::string& path) {
    std::string base = cleanPath(root), full = cleanPath(path);
    // The added slash keeps /proj2 from counting as below /proj.
    if (full == base || !startsWith(full, base == "/" ? base : base + "/")) return {};
    std::string at = base;
    for (const auto& part : splitString(full.substr(base.size() + (base == "/" ? 0 : 1)), '/')) {
        at = joinPath(at, part);
        struct stat st;
        if (lstat(at.c_str(), &st) != 0) return {};  // nothing further exists yet
        if (S_ISLNK(st.st_mode)) return fail(sfmt(tr("%s 是符号链接：项目里的文件不会通过链接写入"), at));
    }
    return {};
}

// Makes the missing parents first, by recursion, and succeeds when the folder already exists, also
// through a link.
Status makeDirs(const std::string& path) {
    if (path.empty()) return {};
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {};
        return failErrno("mkdir", path, ENOTDIR);
    }
    std::string parent = dirName(path);
    // The recursion ends at a path that is its own parent, at "." or at the root.
    if (parent != path && parent != "." && parent != "/") {
        auto r = makeDirs(parent);
        if (!r) return r;
    }
    // Another process may make the folder in between; EEXIST is accepted and the stat below
    // confirms that it is a folder.
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return failErrno("mkdir", path, errno);
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return failErrno("mkdir", path, ENOTDIR);
    return {};
}

namespace {
// Takes ownership of d and closes it on success and failure alike.
Result<std::vector<std::string>> readNames(DIR* d, const std::string& path) {
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on failure; only errno, cleared beforehand,
        // tells them apart.
        errno = 0;
        dirent* e = readdir(d);
        if (!e) break;
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(std::move(n));
    }
    int err = errno;
    closedir(d);
    if (err != 0) return failErrno("readdirent", path, err);
    return names;
}
}  // namespace

Result<std::vector<std::string>> folderNames(const std::string& path) {
    DIR* d = opendir(path.c_str());
    if (!d) return failErrno("open", path, errno);
    return readNames(d, path);
}

Result<std::vector<std::string>> folderNamesAt(int fd, const std::string& path) {
    // closedir closes the descriptor it was given, so a duplicate is handed over and the caller
    // keeps fd. The two share one reading position: a second listing through fd would start where
    // this one ended.
    int listFd = dup(fd);
    if (listFd < 0) return failErrno("open", path, errno);
    DIR* d = fdopendir(listFd);
    if (!d) {
        int e = errno;
        close(listFd);
        return failErrno("open", path, e);
    }
    return readNames(d, path);
}

namespace {

// Adds owner read, write and search to a folder, without following a link in its place.
void openUp(int dirfd, const char* name, const struct stat& st) {
    // Mode 0555 becomes 0755; the mask drops the file type bits. The result is ignored, as a
    // folder still closed fails at the next open.
    if ((st.st_mode & 0700) != 0700) fchmodat(dirfd, name, (st.st_mode | 0700) & 07777, AT_SYMLINK_NOFOLLOW);
}

// Declared ahead because the two functions call each other, one level of the tree at a time.
Status removeEntry(int dirfd, const std::string& name, const std::string& path, bool makeWritable);

// Removes everything inside the folder open as fd. Every step goes through the folder's descriptor, so a
// folder swapped for a link while this runs is never entered.
Status emptyFolder(int fd, const std::string& path, bool makeWritable) {
    // The names are all read before the first removal, so deleting does not disturb the listing.
    auto names = folderNamesAt(fd, path);
    if (!names) return std::unexpected(names.error());
    for (const auto& n : *names)
        if (auto r = removeEntry(fd, n, joinPath(path, n), makeWritable); !r) return r;
    return {};
}

// Removes one entry of the open folder dirfd, with its content if it is a folder. An entry that
// has vanished meanwhile counts as removed. path serves for messages only.
Status removeEntry(int dirfd, const std::string& name, const std::string& path, bool makeWritable) {
    struct stat st;
    if (fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Status{} : failErrno("remove", path, errno);
    if (S_ISDIR(st.st_mode)) {
        if (makeWritable) openUp(dirfd, name.c_str(), st);
        // O_NOFOLLOW makes the open fail if a link has taken the folder's place since the check
        // above.
        int sub = openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) {
            if (errno == ENOENT) return {};
            // Replaced by a link or a file since it was examined: removed as what it is now.
            if (errno != ELOOP && errno != ENOTDIR) return failErrno("open", path, errno);
        } else {
            // Each level keeps its descriptor open until its content is gone, so depth is bounded
            // by the descriptor limit.
            auto r = emptyFolder(sub, path, makeWritable);
            close(sub);
            if (!r) return r;
            if (unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return {};
            return failErrno("remove", path, errno);
        }
    }
    // Removes a link itself, not what it points to.
    if (unlinkat(dirfd, name.c_str(), 0) == 0 || errno == ENOENT) return {};
    return failErrno("remove", path, errno);
}

}  // namespace

Status removeTreeNoFollow(const std::string& path, bool makeWritable) {
    // The last name of the path, split off as the system reads it (no lexical cleaning, which would
    // change what "x/.." means when x is a link); never "/", "." or "..".
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    // "a/b//" gives the name b in a, "/x" gives x in "/", and a plain "x" is looked up in ".".
    size_t slash = p.rfind('/');
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    if (name.empty() || name == "/" || name == "." || name == "..") return failErrno("remove", path, EINVAL);
    // Links in the parent part are followed; only the last name and what lies below it are not.
    int dirfd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Without the parent folder there is nothing to remove.
    if (dirfd < 0) return errno == ENOENT ? Status{} : failErrno("open", parent, errno);
    auto r = removeEntry(dirfd, name, path, makeWritable);
    close(dirfd);
    return r;
}

// Anything but a folder counts, pipes and devices included, unlike regularFileExists.
bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool dirExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Status copyBytes(int in, int out, const std::string& from, const std::string& to) {
    // In the kernel where both files allow it, else through a buffer.
    for (;;) {
        // Null offsets advance both files' own positions, so the buffer loop below can carry on
        // where the kernel stopped.
        ssize_t n = copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
        if (n > 0) continue;
        if (n == 0) return {};
        if (errno == EINTR) continue;
        // These errors say that the kernel cannot copy between this pair, not that the data is
        // bad.
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF) break;
        return failErrno("copy", from, errno);
    }
    char buf[1 << 16];
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failErrno("read", from, errno);
        if (n == 0) return {};
        if (auto w = writeAllBytes(out, std::string_view(buf, static_cast<size_t>(n)), to); !w) return w;
    }
}

// Creates missing folders above dst and truncates an existing dst, whose mode then stays; mode
// applies to a new file, less the umask.
Status copyFile(const std::string& src, const std::string& dst, unsigned mode) {
    int in = open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return failErrno("open", src, errno);
    struct stat st;
    if (fstat(in, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(in);
        return failErrno("read", src, EISDIR);
    }
    if (auto r = makeDirs(dirName(dst)); !r) {
        close(in);
        return r;
    }
    int out = open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (out < 0) {
        // Saved because close may overwrite errno.
        int e = errno;
        close(in);
        return failErrno("open", dst, e);
    }
    Status copied = copyBytes(in, out, src, dst);
    close(in);
    if (close(out) != 0 && copied) return failErrno("close", dst, errno);
    return copied;
}

// Unlike writeFileAtomicWith, this does not resolve links: a link at dst is itself replaced, and
// the old file's mode is not kept.
Status copyFileAtomic(const std::string& src, const std::string& dst, unsigned mode) {
    std::string tmp = tempBeside(dst);
    Status st = copyFile(src, tmp, mode);
    // The umask may have reduced the mode at creation, such as 0666 to 0644 under 022; chmod sets
    // it in full.
    if (st && chmod(tmp.c_str(), mode) != 0) st = failErrno("chmod", tmp, errno);
    if (!st) {
        unlink(tmp.c_str());
        return st;
    }
    return replaceWithFile(tmp, dst);
}

// Turns separators and characters that Windows forbids into underscores: "a/b: c." becomes "a_b_
// c".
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
    s = trimChars(trimSpace(s), ". ");
    // A name of only dots and spaces, such as "..", is empty after trimming.
    return s.empty() ? "unnamed" : s;
}

// Gives the entry's relative path, an empty string for the archive's root itself, or nullopt for a
// path that is absolute, has a drive letter or climbs out.
std::optional<std::string> archiveEntryPath(const std::string& name) {
    std::string p = replaceAll(name, "\\", "/");
    if (startsWith(p, "./")) p = p.substr(2);
    // Cleaning comes before the checks, so that "a/../../x" shows up as "../x" and is refused.
    p = cleanPath(p);
    if (p == ".") return std::string();
    if (p[0] == '/' || p == ".." || startsWith(p, "../") || (p.size() >= 2 && p[1] == ':')) return std::nullopt;
    return p;
}

// A missing file counts as success; a link is removed, not its target.
Status removeFileIfExists(const std::string& path) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return failErrno("remove", path, errno);
    return {};
}

}  // namespace mrw
