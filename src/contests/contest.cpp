/*
 * Derives the paths inside a contest folder, reads and writes its configuration, and answers
 * look-ups in a judging result. The path helpers build on the contest's Dir alone, which is why
 * loadContest can use them before the configuration is read. Results can be searched directly,
 * with a scan of the list per question, or through a resultIndex made once; both ways agree on
 * duplicates because the index keeps the first record of a pair.
 */
#include "contests/contest.hpp"

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/json.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "contests/contest_json.hpp"
#include "projects/config.hpp"

namespace mrw {

std::string contestsDir() { return joinPath(baseDir(), "contests"); }

std::string contestID(const std::string& name) {
    // Trimming comes before the test, so a name of blanks only also becomes "contest".
    std::string s = trimSpace(name);
    if (s.empty()) s = "contest";
    return sanitizeFileName(s);
}

std::string cfgPath(const contest& c) { return joinPath(c.Dir, "contest.json"); }
std::string dataDir(const contest& c) { return joinPath(c.Dir, "data"); }
std::string sourceDir(const contest& c) { return joinPath(c.Dir, "source"); }
std::string resultPath(const contest& c) { return joinPath(c.Dir, "result.json"); }
std::string problemsDir(const contest& c, const std::string& problem) { return joinPath(dataDir(c), problem); }
std::string checkerSourceOf(const contest& c, const std::string& problem) {
    return joinPath(problemsDir(c, problem), "checker.cpp");
}

bool spjActive(const contest& c, const contestProblem& problem) {
    return problem.SPJ && fileExists(checkerSourceOf(c, problem.Name));
}

Result<contest> loadContest(const std::string& dir) {
    // Dir is set first because cfgPath builds the file's path from it.
    contest c{dir, {}};
    bool readFailed = false;
    if (auto st = readJSON(cfgPath(c), c.Cfg, &readFailed); !st)
        return fail(sfmt(readFailed ? tr("读取比赛配置失败: %v") : tr("比赛配置格式错误: %v"), st.error()));
    return c;
}

Status save(const contest& c) {
    // Encoding happens before the lock is taken, so a configuration that cannot be encoded leaves
    // the stored file as it was.
    auto text = jsonText(contestConfigJSON(c.Cfg));
    if (!text) return std::unexpected(text.error());
    return withStoreLock(cfgPath(c), [&] { return writeFileAtomic(cfgPath(c), *text, 0644); });
}

const contestProblem* problemOf(const contest& c, const std::string& name) {
    for (const auto& p : c.Cfg.Problems) {
        // The pointer leads into c.Cfg.Problems and dangles once that vector is reallocated or c
        // is gone.
        if (p.Name == name) return &p;
    }
    return nullptr;
}

const problemResult* resultOf(const contestResult& r, const std::string& player, const std::string& problem) {
    for (const auto& x : r.Results) {
        if (x.Player == player && x.Problem == problem) return &x;
    }
    return nullptr;
}

double scoreOf(const contestResult& r, const std::string& player, const std::string& problem) {
    const problemResult* x = resultOf(r, player, problem);
    return x ? x->Score : 0;
}

resultIndex indexResults(const contestResult& r) {
    resultIndex ix;
    for (const auto& x : r.Results) ix.First[x.Player].try_emplace(x.Problem, &x);  // a later duplicate never wins
    return ix;
}

const problemResult* resultOf(const resultIndex& ix, const std::string& player, const std::string& problem) {
    auto p = ix.First.find(player);
    // The index is const, so an absent player is looked up with find; operator[] would have to
    // insert one.
    if (p == ix.First.end()) return nullptr;
    auto x = p->second.find(problem);
    return x == p->second.end() ? nullptr : x->second;
}

double scoreOf(const resultIndex& ix, const std::string& player, const std::string& problem) {
    const problemResult* x = resultOf(ix, player, problem);
    return x ? x->Score : 0;
}

}  // namespace mrw
