/*
 * Turns a flat list of project directories into a tree of root, groups and projects that is
 * addressed by string ids alone. The kind of a node is read from its id: the root and the
 * ungrouped branch have fixed ids, the other nodes a prefix followed by a group name or a
 * directory. Group names are collected when a model is built, and its const queries work out
 * children and labels from them and the entries on each call. The free functions at the end need
 * no model.
 */
#include "gui/shell/project_tree.hpp"

#include <QString>
#include <algorithm>
#include <set>

#include "base/i18n.hpp"
#include "base/text.hpp"
#include "projects/groups.hpp"
#include "projects/project.hpp"

namespace mrw {

const char* const treeRootID = "__mrw_root__";
const char* const treeGroupPrefix = "__mrw_group__:";
const char* const treeUngroupedID = "__mrw_ungrouped__";
const char* const treeProjectPrefix = "__mrw_project__:";

std::string lowerText(const std::string& s) { return QString::fromStdString(s).toLower().toStdString(); }

projectTreeModel newProjectTreeModel(std::vector<projectTreeEntry> entries) {
    projectTreeModel m;
    m.entries = std::move(entries);
    // The set merges the configured groups with those the entries name, so a configured group
    // without projects still shows and a name found in both shows once.
    std::set<std::string> names;
    for (const std::string& g : projectGroups()) names.insert(g);
    for (const auto& e : m.entries)
        if (!e.Group.empty()) names.insert(e.Group);
    m.groups.assign(names.begin(), names.end());  // std::set of std::string orders by bytes
    return m;
}

projectTreeModel newProjectTreeModelFromDirs(const std::vector<std::string>& dirs) {
    std::vector<projectTreeEntry> entries;
    entries.reserve(dirs.size());
    for (const std::string& d : dirs) entries.push_back({d, projectNameOf(d), trimSpace(projectGroupOfDir(d))});
    return newProjectTreeModel(std::move(entries));
}

std::vector<std::string> projectTreeModel::children(const std::string& id) const {
    std::vector<std::string> out;
    if (id == treeRootID) {
        for (const std::string& g : groups) out.push_back(treeGroupPrefix + g);
        bool anyUngrouped = std::any_of(entries.begin(), entries.end(), [](auto& e) { return e.Group.empty(); });
        if (anyUngrouped) out.push_back(treeUngroupedID);
        return out;
    }
    // Two ids stand for the ungrouped branch, the fixed one and the group prefix followed by the
    // sentinel. Both select the entries whose Group is empty.
    bool ungrouped = id == treeUngroupedID || id == std::string(treeGroupPrefix) + ungroupedSentinel;
    if (!ungrouped && !startsWith(id, treeGroupPrefix)) return out;
    std::string group = ungrouped ? "" : id.substr(std::string(treeGroupPrefix).size());
    std::vector<std::pair<std::string, std::string>> keyed;  // sort key, id
    for (const auto& e : entries)
        if (e.Group == group) {
            std::string pid = treeProjectPrefix + e.Dir;
            // The directory follows the name in the key so that projects of one name keep a fixed
            // order: "Sum" in /b gives "sum/b", which sorts after "sum/a".
            keyed.push_back({lowerText(nameForID(pid) + e.Dir), pid});
        }
    std::stable_sort(keyed.begin(), keyed.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& k : keyed) out.push_back(std::move(k.second));
    return out;
}

bool projectTreeModel::isBranch(const std::string& id) const {
    return id == treeRootID || id == treeUngroupedID || startsWith(id, treeGroupPrefix);
}

std::string projectTreeModel::groupLabel(const std::string& id) const {
    if (id == treeRootID) return tr("全部项目");
    if (id == treeUngroupedID) return tr("未分组");
    if (startsWith(id, treeGroupPrefix)) return id.substr(std::string(treeGroupPrefix).size());
    return id;
}

std::pair<std::string, bool> projectTreeModel::dirForID(const std::string& id) const {
    if (!startsWith(id, treeProjectPrefix)) return {"", false};
    return {id.substr(std::string(treeProjectPrefix).size()), true};
}

std::string projectTreeModel::nameForID(const std::string& id) const {
    auto [dir, ok] = dirForID(id);
    if (!ok) return "";
    for (const auto& e : entries)
        if (e.Dir == dir) return e.Name;
    // A directory that is not among the entries still gets a name, derived from its path.
    return projectNameOf(dir);
}

std::string treeGroupName(const std::string& id) {
    if (!startsWith(id, treeGroupPrefix)) return "";
    std::string name = id.substr(std::string(treeGroupPrefix).size());
    return name == ungroupedSentinel ? "" : name;
}

bool isConfiguredGroupID(const std::string& id) {
    std::string name = treeGroupName(id);
    // Empty covers both an id that is no group and the ungrouped sentinel, so neither is ever
    // looked up.
    if (name.empty()) return false;
    auto groups = projectGroups();
    return std::find(groups.begin(), groups.end(), name) != groups.end();
}

}  // namespace mrw
