#pragma once
// The fonts formulas are set in: the KaTeX families built in as resources, and Noto Sans CJK from the
// system for Chinese inside \text. Metrics are read from the outlines, in ems.
#include <QPainterPath>
#include <cstdint>

namespace mrw::tex {

enum class font : uint8_t {
    main, mainBold, mainItalic, mathItalic, mathBoldItalic, ams, caligraphic,
    size1, size2, size3, size4, sansSerif, typewriter, cjk,
};
inline constexpr int fontCount = 14;

struct glyphInfo {
    bool exists = false;
    double advance = 0;
    double height = 0, depth = 0;     // ink above and below the baseline, never negative
    double inkLeft = 0, inkRight = 0, inkTop = 0, inkBottom = 0;  // inkTop up, inkBottom down (signed)
    double italic = 0;                // ink past the advance, for slanted and large-operator fonts
    double topCenter = 0;             // centre of the top band of ink, where an accent belongs
    QPainterPath path;                // outline at 1 em, y downwards, origin on the baseline
};

// The glyph of a character in a font. Shared by all threads; the reference stays valid for the process.
// Needs a QGuiApplication (the fonts are loaded through Qt's font engines).
const glyphInfo& glyphOf(font f, char32_t c);

// True when a QGuiApplication exists and the built-in fonts load.
bool fontsReady();

}  // namespace mrw::tex
