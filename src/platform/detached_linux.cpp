/*
 * Starts a program with posix_spawn in a new session and leaves a detached thread behind to
 * collect its exit status. prepareStart supplies the path and argument vector first; a failure
 * there or in the spawn returns before the counter moves, so detachedStartCount counts successful
 * starts only.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "base/fmt.hpp"
#include "platform/detached.hpp"
#include "platform/process.hpp"

extern char** environ;

namespace mrw::platform {

namespace {
std::atomic<long> started{0};
}  // namespace

long detachedStartCount() { return started.load(); }

Status startDetached(const std::string& program, const std::vector<std::string>& args, const std::string& dir) {
    auto start = prepareStart(program, args);
    if (!start) return std::unexpected(start.error());
    // Both names refer into start, which must therefore live until posix_spawn has returned.
    const std::string& path = start->Path;
    std::vector<char*>& argv = start->Argv;

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own session: the window's signals and terminal are not the program's.
    sigset_t none, defaults;
    sigemptyset(&none);
    // Blocked and ignored signals survive an exec, so the mask is emptied and the signals go back
    // to their default actions. The two sets count only because their flags are set below.
    sigfillset(&defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The window's own descriptors (terminals, pipes of running work) stay out of it.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());

    pid_t pid = 0;
    int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns the error number instead of setting errno, so rc is what gets reported.
    if (rc != 0) return failErrno("fork/exec", path, rc);
    started.fetch_add(1);
    // The thread copies pid because this function returns while it still waits. A wait interrupted
    // by a signal is repeated, or the child would stay uncollected.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

}  // namespace mrw::platform
