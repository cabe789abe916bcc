#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/fmt.hpp"
#include "base/paths.hpp"
#include "platform/process.hpp"
#include "platform/runner_protocol.hpp"

extern char** environ;

namespace mrw::platform {

namespace rp = runner;

namespace {

// The runs under way, for killRunningJobs: a spawned helper by its process id, a helper forked by the
// server by mrw's end of its control socket (stored as -(fd + 1)). Lock-free so that a signal handler
// may read it.
constexpr int registrySize = 1024;
std::atomic<pid_t> registry[registrySize];
std::atomic<int> killersActive{0};

int registerHelper(pid_t entry) {
    for (int i = 0; i < registrySize; i++) {
        pid_t none = 0;
        if (registry[i].compare_exchange_strong(none, entry)) return i;
    }
    return -1;
}

// Leaves the registry before the helper is reaped or its socket closed, so a kill never reaches a
// recycled process id or descriptor.
void unregisterHelper(int slot) {
    if (slot < 0) return;
    registry[slot].store(0);
    while (killersActive.load() > 0) sched_yield();
}

// Moves a descriptor out of the range 0-9, so the dup2 actions of the spawn can never clobber each other.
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

// Everything a run holds; released on every way out, an exception from a sink included.
struct runState {
    int out = -1, err = -1, sock = -1;
    pid_t helper = -1;
    int slot = -1;
    ~runState() {
        unregisterHelper(slot);
        closeFd(out);
        closeFd(err);
        closeFd(sock);  // the helper kills whatever still runs when the socket closes
        if (helper > 0)
            while (waitpid(helper, nullptr, 0) < 0 && errno == EINTR) {
            }
    }
};

// Reads what a pipe holds now, a bounded amount so a fast writer cannot hold off the deadline;
// false once it reached end-of-file.
bool drain(int fd, const outputSink& sink) {
    char buf[1 << 16];
    for (int chunks = 0; chunks < 16;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            if (sink) sink(std::string_view(buf, static_cast<size_t>(n)));
            chunks++;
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
    for (auto& r : registry) {
        pid_t entry = r.load();
        if (entry > 0) kill(entry, SIGTERM);
        // A served helper hears its socket end and kills its program the same way.
        else if (entry < 0) shutdown(-entry - 1, SHUT_RDWR);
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

// The fork server: started at the first run and kept for the process's life; it ends by itself when
// mrw does (its socket reaches end-of-file). A failed start or send falls back to one helper per run.
struct forkServer {
    std::mutex mu;
    int sock = -1;
    pid_t pid = -1;
    int failures = 0;
};

forkServer& server() {
    static forkServer* s = new forkServer;  // never destroyed: runs may go on while statics end
    return *s;
}

// The server's socket, started when there is none; -1 when it cannot be had.
int serverSocket(const std::string& helper) {
    forkServer& s = server();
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
    return s.sock;
}

// Forgets a server that stopped taking requests, reaping it, so the next run starts a new one.
void dropServer(int sock) {
    forkServer& s = server();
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
    s.failures++;
}

enum class sendResult { taken, tooLarge, serverGone };

// Hands the run to the server.
sendResult sendToServer(int sock, const std::string& dir, int64_t memLimit, const std::vector<char*>& argv,
                  const int fds[rp::requestFds]) {
    rp::request hdr{.MemLimit = memLimit, .Argc = 0, .Envc = 0};
    std::string body(reinterpret_cast<const char*>(&hdr), sizeof hdr);
    body.append(dir).push_back('\0');
    for (char* a : argv) {
        if (!a) break;
        body.append(a).push_back('\0');
        hdr.Argc++;
    }
    for (char** e = environ; e && *e; e++) {
        body.append(*e).push_back('\0');
        hdr.Envc++;
    }
    if (body.size() > rp::maxRequest) return sendResult::tooLarge;
    memcpy(body.data(), &hdr, sizeof hdr);
    iovec iov{body.data(), body.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * rp::requestFds)] = {};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int) * rp::requestFds);
    memcpy(CMSG_DATA(c), fds, sizeof(int) * rp::requestFds);
    for (;;) {
        if (sendmsg(sock, &msg, MSG_NOSIGNAL) >= 0) return sendResult::taken;
        if (errno == EINTR) continue;
        if (errno == EMSGSIZE || errno == ENOBUFS) return sendResult::tooLarge;
        dropServer(sock);
        return sendResult::serverGone;
    }
}

}  // namespace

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

    runState rs;
    int in = -1, outW = -1, errW = -1, peer = -1;
    struct childEnds {
        int* fds[4];
        ~childEnds() {
            for (int* f : fds) closeFd(*f);
        }
    } ends{{&in, &outW, &errW, &peer}};

    in = spec.InputPath.empty() ? open("/dev/null", O_RDONLY | O_CLOEXEC)
                                : open(spec.InputPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return startError(Error{osErrorText("open", spec.InputPath.empty() ? "/dev/null" : spec.InputPath, errno)});
    in = lift(in);
    if (in < 0) return startError(Error{osErrorText("open", "/dev/null", EMFILE)});

    auto makePipe = [](int& readEnd, int& writeEnd) {
        int p[2];
        if (pipe2(p, O_CLOEXEC) != 0) return errno;
        readEnd = lift(p[0]);
        writeEnd = lift(p[1]);
        if (readEnd < 0 || writeEnd < 0) return EMFILE;
        fcntl(readEnd, F_SETFL, O_NONBLOCK);
        return 0;
    };
    auto devNull = [](int& fd) {
        fd = lift(open("/dev/null", O_WRONLY | O_CLOEXEC));
        return fd < 0 ? errno : 0;
    };
    if (int e = spec.Stdout ? makePipe(rs.out, outW) : devNull(outW)) return startError(Error{osErrorText("pipe", "", e)});
    if (spec.MergeStderr) {
        errW = lift(fcntl(outW, F_DUPFD_CLOEXEC, 10));
    } else if (int e = spec.Stderr ? makePipe(rs.err, errW) : devNull(errW)) {
        return startError(Error{osErrorText("pipe", "", e)});
    }
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0)
        return startError(Error{osErrorText("socketpair", "", errno)});
    rs.sock = lift(sv[0]);
    peer = lift(sv[1]);
    if (rs.sock < 0 || peer < 0 || errW < 0) return startError(Error{osErrorText("socketpair", "", EMFILE)});

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in, 0);
    posix_spawn_file_actions_adddup2(&fa, outW, 1);
    posix_spawn_file_actions_adddup2(&fa, errW, 2);
    posix_spawn_file_actions_adddup2(&fa, peer, rp::controlFd);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t mask, all;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);  // held until the helper watches it, so an early kill is never lost
    sigaddset(&mask, SIGCHLD);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &mask);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string limit = std::to_string(spec.MemLimitBytes);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(helper.c_str()));
    argv.push_back(const_cast<char*>(spec.Dir.c_str()));
    argv.push_back(const_cast<char*>(limit.c_str()));
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : spec.Args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const int fds[rp::requestFds] = {in, outW, errW, peer};
    std::vector<char*> progArgv(argv.begin() + 3, argv.end());
    // A server found gone is replaced once for this run.
    bool served = false;
    for (int attempt = 0; attempt < 2 && !served; attempt++) {
        int srv = serverSocket(helper);
        if (srv < 0) break;
        sendResult sent = sendToServer(srv, spec.Dir, spec.MemLimitBytes, progArgv, fds);
        served = sent == sendResult::taken;
        if (sent == sendResult::tooLarge) break;
    }
    if (served) {
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&attr);
        rs.slot = registerHelper(-(rs.sock + 1));
    } else {
        pid_t pid = -1;
        int err = posix_spawn(&pid, helper.c_str(), &fa, &attr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&attr);
        if (err != 0) return startError(Error{osErrorText("exec", helper, err)});
        rs.helper = pid;
        rs.slot = registerHelper(pid);
    }
    closeFd(in);
    closeFd(outW);
    closeFd(errW);
    closeFd(peer);

    using clock = std::chrono::steady_clock;
    constexpr auto tick = std::chrono::milliseconds(50);
    constexpr auto drainGrace = std::chrono::seconds(1);
    bool started = false, ended = false, killSent = false;
    clock::time_point t0{}, deadline = clock::time_point::max(), nextTick{}, endedAt{};
    const outputSink& errSink = spec.Stderr;

    auto sendKill = [&] {
        rp::message m{.Kind = rp::killNow};
        send(rs.sock, &m, sizeof m, MSG_NOSIGNAL | MSG_DONTWAIT);
        killSent = true;
    };

    while (!ended || rs.out >= 0 || rs.err >= 0) {
        pollfd pfds[3];
        int n = 0, iSock = -1, iOut = -1, iErr = -1;
        if (!ended) iSock = n, pfds[n++] = {rs.sock, POLLIN, 0};
        if (rs.out >= 0) iOut = n, pfds[n++] = {rs.out, POLLIN, 0};
        if (rs.err >= 0) iErr = n, pfds[n++] = {rs.err, POLLIN, 0};

        clock::time_point wake = clock::time_point::max();
        if (ended) wake = endedAt + drainGrace;
        else if (started && !killSent) {
            wake = deadline;
            if (spec.Stop && nextTick < wake) wake = nextTick;
        }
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
            for (;;) {
                rp::message m;
                ssize_t got = recv(rs.sock, &m, sizeof m, MSG_DONTWAIT);
                if (got < 0 && errno == EINTR) continue;
                if (got < 0 && errno == EAGAIN) break;
                if (got != static_cast<ssize_t>(sizeof m)) {
                    // The helper went away without a report: it was killed from outside.
                    ended = true;
                    endedAt = clock::now();
                    if (!started) {
                        res.StartErr = Error{osErrorText("exec", helper, ECHILD)};
                    } else {
                        res.WaitStatus = SIGKILL;
                        res.WallNS = std::chrono::duration_cast<std::chrono::nanoseconds>(endedAt - t0).count();
                    }
                    break;
                }
                if (m.Kind == rp::started && !started) {
                    started = true;
                    t0 = clock::now();
                    nextTick = t0 + tick;
                    if (spec.TimeLimit) {
                        double ns = std::trunc(*spec.TimeLimit * 1e9);
                        if (ns < 0) ns = 0;
                        if (ns < 1e17) deadline = t0 + std::chrono::nanoseconds(static_cast<int64_t>(ns));
                    }
                } else if (m.Kind == rp::startFailed) {
                    ended = true;
                    endedAt = clock::now();
                    res.StartErr = Error{osErrorText(stageOp(m.Stage), m.Stage == rp::stageChdir ? spec.Dir : program, m.Errno)};
                    break;
                } else if (m.Kind == rp::ended) {
                    ended = true;
                    endedAt = clock::now();
                    res.WaitStatus = m.Status;
                    res.RusageOK = true;
                    res.MaxRssKiB = m.MaxRssKiB;
                    res.WallNS = std::chrono::duration_cast<std::chrono::nanoseconds>(endedAt - t0).count();
                    // An end reported in the same batch as the start, or after the deadline had passed
                    // unnoticed, still ran out of time.
                    if (!killSent && endedAt >= deadline) res.TimedOut = true;
                    break;
                }
            }
        }
        // The deadline comes before the output, so a flood of output never delays the kill.
        auto now = clock::now();
        if (!ended && started && !killSent) {
            if (now >= deadline) {
                res.TimedOut = true;
                sendKill();
            } else if (spec.Stop && now >= nextTick) {
                nextTick = now + tick;
                if (spec.Stop()) {
                    res.Stopped = true;
                    sendKill();
                }
            }
        }
        if (iOut >= 0 && pfds[iOut].revents && !drain(rs.out, spec.Stdout)) closeFd(rs.out);
        if (iErr >= 0 && pfds[iErr].revents && !drain(rs.err, errSink)) closeFd(rs.err);
        // Every writer is gone once the end is reported; a pipe still open was handed on outside the tree.
        if (ended && clock::now() >= endedAt + drainGrace) break;
    }
    if (res.StartErr) return startError(*res.StartErr);
    return res;
}

}  // namespace mrw::platform
