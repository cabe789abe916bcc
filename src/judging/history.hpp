#pragma once
// The judging history .mrw/history.json: one entry per complete judge run, at most 100, oldest first.
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/error.hpp"
#include "judging/report.hpp"
#include "projects/project.hpp"

namespace mrw {

struct historyEntry {
    std::string Time;
    int Passed = 0;
    int Total = 0;
    double TimeLimit = 0;
    double MemLimit = 0;
    std::vector<pointResult> Points;
};

constexpr size_t historyMaxEntries = 100;
// Each of Expected and Actual is stored cut to this many bytes, so a history stays small.
constexpr size_t historyTextCap = 64 * 1024;
// A history file larger than this reads as none: 100 entries of capped texts stay far below it.
constexpr size_t historyFileCap = size_t{1} << 30;

std::string historyPath(const project& p);

// The earlier history made ready while a judging goes on: read, checked and written ahead into an
// unnamed file beside it, on a thread of its own, so that adding the run costs about what its own entry
// costs. A history changed in between is read again when the run is added.
class historyDraft {
public:
    explicit historyDraft(const project& p);
    historyDraft(const historyDraft&) = delete;
    historyDraft& operator=(const historyDraft&) = delete;
    ~historyDraft();

private:
    friend Status appendHistory(const project& p, const judgeReport& report, historyDraft* draft);
    struct ready;
    std::unique_ptr<ready> ready_;
    std::thread worker_;
};

// Adds one run under the history's store lock, dropping the oldest beyond the maximum; with a draft
// of this project's history made before.
Status appendHistory(const project& p, const judgeReport& report, historyDraft* draft = nullptr);
std::vector<historyEntry> readHistory(const project& p, int n);
Result<std::string> historyJSON(const std::vector<historyEntry>& entries);
std::string historyCSV(const std::vector<historyEntry>& entries);
// Removes the history file; an error when it could not be removed.
Status clearHistory(const project& p);
std::string sparkline(const std::vector<int64_t>& values);
// The greatest WallMS of the entry's points, counted from 0.
int64_t slowestPoint(const historyEntry& e);
// Cuts a text to at most cap bytes on a UTF-8 boundary, marking the cut with "\n…".
std::string capText(const std::string& text, size_t cap);

}  // namespace mrw
