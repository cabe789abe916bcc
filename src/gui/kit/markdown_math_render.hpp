#pragma once
// Formulas inside rich text: each is typeset once per kind, colour, scale and TeX for the whole process,
// tinted in the text colour, and shown as an inline object of a QTextDocument that sits on the text's
// baseline, or as a display block centred and shrunk to the width.
#include <QColor>
#include <QImage>
#include <QLineF>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QTextFormat>
#include <QTextObjectInterface>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QTextDocument;
class QTextCharFormat;

namespace mrw {

enum class mathKind { inlineMath = 0, display = 1 };

struct mathFormula {
    std::string tex;  // without its delimiters, line ends normalised and trimmed
    mathKind kind = mathKind::inlineMath;
    bool operator==(const mathFormula&) const = default;
};

struct mathRendered {
    QImage img;          // the tinted picture, at the pixel scale it was made for
    QSizeF size;         // toolkit units
    float baseline = 0;  // toolkit units from the picture's top to the formula's baseline
    std::string err;     // set when typesetting failed; the other fields are then empty
    // Inline formulas: where a line may break, toolkit units from the picture's left edge, ascending. The
    // formula stands in the text as one object per piece between them.
    std::vector<float> breaks;
};

// The piece of a formula's picture between two breaks (or an end), toolkit units from its left edge.
std::pair<double, double> mathSliceSpan(const mathRendered& r, int slice);

// Typesets: display style at 20 points or text style at 18, black, padding 2, at the pixel scale, then
// tinted. Never fails: a failure comes back in err.
mathRendered renderMath(const std::string& tex, mathKind kind, int red, int green, int blue, int alpha,
                        double scale);
// Every pixel that is not fully transparent takes the colour, its alpha stretched so that the most
// opaque pixel becomes fully opaque.
QImage tintMathImage(const QImage& image, int red, int green, int blue, int alpha);

// The pixel scale pictures are made at: the screen's, but never below 2.
double mathScale();
// The theme's text colour ("foreground", which the theme puts in the palette), #1F232A without an application.
QColor mathForeground();

// "kind|r,g,b|scale|tex"; alpha is not part of it.
std::string mathCacheKey(const mathFormula& formula, const QColor& color, double scale);
// The process-wide cache: the stored picture for the key, typeset on the first request. Safe from any
// thread; failures are cached too, and entries are never replaced.
std::shared_ptr<const mathRendered> renderMathCached(const mathFormula& formula, const QColor& color, double scale);
// How many formulas this process has typeset.
long mathTypesetCount();

struct mathInlineLayout {
    QSizeF size;
    float offset = 0;
    // Relative to the point on the baseline where the text puts the formula.
    QRectF layout() const { return QRectF(QPointF(0, -offset), size); }
    QSizeF minSize() const { return size; }
};

struct mathBlockLayout {
    QSizeF size;
    // Shrunk to the available width (keeping its proportions) when wider, and centred.
    QRectF layout(const QSizeF& available) const;
    QSizeF minSize() const { return size; }
};

struct mathSegment {
    mathFormula formula;
    bool isInline() const { return formula.kind != mathKind::display; }
    const std::string& textual() const { return formula.tex; }
    const std::string& selectedText() const { return formula.tex; }
    // The picture for the current text colour and scale.
    std::shared_ptr<const mathRendered> render() const;
};

mathSegment newMathSegment(const mathFormula& formula);

// The object type of formulas in a QTextDocument.
inline constexpr int mathObjectType = QTextFormat::UserObject + 0x4D;

// The character format of a formula object standing in text of the given format: no link, and for an
// inline formula a font whose x-height sets the formula's baseline on the line's. Slice: which piece
// of an inline formula the object shows.
QTextCharFormat mathObjectFormat(const mathFormula& formula, const mathRendered& rendered,
                                 const QTextCharFormat& around, int slice = 0);
mathFormula mathFormulaOf(const QTextFormat& format);
int mathSliceOf(const QTextFormat& format);

// Sizes and draws the formula objects of one document.
class mathObjectHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;
    QSizeF intrinsicSize(QTextDocument* doc, int pos, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int pos,
                    const QTextFormat& format) override;

    // A formula as last drawn, in the painter's device coordinates: the object's area and the picture's
    // place; when drawn inside a selection, the selection's background and text colours.
    struct drawnFormula {
        int pos = 0;
        QRectF area, target, clip;  // clip: the piece of the picture that the object shows
        mathFormula formula;
        bool selected = false;
        QColor back, ink;
        QLineF strike;  // empty when the formula is not struck out
        double strikeWidth = 0;
    };
    // What was drawn since the last clearDrawn (a formula drawn twice is there twice).
    const std::vector<drawnFormula>& drawn() const { return drawn_; }
    void clearDrawn() { drawn_.clear(); }

private:
    std::vector<drawnFormula> drawn_;
};

// Lets the document draw formula objects; does nothing when it already can.
void registerMathObjects(QTextDocument* doc);

}  // namespace mrw
