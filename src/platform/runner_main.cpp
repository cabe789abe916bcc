// mrw-run: the helper server and the helpers that start judged programs for mrw.
//
// mrw never forks judged programs itself: a child forked from a large process inherits that process's
// resident high-water mark in ru_maxrss, while these processes stay tiny. mrw starts one server
// (mrw-run --serve) and asks it for helpers; each helper runs one program at a time, in a process group
// of its own, under the memory limits and the deadline of its run, and reports how it ended once
// everything the program started is gone.
//
// Nothing outlives a run. A helper with a process-id space of its own is its first process: a program
// cannot signal it, and ending the run ends every process of that space. A plain helper is a child
// subreaper that kills what the program left behind; should a program kill its plain helper, the server
// (a subreaper too) kills whatever it then adopts before it reports the helper lost. Helpers die with the
// server, and the server and the helpers end when mrw does (their sockets reach end-of-file).
//
// A sandbox helper also has mount, network and IPC namespaces of its own: a read-only root holding the
// system's library and loader folders, a few devices and the one folder the runs may write.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/mount.h>
#include <sys/msg.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

extern char** environ;

#include "platform/runner_protocol.hpp"
#include "platform/runner_view.hpp"

namespace rp = mrw::platform::runner;

namespace {

int ctl = rp::controlFd;
bool peerGone = false;
bool terminating = false;  // SIGTERM: the server is gone; end after the run

void sendMessage(int fd, const rp::message& m) {
    while (send(fd, &m, sizeof m, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

void report(const rp::message& m) {
    if (!peerGone) sendMessage(ctl, m);
}

int64_t nowNS() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Ctrl+C and the terminal's other signals are mrw's to handle; it then tells us or closes the socket.
void ignoreTerminalSignals() {
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
}

// A helper blocks them instead (with their default actions), so its programs start without them
// ignored and need no change of action each.
void keepTerminalSignalsAway() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGQUIT, SIGHUP, SIGPIPE}) {
        sigaddset(&set, s);
        signal(s, SIG_DFL);
    }
    sigprocmask(SIG_BLOCK, &set, nullptr);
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

// SIGCHLD and SIGTERM are read from a signalfd instead of interrupting.
int watchSignals() {
    sigset_t watched;
    sigemptyset(&watched);
    sigaddset(&watched, SIGCHLD);
    sigaddset(&watched, SIGTERM);
    sigprocmask(SIG_BLOCK, &watched, nullptr);
    return signalfd(-1, &watched, SFD_CLOEXEC | SFD_NONBLOCK);
}

bool drainSignals(int sfd, bool* term) {
    signalfd_siginfo si[8];
    bool any = false;
    for (;;) {
        ssize_t n = read(sfd, si, sizeof si);
        if (n < static_cast<ssize_t>(sizeof si[0])) return any;
        any = true;
        for (size_t i = 0; i < static_cast<size_t>(n) / sizeof si[0]; i++)
            if (si[i].ssi_signo == SIGTERM && term) *term = true;
        if (static_cast<size_t>(n) < sizeof si) return any;  // that was all
    }
}

// Lists the children of this process from /proc; falls back to a scan of every process's parent id.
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
        char* rparen = strrchr(buf, ')');  // the command name may hold blanks and parentheses
        int ppid = 0;
        if (rparen && sscanf(rparen + 1, " %*c %d", &ppid) == 1 && ppid == self) out[n++] = atoi(e->d_name);
    }
    closedir(d);
    return n;
}

// One datagram and the descriptors it carries: at most cap are kept in fds (count in *nfds), the rest
// closed. *flags gets the message flags.
ssize_t receive(int sock, char* buf, size_t len, int* fds, int cap, int* nfds, int how, int* flags) {
    iovec iov{buf, len};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * rp::maxRunFds)];
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n = recvmsg(sock, &msg, how | MSG_CMSG_CLOEXEC);
    *nfds = 0;
    if (flags) *flags = n >= 0 ? msg.msg_flags : 0;
    if (n < 0) return n;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        int k = static_cast<int>((c->cmsg_len - CMSG_LEN(0)) / sizeof(int));
        for (int i = 0; i < k; i++) {
            int fd;
            memcpy(&fd, CMSG_DATA(c) + static_cast<size_t>(i) * sizeof(int), sizeof fd);
            if (*nfds < cap) fds[(*nfds)++] = fd;
            else close(fd);
        }
    }
    return n;
}

// ---------------------------------------------------------------------------------------------------
// The sandbox's view of the file system.

// Flags of the mount at path that a remount in a user namespace must keep.
unsigned long keptFlags(const char* path) {
    struct statvfs sv;
    if (statvfs(path, &sv) != 0) return 0;
    unsigned long f = 0;
    if (sv.f_flag & ST_NOEXEC) f |= MS_NOEXEC;
    if (sv.f_flag & ST_NOATIME) f |= MS_NOATIME;
    if (sv.f_flag & ST_NODIRATIME) f |= MS_NODIRATIME;
    if (sv.f_flag & ST_RELATIME) f |= MS_RELATIME;
    if (sv.f_flag & ST_NODEV) f |= MS_NODEV;
    return f;
}

// Sets nosuid (and read-only, and nodev) on the mount at path, and on the mounts below it when recursive.
bool restrictMount(const char* path, bool readOnly, bool noDev, bool recursive) {
    mount_attr attr{};
    attr.attr_set = MOUNT_ATTR_NOSUID | (readOnly ? MOUNT_ATTR_RDONLY : 0) | (noDev ? MOUNT_ATTR_NODEV : 0);
    if (syscall(SYS_mount_setattr, AT_FDCWD, path, recursive ? AT_RECURSIVE : 0, &attr, sizeof attr) == 0) return true;
    if (errno != ENOSYS) return false;
    unsigned long flags = MS_REMOUNT | MS_BIND | MS_NOSUID | keptFlags(path) | (readOnly ? MS_RDONLY : 0) |
                          (noDev ? MS_NODEV : 0);
    return mount(nullptr, path, nullptr, flags, nullptr) == 0;
}

// Creates every folder of a relative path.
bool makeDirs(const char* rel) {
    char buf[4096];
    size_t n = strlen(rel);
    if (n == 0 || n >= sizeof buf) return n == 0;
    memcpy(buf, rel, n + 1);
    for (size_t i = 1; i <= n; i++) {
        if (buf[i] != '/' && buf[i] != '\0') continue;
        char c = buf[i];
        buf[i] = '\0';
        if (mkdir(buf, 0755) != 0 && errno != EEXIST) return false;
        buf[i] = c;
    }
    return true;
}

bool makeFile(const char* rel) {
    int fd = open(rel, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return errno == EEXIST;
    close(fd);
    return true;
}

// Binds the host's path (absolute) at the same place below the new root (the working folder).
bool bindHost(const char* host, bool file, bool readOnly, bool noDev) {
    const char* rel = host + 1;
    if (file) {
        char parent[4096];
        snprintf(parent, sizeof parent, "%s", rel);
        if (char* slash = strrchr(parent, '/')) {
            *slash = '\0';
            if (!makeDirs(parent)) return false;
        }
        if (!makeFile(rel)) return false;
    } else if (!makeDirs(rel)) {
        return false;
    }
    if (mount(host, rel, nullptr, MS_BIND | MS_REC, nullptr) != 0) return false;
    return restrictMount(rel, readOnly, noDev, true);
}

// Builds the sandbox's root in a small tmpfs mounted over the writable folder itself (which stays
// reachable through a descriptor taken first), then makes it the root and the only view.
int buildView(const char* folder, bool compilers, int* stage) {
    *stage = rp::stageMount;
    if (folder[0] != '/') return EINVAL;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return errno;
    int work = open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (work < 0) return errno;
    if (mount("tmpfs", folder, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755,size=256k,nr_inodes=1024") != 0) return errno;
    if (chdir(folder) != 0) return errno;

    for (const rp::viewEntry& e : rp::viewEntries) {
        if (!(compilers ? e.Compilers : e.Programs)) continue;
        const char* host = e.Path;
        struct stat st;
        if (e.Kind == rp::viewKind::device) {
            // Read-only still lets the device be written; it keeps its mode and owner whoever runs us.
            if (stat(host, &st) == 0 && S_ISCHR(st.st_mode) && !bindHost(host, true, true, false)) return errno;
            continue;
        }
        if (e.Kind == rp::viewKind::file) {
            if (stat(host, &st) == 0 && S_ISREG(st.st_mode) && !bindHost(host, true, true, true)) return errno;
            continue;
        }
        if (lstat(host, &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            ssize_t n = readlink(host, target, sizeof target - 1);
            if (n <= 0) continue;
            target[n] = '\0';
            if (strchr(host + 1, '/')) {
                char parent[4096];
                snprintf(parent, sizeof parent, "%s", host + 1);
                *strrchr(parent, '/') = '\0';
                if (!makeDirs(parent)) return errno;
            }
            if (symlink(target, host + 1) != 0 && errno != EEXIST) return errno;
        } else if (S_ISDIR(st.st_mode) && !bindHost(host, false, true, true)) {
            return errno;
        }
    }
    // The writable folder, at its own path.
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", work);
    if (!makeDirs(folder + 1)) return errno;
    if (mount(self, folder + 1, nullptr, MS_BIND, nullptr) != 0) return errno;
    if (!restrictMount(folder + 1, false, true, false)) return errno;
    close(work);

    // The old root goes on top of the new one and is then detached.
    if (syscall(SYS_pivot_root, ".", ".") != 0) return errno;
    if (umount2(".", MNT_DETACH) != 0) return errno;
    if (chdir("/") != 0) return errno;
    if (!restrictMount("/", true, true, false)) return errno;
    return 0;
}

// The helper keeps no capability and no way to gain one; its programs inherit that.
int dropPrivileges() {
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
    for (int cap = 0; cap < 64; cap++)
        if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno != EINVAL) return errno;
    prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_header_struct hdr{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capset, &hdr, data) != 0) return errno;
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    rlimit none{0, 0};
    setrlimit(RLIMIT_MSGQUEUE, &none);
    return 0;
}

// System V IPC objects a run left behind (they would outlive it and hold memory).
void removeIPC() {
    shm_info si{};
    int maxShm = shmctl(0, SHM_INFO, reinterpret_cast<shmid_ds*>(&si));
    for (int i = 0; i <= maxShm; i++) {
        shmid_ds ds{};
        int id = shmctl(i, SHM_STAT, &ds);
        if (id >= 0) shmctl(id, IPC_RMID, nullptr);
    }
    seminfo sem{};
    int maxSem = semctl(0, 0, SEM_INFO, &sem);
    for (int i = 0; i <= maxSem; i++) {
        semid_ds ds{};
        int id = semctl(i, 0, SEM_STAT, &ds);
        if (id >= 0) semctl(id, 0, IPC_RMID);
    }
    msginfo mi{};
    int maxMsg = msgctl(0, MSG_INFO, reinterpret_cast<msqid_ds*>(&mi));
    for (int i = 0; i <= maxMsg; i++) {
        msqid_ds ds{};
        int id = msgctl(i, MSG_STAT, &ds);
        if (id >= 0) msgctl(id, IPC_RMID, nullptr);
    }
}

// ---------------------------------------------------------------------------------------------------
// A helper: runs programs one after another.

rp::isolation mode = rp::plain;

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

struct program {
    const char* dir = "";
    char** argv = nullptr;
    char** envp = nullptr;
    int fds[3] = {-1, -1, -1};
    int exe = -1;
    long long memLimit = 0;
    long long fileSizeLimit = 0;
    bool confined = false;
    pid_t parent = 0;
};

// ---------------------------------------------------------------------------------------------------
// A confined program's system calls: threads yes, processes no (the whole program ends with SIGSYS), no
// file of memory (memfd_create fails), and clone3 answers ENOSYS so that the C library creates its
// threads with clone, whose flags the filter can read. Calls of another ABI end the program.

#if defined(__x86_64__)
constexpr uint32_t filterArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t filterArch = AUDIT_ARCH_AARCH64;
#else
#error "no system call filter for this architecture"
#endif

constexpr uint32_t retKill = SECCOMP_RET_KILL_PROCESS;
constexpr uint32_t retAllow = SECCOMP_RET_ALLOW;
constexpr uint32_t retErrno(int e) { return SECCOMP_RET_ERRNO | (static_cast<uint32_t>(e) & SECCOMP_RET_DATA); }

#define MRW_LOAD(field) BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<uint32_t>(offsetof(seccomp_data, field)))
#define MRW_RET(value) BPF_STMT(BPF_RET | BPF_K, value)
// Returns value when the loaded number is nr; goes on with the next instruction otherwise.
#define MRW_IF_CALL(nr, value) BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(nr), 0, 1), MRW_RET(value)

sock_filter confineFilter[] = {
    MRW_LOAD(arch),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, filterArch, 1, 0),
    MRW_RET(retKill),
    MRW_LOAD(nr),
#if defined(__x86_64__)
    BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1),  // the x32 ABI's numbers
    MRW_RET(retKill),
    MRW_IF_CALL(__NR_fork, retKill),
    MRW_IF_CALL(__NR_vfork, retKill),
#endif
    MRW_IF_CALL(__NR_clone3, retErrno(ENOSYS)),
    MRW_IF_CALL(__NR_memfd_create, retErrno(EPERM)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 1, 0),
    MRW_RET(retAllow),
    // clone: a thread shares everything; anything else is a new process.
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<uint32_t>(offsetof(seccomp_data, args[0]))),
    BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1),
    MRW_RET(retAllow),
    MRW_RET(retKill),
};

#undef MRW_IF_CALL
#undef MRW_RET
#undef MRW_LOAD

sock_fprog confineProgram{static_cast<unsigned short>(sizeof confineFilter / sizeof confineFilter[0]), confineFilter};

// Where the started child tells why it did not get to exec (it shares our memory until then).
volatile int childStage = 0, childErrno = 0;

// Runs in the vfork'd child: only async-signal-safe calls, and no return.
[[noreturn]] void startProgram(const program& p) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != p.parent) _exit(127);
    // Every signal the helper keeps away is blocked there, with its default action: unblocking them
    // all gives the program the defaults.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int i = 0; i < 3; i++) dup2(p.fds[i], i);
    if (p.dir[0] != '\0' && chdir(p.dir) != 0) {
        childErrno = errno;
        childStage = rp::stageChdir;
        _exit(127);
    }
    if (p.memLimit > 0) {
        limitTo(RLIMIT_DATA, static_cast<rlim_t>(p.memLimit));
        limitTo(RLIMIT_STACK, static_cast<rlim_t>(p.memLimit));
    } else if (p.memLimit == 0) {
        limitTo(RLIMIT_STACK, RLIM_INFINITY);
    }
    if (p.fileSizeLimit > 0) limitTo(RLIMIT_FSIZE, static_cast<rlim_t>(p.fileSizeLimit));
    // The filter comes last: from here on this process may not start another one.
    if (p.confined && (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
                       prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &confineProgram) != 0)) {
        childErrno = errno;
        childStage = rp::stageConfine;
        _exit(127);
    }
    if (p.exe >= 0) syscall(SYS_execveat, p.exe, "", p.argv, p.envp, AT_EMPTY_PATH);
    else execve(p.argv[0], p.argv, p.envp);
    childErrno = errno;
    childStage = rp::stageExec;
    _exit(127);
}

// Kills and reaps every process the run left: the whole space, or (plain) every remaining descendant,
// orphans having been re-parented to this subreaper.
void endEverything(pid_t self, pid_t group) {
    // Orphans are re-parented to this process before their parent is reaped: without a child, nothing
    // of the run is left.
    if (waitpid(-1, nullptr, WNOHANG | __WALL) < 0 && errno == ECHILD) return;
    if (mode != rp::plain) {
        for (;;) {
            kill(-1, SIGKILL);
            pid_t w = waitpid(-1, nullptr, __WALL);
            if (w < 0 && errno == ECHILD) return;
        }
    }
    if (group > 0) kill(-group, SIGKILL);
    pid_t kids[512];
    for (;;) {
        while (waitpid(-1, nullptr, WNOHANG | __WALL) > 0) {
        }
        int n = listChildren(self, kids, 512);
        if (n == 0) {
            if (waitpid(-1, nullptr, WNOHANG | __WALL) < 0 && errno == ECHILD) return;
            // A child exists that /proc did not list yet (it is exiting): wait for it.
            if (waitpid(-1, nullptr, __WALL) < 0 && errno == ECHILD) return;
            continue;
        }
        for (int i = 0; i < n; i++) kill(kids[i], SIGKILL);
        waitpid(-1, nullptr, __WALL);
    }
}

alignas(16) char requestBuf[rp::maxRequest];
alignas(16) char childStack[64 * 1024];

// One run; false when mrw went away (the helper then ends).
// Takes the run's descriptors over.
bool runOne(int sfd, const rp::runRequest& req, char* words, size_t wordsLen, const int* fds, int nfds) {
    auto closeAll = [&] {
        for (int i = 0; i < nfds; i++) close(fds[i]);
        nfds = 0;
    };
    auto refuse = [&](int stage, int err) {
        closeAll();
        report(rp::message{.Kind = rp::startFailed, .Stage = stage, .Errno = err});
        return true;
    };
    int want = 3 + ((req.Flags & rp::hasExeFd) ? 1 : 0);
    if (nfds != want || req.Argc < 1 || req.Argc > 100000 || req.Envc < 0 || req.Envc > 100000 || wordsLen == 0 ||
        words[wordsLen - 1] != '\0')
        return refuse(rp::stageRequest, EINVAL);
    // The words: folder, argv..., env...; the pointer lists live on the heap only for this run.
    size_t count = 1 + static_cast<size_t>(req.Argc) + static_cast<size_t>(req.Envc);
    char** list = static_cast<char**>(calloc(count + 2, sizeof(char*)));
    if (!list) return refuse(rp::stageFork, ENOMEM);
    struct freeList {
        char** l;
        ~freeList() { free(l); }
    } guard{list};
    char* p = words;
    char* end = words + wordsLen;
    for (size_t i = 0; i < count; i++) {
        if (p >= end) return refuse(rp::stageRequest, EINVAL);
        list[i + (i > static_cast<size_t>(req.Argc) ? 1 : 0)] = p;
        p += strlen(p) + 1;
    }
    program prog;
    prog.dir = list[0];
    prog.argv = list + 1;
    prog.argv[req.Argc] = nullptr;
    prog.envp = prog.argv + req.Argc + 1;
    for (int i = 0; i < 3; i++) prog.fds[i] = fds[i];
    prog.exe = (req.Flags & rp::hasExeFd) ? fds[3] : -1;
    prog.memLimit = req.MemLimit;
    prog.fileSizeLimit = req.FileSizeLimit;
    prog.confined = (req.Flags & rp::confined) != 0;
    pid_t self = getpid();
    prog.parent = self;

    childStage = 0;
    childErrno = 0;
    // A vfork-style start: the child borrows our memory until it has exec'd, so a run costs one clone.
    pid_t pid = static_cast<pid_t>(
        clone([](void* arg) -> int { startProgram(*static_cast<program*>(arg)); }, childStack + sizeof childStack,
              CLONE_VM | CLONE_VFORK | SIGCHLD, &prog));
    int cloneErr = errno;
    int64_t t0 = nowNS();
    // Only the program keeps its streams open from here on, so their ends show when it is gone.
    closeAll();
    if (pid < 0) return refuse(rp::stageFork, cloneErr);
    if (childStage != 0) {
        int stage = childStage, err = childErrno;
        waitpid(pid, nullptr, __WALL);
        return refuse(stage, err);
    }

    int64_t deadline = req.TimeLimitNS < 0 ? INT64_MAX : t0 + req.TimeLimitNS;
    int status = 0;
    rusage ru{};
    bool timedOut = false, killed = false, ended = false;
    int64_t t1 = 0;
    auto killProgram = [&] {
        if (mode != rp::plain) kill(-1, SIGKILL);
        else if (kill(-pid, SIGKILL) != 0) kill(pid, SIGKILL);
        killed = true;
    };
    // The end is looked for once a signal came (and without a signalfd, every few milliseconds).
    bool look = sfd < 0;
    while (!ended) {
        if (look) {
            pid_t w = wait4(pid, &status, WNOHANG | __WALL, &ru);
            if (w == pid) {
                t1 = nowNS();
                break;
            }
            if (w < 0 && errno != EINTR) {
                status = SIGKILL;  // cannot happen for our own child; never report it as a clean exit
                t1 = nowNS();
                break;
            }
        }
        look = sfd < 0;
        int64_t now = nowNS();
        if (!killed && now >= deadline) {
            timedOut = true;
            killProgram();
            look = true;
            continue;
        }
        timespec ts{}, *tsp = nullptr;
        if (!killed && deadline != INT64_MAX) {
            int64_t left = deadline - now;
            ts.tv_sec = static_cast<time_t>(left / 1000000000);
            ts.tv_nsec = static_cast<long>(left % 1000000000);
            tsp = &ts;
        }
        // Without a signalfd the end is found by looking again every few milliseconds.
        timespec poll5{0, 5000000};
        if (sfd < 0 && (!tsp || ts.tv_sec > 0 || ts.tv_nsec > poll5.tv_nsec)) tsp = &poll5;
        pollfd pf[2];
        int npf = 0, iSig = -1, iCtl = -1;
        if (sfd >= 0) iSig = npf, pf[npf++] = {sfd, POLLIN, 0};
        if (!peerGone) iCtl = npf, pf[npf++] = {ctl, POLLIN, 0};
        if (ppoll(pf, static_cast<nfds_t>(npf), tsp, nullptr) < 0) continue;
        if (iSig >= 0 && pf[iSig].revents) {
            drainSignals(sfd, &terminating);
            if (terminating && !killed) killProgram();
            look = true;
        }
        if (iCtl >= 0 && pf[iCtl].revents) {
            rp::message m;
            ssize_t got = recv(ctl, &m, sizeof m, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                peerGone = true;  // mrw ended or gave the run up: end the program with it
                if (!killed) killProgram();
            } else if (got >= static_cast<ssize_t>(sizeof(int32_t)) && m.Kind == rp::killNow && !killed) {
                killProgram();
            }
        }
    }
    // An end found after the deadline had passed unnoticed still ran out of time.
    if (!killed && t1 >= deadline) timedOut = true;
    endEverything(self, pid);
    if (mode == rp::sandbox || mode == rp::compilerSandbox) removeIPC();
    report(rp::message{.Kind = rp::ended,
                       .Status = status,
                       .TimedOut = timedOut ? 1 : 0,
                       .MaxRssKiB = ru.ru_maxrss,
                       .WallNS = t1 - t0});
    return !peerGone && !terminating;
}

// Ending: no run is taken any more (mrw's sends fail from now on), and each one already sent is
// handed back, so mrw gives it to another helper.
int handBack() {
    shutdown(ctl, SHUT_RD);
    for (;;) {
        int fds[rp::maxRunFds], nfds = 0;
        ssize_t n = receive(ctl, requestBuf, sizeof requestBuf, fds, rp::maxRunFds, &nfds, MSG_DONTWAIT, nullptr);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        for (int i = 0; i < nfds; i++) close(fds[i]);
        rp::runRequest req;
        if (static_cast<size_t>(n) >= sizeof req) memcpy(&req, requestBuf, sizeof req);
        if (static_cast<size_t>(n) >= sizeof req && req.Kind == rp::run)
            report(rp::message{.Kind = rp::startFailed, .Stage = rp::stageRetry});
    }
}

int helperLoop(int sfd) {
    report(rp::message{.Kind = rp::ready});
    for (;;) {
        pollfd pf[2] = {{ctl, POLLIN, 0}, {sfd, POLLIN, 0}};
        if (poll(pf, sfd >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) return 1;
        if (sfd >= 0 && pf[1].revents) drainSignals(sfd, &terminating);
        if (terminating) return handBack();
        if (!pf[0].revents) continue;
        int fds[rp::maxRunFds], nfds = 0, flags = 0;
        ssize_t n = receive(ctl, requestBuf, sizeof requestBuf, fds, rp::maxRunFds, &nfds, 0, &flags);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return 0;  // mrw is done with this helper
        rp::runRequest req;
        if (static_cast<size_t>(n) >= sizeof req) memcpy(&req, requestBuf, sizeof req);
        if (static_cast<size_t>(n) < sizeof req || req.Kind != rp::run) {
            for (int i = 0; i < nfds; i++) close(fds[i]);  // a stray killNow between runs
            continue;
        }
        if (flags & (MSG_TRUNC | MSG_CTRUNC)) {
            for (int i = 0; i < nfds; i++) close(fds[i]);
            report(rp::message{.Kind = rp::startFailed, .Stage = rp::stageRequest, .Errno = E2BIG});
            continue;
        }
        if (!runOne(sfd, req, requestBuf + sizeof req, static_cast<size_t>(n) - sizeof req, fds, nfds))
            return terminating && !peerGone ? handBack() : 0;
    }
}

// ---------------------------------------------------------------------------------------------------
// The server.

struct helperEntry {
    pid_t pid;
    int sock;  // our copy of the helper's end of its control socket, for the "lost" report
};
helperEntry helpers[4096];
int helperCount = 0;

bool isHelper(pid_t pid) {
    for (int i = 0; i < helperCount; i++)
        if (helpers[i].pid == pid) return true;
    return false;
}

bool writeText(const char* path, const char* text, size_t len) {
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t n = write(fd, text, len);
    int e = errno;
    close(fd);
    errno = e;
    return n == static_cast<ssize_t>(len);
}

// Maps the ids of the helper's user namespace: every id this server has when it may, else its own alone.
int writeMaps(pid_t pid) {
    char path[64], own[64], line[64];
    static char inherited[16384];
    const char* names[2] = {"uid_map", "gid_map"};
    unsigned ids[2] = {static_cast<unsigned>(geteuid()), static_cast<unsigned>(getegid())};
    for (int k = 0; k < 2; k++) {
        snprintf(path, sizeof path, "/proc/%d/%s", static_cast<int>(pid), names[k]);
        snprintf(own, sizeof own, "/proc/self/%s", names[k]);
        ssize_t len = -1;
        if (int fd = open(own, O_RDONLY | O_CLOEXEC); fd >= 0) {
            len = read(fd, inherited, sizeof inherited);
            close(fd);
        }
        if (len > 0 && writeText(path, inherited, static_cast<size_t>(len))) continue;
        if (k == 1) {
            snprintf(path, sizeof path, "/proc/%d/setgroups", static_cast<int>(pid));
            if (!writeText(path, "deny", 4) && errno != ENOENT) return errno;
            snprintf(path, sizeof path, "/proc/%d/%s", static_cast<int>(pid), names[k]);
        }
        int n = snprintf(line, sizeof line, "%u %u 1\n", ids[k], ids[k]);
        if (!writeText(path, line, static_cast<size_t>(n))) return errno;
    }
    return 0;
}

void spawnHelper(int helperSock, rp::isolation iso, const char* folder, int serverSock, int sfd) {
    auto failed = [&](int stage, int err) {
        sendMessage(helperSock, rp::message{.Kind = rp::setupFailed, .Stage = stage, .Errno = err});
        close(helperSock);
    };
    if (helperCount >= static_cast<int>(sizeof helpers / sizeof helpers[0])) return failed(rp::stageFork, EAGAIN);
    int sync[2];
    if (pipe2(sync, O_CLOEXEC) != 0) return failed(rp::stageFork, errno);
    long flags = 0;
    if (iso != rp::plain) flags |= CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS;
    if (iso == rp::sandbox || iso == rp::compilerSandbox) flags |= CLONE_NEWNET | CLONE_NEWIPC;
    // A fork-like clone: the child goes on here with a copy of our memory, as the first process of its
    // process-id space when one is asked for.
    pid_t pid = static_cast<pid_t>(syscall(SYS_clone, flags | SIGCHLD, nullptr, nullptr, nullptr, 0));
    if (pid == 0) {
        // SIGTERM (blocked like here, read from the helper's signalfd): a helper ending with the server
        // first ends its run.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(serverSock);
        if (sfd >= 0) close(sfd);
        dup2(helperSock, rp::controlFd);
        dup2(sync[0], rp::controlFd + 1);
        close_range(rp::controlFd + 2, ~0U, 0);
        fcntl(rp::controlFd, F_SETFD, FD_CLOEXEC);
        int go = rp::controlFd + 1;
        char c = 0;
        ssize_t got;
        while ((got = read(go, &c, 1)) < 0 && errno == EINTR) {
        }
        close(go);
        if (got != 1) _exit(0);  // the server went away, or the namespace could not be set up
        mode = iso;
        int sigs = watchSignals();
        keepTerminalSignalsAway();
        if (iso == rp::plain) prctl(PR_SET_CHILD_SUBREAPER, 1);
        if (iso == rp::pidSpace) {
            // The machine's view stays (following its mounts), but /proc shows this process-id space, so
            // that /proc/<getpid()> names the program itself.
            int err = 0;
            if (mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0 ||
                mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
                err = errno;
            if (err != 0) {
                report(rp::message{.Kind = rp::setupFailed, .Stage = rp::stageNamespace, .Errno = err});
                _exit(0);
            }
        }
        if (iso == rp::sandbox || iso == rp::compilerSandbox) {
            int stage = 0;
            int err = buildView(folder, iso == rp::compilerSandbox, &stage);
            if (err == 0) {
                stage = rp::stageNamespace;
                err = dropPrivileges();
            }
            if (err != 0) {
                report(rp::message{.Kind = rp::setupFailed, .Stage = stage, .Errno = err});
                _exit(0);
            }
        }
        _exit(helperLoop(sigs));
    }
    int cloneErr = errno;
    close(sync[0]);
    if (pid < 0) {
        close(sync[1]);
        return failed(iso == rp::plain ? rp::stageFork : rp::stageNamespace, cloneErr);
    }
    if (iso != rp::plain) {
        if (int err = writeMaps(pid)) {
            close(sync[1]);  // the child ends on its own; it is reaped as an adopted child
            return failed(rp::stageNamespace, err);
        }
    }
    (void)!write(sync[1], "g", 1);
    close(sync[1]);
    helpers[helperCount++] = {pid, helperSock};
}

// Reaps ended helpers and kills whatever the server adopted (a program whose plain helper it killed, and
// then its children in turn); reports each ended helper lost once nothing of it is left.
void tendChildren() {
    pid_t self = getpid();
    for (;;) {
        pid_t w = waitpid(-1, nullptr, WNOHANG | __WALL);
        if (w <= 0) break;
        for (int i = 0; i < helperCount; i++) {
            if (helpers[i].pid != w) continue;
            helpers[i].pid = -1;  // lost: reported below
        }
    }
    pid_t kids[512];
    for (;;) {
        int n = listChildren(self, kids, 512);
        int strangers = 0;
        for (int i = 0; i < n; i++) {
            if (isHelper(kids[i])) continue;
            strangers++;
            kill(kids[i], SIGKILL);
            waitpid(kids[i], nullptr, __WALL);
        }
        if (strangers == 0) break;
    }
    for (int i = 0; i < helperCount;) {
        if (helpers[i].pid >= 0) {
            i++;
            continue;
        }
        sendMessage(helpers[i].sock, rp::message{.Kind = rp::lost});
        close(helpers[i].sock);
        helpers[i] = helpers[--helperCount];
    }
}

// The server's requests: a spawnRequest and the sandbox folder, with the helper's socket end.
int serve() {
    ignoreTerminalSignals();
    nullStdio();
    int sock = rp::controlFd;
    fcntl(sock, F_SETFD, FD_CLOEXEC);
    close_range(rp::controlFd + 1, ~0U, 0);
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    int sfd = watchSignals();

    static char buf[8192];
    for (;;) {
        pollfd fds[2] = {{sock, POLLIN, 0}, {sfd, POLLIN, 0}};
        if (poll(fds, sfd >= 0 ? 2 : 1, sfd >= 0 ? -1 : 100) < 0 && errno != EINTR) return 1;
        if (sfd >= 0 && fds[1].revents) drainSignals(sfd, nullptr);
        tendChildren();
        if (!fds[0].revents) continue;

        int got[2], nfds = 0;
        ssize_t n = receive(sock, buf, sizeof buf - 1, got, 2, &nfds, 0, nullptr);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return 0;  // mrw ended: the helpers end with us
        rp::spawnRequest req;
        if (nfds != 1 || static_cast<size_t>(n) < sizeof req) {
            for (int i = 0; i < nfds; i++) close(got[i]);
            continue;
        }
        memcpy(&req, buf, sizeof req);
        buf[n] = '\0';
        const char* folder = buf + sizeof req;
        if (req.Isolation < rp::plain || req.Isolation > rp::compilerSandbox) {
            sendMessage(got[0], rp::message{.Kind = rp::setupFailed, .Stage = rp::stageRequest, .Errno = EINVAL});
            close(got[0]);
            continue;
        }
        spawnHelper(got[0], static_cast<rp::isolation>(req.Isolation), folder, sock, sfd);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "--serve") == 0) return serve();
    fprintf(stderr, "mrw-run: started by mrw only\n");
    return 2;
}
