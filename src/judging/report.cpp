/*
 * Condenses a judging report for display: counts and picks points by comparing Verdict with the
 * exact text "AC", and trims compiler output line by line.
 */
#include "judging/report.hpp"

#include "base/fmt.hpp"
#include "base/text.hpp"

namespace mrw {

bool allAC(const judgeReport& r) {
    // Without this, a report with no points would pass the loop below and count as fully accepted.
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

std::vector<std::string> parseWarnings(const std::string& log) {
    std::vector<std::string> out;
    for (auto line : splitString(log, '\n')) {
        if (line.find(": warning:") == std::string::npos) continue;
        while (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(std::move(line));
    }
    return out;
}

std::string firstLines(const std::string& text, size_t n) {
    auto lines = splitString(text, '\n');
    // With n = 2, "a\nb\nc" becomes "a\nb\n...", so a cut text has n + 1 lines.
    if (lines.size() > n) {
        lines.resize(n);
        lines.push_back("...");
    }
    return joinStrings(lines, "\n");
}

std::string firstWorstVerdict(const std::vector<pointResult>& points) {
    for (const auto& p : points)
        if (p.Verdict != "AC") return p.Verdict;
    return "";
}

std::string memStr(const pointResult& p) { return p.MemOK ? sfmt("%.2fMB", p.MemMB) : "N/A"; }

}  // namespace mrw
