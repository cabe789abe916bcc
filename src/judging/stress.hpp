#pragma once
// Stress testing: random inputs from gen.cpp, the solution against brute.cpp, differing inputs kept
// under the project's ".stress" folder.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "judging/measure.hpp"
#include "projects/project.hpp"

namespace mrw {

// The project's ".stress" folder, where the counterexamples are kept.
std::string stressDir(const project& p);

struct stressEvent {
    std::string Stage;  // "compile", "start" or "round"
    std::string Name;
    int Done = 0;
    int Round = 0;
    int Total = 0;
};

struct stressResult {
    int Total = 0;
    int Passed = 0;
    bool Stopped = false;
    int FailRound = 0;
    int Counterexamples = 0;
    int64_t GenMs = 0, BruteMs = 0, ProjMs = 0;
    int SlowRound = 0;
    int64_t SlowRoundMs = 0;
    std::string Input;
    std::string Expected;
    std::string Actual;
    std::string StressDir;
    // In FailRound, the brute-force solution's or the solution's output went beyond runOutputCap and was
    // cut: the two can then never be equal, whatever the texts above say.
    bool ExpectedTruncated = false;
    bool ActualTruncated = false;
};

struct compileFailure {
    std::string Name;
    std::string Log;
    bool Truncated = false;  // the log was cut at its cap
};
// "<name> 编译失败 (CE)", translated.
std::string compileFailureText(const compileFailure& f);

// The result as far as the run got, with the error that ended it; Compile is set when that error is a
// failed compilation. A stop is no error.
struct stressOutcome {
    stressResult Result;
    std::optional<Error> Err;
    std::optional<compileFailure> Compile;
};

using stressProgress = std::function<void(const stressEvent&)>;
stressOutcome runStress(const project& p, int rounds, bool keepGoing, const stressProgress& progress,
                        const stopFn& stop);

struct captureResult {
    std::string Output;
    bool Truncated = false;  // the output went beyond runOutputCap; Output holds its start
    bool Stopped = false;
    bool TimedOut = false;
    std::optional<Error> Err;  // a non-zero exit, a signal or a failed start
};
// Runs program in dir with the file at inputPath (empty: none) as its input, through fio's files when
// given; timeout in seconds, 0 for none. Standard error is discarded.
captureResult execCmdCapture(const std::string& program, const std::string& inputPath, const std::string& dir,
                             const stopFn& stop, const std::optional<fileIO>& fio, double timeout);

// The solution's limit in seconds: three times time_limit, at least 15 s; 0 (none) without a positive time_limit.
double stressSolutionLimit(const settingsTable& settings);
// A duration as "30s", "16.5s", "1m30s".
std::string durationText(double seconds);
// The timing line of a finished run; empty when no round finished.
std::string timingSummary(const stressResult& r);

}  // namespace mrw
