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

}  // namespace mrw
