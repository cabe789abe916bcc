#pragma once
// Judging every submission of a contest: compiled into the contest's .build folder, run on each test of
// its problem under the contest's limits, and scored by test points or by subtasks.
//
// Limits: a test's own time_ms replaces the problem's; every run is given the problem's memory (256 MB
// when it has none), while a test's own mem_mb decides "MLE"; after a normal end only a measured peak
// above that limit gives "MLE". An output cut off at the capture cap is never "AC".
//
// Programs run isolated where the machine allows: each worker has a sandbox over a ".mrw-run-" folder of
// the system's temporary folder, emptied before every test (file input and output in a folder inside
// it), in which a program sees only the system's libraries, that folder and a few devices, and has no
// network and no process to reach; its compiler, when it is one of /usr, sees a copy of the source and
// /usr alone. Where the machine forbids unprivileged namespaces, an "isolation"
// event says so once and every test runs in a fresh empty ".mrw-run-" folder instead: no relative path
// leads a program to the answers or to other players' sources, but absolute paths still reach them.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "contests/contest.hpp"
#include "judging/measure.hpp"

namespace mrw {

// One progress event: "compile" (a checker did not compile) or "isolation" (programs are not isolated on
// this machine), both sent on the calling thread before any submission is judged, or "done" (a
// submission was judged; sent from a worker thread, outside every lock, one per stored result).
struct judgeEvent {
    std::string Kind;
    std::string Player;  // empty for "compile" and "isolation"
    std::string Problem;
    std::string Message;
    double Percent = 0;  // "done": the fraction of the contest's submissions judged so far
};

using judgeProgress = std::function<void(const judgeEvent&)>;

// Submissions judged at once: gui_judge_parallel when above 0 (at most 32), else processors - 1 in 1..8.
int contestParallelism();

// Judges a copy of c taken at the start. progress and stopped may be empty; stopped is asked from several
// threads at once. A stop ends the call normally with the results finished before it: the caller knows
// from its own flag that the run was stopped. Nothing is saved here (saveContestResult does that).
Result<contestResult> judgeContest(const judgeProgress& progress, const stopFn& stopped, const contest& c);

// The answer file of a test: <id>.ans when it exists, else <id>.out when it exists, else "".
std::string contestAnswerPath(const std::string& problemFolder, const std::string& id);

struct problemScore {
    double Score = 0;
    std::vector<subtaskOutcome> Subtasks;
};
// Scores one submission from its test outcomes by id: by the subtasks alone when the problem has any
// (modes "all", "any", "sum"), else the sum of the scores of the accepted tests.
problemScore scoreContestProblem(const std::map<std::string, testOutcome>& outcomes, const contestProblem& problem);

}  // namespace mrw
