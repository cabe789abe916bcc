#include "contests/contest_judge.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "contests/contest_leftovers.hpp"
#include "contests/contest_registry.hpp"
#include "judging/checker.hpp"
#include "judging/compile.hpp"
#include "judging/history.hpp"
#include "judging/output_match.hpp"
#include "judging/judge.hpp"
#include "platform/process.hpp"
#include "projects/config.hpp"

namespace mrw {

namespace {

// A relative path that, joined to a folder, names something strictly inside it.
bool staysInside(const std::string& rel) {
    if (rel.empty() || isAbsPath(rel)) return false;
    std::string c = cleanPath(rel);
    return c != "." && c != ".." && !startsWith(c, "../");
}

// A file name not taken yet in this run; later holders of a taken name get "-2", "-3", ...
std::string uniqueExe(const std::string& stem, std::set<std::string>& used) {
    std::string name = stem + ".exe";
    for (int n = 2; used.count(name); n++) name = stem + "-" + std::to_string(n) + ".exe";
    used.insert(name);
    return name;
}

struct runLimits {
    double TimeSec;  // the problem's
    double MemMB;    // the problem's: what every run is given
};

runLimits limitsOf(const contestProblem& p) {
    return {p.TimeMS > 0 ? static_cast<double>(p.TimeMS) / 1000.0 : 1.0, p.MemMB > 0 ? p.MemMB : 256.0};
}

// Everything the submission tasks share; filled before the first task starts and only read afterwards,
// except the results, which are guarded by mu.
struct judgeRun {
    judgeRun(const contest& copy, const judgeProgress& progress, const stopFn& stopped)
        : Copy(copy), BuildDir(joinPath(copy.Dir, ".build")), Progress(progress), Stopped(stopped) {}

    const contest& Copy;
    std::string BuildDir;
    std::map<std::string, const contestProblem*> Problems;
    std::map<std::string, std::string> Checkers;  // problem name -> compiled checker
    std::vector<std::string> Exes;                // per submission, in submission order
    const judgeProgress& Progress;
    const stopFn& Stopped;

    std::mutex mu;
    std::vector<std::pair<size_t, problemResult>> Results;
    std::atomic<size_t> Finished{0};
    std::atomic<size_t> Next{0};

    bool stopNow() const { return Stopped && Stopped(); }
};

struct removeOnExit {
    const std::string& path;
    ~removeOnExit() { (void)removeFileIfExists(path); }
};

// A fresh empty folder in the system's temporary folder for one run: a program working there reaches
// neither the tests nor other players' sources by a relative path. Removed with whatever the run left.
struct runFolder {
    std::string Path;
    ~runFolder() {
        if (!Path.empty()) (void)removeTreeNoFollow(Path, true);
    }
};

std::string tempBase() {
    std::error_code ec;
    std::string base = std::filesystem::temp_directory_path(ec).string();
    if (ec || base.empty()) base = "/tmp";
    if (auto abs = absPath(base)) base = *abs;
    return base;
}

Status makeRunFolder(runFolder& folder) {
    std::string pattern = runFolderPattern(tempBase());
    if (!mkdtemp(pattern.data())) return failErrno("mkdir", pattern, errno);
    folder.Path = pattern;
    return {};
}

// Where one worker's programs run when the machine allows: a sandbox over a run folder of its own, in
// which nothing else exists. The folder is emptied before every test.
struct workerPlace {
    runFolder Folder, CompileFolder;
    std::unique_ptr<platform::sandbox> Box;         // the programs'
    std::unique_ptr<platform::sandbox> CompileBox;  // the compiler's: all of /usr besides its folder
    ~workerPlace() {  // the sandboxes go before their folders
        Box.reset();
        CompileBox.reset();
    }
};

// The worker's folder as a fresh empty one again, whatever the last program did to it.
Status emptyFolder(const std::string& folder) {
    if (chmod(folder.c_str(), 0700) != 0) return failErrno("chmod", folder, errno);
    auto names = folderNames(folder);
    if (!names) return std::unexpected(names.error());
    for (const auto& n : *names)
        if (auto st = removeTreeNoFollow(joinPath(folder, n), true); !st) return st;
    return {};
}

// One sandbox per worker, or none at all when the machine forbids them.
std::vector<std::unique_ptr<workerPlace>> makeWorkerPlaces(size_t workers) {
    std::vector<std::unique_ptr<workerPlace>> places;
    for (size_t w = 0; w < workers; w++) {
        auto place = std::make_unique<workerPlace>();
        if (!makeRunFolder(place->Folder) || !makeRunFolder(place->CompileFolder)) return {};
        auto box = platform::sandbox::open(place->Folder.Path);
        auto compileBox = platform::sandbox::open(place->CompileFolder.Path, platform::sandbox::view::compilers);
        if (!box || !compileBox) return {};
        place->Box = std::move(*box);
        place->CompileBox = std::move(*compileBox);
        places.push_back(std::move(place));
    }
    return places;
}

// One test of a submission: the program exe run on Test of Problem in the worker's place (null: none),
// through file input and output when FileIO is set, judged by the checker program when one is named.
struct testJob {
    const judgeRun& Run;
    workerPlace* Place = nullptr;
    const contestProblem& Problem;
    const testPoint& Test;
    const std::string& Exe;
    const std::optional<fileIO>& FileIO;
    const std::string& Checker;
};

// The test's outcome, or nullopt when the run's stop cut it off.
std::optional<testOutcome> judgeTest(const testJob& job) {
    const judgeRun& run = job.Run;
    workerPlace* place = job.Place;
    const contestProblem& prob = job.Problem;
    const testPoint& t = job.Test;
    const std::string& checker = job.Checker;
    testOutcome out;
    out.ID = t.ID;
    std::string folder = problemsDir(run.Copy, prob.Name);
    std::string input = joinPath(folder, t.ID + ".in");
    std::string answer = contestAnswerPath(folder, t.ID);
    if (!staysInside(prob.Name) || !staysInside(t.ID + ".in") || !fileExists(input) || answer.empty()) {
        out.Verdict = "MISSING";
        return out;
    }
    runLimits lim = limitsOf(prob);
    double timeLimit = t.TimeMS > 0 ? static_cast<double>(t.TimeMS) / 1000.0 : lim.TimeSec;
    double verdictMem = t.MemMB > 0 ? t.MemMB : lim.MemMB;
    runFolder work;
    std::string dir;
    Status ready = place ? emptyFolder(place->Box->folder()) : makeRunFolder(work);
    if (!ready) {
        out.Verdict = "RE";  // the run could not start
        out.Message = ready.error().Message;
        return out;
    }
    dir = place ? place->Box->folder() : work.Path;
    // The output is compared with the answer as it comes (or copied beside it for the checker).
    outputMatch match(answer, 0);
    std::optional<outputCopy> copy;
    if (!checker.empty()) copy.emplace(answer);
    runSettings how;
    how.Stop = run.Stopped;
    how.FileIO = job.FileIO;
    how.TimeLimit = timeLimit;
    how.MemLimitMB = lim.MemMB;
    how.Box = place ? place->Box.get() : nullptr;
    how.Confined = true;
    how.OnOutput = [&](std::string_view b) {
        if (copy) copy->write(b);
        else match.feed(b);
    };
    measuredRun r = runMeasured(job.Exe, input, dir, how);
    if (r.Stopped) return std::nullopt;
    out.TimeMS = r.WallMS;
    out.MemMB = r.MemMB;
    if (r.TimedOut) {
        out.Verdict = "TLE";
    } else if (r.Err) {
        if (r.LimitHit || memAllocFailed(r.Stderr, verdictMem)) {
            out.Verdict = "MLE";
        } else {
            out.Verdict = "RE";
            out.Message = capText(trimSpace(r.Stderr), historyTextCap);
        }
    } else if (r.MemOK && r.MemMB > verdictMem) {
        out.Verdict = "MLE";
    } else if (r.StdoutTruncated) {
        out.Verdict = "WA";  // the captured output is incomplete, so it cannot be the answer
    } else if (copy) {
        checkResult c = copy->check(checker, input, answer);
        out.Verdict = c.Accepted ? "AC" : "WA";
        out.Message = capText(c.Message, historyTextCap);
    } else {
        match.finish(false);
        out.Verdict = match.equal() ? "AC" : "WA";
    }
    return out;
}

// Compiles a submission. In a worker's sandbox the compiler sees its own files and a copy of the source
// alone (no #include or __has_include finds the answers), when it is one of /usr; the program is then
// copied to exe.
compileResult compileSource(workerPlace* place, const std::string& source, const std::string& exe,
                            const settingsTable& settings, const stopFn& stopped) {
    auto compiler = platform::lookPath(compilerOf(settings));
    std::string real = compiler ? resolveLinks(*compiler) : "";
    if (!place || !startsWith(real, "/usr/")) return compileProjectStopped(source, exe, settings, stopped);
    platform::sandbox& box = *place->CompileBox;
    compileResult r;
    if (auto st = emptyFolder(box.folder()); !st) {
        r.Log = st.error().Message;
        return r;
    }
    std::string copy = joinPath(box.folder(), baseName(source));
    std::string built = joinPath(box.folder(), ".program");
    if (auto st = copyFile(source, copy); !st) {
        r.Log = st.error().Message;
        return r;
    }
    r = compileProjectIn(box, copy, built, settings, stopped);
    r.Log = replaceAll(r.Log, copy, source);  // the log names the submission, as outside the sandbox
    if (!r.OK) return r;
    Status moved = copyFile(built, exe);
    if (moved && chmod(exe.c_str(), 0755) != 0) moved = failErrno("chmod", exe, errno);
    if (!moved) {
        r.OK = false;
        r.Log += moved.error().Message;
    }
    return r;
}

// The outcome of one submission, or nullopt when the stop predicate cut it off.
std::optional<problemResult> judgeSubmission(const judgeRun& run, workerPlace* place, const contestSource& src,
                                             const contestProblem& prob, const std::string& exe) {
    problemResult res;
    res.Player = src.Player;
    res.Problem = src.Problem;
    std::string source = joinPath(run.Copy.Dir, src.Path);
    if (!staysInside(src.Path) || !fileExists(source)) {
        res.CompileLog = tr("源码缺失: ") + src.Path;
        return res;
    }
    removeOnExit cleanup{exe};
    settingsTable settings{{"version", "c++17"}, {"o2", "1"}};
    if (!prob.Compiler.empty()) settings["compiler"] = prob.Compiler;
    compileResult compiled = compileSource(place, source, exe, settings, run.Stopped);
    if (compiled.Stopped) return std::nullopt;
    res.CompileLog = compiled.Log;
    res.CompileOK = compiled.OK;
    if (!compiled.OK) return res;

    std::optional<fileIO> fio;
    if (prob.IOFile) {
        fileIO f;
        f.In = trimSpace(prob.IOIn);
        if (f.In.empty()) f.In = prob.Name + ".in";
        f.Out = trimSpace(prob.IOOut);
        if (f.Out.empty()) f.Out = prob.Name + ".out";
        fio = f;
    }
    auto checker = run.Checkers.find(prob.Name);
    std::string checkerExe = checker == run.Checkers.end() ? "" : checker->second;
    std::map<std::string, testOutcome> byID;
    for (const auto& t : prob.Tests) {
        if (run.stopNow()) return std::nullopt;
        auto o = judgeTest({.Run = run, .Place = place, .Problem = prob, .Test = t, .Exe = exe, .FileIO = fio,
                            .Checker = checkerExe});
        if (!o) return std::nullopt;
        res.Tests.push_back(*o);
        byID[o->ID] = std::move(*o);
    }
    // A stop that came while the last test ran cuts the submission off too: nothing is scored after it.
    if (run.stopNow()) return std::nullopt;
    problemScore s = scoreContestProblem(byID, prob);
    res.Score = s.Score;
    res.Subtasks = std::move(s.Subtasks);
    return res;
}

// One worker: takes the next submission in order until there are none or the run is stopped.
void judgeWorker(judgeRun& run, workerPlace* place) {
    const auto& sources = run.Copy.Cfg.Sources;
    for (;;) {
        if (run.stopNow()) return;
        size_t i = run.Next.fetch_add(1);
        if (i >= sources.size()) return;
        const contestSource& src = sources[i];
        auto prob = run.Problems.find(src.Problem);
        if (prob == run.Problems.end()) continue;  // no result, no count, no event
        auto res = judgeSubmission(run, place, src, *prob->second, joinPath(run.BuildDir, run.Exes[i]));
        if (!res || run.stopNow()) continue;
        judgeEvent ev{"done", res->Player, res->Problem,
                      sfmt(tr("%s / %s：%.0f 分"), res->Player, res->Problem, res->Score), 0};
        {
            std::lock_guard lk(run.mu);
            run.Results.emplace_back(i, std::move(*res));
        }
        size_t done = run.Finished.fetch_add(1) + 1;
        ev.Percent = static_cast<double>(done) / static_cast<double>(sources.size());
        if (run.Progress) run.Progress(ev);
    }
}

}  // namespace

int contestParallelism() {
    int64_t n = guiPrefInt("gui_judge_parallel", 0);
    if (n > 0) return static_cast<int>(std::min<int64_t>(n, 32));
    int cpus = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cpus - 1, 1, 8);
}

std::string contestAnswerPath(const std::string& problemFolder, const std::string& id) {
    for (const char* ext : {".ans", ".out"}) {
        std::string p = joinPath(problemFolder, id + ext);
        if (fileExists(p)) return p;
    }
    return "";
}

problemScore scoreContestProblem(const std::map<std::string, testOutcome>& outcomes, const contestProblem& problem) {
    problemScore out;
    auto accepted = [&](const std::string& id) {
        auto it = outcomes.find(id);
        return it != outcomes.end() && it->second.Verdict == "AC";
    };
    if (problem.Subtasks.empty()) {
        for (const auto& t : problem.Tests)
            if (accepted(t.ID)) out.Score += t.Score;
        return out;
    }
    for (const auto& st : problem.Subtasks) {
        subtaskOutcome so;
        so.Name = st.Name;
        so.Score = st.Score;
        so.Mode = st.Mode.empty() ? "all" : st.Mode;
        size_t k = 0, n = st.Tests.size();
        for (const auto& id : st.Tests) {
            auto it = outcomes.find(id);
            testOutcome o = it != outcomes.end() ? it->second : testOutcome{id, "MISSING", 0, 0, ""};
            if (o.Verdict == "AC") k++;
            so.Tests.push_back(std::move(o));
        }
        if (so.Mode == "any") {
            so.Passed = k > 0;
            so.Awarded = so.Passed ? st.Score : 0;
        } else if (so.Mode == "sum") {
            so.Passed = n > 0 && k == n;
            so.Awarded = n > 0 ? static_cast<double>(k) * st.Score / static_cast<double>(n) : 0;
        } else {
            so.Passed = n > 0 && k == n;
            so.Awarded = so.Passed ? st.Score : 0;
        }
        out.Score += so.Awarded;
        out.Subtasks.push_back(std::move(so));
    }
    return out;
}

Result<contestResult> judgeContest(const judgeProgress& progress, const stopFn& stopped, const contest& c) {
    // A copy of its own, so edits made while the run lasts never reach it.
    contest copy = c;
    if (auto abs = absPath(copy.Dir)) copy.Dir = *abs;
    // A contest whose folder is gone is not judged: its build folder and result would make a stub of it.
    if (!dirExists(copy.Dir)) return fail(sfmt(tr("比赛目录不存在: %s"), copy.Dir));

    contestResult result;
    result.ContestName = copy.Cfg.Name;
    result.JudgedAt = nowStamp();
    for (const auto& p : copy.Cfg.Problems) result.Problems.push_back(p.Name);
    if (copy.Cfg.Sources.empty()) return fail(tr("这场比赛没有任何选手提交"));

    judgeRun run(copy, progress, stopped);
    for (const auto& p : copy.Cfg.Problems) run.Problems[p.Name] = &p;
    // The build folder is this run's alone while it lasts; what is in it now was left by a killed run,
    // as are the run folders of judges that no longer run.
    auto claim = storeLock::takeUnless(run.BuildDir, [&] { return run.stopNow(); });
    if (!claim) return fail(sfmt(tr("无法创建构建目录: %v"), claim.error()));
    if (!*claim) return result;
    removeTree(run.BuildDir);
    removeStaleRunFolders(tempBase());
    if (auto st = makeDirs(run.BuildDir); !st) return fail(sfmt(tr("无法创建构建目录: %v"), st.error()));

    // Checkers and submissions share the folder, so one set of names keeps every program apart.
    std::set<std::string> used;
    for (const auto& p : copy.Cfg.Problems) {
        if (!spjActive(copy, p)) continue;
        std::string exe = joinPath(run.BuildDir, uniqueExe("checker__" + sanitizeFileName(p.Name), used));
        compileResult r = compileProjectStopped(checkerSourceOf(copy, p.Name), exe, {{"version", "c++17"}}, stopped);
        if (r.OK) {
            run.Checkers[p.Name] = exe;
        } else if (progress) {
            progress({"compile", "", p.Name, sfmt(tr("%s：checker 编译失败，本题退回普通比对\n%s"), p.Name, r.Log), 0});
        }
    }
    for (const auto& s : copy.Cfg.Sources)
        run.Exes.push_back(uniqueExe(sanitizeFileName(s.Player) + "__" + sanitizeFileName(s.Problem), used));

    size_t workers = std::min(static_cast<size_t>(contestParallelism()), copy.Cfg.Sources.size());
    auto places = makeWorkerPlaces(workers);
    if (places.empty() && progress) progress({"isolation", "", "", tr("本机无法隔离选手程序"), 0});
    std::vector<std::thread> pool;
    for (size_t w = 0; w < workers; w++)
        pool.emplace_back([&run, &places, w] { judgeWorker(run, places.empty() ? nullptr : places[w].get()); });
    for (auto& t : pool) t.join();
    places.clear();

    std::stable_sort(run.Results.begin(), run.Results.end(), [](const auto& a, const auto& b) {
        if (a.second.Player != b.second.Player) return a.second.Player < b.second.Player;
        if (a.second.Problem != b.second.Problem) return a.second.Problem < b.second.Problem;
        return a.first < b.first;
    });
    for (auto& [i, r] : run.Results) result.Results.push_back(std::move(r));
    removeTree(run.BuildDir);
    return result;
}

}  // namespace mrw
