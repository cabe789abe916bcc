/*
 * Turns an upload folder into a contest folder, and finds contests again by reading the contests
 * folder on each call. An import scans data/ first, because sources count only when they match a
 * problem found there, then claims the new folder, copies both trees and saves the configuration
 * last. A failure after the claim removes the folder again. Listing and look-up load the
 * configurations and sort them alike, so both put the same one of two equally named contests
 * first. Scans and copies share one directory listing, which keeps what is counted in step with
 * what is copied.
 */
#include "contests/contest_registry.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "contests/contest_json.hpp"

namespace mrw {

namespace {

// "other" covers links and special files as well as entries whose lstat failed; the scans and
// copyDir pass over it.
enum class entryKind { folder, file, other };

struct dirItem {
    std::string Name;
    entryKind Kind;
};

// A folder of the contests folder that may hold a contest: work folders of archive imports may hold a
// contest.json for a moment; they are no contests.
bool mayBeContest(const dirItem& it) { return it.Kind == entryKind::folder && !startsWith(it.Name, ".unzip-"); }

// The entries of a folder sorted by name, typed by lstat so that links are never taken for what
// they point to.
Result<std::vector<dirItem>> listDir(const std::string& path) {
    auto names = folderNames(path);
    if (!names) return std::unexpected(names.error());
    std::vector<dirItem> items;
    for (auto& name : *names) {
        struct stat st;
        // Stays so when the entry vanishes between the listing and lstat: it is then skipped
        // instead of failing the whole folder.
        entryKind kind = entryKind::other;
        if (lstat(joinPath(path, name).c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) kind = entryKind::folder;
            else if (S_ISREG(st.st_mode)) kind = entryKind::file;
        }
        items.push_back({std::move(name), kind});
    }
    // The order must not depend on the file system: contestsStamp compares texts built in this
    // order, and sortContests falls back on it.
    std::sort(items.begin(), items.end(), [](const dirItem& a, const dirItem& b) { return a.Name < b.Name; });
    return items;
}

// Newest import first, equal stamps by name, else in folder order.
void sortContests(std::vector<contest>& list) {
    // Must be stable: contests equal in stamp and name stay in folder order, so contestEntries and
    // findContest agree on the first one.
    std::stable_sort(list.begin(), list.end(), [](const contest& a, const contest& b) {
        if (a.Cfg.ImportedAt != b.Cfg.ImportedAt) return a.Cfg.ImportedAt > b.Cfg.ImportedAt;
        return a.Cfg.Name < b.Cfg.Name;
    });
}

// With lstat a dangling link counts as existing, as it does for the mkdir that follows in
// importContest.
bool pathExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

}  // namespace

Error errNotFound(const std::string& what) { return Error{tr("找不到") + what}; }

Result<std::vector<testPoint>> scanTestPoints(const std::string& problemFolder) {
    auto items = listDir(problemFolder);
    if (!items) return fail(sfmt(tr("读取 %s 失败: %v"), problemFolder, items.error()));
    // Stems go into two sets and the tests are their intersection. With 1.in, 1.ans, 1.out and
    // 2.in the result is the single test "1": the second answer adds nothing, and 2 is dropped
    // without an error.
    std::set<std::string> inputs, answers;
    for (const auto& it : *items) {
        if (it.Kind != entryKind::file) continue;
        const std::string& n = it.Name;
        if (endsWith(n, ".in")) inputs.insert(n.substr(0, n.size() - 3));
        else if (endsWith(n, ".ans") || endsWith(n, ".out")) answers.insert(n.substr(0, n.size() - 4));
    }
    std::vector<testPoint> tests;
    for (const auto& id : inputs) {
        if (answers.count(id)) tests.push_back({id, -1, 10, 0, 0});
    }
    return tests;
}

Result<std::vector<contestProblem>> scanContestProblems(const std::string& dataFolder) {
    auto items = listDir(dataFolder);
    if (!items) return fail(sfmt(tr("读取 data/ 失败: %v"), items.error()));
    std::vector<contestProblem> problems;
    for (const auto& it : *items) {
        if (it.Kind != entryKind::folder) continue;
        auto tests = scanTestPoints(joinPath(dataFolder, it.Name));
        // One unreadable problem folder fails the whole scan, whereas scanContestSources tolerates
        // an unreadable player folder.
        if (!tests) return std::unexpected(tests.error());
        // A folder without a complete pair is no problem, so its name is also unknown to
        // scanContestSources and sources for it are ignored.
        if (tests->empty()) continue;
        contestProblem p;
        p.Name = it.Name;
        p.Title = it.Name;
        p.TimeMS = 1000;
        p.MemMB = 256;
        p.Tests = std::move(*tests);
        problems.push_back(std::move(p));
    }
    std::sort(problems.begin(), problems.end(),
              [](const contestProblem& a, const contestProblem& b) { return a.Name < b.Name; });
    return problems;
}

Result<scannedSources> scanContestSources(const std::string& sourceFolder, const std::vector<contestProblem>& problems) {
    std::set<std::string> known;
    for (const auto& p : problems) known.insert(p.Name);
    auto items = listDir(sourceFolder);
    if (!items) return fail(sfmt(tr("读取 source/ 失败: %v"), items.error()));
    scannedSources out;
    for (const auto& it : *items) {
        if (it.Kind != entryKind::folder) continue;
        // Added before the folder is read, so a player with nothing usable still appears.
        out.Players.push_back({it.Name});
        auto files = listDir(joinPath(sourceFolder, it.Name));
        if (!files) continue;
        for (const auto& f : *files) {
            if (f.Kind != entryKind::file || !endsWith(f.Name, ".cpp")) continue;
            std::string stem = f.Name.substr(0, f.Name.size() - 4);
            // The stem must equal a problem name exactly, case included: for the problem "sum",
            // both Sum.cpp and sum2.cpp are passed over.
            if (known.count(stem)) out.Sources.push_back({it.Name, stem, ""});
        }
    }
    std::sort(out.Players.begin(), out.Players.end(),
              [](const contestPlayer& a, const contestPlayer& b) { return a.Name < b.Name; });
    // The file order is not enough, as it includes the suffix: "a-b.cpp" sorts before "a.cpp"
    // because "-" precedes ".", yet problem "a" comes before "a-b".
    std::sort(out.Sources.begin(), out.Sources.end(), [](const contestSource& a, const contestSource& b) {
        return a.Player != b.Player ? a.Player < b.Player : a.Problem < b.Problem;
    });
    return out;
}

Result<contest> importContest(const std::string& dir, const std::string& name) {
    if (!dirExists(dir)) return fail(sfmt(tr("上传目录不存在: %s"), dir));
    std::string data = joinPath(dir, "data");
    if (!dirExists(data)) return fail(sfmt(tr("上传目录里没有 data/ 文件夹: %s"), data));
    std::string source = joinPath(dir, "source");
    if (!dirExists(source)) return fail(sfmt(tr("上传目录里没有 source/ 文件夹: %s"), source));

    // Both scans run on the upload folder before anything is written, so a refused upload leaves
    // nothing to clean up.
    auto problems = scanContestProblems(data);
    if (!problems) return std::unexpected(problems.error());
    if (problems->empty()) return fail(tr("data/ 里没有任何题目（应形如 data/<题目名>/*.in）"));
    auto scanned = scanContestSources(source, *problems);
    if (!scanned) return std::unexpected(scanned.error());
    if (scanned->Sources.empty()) return fail(tr("source/ 里没有任何选手提交（应形如 source/<选手名>/<题目名>.cpp）"));

    std::string contestName = name.empty() ? baseName(cleanPath(dir)) : name;
    std::string folder = joinPath(contestsDir(), contestID(contestName));
    auto exists = [&] { return fail(sfmt(tr("已存在同名模拟赛 %s（%s）"), contestName, folder)); };
    // An early answer only; the mkdir below is what decides.
    if (pathExists(folder)) return exists();
    if (auto st = makeDirs(contestsDir()); !st) return fail(sfmt(tr("创建比赛目录失败: %v"), st.error()));
    // Made exclusively, so that two imports of one name never share (and then remove) a folder.
    if (mkdir(folder.c_str(), 0755) != 0) {
        // Another import took the name after the check above.
        if (errno == EEXIST) return exists();
        return fail(sfmt(tr("创建比赛目录失败: %v"), osErrorText("mkdir", folder, errno)));
    }

    // From here the folder belongs to this call, so each failure below removes it before
    // returning.
    if (auto st = copyDir(data, joinPath(folder, "data")); !st) {
        removeTree(folder);
        return fail(sfmt(tr("复制数据失败: %v"), st.error()));
    }
    if (auto st = copyDir(source, joinPath(folder, "source")); !st) {
        removeTree(folder);
        return fail(sfmt(tr("复制源码失败: %v"), st.error()));
    }
    // The scan left the paths empty. They are relative to the contest folder and follow the copy
    // made above: player "amy" with problem "sum" gives "source/amy/sum.cpp".
    for (auto& s : scanned->Sources) s.Path = "source/" + s.Player + "/" + s.Problem + ".cpp";

    contest c;
    c.Dir = folder;
    c.Cfg.Name = contestName;
    c.Cfg.ImportedAt = nowStamp();
    c.Cfg.SourceDir = dir;
    c.Cfg.Problems = std::move(*problems);
    c.Cfg.Players = std::move(scanned->Players);
    c.Cfg.Sources = std::move(scanned->Sources);
    // Saved last: while the trees are still being copied the folder has no configuration that
    // loads, so contestEntries leaves it out.
    if (auto st = save(c); !st) {
        removeTree(folder);
        return fail(sfmt(tr("写入比赛配置失败: %v"), st.error()));
    }
    return c;
}

std::vector<contest> contestEntries() {
    std::vector<contest> out;
    std::string root = contestsDir();
    auto items = listDir(root);
    if (!items) return out;
    for (const auto& it : *items) {
        if (!mayBeContest(it)) continue;
        // A folder that does not load is dropped silently here; findContest is the one that tells
        // why.
        if (auto c = loadContest(joinPath(root, it.Name))) out.push_back(std::move(*c));
    }
    sortContests(out);
    return out;
}

std::string contestsStamp() {
    std::string out;
    std::string root = contestsDir();
    auto items = listDir(root);
    if (!items) return out;
    for (const auto& it : *items) {
        if (!mayBeContest(it)) continue;
        // One line per folder, whether or not its contest loads: the name, then "|" and a stamp
        // for each of the two files, or "|-" for a file that cannot be read by stat.
        out += it.Name;
        for (const char* file : {"contest.json", "result.json"}) {
            struct stat st;
            if (stat(joinPath(joinPath(root, it.Name), file).c_str(), &st) != 0) {
                out += "|-";
                continue;
            }
            // Size and inode are included because a file can be replaced by another with the same
            // time. The nanoseconds are padded to nine digits, so 5 s and 12 ns reads
            // "5.000000012".
            out += sfmt("|%lld.%09ld:%lld:%llu", static_cast<long long>(st.st_mtim.tv_sec),
                        static_cast<long>(st.st_mtim.tv_nsec), static_cast<long long>(st.st_size),
                        static_cast<unsigned long long>(st.st_ino));
        }
        out += '\n';
    }
    return out;
}

Result<contest> findContest(const std::string& name) {
    // The contests that may be the one: its folder, or a contest.json whose name, read only that far,
    // is the one asked for (or is not known so). Only they are read whole, and the first of them in
    // the order of contestEntries that loads and matches is the one.
    std::vector<contest> found;
    std::string root = contestsDir();
    if (auto items = listDir(root)) {
        for (const auto& it : *items) {
            if (!mayBeContest(it)) continue;
            std::string dir = joinPath(root, it.Name);
            // A folder of the very name matches whatever its configuration says, so the cheap look
            // at the name is skipped for it.
            if (it.Name != name) {
                auto named = readContestName(joinPath(dir, "contest.json"));
                if (named && *named != name) continue;
            }
            // Checked again on the loaded contest, since a name that could not be read above comes
            // through unchecked.
            if (auto c = loadContest(dir); c && (c->Cfg.Name == name || baseName(c->Dir) == name))
                found.push_back(std::move(*c));
        }
    }
    sortContests(found);
    if (!found.empty()) return std::move(found.front());
    // A folder of that name whose contest.json does not load is left out of the list, yet it is not
    // missing: why it does not load is said.
    for (const std::string& folder : {name, contestID(name)}) {
        // The name comes from the caller and is about to become a path: a value such as "../x"
        // must not lead out of the contests folder.
        if (folder.empty() || folder == "." || folder == ".." || folder.find('/') != std::string::npos ||
            startsWith(folder, ".unzip-"))
            continue;
        std::string dir = joinPath(contestsDir(), folder);
        // A folder without a contest.json counts as not found, not as invalid.
        if (!dirExists(dir) || !pathExists(joinPath(dir, "contest.json"))) continue;
        // One that does load here has another name, so the search goes on and ends in errNotFound.
        if (auto c = loadContest(dir); !c) return fail(sfmt(tr("模拟赛 %s 的 contest.json 无效: %v"), name, c.error()));
    }
    return std::unexpected(errNotFound(tr("模拟赛 ") + name));
}

Status copyDir(const std::string& src, const std::string& dst) {
    // Made before src is read, so empty folders are copied too, and an unreadable src still leaves
    // an empty dst.
    if (auto st = makeDirs(dst); !st) return st;
    auto items = listDir(src);
    if (!items) return std::unexpected(items.error());
    for (const auto& it : *items) {
        std::string from = joinPath(src, it.Name), to = joinPath(dst, it.Name);
        if (it.Kind == entryKind::folder) {
            if (auto st = copyDir(from, to); !st) return st;
        } else if (it.Kind == entryKind::file) {
            if (auto st = copyFile(from, to); !st) return st;
        }
    }
    return {};
}

// The result is dropped on purpose: callers clean up after a failure and report that failure
// instead.
void removeTree(const std::string& path) { (void)removeTreeNoFollow(path); }

}  // namespace mrw
