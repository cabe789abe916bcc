// mrw stress: the solution against brute.cpp on inputs from gen.cpp.
#include <signal.h>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <optional>

#include "base/files.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "cli/commands.hpp"
#include "cli/compile_report.hpp"
#include "cli/judge_print.hpp"
#include "cli/term.hpp"
#include "judging/stress.hpp"
#include "platform/process.hpp"

namespace mrw {

namespace {

// The one Ctrl+C note a stress run holds; the stop predicate takes it.
std::atomic<bool> interruptNoted{false};

// The note is stored before the jobs are killed, so a run that sees its job die already finds the
// interrupt recorded when it calls the stop predicate.
void noteInterrupt(int) {
    interruptNoted.store(true);
    platform::killRunningJobs();
}

// A whole decimal number with an optional sign, nothing else.
std::optional<long long> wholeNumber(const std::string& w) {
    std::string_view s = w;
    // std::from_chars accepts a leading minus but no plus, hence this step. "+20" gives 20, while
    // "20x" stops early and is refused, as is a number too large for long long.
    if (s.starts_with("+")) s.remove_prefix(1);
    long long n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return n;
}

}  // namespace

void cmdStress(const project& p, const args_t& args) {
    if (args.size() > 1) fatal("%s", tr("用法: mrw stress [轮数]"));
    int rounds = 100;
    if (args.size() == 1) {
        auto n = wholeNumber(args[0]);
        // The upper bound makes the cast to int below lossless.
        if (!n || *n < 1 || *n > INT32_MAX) fatal("%s", tr("轮数必须是正整数"));
        rounds = static_cast<int>(*n);
    }
    // All three sources must exist before the signal handler is installed or anything is compiled.
    for (const std::string& src : {sourcePath(p), joinPath(p.Dir, "gen.cpp"), joinPath(p.Dir, "brute.cpp")})
        if (!fileExists(src)) fatal(tr("未找到 %s"), baseName(src));

    struct sigaction sa {};
    sa.sa_handler = noteInterrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    // Reading the note also clears it, so one Ctrl+C answers true once. The caller must act on
    // that answer, because the next call returns false again.
    auto stop = [] { return interruptNoted.exchange(false); };

    auto outcome = runStress(
        p, rounds, false,
        [](const stressEvent& e) {
            if (e.Stage == "compile") printOut(tr("编译 %s ... %sok%s\n"), e.Name, colorGreen, colorReset);
            else if (e.Stage == "start") printOut(tr("对拍 %d 轮... (Ctrl+C 中断)\n"), e.Total);
            else if (e.Stage == "round") printOut("\r  %d/%d", e.Round, e.Total);
        },
        stop);
    const stressResult& r = outcome.Result;
    // A filled Compile means a program did not build: its log is shown and the command exits with
    // 1 before any round statistics.
    if (outcome.Compile) {
        if (std::string log = trimSpace(outcome.Compile->Log); !log.empty()) writeOut(log + "\n");
        if (outcome.Compile->Truncated) writeOut(compileCutNote() + "\n");
        mrwExit(1);
    }
    if (outcome.Err) fatal("%v", *outcome.Err);

    // Ends the round counter, which redraws itself with a carriage return and leaves the cursor on
    // its line.
    writeOut("\n");
    // Times are held in milliseconds and shown in seconds, so 1500 prints as 1.5s; only the
    // slowest round stays in milliseconds.
    if (r.SlowRound > 0)
        printOut(tr("  耗时统计: gen %.1fs / brute %.1fs / 程序 %.1fs  最慢第 %d 轮（%dms）\n"),
                 static_cast<double>(r.GenMs) / 1000, static_cast<double>(r.BruteMs) / 1000,
                 static_cast<double>(r.ProjMs) / 1000, r.SlowRound, r.SlowRoundMs);
    // Tested before the counterexample count, since an interrupted run with none found would
    // otherwise be reported as fully passed. 130 is 128 plus SIGINT's number, 2.
    if (r.Stopped) {
        writeOut(colorYellow + tr("对拍被中断") + colorReset + "\n");
        mrwExit(130);
    }
    if (r.Counterexamples == 0) {
        printOut(tr("%s全部通过 (%d/%d)%s\n"), colorGreen, rounds, rounds, colorReset);
        return;
    }
    printOut(tr("%s第 %d 轮 WA%s（共发现 %d 组反例，已保存到 %s）\n"), colorRed, r.FailRound, colorReset,
             r.Counterexamples, r.StressDir);
    printOut(tr("  已保存测试数据至 %s\n"), r.StressDir);
    printDiff(r.Expected, r.Actual);
    if (r.ExpectedTruncated) printOut(tr("  brute 的输出超过 %s，已截断（截断的输出不算相同）\n"), humanSize(runOutputCap));
    if (r.ActualTruncated) printOut(tr("  项目程序的输出超过 %s，已截断（截断的输出不算相同）\n"), humanSize(runOutputCap));
    mrwExit(1);
}

}  // namespace mrw
