#pragma once
// Layouts of one child each (margins, vertical centring, a width cap), fixed heights, spacers, rows and
// columns, and button lines.
#include <QLayout>
#include <QPointer>
#include <QWidget>
#include <initializer_list>

class QFrame;
class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace mrw {

// A layout for one child: keeps the items it is given and owns them; the layouts below add only where
// the child goes.
class singleItemLayout : public QLayout {
public:
    singleItemLayout();
    ~singleItemLayout() override;
    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int i) const override;
    QLayoutItem* takeAt(int i) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }

protected:
    QList<QLayoutItem*> items;
};

// Four fixed margins round each child; an area smaller than the margins gives the child 0 by 0.
class insetLayout : public singleItemLayout {
public:
    insetLayout(float left, float top, float right, float bottom);
    float left, top, right, bottom;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& r) override;
};

// Full width, own minimum height, centred vertically.
class vCenterLayout : public singleItemLayout {
public:
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& r) override;
};

// A column at most max wide, centred horizontally, aligned to the top, as high as its minimum.
class maxWidthLayout : public singleItemLayout {
public:
    explicit maxWidthLayout(float max);
    float max;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& r) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
};

QWidget* inset(float left, float top, float right, float bottom, QWidget* object);
QWidget* vCenter(QWidget* object);
QWidget* maxWidth(float max, QWidget* object);

// A widget exactly height high; the content spans its width and sits in the middle.
class fixedHeightWidget : public QWidget {
public:
    fixedHeightWidget(float height, QWidget* content);
    QPointer<QWidget> content;
    float height;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;
};
QWidget* fixedHeight(float height, QWidget* object);

// One entry of a row or column: a widget or a layout with its stretch factor (and a widget's alignment),
// a stretch, or a fixed gap.
struct lineItem {
    enum class kind { widget, layout, stretch, gap };
    lineItem(QWidget* w, int factor = 0, Qt::Alignment a = {})
        : what(kind::widget), widget(w), size(factor), align(a) {}
    lineItem(QLayout* l, int factor = 0) : what(kind::layout), layout(l), size(factor) {}
    template <class W>
    lineItem(const QPointer<W>& w, int factor = 0, Qt::Alignment a = {})
        : lineItem(static_cast<QWidget*>(w.data()), factor, a) {}
    kind what;
    QWidget* widget = nullptr;
    QLayout* layout = nullptr;
    int size = 0;  // the stretch factor, or the gap's length
    Qt::Alignment align;
};
// A stretch of the given factor, and a gap of size pixels, as items of a row or column.
lineItem stretch(int factor = 1);
lineItem gap(int size);

// Spacing that stays the style's (or the enclosing layout's).
inline constexpr int styleSpacing = -1;
// A row or column of the items with margins zero: the layout of parent, or, with parent null, one to put
// into another layout.
QHBoxLayout* row(QWidget* parent, int spacing, std::initializer_list<lineItem> items);
QVBoxLayout* column(QWidget* parent, int spacing, std::initializer_list<lineItem> items);
// Appends the items to a row or column.
void addItems(QBoxLayout* line, std::initializer_list<lineItem> items);

QWidget* spacerH(float height);
QFrame* separatorLine();
// Buttons side by side at their own widths, the rest of the line left empty.
QWidget* buttonLine(std::initializer_list<QWidget*> buttons);

}  // namespace mrw
