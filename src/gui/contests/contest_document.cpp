/*
 * Holds one contest's configuration in memory and carries out an open tab's edits on it. Field
 * edits of a single problem go through a short delayed save, while the other edits write at once;
 * both ways end in write, and a successful write is followed by a fresh validation into warns. The
 * roster edits also copy, delete or move submission files, so disk and configuration change in a
 * set order. Views hear of an edit through the changed signal, whose flags name the part touched.
 * The delayed save rests on savePending together with its timer, and close flushes it, so close
 * belongs before the document is let go.
 */
#include "gui/contests/contest_document.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <QTimer>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "contests/contest_json.hpp"
#include "contests/contest_registry.hpp"
#include "gui/contests/forms.hpp"
#include "gui/kit/gui.hpp"

// The texts go through mrw::tr by name: inside the document's members tr would be QObject's.
namespace mrw {

namespace {

// The delayed save comes this long after the first unsaved change.
constexpr int saveDelayMS = 300;

// The scanned problems, each taking over what the configuration already said about it.
std::vector<contestProblem> mergeScan(std::vector<contestProblem> scanned, const contest& c) {
    // The scan decides which problems and tests exist and in what order; the old configuration
    // only fills in settings. A problem or test the scan did not find is therefore dropped, and a
    // new one keeps the scan's values.
    for (contestProblem& p : scanned) {
        const contestProblem* old = problemOf(c, p.Name);
        if (!old) continue;
        p.Title = old->Title;
        // Zero or less counts as unset here, so the limit the scan produced stays. The tests'
        // limits further down are taken over even when they are zero.
        if (old->TimeMS > 0) p.TimeMS = old->TimeMS;
        if (old->MemMB > 0) p.MemMB = old->MemMB;
        p.IOFile = old->IOFile;
        p.IOIn = old->IOIn;
        p.IOOut = old->IOOut;
        p.SPJ = old->SPJ;
        p.Compiler = old->Compiler;
        p.Statement = old->Statement;
        p.Subtasks = old->Subtasks;
        std::map<std::string, const testPoint*> oldTests;
        // The map points into c, which must stay unchanged while this runs. With a duplicate ID,
        // emplace keeps the first test.
        for (const testPoint& t : old->Tests) oldTests.emplace(t.ID, &t);
        for (testPoint& t : p.Tests) {
            auto it = oldTests.find(t.ID);
            if (it == oldTests.end()) continue;
            t.Score = it->second->Score;
            t.Subtask = it->second->Subtask;
            t.TimeMS = it->second->TimeMS;
            t.MemMB = it->second->MemMB;
        }
    }
    return scanned;
}

// A submission's stored path: only the path is sanitised, the names are kept as they are.
std::string submissionPath(const std::string& player, const std::string& problem) {
    // The path is relative to the contest folder. Names that sanitise to the same text share one
    // path.
    return "source/" + sanitizeFileName(player) + "/" + sanitizeFileName(problem) + ".cpp";
}

std::string onDisk(const std::string& dir, const std::string& rel) { return joinPath(dir, rel); }

// lstat does not follow links, so a link whose target is gone still counts as existing and still
// blocks a rename onto it.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Compares device and inode, so two spellings of a path or a link to the file match. When either
// file is missing the answer is false, which lets a first copy to a new target go ahead.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Empty when the path cannot be resolved, for instance because it does not exist; callers must
// check for that before comparing.
std::string realPath(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// The file a stored path names, when it lies inside the contest folder once every link on the way
// is followed; empty otherwise.
std::string insideContest(const std::string& dir, const std::string& rel) {
    if (rel.empty() || isAbsPath(rel)) return "";
    std::string clean = cleanPath(rel);
    if (clean == ".." || startsWith(clean, "../")) return "";
    std::string root = realPath(dir);
    // Only the folder is resolved, not the last component: if the submission is itself a link, the
    // caller's unlink removes the link and leaves its target alone.
    std::string folder = realPath(dirName(joinPath(dir, clean)));
    if (root.empty() || folder.empty()) return "";
    // The added slash matters: without it a root of /c/a would also accept the folder /c/ab.
    if (folder != root && !startsWith(folder, root + "/")) return "";
    return joinPath(folder, baseName(clean));
}

}  // namespace

contestDocument::contestDocument(guiApp* app, contest given) : g(app), c(std::move(given)) {
    warns = validateContest(c);
    // Being a child of the document, the timer is destroyed with it and cannot fire into a dead
    // object.
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(saveDelayMS);
    connect(timer, &QTimer::timeout, this, &contestDocument::saveTimerFired);
    saveTimer = timer;
}

Status contestDocument::write(const contest& x) const { return saveFn ? saveFn(x) : save(x); }

// The flush comes first, so the last edits are written while the document still counts as alive.
void contestDocument::close() {
    flushSave();
    closed.store(true);
}

// Both fields are set before the signal, because directly connected views read them while it is
// being emitted.
void contestDocument::setResult(contestResult r) {
    res = std::move(r);
    hasResult = true;
    emit changed(result);
}

void contestDocument::rescan() {
    auto scanned = scanContestProblems(dataDir(c));
    if (!scanned) {
        showFailure(g, scanned.error().Message);
        return;
    }
    size_t count = scanned->size();
    // The merge is made on a copy and written before it replaces c, so a failed write leaves the
    // working copy as it was. The count was taken earlier because the scanned list is moved from
    // in the merge.
    contest next = c;
    next.Cfg.Problems = mergeScan(std::move(*scanned), c);
    if (auto st = write(next); !st) {
        showFailure(g, sfmt(mrw::tr("写入配置失败：%v"), st.error()));
        return;
    }
    c = std::move(next);
    warns = validateContest(c);
    emit changed(problems);
    setStatus(g, sfmt(mrw::tr("已重新扫描：%d 道题"), count));
}

void contestDocument::autoSubtasks() {
    for (contestProblem& p : c.Cfg.Problems) {
        // Problems that already have subtasks are left alone. For the others the list starts
        // empty, so the subtask made for test i lands at index i, which is what t.Subtask stores.
        if (!p.Subtasks.empty()) continue;
        for (size_t i = 0; i < p.Tests.size(); ++i) {
            testPoint& t = p.Tests[i];
            p.Subtasks.push_back(contestSubtask{sfmt(mrw::tr("测试点 %s"), t.ID), t.Score, "all", {t.ID}});
            t.Subtask = int(i);
        }
    }
    problemsEdited(mrw::tr("已按测试点生成子任务"));
}

void contestDocument::fillScores() {
    for (contestProblem& p : c.Cfg.Problems) {
        if (!p.Subtasks.empty()) {
            double sum = 0;
            for (const contestSubtask& s : p.Subtasks) sum += s.Score;
            // Scaling keeps the proportions: scores of 30, 30 and 60 sum to 120 and become 25, 25
            // and 50. A sum of zero is skipped, as there is nothing to scale and the division
            // would fail.
            if (sum > 0)
                for (contestSubtask& s : p.Subtasks) s.Score = s.Score / sum * 100;
        } else if (!p.Tests.empty()) {
            // Without subtasks the old test scores are ignored and 100 is split evenly, so four
            // tests get 25 each.
            for (testPoint& t : p.Tests) t.Score = 100.0 / double(p.Tests.size());
        }
    }
    problemsEdited(mrw::tr("每道题的满分已归一化到 100 分"));
}

void contestDocument::problemsEdited(const std::string& done) {
    if (auto st = write(c); !st) {
        showFailure(g, sfmt(mrw::tr("写入配置失败：%v"), st.error()));
        return;
    }
    warns = validateContest(c);
    emit changed(problems);
    setStatus(g, done);
}

// Listeners are told at once, before anything is written. warns still holds the previous
// validation then and is renewed when persist succeeds.
void contestDocument::updateProblem(int index, const std::function<void(contestProblem&)>& change, unsigned what) {
    if (index < 0 || size_t(index) >= c.Cfg.Problems.size()) return;
    change(c.Cfg.Problems[size_t(index)]);
    scheduleSave();
    emit changed(what);
}

void contestDocument::addSubtask(int index) {
    if (index < 0 || size_t(index) >= c.Cfg.Problems.size()) return;
    auto& subs = c.Cfg.Problems[size_t(index)].Subtasks;
    // The default name comes from the current count, so a problem with two subtasks gets Sub3. It
    // starts with 10 points and no tests.
    subs.push_back(contestSubtask{sfmt("Sub%d", subs.size() + 1), 10, "all", {}});
    persist();
    emit changed(subtasks);
}

void contestDocument::removeSubtask(int index, int subtask) {
    if (index < 0 || size_t(index) >= c.Cfg.Problems.size()) return;
    auto& subs = c.Cfg.Problems[size_t(index)].Subtasks;
    if (subtask < 0 || size_t(subtask) >= subs.size()) return;
    subs.erase(subs.begin() + subtask);
    persist();
    emit changed(subtasks);
}

void contestDocument::scheduleSave() {
    // The timer is not restarted by further changes, so steady typing cannot put the save off:
    // edits at 0, 100 and 200 ms share one write at about 300 ms.
    if (!savePending) {
        savePending = true;
        if (saveTimer) saveTimer->start();
    }
    setStatus(g, mrw::tr("配置修改中，稍后自动保存 ..."));
}

void contestDocument::saveTimerFired() {
    // Does nothing when the pending save was already cancelled or flushed.
    if (!savePending) return;
    savePending = false;
    persist();
}

bool contestDocument::stopSaveTimer() {
    if (saveTimer) saveTimer->stop();
    bool was = savePending;
    savePending = false;
    return was;
}

void contestDocument::flushSave() {
    if (stopSaveTimer()) persist();
}

// Leaves savePending and the timer alone, so after a direct call a pending save still fires and
// writes c again. If the folder is gone or the write fails, the edit stays in c.
void contestDocument::persist() {
    if (c.Dir.empty() || !dirExists(c.Dir)) {
        setStatus(g, mrw::tr("比赛目录已不存在，修改未保存"));
        return;
    }
    if (auto st = write(c); !st) {
        showFailure(g, sfmt(mrw::tr("保存配置失败：%v"), st.error()));
        return;
    }
    warns = validateContest(c);
    setStatus(g, mrw::tr("比赛配置已保存"));
}

// Neither saves nor signals; the caller does both after its own changes.
void contestDocument::ensurePlayer(const std::string& name) {
    for (const contestPlayer& p : c.Cfg.Players)
        if (p.Name == name) return;
    c.Cfg.Players.push_back(contestPlayer{name});
}

Status contestDocument::addSubmission(const std::string& player, const std::string& problem, const std::string& file) {
    // A contest whose folder is gone gets no stub of one: nothing is written, as with every other edit.
    if (c.Dir.empty() || !dirExists(c.Dir)) return fail(mrw::tr("比赛目录已不存在，修改未保存"));
    if (!problemOf(c, problem)) return fail(sfmt(mrw::tr("题目 %s 不存在"), problem));
    if (!fileExists(file)) return fail(sfmt(mrw::tr("源码文件不存在：%s"), file));
    std::string rel = submissionPath(player, problem);
    std::string target = onDisk(c.Dir, rel);
    // Copying a file onto itself would empty it; and a failed copy must leave the old submission whole.
    if (!sameFile(file, target)) {
        auto bytes = readFile(file);
        Status st = bytes ? makeDirs(dirName(target)) : Status(std::unexpected(bytes.error()));
        if (st) st = writeFileAtomic(target, *bytes, 0666);
        if (!st) return fail(sfmt(mrw::tr("复制源码失败：%v"), st.error()));
    }
    // Each player and problem pair is meant to have one entry, so a new submission updates the
    // path of the existing one instead of adding a second.
    bool found = false;
    for (contestSource& s : c.Cfg.Sources) {
        if (s.Player == player && s.Problem == problem) {
            s.Path = rel;
            found = true;
            break;
        }
    }
    if (!found) c.Cfg.Sources.push_back(contestSource{player, problem, rel});
    ensurePlayer(player);
    persist();
    emit changed(roster);
    return {};
}

// The file goes only if its path resolves inside the contest folder, but the entry is dropped
// either way. rmdir refuses a folder that still holds something, and it is tried only directly
// below the source folder.
Status contestDocument::removeSubmission(const std::string& player, const std::string& problem) {
    std::vector<contestSource> kept;
    std::string removed;
    for (contestSource& s : c.Cfg.Sources) {
        if (s.Player == player && s.Problem == problem) removed = s.Path;
        else kept.push_back(std::move(s));
    }
    c.Cfg.Sources = std::move(kept);
    // Never outside the contest folder: neither by ".." nor through a linked player folder. A player
    // folder left empty goes with its last file, so that nothing unseen blocks a later rename to it.
    if (std::string path = insideContest(c.Dir, removed); !path.empty() && unlink(path.c_str()) == 0)
        if (std::string folder = dirName(path); dirName(folder) == realPath(sourceDir(c))) (void)rmdir(folder.c_str());
    // A player is listed only while some submission remains, so removing the last one removes the
    // player too.
    bool stillThere = std::any_of(c.Cfg.Sources.begin(), c.Cfg.Sources.end(),
                                  [&](const contestSource& s) { return s.Player == player; });
    if (!stillThere)
        std::erase_if(c.Cfg.Players, [&](const contestPlayer& p) { return p.Name == player; });
    persist();
    emit changed(roster);
    return {};
}

Status contestDocument::renamePlayer(const std::string& oldName, const std::string& newName) {
    std::string from = trimSpace(oldName), to = trimSpace(newName);
    if (from.empty() || to.empty() || from == to) return {};
    for (const contestPlayer& p : c.Cfg.Players)
        if (p.Name == to) return fail(sfmt(mrw::tr("已经存在选手 %s"), to));
    std::string oldDir = joinPath(sourceDir(c), sanitizeFileName(from));
    std::string newDir = joinPath(sourceDir(c), sanitizeFileName(to));
    // Names that sanitise to one folder keep it: the folder that "exists" is the player's own.
    bool moved = false;
    // A player without a folder on disk is renamed in the configuration alone.
    if (oldDir != newDir && dirExists(oldDir)) {
        // An empty folder of that name holds nothing of anyone's: it makes way (a link or a file does not).
        if (struct stat st; lstat(newDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) (void)rmdir(newDir.c_str());
        if (exists(newDir)) return fail(sfmt(mrw::tr("目录 %s 已存在，改名前请先清理"), newDir));
        if (rename(oldDir.c_str(), newDir.c_str()) != 0)
            return fail(sfmt(mrw::tr("移动目录失败：%v"), osErrorText("rename", oldDir, errno)));
        // Remembered so that a failed write moves back only a folder this call has moved.
        moved = true;
    }
    // Copies for undoing the edit: the folder is moved first, then c is changed and written, and a
    // failed write restores all of them. This is why write is called here and not persist, which
    // returns no status.
    std::vector<contestPlayer> players = c.Cfg.Players;
    std::vector<contestSource> sources = c.Cfg.Sources;
    for (contestPlayer& p : c.Cfg.Players)
        if (p.Name == from) p.Name = to;
    for (contestSource& s : c.Cfg.Sources) {
        if (s.Player != from) continue;
        s.Player = to;
        s.Path = submissionPath(to, s.Problem);
    }
    if (auto st = write(c); !st) {
        if (moved) (void)rename(newDir.c_str(), oldDir.c_str());
        c.Cfg.Players = std::move(players);
        c.Cfg.Sources = std::move(sources);
        return fail(sfmt(mrw::tr("保存配置失败：%v"), st.error()));
    }
    warns = validateContest(c);
    emit changed(roster);
    return {};
}

}  // namespace mrw
