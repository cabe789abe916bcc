#pragma once
// Offline contests: the records of a contest and of its judging result, and the contest folder.
//
// A contest folder lies in contestsDir() and holds:
//   contest.json                    the contestConfig, rewritten whole by save()
//   result.json                     the last judging result; absent until judged (saveContestResult)
//   data/<problem>/<id>.in          a test's input, with <id>.ans or <id>.out as its answer;
//   data/<problem>/checker.cpp      optionally the problem's special checker
//   source/<player>/<problem>.cpp   one submission
//   .build/                         compiled programs of a judging run, removed after it
// Every name joined to a path (problem, test id, player, submission path, file input/output names)
// stays inside the folder it is joined to; imports guarantee it, archive restores check it.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/error.hpp"

namespace mrw {

// One test of a problem: files <ID>.in and <ID>.ans (or .out) in the problem's folder.
struct testPoint {
    std::string ID;
    int Subtask = 0;     // index into the problem's subtasks; -1 for none (as a scan makes it)
    double Score = 0;
    int64_t TimeMS = 0;  // own time limit; 0 means the problem's
    double MemMB = 0;    // own memory limit; 0 means the problem's
};

// A named group of tests scored together; Mode is "all" (or empty), "any" or "sum".
struct contestSubtask {
    std::string Name;
    double Score = 0;
    std::string Mode;
    std::vector<std::string> Tests;
};

struct contestProblem {
    std::string Name;   // its folder under data/; identifies the problem
    std::string Title;
    int64_t TimeMS = 0;  // whole milliseconds
    double MemMB = 0;    // megabytes of 2^20 bytes
    bool IOFile = false;  // reads IOIn and writes IOOut instead of the standard streams
    std::string IOIn;
    std::string IOOut;
    bool SPJ = false;
    std::string Compiler;  // "gcc" selects gcc, anything else g++
    std::string Statement;  // Markdown
    std::vector<testPoint> Tests;
    std::vector<contestSubtask> Subtasks;
};

struct contestPlayer {
    std::string Name;  // the player's folder under source/
};

struct contestSource {
    std::string Player;
    std::string Problem;
    std::string Path;  // relative to the contest folder with "/": "source/<player>/<problem>.cpp"
};

// The content of contest.json.
struct contestConfig {
    std::string Name;
    std::string ImportedAt;  // nowStamp() of the import, duplication or restore
    std::string SourceDir;   // the upload folder or archive as the user gave it
    std::vector<contestProblem> Problems;
    std::vector<contestPlayer> Players;
    std::vector<contestSource> Sources;
};

struct contest {
    std::string Dir;  // the contest folder; not stored
    contestConfig Cfg;
};

// One judged test of a submission; Verdict is "AC", "WA", "TLE", "MLE", "RE" or "MISSING".
struct testOutcome {
    std::string ID;
    std::string Verdict;
    int64_t TimeMS = 0;
    double MemMB = 0;
    std::string Message;  // trimmed error output of "RE", or the checker's message
};

struct subtaskOutcome {
    std::string Name;
    double Score = 0;    // the subtask's full score
    double Awarded = 0;
    std::string Mode;    // "all" when the subtask's mode was empty
    bool Passed = false;
    std::vector<testOutcome> Tests;  // one per listed id, in list order
};

// The outcome of one submission.
struct problemResult {
    std::string Player;
    std::string Problem;
    double Score = 0;
    std::string CompileLog;
    bool CompileOK = false;
    std::vector<subtaskOutcome> Subtasks;  // in the problem's subtask order; empty without subtasks
    std::vector<testOutcome> Tests;        // in the problem's test order
};

// The content of result.json.
struct contestResult {
    std::string ContestName;
    std::string JudgedAt;
    std::vector<std::string> Problems;     // the standings' columns, in contest order
    std::vector<problemResult> Results;    // sorted by player, then problem, in byte order
};

// The contests folder: the profile folder joined with "contests". Nothing is created.
std::string contestsDir();
// The folder name of a contest: the trimmed name ("contest" when that is empty), sanitised.
std::string contestID(const std::string& name);

std::string cfgPath(const contest& c);
std::string dataDir(const contest& c);
std::string sourceDir(const contest& c);
std::string resultPath(const contest& c);
std::string problemsDir(const contest& c, const std::string& problem);
std::string checkerSourceOf(const contest& c, const std::string& problem);
// The problem's checker is on and its checker.cpp exists; a switch without a source counts as off.
bool spjActive(const contest& c, const contestProblem& problem);

// Reads dir/contest.json; the error is translated ("读取比赛配置失败" or "比赛配置格式错误").
Result<contest> loadContest(const std::string& dir);
// Rewrites contest.json whole (atomically, mode 0644); the contest folder must exist. The error of
// encoding or writing comes back untranslated.
Status save(const contest& c);

// Look-ups by name: the first match in list order, or nullptr.
const contestProblem* problemOf(const contest& c, const std::string& name);
const problemResult* resultOf(const contestResult& r, const std::string& player, const std::string& problem);
// The score of resultOf, 0 without a result.
double scoreOf(const contestResult& r, const std::string& player, const std::string& problem);

// The results of a contestResult by player and problem, so that views of large contests look each one
// up in constant time. It points into the result: build it once per view and keep the result unchanged
// (and alive) while it is used.
struct resultIndex {
    // player -> problem -> the first result of that pair in result order, as resultOf answers
    std::unordered_map<std::string, std::unordered_map<std::string, const problemResult*>> First;
};
resultIndex indexResults(const contestResult& r);
resultIndex indexResults(const contestResult&& r) = delete;  // would point into a temporary
// The same answers as resultOf and scoreOf of the indexed result.
const problemResult* resultOf(const resultIndex& ix, const std::string& player, const std::string& problem);
double scoreOf(const resultIndex& ix, const std::string& player, const std::string& problem);

}  // namespace mrw
