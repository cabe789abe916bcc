// The verdict summaries of a judged run.
#include <gtest/gtest.h>

#include "judging/report.hpp"

namespace {

// The first verdict other than AC wins by position, not by severity, so TLE ahead of MISSING and
// WA is returned. An empty list and an all-AC list both give an empty string.
TEST(Report, FirstWorstVerdict) {
    auto pts = [](std::initializer_list<const char*> verdicts) {
        std::vector<mrw::pointResult> out;
        for (const char* v : verdicts) out.push_back(mrw::pointResult{.ID = "x", .Verdict = v});
        return out;
    };
    EXPECT_EQ(mrw::firstWorstVerdict(pts({})), "");
    EXPECT_EQ(mrw::firstWorstVerdict(pts({"AC", "AC"})), "");
    EXPECT_EQ(mrw::firstWorstVerdict(pts({"AC", "TLE", "MISSING", "WA"})), "TLE");
    EXPECT_EQ(mrw::firstWorstVerdict(pts({"MISSING", "WA"})), "MISSING");
}

}  // namespace
