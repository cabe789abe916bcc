/*
 * Turns a flat list of project entries into a two-level tree of groups and projects whose nodes
 * are plain text ids. The id's prefix tells the kind of node and the rest is the group name or
 * folder, so lookups parse the id instead of keeping node objects. A build fixes the groups and
 * their sorted members once, and children and names are then answered from that snapshot, while
 * isConfiguredGroupID reads the group list again at each call.
 */
#include "gui/kit/project_tree.hpp"

#include <QString>
#include <algorithm>
#include <set>

#include "base/files.hpp"
#include "base/i18n.hpp"
#include "base/text.hpp"
#include "projects/groups.hpp"
#include "projects/project.hpp"

namespace mrw {

const char* const treeRootID = "__mrw_root__";
const char* const treeGroupPrefix = "__mrw_group__:";
const char* const treeUngroupedID = "__mrw_ungrouped__";
const char* const treeProjectPrefix = "__mrw_project__:";

std::string lowerText(const std::string& s) {
    // Plain ASCII, the usual case, without the round trip through UTF-16; the same result.
    if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out = s;
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    // Bytes from 0x80 up belong to multi-byte characters, such as "É" becoming "é", which the byte
    // arithmetic above cannot map.
    return QString::fromStdString(s).toLower().toStdString();
}

projectMeta scanProjectMeta(const std::string& dir) {
    projectMeta m{dir, projectNameOf(dir), "", false};
    if (!dirExists(dir)) {
        // Returns before the group is read, so the group stays empty and the project falls under
        // the ungrouped branch.
        m.Missing = true;
        return m;
    }
    m.Group = projectGroupOfDir(dir);
    return m;
}

projectTreeModel newProjectTreeModel(std::vector<projectTreeEntry> entries) {
    projectTreeModel m;
    m.entries = std::move(entries);
    m.firstEntry.reserve(m.entries.size());
    // emplace keeps the first index of a repeated folder: A, B, A gives A 0 and B 1.
    for (size_t i = 0; i < m.entries.size(); ++i) m.firstEntry.emplace(m.entries[i].Dir, i);
    std::set<std::string> names;
    for (const std::string& g : projectGroups()) names.insert(g);
    // Copied before the groups in use are added, while names still holds just the configured ones.
    m.configured.assign(names.begin(), names.end());
    for (const auto& e : m.entries)
        if (!e.Group.empty()) names.insert(e.Group);
    m.groups.assign(names.begin(), names.end());  // std::set of std::string orders by bytes
    // Each group's projects by lower-cased name, then folder.
    std::unordered_map<std::string, std::vector<std::pair<std::string, std::string>>> keyed;  // sort key, id
    for (const auto& e : m.entries) {
        std::string pid = treeProjectPrefix + e.Dir;
        // The name nameForID gives: the first entry's of that folder.
        const std::string& name = m.entries[m.firstEntry.at(e.Dir)].Name;
        // One string is the whole key: "App" in "/w/B" sorts as "app/w/b". A folder listed twice
        // is pushed twice.
        keyed[e.Group].push_back({lowerText(name + e.Dir), pid});
    }
    for (auto& [group, list] : keyed) {
        std::stable_sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.first < b.first; });
        std::vector<std::string>& ids = m.members[group];
        ids.reserve(list.size());
        for (auto& k : list) ids.push_back(std::move(k.second));
    }
    return m;
}

projectTreeModel newProjectTreeModelFromMetas(const std::vector<projectMeta>& rows) {
    std::vector<projectTreeEntry> entries;
    entries.reserve(rows.size());
    for (const projectMeta& r : rows) entries.push_back({r.Dir, r.Name, r.Group});
    return newProjectTreeModel(std::move(entries));
}

std::vector<std::string> projectTreeModel::children(const std::string& id) const {
    std::vector<std::string> out;
    if (id == treeRootID) {
        for (const std::string& g : groups) out.push_back(treeGroupPrefix + g);
        // The ungrouped branch comes last and only when a project without a group exists; a
        // configured group is listed even when empty.
        if (members.count("")) out.push_back(treeUngroupedID);
        return out;
    }
    bool ungrouped = id == treeUngroupedID || id == std::string(treeGroupPrefix) + ungroupedSentinel;
    if (!ungrouped && !startsWith(id, treeGroupPrefix)) return out;
    // A configured group without projects has no key in members, so the lookup yields an empty
    // list.
    auto it = members.find(ungrouped ? "" : id.substr(std::string(treeGroupPrefix).size()));
    return it == members.end() ? out : it->second;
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
    if (auto it = firstEntry.find(dir); it != firstEntry.end()) return entries[it->second].Name;
    // An id outside this model still gets a name, derived from its folder.
    return projectNameOf(dir);
}

std::string treeGroupName(const std::string& id) {
    if (!startsWith(id, treeGroupPrefix)) return "";
    std::string name = id.substr(std::string(treeGroupPrefix).size());
    return name == ungroupedSentinel ? "" : name;
}

bool isConfiguredGroupID(const std::string& id) {
    std::string name = treeGroupName(id);
    if (name.empty()) return false;
    auto groups = projectGroups();
    return std::find(groups.begin(), groups.end(), name) != groups.end();
}

// The search compares bytes, so text that was not lower-cased is missed: "web" is not found in
// "WebShop".
bool searchFinds(const std::string& query, const std::string& name, const std::string& group, const std::string& dir) {
    return query.empty() || name.find(query) != std::string::npos || group.find(query) != std::string::npos ||
           dir.find(query) != std::string::npos;
}

}  // namespace mrw
