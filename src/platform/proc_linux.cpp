#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <expected>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "platform/process.hpp"
#include "platform/runner_protocol.hpp"

extern char** environ;

namespace mrw::platform {

namespace rp = runner;

namespace {

// The helper sockets of the runs under way, for killRunningJobs, stored as fd + 1. Lock-free so that a
// signal handler may read it.
constexpr int registrySize = 1024;
std::atomic<int> registry[registrySize];
std::atomic<int> killersActive{0};

int registerRun(int sock) {
    for (int i = 0; i < registrySize; i++) {
        int none = 0;
        if (registry[i].compare_exchange_strong(none, sock + 1)) return i;
    }
    return -1;
}

// Leaves the registry before the socket is reused or closed, so a kill never reaches another run.
void unregisterRun(int slot) {
    if (slot < 0) return;
    registry[slot].store(0);
    while (killersActive.load() > 0) sched_yield();
}

// Moves a descriptor out of the range 0-9, so the dup2 actions of a spawn can never clobber each other.
int lift(int fd) {
    if (fd < 0 || fd >= 10) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    return moved;
}

void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

const char* signalName(int sig) {
    static const char* const names[] = {
        nullptr, "hangup", "interrupt", "quit", "illegal instruction", "trace/breakpoint trap", "aborted",
        "bus error", "floating point exception", "killed", "user defined signal 1", "segmentation fault",
        "user defined signal 2", "broken pipe", "alarm clock", "terminated", "stack fault", "child exited",
        "continued", "stopped (signal)", "stopped", "stopped (tty input)", "stopped (tty output)",
        "urgent I/O condition", "CPU time limit exceeded", "file size limit exceeded", "virtual timer expired",
        "profiling timer expired", "window changed", "I/O possible", "power failure", "bad system call"};
    if (sig > 0 && sig < static_cast<int>(sizeof names / sizeof names[0])) return names[sig];
    return nullptr;
}

// Reads what a pipe holds now, a bounded amount so a fast writer cannot hold off a stop;
// false once it reached end-of-file.
bool drain(int fd, const outputSink& sink) {
    char buf[1 << 16];
    for (int chunks = 0; chunks < 16;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            if (sink) sink(std::string_view(buf, static_cast<size_t>(n)));
            chunks++;
            // Less than asked for: the pipe is empty now (its end, if it came, shows at the next wake).
            if (static_cast<size_t>(n) < sizeof buf) return true;
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN;
    }
    return true;
}

std::string stageOp(int stage) {
    switch (stage) {
        case rp::stageChdir: return "chdir";
        case rp::stageFork: return "fork";
        case rp::stageNamespace: return "unshare";
        case rp::stageMount: return "mount";
        case rp::stageConfine: return "seccomp";
        case rp::stageRequest:
        case rp::stageRetry: return "exec";
        default: return "exec";
    }
}

}  // namespace

std::string exitStatusText(long long code) {
    if (code >= 0 && code < 65536) return sfmt("exit status %d", code);
    return sfmt("exit status 0x%x", static_cast<unsigned long long>(code) & 0xffffffffull);
}

std::string exitErrorText(int st) {
    if (WIFEXITED(st)) return WEXITSTATUS(st) == 0 ? "" : exitStatusText(WEXITSTATUS(st));
    if (WIFSIGNALED(st)) {
        if (const char* name = signalName(WTERMSIG(st))) return std::string("signal: ") + name;
        return sfmt("signal: signal %d", WTERMSIG(st));
    }
    return sfmt("wait status %d", st);
}

long long exitCodeOf(int st) { return WIFEXITED(st) ? WEXITSTATUS(st) : -1; }

void killRunningJobs() {
    killersActive.fetch_add(1);
    rp::message m{.Kind = rp::killNow};
    for (auto& r : registry) {
        int entry = r.load();
        if (entry > 0) send(entry - 1, &m, sizeof m, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    killersActive.fetch_sub(1);
}

std::string runnerPath() {
    static const std::string found = [] {
        auto usable = [](const std::string& p) {
            struct stat st;
            return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
        };
        if (const char* env = getenv("MRW_RUNNER"); env && *env) return usable(env) ? std::string(env) : "";
        char self[4096];
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) return std::string();
        self[n] = '\0';
        std::string dir = dirName(self);
        for (const std::string& cand : {joinPath(dir, "mrw-run"), joinPath(dirName(dir), "mrw-run")})
            if (usable(cand)) return cand;
        return std::string();
    }();
    return found;
}

namespace {

// The helper server: started at the first run and kept for the process's life; it ends by itself when
// mrw does (its socket reaches end-of-file). A server found gone is replaced.
struct helperServer {
    std::mutex mu;
    int sock = -1;
    pid_t pid = -1;
    int failures = 0;  // starts that failed in a row
};

// Idle helpers for runs outside a sandbox, kept for the next run.
struct helperPool {
    std::mutex mu;
    std::vector<int> idle;
    std::atomic<int> pidSpace{-1};  // -1 not known yet, 0 refused by the machine, 1 used
};

helperServer& server();
helperPool& pool();

// A child forked without exec must not share our server and helpers: it forgets them (closing only its
// own copies of the sockets) and starts its own when it runs something.
void forkPrepare() {
    server().mu.lock();
    pool().mu.lock();
}
void forkParent() {
    pool().mu.unlock();
    server().mu.unlock();
}
void forkChild() {
    helperPool& p = pool();
    for (int sock : p.idle) close(sock);
    p.idle.clear();
    p.mu.unlock();
    helperServer& s = server();
    if (s.sock >= 0) close(s.sock);
    s.sock = -1;
    s.pid = -1;
    s.mu.unlock();
    for (auto& r : registry) r.store(0);
}

helperServer& server() {
    static helperServer* s = [] {
        auto* made = new helperServer;  // never destroyed: runs may go on while statics end
        pthread_atfork(forkPrepare, forkParent, forkChild);
        return made;
    }();
    return *s;
}

helperPool& pool() {
    static helperPool* p = new helperPool;
    return *p;
}

// The server's socket, started when there is none; -1 when it cannot be had.
int serverSocket(const std::string& helper) {
    helperServer& s = server();
    std::lock_guard lock(s.mu);
    if (s.sock >= 0) return s.sock;
    if (s.failures >= 3) return -1;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
        s.failures++;
        return -1;
    }
    int mine = lift(sv[0]), peer = lift(sv[1]);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, peer, rp::controlFd);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t mask, all;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGCHLD);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &mask);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const char* argv[] = {helper.c_str(), "--serve", nullptr};
    pid_t pid = -1;
    int err = posix_spawn(&pid, helper.c_str(), &fa, &attr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    closeFd(peer);
    if (err != 0 || mine < 0) {
        closeFd(mine);
        s.failures++;
        return -1;
    }
    s.sock = mine;
    s.pid = pid;
    s.failures = 0;
    return s.sock;
}

// Forgets a server that stopped taking requests, reaping it, so the next request starts a new one.
void dropServer(int sock) {
    helperServer& s = server();
    std::lock_guard lock(s.mu);
    if (s.sock != sock) return;
    close(s.sock);
    s.sock = -1;
    if (s.pid > 0) {
        kill(s.pid, SIGKILL);
        while (waitpid(s.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    s.pid = -1;
}

bool sendWithFds(int sock, const void* data, size_t len, const int* fds, int nfds) {
    iovec iov{const_cast<void*>(data), len};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * rp::maxRunFds)] = {};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    if (nfds > 0) {
        msg.msg_control = control;
        msg.msg_controllen = CMSG_SPACE(sizeof(int) * static_cast<size_t>(nfds));
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int) * static_cast<size_t>(nfds));
        memcpy(CMSG_DATA(c), fds, sizeof(int) * static_cast<size_t>(nfds));
    }
    for (;;) {
        if (sendmsg(sock, &msg, MSG_NOSIGNAL) >= 0) return true;
        if (errno != EINTR) return false;
    }
}

struct helperError {
    Error Err;
    bool NamespacesRefused = false;  // the machine forbids the namespaces asked for
};

// A new helper from the server: its control socket, once it is ready.
std::expected<int, helperError> newHelper(rp::isolation iso, const std::string& folder) {
    std::string helper = runnerPath();
    if (helper.empty()) return std::unexpected(helperError{Error{osErrorText("exec", "mrw-run", ENOENT)}});
    std::string body(sizeof(rp::spawnRequest), '\0');
    rp::spawnRequest req{.Isolation = iso};
    memcpy(body.data(), &req, sizeof req);
    body.append(folder).push_back('\0');
    // A server found gone is replaced once for this helper.
    for (int attempt = 0; attempt < 2; attempt++) {
        int srv = serverSocket(helper);
        if (srv < 0) break;
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0)
            return std::unexpected(helperError{Error{osErrorText("socketpair", "", errno)}});
        bool sent = sendWithFds(srv, body.data(), body.size(), &sv[1], 1);
        int sendErr = errno;
        close(sv[1]);
        if (!sent) {
            close(sv[0]);
            if (sendErr == EMSGSIZE) return std::unexpected(helperError{Error{osErrorText("exec", helper, E2BIG)}});
            dropServer(srv);
            continue;
        }
        pollfd pf{sv[0], POLLIN, 0};
        int n;
        while ((n = poll(&pf, 1, 60000)) < 0 && errno == EINTR) {
        }
        rp::message m;
        ssize_t got = n > 0 ? recv(sv[0], &m, sizeof m, MSG_DONTWAIT) : -1;
        if (got == static_cast<ssize_t>(sizeof m) && m.Kind == rp::ready) return sv[0];
        close(sv[0]);
        if (got == static_cast<ssize_t>(sizeof m) && m.Kind == rp::setupFailed) {
            helperError e{Error{osErrorText(stageOp(m.Stage), m.Stage == rp::stageMount ? folder : "", m.Errno)}};
            e.NamespacesRefused = m.Stage == rp::stageNamespace || m.Stage == rp::stageMount;
            return std::unexpected(std::move(e));
        }
        if (got == 0) {
            dropServer(srv);  // the server ended before the helper was up
            continue;
        }
        return std::unexpected(helperError{Error{osErrorText("exec", helper, n == 0 ? ETIMEDOUT : ECHILD)}});
    }
    return std::unexpected(helperError{Error{osErrorText("exec", helper, ECHILD)}});
}

// A helper sends nothing between runs: anything to read means it is gone (the server's "lost", or the
// end of its socket).
bool idleHelperAlive(int sock) {
    pollfd pf{sock, POLLIN, 0};
    return poll(&pf, 1, 0) == 0;
}

constexpr size_t maxIdleHelpers = 64;

// An idle helper from the pool, or a new one (always a new one when fresh).
std::expected<int, Error> takeHelper(bool fresh = false) {
    helperPool& p = pool();
    if (!fresh) {
        std::lock_guard lk(p.mu);
        while (!p.idle.empty()) {
            int sock = p.idle.back();
            p.idle.pop_back();
            if (idleHelperAlive(sock)) return sock;
            close(sock);
        }
    }
    if (p.pidSpace.load() != 0) {
        auto h = newHelper(rp::pidSpace, "");
        if (h) {
            p.pidSpace.store(1);
            return *h;
        }
        if (!h.error().NamespacesRefused) return std::unexpected(h.error().Err);
        p.pidSpace.store(0);
    }
    auto h = newHelper(rp::plain, "");
    if (!h) return std::unexpected(h.error().Err);
    return *h;
}

void returnHelper(int sock) {
    helperPool& p = pool();
    std::lock_guard lk(p.mu);
    if (p.idle.size() < maxIdleHelpers) p.idle.push_back(sock);
    else close(sock);
}

}  // namespace

struct sandboxAccess {
    static std::mutex& mu(sandbox& b) { return b.mu_; }
    static int& sock(sandbox& b) { return b.sock_; }
    static rp::isolation kind(const sandbox& b) {
        return b.view_ == sandbox::view::compilers ? rp::compilerSandbox : rp::sandbox;
    }
};

Result<std::unique_ptr<sandbox>> sandbox::open(const std::string& folder, view shows) {
    char resolved[PATH_MAX];
    if (!realpath(folder.c_str(), resolved)) return fail(osErrorText("open", folder, errno));
    struct stat st;
    if (stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode)) return fail(osErrorText("open", folder, ENOTDIR));
    std::unique_ptr<sandbox> box(new sandbox);
    box->folder_ = resolved;
    box->view_ = shows;
    auto h = newHelper(sandboxAccess::kind(*box), box->folder_);
    if (!h) return fail(h.error().Err.Message);
    box->sock_ = *h;
    return box;
}

sandbox::~sandbox() {
    if (sock_ >= 0) close(sock_);  // the helper ends, and its namespaces with it
}

bool runsHaveOwnPidSpace() {
    if (pool().pidSpace.load() < 0)
        if (auto h = takeHelper()) returnHelper(*h);
    return pool().pidSpace.load() == 1;
}

std::optional<std::string> lookPath(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = getenv("PATH");
    std::string list = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        size_t end = list.find(':', start);
        std::string dir = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string cand = joinPath(dir.empty() ? "." : dir, name);
        struct stat st;
        if (stat(cand.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(cand.c_str(), X_OK) == 0)
            return absPath(cand).value_or(cand);
        if (end == std::string::npos) return std::nullopt;
        start = end + 1;
    }
}

Result<programStart> prepareStart(const std::string& program, const std::vector<std::string>& args) {
    programStart s{program, {}};
    if (program.find('/') == std::string::npos) {
        auto found = lookPath(program);
        if (!found) return fail(sfmt("exec: %q: executable file not found in $PATH", program));
        s.Path = *found;
    }
    s.Argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) s.Argv.push_back(const_cast<char*>(a.c_str()));
    s.Argv.push_back(nullptr);
    return s;
}

namespace {

// A copy of a regular file that nobody else holds: unnamed, in the system's temporary folder, open for
// reading from its start. Whatever a program does to it (mode, content) harms no one.
Result<int> privateCopy(const std::string& path) {
    int src = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (src < 0) return fail(osErrorText("open", path, errno));
    struct stat st;
    if (fstat(src, &st) != 0) {
        int e = errno;
        close(src);
        return fail(osErrorText("open", path, e));
    }
    if (!S_ISREG(st.st_mode)) {
        close(src);
        return fail("open " + path + ": not a regular file");
    }
    const char* tmp = getenv("TMPDIR");
    std::string dir = tmp && *tmp ? tmp : "/tmp";
    int dst = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (dst < 0 && dir != "/tmp") dst = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (dst < 0) {
        int e = errno;
        close(src);
        return fail(osErrorText("open", dir, e));
    }
    Status copied = copyBytes(src, dst, path, dir);
    close(src);
    if (!copied) {
        close(dst);
        return std::unexpected(copied.error());
    }
    if (lseek(dst, 0, SEEK_SET) != 0) {
        int e = errno;
        close(dst);
        return fail(osErrorText("seek", path, e));
    }
    return dst;
}

}  // namespace

jobOutcome runJob(const jobSpec& spec) {
    jobOutcome res;
    auto startError = [](Error e) {
        jobOutcome r;
        r.StartErr = std::move(e);
        return r;
    };

    std::string helper = runnerPath();
    if (helper.empty()) return startError(Error{osErrorText("exec", "mrw-run", ENOENT)});
    std::string program;
    if (spec.Program.find('/') != std::string::npos) {
        program = absPath(spec.Program).value_or(spec.Program);
    } else if (auto found = lookPath(spec.Program)) {
        program = *found;
    } else {
        return startError(Error{sfmt("exec: %q: executable file not found in $PATH", spec.Program)});
    }
    std::string dir = spec.Dir;
    if (spec.Box) {
        const std::string& root = spec.Box->folder();
        if (dir.empty()) dir = root;
        if (dir != root && !startsWith(dir, root + "/"))
            return startError(Error{osErrorText("chdir", dir, ENOENT)});
    } else if (dir.empty()) {
        // The helper's own folder is not ours: the run starts where the caller is now.
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd)) dir = cwd;
    }

    struct fds {
        int in = -1, outW = -1, errW = -1, exe = -1, out = -1, err = -1;
        ~fds() {
            for (int* f : {&in, &outW, &errW, &exe, &out, &err}) closeFd(*f);
        }
        void closeChildEnds() {
            for (int* f : {&in, &outW, &errW, &exe}) closeFd(*f);
        }
    } f;

    if (spec.PrivateInput && !spec.InputPath.empty()) {
        auto copy = privateCopy(spec.InputPath);
        if (!copy) return startError(copy.error());
        f.in = *copy;
    } else {
        f.in = spec.InputPath.empty() ? open("/dev/null", O_RDONLY | O_CLOEXEC)
                                      : open(spec.InputPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (f.in < 0)
            return startError(Error{osErrorText("open", spec.InputPath.empty() ? "/dev/null" : spec.InputPath, errno)});
    }
    auto makePipe = [](int& readEnd, int& writeEnd) {
        int p[2];
        if (pipe2(p, O_CLOEXEC) != 0) return errno;
        readEnd = p[0];
        writeEnd = p[1];
        fcntl(readEnd, F_SETFL, O_NONBLOCK);
        return 0;
    };
    auto devNull = [](int& fd) {
        fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
        return fd < 0 ? errno : 0;
    };
    if (int e = spec.Stdout ? makePipe(f.out, f.outW) : devNull(f.outW)) return startError(Error{osErrorText("pipe", "", e)});
    if (spec.MergeStderr) {
        f.errW = fcntl(f.outW, F_DUPFD_CLOEXEC, 0);
        if (f.errW < 0) return startError(Error{osErrorText("pipe", "", errno)});
    } else if (int e = spec.Stderr ? makePipe(f.err, f.errW) : devNull(f.errW)) {
        return startError(Error{osErrorText("pipe", "", e)});
    }
    if (spec.Box) {
        // The program is executed through a descriptor: its path does not exist inside the sandbox.
        f.exe = open(program.c_str(), O_PATH | O_CLOEXEC);
        if (f.exe < 0) return startError(Error{osErrorText("exec", program, errno)});
    }

    rp::runRequest hdr;
    hdr.Flags = (spec.Box ? rp::hasExeFd : 0) | (spec.Confined ? rp::confined : 0);
    hdr.MemLimit = spec.MemLimitBytes;
    hdr.FileSizeLimit = spec.FileSizeLimitBytes > 0 ? spec.FileSizeLimitBytes : 0;
    if (spec.TimeLimit) {
        double ns = std::trunc(*spec.TimeLimit * 1e9);
        hdr.TimeLimitNS = ns < 0 ? 0 : (ns < 1e17 ? static_cast<int64_t>(ns) : -1);
    }
    std::string body(sizeof hdr, '\0');
    body.append(dir).push_back('\0');
    body.append(program).push_back('\0');
    hdr.Argc = 1;
    for (const auto& a : spec.Args) {
        body.append(a).push_back('\0');
        hdr.Argc++;
    }
    for (char** e = spec.OnlyEnv ? nullptr : environ; e && *e; e++) {
        std::string_view entry(*e);
        std::string_view name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& x : spec.Env) replaced = replaced || startsWith(x, name);
        if (replaced) continue;
        body.append(entry).push_back('\0');
        hdr.Envc++;
    }
    for (const auto& x : spec.Env) {
        body.append(x).push_back('\0');
        hdr.Envc++;
    }
    if (body.size() > rp::maxRequest) return startError(Error{osErrorText("exec", program, E2BIG)});
    memcpy(body.data(), &hdr, sizeof hdr);
    const int runFds[4] = {f.in, f.outW, f.errW, f.exe};
    const int nRunFds = spec.Box ? 4 : 3;

    // The helper: the sandbox's own, or one from the pool. One found gone or ending is replaced; the
    // program's ends stay open here until a helper has taken the run.
    std::unique_lock<std::mutex> boxLock;
    if (spec.Box) boxLock = std::unique_lock(sandboxAccess::mu(*spec.Box));
    for (int attempt = 0;; attempt++) {
        if (attempt == 3) return startError(Error{osErrorText("exec", helper, ECHILD)});
        int sock = -1;
        if (spec.Box) {
            int& own = sandboxAccess::sock(*spec.Box);
            if (own >= 0 && !idleHelperAlive(own)) closeFd(own);
            if (own < 0) {
                auto made = newHelper(sandboxAccess::kind(*spec.Box), spec.Box->folder());
                if (!made) return startError(made.error().Err);
                own = *made;
            }
            sock = own;
        } else {
            // After a helper that was gone or ending, its idle fellows likely are too: a new one.
            auto taken = takeHelper(attempt > 0);
            if (!taken) return startError(taken.error());
            sock = *taken;
        }
        bool healthy = false, retry = false;
        struct release {
            int slot = -1;
            int sock;
            bool& healthy;
            sandbox* box;
            ~release() {
                unregisterRun(slot);
                if (box) {
                    if (!healthy) closeFd(sandboxAccess::sock(*box));
                } else if (healthy) {
                    returnHelper(sock);
                } else {
                    close(sock);
                }
            }
        } giveBack{-1, sock, healthy, spec.Box};
        if (!sendWithFds(sock, body.data(), body.size(), runFds, nRunFds)) {
            if (errno == EMSGSIZE) return startError(Error{osErrorText("exec", program, E2BIG)});
            continue;
        }
        giveBack.slot = registerRun(sock);

        using clock = std::chrono::steady_clock;
        constexpr auto tick = std::chrono::milliseconds(50);
        constexpr auto drainGrace = std::chrono::seconds(1);
        const clock::time_point t0 = clock::now();
        bool ended = false, stopSent = false;
        clock::time_point nextTick = t0 + tick, endedAt{};

        while (!ended || f.out >= 0 || f.err >= 0) {
            pollfd pfds[3];
            int n = 0, iSock = -1, iOut = -1, iErr = -1;
            if (!ended) iSock = n, pfds[n++] = {sock, POLLIN, 0};
            if (f.out >= 0) iOut = n, pfds[n++] = {f.out, POLLIN, 0};
            if (f.err >= 0) iErr = n, pfds[n++] = {f.err, POLLIN, 0};

            clock::time_point wake = clock::time_point::max();
            if (ended) wake = endedAt + drainGrace;
            else if (spec.Stop && !stopSent) wake = nextTick;
            timespec ts{}, *tsp = nullptr;
            if (wake != clock::time_point::max()) {
                auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(wake - clock::now()).count();
                if (left < 0) left = 0;
                ts.tv_sec = static_cast<time_t>(left / 1000000000);
                ts.tv_nsec = static_cast<long>(left % 1000000000);
                tsp = &ts;
            }
            if (ppoll(pfds, static_cast<nfds_t>(n), tsp, nullptr) < 0 && errno != EINTR) break;

            if (iSock >= 0 && pfds[iSock].revents) {
                rp::message m;
                ssize_t got = recv(sock, &m, sizeof m, MSG_DONTWAIT);
                if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
                    // nothing yet
                } else if (got == static_cast<ssize_t>(sizeof m) && m.Kind == rp::startFailed &&
                           m.Stage == rp::stageRetry) {
                    retry = true;  // the helper is ending and never started the program
                    break;
                } else if (got == static_cast<ssize_t>(sizeof m) && m.Kind == rp::ended) {
                    ended = true;
                    healthy = true;
                    endedAt = clock::now();
                    res.WaitStatus = m.Status;
                    res.RusageOK = true;
                    res.MaxRssKiB = m.MaxRssKiB;
                    res.WallNS = m.WallNS;
                    res.TimedOut = m.TimedOut != 0;
                } else if (got == static_cast<ssize_t>(sizeof m) && m.Kind == rp::startFailed) {
                    ended = true;
                    healthy = true;
                    endedAt = clock::now();
                    res.StartErr =
                        Error{osErrorText(stageOp(m.Stage), m.Stage == rp::stageChdir ? dir : program, m.Errno)};
                } else {
                    // The helper went away without a report (killed from outside): the program was killed
                    // with it.
                    ended = true;
                    endedAt = clock::now();
                    res.WaitStatus = SIGKILL;
                    res.WallNS = std::chrono::duration_cast<std::chrono::nanoseconds>(endedAt - t0).count();
                }
                // Everything that holds the program's ends is gone now: they reach their end.
                if (ended) f.closeChildEnds();
            }
            if (!ended && spec.Stop && !stopSent && clock::now() >= nextTick) {
                nextTick = clock::now() + tick;
                if (spec.Stop()) {
                    rp::message m{.Kind = rp::killNow};
                    send(sock, &m, sizeof m, MSG_NOSIGNAL | MSG_DONTWAIT);
                    stopSent = true;
                }
            }
            if (iOut >= 0 && pfds[iOut].revents && !drain(f.out, spec.Stdout)) closeFd(f.out);
            if (iErr >= 0 && pfds[iErr].revents && !drain(f.err, spec.Stderr)) closeFd(f.err);
            // Everything the program started is gone once the end is reported; a pipe still open was
            // handed on outside the run.
            if (ended && clock::now() >= endedAt + drainGrace) break;
        }
        if (retry) continue;
        if (res.StartErr) return startError(*res.StartErr);
        res.Stopped = stopSent && !res.TimedOut;
        return res;
    }
}

}  // namespace mrw::platform
