/*
 * Measures and draws project rows and answers their tooltips. Painting and the tip both go through
 * layoutIn, which widens the cell to the viewport and hands it to layoutProjectRow, so the button
 * that is drawn and the area that shows the tip stay the same. The marked callback is asked again
 * on each paint and tip, so a changed mark shows only once the view repaints.
 */
#include "gui/kit/project_row.hpp"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QTreeView>
#include <algorithm>

#include "gui/kit/project_item_model.hpp"
#include "gui/kit/theme.hpp"

namespace mrw {

// A 300 by 32 row with indent 20 and name height 16 puts the name at x 30, y 8 and 230 wide, so it
// ends at 260, four pixels before the button at 264. The name keeps at least 20 pixels however
// deep the indent.
projectRowLayout layoutProjectRow(const QRect& row, int indent, int nameHeight) {
    int W = row.width() - indent, H = row.height(), x = row.x() + indent;
    projectRowLayout l;
    l.accent = QRect(row.x(), row.y(), 2, H);
    l.name = QRect(x + 10, row.y() + std::max(0, (H - nameHeight) / 2), std::max(20, W - 50), nameHeight);
    l.remove = QRect(row.x() + row.width() - 36, row.y() + (H - 28) / 2, 28, 28);
    return l;
}

// A missing folder outranks the mark, so a marked row whose folder is gone still gets the low
// colour.
importance projectRowLevel(bool marked, bool missing) {
    return missing ? importance::low : marked ? importance::high : importance::medium;
}

namespace {

QColor levelColor(importance level) {
    switch (level) {
        case importance::low: return themeColor("disabled");
        case importance::high: return themeColor("primary");
        default: return themeColor("foreground");
    }
}

// A colour laid over the window's background, opaque, so that nothing the style drew under it shows.
QColor over(const QColor& c) {
    QColor under = themeColor("background");
    double a = c.alphaF();
    // Weighs the two channels by the overlay's alpha: with a at 0.25, 0.0 over 1.0 becomes 0.75.
    auto mix = [a](float u, float o) { return static_cast<float>(u * (1 - a) + o * a); };
    return QColor::fromRgbF(mix(under.redF(), c.redF()), mix(under.greenF(), c.greenF()), mix(under.blueF(), c.blueF()));
}

QFont boldOf(QFont f) {
    f.setBold(true);
    return f;
}

}  // namespace

projectRowDelegate::projectRowDelegate(std::function<bool(const QModelIndex&)> isMarked, QObject* parent)
    : QStyledItemDelegate(parent), marked(std::move(isMarked)) {}

projectRowLayout projectRowDelegate::layoutIn(const QAbstractItemView* view, const QRect& cell, const QFont& font) {
    // A tree's cell starts after its indentation, so cell.x() serves as the indent while the row
    // itself starts at 0.
    QRect row(0, cell.y(), view ? view->viewport()->width() : cell.x() + cell.width(), cell.height());
    return layoutProjectRow(row, cell.x(), QFontMetrics(boldOf(font)).height());
}

void projectRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* view = qobject_cast<const QTreeView*>(option.widget);
    QRect cell = option.rect;
    QRect row(0, cell.y(), view ? view->viewport()->width() : cell.x() + cell.width(), cell.height());
    bool on = marked && marked(index);
    bool missing = index.data(treeMissingRole).toBool();
    projectRowLayout l = layoutIn(view, cell, option.font);
    p->save();
    // The row's background as one rectangle over its indent and its cell, then the bar on its edge.
    bool filled = true;
    if (option.state & QStyle::State_Selected) {
        p->fillRect(row, over(themeColor("selection")));
    } else if (option.state & QStyle::State_MouseOver) {
        QColor hover = themeColor("hover");
        hover.setAlpha(hover.alpha() / 2);
        p->fillRect(row, over(hover));
    } else {
        filled = false;
    }
    if (on) p->fillRect(l.accent, themeColor("primary"));
    // The fill covered the branch's indicator, which the view drew first.
    if (filled && view && index.data(treeBranchRole).toBool()) {
        QStyleOptionViewItem o = option;
        // The indicator sits in the one indentation step just left of the cell; State_Children
        // tells the style that the branch can be expanded.
        o.rect = QRect(cell.x() - view->indentation(), cell.y(), view->indentation(), cell.height());
        o.state |= QStyle::State_Item | QStyle::State_Children;
        if (view->isExpanded(index)) o.state |= QStyle::State_Open;
        view->style()->drawPrimitive(QStyle::PE_IndicatorBranch, &o, p, view);
    }
    QFont f = boldOf(option.font);
    p->setFont(f);
    p->setPen(levelColor(projectRowLevel(on, missing)));
    // Measured with the bold font that is drawn; the plain font's widths would let the text
    // overrun.
    QString text = QFontMetrics(f).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, l.name.width());
    p->drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter, text);
    if (on) themeIcon("delete", themeColor("foreground")).paint(p, l.remove.adjusted(5, 5, -5, -5));
    p->restore();
}

QSize projectRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {180, std::max(32, QFontMetrics(boldOf(option.font)).height())};
}

bool projectRowDelegate::helpEvent(QHelpEvent* e, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
    if (e->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(e, view, option, index);
    QString tip;
    // Both the event's position and option.rect are in viewport coordinates, so they can be
    // compared directly.
    if (marked && marked(index) && removeTip && layoutIn(view, option.rect, option.font).remove.contains(e->pos()))
        tip = removeTip(index);
    if (tip.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(e->globalPos(), tip, view->viewport());
    // Handled even without a tip, so the base class does not show one from the model.
    return true;
}

}  // namespace mrw
