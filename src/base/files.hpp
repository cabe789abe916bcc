#pragma once
// Whole-file reads and writes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace mrw {

// Reads a regular file whole. Anything else (a FIFO, a device, a folder) is an error and is opened
// without waiting for a writer; a file larger than cap bytes is an error too.
Result<std::string> readFile(const std::string& path, size_t cap = SIZE_MAX);
// Settings, the registry and the sample index are never larger than this.
constexpr size_t storeFileCap = size_t{8} << 20;
// True for an existing regular file (links followed).
bool regularFileExists(const std::string& path);
// The first max bytes of a regular file, or all of a shorter one.
Result<std::string> readFileHead(const std::string& path, size_t max);
// Writes all bytes to an open descriptor, going on after interruptions and short writes; path names the
// file in the error.
Status writeAllBytes(int fd, std::string_view bytes, const std::string& path);
// Creates or truncates path with the given mode and writes all bytes.
Status writeFile(const std::string& path, const std::string& bytes, unsigned mode = 0644);
// The one way a stored file is replaced: the complete file tmp (beside target) is synced to the disk,
// renamed over target, and the folder is synced, so neither a reader nor a power cut ever finds a
// half-written or empty target. tmp is removed when a step fails.
Status replaceWithFile(const std::string& tmp, const std::string& target);
// Writes bytes to a temporary file beside the target, then replaceWithFile. When the target is a
// symbolic link, the file it points to is the one replaced; a replaced file keeps its mode.
Status writeFileAtomic(const std::string& path, const std::string& bytes, unsigned mode = 0644);
// The same for a file handed over in pieces: fill passes each piece to the sink as it is made, so the
// whole file is never held in memory. The first failed write is the error.
using byteSink = std::function<void(std::string_view)>;
Status writeFileAtomicWith(const std::string& path, unsigned mode, const std::function<void(const byteSink&)>& fill);

// A replacement of target written ahead, in pieces, into an unnamed file beside it (nothing is left if
// the process ends first); commit() then puts it in target's place as replaceWithFile does. open fails
// where the file system has no unnamed files. A replaced file keeps its mode.
class pendingReplace {
public:
    static Result<pendingReplace> open(const std::string& target, unsigned mode = 0644);
    pendingReplace(pendingReplace&& other) noexcept;
    pendingReplace& operator=(pendingReplace&&) = delete;
    ~pendingReplace();
    Status write(std::string_view bytes);
    // Sends what was written so far to the disk, so that commit has little left to sync.
    Status syncSoFar();
    // Once only: afterwards the file is target, or (on an error) gone.
    Status commit();

private:
    pendingReplace(int fd, std::string target) : fd_(fd), target_(std::move(target)) {}
    int fd_ = -1;
    std::string target_;
};

// What tells one state of a file from another: its device, inode, size, and change and modification
// times. As stored files are replaced whole, an equal stamp means the same unchanged file.
struct fileStamp {
    uint64_t Dev = 0, Ino = 0, Size = 0;
    int64_t ModSec = 0, ModNsec = 0, ChangeSec = 0, ChangeNsec = 0;
    bool operator==(const fileStamp&) const = default;
};
// nullopt when there is no file at path (or it cannot be looked at). Links are followed.
std::optional<fileStamp> stampOf(const std::string& path);

// Where the lock file of a store lies, never among the user's own files: ".<name>.lock" beside a store
// of a project's .mrw folder or of the profile folder; under the profile's "locks" folder, named after
// the store's full path, for every other store (a project's older "<code>.ini" settings, a contest's
// files and its build folder). Without a profile folder: beside the store.
std::string storeLockPath(const std::string& store);
// ".<name>.lock" beside the store, where earlier versions kept every lock.
std::string legacyStoreLockPath(const std::string& store);

// An advisory lock (flock) on the store's lock file (storeLockPath), for one read-change-write: writers
// of one store take turns, across processes and threads, while readers need none (a store is always
// replaced whole by rename). The store's folder must exist; the lock's folder is made when missing. A
// lock file that an earlier version left beside the store is locked as well, so that a running earlier
// version takes turns too; none is ever made there. A thread that already holds the lock of a store
// takes it again for free.
class storeLock {
public:
    static Result<storeLock> take(const std::string& store);
    // take, but waiting only while stop says no (asked every 50 ms); nullopt when it said yes first.
    static Result<std::optional<storeLock>> takeUnless(const std::string& store, const std::function<bool()>& stop);
    storeLock(storeLock&& other) noexcept;
    storeLock& operator=(storeLock&&) = delete;
    ~storeLock();

private:
    storeLock(int fd, std::string key, int legacyFd = -1) : fd_(fd), legacyFd_(legacyFd), key_(std::move(key)) {}
    int fd_ = -1;        // -1: taken again by its holder, or moved from
    int legacyFd_ = -1;  // the lock file beside the store an earlier version made, when there is one
    std::string key_;
};
// True for the base name of a store's lock file or of a replacement still being written: working
// files that archives and copies leave out.
bool isStoreWorkFile(const std::string& name);
// Runs change (returning a Status or a Result) while holding the store's lock.
template <class F>
auto withStoreLock(const std::string& store, F&& change) -> decltype(change()) {
    auto lock = storeLock::take(store);
    if (!lock) return std::unexpected(lock.error());
    return change();
}
// Refuses to write path when a name on its way below root (path itself included) is a symbolic link:
// the files of a project folder are never written through one. root itself may be a link.
Status refuseLinksBelow(const std::string& root, const std::string& path);
// Creates a folder and its missing parents with mode 0755.
Status makeDirs(const std::string& path);
// The names in a folder but "." and "..", in the order the system lists them.
Result<std::vector<std::string>> folderNames(const std::string& path);
// The same for a folder already open as fd (fd stays open); path names it in errors.
Result<std::vector<std::string>> folderNamesAt(int fd, const std::string& path);
// Follows symbolic links to the path of the file finally named (which may not exist yet).
std::string resolveLinks(const std::string& path);
// Deletes a file or a folder with everything in it. Never follows a symbolic link: a link, at the top or
// anywhere inside, is removed as a link and what it points to stays. A path that does not exist is no
// error. makeWritable first gives the owner full access to each folder (trees a judged program chmod-ed).
Status removeTreeNoFollow(const std::string& path, bool makeWritable = false);

bool fileExists(const std::string& path);
bool dirExists(const std::string& path);
// Copies the bytes of one file, creating the destination's folders; a partial destination stays on failure.
// Copies everything from the read position of in to out (from and to name them in errors).
Status copyBytes(int in, int out, const std::string& from, const std::string& to);
Status copyFile(const std::string& src, const std::string& dst, unsigned mode = 0666);
// Copies one file to a temporary name beside dst, gives it the mode and replaceWithFile's it over dst.
Status copyFileAtomic(const std::string& src, const std::string& dst, unsigned mode);
// One safe file or folder name: the nine characters Windows forbids become "_", dots and blanks at
// both ends go; "unnamed" when nothing is left.
std::string sanitizeFileName(const std::string& name);
// The normalised relative path of a zip entry; nullopt for a name that could escape its folder.
std::optional<std::string> archiveEntryPath(const std::string& name);
// Deletes a file; one that does not exist is no error.
Status removeFileIfExists(const std::string& path);

}  // namespace mrw
