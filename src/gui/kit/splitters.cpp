/*
 * Keeps a two-pane split at a fraction of its length through each resize until the first drag of
 * the handle sets moved, and maps a 0 to 1 fraction onto the integer range of a progress bar. The
 * factory functions add the leading pane first, the order in which resizeEvent hands out its
 * sizes. Both bar setters clamp and round alike, so they can be mixed on one bar.
 */
#include "gui/kit/splitters.hpp"

#include <algorithm>

#include "gui/kit/theme.hpp"

namespace mrw {

fractionSplitter::fractionSplitter(Qt::Orientation orientation, double f) : QSplitter(orientation), fraction(f) {
    // Only a drag of the handle reports a move; sizes set in code do not.
    connect(this, &QSplitter::splitterMoved, this, [this] { moved = true; });
}

void fractionSplitter::resizeEvent(QResizeEvent* e) {
    QSplitter::resizeEvent(e);
    int length = orientation() == Qt::Horizontal ? width() : height();
    // With fewer than two panes or no length yet there is nothing to share out; a later resize
    // does it.
    if (moved || length <= 0 || count() < 2) return;
    int lead = int(length * fraction);
    // The handle's width comes out of the trailing pane: a length of 1000 at 0.24 with a handle of
    // 1 gives 240 and 759.
    setSizes({lead, std::max(0, length - lead - handleWidth())});
}

QSplitter* fractionSplit(Qt::Orientation orientation, double fraction, QWidget* leading, QWidget* trailing) {
    auto* s = new fractionSplitter(orientation, fraction);
    s->setChildrenCollapsible(false);
    s->setHandleWidth(1);
    s->addWidget(leading);
    s->addWidget(trailing);
    s->setStretchFactor(0, 0);
    s->setStretchFactor(1, 1);
    return s;
}

QSplitter* sidebarSplit(QWidget* leading, QWidget* trailing) {
    return fractionSplit(Qt::Horizontal, 0.24, leading, trailing);
}

fractionBar::fractionBar() {
    setRange(0, steps);
    setValue(0);
    setTextVisible(false);
    setFixedHeight(8);
    setStyleSheet(QString("QProgressBar { border: none; border-radius: 4px; background: %1; }"
                          "QProgressBar::chunk { border-radius: 4px; background: %2; }")
                      .arg(themeColor("separator").name(), themeColor("primary").name()));
}

void fractionBar::setFraction(double f) {
    f = std::clamp(f, 0.0, 1.0);
    // Adding 0.5 rounds to the nearest step: 0.9996 gives 1000, where plain truncation would stop
    // at 999.
    setValue(static_cast<int>(f * steps + 0.5));
}

void fractionBar::advance(double f) {
    f = std::clamp(f, 0.0, 1.0);
    int v = static_cast<int>(f * steps + 0.5);
    if (v > value()) setValue(v);
}

double fractionBar::fraction() const { return static_cast<double>(value()) / steps; }

fractionBar* newFractionBar() { return new fractionBar; }

}  // namespace mrw
