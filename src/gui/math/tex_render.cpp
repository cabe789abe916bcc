#include "gui/math/tex_render.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <cmath>

namespace mrw::tex {

std::expected<QImage, std::string> renderDisplayList(const displayList& list, double fontSize, double padding,
                                                     double scale, const renderLimits& lim, inkLayer layer) {
    double wUnits = list.width * fontSize + 2 * padding;
    double hUnits = (list.height + list.depth) * fontSize + 2 * padding;
    if (!(scale > 0) || !(fontSize > 0) || !std::isfinite(wUnits) || !std::isfinite(hUnits) || !std::isfinite(scale))
        return std::unexpected("bad formula size");
    double wPx = std::ceil(std::max(wUnits, 0.0) * scale), hPx = std::ceil(std::max(hUnits, 0.0) * scale);
    if (wPx > lim.maxSide || hPx > lim.maxSide || wPx * hPx > double(lim.maxPixels))
        return std::unexpected("formula too large");
    QImage img(std::max(1, int(wPx)), std::max(1, int(hPx)), QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) return std::unexpected("out of memory");
    img.fill(Qt::transparent);

    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    const double k = fontSize * scale;
    const double ox = padding * scale, oy = (padding + list.height * fontSize) * scale;
    for (const drawItem& it : list.items) {
        if (layer == inkLayer::plain && it.color) continue;
        if (layer == inkLayer::colored && !it.color) continue;
        p.setBrush(layer == inkLayer::colored ? QColor::fromRgba(it.color) : QColor(Qt::black));
        if (it.glyph || it.shape) {
            double g = k * it.scale;
            p.setTransform(QTransform(g, 0, 0, g, ox + it.x * k, oy + it.y * k));
            // Glyph outlines are shared by every thread; Qt builds a cache inside a path the first time
            // it is drawn, without a lock, so each draw uses a path of its own.
            QPainterPath own;
            own.addPath(it.glyph ? it.glyph->path : *it.shape);
            p.drawPath(own);
            continue;
        }
        // Thin rules land on whole units, at least one thick, so they stay crisp when shown at one pixel per unit.
        double left = padding + it.x * fontSize, top = padding + (list.height + it.y) * fontSize;
        double w = it.w * fontSize, h = it.h * fontSize;
        if (it.snap && h < 2) {
            double snapped = std::max(1.0, std::round(h));
            top = std::round(top + h / 2 - snapped / 2);
            h = snapped;
        }
        if (it.snap && w < 2) {
            double snapped = std::max(1.0, std::round(w));
            left = std::round(left + w / 2 - snapped / 2);
            w = snapped;
        }
        p.resetTransform();
        p.drawRect(QRectF(left * scale, top * scale, w * scale, h * scale));
    }
    p.end();
    return img;
}

bool hasColoredItems(const displayList& list) {
    for (const drawItem& it : list.items)
        if (it.color) return true;
    return false;
}

}  // namespace mrw::tex
