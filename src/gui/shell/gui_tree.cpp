/*
 * Draws the project model as a tree whose items carry just a node id, while names, highlights and
 * remove actions live in row widgets. refresh is the entry point: it rebuilds the items if guiApp
 * holds another model object, then updateRow fills every row from guiApp's current selection. A
 * click goes through selectID, which may open a project tab; activating that tab calls refresh
 * again. Branches the user closed are remembered by id, so they stay closed across rebuilds.
 */
#include "gui/shell/gui_tree.hpp"

#include <QHeaderView>
#include <QToolButton>
#include <functional>

#include "base/files.hpp"
#include "base/text.hpp"
#include "gui/shell/gui.hpp"
#include "gui/shell/gui_groups.hpp"
#include "gui/shell/gui_project_dialogs.hpp"
#include "gui/shell/gui_widgets.hpp"
#include "gui/shell/gui_workspace.hpp"
#include "gui/shell/project_tree.hpp"

namespace mrw {

namespace {

constexpr int idRole = Qt::UserRole + 1;

std::string idOf(const QTreeWidgetItem* item) { return item ? item->data(0, idRole).toString().toStdString() : ""; }

}  // namespace

sidebarTree::sidebarTree(guiApp& app) : g(app) {
    setObjectName("projectTree");
    setHeaderHidden(true);
    setColumnCount(1);
    setIndentation(14);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    setAnimated(false);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // idOf returns a copy of the id, so selectID can go on using it even if its refresh clears the
    // tree and deletes the clicked item.
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* it) { selectID(idOf(it)); });
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* it) { selectID(idOf(it)); });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* it) {
        // While filling is set, the code itself opens and closes items, and those signals must not
        // be recorded as the user's choice.
        if (!filling) closedBranches.insert(idOf(it));
    });
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* it) {
        if (!filling) closedBranches.erase(idOf(it));
    });
}

// Recurses through the model depth first; a null parent puts the items at the top level. The rows
// stay blank here, since refresh runs updateRow over them afterwards.
void sidebarTree::addChildren(QTreeWidgetItem* parent, const std::string& id) {
    for (const std::string& child : built->children(id)) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
        item->setData(0, idRole, qstr(child));
        item->setSizeHint(0, QSize(180, 32));
        setItemWidget(item, 0, newProjectRow(nullptr));
        if (built->isBranch(child)) {
            item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
            addChildren(item, child);
        }
    }
}

void sidebarTree::rebuild() {
    filling = true;
    clear();
    // Without a model the tree is simply left empty.
    if (built) {
        addChildren(nullptr, treeRootID);
        std::function<void(QTreeWidgetItem*)> open = [&](QTreeWidgetItem* it) {
            // A branch is open unless its id is in closedBranches, so groups new to the model
            // start open.
            if (built->isBranch(idOf(it))) it->setExpanded(!closedBranches.count(idOf(it)));
            for (int i = 0; i < it->childCount(); ++i) open(it->child(i));
        };
        for (int i = 0; i < topLevelItemCount(); ++i) open(topLevelItem(i));
    }
    filling = false;
}

void sidebarTree::openAllBranches() {
    closedBranches.clear();
    filling = true;
    expandAll();
    filling = false;
}

void sidebarTree::updateRow(QTreeWidgetItem* item) {
    auto* row = dynamic_cast<projectRow*>(itemWidget(item, 0));
    if (!row || !built) return;
    std::string id = idOf(item);
    guiApp* gp = &g;
    // A project leaf is drawn as selected by its directory and as missing when that directory is
    // gone from disk; this check touches the disk on every refresh.
    if (!built->isBranch(id)) {
        auto [dir, ok] = built->dirForID(id);
        if (!ok) return;
        std::string name = built->nameForID(id);
        row->update(name, dir == g.selected, !dirExists(dir));
        // The name and directory are captured by value because the model behind them may be
        // replaced before the action runs.
        row->setRemoveAction([gp, name, dir] { removeProjectDialog(*gp, name, dir); });
        return;
    }
    bool configured = isConfiguredGroupID(id);
    std::string name = treeGroupName(id);
    row->update(built->groupLabel(id), configured && name == g.selectedGroup, false);
    // Groups that are not configured get a null action, which also clears one set by an earlier
    // update.
    if (configured) row->setRemoveAction([gp, name] { confirmDeleteGroup(*gp, name); });
    else row->setRemoveAction(nullptr);
    row->remove->setToolTip(configured ? qstr(name) : QString());
    for (int i = 0; i < item->childCount(); ++i) updateRow(item->child(i));
}

void sidebarTree::refresh() {
    // Compares pointers, not content: a model changed in place would not cause a rebuild. Holding
    // the shared pointer also keeps the old model alive until then.
    if (built != g.treeModel) {
        built = g.treeModel;
        rebuild();
    }
    for (int i = 0; i < topLevelItemCount(); ++i) updateRow(topLevelItem(i));
    viewport()->update();
}

void sidebarTree::selectID(const std::string& id) {
    if (!g.treeModel || id.empty()) return;
    g.selectedGroup.clear();
    if (isConfiguredGroupID(id)) g.selectedGroup = treeGroupName(id);
    // Needed even for a project, since showProject activates nothing when that project's tab is
    // already current and the group highlight would stay stale.
    refresh();
    auto [dir, ok] = g.treeModel->dirForID(id);
    if (ok) showProject(g, dir);
}

QTreeWidgetItem* sidebarTree::itemFor(const std::string& id) const {
    // The iterator takes a non-const tree, hence the cast; the walk changes nothing and costs time
    // linear in the number of items.
    QTreeWidgetItemIterator it(const_cast<sidebarTree*>(this));
    for (; *it; ++it)
        if (idOf(*it) == id) return *it;
    return nullptr;
}

projectRow* sidebarTree::rowFor(const std::string& id) const {
    QTreeWidgetItem* item = itemFor(id);
    return item ? dynamic_cast<projectRow*>(itemWidget(item, 0)) : nullptr;
}

bool sidebarTree::isOpen(const std::string& id) const {
    QTreeWidgetItem* item = itemFor(id);
    return item && item->isExpanded();
}

sidebarTree* newProjectSidebarTree(guiApp& g) { return new sidebarTree(g); }

}  // namespace mrw
