#pragma once
// The verdict badge: a verdict code on the verdict's colour, as a widget or painted into a rectangle.
#include <QColor>
#include <QString>
#include <QWidget>
#include <string>

class QPainter;

namespace mrw {

// Paints a verdict badge into r: the code ("--" when empty) in bold text on the verdict's colour.
void drawVerdictBadge(QPainter& p, const QRectF& r, const std::string& code, bool dark);
// The badge's width for a code: 54, or wider when the text needs it.
int verdictBadgeWidth(const std::string& code);

// A verdict code in bold text (verdictTextColorFor) on a rounded rectangle in the verdict's colour.
class verdictBadge : public QWidget {
public:
    verdictBadge();
    void set(const std::string& code);
    QString text() const { return txt; }
    QColor bg() const { return color; }
    QColor fg() const { return textColor; }
    QSize sizeHint() const override { return {54, 26}; }
    QSize minimumSizeHint() const override { return {54, 26}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString txt = "--";
    QColor color;
    QColor textColor;
};
verdictBadge* newVerdictBadge();

}  // namespace mrw
