/*
 * Turns a project's settings into judging limits and runs a program on its samples, giving them
 * verdicts. evalSamples looks up the sample files, reports samples with a missing file first, then
 * lets a pool of workers pull the rest from one shared queue. A worker hands its sample to
 * runJudgePoint, which runs the program, feeds its output to the comparison as it arrives and
 * derives the verdict. Results land in slots by sample index, so the report keeps the index order
 * whichever worker finishes first.
 */
#include "judging/judge.hpp"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "judging/checker.hpp"
#include "judging/history.hpp"
#include "judging/output_match.hpp"
#include "projects/sample.hpp"

namespace mrw {

judgeLimitsResult judgeLimits(const settingsTable& settings) {
    return {floatProp(settings, "time_limit", 1.0), floatProp(settings, "memory_limit", 125)};
}

// Accepts a decimal number with an optional sign: "+4" gives 4. Empty text, a lone sign, stray
// characters as in "4x", zero and negatives fall through to a count taken from the processor.
int judgeThreads(const settingsTable& settings) {
    std::string v = trimSpace(propsOr(settings, "threads", ""));
    long long n = 0;
    bool ok = !v.empty();
    size_t i = (ok && (v[0] == '+' || v[0] == '-')) ? 1 : 0;
    if (i == v.size()) ok = false;
    for (; ok && i < v.size(); i++) {
        if (v[i] < '0' || v[i] > '9') ok = false;
        else if (n < 1000000000LL) n = n * 10 + (v[i] - '0');
    }
    if (ok && v[0] == '-') n = -n;
    if (ok && n > 0) return static_cast<int>(n);
    unsigned cpus = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown; the clamp makes that 1, and 32
    // hardware threads become 8.
    return static_cast<int>(std::clamp(cpus, 1u, 8u));
}

// With no names set they come from base: "sum" gives sum.in and sum.out. A mode other than "file",
// compared without case or outer spaces, means the standard streams.
std::optional<fileIO> fileIOFromProps(const settingsTable& settings, const std::string& base) {
    if (asciiLower(trimSpace(propsOr(settings, "io_mode", ""))) != "file") return std::nullopt;
    fileIO io;
    io.In = trimSpace(propsOr(settings, "io_in", base + ".in"));
    io.Out = trimSpace(propsOr(settings, "io_out", base + ".out"));
    return io;
}

// A program refused memory can fail before its measured peak passes the limit, so its error text
// is searched too. With no limit set, such text does not count.
bool memAllocFailed(const std::string& text, double memLimitMB) {
    if (memLimitMB <= 0 || text.empty()) return false;
    std::string low = asciiLower(text);
    for (const char* needle : {"bad_alloc", "cannot allocate memory", "out of memory"})
        if (low.find(needle) != std::string::npos) return true;
    return false;
}

std::string normalizeOutput(const std::string& text) { return trimSpace(replaceAll(text, "\r\n", "\n")); }

// The order of the tests decides the verdict: stop, time, failed exit, memory, then output.
pointResult runJudgePoint(const pointJob& pj, const judgeJob& job, bool* stopped) {
    pointResult res;
    res.ID = pj.id;
    *stopped = false;
    // The output is compared with the answer as it comes (and, for a checker, copied beside the answer):
    // neither is ever held whole, only the texts a report shows.
    outputMatch match(pj.out, historyTextCap);
    std::optional<outputCopy> copy;
    if (!job.Checker.empty()) copy.emplace(pj.out);
    runSettings how;
    how.Stop = job.Stopped;
    how.FileIO = job.FileIO;
    how.TimeLimit = job.TimeLimit;
    how.MemLimitMB = job.MemLimit;
    how.OnOutput = [&](std::string_view b) {
        match.feed(b);
        if (copy) copy->write(b);
    };
    measuredRun run = runMeasured(job.ExePath, pj.in, job.Dir, how);
    // The result holds just the ID here; the caller must drop it when stopped is set.
    if (run.Stopped) {
        *stopped = true;
        return res;
    }
    res.WallMS = run.WallMS;
    res.MemMB = run.MemMB;
    res.MemOK = run.MemOK;
    // Tested before run.Err, because a run ended for its time can carry an exit error too and
    // would become "RE".
    if (run.TimedOut) {
        res.Verdict = "TLE";
        return res;
    }
    if (run.Err) {
        res.Verdict = run.LimitHit || memAllocFailed(run.Stderr, job.MemLimit) ? "MLE" : "RE";
        res.Detail = capText(trimSpace(run.Stderr), historyTextCap);
        return res;
    }
    // Catches a program that exited normally but used too much: with a limit of 125, a peak of 130
    // is "MLE" and exactly 125 passes.
    if (run.LimitHit || (job.MemLimit > 0 && run.MemOK && run.MemMB > job.MemLimit)) {
        res.Verdict = "MLE";
        return res;
    }
    match.finish(run.StdoutTruncated);
    // A cut output skips the checker and falls through to "WA" below.
    if (copy && !run.StdoutTruncated) {
        checkResult c = copy->check(job.Checker, pj.in, pj.out);
        res.Verdict = c.Accepted ? "AC" : "WA";
        res.Detail = capText(c.Message, historyTextCap);
        return res;
    }
    if (match.equal()) {
        res.Verdict = "AC";
        return res;
    }
    res.Verdict = "WA";  // a cut output is never right
    res.Expected = capText(match.expected(), historyTextCap);
    res.Actual = capText(match.actual(), historyTextCap);
    res.OutputCut = run.StdoutTruncated;
    return res;
}

judgeReport evalSamples(const judgeJob& shared) {
    const pointCallback& onPoint = shared.OnPoint;
    const stopPredicate& feederStop = shared.FeederStop;
    const std::string& dir = shared.Dir;
    const std::vector<std::string>& ids = shared.Index;
    const int threads = shared.Threads;
    judgeReport report;
    report.TimeLimit = shared.TimeLimit;
    report.MemLimit = shared.MemLimit;
    std::vector<std::optional<pointResult>> slots(ids.size());
    // Each sample's files, looked up before any run (three lookups a sample): from several threads when
    // there are many samples. A sample file that is no regular file (a FIFO, a device) cannot be read: it
    // counts as missing.
    std::vector<pointJob> looked(ids.size());
    // Not vector<bool>: its packed bits would make lookup threads writing neighbouring entries
    // race.
    std::vector<char> present(ids.size());
    auto look = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; i++) {
            looked[i] = {i, ids[i], joinPath(dir, ids[i] + ".in"), joinPath(dir, ids[i] + expectedExt(dir, ids[i]))};
            present[i] = regularFileExists(looked[i].in) && regularFileExists(looked[i].out);
        }
    };
    constexpr size_t lookedPerThread = 64;
    // One part per 64 samples, bounded by the thread count: 130 samples with 8 threads give 130 /
    // 64 + 1 = 3 parts, split at 43 and 86.
    size_t parts = std::min(static_cast<size_t>(std::max(threads, 1)), ids.size() / lookedPerThread + 1);
    std::vector<std::thread> lookers;
    for (size_t k = 1; k < parts; k++) {
        size_t from = ids.size() * k / parts, to = ids.size() * (k + 1) / parts;
        try {
            lookers.emplace_back(look, from, to);
        } catch (const std::system_error&) {
            look(from, to);  // no thread to spare
        }
    }
    look(0, ids.size() / parts);
    for (auto& t : lookers) t.join();
    std::vector<pointJob> jobs;
    for (size_t i = 0; i < ids.size(); i++) {
        if (!present[i]) {
            slots[i] = pointResult();
            slots[i]->ID = ids[i];
            slots[i]->Verdict = "MISSING";
            if (onPoint) onPoint(*slots[i]);
            continue;
        }
        jobs.push_back(std::move(looked[i]));
    }
    size_t workers = std::min(jobs.size(), static_cast<size_t>(std::max(threads, 1)));
    std::mutex resultsMu;
    // The jobs go out in order, one to a worker that has none: a free worker takes the next one itself
    // (no hand-over to wait for), asking the feeder stop first. Once it said stop, nothing more goes out
    // and it is not asked again.
    std::mutex feedMu;
    size_t next = 0;
    bool feederStopped = false;
    auto takeJob = [&]() -> const pointJob* {
        std::lock_guard lk(feedMu);
        if (feederStopped || next >= jobs.size()) return nullptr;
        // Asked while feedMu is held, so two workers do not call the predicate at once.
        if (feederStop && feederStop()) {
            feederStopped = true;
            return nullptr;
        }
        return &jobs[next++];
    };
    std::vector<std::thread> pool;
    for (size_t w = 0; w < workers; w++) {
        pool.emplace_back([&] {
            while (const pointJob* job = takeJob()) {
                bool stopped = false;
                pointResult r = runJudgePoint(*job, shared, &stopped);
                // The slot stays empty, so a stopped sample is left out of the report.
                if (stopped) continue;
                {
                    std::lock_guard lk(resultsMu);
                    slots[job->index] = r;
                }
                // Called outside resultsMu, so the callback may run in several workers at the same
                // time.
                if (onPoint) onPoint(r);
            }
        });
    }
    for (auto& t : pool) t.join();
    for (auto& s : slots)
        if (s) report.Points.push_back(std::move(*s));
    return report;
}

}  // namespace mrw
