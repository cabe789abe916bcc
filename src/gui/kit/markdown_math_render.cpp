/*
 * Typesets TeX formulas into images and lets a Qt text document measure and paint them as objects
 * in its text. A formula lives in the document only as character-format properties:
 * mathObjectFormat writes its TeX, kind and piece number, and mathObjectHandler reads them back
 * whenever Qt asks for a size or a painting. Both handler methods get the picture through
 * renderMathCached, which calls renderMath on a miss, so measuring and drawing share one result.
 * registerMathObjects has to run on a document before its layout can size these objects. Sizes,
 * baselines and break positions are in logical pixels, while the image itself is larger by the
 * scale.
 */
#include "gui/kit/markdown_math_render.hpp"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QLineF>
#include <QPen>
#include <QPalette>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>
#include <QAbstractTextDocumentLayout>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <mutex>
#include <unordered_map>

#include "gui/math/tex_fonts.hpp"
#include "gui/math/tex_layout.hpp"
#include "gui/math/tex_parse.hpp"
#include "gui/math/tex_render.hpp"

namespace mrw {
namespace {

constexpr int texProperty = QTextFormat::UserProperty + 0x4D0;
constexpr int kindProperty = QTextFormat::UserProperty + 0x4D1;
constexpr int sliceProperty = QTextFormat::UserProperty + 0x4D2;

// Counts the calls to renderMath, failed ones included; a cache hit does not raise it.
std::atomic<long> typesets{0};

// The mutex guards the map only. Entries are shared pointers to const results, so a caller can go
// on using a picture after the lock is released.
struct renderCache {
    std::mutex mu;
    std::unordered_map<std::string, std::shared_ptr<const mathRendered>> entries;
};

renderCache& cache() {
    static renderCache c;
    return c;
}

// Qt 6.4 splits an AlignMiddle object's height H into ascent (H + x/2) / 2 and descent (H - x/2) / 2, x the
// x-height of the format's font (AlignBaseline ignores the font), and draws the object centred in its
// line. A font of the right x-height thus makes the line keep room for the formula's depth below its
// baseline; this is the smallest pixel size of the default font whose x-height is at least x, per x.
QFont fontWithXHeight(int x) {
    static std::map<int, QFont> known;
    auto it = known.find(x);
    if (it != known.end()) return it->second;
    QFont f;
    auto xHeightAt = [&](int px) {
        f.setPixelSize(px);
        return QFontMetrics(f).xHeight();
    };
    // Measuring at 100 pixels gives a first guess, which the two loops then correct for rounding
    // and hinting. With a ratio of 0.5 and x = 9 the search starts at 18. The floor of 0.1 keeps
    // the division sound for a font that reports no x-height, and the cap of 16384 ends the upward
    // search.
    f.setPixelSize(100);
    double ratio = std::max(0.1, QFontMetricsF(f).xHeight() / 100.0);
    int px = std::clamp(int(x / ratio), 1, 16384);
    while (px < 16384 && xHeightAt(px) < x) ++px;
    while (px > 1 && xHeightAt(px - 1) >= x) --px;
    // The lambda leaves f at the last size it tried, so the chosen size has to be set again.
    f.setPixelSize(px);
    known.emplace(x, f);
    return f;
}

// The height of an inline formula's object, shrunk by k: its ascent is at least the formula's height
// above the baseline and its descent at least the depth below it.
double inlineHeight(const mathRendered& r, const QTextFormat& format, double k) {
    // Solves Qt's split for H. With baseline 20, depth 6 and x-height 10, half is 5, the descent
    // must be 15 to lift the ascent to 20, and H is 35. With the x-height of 28 that
    // mathObjectFormat asks for, half is 14, the descent is just 6 and H is 26, exactly the
    // formula's height.
    double baseline = r.baseline * k, depth = r.size.height() * k - baseline;
    double half = QFontMetrics(format.toCharFormat().font()).xHeight() / 2.0;
    double descent = std::max(depth, baseline - half);
    return 2 * descent + half;
}

// Where the picture of an inline formula goes: Qt centres the object in its line, so the line's own
// baseline is found from the layout and the picture's baseline put on it.
QRectF inlineTarget(const QRectF& rect, const mathRendered& r, QTextDocument* doc, int pos, double k) {
    mathInlineLayout place{r.size * k, float(r.baseline * k)};
    // Used as it stands when the block has no laid-out line at this position.
    QPointF baseline = rect.topLeft() + QPointF(0, r.baseline * k);
    QTextBlock block = doc->findBlock(pos);
    QTextLine line = block.layout() ? block.layout()->lineForTextPosition(pos - block.position()) : QTextLine();
    if (line.isValid()) {
        double lineTop = doc->documentLayout()->blockBoundingRect(block).top() + line.y();
        // The layout's line position and rect may have different origins. Since the object is
        // centred in its line, the distance between the two centres is that offset. A line at 100
        // with height 30 has its centre at 115; if rect's centre is at 15, shift is -100, and an
        // ascent of 22 puts the baseline at 22.
        double shift = rect.center().y() - (lineTop + line.height() / 2);
        baseline.setY(lineTop + shift + line.ascent());
    }
    return place.layout().translated(baseline);
}

// The width left for an object after document margins, block margins and indents, and list indent.
// A text width of 400 with margin 4 and one list level of 40 leaves 352. A document without a set
// width imposes no limit, and the result is at least 1 so that callers can scale by it.
double availableWidth(QTextDocument* doc, int pos) {
    double w = doc->textWidth();
    if (w <= 0) return std::numeric_limits<double>::max();
    w -= 2 * doc->documentMargin();
    QTextBlock b = doc->findBlock(pos);
    QTextBlockFormat bf = b.blockFormat();
    w -= bf.leftMargin() + bf.rightMargin() + bf.textIndent() + bf.indent() * doc->indentWidth();
    if (QTextList* l = b.textList()) w -= l->format().indent() * doc->indentWidth();
    return std::max(1.0, std::floor(w));
}

// A piece of an inline formula wider than its line shrinks to the line's width, keeping its proportions.
double inlineShrink(const mathRendered& r, int slice, QTextDocument* doc, int pos) {
    auto [from, to] = mathSliceSpan(r, slice);
    double avail = availableWidth(doc, pos);
    // A piece 500 wide in a line of 400 gives 0.8; an empty piece keeps 1, which avoids dividing
    // by zero.
    return to - from > avail && to > from ? avail / (to - from) : 1.0;
}

}  // namespace

// Only the source's alpha is used, as ink coverage; its colours are replaced by the given one. The
// alpha argument has no effect, which is why mathCacheKey can leave it out.
QImage tintMathImage(const QImage& image, int red, int green, int blue, int /*alpha*/) {
    QImage src = image.convertToFormat(QImage::Format_ARGB32);
    QImage out(src.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    // In 16-bit alpha, as the picture's own alpha scale: the most opaque pixel ends fully opaque.
    uint32_t m = 0;
    for (int y = 0; y < src.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 0; x < src.width(); ++x) m = std::max(m, uint32_t(qAlpha(row[x])) * 257);
    }
    // A blank picture has no peak to scale by and would divide by zero below.
    if (m == 0) return out;
    for (int y = 0; y < src.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            uint32_t a = uint32_t(qAlpha(in[x])) * 257;
            if (a == 0) continue;
            // Scales so that the peak becomes 255, rounding to nearest: with a peak alpha of 200,
            // a pixel of 100 becomes 128. The product stays within 32 bits.
            uint32_t na = (a * 255 + m / 2) / m;
            dst[x] = qPremultiply(qRgba(red, green, blue, int(na)));
        }
    }
    return out;
}

// Parses, lays out, rasterises and tints one formula. Failures of any step, exceptions included,
// come back as text in err, so callers test that before using the picture.
mathRendered renderMath(const std::string& tex, mathKind kind, int red, int green, int blue, int alpha,
                        double scale) {
    ++typesets;
    try {
        mathRendered out;
        if (!tex::fontsReady()) {
            out.err = "latex: the formula fonts are not available";
            return out;
        }
        auto nodes = tex::parseTex(tex);
        if (!nodes) {
            out.err = nodes.error();
            return out;
        }
        bool display = kind == mathKind::display;
        auto list = tex::layoutTex(*nodes, display);
        if (!list) {
            out.err = list.error();
            return out;
        }
        double points = display ? 20 : 18;
        // Tinting would overwrite colours set in the TeX, so such a formula is drawn in two layers
        // and only the plain one is tinted. Both passes need the same size, padding and scale, or
        // the layers would not line up when drawn at 0, 0.
        bool colored = tex::hasColoredItems(*list);
        auto img = tex::renderDisplayList(*list, points, 2, scale, {}, colored ? tex::inkLayer::plain : tex::inkLayer::all);
        if (!img) {
            out.err = img.error();
            return out;
        }
        out.img = tintMathImage(*img, red, green, blue, alpha);
        // What \color painted keeps its colour, over the tinted rest.
        if (colored) {
            auto own = tex::renderDisplayList(*list, points, 2, scale, {}, tex::inkLayer::colored);
            if (!own) {
                // Drops the half-finished picture, so that a failed result carries only its error.
                out = mathRendered{};
                out.err = own.error();
                return out;
            }
            QPainter p(&out.img);
            p.drawImage(0, 0, *own);
        }
        out.size = QSizeF(img->width() / scale, img->height() / scale);
        // The 2 matches the one passed to renderDisplayList; change them together. Heights and
        // breaks are scaled by the point size: a height of 0.75 in an inline formula gives 2 +
        // 13.5 = 15.5.
        out.baseline = float(2 + list->height * points);
        for (double b : list->breaks) out.breaks.push_back(float(2 + b * points));
        return out;
    } catch (const std::exception& e) {
        mathRendered failed;
        failed.err = std::string("latex: ") + e.what();
        return failed;
    } catch (...) {
        mathRendered failed;
        failed.err = "latex: unexpected failure";
        return failed;
    }
}

// Image pixels per logical pixel, at least 2: a screen ratio of 1.5 gives 2, a ratio of 3 gives 3.
// Without a GUI application it is 2.
double mathScale() {
    double s = 1;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        double r = app->devicePixelRatio();
        if (r > 0) s = r;
    }
    return std::max(s, 2.0);
}

QColor mathForeground() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QGuiApplication::palette().color(QPalette::Active, QPalette::Text);
    return QColor(0x1F, 0x23, 0x2A, 255);
}

// The TeX comes last, after fields of fixed form, so a "|" inside it cannot make two keys collide.
// A display formula x in colour 31,35,42 at scale 2 gives "1|31,35,42|2.000|x".
std::string mathCacheKey(const mathFormula& formula, const QColor& color, double scale) {
    char head[96];
    std::snprintf(head, sizeof head, "%d|%d,%d,%d|%.3f|", int(formula.kind), color.red(), color.green(),
                  color.blue(), scale);
    return head + formula.tex;
}

std::shared_ptr<const mathRendered> renderMathCached(const mathFormula& formula, const QColor& color, double scale) {
    std::string key = mathCacheKey(formula, color, scale);
    renderCache& c = cache();
    {
        std::lock_guard lock(c.mu);
        auto it = c.entries.find(key);
        if (it != c.entries.end()) return it->second;
    }
    // Typesetting runs without the lock, so two threads may make the same picture; emplace keeps
    // the first and both return that one. Failed results are stored too and are not tried again
    // for the same key.
    auto made = std::make_shared<const mathRendered>(
        renderMath(formula.tex, formula.kind, color.red(), color.green(), color.blue(), color.alpha(), scale));
    std::lock_guard lock(c.mu);
    return c.entries.emplace(std::move(key), std::move(made)).first->second;
}

long mathTypesetCount() { return typesets.load(); }

// With n breaks there are n + 1 pieces. Breaks at 30 and 55 in a width of 80 give 0–30, 30–55 and
// 55–80. A number out of range is clamped, and a formula without breaks is one whole piece.
std::pair<double, double> mathSliceSpan(const mathRendered& r, int slice) {
    int n = int(r.breaks.size());
    slice = std::clamp(slice, 0, n);
    double from = slice == 0 ? 0 : r.breaks[size_t(slice - 1)];
    double to = slice == n ? r.size.width() : r.breaks[size_t(slice)];
    return {from, std::max(from, to)};
}

// Shrinks to the available width in proportion and centres what is narrower: 600 by 60 in 300
// becomes 300 by 30, while a width of 200 in 300 starts at 50.
QRectF mathBlockLayout::layout(const QSizeF& available) const {
    QSizeF s = size;
    if (size.width() > available.width() && size.width() > 0)
        s = QSizeF(available.width(), size.height() * available.width() / size.width());
    return QRectF(QPointF((available.width() - s.width()) * 0.5, 0), s);
}

// The palette and scale are read at each call, so a changed text colour gives another cache key
// and a new picture without touching the document.
std::shared_ptr<const mathRendered> mathSegment::render() const {
    return renderMathCached(formula, mathForeground(), mathScale());
}

mathSegment newMathSegment(const mathFormula& formula) { return mathSegment{formula}; }

QTextCharFormat mathObjectFormat(const mathFormula& formula, const mathRendered& rendered,
                                 const QTextCharFormat& around, int slice) {
    QTextCharFormat f = around;
    f.setObjectType(mathObjectType);
    f.setProperty(texProperty, QString::fromStdString(formula.tex));
    f.setProperty(kindProperty, int(formula.kind));
    // Piece 0 is left unstored, because a missing integer property reads back as 0.
    if (slice > 0) f.setProperty(sliceProperty, slice);
    f.setAnchor(false);
    f.clearProperty(QTextFormat::AnchorHref);
    f.clearProperty(QTextFormat::AnchorName);
    f.clearProperty(QTextFormat::TextToolTip);
    if (formula.kind == mathKind::inlineMath) {
        double depth = rendered.size.height() - rendered.baseline;
        // setFont replaces the strike-out along with the rest of the font, so it is saved first
        // and put back.
        bool struck = around.fontStrikeOut();
        // This x-height makes Qt's ascent and descent equal the formula's own: baseline 20 and
        // depth 6 need 2 * 14 = 28. The 1e-6 stops floating-point noise from rounding up a whole
        // number, and a formula deeper than it is high asks for 0.
        f.setFont(fontWithXHeight(std::max(0, int(std::ceil(2 * (rendered.baseline - depth) - 1e-6)))));
        f.setFontStrikeOut(struck);
        f.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    } else {
        f.setVerticalAlignment(QTextCharFormat::AlignNormal);
    }
    return f;
}

mathFormula mathFormulaOf(const QTextFormat& format) {
    return mathFormula{format.stringProperty(texProperty).toStdString(),
                       format.intProperty(kindProperty) == 1 ? mathKind::display : mathKind::inlineMath};
}

int mathSliceOf(const QTextFormat& format) { return format.intProperty(sliceProperty); }

QSizeF mathObjectHandler::intrinsicSize(QTextDocument* doc, int pos, const QTextFormat& format) {
    mathSegment seg = newMathSegment(mathFormulaOf(format));
    auto r = seg.render();
    // A formula that failed to typeset takes no room, and drawObject skips it likewise.
    if (!r->err.empty()) return QSizeF(0, 0);
    if (seg.isInline()) {
        int slice = mathSliceOf(format);
        double k = inlineShrink(*r, slice, doc, pos);
        auto [from, to] = mathSliceSpan(*r, slice);
        return QSizeF((to - from) * k, inlineHeight(*r, format, k));
    }
    return mathBlockLayout{r->size}.layout(QSizeF(availableWidth(doc, pos), r->size.height())).size();
}

void mathObjectHandler::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int pos,
                                   const QTextFormat& format) {
    mathSegment seg = newMathSegment(mathFormulaOf(format));
    auto r = seg.render();
    if (!r->err.empty() || r->img.isNull()) return;
    int slice = seg.isInline() ? mathSliceOf(format) : 0;
    auto [from, to] = mathSliceSpan(*r, slice);
    // Qt passes a rect of the size intrinsicSize gave, so a display formula's shrink is read off
    // its height; an inline object's height includes line room, so its factor is computed again.
    double k = seg.isInline() ? inlineShrink(*r, slice, doc, pos) : rect.height() / std::max(1e-9, r->size.height());
    // The whole picture is moved left so that this piece's start falls on rect's left edge; the
    // clip below hides the other pieces.
    QRectF target = seg.isInline() ? inlineTarget(rect, *r, doc, pos, k).translated(-from * k, 0) : rect;
    // On whole device pixels the picture's rules stay crisp.
    const QTransform& t = painter->transform();
    if (t.type() <= QTransform::TxTranslate) {
        QPointF shift(t.dx(), t.dy());
        QPointF dev = target.topLeft() + shift;
        // Rounding happens in device coordinates, then the offset is taken off again. Under
        // scaling or rotation this would not land on device pixels, hence the test.
        target.moveTopLeft(QPointF(std::round(dev.x()), std::round(dev.y())) - shift);
    }
    // The piece this object shows; whole pictures are not clipped.
    QRectF clip = target;
    if (seg.isInline() && !r->breaks.empty())
        clip = QRectF(target.left() + from * k, target.top(), (to - from) * k, target.height());
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (clip != target) painter->setClipRect(clip, Qt::IntersectClip);
    painter->drawImage(target, r->img);
    // Struck-out text strikes its formulas too, through their maths axis.
    QTextCharFormat cf = format.toCharFormat();
    QLineF strike;
    double strikeWidth = 0;
    if (cf.fontStrikeOut()) {
        // These sizes must agree with those in renderMath, since the axis is taken as a quarter of
        // the size above the baseline: with baseline 15.5 and size 18 the line runs 11 below the
        // picture's top.
        double points = seg.isInline() ? 18 : 20;
        double y = target.top() + (r->baseline - 0.25 * points) * k;
        QColor ink = cf.foreground().style() != Qt::NoBrush ? cf.foreground().color() : mathForeground();
        strike = QLineF(clip.left(), y, clip.right(), y);
        strikeWidth = std::max(1.0, 0.05 * points * k);
        painter->setPen(QPen(ink, strikeWidth));
        painter->drawLine(strike);
    }
    painter->restore();
    // Only a text browser's own painting reads and clears the record; elsewhere it stays bounded.
    if (drawn_.size() >= 4096) drawn_.clear();
    const QTransform& device = painter->transform();
    // Recorded in device coordinates, so the entry still holds once the painter's transform has
    // changed. Without strike-out the line is empty and its width 0.
    drawnFormula d{pos, device.mapRect(rect), device.mapRect(target), device.mapRect(clip), seg.formula, false, {}, {},
                   device.map(strike), strikeWidth};
    // Inside a selection Qt hands the object its format merged with the selection's, whose background
    // it keeps under the property after the foreground brush (its "object selection brush").
    constexpr int selectionBrush = QTextFormat::ForegroundBrush + 1;
    if (format.hasProperty(selectionBrush)) {
        d.selected = true;
        d.back = format.brushProperty(selectionBrush).color();
        d.ink = cf.foreground().style() != Qt::NoBrush ? cf.foreground().color() : mathForeground();
    }
    drawn_.push_back(std::move(d));
}

// Repeated calls are harmless, as a layout that has a handler is left alone. Registration belongs
// to the layout, so a document given a new layout needs this call again.
void registerMathObjects(QTextDocument* doc) {
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    if (layout->handlerForObject(mathObjectType)) return;
    layout->registerHandler(mathObjectType, new mathObjectHandler(doc));
}

}  // namespace mrw
