#pragma once
// The outcome of judging a project's samples.
#include <cstdint>
#include <string>
#include <vector>

namespace mrw {

struct pointResult {
    std::string ID;
    std::string Verdict;
    int64_t WallMS = 0;
    double MemMB = 0;
    bool MemOK = false;
    std::string Detail;
    std::string Expected;
    std::string Actual;
    bool OutputCut = false;  // the program's output went beyond runOutputCap: Actual is its start
};

struct judgeReport {
    std::string CompileLog;
    std::vector<std::string> Warnings;
    double TimeLimit = 0;
    double MemLimit = 0;
    std::vector<pointResult> Points;
};

bool allAC(const judgeReport& r);
int passed(const judgeReport& r);
// The verdict of the first point that is not "AC"; empty when there is none.
std::string firstWorstVerdict(const std::vector<pointResult>& points);
// "%.2fMB" of the peak when it was measured, else "N/A".
std::string memStr(const pointResult& p);
// The first n lines of a text, and a line "..." when there were more.
std::string firstLines(const std::string& text, size_t n);
// The lines of a compile log that hold ": warning:", without trailing carriage returns.
std::vector<std::string> parseWarnings(const std::string& log);

}  // namespace mrw
