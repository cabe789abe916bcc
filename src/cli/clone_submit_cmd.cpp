// mrw clone and mrw submit: the command-line faces of the remote judge client.
#include <algorithm>
#include <cerrno>

#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "cli/commands.hpp"
#include "cli/judge_print.hpp"
#include "cli/term.hpp"
#include "judging/remote.hpp"
#include "judging/report.hpp"
#include "projects/remotes.hpp"

namespace mrw {

namespace {

// One line per remote test point, its detail below it.
void printRemotePoints(const std::vector<remoteTestPoint>& points, bool showScores) {
    // The index column takes the width of the longest number, so #9 and #10 line up at width 2; it
    // stays 1 for an empty list, where nothing is printed.
    int width = 1;
    for (const auto& p : points) width = std::max(width, static_cast<int>(std::to_string(p.Index).size()));
    for (const auto& p : points) {
        std::string v = verdictWord(p.Verdict);
        printOut("  #%-*s %s%-4s%s %dms %dKB", width, std::to_string(p.Index), v == "AC" ? colorGreen : colorRed, v,
                 colorReset, p.TimeMS, p.MemoryKB);
        if (showScores) printOut(tr("  %d分"), p.Score);
        writeOut("\n");
        if (std::string d = trimSpace(p.Detail); !d.empty()) printIndented(firstLines(d, 6), "    ");
    }
}

}  // namespace

// Settles the judge's address and the problem id, has cloneProblem work from the current
// directory, then prints a summary of what came back. The words are copied first because the
// option is cut off the front of the list.
void cmdClone(const args_t& given) {
    args_t args = given;
    std::string remoteName;
    // The option counts only as the first word: with -r oj 1001 the erase leaves just 1001, while
    // 1001 -r oj stays three words and ends in the usage message.
    if (args.size() >= 2 && (args[0] == "-r" || args[0] == "--remote")) {
        remoteName = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    std::string base, id;
    if (args.size() == 1) {
        id = args[0];
        base = defaultRemoteBase();
        if (base.empty()) fatal("%s", tr("未配置远程地址：mrw config remote <地址>，或直接 mrw clone <地址> <题号>"));
    } else if (args.size() == 2) {
        base = args[0];
        id = args[1];
    } else {
        fatal("%s", tr("用法: mrw clone [-r 远端名] [<地址>] <题号>"));
    }
    // A named remote replaces whichever base was chosen above, typed or default; an unknown name
    // ends the command before cloneProblem is called.
    if (!remoteName.empty()) {
        auto remotes = listRemotes();
        auto it = std::find_if(remotes.begin(), remotes.end(), [&](const remoteDef& r) { return r.Name == remoteName; });
        if (it == remotes.end()) fatal(tr("没有名为 '%s' 的远端（mrw config remote ls 查看）"), remoteName);
        base = it->Base;
    }
    auto wd = workingDir();
    if (!wd) fatal(tr("无法获取当前目录: %v"), Error{osErrorText("getwd", "", errno)});
    tendTokenKeyAloud(false);
    auto res = cloneProblem(*wd, base, id);
    if (!res) fatal("%v", res.error());

    const remoteProblem& prob = res->Problem;
    std::string head = sfmt(tr("题目 %s"), prob.ID);
    if (!prob.Title.empty()) head += " " + prob.Title;
    writeOut(head + "\n");
    std::vector<std::string> limits;
    // A limit of 0 or less is left out. The cast keeps the fraction: 1500 ms prints as 1.50s,
    // where integer division would give 1.
    if (prob.TimeLimitMS > 0) limits.push_back(sfmt(tr("时限 %.2fs"), static_cast<double>(prob.TimeLimitMS) / 1000));
    if (prob.MemoryLimitMB > 0) limits.push_back(sfmt(tr("内存 %.0fMB"), prob.MemoryLimitMB));
    if (!limits.empty()) writeOut(joinStrings(limits, "  ") + "\n");
    std::string site = collapseSpace(prob.SiteName);
    printOut(tr("样例 %d 组，远端 %s\n"), prob.Samples.size(), site.empty() ? base : site);
}

// Returns normally for AC, or with -q as soon as submitSolution reports no error; a timeout or
// another verdict ends with status 1, after its report is printed.
void cmdSubmit(const project& p, const args_t& args) {
    bool wait = true;
    for (const auto& a : args) {
        if (a != "-q" && a != "--quiet") fatal("%s", tr("用法: mrw submit [-q]"));
        wait = false;
    }
    tendTokenKeyAloud(false);
    auto o = submitSolution(p, wait, nullptr, nullptr);
    if (o.Err) fatal("%v", *o.Err);
    const submitResult& r = o.Result;
    printOut(tr("已提交 %s（%s @ %s）\n"), r.ID, r.Problem, r.Base);
    if (!wait) return;
    if (r.Timeout) {
        printOut(tr("等待超时（最后状态 %s），提交号 %s，可到 OJ 页面查看\n"), r.Last, r.ID);
        mrwExit(1);
    }
    const remoteVerdict& v = r.Verdict;
    std::string word = verdictWord(v.Verdict);
    std::string line = sfmt("%s%s%s", word == "AC" ? colorGreen : colorRed, word, colorReset);
    // Either number above zero brings the score in, so 0/100 is shown and 0/0 is not; the points
    // below show theirs only when MaxScore is positive.
    if (v.Score > 0 || v.MaxScore > 0) line += sfmt(tr("  %d/%d分"), v.Score, v.MaxScore);
    if (v.TimeMS > 0 || v.MemoryKB > 0) line += sfmt("  %dms %dKB", v.TimeMS, v.MemoryKB);
    writeOut(line + "\n");
    printRemotePoints(v.Points, v.MaxScore > 0);
    if (std::string d = trimSpace(v.Detail); !d.empty()) printIndented(firstLines(d, 12), "  ");
    if (word != "AC") mrwExit(1);
}

}  // namespace mrw
