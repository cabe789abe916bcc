/*
 * Runs one program on a new pseudo-terminal and carries bytes both ways until it ends. The thread
 * in run forks, learns over a pipe whether exec worked, then polls the terminal, a wake pipe and a
 * process descriptor. Other threads reach the program through the mutex-guarded state: they queue
 * input, set the size or ask for a hang-up, and wake the poll where its events or timeout must
 * change. That state accepts calls before, during and after the run, with live and master telling
 * which phase it is.
 */
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "platform/process.hpp"
#include "platform/pty.hpp"

extern char** environ;

namespace mrw::platform {

namespace {

using clock = std::chrono::steady_clock;

// How long a hung-up program may take before it is killed.
constexpr auto hangupGrace = std::chrono::seconds(3);

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

// mu guards everything except wake, which stays fixed between constructor and destructor. pid may
// be signalled only while live is true; once reaped, the number can belong to another process.
struct ptySession::state {
    mutable std::mutex mu;
    int master = -1;
    pid_t pid = -1;
    bool started = false;  // run was called
    bool live = false;     // the program runs and is not reaped
    bool hungUp = false;
    bool killed = false;
    clock::time_point killAt;
    std::string pending;  // input the terminal has not taken yet
    int cols = 80, rows = 24;
    int wake[2] = {-1, -1};

    // The write end is non-blocking: if the pipe is full, a wake-up is already waiting, so the
    // lost byte does not matter.
    void poke() const {
        if (wake[1] >= 0) {
            char c = 1;
            [[maybe_unused]] ssize_t n = ::write(wake[1], &c, 1);
        }
    }
    // Writes until the terminal is full. If it takes 6 of 10 bytes and then answers EAGAIN, the
    // last 4 stay queued for run to send on POLLOUT. Other errors drop the queue, as it could not
    // be delivered.
    void flushLocked() {
        while (!pending.empty() && master >= 0) {
            ssize_t k = ::write(master, pending.data(), pending.size());
            if (k > 0) {
                pending.erase(0, size_t(k));
            } else if (k < 0 && errno == EINTR) {
                continue;
            } else {
                if (k < 0 && errno != EAGAIN) pending.clear();
                return;
            }
        }
    }
    void signalLocked(int sig) const {
        if (!live || pid <= 0) return;
        kill(-pid, sig);
        // A shell with job control puts its foreground job in a group of its own, which the signal
        // to the shell's group would miss.
        pid_t fg = master >= 0 ? tcgetpgrp(master) : -1;
        if (fg > 0 && fg != pid) kill(-fg, sig);
    }
};

ptySession::ptySession() : s(std::make_unique<state>()) {
    if (pipe2(s->wake, O_CLOEXEC | O_NONBLOCK) != 0) s->wake[0] = s->wake[1] = -1;
}

ptySession::~ptySession() {
    closeFd(s->wake[0]);
    closeFd(s->wake[1]);
}

Result<int> ptySession::run(const ptySpec& spec, const std::function<void()>& started,
                            const std::function<void(std::string_view)>& output) {
    struct winsize ws{};
    {
        std::lock_guard lock(s->mu);
        if (s->started) return fail("pty: the session has run already");
        // Set before the hang-up check, so a run refused there uses up the session too.
        s->started = true;
        if (s->hungUp) return fail(tr("终端已关闭"));
        ws.ws_col = static_cast<unsigned short>(s->cols);
        ws.ws_row = static_cast<unsigned short>(s->rows);
    }
    // The constructor cannot return an error, so a failed wake pipe is reported here.
    if (s->wake[0] < 0) return failErrno("pipe", "", EMFILE);
    std::string path = spec.Program;
    if (path.find('/') == std::string::npos) {
        auto found = lookPath(path);
        if (!found) return fail(sfmt("exec: %q: executable file not found in $PATH", spec.Program));
        path = *found;
    }
    // Everything the child needs is made before the fork: it may only make async-signal-safe calls.
    std::vector<std::string> argStore{spec.Program};
    argStore.insert(argStore.end(), spec.Args.begin(), spec.Args.end());
    std::vector<char*> argv;
    // Pointers are taken only once argStore is complete; growing it later could move the strings
    // and leave them dangling.
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; e && *e; ++e) {
        std::string_view kv(*e);
        std::string_view key = kv.substr(0, kv.find('='));
        bool replaced = std::any_of(spec.Env.begin(), spec.Env.end(), [&](const auto& p) { return p.first == key; });
        // A stale size in the environment would override the terminal's own.
        if (!replaced && key != "LINES" && key != "COLUMNS") envStore.emplace_back(kv);
    }
    for (const auto& [k, v] : spec.Env) envStore.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    const char* dir = spec.Dir.empty() ? nullptr : spec.Dir.c_str();

    int errPipe[2];
    if (pipe2(errPipe, O_CLOEXEC) != 0) return failErrno("pipe", "", errno);
    int master = -1;
    // The child leads a new session and process group with the terminal as its controlling one,
    // which is why signalLocked can address the group as -pid.
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) {
        int e = errno;
        ::close(errPipe[0]);
        ::close(errPipe[1]);
        return failErrno("forkpty", "", e);
    }
    if (pid == 0) {
        // Whatever the window holds open stays out of the shell.
        syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
        // A blocked mask and ignored signals survive exec, so without this reset the program could
        // start deaf to SIGINT or SIGHUP.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction dfl{};
        dfl.sa_handler = SIG_DFL;
        for (int sig = 1; sig < 32; ++sig) sigaction(sig, &dfl, nullptr);
        char op = 'x';
        if (dir && chdir(dir) != 0) op = 'c';
        else execve(path.c_str(), argv.data(), envp.data());
        int e = errno;
        [[maybe_unused]] ssize_t n1 = ::write(errPipe[1], &op, 1);
        [[maybe_unused]] ssize_t n2 = ::write(errPipe[1], &e, sizeof e);
        // Skips exit handlers and stdio flushing, which would act on the parent's copied state.
        _exit(127);
    }
    ::close(errPipe[1]);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    // Non-blocking, because flushLocked writes while holding the mutex and must not stall the
    // other threads.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    // A successful exec closes the pipe's last write end, so the read yields 0 bytes. A failure
    // sends the step, 'c' or 'x', and then errno: 5 bytes with a 4-byte int.
    char report[1 + sizeof(int)];
    size_t got = 0;
    while (got < sizeof report) {
        ssize_t n = ::read(errPipe[0], report + got, sizeof report - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    ::close(errPipe[0]);
    if (got > 0) {
        int e = 0;
        if (got == sizeof report) std::memcpy(&e, report + 1, sizeof e);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ::close(master);
        if (report[0] == 'c') return failErrno("chdir", spec.Dir, e);
        return failErrno("fork/exec", path, e);
    }
    {
        std::lock_guard lock(s->mu);
        s->master = master;
        s->pid = pid;
        s->live = true;
        // While master was still -1, resize could only store its values. Started at 80x24 and
        // resized to 120x40 during the fork, the terminal gets its new size here.
        if (s->cols != ws.ws_col || s->rows != ws.ws_row) {
            struct winsize now{};
            now.ws_col = static_cast<unsigned short>(s->cols);
            now.ws_row = static_cast<unsigned short>(s->rows);
            ioctl(master, TIOCSWINSZ, &now);
        }
        // A hang-up that came during the start found live false and sent nothing, so its signal
        // and deadline are made up for here.
        if (s->hungUp) {
            s->signalLocked(SIGHUP);
            s->killAt = clock::now() + hangupGrace;
        }
    }
    // Called without the lock and with live already set, so the callback may itself call write,
    // resize or hangup.
    if (started) started();

    int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    bool masterOpen = true;
    int status = 0;
    bool reaped = false;
    std::string buf(1 << 16, '\0');
    auto readSome = [&]() {
        // One buffer per round, so a program that writes without pause cannot hold the loop.
        ssize_t k = ::read(master, buf.data(), buf.size());
        if (k > 0) {
            if (output) output(std::string_view(buf.data(), size_t(k)));
            return true;
        }
        // On Linux the read fails with EIO once no process holds the terminal's other side. The
        // master then leaves the poll set, where its lasting POLLHUP would make the loop spin.
        if (k == 0 || (k < 0 && errno != EAGAIN && errno != EINTR)) masterOpen = false;
        return false;
    };
    while (!reaped) {
        pollfd fds[3];
        int n = 0, iMaster = -1, iPid = -1;
        int timeout = -1;
        {
            std::lock_guard lock(s->mu);
            if (masterOpen) {
                iMaster = n;
                // POLLOUT is asked for only with input queued; an idle terminal is nearly always
                // writable and would end every poll at once.
                fds[n++] = {master, short(POLLIN | (s->pending.empty() ? 0 : POLLOUT)), 0};
            }
            if (s->hungUp && !s->killed) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(s->killAt - clock::now());
                timeout = int(std::max<long long>(0, left.count()));
            }
        }
        int iWake = n;
        fds[n++] = {s->wake[0], POLLIN, 0};
        if (pidfd >= 0) {
            iPid = n;
            fds[n++] = {pidfd, POLLIN, 0};
        } else if (!masterOpen) {
            // Without a process descriptor the end of the terminal stands for the program's.
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            std::lock_guard lock(s->mu);
            s->live = false;
            break;
        }
        int r = poll(fds, nfds_t(n), timeout);
        if (r < 0 && errno == EINTR) continue;
        // Only the hang-up grace sets a finite timeout, so 0 means it has run out. Setting killed
        // brings back the endless wait, now for the program's end.
        if (r == 0) {
            std::lock_guard lock(s->mu);
            s->signalLocked(SIGKILL);
            s->killed = true;
            continue;
        }
        if (fds[iWake].revents & POLLIN) {
            char sink[64];
            // Emptied completely, since one leftover byte would make the next poll return
            // immediately.
            while (::read(s->wake[0], sink, sizeof sink) > 0) {
            }
        }
        if (iMaster >= 0) {
            if (fds[iMaster].revents & POLLOUT) {
                std::lock_guard lock(s->mu);
                s->flushLocked();
            }
            if (fds[iMaster].revents & (POLLIN | POLLHUP | POLLERR)) readSome();
        }
        if (iPid >= 0 && (fds[iPid].revents & POLLIN)) {
            // Marked ended before the reap, so a hang-up never signals a group whose id is free again.
            {
                std::lock_guard lock(s->mu);
                s->live = false;
            }
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            reaped = true;
        }
    }
    // What the program wrote last is still in the terminal; a bounded drain, as others may still write.
    for (int i = 0; masterOpen && i < 64 && readSome(); ++i) {
    }
    if (pidfd >= 0) ::close(pidfd);
    std::lock_guard lock(s->mu);
    s->live = false;
    s->pending.clear();
    // Resets master to -1 under the lock, so a later resize cannot touch a descriptor number that
    // has been reused.
    closeFd(s->master);
    return status;
}

Status ptySession::write(std::string_view bytes) {
    std::lock_guard lock(s->mu);
    if (!s->live || s->master < 0) return fail(tr("终端没有在运行"));
    s->pending.append(bytes);
    s->flushLocked();
    // run may be inside a poll that began without POLLOUT; waking it makes it ask again. Success
    // here means queued, not yet read by the program.
    if (!s->pending.empty()) s->poke();
    return {};
}

void ptySession::resize(int cols, int rows) {
    std::lock_guard lock(s->mu);
    // The range keeps a zero size out and fits the unsigned short fields: 0 becomes 1, 5000
    // becomes 4096.
    s->cols = std::clamp(cols, 1, 4096);
    s->rows = std::clamp(rows, 1, 4096);
    if (s->master < 0) return;
    struct winsize ws{};
    ws.ws_col = static_cast<unsigned short>(s->cols);
    ws.ws_row = static_cast<unsigned short>(s->rows);
    ioctl(s->master, TIOCSWINSZ, &ws);
}

void ptySession::hangup() {
    std::lock_guard lock(s->mu);
    // A repeated call returns early and so cannot push the kill deadline back.
    if (s->hungUp) return;
    s->hungUp = true;
    if (s->live) {
        s->signalLocked(SIGHUP);
        s->killAt = clock::now() + hangupGrace;
    }
    // run may be polling without a timeout; the wake-up makes it take killAt into account.
    s->poke();
}

bool ptySession::running() const {
    std::lock_guard lock(s->mu);
    return s->live;
}

}  // namespace mrw::platform
