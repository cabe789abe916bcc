#include "judging/report.hpp"

namespace mrw {

bool allAC(const judgeReport& r) {
    if (r.Points.empty()) return false;
    for (const auto& p : r.Points)
        if (p.Verdict != "AC") return false;
    return true;
}

int passed(const judgeReport& r) {
    int n = 0;
    for (const auto& p : r.Points)
        if (p.Verdict == "AC") n++;
    return n;
}

}  // namespace mrw
