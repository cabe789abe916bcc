/*
 * Paints a verdict code centred on a rounded, coloured rectangle, with one painting function
 * behind both the widget and drawVerdictBadge(). The widget settles its text and colours in set()
 * and paints from those stored values, so a change of theme shows only after the next set().
 */
#include "gui/kit/verdict_badge.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "gui/kit/controls.hpp"
#include "gui/kit/theme.hpp"

namespace mrw {

verdictBadge::verdictBadge() : color(verdictToneFor("", false)), textColor(verdictTextColorFor(false)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void verdictBadge::set(const std::string& code) {
    txt = code.empty() ? "--" : qstr(code);
    bool dark = themeIsDark();
    color = verdictToneFor(code, dark);
    textColor = verdictTextColorFor(dark);
    QWidget::update();
}

namespace {

void paintBadge(QPainter& p, const QRectF& r, const QColor& color, const QColor& textColor, const QString& text) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(r, 6, 6);
    p.setPen(textColor);
    p.setFont(themeFont(12, true));
    p.drawText(r, Qt::AlignCenter, text);
    p.restore();
}

}  // namespace

void drawVerdictBadge(QPainter& p, const QRectF& r, const std::string& code, bool dark) {
    paintBadge(p, r, verdictToneFor(code, dark), verdictTextColorFor(dark), code.empty() ? QString("--") : qstr(code));
}

int verdictBadgeWidth(const std::string& code) {
    QFontMetrics fm(themeFont(12, true));
    // The 14 is room beside the text: text 50 wide gives 64, while text 30 wide would give 44 and
    // is raised to 54.
    return std::max(54, fm.horizontalAdvance(code.empty() ? QString("--") : qstr(code)) + 14);
}

void verdictBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintBadge(p, QRectF(rect()), color, textColor, txt);
}

verdictBadge* newVerdictBadge() { return new verdictBadge; }

}  // namespace mrw
