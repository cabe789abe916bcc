#pragma once
// The sidebar's project tree over the record's current model: groups as branches, one row per project.
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace mrw {

struct guiApp;
struct projectTreeModel;
class projectRow;

// The role of column 0 that holds a project tree item's text id.
constexpr int treeIdRole = Qt::UserRole + 1;

// How a tree of text ids is laid out and its items built, for syncTreeItems.
struct treeShape {
    std::function<std::vector<std::string>(const std::string&)> children;  // a branch's ids, in order
    std::function<bool(const std::string&)> isBranch;
    std::function<QTreeWidgetItem*(const std::string&)> make;  // a new item holding its id, in no tree yet
    std::function<void(QTreeWidgetItem*)> placed;  // runs for a new item once it and its children are in
    std::function<void(QTreeWidgetItem*)> relabel;  // redraws a leaf item given another leaf's id
    // The ids the items were built to, when known: where a branch lists the same, only its branches are
    // looked into.
    std::function<std::vector<std::string>(const std::string&)> before;
};
// Brings the items below parent to the shape of the branch id. A branch keeping its number of children,
// where only leaves differ, keeps its items: each leaf in a place that now lists another id takes that id
// and is relabelled, so the view's rows stay as they are. Otherwise the longest run of children that stay
// in their order is kept with what it holds, the other children are deleted and the missing ones built.
// False when a branch lists an id twice; the items are then left part-way, for a rebuild.
bool syncTreeItems(QTreeWidgetItem* parent, const std::string& id, const treeShape& shape);

class sidebarTree : public QTreeWidget {
public:
    explicit sidebarTree(guiApp& g);
    // Rebuilds the rows when the model changed, then redraws every row from the record.
    void refresh();
    // After the record's model changed for one folder: the rows follow it in place, only rows that came or
    // moved being built, and that folder's row is redrawn. Rebuilds when the rows cannot follow.
    void follow(const std::string& dir);
    void openAllBranches();
    // What selecting a node does: the group highlight, and a project's tab.
    void selectID(const std::string& id);
    QTreeWidgetItem* itemFor(const std::string& id) const;
    projectRow* rowFor(const std::string& id) const;
    bool isOpen(const std::string& id) const;

private:
    guiApp& g;
    std::shared_ptr<const projectTreeModel> built;
    std::set<std::string> closedBranches;  // branches the user closed; the rest stay open
    bool filling = false;
    void rebuild();
    treeShape shape(std::shared_ptr<const projectTreeModel> old);
    QTreeWidgetItem* makeItem(const std::string& id) const;
    void addChildren(QTreeWidgetItem* parent, const std::string& id);
    void updateRow(QTreeWidgetItem* item);
    // The view's selection on the open tab's project, wherever its row now is, or on no row.
    void markOpenProject();
};

sidebarTree* newProjectSidebarTree(guiApp& g);

}  // namespace mrw
