#include "gui/kit/tabs.hpp"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTabBar>

#include "gui/kit/theme.hpp"

namespace mrw {

namespace {

// The close button as the style sheet's rule for QTabBar::close-button draws it: the variant's cross,
// scaled to 16 pixels inside a 2-pixel margin, over the hover fill with rounded corners while the pointer
// is on it.
class tabCloseButton : public QAbstractButton {
public:
    explicit tabCloseButton(QWidget* parent) : QAbstractButton(parent) {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
        // The toolkit's own text for its button, translated with the toolkit's texts.
        setToolTip(QCoreApplication::translate("CloseButton", "Close Tab"));
        resize(sizeHint());
    }

    QSize sizeHint() const override { return {cross + 2 * margin, cross + 2 * margin}; }

protected:
    void enterEvent(QEnterEvent* e) override {
        update();
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override {
        update();
        QAbstractButton::leaveEvent(e);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QRect box = rect().adjusted(margin, margin, -margin, -margin);
        if (isEnabled() && underMouse()) {
            QPainterPath round;
            round.addRoundedRect(QRectF(box), 4, 4);
            p.setClipPath(round);
            QColor fill = blend(themeColor("background"), themeColor("hover"));
            // Through its name, as the style sheet's rule gives it.
            p.fillRect(box, QColor(fill.name(QColor::HexRgb)));
            p.setClipping(false);
        }
        p.drawPixmap(box.topLeft(), image(devicePixelRatioF()));
    }

private:
    static constexpr int cross = 16, margin = 2;

    QPixmap image(qreal dpr) {
        bool dark = themeIsDark();
        if (drawn.isNull() || drawnDark != dark || drawn.devicePixelRatio() != dpr) {
            QSvgRenderer r(svgText(dark ? "close-dark" : "close-light"));
            QImage img(QSize(cross, cross) * dpr, QImage::Format_ARGB32_Premultiplied);
            img.fill(0);
            QPainter painter(&img);
            r.render(&painter);
            painter.end();
            drawn = QPixmap::fromImage(img);
            drawn.setDevicePixelRatio(dpr);
            drawnDark = dark;
        }
        return drawn;
    }

    QPixmap drawn;
    bool drawnDark = false;
};

}  // namespace

closableTabs::closableTabs() = default;

void closableTabs::tabInserted(int index) {
    QTabWidget::tabInserted(index);
    auto* button = new tabCloseButton(tabBar());
    connect(button, &QAbstractButton::clicked, this, [this, button] {
        for (int i = 0; i < count(); ++i)
            if (tabBar()->tabButton(i, QTabBar::RightSide) == button) {
                emit tabCloseRequested(i);
                return;
            }
    });
    tabBar()->setTabButton(index, QTabBar::RightSide, button);
}

}  // namespace mrw
