#pragma once
// The rows of the sidebar's project tree, drawn by a delegate: no widget per row.
#include <QRect>
#include <QStyledItemDelegate>
#include <functional>

#include "gui/kit/controls.hpp"

namespace mrw {

// Where a row's parts sit: the accent bar at the row's left edge, the name from past the row's indent
// (its tree indentation) and the remove button at its right end.
struct projectRowLayout {
    QRect accent, name, remove;
};
projectRowLayout layoutProjectRow(const QRect& row, int indent, int nameHeight);

// The name's importance: low when the folder is missing, high when the row is marked, otherwise medium.
importance projectRowLevel(bool marked, bool missing);

// Draws one row across the whole width of its view: the hover or selection background in one piece, the
// accent bar of a marked row, the bold name elided at the right, and the remove button of a marked row.
// marked: the row that is highlighted (the open tab's project, the chosen group).
class projectRowDelegate : public QStyledItemDelegate {
public:
    projectRowDelegate(std::function<bool(const QModelIndex&)> marked, QObject* parent);
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The remove button's tip on a marked row; no tip elsewhere.
    bool helpEvent(QHelpEvent* e, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // The row's parts as drawn in the view: the row's whole width, indented as the cell is.
    static projectRowLayout layoutIn(const QAbstractItemView* view, const QRect& cell, const QFont& font);
    // The tip of a row's remove button.
    std::function<QString(const QModelIndex&)> removeTip;

private:
    std::function<bool(const QModelIndex&)> marked;
};

}  // namespace mrw
