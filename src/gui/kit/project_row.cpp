#include "gui/kit/project_row.hpp"

#include <QPainter>
#include <QToolButton>
#include <algorithm>

#include "gui/kit/theme.hpp"

namespace mrw {

namespace {

// Painted by hand: a filled background would take the role of the tree's viewport (the entry colour)
// and never show a colour set on the bar's palette.
class accentBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), themeColor("primary")); }
};

}  // namespace

projectRow::projectRow(std::function<void()> removeFn) : removeAction(std::move(removeFn)) {
    name = new elidedLabel({}, this);
    QFont f = name->font();
    f.setBold(true);
    name->setFont(f);
    accent = new accentBar(this);
    accent->hide();
    remove = deleteIconButton([this] {
        if (removeAction) removeAction();
    });
    remove->setParent(this);
    remove->hide();
    setMinimumHeight(name->minimumSizeHint().height());
}

void projectRow::update(const std::string& text, bool sel, bool missing) {
    selected = sel;
    name->setText(qstr(text));
    // Polishing again is the costly part of a redraw; an unchanged level skips it.
    importance level = missing ? importance::low : sel ? importance::high : importance::medium;
    if (name->property("importance").toString() != importanceName(level)) setImportance(name, level);
    accent->setVisible(sel);
    remove->setVisible(sel);
    QWidget::update();
}

QSize projectRow::minimumSizeHint() const { return {180, name->minimumSizeHint().height()}; }
QSize projectRow::sizeHint() const { return {180, std::max(30, name->minimumSizeHint().height())}; }

void projectRow::resizeEvent(QResizeEvent*) {
    int W = width(), H = height();
    accent->setGeometry(0, 0, 2, H);
    int nh = name->minimumSizeHint().height();
    name->setGeometry(10, std::max(0, (H - nh) / 2), std::max(20, W - 50), nh);
    remove->setGeometry(W - 36, (H - 28) / 2, 28, 28);
}

projectRow* newProjectRow(std::function<void()> remove) { return new projectRow(std::move(remove)); }

}  // namespace mrw
