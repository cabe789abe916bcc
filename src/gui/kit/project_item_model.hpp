#pragma once
// The grouped project tree as an item model for the window's views, and the filter each view puts over it.
#include <QAbstractItemModel>
#include <QFont>
#include <QSortFilterProxyModel>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "gui/kit/project_tree.hpp"

namespace mrw {

// The roles of column 0. Qt::DisplayRole holds the label: a project's name, a branch's group label.
constexpr int treeIdRole = Qt::UserRole + 1;  // the text id
constexpr int treeDirRole = Qt::UserRole + 2;  // a project's folder; empty for a branch
constexpr int treeMissingRole = Qt::UserRole + 3;  // a project whose folder is gone
constexpr int treeBranchRole = Qt::UserRole + 4;  // the root, a group or the ungrouped branch
constexpr int treeConfiguredRole = Qt::UserRole + 5;  // a branch of a configured group

// Which texts of a project a filter looks in, besides its group and folder.
enum class projectMatch { folderName, projectName };

class projectItemModel : public QAbstractItemModel {
public:
    // withRoot: the root is a row of its own ("全部项目") above the groups; otherwise the groups are the top.
    explicit projectItemModel(bool withRoot, QObject* parent = nullptr);
    ~projectItemModel() override;

    // Brings the rows to a tree built over rows (one entry per row, in order; the rows give the missing
    // marks). Rows whose id stays in its branch keep their index, moved to their new place; the others are
    // removed and inserted, and changed labels or marks are announced. A branch listing an id twice, or a
    // tree sharing little with the one shown, resets the model instead.
    void setTree(std::shared_ptr<const projectTreeModel> tree, const std::vector<projectMeta>& rows);
    const std::shared_ptr<const projectTreeModel>& tree() const { return shown; }
    // Looks at every project's folder again; rows whose folder came or went are redrawn.
    void recheckMissing();
    // The first row holding the id; invalid when none does.
    QModelIndex indexFor(const std::string& id) const;
    // Whether a filter of the lower-cased text lets the row through on its own (a branch: only the root and
    // configured groups; the rest show when a project under them does).
    bool accepts(const QModelIndex& index, const std::string& query, projectMatch how) const;
    bool isBranch(const QModelIndex& index) const;
    void setFont(const QFont& f);  // the labels' font, bold

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    struct node;

private:
    bool withRoot;
    std::unique_ptr<node> top;  // the invisible parent of the top rows
    std::shared_ptr<const projectTreeModel> shown;
    std::unordered_map<std::string, node*> byID;
    QFont bold;
    node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(node* n) const;
    void fill(node* parent, const std::string& id, const projectTreeModel& m, const std::vector<projectMeta>& rows);
    bool sync(node* parent, const std::string& id, const projectTreeModel& m, const std::vector<projectMeta>& rows);
    void relabel(node* n, const projectTreeModel& m, const std::vector<projectMeta>& rows);
    void indexIDs(node* n);
};

// The filter of one view over a projectItemModel: the trimmed, lower-cased text found in a project's
// name (or its folder's name), group or folder; an empty text shows everything. A branch stays while a
// project under it shows, and always when it is the root or a configured group. Every branch counts as
// having children, so an empty group still shows its indicator.
class projectFilterProxy : public QSortFilterProxyModel {
public:
    projectFilterProxy(projectItemModel* source, projectMatch how, QObject* parent = nullptr);
    // False when the text filters as the current one does.
    bool setQuery(const std::string& text);
    const std::string& query() const { return q; }
    projectItemModel* projects() const { return src; }
    QModelIndex indexFor(const std::string& id) const { return mapFromSource(src->indexFor(id)); }
    bool hasChildren(const QModelIndex& parent = {}) const override;

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

private:
    projectItemModel* src;
    projectMatch how;
    std::string q;
};

}  // namespace mrw

class QPainter;
class QStyleOptionViewItem;
class QTreeView;

namespace mrw {

// Keeps a view's branches open as wanted while rows come and go: a branch that rows came into opens, and
// so do the branches among rows first to last below parent, where open(branch) says so.
void openProjectBranches(QTreeView* view, const QModelIndex& parent, int first, int last,
                         const std::function<bool(const QModelIndex&)>& open);
// The indicator of a branch without rows, which the view leaves out; for a view's drawBranches.
// option: the view's item option (initViewItemOption).
void drawEmptyBranch(const QTreeView* view, QPainter* p, const QRect& rect, const QModelIndex& branch,
                     QStyleOptionViewItem option);

}  // namespace mrw
