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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "mrw-run: started by mrw only\n");
        return 2;
    }
    const char* dir = argv[1];
    long long memLimit = atoll(argv[2]);
    char** progArgv = argv + 3;

    fcntl(ctl, F_SETFD, FD_CLOEXEC);
    // Descriptors leaked by a careless parent must not reach the program or hold its pipes open.
    close_range(rp::controlFd + 1, ~0U, 0);

    signal(SIGINT, SIG_IGN);  // Ctrl+C is mrw's to handle; it then tells us or closes the socket
    signal(SIGQUIT, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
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
    int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devnull >= 0) {
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        close(devnull);
    }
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
