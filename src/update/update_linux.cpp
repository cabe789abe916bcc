// The Linux side of self-update: where the program runs from, the package folder, and update.sh.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <thread>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "update/update.hpp"

extern char** environ;

namespace mrw {

namespace {

std::string realPathOr(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

bool below(const std::string& path, const std::string& folder) {
    return folder != "/" && !folder.empty() && startsWith(path, folder + "/");
}

// A development build runs from below the system temporary folder, or from a CMake build tree: some
// folder from its own up to the root holds CMakeCache.txt or is named CMakeFiles.
bool isDevelopmentBuild(const std::string& exe) {
    std::string tmp = updateTempDir();
    if (below(exe, tmp) || below(exe, realPathOr(tmp))) return true;
    for (std::string dir = dirName(exe);; dir = dirName(dir)) {
        if (baseName(dir) == "CMakeFiles" || fileExists(joinPath(dir, "CMakeCache.txt"))) return true;
        if (dir == "/" || dir == "." || dirName(dir) == dir) return false;
    }
}

}  // namespace

std::string updateTempDir() {
    std::string dir = activeUpdateConfig().TempDir;
    if (dir.empty()) {
        const char* env = getenv("TMPDIR");
        dir = env && isAbsPath(env) ? env : "/tmp";
    }
    return cleanPath(dir);
}

Result<updateExecutable> currentUpdateExecutable() {
    std::string path = activeUpdateConfig().Executable;
    if (path.empty()) {
        char buf[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0) return failErrno("readlink", "/proc/self/exe", errno);
        path.assign(buf, static_cast<size_t>(n));
    }
    auto abs = absPath(realPathOr(path));
    if (!abs) return failErrno("getcwd", path, errno);
    updateExecutable exe{*abs, baseName(*abs), dirName(*abs)};
    std::string lower = asciiLower(exe.Name);
    if (lower != "mrw" && lower != "mrw-gui") return fail(tr("当前程序不是发布版入口，无法在软件内更新。"));
    if (isDevelopmentBuild(exe.Path)) return fail(tr("当前运行的是开发构建，无法在软件内更新，请使用发布版。"));
    return exe;
}

Result<std::string> makeUpdatePackageFolder() {
    std::string tmpl = joinPath(updateTempDir(), "mrw-update-XXXXXX");
    if (!mkdtemp(tmpl.data())) return failErrno("mkdtemp", tmpl, errno);
    return tmpl;
}

std::string updateScriptText() {
    return R"(#!/bin/sh
# Marrow's update: waits until the program that started it has ended, puts each new executable in
# place (copied beside the old one, then renamed over it), starts the window again and removes the
# package. Arguments: the process id, the package folder, the install folder.
pid=$1
pkg=$2
dest=$3
cd "${HOME:-/}" 2>/dev/null || cd /
while kill -0 "$pid" 2>/dev/null; do
    sleep 1
done
for name in mrw mrw-gui mrw-run libmrw_gui.so; do
    [ -f "$pkg/$name" ] || continue
    tmp="$dest/.$name.update-$$"
    if ! { cp -f -- "$pkg/$name" "$tmp" && chmod 0755 -- "$tmp" && mv -f -- "$tmp" "$dest/$name"; }; then
        rm -f -- "$tmp"
    fi
done
if [ -x "$dest/mrw-gui" ]; then
    "$dest/mrw-gui" </dev/null >/dev/null 2>&1 &
elif [ -x "$dest/mrw" ]; then
    "$dest/mrw" gui </dev/null >/dev/null 2>&1 &
fi
rm -rf -- "$pkg"
)";
}

Status finishUpdateInstall(const std::string& installFolder, const std::string& packageFolder) {
    std::string script = joinPath(packageFolder, "update.sh");
    if (auto st = writeFile(script, updateScriptText(), 0644); !st) return st;
    int pid = activeUpdateConfig().ProcessID;
    std::string pidText = std::to_string(pid > 0 ? pid : static_cast<int>(getpid()));

    // Each value is one argument word: no command line is ever built from the paths.
    std::vector<std::string> words = {"/bin/sh", script, pidText, packageFolder, installFolder};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // Its own session, no terminal and none of this process's files: it outlives the window.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    for (int fd = 0; fd <= 2; fd++) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t child = -1;
    int rc = posix_spawn(&child, "/bin/sh", &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return fail("start update helper: " + osErrorText("posix_spawn", "/bin/sh", rc));
    // Reaped when it ends, should this process still be running then.
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
    return {};
}

}  // namespace mrw
