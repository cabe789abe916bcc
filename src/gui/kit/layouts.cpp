/*
 * Small layouts and widget builders for the window. The single-child layouts share one item list
 * and differ in how they compute sizes and place the items; inset, vCenter and maxWidth wrap a
 * widget in a holder that carries such a layout. Rows and columns go through boxLine, which sets
 * up a Qt box layout and has addItems translate each lineItem into the matching call. Float sizes
 * are cut to whole pixels where they meet Qt.
 */
#include "gui/kit/layouts.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/kit/theme.hpp"

namespace mrw {

namespace {

// The largest minimum size over the items, visible ones only when asked.
QSize largestMinimum(const QList<QLayoutItem*>& items, bool visibleOnly) {
    QSize s(0, 0);
    for (QLayoutItem* it : items) {
        // Only items that hold a widget can be skipped here; a nested layout is counted either
        // way.
        if (visibleOnly && it->widget() && it->widget()->isHidden()) continue;
        s = s.expandedTo(it->minimumSize());
    }
    return s;
}

// Places an item exactly, below its minimum size too, as the kit's layouts promise.
void placeItem(QLayoutItem* it, const QRect& r) {
    // The widget is set directly, past the alignment handling of its layout item.
    if (QWidget* w = it->widget()) w->setGeometry(r);
    else it->setGeometry(r);
}

// A widget's effective minimum: its own minimum size where set, else its hint.
QSize effectiveMinimum(const QWidget* w) {
    // Width and height are decided separately: a minimum size of 0 by 30 with a hint of 80 by 20
    // gives 80 by 30. A widget without a hint reports -1, which becomes 0.
    QSize m = w->minimumSize(), h = w->minimumSizeHint();
    return {m.width() > 0 ? m.width() : std::max(0, h.width()), m.height() > 0 ? m.height() : std::max(0, h.height())};
}

QLayoutItem* takeItem(QList<QLayoutItem*>& items, int i) {
    // Qt walks a layout by index until it gets null, so an index past the end must be answered,
    // not asserted. The caller owns the item taken out.
    return i >= 0 && i < items.size() ? items.takeAt(i) : nullptr;
}

QWidget* holder(QLayout* layout, QWidget* object) {
    // The holder has no parent yet, so the caller must place it. It owns the layout, and adding
    // the object makes it the holder's child; a null object leaves the holder empty.
    auto* w = new QWidget;
    w->setLayout(layout);
    if (object) layout->addWidget(object);
    return w;
}

}  // namespace

// singleItemLayout

singleItemLayout::singleItemLayout() { setContentsMargins(0, 0, 0, 0); }
// Deletes the layout items only; the widgets belong to their parent widget.
singleItemLayout::~singleItemLayout() { qDeleteAll(items); }
void singleItemLayout::addItem(QLayoutItem* item) { items.append(item); }
int singleItemLayout::count() const { return int(items.size()); }
QLayoutItem* singleItemLayout::itemAt(int i) const { return i >= 0 && i < items.size() ? items[i] : nullptr; }
QLayoutItem* singleItemLayout::takeAt(int i) { return takeItem(items, i); }

// insetLayout

insetLayout::insetLayout(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}

QSize insetLayout::minimumSize() const {
    QSize m = largestMinimum(items, true);
    return {m.width() + int(left + right), m.height() + int(top + bottom)};
}

QSize insetLayout::sizeHint() const {
    QSize s(0, 0);
    for (QLayoutItem* it : items)
        if (!(it->widget() && it->widget()->isHidden())) s = s.expandedTo(it->sizeHint());
    // The hint is raised to the minimum, so it can't ask for less than minimumSize does.
    return QSize(s.width() + int(left + right), s.height() + int(top + bottom)).expandedTo(minimumSize());
}

void insetLayout::setGeometry(const QRect& r) {
    QLayout::setGeometry(r);
    // The two margins are summed before the cut to int, the offset is cut alone: with 2.5 left and
    // right, the child is 5 narrower and starts at 2, leaving 3 on the right.
    int w = std::max(0, r.width() - int(left + right)), h = std::max(0, r.height() - int(top + bottom));
    for (QLayoutItem* it : items) placeItem(it, QRect(r.x() + int(left), r.y() + int(top), w, h));
}

// vCenterLayout

QSize vCenterLayout::minimumSize() const { return largestMinimum(items, false); }
QSize vCenterLayout::sizeHint() const {
    QSize s = minimumSize();
    // Only the width follows the hint; the height stays the minimum, which is what setGeometry
    // hands out.
    for (QLayoutItem* it : items) s = s.expandedTo(QSize(it->sizeHint().width(), 0));
    return s;
}

void vCenterLayout::setGeometry(const QRect& r) {
    QLayout::setGeometry(r);
    for (QLayoutItem* it : items) {
        // In an area 100 high, an item with minimum height 30 starts 35 down. If the area is lower
        // than the minimum, the item takes all of it.
        int h = std::min(it->minimumSize().height(), r.height());
        placeItem(it, QRect(r.x(), r.y() + (r.height() - h) / 2, r.width(), h));
    }
}

// maxWidthLayout

maxWidthLayout::maxWidthLayout(float m) : max(m) {}

QSize maxWidthLayout::minimumSize() const {
    QSize m = largestMinimum(items, true);
    // The cap wins over the child's own minimum width: with max 600, a child that needs 800
    // reports 600.
    return {std::min(int(max), m.width()), m.height()};
}

QSize maxWidthLayout::sizeHint() const {
    QSize s = minimumSize();
    for (QLayoutItem* it : items)
        if (!(it->widget() && it->widget()->isHidden()))
            s = s.expandedTo(QSize(std::min(int(max), it->sizeHint().width()), 0));
    return s;
}

void maxWidthLayout::setGeometry(const QRect& r) {
    QLayout::setGeometry(r);
    // With max 600 in an area 1000 wide, the column is 600 wide and starts 200 in; a narrower area
    // is filled completely.
    int w = std::min(int(max), r.width());
    for (QLayoutItem* it : items)
        placeItem(it, QRect(r.x() + (r.width() - w) / 2, r.y(), w, it->minimumSize().height()));
}

QWidget* inset(float left, float top, float right, float bottom, QWidget* object) {
    return holder(new insetLayout(left, top, right, bottom), object);
}

QWidget* vCenter(QWidget* object) { return holder(new vCenterLayout, object); }

QWidget* maxWidth(float max, QWidget* object) { return holder(new maxWidthLayout(max), object); }

// The content must not be null here. It becomes a child without a layout, so resizeEvent has to
// place it; the QPointer turns null if it is deleted elsewhere, which the later checks cover.
fixedHeightWidget::fixedHeightWidget(float h, QWidget* c) : content(c), height(h) {
    c->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize fixedHeightWidget::sizeHint() const { return {content ? content->sizeHint().width() : 0, int(height)}; }
QSize fixedHeightWidget::minimumSizeHint() const {
    return {content ? effectiveMinimum(content).width() : 0, int(height)};
}

void fixedHeightWidget::resizeEvent(QResizeEvent*) {
    // QWidget::height() is the actual height, since the member height hides it. At 50 actual and
    // 40 wanted the content starts at 5; at 30 it starts at -5 and is cut equally above and below.
    if (content) content->setGeometry(0, int((static_cast<float>(QWidget::height()) - height) / 2), width(), int(height));
}

QWidget* fixedHeight(float height, QWidget* object) { return new fixedHeightWidget(height, object); }

lineItem stretch(int factor) {
    // The cast picks the widget constructor, as a bare nullptr would fit the layout one too. The
    // kind is then replaced, so addItems doesn't touch the null widget.
    lineItem it(static_cast<QWidget*>(nullptr), factor);
    it.what = lineItem::kind::stretch;
    return it;
}

lineItem gap(int size) {
    // The length travels in the constructor's factor parameter and ends up in size, which addItems
    // reads as spacing for this kind.
    lineItem it(static_cast<QWidget*>(nullptr), size);
    it.what = lineItem::kind::gap;
    return it;
}

void addItems(QBoxLayout* line, std::initializer_list<lineItem> items) {
    for (const lineItem& it : items) switch (it.what) {
            case lineItem::kind::widget: line->addWidget(it.widget, it.size, it.align); break;
            case lineItem::kind::layout: line->addLayout(it.layout, it.size); break;
            case lineItem::kind::stretch: line->addStretch(it.size); break;
            case lineItem::kind::gap: line->addSpacing(it.size); break;
        }
}

namespace {

template <class L>
L* boxLine(QWidget* parent, int spacing, std::initializer_list<lineItem> items) {
    // Given a parent, the layout installs itself on it; without one, the caller has to add it to
    // another layout, which then owns it.
    auto* line = parent ? new L(parent) : new L;
    line->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0) line->setSpacing(spacing);
    addItems(line, items);
    return line;
}

}  // namespace

QHBoxLayout* row(QWidget* parent, int spacing, std::initializer_list<lineItem> items) {
    return boxLine<QHBoxLayout>(parent, spacing, items);
}

QVBoxLayout* column(QWidget* parent, int spacing, std::initializer_list<lineItem> items) {
    return boxLine<QVBoxLayout>(parent, spacing, items);
}

QWidget* spacerH(float height) {
    auto* w = new QWidget;
    w->setMinimumSize(0, int(height));
    w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // This pins both minimum and maximum height, while the width stays free from 0 up. A height of
    // 16.8 gives 16.
    w->setFixedHeight(int(height));
    return w;
}

QFrame* separatorLine() {
    auto* f = new QFrame;
    f->setProperty("mrwSeparator", true);
    // The thickness is read from the theme once, when the line is made.
    f->setFixedHeight(int(themeSize("separatorThickness")));
    f->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return f;
}

QWidget* buttonLine(std::initializer_list<QWidget*> buttons) {
    auto* w = new QWidget;
    // The row is made empty because a list of widget pointers is not a list of lineItem; the
    // buttons are appended one by one, and w becomes their parent.
    QHBoxLayout* h = row(w, 8, {});
    for (QWidget* b : buttons) h->addWidget(b);
    // Takes up the leftover width, so the buttons stay together at the start of the line.
    h->addStretch(1);
    return w;
}

}  // namespace mrw
