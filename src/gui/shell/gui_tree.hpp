#pragma once
// The sidebar's project tree over the record's current model: groups as branches, one row per project.
#include <QTreeWidget>
#include <memory>
#include <set>
#include <string>

namespace mrw {

struct guiApp;
struct projectTreeModel;
class projectRow;

class sidebarTree : public QTreeWidget {
public:
    explicit sidebarTree(guiApp& g);
    // Rebuilds the rows when the model changed, then redraws every row from the record.
    void refresh();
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
    void addChildren(QTreeWidgetItem* parent, const std::string& id);
    void updateRow(QTreeWidgetItem* item);
};

sidebarTree* newProjectSidebarTree(guiApp& g);

}  // namespace mrw
