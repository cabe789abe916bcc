/*
 * Runs a program and blocks until it ends, with SIGINT and SIGQUIT ignored in the caller for that
 * time. spawnForeground does the start and the wait and hands back the raw wait status;
 * runForeground turns that status into success or an error text. Signal actions belong to the
 * whole process, so calls must not overlap on two threads: one could save the other's ignored
 * state as the old one.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/fmt.hpp"
#include "platform/foreground.hpp"
#include "platform/process.hpp"

extern char** environ;

namespace mrw::platform {

Result<int> spawnForeground(const std::string& program, const std::vector<std::string>& args, const std::string& dir) {
    auto start = prepareStart(program, args);
    if (!start) return std::unexpected(start.error());
    const std::string& path = start->Path;
    std::vector<char*>& argv = start->Argv;

    // Like system(): the terminal's Ctrl+C goes to the program; mrw waits and reports how it ended.
    struct sigaction ignore{}, oldInt{}, oldQuit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // Ignored before the spawn, so that a Ctrl+C just after the start cannot end mrw before it
    // waits.
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    // An ignored signal stays ignored across an exec: without this set the program would inherit
    // the SIG_IGN installed above and not react to Ctrl+C.
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());

    pid_t pid = 0;
    int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // No early return from here on: success and failure must both reach the two calls that restore
    // the old signal actions.
    Result<int> result = 0;
    if (rc != 0) {
        result = failErrno("fork/exec", path, rc);
    } else {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Still encoded: an exit with 3 is 768 here (3 shifted left by 8), so callers must decode
        // it before comparing exit codes.
        result = status;
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    return result;
}

Status runForeground(const std::string& program, const std::vector<std::string>& args, const std::string& dir) {
    auto status = spawnForeground(program, args, dir);
    if (!status) return std::unexpected(status.error());
    // An empty text is what counts as success.
    std::string err = exitErrorText(*status);
    if (!err.empty()) return fail(err);
    return {};
}

}  // namespace mrw::platform
