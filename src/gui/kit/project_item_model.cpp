/*
 * Mirrors a project tree in nodes of its own and serves them to Qt views as a one-column model.
 * setTree either edits the present rows in place through sync, which lets views keep selection and
 * expansion, or resets and rebuilds them through fill; both use describe for what a row shows, and
 * the id index is rebuilt afterwards. Model indexes carry raw node pointers and take their row
 * from the node, so rows are renumbered before a change is announced as done. The filter proxy
 * leaves matching to the model, and two helpers expand branches and draw the marker of empty ones.
 */
#include "gui/kit/project_item_model.hpp"

#include <QStyle>
#include <QStyleOption>
#include <QTreeView>
#include <algorithm>
#include <unordered_set>
#include <utility>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "gui/kit/controls.hpp"
#include "gui/kit/theme.hpp"

namespace mrw {

// A node is owned by its parent's kids. Because these are unique_ptr, its address survives moves
// within the vector, and so do the indexes and map entries that point to it.
struct projectItemModel::node {
    std::string id;
    QString label;
    std::string name, dir, group;  // a project's name and folder; the group it is listed under
    // Derived from the fields above; describe refreshes them when their source changes.
    std::string keyName, keyBase, keyGroup, keyDir;  // lower-cased, for the filters
    bool branch = false, configured = false, missing = false;
    node* parent = nullptr;
    // indexOf builds model indexes from it, so it must equal the node's position in parent->kids.
    int at = 0;  // the row in the parent
    std::vector<std::unique_ptr<node>> kids;
};

namespace {

using node = projectItemModel::node;

// Rows before from are taken to be numbered correctly already.
void renumber(node* parent, size_t from = 0) {
    for (size_t i = from; i < parent->kids.size(); ++i) parent->kids[i]->at = int(i);
}

// Which of the positions form a longest strictly rising run.
std::vector<bool> longestRise(const std::vector<int>& pos) {
    // For positions 2,0,1,3 the 0 replaces the 2 as the best run of length one, then 1 and 3
    // extend it. The result marks 0,1,3, and only the first row has to move.
    std::vector<size_t> tails;  // for each run length, the index ending the run with the smallest last position
    // Links each element to its predecessor in the run; SIZE_MAX means there is none and ends the
    // walk back.
    std::vector<size_t> before(pos.size(), SIZE_MAX);
    for (size_t i = 0; i < pos.size(); ++i) {
        // The positions behind tails always rise, which is what makes the binary search valid.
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

projectItemModel::projectItemModel(bool root, QObject* parent)
    : QAbstractItemModel(parent), withRoot(root), top(std::make_unique<node>()) {
    // The invisible top node stands for the invalid index and is never shown as a row.
    top->branch = true;
}

projectItemModel::~projectItemModel() = default;

void projectItemModel::setFont(const QFont& f) {
    bold = f;
    bold.setBold(true);
}

projectItemModel::node* projectItemModel::nodeOf(const QModelIndex& index) const {
    // The pointer is used unchecked, so the index must belong to this model; a proxy's index has
    // to be mapped to the source first.
    return index.isValid() ? static_cast<node*>(index.internalPointer()) : top.get();
}

QModelIndex projectItemModel::indexOf(node* n) const {
    return !n || n == top.get() ? QModelIndex() : createIndex(n->at, 0, n);
}

QModelIndex projectItemModel::index(int row, int column, const QModelIndex& parent) const {
    node* p = nodeOf(parent);
    if (column != 0 || row < 0 || size_t(row) >= p->kids.size()) return {};
    return createIndex(row, 0, p->kids[size_t(row)].get());
}

QModelIndex projectItemModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    return indexOf(nodeOf(child)->parent);
}

int projectItemModel::rowCount(const QModelIndex& parent) const {
    // By Qt's convention only column 0 has children.
    if (parent.isValid() && parent.column() != 0) return 0;
    return int(nodeOf(parent)->kids.size());
}

int projectItemModel::columnCount(const QModelIndex&) const { return 1; }

bool projectItemModel::hasChildren(const QModelIndex& parent) const {
    node* n = nodeOf(parent);
    // A group without projects still reports children, so it behaves as a branch; only the
    // invisible top reports none when empty.
    return n->branch && (!n->kids.empty() || parent.isValid());
}

bool projectItemModel::isBranch(const QModelIndex& index) const { return index.isValid() && nodeOf(index)->branch; }

Qt::ItemFlags projectItemModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!nodeOf(index)->branch) f |= Qt::ItemNeverHasChildren;
    return f;
}

QVariant projectItemModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const node* n = nodeOf(index);
    switch (role) {
        case Qt::DisplayRole: return n->label;
        case treeIdRole: return QString::fromStdString(n->id);
        case treeDirRole: return QString::fromStdString(n->dir);
        case treeMissingRole: return n->missing;
        case treeBranchRole: return n->branch;
        case treeConfiguredRole: return n->configured;
        case Qt::ToolTipRole:
            if (!n->branch) return QString::fromStdString(prettyPath(n->dir));
            return {};
        case Qt::ForegroundRole:
            if (n->missing) return themeColor("error");
            return {};
        case Qt::FontRole:
            if (!bold.family().isEmpty()) return bold;
            return {};
        default: return {};
    }
}

QModelIndex projectItemModel::indexFor(const std::string& id) const {
    auto it = byID.find(id);
    return it == byID.end() ? QModelIndex() : indexOf(it->second);
}

bool projectItemModel::accepts(const QModelIndex& index, const std::string& query, projectMatch how) const {
    if (query.empty()) return true;
    const node* n = nodeOf(index);
    // Other groups are refused here and appear only through the proxy's recursive filtering, when
    // a project inside them matches. The root and configured groups stay visible whatever the
    // query.
    if (n->branch) return n->id == treeRootID || n->configured;
    // The group key counts as well, so typing a group's name finds the projects in it.
    return searchFinds(query, how == projectMatch::projectName ? n->keyName : n->keyBase, n->keyGroup, n->keyDir);
}

// What a node shows, from the tree and the rows; true when anything changed.
static bool describe(node* n, const projectTreeModel& m, const std::vector<projectMeta>& rows) {
    bool changed = false;
    // Returns whether this one field changed, so that the lower-cased keys are recomputed only
    // when needed, while changed collects the answer for the whole node.
    auto set = [&](auto& field, auto value) {
        if (field == value) return false;
        field = std::move(value);
        changed = true;
        return true;
    };
    if (n->branch) {
        set(n->label, QString::fromStdString(m.groupLabel(n->id)));
        // The binary search needs m.configured to be sorted. A branch without a group name never
        // counts as configured.
        std::string g = treeGroupName(n->id);
        set(n->configured, !g.empty() && std::binary_search(m.configured.begin(), m.configured.end(), g));
        return changed;
    }
    auto [dir, ok] = m.dirForID(n->id);
    std::string name = m.nameForID(n->id);
    bool missing = false;
    // A folder without an entry, or with one beyond the end of rows, counts as present.
    if (auto it = m.firstEntry.find(dir); it != m.firstEntry.end() && it->second < rows.size())
        missing = rows[it->second].Missing;
    // Read from the parent, so n->parent must be set before describe is called.
    std::string group = n->parent ? treeGroupName(n->parent->id) : "";
    if (set(n->name, name)) {
        n->label = QString::fromStdString(name);
        n->keyName = lowerText(name);
    }
    if (set(n->dir, dir)) {
        n->keyBase = lowerText(baseName(dir));
        n->keyDir = lowerText(dir);
    }
    if (set(n->group, group)) n->keyGroup = lowerText(group);
    set(n->missing, missing);
    return changed;
}

// Builds a whole subtree without telling the views. It may run only inside a model reset or on a
// node that is not yet attached to the model.
void projectItemModel::fill(node* parent, const std::string& id, const projectTreeModel& m,
                            const std::vector<projectMeta>& rows) {
    // With a visible root the top level holds just that one row; otherwise the root's children
    // stand at the top level themselves.
    std::vector<std::string> ids = parent == top.get() && withRoot ? std::vector<std::string>{treeRootID}
                                                                   : m.children(id.empty() ? treeRootID : id);
    parent->kids.reserve(ids.size());
    for (std::string& child : ids) {
        auto n = std::make_unique<node>();
        n->id = std::move(child);
        n->branch = m.isBranch(n->id);
        n->parent = parent;
        describe(n.get(), m, rows);
        if (n->branch) fill(n.get(), n->id, m, rows);
        parent->kids.push_back(std::move(n));
    }
    renumber(parent);
}

void projectItemModel::indexIDs(node* n) {
    for (auto& k : n->kids) {
        // emplace keeps the first entry, so an id that occurs twice resolves to its first node in
        // tree order.
        byID.emplace(k->id, k.get());
        if (k->branch) indexIDs(k.get());
    }
}

// Turns the rows below parent into the wanted list with the fewest disturbances: remove, reorder
// and insert, then relabel and descend. It returns false when ids repeat within a branch, possibly
// after other branches have changed, so the caller must then rebuild everything.
bool projectItemModel::sync(node* parent, const std::string& id, const projectTreeModel& m,
                            const std::vector<projectMeta>& rows) {
    std::vector<std::string> want = parent == top.get() && withRoot ? std::vector<std::string>{treeRootID}
                                                                    : m.children(id.empty() ? treeRootID : id);
    std::unordered_map<std::string, int> wanted;
    wanted.reserve(want.size());
    // Rows are matched by id, which works only when each id stands once in the branch.
    for (size_t i = 0; i < want.size(); ++i)
        if (!wanted.emplace(want[i], int(i)).second) return false;
    QModelIndex at = indexOf(parent);
    auto& kids = parent->kids;

    // Rows whose id left this branch, a run at a time from the end.
    for (size_t end = kids.size(); end > 0;) {
        // Going backwards keeps the lower row numbers valid. With rows a,b,c,d and only a,d
        // wanted, d is passed over and b,c go as the single run 1 to 2.
        if (wanted.count(kids[end - 1]->id)) {
            --end;
            continue;
        }
        size_t first = end - 1;
        while (first > 0 && !wanted.count(kids[first - 1]->id)) --first;
        beginRemoveRows(at, int(first), int(end - 1));
        kids.erase(kids.begin() + long(first), kids.begin() + long(end));
        // Must precede endRemoveRows, whose signal lets views ask for indexes again.
        renumber(parent, first);
        endRemoveRows();
        end = first;
    }
    // The longest run already in order stays; the rest move into place and the new rows come in.
    std::vector<int> pos(kids.size());
    std::unordered_map<std::string, node*> have;
    have.reserve(kids.size());
    for (size_t i = 0; i < kids.size(); ++i) {
        // Cannot fail: the rows still here are all in wanted.
        pos[i] = wanted.at(kids[i]->id);
        have.emplace(kids[i]->id, kids[i].get());
    }
    std::vector<bool> rise = longestRise(pos);
    std::unordered_set<node*> staying;
    for (size_t i = 0; i < kids.size(); ++i)
        if (rise[i]) staying.insert(kids[i].get());
    // Qt counts the target before the row is taken out, hence the correction by one: moving row 1
    // to place 4 of four rows inserts it at 3.
    auto move = [&](size_t from, size_t to) {  // to: the place before which it goes, counted before the move
        beginMoveRows(at, int(from), int(from), at, int(to));
        std::unique_ptr<node> n = std::move(kids[from]);
        kids.erase(kids.begin() + long(from));
        kids.insert(kids.begin() + long(to > from ? to - 1 : to), std::move(n));
        renumber(parent, std::min(from, to));
        endMoveRows();
    };
    // Rows before i are already in their final place. From c,a,b,d to a,b,c,d the run a,b,d stays:
    // c first goes to the end, giving a,b,d,c, and is then fetched back to place 2.
    for (size_t i = 0; i < want.size();) {
        if (i < kids.size() && kids[i]->id == want[i]) {
            ++i;
            continue;
        }
        auto found = have.find(want[i]);
        if (found != have.end()) {
            node* n = found->second;
            // i does not advance here, so the same place is tried again with the row that has
            // moved up.
            if (staying.count(n)) move(i, kids.size());  // what stands here comes later: out of the way
            else move(size_t(n->at), i), ++i;
            continue;
        }
        // Neighbouring new rows are announced as one insertion instead of one each.
        size_t end = i;
        while (end < want.size() && !have.count(want[end])) ++end;
        std::vector<std::unique_ptr<node>> fresh;
        for (size_t k = i; k < end; ++k) {
            auto n = std::make_unique<node>();
            n->id = want[k];
            n->branch = m.isBranch(n->id);
            n->parent = parent;
            describe(n.get(), m, rows);
            // Filled before the insertion, so the views meet the branch complete and need no
            // signals for its children.
            if (n->branch) fill(n.get(), n->id, m, rows);
            fresh.push_back(std::move(n));
        }
        beginInsertRows(at, int(i), int(end - 1));
        kids.insert(kids.begin() + long(i), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
        renumber(parent, i);
        endInsertRows();
        i = end;
    }
    // Labels and marks of the rows that stayed, then their branches.
    for (size_t i = 0; i < kids.size(); ++i) {
        node* n = kids[i].get();
        // Rows just inserted have already been described and filled.
        if (!have.count(n->id)) continue;
        // Unchanged rows send no signal, which spares views and the proxy needless work.
        if (describe(n, m, rows)) {
            QModelIndex ix = createIndex(int(i), 0, n);
            emit dataChanged(ix, ix);
        }
        if (n->branch && !sync(n, n->id, m, rows)) return false;
    }
    return true;
}

void projectItemModel::setTree(std::shared_ptr<const projectTreeModel> tree, const std::vector<projectMeta>& rows) {
    // No tree is treated as an empty one.
    if (!tree) tree = std::make_shared<const projectTreeModel>(newProjectTreeModel({}));
    std::shared_ptr<const projectTreeModel> old = std::exchange(shown, tree);
    // Following pays off while most rows stay.
    size_t staying = 0;
    // byID still describes the previous tree here, so this counts the new entries that are already
    // shown.
    for (const projectTreeEntry& e : tree->entries) staying += byID.count(treeProjectPrefix + e.Dir);
    // With ten old entries at least five must remain. Added projects do not count against
    // following, since the comparison is with the old number.
    bool follow = old && !top->kids.empty() && staying * 2 >= old->entries.size();
    if (follow && sync(top.get(), "", *tree, rows)) {
        // Removed nodes are gone by now, so the index is rebuilt whole rather than patched.
        byID.clear();
        indexIDs(top.get());
        return;
    }
    // Also reached when sync gave up halfway; the reset discards whatever it had changed.
    beginResetModel();
    top->kids.clear();
    byID.clear();
    fill(top.get(), "", *tree, rows);
    indexIDs(top.get());
    endResetModel();
}

// Looks at the disk for each project and signals only the rows whose state flipped. The next
// setTree sets the mark from its rows again.
void projectItemModel::recheckMissing() {
    std::vector<node*> stack{top.get()};
    while (!stack.empty()) {
        node* p = stack.back();
        stack.pop_back();
        for (auto& k : p->kids) {
            if (k->branch) {
                stack.push_back(k.get());
                continue;
            }
            bool missing = !dirExists(k->dir);
            if (missing == k->missing) continue;
            k->missing = missing;
            QModelIndex ix = indexOf(k.get());
            emit dataChanged(ix, ix);
        }
    }
}

projectFilterProxy::projectFilterProxy(projectItemModel* source, projectMatch match, QObject* parent)
    : QSortFilterProxyModel(parent), src(source), how(match) {
    // Keeps a group visible when a project inside it matches, although accepts refuses the group
    // itself.
    setRecursiveFilteringEnabled(true);
    setDynamicSortFilter(true);
    setSourceModel(source);
}

bool projectFilterProxy::setQuery(const std::string& text) {
    std::string now = lowerText(trimSpace(text));
    // Compared after trimming and lower-casing, so an added space or another letter case does not
    // filter again. The model's keys are lower-cased too.
    if (now == q) return false;
    q = std::move(now);
    invalidateFilter();
    return true;
}

bool projectFilterProxy::hasChildren(const QModelIndex& parent) const {
    // Asks the source, so a branch whose rows are all filtered out still counts as a branch.
    if (parent.isValid() && src->isBranch(mapToSource(parent))) return true;
    return QSortFilterProxyModel::hasChildren(parent);
}

bool projectFilterProxy::filterAcceptsRow(int row, const QModelIndex& parent) const {
    return src->accepts(src->index(row, 0, parent), q, how);
}

void openProjectBranches(QTreeView* view, const QModelIndex& parent, int first, int last,
                         const std::function<bool(const QModelIndex&)>& open) {
    const QAbstractItemModel* m = view->model();
    // The parent is only ever opened here, never closed, while the branches in the range are set
    // to open's answer either way.
    if (parent.isValid() && first <= last && !view->isExpanded(parent) && open(parent)) view->expand(parent);
    for (int r = first; r <= last; ++r) {
        QModelIndex i = m->index(r, 0, parent);
        if (!i.data(treeBranchRole).toBool()) continue;
        view->setExpanded(i, open(i));
        // Descends into closed branches too, so their inner state is right once they are opened.
        // An empty branch gives the range 0 to -1 and ends the recursion.
        openProjectBranches(view, i, 0, m->rowCount(i) - 1, open);
    }
}

void drawEmptyBranch(const QTreeView* view, QPainter* p, const QRect& rect, const QModelIndex& branch,
                     QStyleOptionViewItem o) {
    // Branches with visible rows are left alone; this covers only those the view sees as having no
    // rows.
    if (!branch.data(treeBranchRole).toBool() || view->model()->rowCount(branch) > 0) return;
    int w = view->indentation();
    // The marker belongs in the last indentation step: a rect 60 wide from x 0 with an indentation
    // of 20 gives a cell starting at 40.
    o.rect = QRect(rect.x() + rect.width() - w, rect.y(), w, rect.height());
    // State_Children makes the style draw the expand marker although there are no rows. The option
    // is a copy, so the caller's stays unchanged.
    o.state |= QStyle::State_Item | QStyle::State_Children;
    if (view->isExpanded(branch)) o.state |= QStyle::State_Open;
    view->style()->drawPrimitive(QStyle::PE_IndicatorBranch, &o, p, view);
}

}  // namespace mrw
