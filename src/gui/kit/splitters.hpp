#pragma once
// Splits and bars that hold a fraction: the divider of a split, the fill of a progress bar.
#include <QProgressBar>
#include <QSplitter>

class QWidget;

namespace mrw {

// A split whose divider stands at a fraction of its length at every size, until the user drags it;
// from then on it stays where it was put.
class fractionSplitter : public QSplitter {
public:
    fractionSplitter(Qt::Orientation orientation, double fraction);
    double fraction;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    bool moved = false;
};
// Leading and trailing side by side (or above each other), the leading one taking the fraction.
QSplitter* fractionSplit(Qt::Orientation orientation, double fraction, QWidget* leading, QWidget* trailing);
// A horizontal split with the divider at 0.24 of the width.
QSplitter* sidebarSplit(QWidget* leading, QWidget* trailing);

// A progress bar of a fraction from 0 to 1, in 1000 steps, drawn as a thin themed track.
class fractionBar : public QProgressBar {
public:
    static constexpr int steps = 1000;
    fractionBar();
    // Sets the bar, back or forward; values outside 0..1 are clamped.
    void setFraction(double f);
    // Moves the bar forward only: reports that arrive out of order never pull it back.
    void advance(double f);
    double fraction() const;
};
fractionBar* newFractionBar();

}  // namespace mrw
