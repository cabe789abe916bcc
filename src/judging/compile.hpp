#pragma once
// The compiler driver: one C or C++ source into a program, with g++ (or gcc for C) from PATH,
// arguments from the project's settings, the compile log collected, stoppable through a predicate.
#include <cstdint>
#include <string>
#include <vector>

#include "judging/measure.hpp"
#include "projects/config.hpp"

namespace mrw {

// Every compile (solution, checker, stress sources, contest submissions) runs under a wall-time limit and
// a memory limit; the memory limit is RLIMIT_DATA and RLIMIT_STACK of the compiler driver, which its
// compiler, assembler and linker inherit.
inline constexpr double compileTimeLimitSeconds = 30;
inline constexpr int64_t compileMemLimitBytes = int64_t{2} << 30;

struct compileLimits {
    double Seconds = compileTimeLimitSeconds;
    int64_t MemBytes = compileMemLimitBytes;
};
// The limits in force: the constants above, each replaced by MRW_COMPILE_TIME_LIMIT (seconds) or
// MRW_COMPILE_MEMORY_LIMIT (megabytes) when that is set to a positive number.
compileLimits currentCompileLimits();

struct compileResult {
    std::string Log;         // standard output and standard error interleaved; a compile past a limit
                             // ends with a line that says which
    bool OK = false;
    bool Stopped = false;
    bool Truncated = false;  // the log stopped at textCap
};

// "gcc" when the compiler setting is exactly "gcc", else "g++".
std::string compilerOf(const settingsTable& settings);
std::vector<std::string> compileArgs(const std::string& source, const std::string& program,
                                     const settingsTable& settings);
// Never prints; a compiler that cannot start gives its start error as the log. A compile that fails
// or is stopped removes the program file, so that no older program stands for the source.
compileResult compileProjectStopped(const std::string& source, const std::string& program,
                                    const settingsTable& settings, const stopFn& stop);
compileResult compileProjectTo(const std::string& source, const std::string& program,
                               const settingsTable& settings);
// The same inside a sandbox that shows the compilers; source and program lie in its folder, and so do
// the compiler's temporary files.
compileResult compileProjectIn(platform::sandbox& box, const std::string& source, const std::string& program,
                               const settingsTable& settings, const stopFn& stop);

}  // namespace mrw
