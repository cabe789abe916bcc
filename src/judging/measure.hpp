#pragma once
// One measured run of a compiled program: its input fed, limited by wall-clock time and memory,
// stoppable through a stop predicate, with its time, peak memory, end and output reported.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace mrw {

namespace platform {
class sandbox;
}

// Captured texts are bounded so a program printing forever cannot exhaust mrw's memory.
inline constexpr size_t runOutputCap = size_t{128} << 20;  // a run's output (or its output file)
inline constexpr size_t textCap = size_t{1} << 20;         // standard error, compiler logs, checker output

// A mutex-guarded growing text buffer that child processes' output is written into. Bytes beyond
// its cap are accepted and dropped, and the buffer is marked truncated.
class syncBuffer {
public:
    explicit syncBuffer(size_t cap = textCap) : cap_(cap) {}
    // Takes all the bytes and reports their full count.
    size_t Write(std::string_view bytes);
    std::string String() const;
    bool Truncated() const;

private:
    // Kept in blocks of at most 1 MiB, so a growing buffer never copies what it already holds.
    mutable std::mutex mu;
    std::vector<std::string> blocks;
    size_t size_ = 0;
    size_t cap_;
    bool truncated_ = false;
};

// The file names of a program that reads and writes named files instead of the standard streams.
struct fileIO {
    std::string In;
    std::string Out;
    bool enabled() const { return !In.empty(); }
};
inline bool fileIOEnabled(const std::optional<fileIO>& f) { return f && f->enabled(); }

struct measuredRun {
    int64_t WallMS = 0;
    double MemMB = 0;
    bool MemOK = false;
    bool TimedOut = false;
    bool Stopped = false;
    bool LimitHit = false;
    std::optional<Error> Err;  // none after exit code 0; "exit status N", "signal: ..." or the set-up error
    std::string Stdout;
    std::string Stderr;
    bool StdoutTruncated = false;  // Stdout stopped at runOutputCap: it can never be a right answer
    bool StderrTruncated = false;
};

using stopFn = std::function<bool()>;

// Runs program (no arguments, inherited environment) in dir with input (empty: none) as standard input,
// or, in file-I/O mode, in a fresh ".mrw-io-" folder inside dir holding a copy of input under fio->In.
// timeLimit in seconds; memLimitMB of 0 or less means no memory limit. Returns after the clean-up.
measuredRun runMeasuredStopped(const std::string& program, const std::string& input, const std::string& dir,
                               const stopFn& stop, const std::optional<fileIO>& fio, double timeLimit,
                               double memLimitMB);

// The same run with everything beyond the program, its input and its folder.
struct runSettings {
    stopFn Stop;
    std::optional<fileIO> FileIO;
    double TimeLimit = 1;
    double MemLimitMB = 0;
    platform::sandbox* Box = nullptr;  // run inside it: dir must lie in its folder
    // Another person's program (a contestant's): it gets a small fixed environment (PATH, LANG, HOME as its
    // folder) and a private copy of its input; it may start threads but no process, makes no file of
    // memory and writes no file longer than runOutputCap.
    bool Confined = false;
    // Takes the program's output (in file-I/O mode its output file, read after the run) in pieces as it
    // comes, at most runOutputCap bytes in all, instead of Stdout, which then stays empty.
    std::function<void(std::string_view)> OnOutput;
};
measuredRun runMeasured(const std::string& program, const std::string& input, const std::string& dir,
                        const runSettings& how);

}  // namespace mrw
