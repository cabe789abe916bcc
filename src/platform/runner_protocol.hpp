#pragma once
// The messages between mrw and its helper mrw-run over the control socket (fd 3 of the helper).
// Shared by both sides; the helper links nothing of mrw_core, so this header stays self-contained.
#include <cstddef>
#include <cstdint>

namespace mrw::platform::runner {

// The helper's command line: mrw-run <working folder or ""> <memory limit> <program> [arguments...].
// Memory limit: bytes above 0 set RLIMIT_DATA and RLIMIT_STACK; 0 leaves the data size alone and lifts
// the stack limit; below 0 leaves every limit as inherited (compilers).
inline constexpr int controlFd = 3;

enum kind : int32_t {
    started = 1,     // helper -> mrw: the program was exec'd; Pid is its process (and group) id
    startFailed = 2, // helper -> mrw: Stage says which step failed, Errno why
    ended = 3,       // helper -> mrw: Status is the wait status, MaxRssKiB the peak of wait4
    killNow = 4,     // mrw -> helper: kill the program's group now
};

enum stage : int32_t { stageFork = 1, stageChdir = 2, stageExec = 3 };

// The fork server (mrw-run --serve, its fd 3 a SOCK_SEQPACKET socket): one datagram per run, carrying
// the run's stdin, stdout, stderr and control socket as SCM_RIGHTS, and this header followed by
// NUL-ended words: the working folder, Argc program words, Envc environment entries.
inline constexpr int requestFds = 4;
inline constexpr size_t maxRequest = 128 * 1024;

struct request {
    int64_t MemLimit = 0;
    int32_t Argc = 0;
    int32_t Envc = 0;
};

struct message {
    int32_t Kind = 0;
    int32_t Pid = 0;
    int32_t Stage = 0;
    int32_t Errno = 0;
    int32_t Status = 0;
    int32_t Pad = 0;
    int64_t MaxRssKiB = 0;
};

}  // namespace mrw::platform::runner
