#pragma once
// The grouped project tree: project folders arranged under their groups, addressed by text ids.
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mrw {

extern const char* const treeRootID;       // "__mrw_root__"
extern const char* const treeGroupPrefix;  // "__mrw_group__:" + group name
extern const char* const treeUngroupedID;  // "__mrw_ungrouped__"
extern const char* const treeProjectPrefix;  // "__mrw_project__:" + folder

struct projectTreeEntry {
    std::string Dir;
    std::string Name;
    std::string Group;  // empty: no group
};

// What the lists show of one registered project.
struct projectMeta {
    std::string Dir;    // as the registry lists it
    std::string Name;
    std::string Group;  // empty: ungrouped
    bool Missing = false;
    bool operator==(const projectMeta&) const = default;
};

// Name, whether the folder is there and, when it is, the group.
projectMeta scanProjectMeta(const std::string& dir);

// Built once and never changed; new data builds a new model.
struct projectTreeModel {
    std::vector<projectTreeEntry> entries;
    std::vector<std::string> groups;  // configured and used groups, sorted by bytes
    std::vector<std::string> configured;  // the configured groups as read when built, sorted by bytes
    std::unordered_map<std::string, size_t> firstEntry;  // folder -> the first entry listing it
    std::unordered_map<std::string, std::vector<std::string>> members;  // group ("" for none) -> project ids, in order

    std::vector<std::string> children(const std::string& id) const;
    bool isBranch(const std::string& id) const;
    std::string groupLabel(const std::string& id) const;
    std::pair<std::string, bool> dirForID(const std::string& id) const;
    std::string nameForID(const std::string& id) const;
};

projectTreeModel newProjectTreeModel(std::vector<projectTreeEntry> entries);
// The same over the rows the lists keep.
projectTreeModel newProjectTreeModelFromMetas(const std::vector<projectMeta>& rows);

// The group a branch id names: empty for the root, the ungrouped branch and the "__ungrouped__" id.
std::string treeGroupName(const std::string& id);
// A branch id of a group listed in gui_project_groups (read now).
bool isConfiguredGroupID(const std::string& id);

// Unicode lower case, as the search and the tree's order compare.
std::string lowerText(const std::string& s);

// The project search: the lower-cased query found in the project's name (or its folder's name), group or
// folder, each given lower-cased; an empty query finds every project.
bool searchFinds(const std::string& query, const std::string& name, const std::string& group, const std::string& dir);

}  // namespace mrw
