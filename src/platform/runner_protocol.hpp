#pragma once
// The messages between mrw and its helpers (mrw-run), shared by both sides; the helper links nothing of
// mrw_core, so this header stays self-contained.
//
// mrw starts one helper server (mrw-run --serve, its fd 3 a SOCK_SEQPACKET socket) and asks it for
// helpers: one datagram per helper, a spawnRequest followed by the NUL-ended sandbox folder, carrying the
// helper's end of its own control socket as SCM_RIGHTS. A helper lives as long as mrw keeps that socket
// and runs one program at a time: mrw sends a runRequest, the helper answers startFailed or ended.
#include <cstddef>
#include <cstdint>

namespace mrw::platform::runner {

inline constexpr int controlFd = 3;

enum isolation : int32_t {
    plain = 0,     // the helper is a child subreaper; nothing else changes
    pidSpace = 1,  // the helper is the first process of a process-id space of its own (and a user namespace)
    sandbox = 2,   // also mount, network and IPC namespaces: read-only system libraries, one folder writable
    compilerSandbox = 3,  // the same with all of /usr (and /bin, /sbin) read-only: what a compiler needs
};

struct spawnRequest {
    int32_t Isolation = plain;
    int32_t Pad = 0;
};

enum kind : int32_t {
    ready = 1,        // helper -> mrw: set up, takes runs
    setupFailed = 2,  // helper or server -> mrw: Stage and Errno say why; the helper is gone
    run = 3,          // mrw -> helper: a runRequest
    startFailed = 4,  // helper -> mrw: the program never ran; Stage and Errno say why
    ended = 5,        // helper -> mrw: Status, MaxRssKiB, WallNS, TimedOut; everything it started is gone
    killNow = 6,      // mrw -> helper: end the program now (ignored between runs)
    lost = 7,         // server -> mrw: the helper ended; a run under way counts as killed
};

enum stage : int32_t {
    stageFork = 1,
    stageChdir = 2,
    stageExec = 3,
    stageNamespace = 4,  // the namespaces could not be made (the machine forbids them)
    stageMount = 5,      // the sandbox's file system view could not be built
    stageRequest = 6,    // a malformed request
    stageRetry = 7,      // the helper is ending and did not start the run: another helper may
    stageConfine = 8,    // the system call filter of a confined run could not be set
};

// Run request flags.
inline constexpr int32_t hasExeFd = 1;    // one more descriptor: the program, executed through it
inline constexpr int32_t bodyInFd = 2;    // the words are in one more descriptor (a memfd), not the datagram
// Another person's program: it may start threads but no process, makes no file of memory, and writes
// no file longer than FileSizeLimit. A new process ends it with SIGSYS.
inline constexpr int32_t confined = 4;

// A run: this header, then NUL-ended words: the working folder, Argc program words (the first is the
// path, also argv[0]), Envc environment entries. Descriptors: standard input, output and error, then the
// program when hasExeFd, then the body when bodyInFd.
// MemLimit: bytes above 0 set RLIMIT_DATA and RLIMIT_STACK; 0 lifts the stack limit; below 0 leaves
// every limit as inherited (compilers). TimeLimitNS below 0: no deadline. FileSizeLimit above 0 sets
// RLIMIT_FSIZE.
struct runRequest {
    int32_t Kind = run;
    int32_t Flags = 0;
    int32_t Argc = 0;
    int32_t Envc = 0;
    int64_t MemLimit = 0;
    int64_t TimeLimitNS = -1;
    int64_t FileSizeLimit = 0;
};

inline constexpr size_t maxRequest = 128 * 1024;  // larger bodies travel in a memfd
inline constexpr size_t maxBody = 16u << 20;
inline constexpr int maxRunFds = 5;

struct message {
    int32_t Kind = 0;
    int32_t Stage = 0;
    int32_t Errno = 0;
    int32_t Status = 0;     // as wait4 gives it
    int32_t TimedOut = 0;   // the deadline passed first; the program was killed
    int32_t Pad = 0;
    int64_t MaxRssKiB = 0;  // ru_maxrss of the program
    int64_t WallNS = 0;     // from the program's start to the end of its wait
};

}  // namespace mrw::platform::runner
