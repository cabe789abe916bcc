/*
 * Keeps the list of project groups in the global settings and reads each project's membership from
 * its own settings. The two are stored apart, so deleting a group has to touch both, projects
 * first. Nothing is cached: each query reads the settings file again, and changes to the list go
 * through updateIni.
 */
#include "projects/groups.hpp"

#include <algorithm>

#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/text.hpp"
#include "projects/config.hpp"
#include "projects/config_set.hpp"
#include "projects/registry.hpp"

namespace mrw {

const char* const ungroupedSentinel = "__ungrouped__";

namespace {
const char* const groupsKey = "gui_project_groups";

// A missing setting and a blank one both mean no group.
std::string groupOf(const settingsTable& t) {
    auto it = t.find("group");
    return it == t.end() ? std::string() : trimSpace(it->second);
}

// Cleans the stored text on every read: " b | a||b" gives a, b. Sorting comes first because
// std::unique removes only neighbouring repeats.
std::vector<std::string> groupsIn(const settingsTable& t) {
    std::vector<std::string> out;
    auto it = t.find(groupsKey);
    for (const auto& part : splitString(it == t.end() ? std::string() : it->second, '|')) {
        std::string name = trimSpace(part);
        if (!name.empty()) out.push_back(std::move(name));
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace

std::vector<std::string> projectGroups() { return groupsIn(readIni(globalConfigPath())); }

Result<std::string> addProjectGroup(const std::string& raw) {
    std::string name = trimSpace(raw);
    if (name.empty()) return fail(tr("分组名不能为空"));
    // The bar separates names in the stored value, so a name holding one would be read back as two
    // groups.
    if (name.find('|') != std::string::npos) return fail(tr("分组名不能包含竖线 |"));
    if (auto r = checkSettingValue(name); !r) return std::unexpected(r.error());
    auto groups = projectGroups();
    if (std::find(groups.begin(), groups.end(), name) != groups.end()) return name;
    auto r = updateIni(globalConfigPath(), [&](settingsTable& t) -> Status {
        // The list is taken again from the table being updated, since another process may have
        // added the name after the check above.
        auto now = groupsIn(t);
        if (std::find(now.begin(), now.end(), name) != now.end()) return {};
        now.push_back(name);
        t[groupsKey] = joinStrings(now, "|");
        return {};
    });
    if (!r) return std::unexpected(r.error());
    return name;
}

Status deleteProjectGroup(const std::string& raw) {
    std::string name = trimSpace(raw);
    if (name.empty()) return fail(tr("请选择要删除的分组"));
    auto groups = projectGroups();
    if (std::find(groups.begin(), groups.end(), name) == groups.end()) return fail(sfmt(tr("分组不存在: %s"), name));
    // The projects first, each under its own lock; the global file's lock is never held meanwhile.
    for (const auto& dir : registryRead()) {
        if (projectGroupOfDir(dir) != name) continue;
        if (auto r = setProjectConfig(projectNameOf(dir), dir, "group", ""); !r) return std::unexpected(r.error());
    }
    return updateIni(globalConfigPath(), [&](settingsTable& t) -> Status {
        auto now = groupsIn(t);
        std::erase(now, name);
        // Removing the last name stores an empty value, which groupsIn reads as no groups.
        t[groupsKey] = joinStrings(now, "|");
        return {};
    });
}

std::string projectGroupOfDir(const std::string& dir) { return groupOf(readIni(projectConfigPathOf(dir))); }

std::string projectGroupOf(const project& p) { return groupOf(cfg(p)); }

}  // namespace mrw
