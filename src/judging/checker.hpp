#pragma once
// The special checker: checker.cpp of a project compiled into .mrw/checker.exe when needed, and run as
// "checker <input> <copy of the output> <answer>": exit code 0 accepts, any other end rejects.
#include <string>
#include <string_view>

#include "judging/report.hpp"
#include "judging/spj.hpp"

namespace mrw {

inline constexpr double checkerTimeLimit = 15;  // seconds of wall-clock time; then it is killed and rejects

struct checkerPrep {
    std::string Path;  // empty: no checker
    std::string Log;   // the compile log of a failed compile
    bool OK = true;
};

struct checkResult {
    bool Accepted = false;
    std::string Message;  // the checker's output, trimmed, or why it could not decide
    bool Truncated = false;  // the checker wrote more than textCap
};

// Off: ("", "", true). Rebuilds checker.exe only when it is missing or older than checker.cpp.
checkerPrep prepareChecker(const project& p, const settingsTable& settings);
// timeLimit is for tests; judging always uses checkerTimeLimit.
checkResult runChecker(const std::string& checker, const std::string& input, const std::string& output,
                       const std::string& answer, double timeLimit = checkerTimeLimit);
// Writes output into a ".mrw-chk-*.out" copy beside the answer file, runs the checker on it, removes it.
checkResult spjRunOnOutput(const std::string& checker, const std::string& input, const std::string& output,
                           const std::string& answer, double timeLimit = checkerTimeLimit);

// A copy of a program's output for the checker, written beside the answer file as the output comes, so
// it is never held whole; the copy is removed when this goes.
class outputCopy {
public:
    explicit outputCopy(const std::string& answer);
    ~outputCopy();
    outputCopy(const outputCopy&) = delete;
    outputCopy& operator=(const outputCopy&) = delete;
    void write(std::string_view bytes);
    // The checker's answer on the copy; a copy that could not be made or written rejects, as
    // spjRunOnOutput does.
    checkResult check(const std::string& checker, const std::string& input, const std::string& answer,
                      double timeLimit = checkerTimeLimit);

private:
    std::string path_;
    int fd_ = -1;
    std::string error_;  // why the copy is unusable
};

// Lets the checker decide a sample that ended normally: "AC" when it accepts, else "WA"; Detail is its
// message either way, Expected and Actual stay empty.
void judgeWithChecker(pointResult& res, const std::string& checker, const std::string& input,
                      const std::string& answer, const std::string& output);

}  // namespace mrw
