#pragma once
// The judging history .mrw/history.json: one entry per complete judge run, at most 100, oldest first.
#include <cstdint>
#include <string>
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
// Adds one run under the history's store lock, dropping the oldest beyond the maximum.
Status appendHistory(const project& p, const judgeReport& report);
std::vector<historyEntry> readHistory(const project& p, int n);
Result<std::string> historyJSON(const std::vector<historyEntry>& entries);
std::string historyCSV(const std::vector<historyEntry>& entries);
void clearHistory(const project& p);
std::string sparkline(const std::vector<int64_t>& values);
// The greatest WallMS of the entry's points, counted from 0.
int64_t slowestPoint(const historyEntry& e);
// Cuts a text to at most cap bytes on a UTF-8 boundary, marking the cut with "\n…".
std::string capText(const std::string& text, size_t cap);

}  // namespace mrw
