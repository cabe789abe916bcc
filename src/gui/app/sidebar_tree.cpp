/*
 * Shows the projects as a tree through a filtering proxy and turns clicks into a highlighted
 * group, an opened project or a removal dialog. Rows are named by string ids read from their
 * indexes, so a row can be found again after the model or the filter has moved it. Refreshing,
 * following a change and searching update the model or proxy first, and only then put the view's
 * selection back on the open project's row. Rows that come in are expanded from the proxy's
 * signals, unless closedBranches holds their id.
 */
#include "gui/app/sidebar_tree.hpp"

#include <QMouseEvent>

#include "gui/app/groups.hpp"
#include "gui/app/project_dialogs.hpp"
#include "gui/app/workspace.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/project_row.hpp"
#include "gui/kit/project_tree.hpp"

namespace mrw {

namespace {

// An invalid index gives the empty id, which selectID ignores.
std::string idOf(const QModelIndex& i) { return i.isValid() ? i.data(treeIdRole).toString().toStdString() : ""; }

}  // namespace

sidebarTree::sidebarTree(guiApp& app) : g(app) {
    setObjectName("projectTree");
    setHeaderHidden(true);
    setIndentation(14);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    setAnimated(false);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    items = new projectItemModel(false, this);
    proxy = new projectFilterProxy(items, projectMatch::folderName, this);
    // Must come before the proxy's signals are connected below: Qt runs slots in the order of
    // connection, so the view has taken in new rows before openBranches expands them.
    setModel(proxy);
    auto* rows = new projectRowDelegate([this](const QModelIndex& i) { return isMarked(i); }, this);
    rows->removeTip = [](const QModelIndex& i) {
        return i.data(treeConfiguredRole).toBool() ? QString::fromStdString(treeGroupName(idOf(i))) : QString();
    };
    setItemDelegate(rows);
    connect(this, &QTreeView::clicked, this, [this](const QModelIndex& i) { selectID(idOf(i)); });
    // Enter on the current row arrives here, since clicked reports the mouse alone.
    connect(this, &QTreeView::activated, this, [this](const QModelIndex& i) { selectID(idOf(i)); });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& i) {
        // Signals raised by openBranches itself are no choice of the user and must not change the
        // set.
        if (!filling) closedBranches.insert(idOf(i));
    });
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& i) {
        if (!filling) closedBranches.erase(idOf(i));
    });
    // Rows that come in, by a change of the record or of the search, open as the user left them.
    connect(proxy, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) { openBranches(parent, first, last); });
    connect(proxy, &QAbstractItemModel::modelReset, this,
            [this] { openBranches({}, 0, proxy->rowCount() - 1); });
}

void sidebarTree::openBranches(const QModelIndex& parent, int first, int last) {
    // The former value is kept and put back, so a nested call does not clear the flag while an
    // outer one still runs.
    bool was = std::exchange(filling, true);
    openProjectBranches(this, parent, first, last, [this](const QModelIndex& i) { return !closedBranches.count(idOf(i)); });
    filling = was;
}

void sidebarTree::drawBranches(QPainter* p, const QRect& rect, const QModelIndex& index) const {
    QTreeView::drawBranches(p, rect, index);
    QStyleOptionViewItem o;
    initViewItemOption(&o);
    drawEmptyBranch(this, p, rect, index, o);
}

void sidebarTree::openAllBranches() {
    // Cleared first, because openBranches skips the ids in it.
    closedBranches.clear();
    openBranches({}, 0, proxy->rowCount() - 1);
}

// The mark comes from the application's record, not from the view's selection, so a chosen group
// and the open project can both be marked at once.
bool sidebarTree::isMarked(const QModelIndex& index) const {
    if (!index.isValid()) return false;
    if (index.data(treeBranchRole).toBool())
        return index.data(treeConfiguredRole).toBool() && treeGroupName(idOf(index)) == g.selectedGroup;
    return !g.selected.empty() && index.data(treeDirRole).toString().toStdString() == g.selected;
}

void sidebarTree::refresh() {
    // Compared by pointer: filterRecords makes a new model object for each change, so an unchanged
    // record skips setTree.
    if (items->tree() != g.treeModel) items->setTree(g.treeModel, g.records);
    items->recheckMissing();
    markOpenProject();
    viewport()->update();
}

// Unlike refresh, this does not look for missing folders again; the whole viewport is redrawn, so
// the folder's name is not needed.
void sidebarTree::follow(const std::string&) {
    if (items->tree() != g.treeModel) items->setTree(g.treeModel, g.records);
    markOpenProject();
    viewport()->update();
}

void sidebarTree::setQuery(const std::string& text) {
    proxy->setQuery(text);
    // The open project's row may have been filtered out or have come back, so its index is looked
    // up anew.
    markOpenProject();
    viewport()->update();
}

void sidebarTree::markOpenProject() {
    QModelIndex want = g.selected.empty() ? QModelIndex() : indexFor(treeProjectPrefix + g.selected);
    QModelIndexList now = selectionModel()->selectedIndexes();
    // Nothing is touched when both the current index and the selection are already right.
    if (currentIndex() == want && (want.isValid() ? now == QModelIndexList{want} : now.isEmpty())) return;
    // Without scrolling to it: that would open a branch the user closed.
    bool scroll = hasAutoScroll();
    setAutoScroll(false);
    if (want.isValid()) {
        selectionModel()->setCurrentIndex(want, QItemSelectionModel::ClearAndSelect);
    } else {
        clearSelection();
        // clearSelection leaves the current index where it was, so that is reset separately.
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    setAutoScroll(scroll);
}

void sidebarTree::selectID(const std::string& id) {
    if (!g.treeModel || id.empty()) return;
    // Choosing a project or an unconfigured branch also drops the former group highlight.
    g.selectedGroup.clear();
    if (isConfiguredGroupID(id)) g.selectedGroup = treeGroupName(id);
    refresh();
    auto [dir, ok] = g.treeModel->dirForID(id);
    // An id that resolves to no folder changes the highlight alone.
    if (ok) showProject(g, dir);
}

QModelIndex sidebarTree::indexFor(const std::string& id) const { return proxy->indexFor(id); }

std::optional<sidebarRow> sidebarTree::rowFor(const std::string& id) const {
    QModelIndex i = indexFor(id);
    if (!i.isValid()) return std::nullopt;
    sidebarRow r;
    r.name = i.data(Qt::DisplayRole).toString();
    r.selected = isMarked(i);
    r.missing = i.data(treeMissingRole).toBool();
    r.level = projectRowLevel(r.selected, r.missing);
    r.removeShown = r.selected;
    QRect cell = visualRect(i);
    // visualRect starts after the indentation, so the row is widened to the viewport from x = 0.
    if (!cell.isEmpty()) r.rect = QRect(0, cell.y(), viewport()->width(), cell.height());
    return r;
}

bool sidebarTree::isOpen(const std::string& id) const {
    QModelIndex i = indexFor(id);
    return i.isValid() && isExpanded(i);
}

// Blank space gives an invalid index, which is not marked, so the result is an empty rectangle
// that contains no point.
QRect sidebarTree::removeRect(const QModelIndex& index) const {
    if (!isMarked(index)) return {};
    QRect cell = visualRect(index);
    return cell.isEmpty() ? QRect() : projectRowDelegate::layoutIn(this, cell, font()).remove;
}

void sidebarTree::mousePressEvent(QMouseEvent* e) {
    QPoint at = e->position().toPoint();
    QModelIndex i = indexAt(at);
    if (e->button() == Qt::LeftButton && removeRect(i).contains(at)) {
        // Held as a persistent index, it follows its row through model changes and turns invalid
        // if the row goes before the release. The base class does not see this press.
        pressedRemove = i;
        e->accept();
        return;
    }
    pressedRemove = QPersistentModelIndex();
    QTreeView::mousePressEvent(e);
}

void sidebarTree::mouseReleaseEvent(QMouseEvent* e) {
    if (!pressedRemove.isValid()) {
        QTreeView::mouseReleaseEvent(e);
        return;
    }
    // Copied out and cleared before acting, so a press is spent by the next release, wherever that
    // lands. Removal needs the release inside the button too.
    QModelIndex i = pressedRemove;
    pressedRemove = QPersistentModelIndex();
    e->accept();
    if (e->button() == Qt::LeftButton && removeRect(i).contains(e->position().toPoint())) removeAt(i);
}

void sidebarTree::removeAt(const QModelIndex& index) {
    if (!g.treeModel) return;
    std::string id = idOf(index);
    if (index.data(treeBranchRole).toBool()) {
        // Only configured groups can be deleted; for other branches nothing happens.
        if (index.data(treeConfiguredRole).toBool()) confirmDeleteGroup(g, treeGroupName(id));
        return;
    }
    auto [dir, ok] = g.treeModel->dirForID(id);
    if (ok) removeProjectDialog(g, g.treeModel->nameForID(id), dir);
}

sidebarTree* newProjectSidebarTree(guiApp& g) { return new sidebarTree(g); }

}  // namespace mrw
