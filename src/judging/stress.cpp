#include "judging/stress.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "judging/compile.hpp"
#include "judging/judge.hpp"

namespace mrw {

std::string stressDir(const project& p) { return joinPath(p.Dir, ".stress"); }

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

using clock = std::chrono::steady_clock;

// One program run of a round and its wall time, cut to whole milliseconds.
struct timedRun {
    captureResult run;
    int64_t ms = 0;
};

template <class F>
timedRun timed(F fn) {
    auto t0 = clock::now();
    timedRun s{fn(), 0};
    s.ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - t0).count();
    return s;
}

// What one round leaves for the run to take in order: the generator's run, then (when it gave an
// input) the two solutions' runs with their outputs normalised.
struct roundRecord {
    timedRun gen, brute, proj;
    bool ran = false;  // the generator gave an input and both solutions ran on it
    std::optional<Error> inputErr;
    std::string expected, actual;  // normalised outputs; the raw ones are dropped
    size_t bytes = 0;             // held in memory: input and outputs
};

// Rounds in flight: one generator at a time, in round order (a generator that keeps a state of its own
// sees the rounds as the serial loop gives them), and the two solutions of up to `window` rounds side
// by side. Results are taken in round order; a round the run never takes is abandoned: its programs are
// stopped and awaited, its input file deleted. Nothing of it outlives the pipeline.
class roundPipeline {
public:
    struct programs {
        std::string gen, brute, proj, dir;
        std::optional<fileIO> fio;
        double projLimit;
    };

    roundPipeline(programs progs, int rounds, int window, stopFn stop)
        : progs_(std::move(progs)), rounds_(rounds), window_(std::max(window, 1)) {
        runStop_ = [this, stop = std::move(stop)] { return abandoned_.load() || stop(); };
        generator_ = std::thread([this] { generate(); });
        for (int i = 0; i < 2 * window_; i++) workers_.emplace_back([this] { work(); });
    }
    roundPipeline(const roundPipeline&) = delete;
    roundPipeline& operator=(const roundPipeline&) = delete;
    ~roundPipeline() {
        {
            std::lock_guard lock(mu_);
            abandoned_.store(true);
        }
        changed_.notify_all();
        generator_.join();
        for (auto& w : workers_) w.join();
        for (auto& [n, path] : inputs_) (void)removeFileIfExists(path);
    }

    // Round n's record once it is complete; rounds are taken in order, each once.
    roundRecord take(int n) {
        std::unique_lock lock(mu_);
        changed_.wait(lock, [&] { return done_.count(n) > 0; });
        roundRecord r = std::move(done_[n]);
        done_.erase(n);
        if (auto it = inputs_.find(n); it != inputs_.end()) {
            (void)removeFileIfExists(it->second);
            inputs_.erase(it);
        }
        held_ -= r.bytes;
        taken_ = n;
        lock.unlock();
        changed_.notify_all();
        return r;
    }

private:
    // Room for one more round: within the window, and within the memory budget unless it is the next
    // round to be taken.
    bool room(int n) const {
        return abandoned_.load() || (n - taken_ <= window_ && (held_ < memoryBudget || n == taken_ + 1));
    }

    void finish(int n, roundRecord&& r) {
        {
            std::lock_guard lock(mu_);
            held_ += r.bytes;
            done_[n] = std::move(r);
        }
        changed_.notify_all();
    }

    void generate() {
        for (int n = 1; n <= rounds_; n++) {
            {
                std::unique_lock lock(mu_);
                changed_.wait(lock, [&] { return room(n); });
                if (abandoned_.load()) return;
            }
            roundRecord r;
            r.gen = timed([&] { return execCmdCapture(progs_.gen, "", progs_.dir, runStop_, std::nullopt, helperLimit); });
            const captureResult& g = r.gen.run;
            if (g.Stopped || g.TimedOut || g.Err || g.Truncated) {
                // The run ends at this round at the latest: nothing after it is generated.
                finish(n, std::move(r));
                return;
            }
            // The round's input lives in a file of its own: a large input never blocks on a pipe.
            std::string path = joinPath(progs_.dir, ".mrw-stress-XXXXXX");
            int fd = mkstemp(path.data());
            if (fd < 0) {
                r.inputErr = Error{osErrorText("open", path, errno)};
            } else {
                {
                    std::lock_guard lock(mu_);
                    inputs_[n] = path;
                }
                Status st = writeAllBytes(fd, g.Output, path);
                if (close(fd) != 0 && st) st = failErrno("close", path, errno);
                if (!st) r.inputErr = st.error();
            }
            if (r.inputErr) {
                finish(n, std::move(r));
                return;
            }
            r.bytes = g.Output.size();
            {
                std::lock_guard lock(mu_);
                pending_[n] = std::make_shared<pendingRound>(std::move(r), path);
                jobs_.push_back({n, false});
                jobs_.push_back({n, true});
            }
            changed_.notify_all();
        }
    }

    struct pendingRound {
        pendingRound(roundRecord r, std::string path) : record(std::move(r)), input(std::move(path)) {}
        roundRecord record;
        std::string input;
        int left = 2;
    };
    struct job {
        int round;
        bool solution;  // the solution, else the brute-force solution
    };

    void work() {
        for (;;) {
            job j;
            std::shared_ptr<pendingRound> pr;
            {
                std::unique_lock lock(mu_);
                changed_.wait(lock, [&] { return abandoned_.load() || !jobs_.empty(); });
                if (abandoned_.load()) return;
                j = jobs_.front();
                jobs_.pop_front();
                pr = pending_[j.round];
            }
            timedRun t = j.solution ? timed([&] {
                return execCmdCapture(progs_.proj, pr->input, progs_.dir, runStop_, progs_.fio, progs_.projLimit);
            })
                                    : timed([&] {
                                          return execCmdCapture(progs_.brute, pr->input, progs_.dir, runStop_,
                                                                std::nullopt, helperLimit);
                                      });
            // Only the normalised text is kept of an output.
            std::string normalized = normalizeOutput(t.run.Output);
            t.run.Output.clear();
            t.run.Output.shrink_to_fit();
            std::unique_lock lock(mu_);
            roundRecord& r = pr->record;
            r.bytes += normalized.size();
            if (j.solution) {
                r.proj = std::move(t);
                r.actual = std::move(normalized);
            } else {
                r.brute = std::move(t);
                r.expected = std::move(normalized);
            }
            if (--pr->left == 0) {
                r.ran = true;
                pending_.erase(j.round);
                held_ += r.bytes;
                done_[j.round] = std::move(r);
                lock.unlock();
                changed_.notify_all();
            }
        }
    }

    static constexpr size_t memoryBudget = size_t{256} << 20;  // inputs and outputs of rounds not yet taken

    programs progs_;
    const int rounds_, window_;
    stopFn runStop_;
    std::mutex mu_;
    std::condition_variable changed_;
    std::atomic<bool> abandoned_{false};
    int taken_ = 0;
    size_t held_ = 0;
    std::deque<job> jobs_;
    std::map<int, std::shared_ptr<pendingRound>> pending_;
    std::map<int, roundRecord> done_;
    std::map<int, std::string> inputs_;  // input files not yet deleted
    std::thread generator_;
    std::vector<std::thread> workers_;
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
    res.StressDir = stressDir(p);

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
            o.Compile = compileFailure{u.name, c.Log, c.Truncated};
            o.Err = Error{compileFailureText(*o.Compile)};
            return o;
        }
        progress(stressEvent{"compile", u.name, i, 0, 0});
    }

    (void)makeDirs(res.StressDir);
    progress(stressEvent{"start", "", 0, 0, rounds});

    // Rounds run ahead in a pipeline and are taken here in round order: events, counts, timings and
    // counterexample files are exactly the serial loop's for the rounds taken.
    roundPipeline::programs progs{genExe, bruteExe, projExe, p.Dir, fio, stressSolutionLimit(settings)};
    double projLimit = progs.projLimit;
    // As many rounds in flight as the judge has workers, never more than there are rounds.
    int window = std::min({judgeThreads(settings), rounds, 64});
    roundPipeline pipe(std::move(progs), rounds, window, stop);

    for (int n = 1; n <= rounds; n++) {
        if (stop()) {
            res.Stopped = true;
            return o;
        }
        progress(stressEvent{"round", "", 0, n, rounds});
        roundRecord round = pipe.take(n);

        // A run that failed while a stop was pending was ended by that stop.
        auto passedRun = [&](const timedRun& s, const char* tleFormat, const char* reFormat, double limit) {
            if (s.run.Stopped || (s.run.Err && stop())) {
                res.Stopped = true;
                return false;
            }
            if (s.run.TimedOut) o.Err = Error{sfmt(tr(tleFormat), n, durationText(limit))};
            else if (s.run.Err) o.Err = Error{sfmt(tr(reFormat), n)};
            return !o.Err;
        };

        if (!passedRun(round.gen, "第 %d 轮: gen 超时 (TLE，时限 %s)", "第 %d 轮: gen 运行时错误 (RE)", helperLimit))
            return o;
        // A cut input is not the input the generator meant: nothing may be judged on it.
        if (round.gen.run.Truncated) {
            o.Err = Error{sfmt(tr("第 %d 轮: gen 的输出超过 %s，已截断"), n, humanSize(runOutputCap))};
            return o;
        }
        if (round.inputErr) {
            o.Err = Error{sfmt(tr("无法写入 %s: %v"), joinPath(p.Dir, ".mrw-stress-*"), *round.inputErr)};
            return o;
        }
        if (!passedRun(round.brute, "第 %d 轮: brute 超时 (TLE，时限 %s)", "第 %d 轮: brute 运行时错误 (RE)", helperLimit))
            return o;
        if (!passedRun(round.proj, "第 %d 轮: 项目程序超时 (TLE，时限 %s)", "第 %d 轮: 项目程序运行时错误 (RE)", projLimit))
            return o;

        res.GenMs += round.gen.ms;
        res.BruteMs += round.brute.ms;
        res.ProjMs += round.proj.ms;
        int64_t total = round.gen.ms + round.brute.ms + round.proj.ms;
        if (res.SlowRound == 0 || total > res.SlowRoundMs) {
            res.SlowRound = n;
            res.SlowRoundMs = total;
        }

        // As in judging, a cut output is never a right one: its missing part is unknown.
        bool cut = round.brute.run.Truncated || round.proj.run.Truncated;
        if (round.expected == round.actual && !cut) {
            res.Passed++;
            continue;
        }
        if (res.FailRound == 0) {
            res.FailRound = n;
            res.Input = round.gen.run.Output;
            res.Expected = round.expected;
            res.Actual = round.actual;
            res.ExpectedTruncated = round.brute.run.Truncated;
            res.ActualTruncated = round.proj.run.Truncated;
        }
        res.Counterexamples++;
        std::string stem = joinPath(res.StressDir, std::to_string(n));
        for (const auto& [ext, text] :
             {std::pair{".in", &round.gen.run.Output}, {".ans", &round.expected}, {".out", &round.actual}}) {
            std::string path = stem + ext;
            if (auto linked = refuseLinksBelow(p.Dir, path); !linked) {
                o.Err = linked.error();
                return o;
            }
            if (auto w = writeFile(path, *text); !w) {
                o.Err = Error{sfmt(tr("无法写入 %s: %v"), path, w.error())};
                return o;
            }
        }
        if (!keepGoing) return o;
    }
    return o;
}

}  // namespace mrw
