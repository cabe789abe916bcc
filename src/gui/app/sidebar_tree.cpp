#include "gui/app/sidebar_tree.hpp"

#include <QHeaderView>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <unordered_map>
#include <utility>

#include "base/files.hpp"
#include "base/text.hpp"
#include "gui/app/groups.hpp"
#include "gui/app/project_dialogs.hpp"
#include "gui/app/workspace.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/project_tree.hpp"
#include "gui/kit/widgets.hpp"

namespace mrw {

namespace {

std::string idOf(const QTreeWidgetItem* item) { return item ? item->data(0, treeIdRole).toString().toStdString() : ""; }

// Which of the positions (-1: none) form a longest strictly rising run.
std::vector<bool> longestRise(const std::vector<int>& pos) {
    std::vector<size_t> tails;  // for each run length, the index ending the run with the smallest last position
    std::vector<size_t> before(pos.size(), SIZE_MAX);
    for (size_t i = 0; i < pos.size(); ++i) {
        if (pos[i] < 0) continue;
        auto it = std::lower_bound(tails.begin(), tails.end(), pos[i], [&](size_t t, int v) { return pos[t] < v; });
        if (it != tails.begin()) before[i] = *(it - 1);
        if (it == tails.end()) tails.push_back(i);
        else *it = i;
    }
    std::vector<bool> keep(pos.size(), false);
    for (size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = before[i]) keep[i] = true;
    return keep;
}

}  // namespace

bool syncTreeItems(QTreeWidgetItem* parent, const std::string& id, const treeShape& shape) {
    std::vector<std::string> want = shape.children(id);
    if (shape.before && int(want.size()) == parent->childCount() && shape.before(id) == want) {
        for (size_t i = 0; i < want.size(); ++i)
            if (shape.isBranch(want[i]) && !syncTreeItems(parent->child(int(i)), want[i], shape)) return false;
        return true;
    }
    std::unordered_map<std::string, int> wanted;
    for (size_t i = 0; i < want.size(); ++i)
        if (!wanted.emplace(want[i], int(i)).second) return false;
    std::vector<std::string> have(size_t(parent->childCount()));
    for (size_t i = 0; i < have.size(); ++i) have[i] = idOf(parent->child(int(i)));

    bool inPlace = shape.relabel && have.size() == want.size();
    for (size_t i = 0; inPlace && i < have.size(); ++i)
        if (have[i] != want[i] && (shape.isBranch(have[i]) || shape.isBranch(want[i]))) inPlace = false;
    if (inPlace) {
        for (size_t i = 0; i < want.size(); ++i) {
            QTreeWidgetItem* item = parent->child(int(i));
            if (have[i] != want[i]) {
                item->setData(0, treeIdRole, qstr(want[i]));
                shape.relabel(item);
            } else if (shape.isBranch(want[i]) && !syncTreeItems(item, want[i], shape)) {
                return false;
            }
        }
        return true;
    }

    std::vector<int> pos(have.size(), -1);
    for (size_t i = 0; i < have.size(); ++i)
        if (auto it = wanted.find(have[i]); it != wanted.end()) pos[i] = it->second;
    std::vector<bool> keep = longestRise(pos);
    for (size_t i = have.size(); i-- > 0;)
        if (!keep[i]) delete parent->takeChild(int(i));
    for (size_t i = 0; i < want.size(); ++i) {
        QTreeWidgetItem* item = int(i) < parent->childCount() ? parent->child(int(i)) : nullptr;
        bool fresh = !item || idOf(item) != want[i];
        if (fresh) {
            item = shape.make(want[i]);
            parent->insertChild(int(i), item);
        }
        if (shape.isBranch(want[i]) && !syncTreeItems(item, want[i], shape)) return false;
        if (fresh && shape.placed) shape.placed(item);
    }
    return true;
}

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
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* it) { selectID(idOf(it)); });
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* it) { selectID(idOf(it)); });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* it) {
        if (!filling) closedBranches.insert(idOf(it));
    });
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* it) {
        if (!filling) closedBranches.erase(idOf(it));
    });
}

QTreeWidgetItem* sidebarTree::makeItem(const std::string& id) const {
    auto* item = new QTreeWidgetItem;
    item->setData(0, treeIdRole, qstr(id));
    item->setSizeHint(0, QSize(180, 32));
    if (built->isBranch(id)) item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

void sidebarTree::addChildren(QTreeWidgetItem* parent, const std::string& id) {
    for (const std::string& child : built->children(id)) {
        QTreeWidgetItem* item = makeItem(child);
        if (parent) parent->addChild(item);
        else addTopLevelItem(item);
        setItemWidget(item, 0, newProjectRow(nullptr));
        if (built->isBranch(child)) addChildren(item, child);
    }
}

treeShape sidebarTree::shape(std::shared_ptr<const projectTreeModel> old) {
    std::shared_ptr<const projectTreeModel> m = built;
    return {
        [m](const std::string& id) { return m->children(id); },
        [m](const std::string& id) { return m->isBranch(id); },
        [this](const std::string& id) { return makeItem(id); },
        [this, m](QTreeWidgetItem* item) {
            setItemWidget(item, 0, newProjectRow(nullptr));
            std::string id = idOf(item);
            if (m->isBranch(id)) item->setExpanded(!closedBranches.count(id));
            updateRow(item);
        },
        [this](QTreeWidgetItem* item) { updateRow(item); },
        [old](const std::string& id) { return old->children(id); },
    };
}

void sidebarTree::rebuild() {
    filling = true;
    clear();
    if (built) {
        addChildren(nullptr, treeRootID);
        std::function<void(QTreeWidgetItem*)> open = [&](QTreeWidgetItem* it) {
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
    if (!built->isBranch(id)) {
        auto [dir, ok] = built->dirForID(id);
        if (!ok) return;
        std::string name = built->nameForID(id);
        row->update(name, dir == g.selected, !dirExists(dir));
        row->setRemoveAction([gp, name, dir] { removeProjectDialog(*gp, name, dir); });
        return;
    }
    bool configured = isConfiguredGroupID(id);
    std::string name = treeGroupName(id);
    row->update(built->groupLabel(id), configured && name == g.selectedGroup, false);
    if (configured) row->setRemoveAction([gp, name] { confirmDeleteGroup(*gp, name); });
    else row->setRemoveAction(nullptr);
    row->remove->setToolTip(configured ? qstr(name) : QString());
    for (int i = 0; i < item->childCount(); ++i) updateRow(item->child(i));
}

void sidebarTree::refresh() {
    if (built != g.treeModel) {
        built = g.treeModel;
        rebuild();
    }
    for (int i = 0; i < topLevelItemCount(); ++i) updateRow(topLevelItem(i));
    markOpenProject();
    viewport()->update();
}

void sidebarTree::markOpenProject() {
    QTreeWidgetItem* want = g.selected.empty() ? nullptr : itemFor(treeProjectPrefix + g.selected);
    QList<QTreeWidgetItem*> now = selectedItems();
    if (currentItem() == want && (want ? now == QList<QTreeWidgetItem*>{want} : now.isEmpty())) return;
    // Without scrolling to it: that would open a branch the user closed.
    bool scroll = hasAutoScroll();
    setAutoScroll(false);
    if (want) {
        setCurrentItem(want);
    } else {
        clearSelection();
        setCurrentItem(nullptr);
    }
    setAutoScroll(scroll);
}

void sidebarTree::follow(const std::string& dir) {
    if (!built || !g.treeModel || topLevelItemCount() == 0) {
        refresh();
        return;
    }
    if (built != g.treeModel) {
        std::shared_ptr<const projectTreeModel> old = std::exchange(built, g.treeModel);
        // As a rebuild does: a row may now hold another project.
        clearSelection();
        filling = true;
        bool followed = syncTreeItems(invisibleRootItem(), treeRootID, shape(old));
        filling = false;
        if (!followed) {
            built = nullptr;
            refresh();
            return;
        }
    }
    if (QTreeWidgetItem* item = itemFor(treeProjectPrefix + dir)) updateRow(item);
    markOpenProject();
    viewport()->update();
}

void sidebarTree::selectID(const std::string& id) {
    if (!g.treeModel || id.empty()) return;
    g.selectedGroup.clear();
    if (isConfiguredGroupID(id)) g.selectedGroup = treeGroupName(id);
    refresh();
    auto [dir, ok] = g.treeModel->dirForID(id);
    if (ok) showProject(g, dir);
}

QTreeWidgetItem* sidebarTree::itemFor(const std::string& id) const {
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
