/*
 * Runs programs for the tests and gives each test a temporary folder tree to work in. A sandbox
 * creates home and work folders under /tmp, resolves relative paths against work, and removes the
 * whole tree when destroyed. Both sandbox::run and runTraced fill in the working folder and HOME
 * and then hand over to runProgram, which forks, feeds standard input, collects both outputs and
 * returns them with the exit code.
 */
#include "support/run_mrw.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace mrwtest {

std::string mrwBinary() { return MRW_BIN; }

std::string tracer() {
    // Looked for once: the answer holds for the whole test run.
    static const std::string path = [] {
        // strace is also run once for real, since it may be installed where tracing is not
        // permitted. If either step fails the path is empty.
        auto found = runProgram("/bin/sh", {"-c", "command -v strace && strace -o /dev/null true"}, {.cwd = "/"});
        return found.code != 0 ? std::string() : found.out.substr(0, found.out.find('\n'));
    }();
    return path;
}

runResult runTraced(const sandbox& s, const std::vector<std::string>& traceArgs, const std::string& traceFile,
                    const std::vector<std::string>& args, const runOptions& given) {
    // -f follows child processes too, and -o keeps the trace out of the program's own standard
    // error.
    std::vector<std::string> words = {"-f"};
    words.insert(words.end(), traceArgs.begin(), traceArgs.end());
    words.insert(words.end(), {"-o", traceFile, mrwBinary()});
    words.insert(words.end(), args.begin(), args.end());
    runOptions opt = given;
    opt.cwd = opt.cwd.empty() ? s.work() : s.path(opt.cwd);
    if (!opt.env.count("HOME")) opt.env["HOME"] = s.home();
    // The leak check of AddressSanitizer does not work under ptrace, which strace uses. This
    // replaces any value the caller gave.
    opt.env["ASAN_OPTIONS"] = "detect_leaks=0";
    return runProgram(tracer(), words, opt);
}
std::string sourceDir() { return MRW_SOURCE_DIR; }

sandbox::sandbox() {
    // mkdtemp writes the final name over the X letters, so this must be a writable array.
    char tmpl[] = "/tmp/mrw-test-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
    home_ = root_ + "/home";
    work_ = root_ + "/work";
    std::filesystem::create_directories(home_);
    std::filesystem::create_directories(work_);
}

sandbox::~sandbox() {
    std::error_code ec;
    // A test may have taken rights away, and a folder without them cannot be emptied. Errors go
    // into ec, because a destructor must not throw.
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Changing permissions follows links, so links are skipped to leave their targets alone.
        // The iterator enters a folder only on the next increment, after its rights were restored.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(root_, ec);
}

std::string sandbox::path(const std::string& rel) const { return rel.starts_with("/") ? rel : work_ + "/" + rel; }

void sandbox::write(const std::string& rel, const std::string& content) const {
    std::string p = path(rel);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << content;
}

// A file that cannot be opened reads as an empty string; exists() tells the two apart.
std::string sandbox::read(const std::string& rel) const {
    std::ifstream f(path(rel), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool sandbox::exists(const std::string& rel) const {
    struct stat st;
    // lstat looks at the link itself, so a dangling link counts as existing.
    return lstat(path(rel).c_str(), &st) == 0;
}

void sandbox::mkdir(const std::string& rel) const { std::filesystem::create_directories(path(rel)); }

runResult sandbox::run(const std::vector<std::string>& args, const runOptions& given) const {
    runOptions opt = given;
    if (opt.cwd.empty()) opt.cwd = work_;
    else opt.cwd = path(opt.cwd);
    if (!opt.env.count("HOME")) opt.env["HOME"] = home_;
    return runProgram(mrwBinary(), args, opt);
}

runResult runProgram(const std::string& exe, const std::vector<std::string>& args, const runOptions& opt) {
    int outPipe[2], errPipe[2], inPipe[2];
    int ptyMaster = -1, ptySlave = -1;
    // Close-on-exec matters for the child's copy of the input pipe's write end: if it stayed open,
    // the program would not see the end of its input.
    if (pipe2(errPipe, O_CLOEXEC) || pipe2(inPipe, O_CLOEXEC)) throw std::runtime_error("pipe failed");
    if (opt.stdoutTty) {
        if (openpty(&ptyMaster, &ptySlave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
        outPipe[0] = ptyMaster;
        outPipe[1] = ptySlave;
    } else if (pipe2(outPipe, O_CLOEXEC)) {
        throw std::runtime_error("pipe failed");
    }

    std::map<std::string, std::string> env;
    for (char** e = environ; *e; e++) {
        std::string kv = *e;
        size_t eq = kv.find('=');
        if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    // Removed before the caller's values are applied, so the program sees this variable only if
    // the test sets it.
    env.erase("MRW_TOKEN");
    for (const auto& [k, v] : opt.env) {
        // This one-byte value is a marker for removing the variable, as opposed to setting it to
        // an empty string.
        if (v == "\x01") env.erase(k);
        else env[k] = v;
    }
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    // The pointers refer into envStrings, so they are taken only once it is complete; growing it
    // later could move the strings.
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvStrings{opt.argv0.empty() ? exe : opt.argv0};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::string started = exe;
    if (opt.noNamespaces) {
        // A user namespace of its own whose limit of further namespaces is 0.
        started = "/usr/bin/unshare";
        argvStrings.insert(argvStrings.begin(),
                           {"unshare", "--user", "--map-root-user", "sh", "-c",
                            "echo 0 > /proc/sys/user/max_user_namespaces && exec \"$0\" \"$@\"", exe});
        // The seven inserted words fill indexes 0 to 6, so index 7 is the old argv[0]. Without it,
        // sh gets exe as $0 and the remaining words as "$@".
        argvStrings.erase(argvStrings.begin() + 7);
    }
    std::vector<char*> argv;
    for (auto& s : argvStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        // Only a session leader without a terminal can take one as its controlling terminal, so
        // this comes before TIOCSCTTY.
        if (opt.stdoutTty) setsid();
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        if (opt.stdoutTty) ioctl(1, TIOCSCTTY, 0);
        if (chdir(opt.cwd.c_str()) != 0) _exit(127);
        execve(started.c_str(), argv.data(), envp.data());
        // _exit skips the exit handlers and buffered output copied from the test process.
        _exit(127);
    }
    close(inPipe[0]);
    // While the parent held a write end, reading the output would not reach its end.
    close(outPipe[1]);
    close(errPipe[1]);
    // Feed standard input, then close it.
    signal(SIGPIPE, SIG_IGN);
    size_t off = 0;
    // With a blocking write, a large input could leave both sides stuck, the program waiting for
    // its output to be read.
    fcntl(inPipe[1], F_SETFL, O_NONBLOCK);

    runResult r;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(opt.timeoutMs);
    bool outOpen = true, errOpen = true, inOpen = true;
    if (opt.input.empty()) {
        close(inPipe[1]);
        inOpen = false;
    }
    while (outOpen || errOpen) {
        pollfd fds[3];
        int n = 0;
        int iOut = -1, iErr = -1, iIn = -1;
        if (outOpen) { fds[n] = {outPipe[0], POLLIN, 0}; iOut = n++; }
        if (errOpen) { fds[n] = {errPipe[0], POLLIN, 0}; iErr = n++; }
        if (inOpen) { fds[n] = {inPipe[1], POLLOUT, 0}; iIn = n++; }
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        deadline - std::chrono::steady_clock::now()).count());
        // On a timeout or stop request the output read so far is kept, and the kill shows up as
        // code 137, which is 128 + 9.
        if (left <= 0 || (opt.stopWhen && opt.stopWhen(pid))) {
            kill(pid, SIGKILL);
            break;
        }
        // With a stop condition the wait is at most 10 ms, so the condition is checked again even
        // if the program prints nothing.
        if (poll(fds, n, opt.stopWhen ? std::min(left, 10) : left) < 0) continue;
        char buf[65536];
        auto drain = [&](int idx, int fd, std::string& dst, bool& open) {
            // A hang-up is read as well, since data may still be waiting. A read error also ends
            // the stream, which is how a terminal reports that its other side has closed.
            if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
            ssize_t k = read(fd, buf, sizeof buf);
            if (k > 0) dst.append(buf, static_cast<size_t>(k));
            else open = false;
        };
        drain(iOut, outPipe[0], r.out, outOpen);
        drain(iErr, errPipe[0], r.err, errOpen);
        if (iIn >= 0 && (fds[iIn].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t k = write(inPipe[1], opt.input.data() + off, opt.input.size() - off);
            if (k > 0) off += static_cast<size_t>(k);
            // A failed write drops the rest of the input and closes the pipe.
            if (k < 0 || off == opt.input.size()) {
                close(inPipe[1]);
                inOpen = false;
            }
        }
    }
    if (inOpen) close(inPipe[1]);
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

}  // namespace mrwtest
