// mrw judge, run, debug and edit.
#include <signal.h>

#include <algorithm>
#include <mutex>
#include <optional>

#include "base/files.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "cli/commands.hpp"
#include "cli/compile_report.hpp"
#include "cli/judge_print.hpp"
#include "cli/term.hpp"
#include "judging/checker.hpp"
#include "judging/compile.hpp"
#include "judging/history.hpp"
#include "judging/judge.hpp"
#include "platform/foreground.hpp"
#include "platform/process.hpp"
#include "projects/sample.hpp"

namespace mrw {

namespace {

// The registered ids that were asked for, in index order; nullopt (after the message) when one is unknown.
std::optional<std::vector<std::string>> filterIndex(const std::vector<std::string>& registered,
                                                    const std::vector<std::string>& wanted) {
    // The wanted ids are all checked before any is picked, so one mistyped id stops the run
    // instead of being skipped.
    for (const auto& w : wanted)
        if (std::find(registered.begin(), registered.end(), w) == registered.end()) {
            printFailure(tr("样例 #%s 不存在（可用: %s）"), w, joinStrings(registered, " "));
            return std::nullopt;
        }
    std::vector<std::string> out;
    // Walking the registered ids gives their order, whatever order was typed. The second search
    // drops repeats: registered 1 2 3 2 with wanted 3 2 gives 2 3.
    for (const auto& id : registered)
        if (std::find(wanted.begin(), wanted.end(), id) != wanted.end() &&
            std::find(out.begin(), out.end(), id) == out.end())
            out.push_back(id);
    return out;
}

void onInterrupt(int) {
    // Children go first, as they could outlive this process. Then the default action is put back
    // and the signal raised again, so the program ends by SIGINT itself and the calling shell can
    // see that.
    platform::killRunningJobs();
    signal(SIGINT, SIG_DFL);
    raise(SIGINT);
}

}  // namespace

// Compiles the source and the checker, runs the samples and returns the exit code: 0 when all are
// accepted, 1 otherwise. It returns rather than exits, which leaves that choice to the caller.
int judgeCommand(const project& p, const args_t& args) {
    bool verbose = false;
    std::vector<std::string> wanted;
    for (const auto& a : args) {
        // "#3" and "3" mean the same sample. An unknown option is taken for a sample id too and is
        // refused later by filterIndex.
        if (a == "-v" || a == "--verbose") verbose = true;
        else wanted.push_back(startsWith(a, "#") ? a.substr(1) : a);
    }
    std::string src = sourcePath(p);
    if (!fileExists(src)) {
        printFailure(tr("未找到 %s"), baseName(src));
        return 1;
    }
    auto settings = cfg(p);
    // The history is made ready while the program compiles and runs.
    std::optional<historyDraft> draft;
    // Only a run over the full index goes into the history, since a run of a few chosen samples
    // would distort it. The same condition guards the use of the draft at the end, so it is never
    // read while empty.
    if (wanted.empty()) draft.emplace(p);

    // Ctrl+C ends every running program and compiler first; no history is written.
    signal(SIGINT, onInterrupt);

    printOut(tr("编译 %s ... "), baseName(src));
    auto compiled = compileProjectTo(src, exePath(p), settings);
    if (!compiled.OK) {
        printErr(tr("%s[CE] 编译失败%s\n"), colorRed, colorReset);
        printCompileLog(compiled.Log, compiled.Truncated);
        return 1;
    }
    printOut("%sok%s\n", colorGreen, colorReset);
    auto warnings = parseWarnings(compiled.Log);
    // An empty Path in the result means that no special checker is in use; the heading below
    // relies on that.
    auto checker = prepareChecker(p, settings);
    if (!checker.OK) {
        printErr(tr("%s[CE] checker 编译失败%s\n"), colorRed, colorReset);
        writeErr(checker.Log);
        return 1;
    }
    auto limits = judgeLimits(settings);
    auto ids = readIndex(p);
    if (!wanted.empty()) {
        auto picked = filterIndex(ids, wanted);
        if (!picked) return 1;
        ids = std::move(*picked);
    }
    // Reached with an empty index, when no samples are registered; an unknown id has already
    // returned above.
    if (ids.empty()) {
        printFailure("%s", tr("无样例（放入 .in 与 .out/.ans 后运行 mrw refresh）"));
        return 1;
    }
    int threads = judgeThreads(settings);
    std::string threadText = threads > 1 ? sfmt(tr(" · %d 线程"), threads) : "";
    std::string spjText = checker.Path.empty() ? "" : tr(" · 特殊判题");
    printOut(tr("评测 %s (%.2fs / %.0fMB%s%s)\n"), codeName(p), limits.TimeLimit, limits.MemLimit, threadText, spjText);

    // The id column fits the longest id and is at least 3 wide: ids "1" and "sample10" give 8.
    int width = 3;
    for (const auto& id : ids) width = std::max(width, static_cast<int>(id.size()));
    // Results may come in from several threads. The lock keeps the lines of one sample together,
    // which matters most with verbose output.
    std::mutex printMu;
    auto report = evalSamples({.OnPoint =
                                   [&](const pointResult& r) {
                                       std::lock_guard lk(printMu);
                                       printJudgePoint(width, verbose, limits.TimeLimit, r);
                                   },
                               .ExePath = exePath(p), .Dir = p.Dir, .Index = ids, .Threads = threads,
                               .TimeLimit = limits.TimeLimit, .MemLimit = limits.MemLimit,
                               .FileIO = fileIOFromProps(settings, codeName(p)), .Checker = checker.Path});
    // The compile log and the warnings are not passed to evalSamples, so they are added here,
    // before the report goes to the history.
    report.CompileLog = compiled.Log;
    report.Warnings = warnings;
    if (!warnings.empty()) {
        printOut(tr("%s编译警告 %d 条%s\n"), colorYellow, warnings.size(), colorReset);
        if (verbose)
            for (const auto& w : warnings) printIndented(w, "  ");
    }
    // A judge run never fails because of its history; a history it could not write is said.
    if (wanted.empty())
        if (auto h = appendHistory(p, report, &*draft); !h) printErr("%s%s%s\n", colorYellow, h.error().Message, colorReset);
    return allAC(report) ? 0 : 1;
}

// Exits only on failure; after a success control goes back to the caller.
void cmdJudge(const project& p, const args_t& args) {
    if (int code = judgeCommand(p, args); code != 0) mrwExit(code);
}

void cmdRun(const project& p) {
    std::string src = sourcePath(p);
    if (!fileExists(src)) fatal(tr("未找到 %s"), baseName(src));
    printOut(tr("编译 %s ... "), baseName(src));
    // Compiles on each run, so the program started below matches the current source.
    if (!compileProject(src, exePath(p), cfg(p))) mrwExit(1);
    printOut("%sok%s\n", colorGreen, colorReset);
    if (auto r = platform::runForeground(exePath(p), {}, p.Dir); !r) fatal(tr("运行失败: %v"), r.error());
}

void cmdDebug(const project& p) {
    // Nothing is compiled here: gdb gets the executable left by the last run or judge, which may
    // be older than the source.
    if (!fileExists(exePath(p))) fatal("%s", tr("未找到可执行文件，先运行 mrw run 或 mrw judge"));
    // After --args gdb takes the next word as the program to debug, not as an option of its own.
    if (auto r = platform::runForeground("gdb", {"--args", exePath(p)}, p.Dir); !r) {
        printErr(tr("%s启动 gdb 失败: %v%s\n"), colorRed, r.error(), colorReset);
        writeErr(colorYellow + tr("提示: 请确保 gdb 已安装并在 PATH 中") + colorReset + "\n");
        mrwExit(1);
    }
}

// The editor's words, with the path put whole into the word holding "%s" (or added as the last word):
// no path can add arguments, and no shell runs.
void cmdEdit(const project& p) {
    std::string src = sourcePath(p);
    if (!fileExists(src)) fatal(tr("未找到 %s"), baseName(src));
    auto words = editorArgv(guiPref("editor", defaultEditor()), src);
    // Must come before the split below: with no words, begin() + 1 and words[0] would be out of
    // range.
    if (words.empty()) fatal("%s", tr("无效的编辑器命令"));
    std::vector<std::string> rest(words.begin() + 1, words.end());
    if (auto r = platform::runForeground(words[0], rest, p.Dir); !r) fatal(tr("打开编辑器 %s 失败: %v"), words[0], r.error());
}

}  // namespace mrw
