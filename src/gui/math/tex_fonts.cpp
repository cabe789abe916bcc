/*
 * Loads the formula fonts on first use and gives the size and outline of single glyphs in ems. A
 * lookup goes through one store shared by the process and guarded by its mutex; on a miss the font
 * is loaded if need be, the glyph is measured at the reference size, and the answer is kept, even
 * when it says that the font lacks the character. Entries are never removed or replaced, so
 * callers can hold the returned references without the lock.
 */
#include "gui/math/tex_fonts.hpp"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QRawFont>
#include <QTransform>
#include <array>
#include <memory>
#include <mutex>
#include <unordered_map>

// Resources of a static library are registered by hand; the call must stand outside any namespace.
static void registerTexFontResources() { Q_INIT_RESOURCE(tex_fonts); }

namespace mrw::tex {
namespace {

// Metrics and outlines are taken at this size and divided down to ems.
constexpr double refPixels = 1000.0;

// Indexed by the font enum, so both must keep the same order. The null slot belongs to cjk, which
// rawFont takes from the system.
const char* const fontFiles[fontCount] = {
    "KaTeX_Main-Regular.ttf", "KaTeX_Main-Bold.ttf", "KaTeX_Main-Italic.ttf", "KaTeX_Math-Italic.ttf",
    "KaTeX_Math-BoldItalic.ttf", "KaTeX_AMS-Regular.ttf", "KaTeX_Caligraphic-Regular.ttf",
    "KaTeX_Size1-Regular.ttf", "KaTeX_Size2-Regular.ttf", "KaTeX_Size3-Regular.ttf",
    "KaTeX_Size4-Regular.ttf", "KaTeX_SansSerif-Regular.ttf", "KaTeX_Typewriter-Regular.ttf", nullptr,
};

bool measuresItalic(font f) {
    switch (f) {
        case font::mainItalic: case font::mathItalic: case font::mathBoldItalic:
        case font::size1: case font::size2: return true;
        default: return false;
    }
}

struct fontStore {
    std::mutex mu;
    bool tried[fontCount] = {};
    std::array<QRawFont, fontCount> raw;
    std::unordered_map<uint64_t, std::unique_ptr<glyphInfo>> glyphs;
};

fontStore& store() {
    static fontStore s;
    return s;
}

// Called with the store locked.
QRawFont& rawFont(fontStore& s, font f) {
    int i = int(f);
    if (!s.tried[i]) {
        // Set before the attempt, so a font that fails to load stays invalid instead of being read
        // again for each glyph.
        s.tried[i] = true;
        if (f == font::cjk) {
            QFont q(QStringLiteral("Noto Sans CJK SC"));
            q.setPixelSize(int(refPixels));
            s.raw[i] = QRawFont::fromFont(q, QFontDatabase::SimplifiedChinese);
        } else {
            static std::once_flag once;
            std::call_once(once, registerTexFontResources);
            QFile file(QStringLiteral(":/mrw/tex/") + QLatin1String(fontFiles[i]));
            if (file.open(QIODevice::ReadOnly))
                s.raw[i].loadFromData(file.readAll(), refPixels, QFont::PreferNoHinting);
        }
    }
    return s.raw[i];
}

// The horizontal centre of the ink in the top fifth of the glyph: the apex an accent sits over.
double bandCenter(const QPainterPath& path, const QRectF& ink) {
    // The band starts one pixel outside the ink and ends a fifth of the way down: ink from -700 to
    // 0 gives -701 to -560.
    QRectF band(ink.left() - 1, ink.top() - 1, ink.width() + 2, ink.height() * 0.2 + 1);
    QRectF hit = path.intersected([&] { QPainterPath p; p.addRect(band); return p; }()).boundingRect();
    return hit.isEmpty() ? ink.center().x() : hit.center().x();
}

std::unique_ptr<glyphInfo> loadGlyph(QRawFont& raw, font f, char32_t c) {
    auto g = std::make_unique<glyphInfo>();
    if (!raw.isValid() || !raw.supportsCharacter(uint(c))) return g;
    QString s = QString::fromUcs4(&c, 1);
    QList<quint32> idx = raw.glyphIndexesForString(s);
    if (idx.size() != 1 || idx[0] == 0) return g;
    QList<QPointF> adv = raw.advancesForGlyphIndexes(idx);
    const double k = 1.0 / refPixels;
    QRectF ink = raw.boundingRect(idx[0]);
    QPainterPath path = raw.pathForGlyph(idx[0]);
    g->exists = true;
    g->advance = adv.isEmpty() ? 0 : adv[0].x() * k;
    if (!ink.isEmpty()) {
        g->inkLeft = ink.left() * k;
        g->inkRight = ink.right() * k;
        // Qt's y runs downwards, so a top of -700 becomes 0.7. A glyph floating above the baseline
        // gets a negative inkBottom, but its depth stays 0.
        g->inkTop = -ink.top() * k;
        g->inkBottom = ink.bottom() * k;
        g->height = std::max(0.0, g->inkTop);
        g->depth = std::max(0.0, g->inkBottom);
        if (measuresItalic(f)) {
            g->italic = std::max(0.0, g->inkRight - g->advance);
            g->topCenter = bandCenter(path, ink) * k;
        } else {
            g->topCenter = g->advance / 2;
        }
    }
    g->path = QTransform::fromScale(k, k).map(path);
    return g;
}

}  // namespace

const glyphInfo& glyphOf(font f, char32_t c) {
    static const glyphInfo missing;
    // This answer is not stored, so a call made too early doesn't spoil later ones.
    if (!QGuiApplication::instance()) return missing;
    fontStore& s = store();
    uint64_t key = (uint64_t(f) << 32) | uint64_t(c);
    std::lock_guard lock(s.mu);
    auto it = s.glyphs.find(key);
    if (it != s.glyphs.end()) return *it->second;
    auto g = loadGlyph(rawFont(s, f), f, c);
    // The map holds pointers, so a rehash moves no glyphInfo.
    return *s.glyphs.emplace(key, std::move(g)).first->second;
}

bool fontsReady() { return glyphOf(font::main, U'x').exists; }

}  // namespace mrw::tex
