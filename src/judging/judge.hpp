#pragma once
// The sample judge: a project's registered samples run in parallel, each given a verdict.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "judging/measure.hpp"
#include "judging/report.hpp"
#include "projects/config.hpp"

namespace mrw {

using stopPredicate = std::function<bool()>;
using pointCallback = std::function<void(const pointResult&)>;

struct pointJob {
    size_t index = 0;
    std::string id, in, out;
};

// One judge run: what evalSamples is given. OnPoint (optional) gets each verdict as it comes, from the
// calling thread for missing samples and from the workers for the others; FeederStop (optional) is
// asked before each sample goes out, Stopped (optional) by the running programs, which it kills.
struct judgeJob {
    pointCallback OnPoint{};
    stopPredicate FeederStop{};
    std::string ExePath{};
    std::string Dir{};
    std::vector<std::string> Index{};
    int Threads = 1;
    double TimeLimit = 1;
    double MemLimit = 0;
    std::optional<fileIO> FileIO{};
    std::string Checker{};
    stopPredicate Stopped{};
};

struct judgeLimitsResult {
    double TimeLimit, MemLimit;
};
judgeLimitsResult judgeLimits(const settingsTable& settings);
int judgeThreads(const settingsTable& settings);
std::optional<fileIO> fileIOFromProps(const settingsTable& settings, const std::string& baseName);

// Judges the samples of job.Index in job.Dir; the report holds them in index order.
judgeReport evalSamples(const judgeJob& job);
// The verdict of one sample; stopped when the run stop ended it.
pointResult runJudgePoint(const pointJob& pj, const judgeJob& job, bool* stopped);

bool memAllocFailed(const std::string& stderrText, double memLimitMB);
std::string normalizeOutput(const std::string& text);

}  // namespace mrw
