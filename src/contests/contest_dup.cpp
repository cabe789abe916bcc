/*
 * Copies a contest into a folder of its own: it checks the original, settles the name by creating
 * the folder, copies the content and writes the configuration last. Creating the folder is what
 * claims the name, so the later steps work in a folder made by this very call and can remove it
 * whole when they fail.
 */
#include "contests/contest_dup.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "contests/contest_registry.hpp"

namespace mrw {

Result<contest> duplicateContest(const std::string& newName, const contest& c) {
    if (!dirExists(c.Dir)) return fail(sfmt(tr("比赛目录不存在: %s"), c.Dir));
    if (!dirExists(joinPath(c.Dir, "data"))) return fail(tr("比赛目录里没有 data/"));

    std::string wanted = trimSpace(newName);
    bool named = !wanted.empty();
    if (!named) {
        std::string base = trimSpace(c.Cfg.Name);
        if (base.empty()) base = baseName(c.Dir);
        wanted = base + " " + tr("副本");
    }
    if (auto st = makeDirs(contestsDir()); !st) return fail(sfmt(tr("创建比赛目录失败: %v"), st.error()));

    std::string candidate = wanted, folder;
    for (int counter = 2;; counter++) {
        folder = joinPath(contestsDir(), contestID(candidate));
        struct stat st;
        // mkdir is the test itself, so a folder taken in the meantime is never shared.
        bool taken = lstat(folder.c_str(), &st) == 0;
        if (!taken) {
            if (mkdir(folder.c_str(), 0755) == 0) break;
            // EEXIST means the folder appeared between lstat and mkdir and is treated like a taken
            // one; with other errors a different name would not help.
            if (errno != EEXIST) return fail(sfmt(tr("创建比赛目录失败: %v"), osErrorText("mkdir", folder, errno)));
        }
        if (named) return fail(sfmt(tr("已存在同名模拟赛 %s"), candidate));
        // The number is joined to wanted, not to the last candidate, so numbers do not pile up.
        candidate = wanted + " " + std::to_string(counter);
    }

    for (const char* part : {"data", "source"}) {
        std::string from = joinPath(c.Dir, part);
        // data/ was checked above, so this lets a contest without source/ be duplicated.
        if (!dirExists(from)) continue;
        if (auto st = copyDir(from, joinPath(folder, part)); !st) {
            removeTree(folder);
            return fail(sfmt(tr("复制 %s/ 失败: %v"), part, st.error()));
        }
    }

    contest copy;
    copy.Dir = folder;
    // The paths in Sources are relative to the contest folder, so they hold in the copy unchanged.
    copy.Cfg = c.Cfg;
    copy.Cfg.Name = candidate;
    copy.Cfg.ImportedAt = nowStamp();
    if (auto st = save(copy); !st) {
        removeTree(folder);
        return fail(sfmt(tr("写入比赛配置失败: %v"), st.error()));
    }
    return copy;
}

}  // namespace mrw
