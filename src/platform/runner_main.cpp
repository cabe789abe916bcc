// mrw-run: starts one program for mrw in a process group of its own, under the memory limits, and
// reports how it ended. mrw never forks judged programs itself: a child forked from a large process
// inherits that process's resident high-water mark in ru_maxrss, while this helper stays tiny.
//
// The helper is a child subreaper: when the program ends (or mrw asks, or mrw goes away: the control
// socket reaches end-of-file), every process the program left behind is killed and reaped before the
// helper reports, so nothing a judged program started outlives its run.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

#include "platform/runner_protocol.hpp"

namespace rp = mrw::platform::runner;

namespace {

int ctl = rp::controlFd;
bool peerGone = false;

void sendMessage(const rp::message& m) {
    if (peerGone) return;
    while (send(ctl, &m, sizeof m, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

// Sets both limits, or the soft one alone when the hard limit is lower than asked.
void limitTo(int resource, rlim_t value) {
    rlimit r{value, value};
    if (setrlimit(resource, &r) == 0) return;
    rlimit cur{};
    if (getrlimit(resource, &cur) != 0) return;
    r.rlim_max = cur.rlim_max;
    r.rlim_cur = (cur.rlim_max != RLIM_INFINITY && value > cur.rlim_max) ? cur.rlim_max : value;
    setrlimit(resource, &r);
}

// Runs in the forked child before exec; only async-signal-safe calls.
[[noreturn]] void startProgram(int errPipe, pid_t helper, const char* dir, long long memLimit, char** argv) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != helper) _exit(127);
    for (int s = 1; s < NSIG; s++) signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int report[2] = {0, 0};
    if (dir[0] != '\0' && chdir(dir) != 0) {
        report[0] = rp::stageChdir;
        report[1] = errno;
        (void)!write(errPipe, report, sizeof report);
        _exit(127);
    }
    if (memLimit > 0) {
        limitTo(RLIMIT_DATA, static_cast<rlim_t>(memLimit));
        limitTo(RLIMIT_STACK, static_cast<rlim_t>(memLimit));
    } else if (memLimit == 0) {
        limitTo(RLIMIT_STACK, RLIM_INFINITY);
    }
    execv(argv[0], argv);
    report[0] = rp::stageExec;
    report[1] = errno;
    (void)!write(errPipe, report, sizeof report);
    _exit(127);
}

// Lists the helper's children from /proc; falls back to a scan of every process's parent id.
int listChildren(pid_t self, pid_t* out, int cap) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task/%d/children", self, self);
    int n = 0;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char buf[8192];
        ssize_t len = 0;
        for (;;) {
            ssize_t r = read(fd, buf + len, sizeof buf - 1 - static_cast<size_t>(len));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            len += r;
            if (static_cast<size_t>(len) >= sizeof buf - 1) break;
        }
        close(fd);
        buf[len] = '\0';
        for (char* p = buf; *p && n < cap;) {
            char* end = nullptr;
            long v = strtol(p, &end, 10);
            if (end == p) break;
            out[n++] = static_cast<pid_t>(v);
            p = end;
        }
        return n;
    }
    DIR* d = opendir("/proc");
    if (!d) return 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9' || n >= cap) continue;
        char stat[300], buf[512];
        snprintf(stat, sizeof stat, "/proc/%s/stat", e->d_name);
        int sfd = open(stat, O_RDONLY | O_CLOEXEC);
        if (sfd < 0) continue;
        ssize_t len = read(sfd, buf, sizeof buf - 1);
        close(sfd);
        if (len <= 0) continue;
        buf[len] = '\0';
        char* rp = strrchr(buf, ')');  // the command name may hold blanks and parentheses
        int ppid = 0;
        if (rp && sscanf(rp + 1, " %*c %d", &ppid) == 1 && ppid == self) out[n++] = atoi(e->d_name);
    }
    closedir(d);
    return n;
}

// Kills and reaps every remaining descendant: orphans are re-parented to this subreaper.
void reapEverything(pid_t self) {
    pid_t kids[512];
    for (;;) {
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        int n = listChildren(self, kids, 512);
        if (n == 0) {
            if (waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD) return;
            // A child exists that /proc did not list yet (it is exiting): wait for it.
            if (waitpid(-1, nullptr, 0) < 0 && errno == ECHILD) return;
            continue;
        }
        for (int i = 0; i < n; i++) kill(kids[i], SIGKILL);
        waitpid(-1, nullptr, 0);
    }
}

// Ctrl+C and the terminal's other signals are mrw's to handle; it then tells us or closes the socket.
void ignoreTerminalSignals() {
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
}

// Puts the null device on fds 0 to 2, so no pipe or terminal of mrw's is held open here.
void nullStdio() {
    int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devnull >= 0) {
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        close(devnull);
    }
}

}  // namespace

// One run: fds 0 to 2 are the program's, fd 3 the control socket.
int runOne(const char* dir, long long memLimit, char** progArgv) {
    fcntl(ctl, F_SETFD, FD_CLOEXEC);
    // Descriptors leaked by a careless parent must not reach the program or hold its pipes open.
    close_range(rp::controlFd + 1, ~0U, 0);

    ignoreTerminalSignals();
    sigset_t watched;
    sigemptyset(&watched);
    sigaddset(&watched, SIGCHLD);
    sigaddset(&watched, SIGTERM);
    sigprocmask(SIG_BLOCK, &watched, nullptr);
    int sfd = signalfd(-1, &watched, SFD_CLOEXEC | SFD_NONBLOCK);
    prctl(PR_SET_CHILD_SUBREAPER, 1);

    pid_t self = getpid();
    int ep[2];
    if (pipe2(ep, O_CLOEXEC) != 0) {
        rp::message m{.Kind = rp::startFailed, .Stage = rp::stageFork, .Errno = errno};
        sendMessage(m);
        return 1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(ep[0]);
        startProgram(ep[1], self, dir, memLimit, progArgv);
    }
    int forkErr = errno;
    close(ep[1]);
    // Only the program keeps the output pipes and the input file open from here on.
    nullStdio();
    if (pid < 0) {
        rp::message m{.Kind = rp::startFailed, .Stage = rp::stageFork, .Errno = forkErr};
        sendMessage(m);
        return 1;
    }
    setpgid(pid, pid);  // also done by the child; whichever runs first makes the group exist in time

    int report[2] = {0, 0};
    ssize_t got;
    while ((got = read(ep[0], report, sizeof report)) < 0 && errno == EINTR) {
    }
    close(ep[0]);
    if (got > 0) {
        waitpid(pid, nullptr, 0);
        rp::message m{.Kind = rp::startFailed, .Stage = report[0], .Errno = report[1]};
        sendMessage(m);
        return 1;
    }
    sendMessage(rp::message{.Kind = rp::started, .Pid = pid});

    int status = 0;
    rusage ru{};
    auto killGroup = [&] {
        if (kill(-pid, SIGKILL) != 0) kill(pid, SIGKILL);
    };
    for (;;) {
        pid_t w = wait4(pid, &status, WNOHANG, &ru);
        if (w == pid) break;
        if (w < 0 && errno != EINTR) {
            status = SIGKILL;  // cannot happen for our own child; never report it as a clean exit
            break;
        }
        pollfd fds[2] = {{sfd, POLLIN, 0}, {ctl, POLLIN, 0}};
        // Without a signalfd the end is found by looking again every few milliseconds.
        if (poll(fds, peerGone ? 1 : 2, sfd < 0 ? 5 : -1) < 0) continue;
        if (!peerGone && fds[1].revents) {
            rp::message m;
            ssize_t n = recv(ctl, &m, sizeof m, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                peerGone = true;  // mrw ended or gave up the run: end the program with it
                killGroup();
            } else if (n == static_cast<ssize_t>(sizeof m) && m.Kind == rp::killNow) {
                killGroup();
            }
        }
        if (fds[0].revents) {
            signalfd_siginfo si;
            while (read(sfd, &si, sizeof si) == static_cast<ssize_t>(sizeof si)) {
                if (si.ssi_signo == SIGTERM) killGroup();
            }
        }
    }
    killGroup();
    reapEverything(self);
    sendMessage(rp::message{.Kind = rp::ended, .Pid = pid, .Status = status, .MaxRssKiB = ru.ru_maxrss});
    return 0;
}

// The fork server: one helper started once per mrw process, which forks a fresh helper for each run
// instead of mrw spawning (and the kernel loading) this executable every time. A request carries the
// run's four descriptors; the child takes them as fds 0 to 3 and goes on exactly as a spawned helper.
int serve() {
    ignoreTerminalSignals();
    nullStdio();
    int sock = rp::controlFd;
    fcntl(sock, F_SETFD, FD_CLOEXEC);
    close_range(rp::controlFd + 1, ~0U, 0);
    sigset_t chld;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    sigaddset(&chld, SIGTERM);
    sigprocmask(SIG_BLOCK, &chld, nullptr);
    sigdelset(&chld, SIGTERM);
    int sfd = signalfd(-1, &chld, SFD_CLOEXEC | SFD_NONBLOCK);

    static char buf[rp::maxRequest];
    for (;;) {
        pollfd fds[2] = {{sock, POLLIN, 0}, {sfd, POLLIN, 0}};
        if (poll(fds, sfd >= 0 ? 2 : 1, sfd >= 0 ? -1 : 100) < 0 && errno != EINTR) return 1;
        if (sfd >= 0 && fds[1].revents) {
            signalfd_siginfo si;
            while (read(sfd, &si, sizeof si) == static_cast<ssize_t>(sizeof si)) {
            }
        }
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        if (!fds[0].revents) continue;

        iovec iov{buf, sizeof buf};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * rp::requestFds)];
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        ssize_t n = recvmsg(sock, &msg, MSG_CMSG_CLOEXEC);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return 0;  // mrw ended: the runs under way end through their own sockets

        int got[rp::requestFds];
        int nfds = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
            int count = static_cast<int>((c->cmsg_len - CMSG_LEN(0)) / sizeof(int));
            for (int i = 0; i < count; i++) {
                int fd;
                memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                if (nfds < rp::requestFds) got[nfds++] = fd;
                else close(fd);
            }
        }
        auto closeGot = [&] {
            for (int i = 0; i < nfds; i++) close(got[i]);
        };
        // The request: its header, then NUL-ended words (folder, program and arguments, environment).
        rp::request hdr;
        if (nfds != rp::requestFds || static_cast<size_t>(n) < sizeof hdr || (msg.msg_flags & MSG_TRUNC)) {
            closeGot();
            continue;
        }
        memcpy(&hdr, buf, sizeof hdr);
        char* words = buf + sizeof hdr;
        size_t left = static_cast<size_t>(n) - sizeof hdr;
        if (left == 0 || words[left - 1] != '\0' || hdr.Argc < 1 || hdr.Argc > 100000 || hdr.Envc < 0 ||
            hdr.Envc > 100000) {
            closeGot();
            continue;
        }
        pid_t pid = fork();
        if (pid == 0) {
            close(sock);
            if (sfd >= 0) close(sfd);
            // The received descriptors lie above 3, so these copies never overwrite one another.
            for (int i = 0; i < rp::requestFds; i++) dup2(got[i], i);
            close_range(rp::controlFd + 1, ~0U, 0);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            size_t wordCount = 1 + static_cast<size_t>(hdr.Argc) + static_cast<size_t>(hdr.Envc);
            char** list = static_cast<char**>(calloc(wordCount + 2, sizeof(char*)));
            if (!list) _exit(1);
            char* p = words;
            char* end = words + left;
            for (size_t i = 0; i < wordCount; i++) {
                if (p >= end) _exit(1);
                list[i + (i > static_cast<size_t>(hdr.Argc) ? 1 : 0)] = p;
                p += strlen(p) + 1;
            }
            // list: folder, argv..., NULL, env..., NULL
            char** progArgv = list + 1;
            progArgv[hdr.Argc] = nullptr;
            environ = progArgv + hdr.Argc + 1;
            _exit(runOne(list[0], hdr.MemLimit, progArgv));
        }
        if (pid < 0) {
            int e = errno;
            rp::message m{.Kind = rp::startFailed, .Stage = rp::stageFork, .Errno = e};
            send(got[3], &m, sizeof m, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        closeGot();
    }
}

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "--serve") == 0) return serve();
    if (argc < 4) {
        fprintf(stderr, "mrw-run: started by mrw only\n");
        return 2;
    }
    return runOne(argv[1], atoll(argv[2]), argv + 3);
}
