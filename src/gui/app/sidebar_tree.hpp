#pragma once
// The sidebar's project tree: a view over the window's project model, filtered by the search, groups as
// branches and one row per project, each drawn by the row delegate.
#include <QPersistentModelIndex>
#include <QTreeView>
#include <optional>
#include <set>
#include <string>

#include "gui/kit/controls.hpp"
#include "gui/kit/project_item_model.hpp"

namespace mrw {

struct guiApp;

// What one row shows.
struct sidebarRow {
    QString name;
    bool selected = false;  // highlighted: the open tab's project or the chosen configured group
    bool missing = false;
    importance level = importance::medium;  // the name's
    bool removeShown = false;
    QRect rect;  // the whole row in the viewport; empty while a closed branch hides it
};

class sidebarTree : public QTreeView {
public:
    explicit sidebarTree(guiApp& g);
    // Brings the rows to the record's model when it changed, looks at the folders again and redraws.
    void refresh();
    // After the record's model changed for one folder: the rows follow it in place, rows that stay keeping
    // their indexes, and that folder's row is redrawn.
    void follow(const std::string& dir);
    // The rows shown for a search text (trimmed, lower-cased), the selection on the open tab's project.
    void setQuery(const std::string& text);
    void openAllBranches();
    // What selecting a node does: the group highlight, and a project's tab.
    void selectID(const std::string& id);
    // The row of the id in the view's model; invalid when none shows it.
    QModelIndex indexFor(const std::string& id) const;
    std::optional<sidebarRow> rowFor(const std::string& id) const;
    bool isOpen(const std::string& id) const;
    // Whether the row is highlighted, which shows its accent bar and remove button.
    bool isMarked(const QModelIndex& index) const;
    // Where a highlighted row's remove button is, in the viewport; empty for other rows.
    QRect removeRect(const QModelIndex& index) const;
    projectItemModel* projects() const { return items; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void drawBranches(QPainter* p, const QRect& rect, const QModelIndex& index) const override;

private:
    guiApp& g;
    projectItemModel* items;
    projectFilterProxy* proxy;
    std::set<std::string> closedBranches;  // branches the user closed; the rest stay open
    bool filling = false;
    QPersistentModelIndex pressedRemove;
    // Opens the branches among the rows first to last below parent, but those the user closed.
    void openBranches(const QModelIndex& parent, int first, int last);
    void removeAt(const QModelIndex& index);
    // The view's selection on the open tab's project, wherever its row now is, or on no row.
    void markOpenProject();
};

sidebarTree* newProjectSidebarTree(guiApp& g);

}  // namespace mrw
