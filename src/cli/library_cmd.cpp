// ls, search and rm: the projects of the registry.
#include <re2/re2.h>
#include <sys/stat.h>

#include <algorithm>

#include "base/files.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "cli/commands.hpp"
#include "cli/term.hpp"
#include "projects/config.hpp"
#include "projects/groups.hpp"
#include "projects/library.hpp"
#include "projects/project.hpp"
#include "projects/registry.hpp"

namespace mrw {

namespace {

// True when stat succeeds, so a path that exists but cannot be reached also counts as missing.
bool canExamine(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

// Lists the registered projects, all of them or those of one group. The rows are collected first,
// because the name column needs the longest name before the first line is printed.
void cmdLs(const args_t& args) {
    if (args.size() > 1) fatal("%s", tr("用法: mrw ls [分组]"));
    std::string filter = args.empty() ? std::string() : trimSpace(args[0]);
    // "-" and the translated word for "ungrouped" both become the sentinel, which cannot be
    // compared with group names directly: below it selects the projects whose group is empty.
    if (filter == "-" || filter == tr("未分组")) filter = ungroupedSentinel;
    auto entries = registryRead();
    if (entries.empty()) {
        writeOut(tr("（项目库为空，用 'mrw init' 创建项目）") + "\n");
        return;
    }
    struct row {
        std::string Path, Base, Group;
        bool Present;
    };
    std::vector<row> rows;
    for (const auto& e : entries) {
        std::string group = projectGroupOfDir(e);
        if (!filter.empty() && !(filter == ungroupedSentinel ? group.empty() : group == filter)) continue;
        rows.push_back({e, baseName(e), group, canExamine(e)});
    }
    if (rows.empty()) {
        writeOut(tr("无匹配项目") + "\n");
        return;
    }
    size_t width = 0;
    for (const auto& r : rows) width = std::max(width, r.Base.size());
    // Missing projects are listed but not counted, so the total can be smaller than the number of
    // lines.
    int present = 0;
    for (const auto& r : rows) {
        std::string fill(width - r.Base.size(), ' ');  // by bytes, as the column width
        if (!r.Present) {
            printOut(tr("  %s%s%s%s  %s缺失%s\n"), colorYellow, r.Base, colorReset, fill, colorYellow, colorReset);
            continue;
        }
        present++;
        if (!r.Group.empty())
            printOut("  %s%s%s%s  %s  [%s]\n", colorCyan, r.Base, colorReset, fill, r.Path, r.Group);
        else
            printOut("  %s%s%s%s  %s\n", colorCyan, r.Base, colorReset, fill, r.Path);
    }
    printOut(tr("共 %d 个项目\n"), present);
}

// The pattern is matched anywhere in the folder name, the full path or the tag, so "^" and "$" are
// needed to match a whole one.
void cmdSearch(const args_t& args) {
    if (args.size() != 1) fatal("%s", tr("用法: mrw se <正则>"));
    RE2::Options opts;
    // RE2 would otherwise log a bad pattern itself; the error is reported once, by the check
    // below.
    opts.set_log_errors(false);
    RE2 re(args[0], opts);
    if (!re.ok()) fatal(tr("正则表达式无效: %v"), re.error());
    bool any = false;
    for (const auto& e : registryRead()) {
        std::string base = baseName(e);
        std::string modern = joinPath(e, ".mrw/config");
        // A project without the config file has an empty tag. That is left out of the match, or a
        // pattern that accepts empty text would match on it.
        std::string tag = fileExists(modern) ? propsOr(readIni(modern), "tag", "") : std::string();
        if (!RE2::PartialMatch(base, re) && !RE2::PartialMatch(e, re) && (tag.empty() || !RE2::PartialMatch(tag, re)))
            continue;
        any = true;
        if (!tag.empty()) printOut("  %s%s%s  %s\n", colorCyan, base, colorReset, tag);
        else printOut("  %s%s%s\n", colorCyan, base, colorReset);
    }
    if (!any) writeOut(tr("无匹配项目") + "\n");
}

// With neither option the removal is the soft one: MRW data and the registry entry go, sources and
// samples stay. --hard deletes the folder. Without a name the project of the current directory is
// meant.
void cmdRm(const args_t& args) {
    bool soft = false, hard = false;
    std::string name;
    bool haveName = false;
    for (const auto& a : args) {
        if (a == "--soft") soft = true;
        else if (a == "--hard") hard = true;
        else if (a.starts_with("-")) fatal(tr("未知选项: %s"), a);
        else if (!haveName) name = a, haveName = true;
        else fatal("%s", tr("用法: mrw rm [--soft|--hard] [名称]"));
    }
    if (soft && hard) fatal("%s", tr("--soft 和 --hard 不能同时使用"));
    std::string dir;
    if (haveName) {
        auto found = registryFindUnique(name);
        if (!found) fatal("%v", found.error());
        dir = *found;
    } else {
        auto p = findProject();
        if (!p) fatal("%s", tr("当前目录不属于任何项目"));
        dir = p->Dir;
    }
    // Checked before anything is deleted, so a folder outside the registry is left alone even when
    // it was found as the current project.
    if (!registryContains(dir)) fatal(tr("项目不在项目库中: %s"), dir);
    if (hard) {
        if (auto r = removeProjectFolder(dir); !r) fatal("%v", r.error());
    } else {
        if (auto r = removeMRWData(project{projectNameOf(dir), dir}); !r) fatal(tr("无法移除项目 MRW 数据: %v"), r.error());
    }
    // The registry entry goes last. If the deletion above fails, the project stays registered and
    // the command can be repeated.
    auto removed = registryRemove(dir);
    if (!removed) fatal("%v", removed.error());
    // The entry was there at the first check, so false here means that it went away in between.
    if (!*removed) fatal(tr("项目不在项目库中: %s"), dir);
    if (hard) printOut(tr("已删除项目 %s 及其项目库记录\n"), baseName(dir));
    else printOut(tr("已移除项目 %s 的 MRW 数据及项目库记录（源码和样例保留）\n"), baseName(dir));
}

}  // namespace mrw
