#include "judging/stress.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "judging/compile.hpp"
#include "judging/judge.hpp"

namespace mrw {

namespace {

constexpr double helperLimit = 30;  // seconds for the generator and the brute-force solution

// Deletes the compiled programs and the round's input file on every way out of a run.
struct runLeftovers {
    std::vector<std::string> files;
    ~runLeftovers() {
        for (const auto& f : files) (void)removeFileIfExists(f);
    }
};

// Asks the caller's predicate one call at a time and keeps its first yes.
class stopLatch {
public:
    explicit stopLatch(stopFn f) : fn(std::move(f)) {}
    bool asked() {
        if (yes.load()) return true;
        std::lock_guard lock(mu);
        if (!yes.load() && fn && fn()) yes.store(true);
        return yes.load();
    }

private:
    stopFn fn;
    std::mutex mu;
    std::atomic<bool> yes{false};
};

}  // namespace

std::string compileFailureText(const compileFailure& f) { return sfmt(tr("%s 编译失败 (CE)"), f.Name); }

captureResult execCmdCapture(const std::string& program, const std::string& inputPath, const std::string& dir,
                             const stopFn& stop, const std::optional<fileIO>& fio, double timeout) {
    // No time-out: a limit the job layer treats as none.
    double limit = timeout > 0 ? timeout : std::numeric_limits<double>::infinity();
    measuredRun m = runMeasuredStopped(program, inputPath, dir, stop, fio, limit, 0);
    captureResult r;
    r.Output = std::move(m.Stdout);
    r.Truncated = m.StdoutTruncated;
    r.Stopped = m.Stopped;
    r.TimedOut = m.TimedOut && !m.Stopped;
    if (!r.Stopped && !r.TimedOut) r.Err = std::move(m.Err);
    return r;
}

double stressSolutionLimit(const settingsTable& settings) {
    double tl = floatProp(settings, "time_limit", 0);
    return tl > 0 ? std::max(3 * tl, 15.0) : 0;
}

std::string durationText(double seconds) {
    long long ms = std::llround(seconds * 1000);
    long long h = ms / 3600000, m = ms / 60000 % 60, rest = ms % 60000;
    std::string sec = std::to_string(rest / 1000);
    if (long long frac = rest % 1000; frac != 0) {
        std::string f = sfmt("%03d", frac);
        while (!f.empty() && f.back() == '0') f.pop_back();
        sec += "." + f;
    }
    if (h > 0) return sfmt("%dh%dm%ss", h, m, sec);
    if (m > 0) return sfmt("%dm%ss", m, sec);
    return sec + "s";
}

std::string timingSummary(const stressResult& r) {
    if (r.SlowRound <= 0) return {};
    int64_t finished = r.Passed + r.Counterexamples;
    if (finished <= 0) finished = 1;
    int64_t avg = (r.GenMs + r.BruteMs + r.ProjMs) / finished;
    return sfmt(tr("耗时统计: gen %.1fs / brute %.1fs / 程序 %.1fs  平均 %dms/轮  最慢第 %d 轮（%dms）"),
                static_cast<double>(r.GenMs) / 1000, static_cast<double>(r.BruteMs) / 1000,
                static_cast<double>(r.ProjMs) / 1000, avg, r.SlowRound, r.SlowRoundMs);
}

stressOutcome runStress(const project& p, int rounds, bool keepGoing, const stressProgress& progressIn,
                        const stopFn& stopIn) {
    stressProgress progress = progressIn ? progressIn : [](const stressEvent&) {};
    // Runs overlap below, so the caller's predicate (which may take a one-shot note) is asked under a
    // lock and its first yes is kept for every run.
    auto stopState = std::make_shared<stopLatch>(stopIn);
    stopFn stop = [stopState] { return stopState->asked(); };
    stressOutcome o;
    stressResult& res = o.Result;
    res.Total = rounds;
    res.StressDir = joinPath(p.Dir, ".stress");

    auto settings = cfg(p);
    auto fio = fileIOFromProps(settings, codeName(p));

    std::string genExe = joinPath(p.Dir, "gen.exe"), bruteExe = joinPath(p.Dir, "brute.exe"), projExe = exePath(p);
    runLeftovers leftovers{{genExe, bruteExe, projExe}};

    settingsTable helperSettings = {{"version", "c++17"}, {"o2", "0"}};
    struct unit {
        std::string name, source, program;
        const settingsTable* settings;
    };
    const unit units[] = {
        {"gen.cpp", joinPath(p.Dir, "gen.cpp"), genExe, &helperSettings},
        {"brute.cpp", joinPath(p.Dir, "brute.cpp"), bruteExe, &helperSettings},
        {baseName(sourcePath(p)), sourcePath(p), projExe, &settings},
    };
    for (int i = 0; i < 3; i++) {
        const unit& u = units[i];
        compileResult c = compileProjectStopped(u.source, u.program, *u.settings, stop);
        // A compiler ended by an interrupt fails; the pending stop says why.
        if (c.Stopped || (!c.OK && stop())) {
            res.Stopped = true;
            return o;
        }
        if (!c.OK) {
            o.Compile = compileFailure{u.name, c.Log};
            o.Err = Error{compileFailureText(*o.Compile)};
            return o;
        }
        progress(stressEvent{"compile", u.name, i, 0, 0});
    }

    (void)makeDirs(res.StressDir);
    progress(stressEvent{"start", "", 0, 0, rounds});

    // The round's input lives in a file: a large input never blocks on a pipe.
    std::string inputPath = joinPath(p.Dir, ".mrw-stress-XXXXXX");
    int fd = mkstemp(inputPath.data());
    if (fd < 0) {
        o.Err = Error{sfmt(tr("无法写入 %s: %v"), joinPath(p.Dir, ".mrw-stress-*"), Error{osErrorText("open", inputPath, errno)})};
        return o;
    }
    close(fd);
    leftovers.files.push_back(inputPath);

    double projLimit = stressSolutionLimit(settings);

    using clock = std::chrono::steady_clock;
    struct step {
        captureResult run;
        int64_t ms = 0;
    };
    auto timed = [](auto fn) {
        auto t0 = clock::now();
        step s{fn(), 0};
        s.ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - t0).count();
        return s;
    };
    // The next round's generator runs while this round's two solutions do; a generator started for a
    // round that never comes is abandoned: its stop predicate says yes and it is killed.
    auto abandon = std::make_shared<std::atomic<bool>>(false);
    stopFn genStop = [stop, abandon] { return abandon->load() || stop(); };
    auto startGen = [&] {
        return std::async(std::launch::async, [&, genStop] {
            return timed([&] { return execCmdCapture(genExe, "", p.Dir, genStop, std::nullopt, helperLimit); });
        });
    };
    std::future<step> nextGen;
    struct genGuard {
        std::future<step>& f;
        std::shared_ptr<std::atomic<bool>> abandon;
        ~genGuard() {
            if (!f.valid()) return;
            abandon->store(true);
            f.wait();
        }
    } pendingGen{nextGen, abandon};

    for (int n = 1; n <= rounds; n++) {
        if (stop()) {
            res.Stopped = true;
            return o;
        }
        progress(stressEvent{"round", "", 0, n, rounds});

        // A run that failed while a stop was pending was ended by that stop.
        auto passedRun = [&](const step& s, const char* tleFormat, const char* reFormat, double limit) {
            if (s.run.Stopped || (s.run.Err && stop())) {
                res.Stopped = true;
                return false;
            }
            if (s.run.TimedOut) o.Err = Error{sfmt(tr(tleFormat), n, durationText(limit))};
            else if (s.run.Err) o.Err = Error{sfmt(tr(reFormat), n)};
            return !o.Err;
        };

        if (!nextGen.valid()) nextGen = startGen();
        step gen = nextGen.get();
        if (!passedRun(gen, "第 %d 轮: gen 超时 (TLE，时限 %s)", "第 %d 轮: gen 运行时错误 (RE)", helperLimit)) return o;
        // A cut input is not the input the generator meant: nothing may be judged on it.
        if (gen.run.Truncated) {
            o.Err = Error{sfmt(tr("第 %d 轮: gen 的输出超过 %s，已截断"), n, humanSize(runOutputCap))};
            return o;
        }
        if (auto w = writeFile(inputPath, gen.run.Output); !w) {
            o.Err = Error{sfmt(tr("无法写入 %s: %v"), inputPath, w.error())};
            return o;
        }
        if (n < rounds) nextGen = startGen();
        // The two solutions read the same file and run side by side; their results are taken in order.
        std::future<step> bruteRun = std::async(std::launch::async, [&] {
            return timed([&] { return execCmdCapture(bruteExe, inputPath, p.Dir, stop, std::nullopt, helperLimit); });
        });
        step proj = timed([&] { return execCmdCapture(projExe, inputPath, p.Dir, stop, fio, projLimit); });
        step brute = bruteRun.get();
        if (!passedRun(brute, "第 %d 轮: brute 超时 (TLE，时限 %s)", "第 %d 轮: brute 运行时错误 (RE)", helperLimit))
            return o;
        if (!passedRun(proj, "第 %d 轮: 项目程序超时 (TLE，时限 %s)", "第 %d 轮: 项目程序运行时错误 (RE)", projLimit))
            return o;

        res.GenMs += gen.ms;
        res.BruteMs += brute.ms;
        res.ProjMs += proj.ms;
        int64_t total = gen.ms + brute.ms + proj.ms;
        if (res.SlowRound == 0 || total > res.SlowRoundMs) {
            res.SlowRound = n;
            res.SlowRoundMs = total;
        }

        std::string expected = normalizeOutput(brute.run.Output), actual = normalizeOutput(proj.run.Output);
        // As in judging, a cut output is never a right one: its missing part is unknown.
        if (expected == actual && !brute.run.Truncated && !proj.run.Truncated) {
            res.Passed++;
            continue;
        }
        if (res.FailRound == 0) {
            res.FailRound = n;
            res.Input = gen.run.Output;
            res.Expected = expected;
            res.Actual = actual;
            res.ExpectedTruncated = brute.run.Truncated;
            res.ActualTruncated = proj.run.Truncated;
        }
        res.Counterexamples++;
        std::string stem = joinPath(res.StressDir, std::to_string(n));
        for (const auto& [ext, text] : {std::pair{".in", &gen.run.Output}, {".ans", &expected}, {".out", &actual}})
            if (auto w = writeFile(stem + ext, *text); !w) {
                o.Err = Error{sfmt(tr("无法写入 %s: %v"), stem + ext, w.error())};
                return o;
            }
        if (!keepGoing) return o;
    }
    return o;
}

}  // namespace mrw
