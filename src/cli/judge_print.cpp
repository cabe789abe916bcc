// The judge's console lines, shared by the commands that show verdicts.
#include "cli/judge_print.hpp"

#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/text.hpp"
#include "cli/term.hpp"
#include "judging/measure.hpp"

namespace mrw {

void printIndented(const std::string& text, const std::string& indent) {
    // "a\nb" with an indent of two blanks becomes "  a\n  b\n". A text that ends in a line feed
    // leaves a last line holding just the indent.
    writeOut(indent + replaceAll(text, "\n", "\n" + indent) + "\n");
}

void printDiff(const std::string& expected, const std::string& actual) {
    // Trailing line feeds are dropped, so two texts that differ only in those look the same here.
    // Later lines are indented by four: "1\n2\n\n" becomes "1\n    2".
    auto prep = [](std::string s) {
        while (!s.empty() && s.back() == '\n') s.pop_back();
        return replaceAll(s, "\n", "\n    ");
    };
    printOut(tr("    %s期望%s %s\n"), colorGreen, colorReset, prep(expected));
    printOut(tr("    %s实际%s %s\n"), colorRed, colorReset, prep(actual));
}

// The id is padded to the width the caller worked out over its samples. TLE shows the limit
// instead of the measured time: 1.5 seconds gives ">1500ms". A verdict not named here is printed
// as WA.
void printJudgePoint(int width, bool verbose, double timeLimit, const pointResult& p) {
    std::string tm = sfmt("%dms %s", p.WallMS, memStr(p));
    const std::string& v = p.Verdict;
    if (v == "AC") printOut("  #%-*s %sAC%s    %s\n", width, p.ID, colorGreen, colorReset, tm);
    else if (v == "RE") printOut("  #%-*s %sRE%s   %s\n", width, p.ID, colorRed, colorReset, tm);
    else if (v == "MLE") printOut("  #%-*s %sMLE%s   %s\n", width, p.ID, colorRed, colorReset, tm);
    else if (v == "TLE") printOut("  #%-*s %sTLE%s >%.0fms\n", width, p.ID, colorRed, colorReset, timeLimit * 1000);
    else if (v == "MISSING") printOut(tr("  #%-*s %s缺失%s\n"), width, p.ID, colorYellow, colorReset);
    else printOut("  #%-*s %sWA%s    %s\n", width, p.ID, colorRed, colorReset, tm);
    if (!verbose) return;
    if (v == "RE") {
        if (!p.Detail.empty()) printIndented(firstLines(p.Detail, 6), "      ");
    } else if (v != "AC" && v != "MLE" && v != "TLE" && v != "MISSING") {
        // The detail replaces the diff only when there is neither expected nor actual text; with
        // either of them, the diff is shown and the detail is not.
        if (!p.Detail.empty() && p.Expected.empty() && p.Actual.empty()) printIndented(p.Detail, "    ");
        else printDiff(p.Expected, p.Actual);
        if (p.OutputCut) printOut(tr("    %s输出超过 %s，已截断（截断的输出不算正确）%s\n"), colorYellow, humanSize(runOutputCap), colorReset);
    }
}

}  // namespace mrw
