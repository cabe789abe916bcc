/*
 * Each job runs on a detached thread and is counted under jobsMu, so waitJobs and shutdownJobs can
 * sleep on jobsDone until the count reaches zero. The closing flag is atomic, so jobs can poll it
 * without that mutex. Program locks are separate: a set of folder keys under locksMu, where an
 * entry lasts as long as the programLock made for it.
 */
#include "gui/kit/jobs.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "base/i18n.hpp"
#include "base/paths.hpp"

namespace mrw {

namespace {

std::mutex jobsMu;
std::condition_variable jobsDone;
size_t jobCount = 0;
std::atomic<bool> closing{false};
std::optional<std::chrono::steady_clock::time_point> closingSince;  // under jobsMu

std::mutex locksMu;
std::set<std::string> lockedDirs;

std::string lockKey(const std::string& dir) {
    auto abs = absPath(dir);
    return abs ? *abs : cleanPath(dir);
}

}  // namespace

void startJob(std::function<void()> fn) {
    {
        // Counted before the thread exists, so a wait begun right after startJob returns already
        // sees this job.
        std::lock_guard lock(jobsMu);
        jobCount++;
    }
    std::thread([fn = std::move(fn)]() mutable {
        {
            // Destroyed before the job counts as ended: what it captured goes with it.
            std::function<void()> f = std::move(fn);
            if (f) f();
        }
        std::lock_guard lock(jobsMu);
        jobCount--;
        // Notified with the mutex held: a waiter can't see zero and go on before this call is
        // over.
        jobsDone.notify_all();
    }).detach();
}

size_t runningJobs() {
    std::lock_guard lock(jobsMu);
    return jobCount;
}

bool waitJobs(std::chrono::milliseconds timeout) {
    std::unique_lock lock(jobsMu);
    return jobsDone.wait_for(lock, timeout, [] { return jobCount == 0; });
}

bool windowClosing() { return closing.load(); }

std::function<bool()> closingStop() {
    return [] { return closing.load(); };
}

bool shutdownJobs(std::chrono::milliseconds timeout) {
    std::unique_lock lock(jobsMu);
    closing.store(true);
    if (!closingSince) closingSince = std::chrono::steady_clock::now();
    // With a timeout of 5 s, a second call 3 s after the first waits at most 2 s more.
    return jobsDone.wait_until(lock, *closingSince + timeout, [] { return jobCount == 0; });
}

void resetWindowClosing() {
    std::lock_guard lock(jobsMu);
    closing.store(false);
    closingSince.reset();
}

programLock::programLock(std::string k) : key(std::move(k)) {}

programLock::~programLock() {
    std::lock_guard lock(locksMu);
    lockedDirs.erase(key);
}

std::shared_ptr<programLock> tryLockProgram(const std::string& dir) {
    std::string key = lockKey(dir);
    std::lock_guard lock(locksMu);
    if (!lockedDirs.insert(key).second) return nullptr;
    // make_shared could not reach the private constructor, hence the plain new.
    return std::shared_ptr<programLock>(new programLock(key));
}

std::string programBusyText() { return tr("该项目的程序正被另一项任务使用，请稍后再试"); }

}  // namespace mrw
