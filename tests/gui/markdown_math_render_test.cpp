// Formula pictures: tinting, the process-wide cache, sizes and baselines, display formulas that
// shrink, and a statement drawn in both themes.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>
#include <memory>
#include <set>
#include <thread>

#include "gui/kit/markdown_math.hpp"
#include "gui/kit/scroll.hpp"
#include "gui/kit/theme.hpp"
#include "gui/math/tex_layout.hpp"
#include "gui/math/tex_parse.hpp"

using namespace mrw;

namespace {

// The character that stands in a QTextDocument for each embedded object. A block whose whole text
// equals it holds one object and nothing else, which is how the tests below tell a display formula
// from an inline one.
const QString object(QChar::ObjectReplacementCharacter);

// The widget is shown and events run first, so the layout has its final width before the grab.
// Only the viewport is grabbed, without the frame, so in an unscrolled browser image coordinates
// match document coordinates. The fixed format makes pixels comparable across tests.
QImage paint(QTextBrowser& w) {
    w.show();
    QApplication::processEvents();
    return w.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The position of the first formula object in the document, or -1.
int firstObject(QTextDocument* doc) {
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().objectType() == mathObjectType) return it.fragment().position();
    return -1;
}

// The lowest row in x0..x1 with a pixel darker than the threshold.
int lowestInk(const QImage& img, int x0, int x1, int top, int bottom) {
    // Rows run downwards, so the last dark one found is the lowest; -1 means no ink. The bounds x1
    // and bottom are exclusive, and the threshold skips the pale fringe of antialiased glyphs.
    int low = -1;
    for (int y = top; y < bottom && y < img.height(); ++y)
        for (int x = std::max(0, x0); x < x1 && x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128) low = y;
    return low;
}

// The theme belongs to the whole application. The destructor puts the light one back even when an
// ASSERT leaves the test early, so later tests don't run dark.
struct themeGuard {
    ~themeGuard() { applyMrwTheme(*qApp, false); }
};

}  // namespace

TEST(MathRender, TintKeepsShapeAndStretchesAlpha) {
    struct tcase {
        std::vector<int> alphas;
        std::vector<int> tinted;
    };
    // (a·257·255 + m/2) / m in 16 bits, m the largest alpha.
    const std::vector<tcase> cases = {
        {{0, 0, 0}, {0, 0, 0}},
        {{0, 64, 128}, {0, 128, 255}},
        {{255, 1, 0}, {255, 1, 0}},
        {{3, 2, 1}, {255, 170, 85}},
    };
    // For {3, 2, 1}, m is 3: alpha 2 gives (2·65535 + 1) / 3 = 43690, which is 170 in 8 bits, and
    // alpha 1 gives 21845, which is 85. For 64 of 128 the result is 32768, which rounds up to 128.
    // The row of zeros has m = 0 and must come through without a division.
    for (const auto& c : cases) {
        QImage img(int(c.alphas.size()), 1, QImage::Format_ARGB32);
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, 0, qRgba(0, 0, 0, c.alphas[size_t(x)]));
        // The source is black and the result takes the given colour, so only the source's alpha
        // counts. The last argument, 10, does not limit the result: the largest alpha still
        // becomes 255.
        QImage out = tintMathImage(img, 200, 100, 50, 10).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(out.size(), img.size());
        for (int x = 0; x < img.width(); ++x) {
            QRgb p = out.pixel(x, 0);
            EXPECT_EQ(qAlpha(p), c.tinted[size_t(x)]) << x;
            // Colours are compared only where the pixel is opaque, since a premultiplied format
            // may round them at partial alpha.
            if (qAlpha(p) == 255) {
                EXPECT_EQ(p, qRgba(200, 100, 50, 255));
            }
        }
    }
    // On a real formula: the most opaque pixel becomes opaque, transparent stays transparent.
    mathRendered r = renderMath("x+1", mathKind::inlineMath, 236, 239, 243, 255, 2);
    ASSERT_TRUE(r.err.empty()) << r.err;
    QImage img = r.img.convertToFormat(QImage::Format_ARGB32);
    int most = 0, clear = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            QRgb p = img.pixel(x, y);
            most = std::max(most, qAlpha(p));
            clear += qAlpha(p) == 0;
            if (qAlpha(p) == 255) {
                ASSERT_EQ(p, qRgba(236, 239, 243, 255));
            }
        }
    EXPECT_EQ(most, 255);
    // More than four full rows' worth of pixels must be clear. The padding of 2 above the formula
    // gives four rows at scale 2, so the rest has to come from the other sides and the gaps
    // between glyphs.
    EXPECT_GT(clear, img.width() * 4) << "the padding and the gaps stay transparent";
}

TEST(MathRender, SizeAndBaselineFollowTheLayout) {
    for (double scale : {2.0, 3.0}) {
        for (auto kind : {mathKind::inlineMath, mathKind::display}) {
            mathRendered r = renderMath("\\frac{a}{b}", kind, 0, 0, 0, 255, scale);
            ASSERT_TRUE(r.err.empty());
            // The layout measures in units of the font size, so its figures are multiplied by 20
            // for display and 18 for inline formulas.
            double pt = kind == mathKind::display ? 20 : 18;
            // The expected figures come from parsing and laying out the same TeX directly, apart
            // from renderMath.
            auto list = tex::layoutTex(*tex::parseTex("\\frac{a}{b}"), kind == mathKind::display);
            EXPECT_DOUBLE_EQ(r.size.width(), r.img.width() / scale);
            EXPECT_DOUBLE_EQ(r.size.height(), r.img.height() / scale);
            // The 4 is a padding of 2 on either side. The picture has whole pixels, so its width
            // may differ from the exact one by up to a pixel, 0.5 at scale 2. The baseline is not
            // rounded that way and gets a far tighter tolerance.
            EXPECT_NEAR(r.size.width(), list->width * pt + 4, 1.0 / scale);
            EXPECT_NEAR(r.baseline, 2 + list->height * pt, 1e-4);
            EXPECT_GT(r.size.height(), r.baseline + list->depth * pt);
        }
    }
    EXPECT_EQ(mathScale(), 2.0) << "offscreen screens have ratio 1, raised to 2";
    // The brace is left open, so parsing fails: the result carries an error text and a null image,
    // and callers have to check err before they use the picture.
    mathRendered bad = renderMath("\\frac{", mathKind::display, 0, 0, 0, 255, 2);
    EXPECT_FALSE(bad.err.empty());
    EXPECT_TRUE(bad.img.isNull());
}

TEST(MathRender, CacheTypesetsEachKeyOnce) {
    const std::string md = "twice $q_{cache}^{once}$ and $q_{cache}^{once}$";
    // The counter runs for the whole process, so the test compares differences. That also needs a
    // formula no other test typesets, or it would already be in the cache and the count would not
    // rise.
    long before = mathTypesetCount();
    QTextBrowser a, b;
    renderMarkdown(&a, md);
    paint(a);
    EXPECT_EQ(mathTypesetCount(), before + 1);
    renderMarkdown(&b, md + "\n\nagain $q_{cache}^{once}$");
    paint(b);
    EXPECT_EQ(mathTypesetCount(), before + 1) << "the same formula in another document";

    themeGuard restore;
    QColor light = mathForeground();
    applyMrwTheme(*qApp, true);
    QColor dark = mathForeground();
    EXPECT_NE(light, dark);
    EXPECT_EQ(dark, themeColor("foreground", true));
    // Only a repaint, with no new renderMarkdown: the document doesn't hold a finished picture,
    // and the colour is looked up when the formula is drawn. The formula occurs twice in this
    // browser but adds one to the count.
    paint(a);
    EXPECT_EQ(mathTypesetCount(), before + 2) << "the dark theme's colour is a new key";
    applyMrwTheme(*qApp, false);
    paint(a);
    paint(b);
    EXPECT_EQ(mathTypesetCount(), before + 2) << "back to light: found in the cache";
    EXPECT_NE(mathCacheKey({"x", mathKind::inlineMath}, light, 2), mathCacheKey({"x", mathKind::display}, light, 2));
    // The key is the kind, the red, green and blue values, the scale to three decimals, then the
    // TeX. The alpha of 4 does not appear, so colours that differ in alpha alone share an entry.
    // With the TeX last, a bar inside it cannot be confused with a separator.
    EXPECT_EQ(mathCacheKey({"x", mathKind::display}, QColor(1, 2, 3, 4), 2), "1|1,2,3|2.000|x");
}

TEST(MathRender, InlineFormulaSitsOnTheTextBaseline) {
    QTextBrowser w;
    w.resize(600, 200);
    QPalette p = w.palette();
    // Black on white, whatever the theme, because lowestInk looks for dark pixels.
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    w.setPalette(p);
    // The letter x has no descender, so its lowest ink marks the baseline both in the text and in
    // the first formula.
    renderMarkdown(&w, "xx $x$ xx $\\dfrac{a}{b_{j}}$ xx");
    QImage img = paint(w);
    QTextDocument* doc = w.document();
    int pos = firstObject(doc);
    ASSERT_GE(pos, 0);
    QTextBlock block = doc->findBlock(pos);
    QTextLayout* layout = block.layout();
    // Both samples have to lie on the same line, or their lowest rows would belong to different
    // baselines.
    ASSERT_EQ(layout->lineCount(), 1);
    QTextLine line = layout->lineAt(0);
    // Line and cursor positions are relative to the block, so the block's corner is added to reach
    // image coordinates.
    QPointF origin = doc->documentLayout()->blockBoundingRect(block).topLeft();
    int rel = pos - block.position();
    int textX0 = int(origin.x() + line.cursorToX(0)), textX1 = int(origin.x() + line.cursorToX(2));
    int mathX0 = int(origin.x() + line.cursorToX(rel)), mathX1 = int(origin.x() + line.cursorToX(rel + 1));
    int top = int(origin.y() + line.y()), bottom = int(origin.y() + line.y() + line.height()) + 1;
    int textLow = lowestInk(img, textX0, textX1, top, bottom), mathLow = lowestInk(img, mathX0, mathX1, top, bottom);
    // Also catches the -1 for no ink at all, which could otherwise match a formula that was not
    // drawn either.
    ASSERT_GT(textLow, 0);
    EXPECT_NEAR(mathLow, textLow, 1) << "the formula's x stands on the text's baseline";
    // The deep fraction pushes the line down instead of being cut.
    mathRendered deep = *renderMathCached({"\\dfrac{a}{b_{j}}", mathKind::inlineMath}, mathForeground(), mathScale());
    // The height less the baseline is the part of the picture below the baseline, and the line's
    // descent must hold it. The half unit allows for rounding in the line's metrics.
    EXPECT_GE(line.descent() + 0.5, deep.size.height() - deep.baseline);
    EXPECT_GE(line.ascent() + 0.5, deep.baseline);
}

TEST(MathRender, DisplayFormulaShrinksToTheWidth) {
    struct tcase {
        QSizeF size, available;
        QRectF placed;
    };
    // 400×50 in a width of 200 is halved to 200×25. 100×50 in 300 keeps its size and is centred at
    // (300 − 100) / 2 = 100. The available height doesn't matter: 300×40 stays whole in a height
    // of 10. A width of 0 must not be divided by and lands at 50.
    const std::vector<tcase> cases = {
        {{400, 50}, {200, 100}, {0, 0, 200, 25}},
        {{100, 50}, {300, 100}, {100, 0, 100, 50}},
        {{300, 40}, {300, 10}, {0, 0, 300, 40}},
        {{0, 40}, {100, 10}, {50, 0, 0, 40}},
    };
    for (const auto& c : cases) {
        mathBlockLayout l{c.size};
        EXPECT_EQ(l.layout(c.available), c.placed) << c.size.width();
        // The minimum size stays the natural one, even after a layout that shrank the formula.
        EXPECT_EQ(l.minSize(), c.size);
    }
    mathInlineLayout in{{30, 20}, 15};
    // An inline picture is placed relative to the text baseline at y = 0: with its own baseline 15
    // below its top it starts at −15 and reaches 5 below the line.
    EXPECT_EQ(in.layout(), QRectF(0, -15, 30, 20));

    const std::string wide = "$$a_1 + a_2 + a_3 + a_4 + a_5 + a_6 + a_7 + a_8 + a_9 + a_{10} + a_{11} + a_{12} = S$$";
    for (int width : {1200, 220}) {
        QTextBrowser w;
        w.resize(width, 300);
        renderMarkdown(&w, wide);
        paint(w);
        QTextDocument* doc = w.document();
        int pos = firstObject(doc);
        ASSERT_GE(pos, 0);
        QTextCursor c(doc);
        // A cursor's charFormat describes the character before it, so the cursor goes one past the
        // object.
        c.setPosition(pos + 1);
        auto* h = doc->documentLayout()->handlerForObject(mathObjectType);
        QSizeF got = h->intrinsicSize(doc, pos, c.charFormat());
        auto natural = newMathSegment({mathFormulaOf(c.charFormat()).tex, mathKind::display}).render();
        // The document margin applies on both sides, so the line is narrower than textWidth by
        // twice the margin.
        double avail = doc->textWidth() - 2 * doc->documentMargin();
        if (natural->size.width() <= avail) {
            EXPECT_EQ(got, natural->size);
        } else {
            // A formula that is too wide takes the available width rounded down to a whole unit,
            // and its height shrinks by the same factor, so the proportions hold.
            EXPECT_NEAR(got.width(), std::floor(avail), 1e-9);
            EXPECT_NEAR(got.height() / got.width(), natural->size.height() / natural->size.width(), 1e-9);
        }
        QTextBlock b = doc->findBlock(pos);
        QTextLine line = b.layout()->lineAt(0);
        double left = line.cursorToX(pos - b.position()), right = line.cursorToX(pos - b.position() + 1);
        // The block's origin already lies inside the margin, so the expected left edge is just
        // half of the space left over.
        EXPECT_NEAR(left, (avail - got.width()) / 2, 1.5) << "centred, " << width;
        EXPECT_NEAR(right - left, got.width(), 1e-6);
    }
}

// In the statement pane (rich text as high as its content, in a scroll area) a display formula is shrunk
// exactly to the text width when wider, and otherwise kept at its own size.
TEST(MathRender, DisplayFormulaInThePaneShrinksOnlyAsFarAsTheWidthNeeds) {
    const std::string wide = "$$a_1 + a_2 + a_3 + a_4 + a_5 + a_6 + a_7 + a_8 + a_9 + a_{10} + a_{11} + a_{12} = S$$";
    const std::string narrow = "$$\\sum_{i=1}^{n} a_i$$";
    for (int width : {260, 400, 900}) {
        for (const std::string& md : {wide, narrow}) {
            SCOPED_TRACE(std::to_string(width) + " " + md);
            auto* holder = new QWidget;
            auto* rich = new fittedMathBrowser("paneStatement");
            auto* column = new QVBoxLayout(holder);
            column->setContentsMargins(0, 0, 0, 0);
            column->addWidget(rich);
            column->addStretch(1);
            std::unique_ptr<QScrollArea> pane(vScroll(holder));
            pane->resize(width, 500);
            pane->show();
            // The pane already has its size and is shown when the content arrives; the events
            // after it let the browser and the scroll area settle on a final width before anything
            // is measured.
            renderMarkdown(rich, "# 题目\n\n给定 $n$ 个数。\n\n" + md + "\n\n输出答案。\n");
            QApplication::processEvents();
            QTextDocument* doc = rich->document();
            int pos = firstObject(doc);
            ASSERT_GE(pos, 0);
            // The first object is the inline $n$ in the sentence above, so the search goes on to
            // the block that consists of one object, the display formula.
            QTextBlock b = doc->findBlock(pos);
            while (b.isValid() && b.text() != object) b = b.next();
            ASSERT_TRUE(b.isValid());
            QTextCursor c(doc);
            c.setPosition(b.position() + 1);
            // The formula is read back from the object's format, its kind included, and rendered
            // afresh to get its size without any shrinking.
            auto natural = newMathSegment(mathFormulaOf(c.charFormat())).render();
            double avail = std::floor(rich->viewport()->width() - 2 * doc->documentMargin());
            // The formula is the only thing on its line, so the line's natural width is the width
            // at which it is shown.
            double shown = b.layout()->lineAt(0).naturalTextWidth();
            // One formula covers both rules: for the narrow sum min picks its own width, for a
            // wide one the width there is. A formula shrunk further than needed fails too.
            EXPECT_NEAR(shown, std::min(natural->size.width(), avail), 1e-6);
        }
    }
}

TEST(MathRender, StatementInBothThemes) {
    const std::string md =
        "# 区间求和\n\n"
        "给定长度为 $n$ 的整数序列 $a_1, a_2, \\ldots, a_n$ 与 $q$ 次询问，每次给出 $l, r$，求\n\n"
        "$$S(l, r) = \\sum_{i=l}^{r} a_i \\bmod (10^9 + 7).$$\n\n"
        "数据范围：$1 \\le n, q \\le 2 \\times 10^5$，$|a_i| \\le 10^9$，结果写成 $\\frac{p}{q}$ 的形式。\n\n"
        "Let $f(n) = \\left\\lfloor \\frac{n}{2} \\right\\rfloor + \\sqrt{n}$ and\n\n"
        "$$f(n) = \\begin{cases} 1 & n = 0 \\\\ f(n-1) + \\binom{n}{2} & n > 0 \\end{cases} \\qquad "
        "M = \\begin{pmatrix} 1 & 1 \\\\ 1 & 0 \\end{pmatrix}^k$$\n\n"
        "A broken formula $\\frac{1}{$ stays as its source.\n\n"
        "- [ ] 任务：证明 $x^2 \\ge 0$\n";
    themeGuard restore;
    for (bool dark : {true, false}) {
        applyMrwTheme(*qApp, dark);
        QTextBrowser w;
        w.resize(760, 640);
        renderMarkdown(&w, md);
        QImage img = paint(w);
        QDir().mkpath(MRW_SCREENSHOT_DIR);
        // The pictures are for looking at; no check reads them back, so a failed save does not
        // fail the test.
        img.save(QString(MRW_SCREENSHOT_DIR) + (dark ? "/markdown_math_dark.png" : "/markdown_math_light.png"));

        QColor base = w.palette().color(QPalette::Base), fg = themeColor("foreground", dark);
        // A pixel near the bottom right corner, clear of the text, shows that the page behind the
        // statement follows the theme.
        EXPECT_EQ(QColor(img.pixel(img.width() - 30, img.height() - 5)), base);
        // Inside the display sum the picture is drawn in the text colour at full strength.
        QTextDocument* doc = w.document();
        // Skips the inline formulas and stops at the first block that is a single object, the sum
        // S(l, r).
        int pos = -1;
        for (QTextBlock b = doc->begin(); b.isValid() && pos < 0; b = b.next())
            if (b.text() == object) pos = b.position();
        ASSERT_GE(pos, 0);
        QTextBlock b = doc->findBlock(pos);
        QRectF box = doc->documentLayout()->blockBoundingRect(b);
        // Antialiased edges mix the text colour with the background and don't match exactly, so
        // only the solid core of the strokes is counted. A formula drawn faded or in the other
        // theme's colour would give next to none.
        int exact = 0;
        for (int y = int(box.top()); y < int(box.bottom()); ++y)
            for (int x = int(box.left()); x < int(box.right()); ++x) exact += QColor(img.pixel(x, y)) == fg;
        EXPECT_GT(exact, 50) << (dark ? "dark" : "light");
        // The formula with the open brace cannot be typeset, so its source stays in the text,
        // dollar signs included.
        EXPECT_TRUE(w.toPlainText().contains("$\\frac{1}{$"));
    }
}

TEST(MathRender, CacheIsSharedAcrossThreads) {
    // The third formula does not parse. It goes through the same comparison, so a failure has to
    // be stored and shared like a picture.
    const std::vector<mathFormula> formulas = {
        {"t_1^{threads} \\text{线程}", mathKind::inlineMath}, {"\\frac{t}{2} + \\sqrt{t}", mathKind::display}, {"\\frac{t", mathKind::inlineMath}};
    const QColor colour(10, 20, 30);
    // Sized before the threads start, and each thread appends only to its own row, whose index it
    // captures by value, so the rows need no lock.
    std::vector<std::vector<std::shared_ptr<const mathRendered>>> got(6);
    std::vector<std::thread> workers;
    for (size_t t = 0; t < got.size(); ++t)
        workers.emplace_back([&, t] {
            for (const auto& f : formulas) got[t].push_back(renderMathCached(f, colour, 2));
        });
    // The rows are read only after every worker has finished.
    for (auto& w : workers) w.join();
    // Comparing shared_ptrs compares addresses, so equal pictures in separate copies would fail:
    // threads that ask for the same new key at once must all end up with one entry.
    for (size_t t = 1; t < got.size(); ++t)
        for (size_t i = 0; i < formulas.size(); ++i) EXPECT_EQ(got[t][i], got[0][i]) << "every thread gets the stored entry";
    EXPECT_TRUE(got[0][0]->err.empty());
    EXPECT_TRUE(got[0][1]->err.empty());
    EXPECT_FALSE(got[0][2]->err.empty());
    EXPECT_EQ(renderMathCached(formulas[0], colour, 2), got[0][0]);
}

namespace {

// The positions of the objects that show the formula starting at pos: one per piece.
std::vector<int> piecesOf(QTextDocument* doc, int pos) {
    // An inline formula that may break is stored as neighbouring objects numbered by slice from 0.
    // A later object with slice 0 starts another formula, so two adjacent formulas are not merged.
    // With slices 0, 1, 2 at 5, 6, 7 and text at 8, the result is 5, 6, 7; if pos holds no
    // formula, it is empty.
    std::vector<int> out;
    QTextCursor c(doc);
    for (int p = pos;; ++p) {
        c.setPosition(p + 1);
        QTextCharFormat f = c.charFormat();
        if (f.objectType() != mathObjectType || (p > pos && mathSliceOf(f) == 0)) break;
        out.push_back(p);
    }
    return out;
}

// The formula's box in the viewport, over its line: from the text position before its first piece to
// the one after its last (all on one line).
QRect objectBox(QTextBrowser& w, int pos) {
    // Adds the block's corner to positions on the line, which gives viewport coordinates while the
    // browser is not scrolled. toAlignedRect rounds outwards, so no edge pixel of the formula is
    // lost.
    QTextDocument* doc = w.document();
    QTextBlock b = doc->findBlock(pos);
    QTextLine line = b.layout()->lineForTextPosition(pos - b.position());
    QPointF origin = doc->documentLayout()->blockBoundingRect(b).topLeft();
    int end = pos + int(piecesOf(doc, pos).size());
    double x0 = origin.x() + line.cursorToX(pos - b.position()), x1 = origin.x() + line.cursorToX(end - b.position());
    return QRectF(x0, origin.y() + line.y(), x1 - x0, line.height()).toAlignedRect();
}

}  // namespace

// Struck-out text strikes the formulas in it: one row of ink crosses the whole formula.
TEST(MathRender, StruckOutFormulaIsStruckThrough) {
    for (bool struck : {true, false}) {
        QTextBrowser w;
        w.resize(600, 200);
        QPalette p = w.palette();
        p.setColor(QPalette::Base, Qt::white);
        p.setColor(QPalette::Text, Qt::black);
        w.setPalette(p);
        // The wide gap between a and b holds no ink of its own, so only a strike line can darken a
        // row from end to end. The plain version is the counter-check.
        renderMarkdown(&w, struck ? "~~删去 $a \\qquad\\qquad b$ 一段~~" : "删去 $a \\qquad\\qquad b$ 一段");
        QImage img = paint(w);
        int pos = firstObject(w.document());
        ASSERT_GE(pos, 0);
        QTextCursor c(w.document());
        c.setPosition(pos + 1);
        EXPECT_EQ(c.charFormat().fontStrikeOut(), struck);
        // Drops 4 pixels at either end, so that the picture's padding and the rounding of the box
        // don't decide the result.
        QRect box = objectBox(w, pos).adjusted(4, 0, -4, 0);
        int crossing = 0;
        // A row counts when each of its pixels is darker than 160. QRect's right and bottom lie
        // inside the rectangle, hence the <= in both loops.
        for (int y = box.top(); y <= box.bottom(); ++y) {
            bool across = true;
            for (int x = box.left(); x <= box.right() && across; ++x) across = qGray(img.pixel(x, y)) < 160;
            crossing += across;
        }
        EXPECT_EQ(crossing > 0, struck) << (struck ? "struck" : "plain");
    }
}

// A selected formula stands in the selected text's colour on the selection, as selected text does.
TEST(MathRender, SelectedFormulaIsNotFaded) {
    mathTextBrowser w;
    w.resize(600, 200);
    // Four colours far apart, so the text colour, the selection and the selected text cannot be
    // taken for one another.
    w.setStyleSheet("QTextBrowser { background: white; color: black; selection-background-color: #2060C0; "
                    "selection-color: #FFF040; }");
    renderMarkdown(&w, "选中 $x^2 + y^2 = z^2$ 的公式");
    w.selectAll();
    QImage img = paint(w);
    int pos = firstObject(w.document());
    ASSERT_GE(pos, 0);
    QRect box = objectBox(w, pos);
    // Faded, the formula would be at best half way between the two colours.
    int strong = 0;
    // Adds up the distances of the three channels from #FFF040. Half way to the selection's
    // #2060C0 the sum is about 112 + 72 + 64 = 248, far above the limit of 60, so a half-faded
    // formula gives no strong pixels.
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            QColor c(img.pixel(x, y));
            strong += std::abs(c.red() - 0xFF) + std::abs(c.green() - 0xF0) + std::abs(c.blue() - 0x40) < 60;
        }
    EXPECT_GT(strong, 10) << "drawn in the selected text's colour at full strength";
    // Its text around it is selected as usual.
    QTextBlock b = w.document()->findBlock(pos);
    // The copied text has the formula's TeX without the dollar signs in place of the object
    // character.
    EXPECT_EQ(mathPlainText(w.textCursor()), "选中 x^2 + y^2 = z^2 的公式");
    EXPECT_TRUE(b.isValid());
}

// A long inline formula breaks after its relations and binary operators, as TeX breaks it; one without
// such a place, wider than the line, shrinks to the line instead of running off its edge.
TEST(MathRender, LongInlineFormulaBreaksOrShrinksToTheLine) {
    struct tcase {
        std::string tex;
        bool breaks;
    };
    // The first formula has 12 plus signs and an equals sign to break after; the second is a plain
    // product with neither.
    const std::vector<tcase> cases = {
        {"a_1 + a_2 + a_3 + a_4 + a_5 + a_6 + a_7 + a_8 + a_9 + a_{10} + a_{11} + a_{12} + a_{13} = S", true},
        {"a_{1}a_{2}a_{3}a_{4}a_{5}a_{6}a_{7}a_{8}a_{9}a_{10}a_{11}a_{12}a_{13}a_{14}a_{15}a_{16}a_{17}a_{18}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tex);
        QTextBrowser w;
        w.resize(260, 400);
        const std::string md = "数列满足 $" + c.tex + "$ 的条件。";
        renderMarkdown(&w, md);
        paint(w);
        QTextDocument* doc = w.document();
        int pos = firstObject(doc);
        ASSERT_GE(pos, 0);
        std::vector<int> pieces = piecesOf(doc, pos);
        QTextBlock b = doc->findBlock(pos);
        QTextLayout* layout = b.layout();
        double avail = std::floor(doc->textWidth() - 2 * doc->documentMargin());
        auto natural = renderMathCached({c.tex, mathKind::inlineMath}, mathForeground(), mathScale());
        // Without this the test would prove nothing: a formula that fits has no need to break or
        // shrink.
        ASSERT_GT(natural->size.width(), avail) << "wider than the line";
        // No line may run past the edge, whichever way the formula was made to fit; the half unit
        // is for rounding.
        for (int i = 0; i < layout->lineCount(); ++i) EXPECT_LE(layout->lineAt(i).naturalTextWidth(), avail + 0.5) << i;
        double shown = 0;
        std::set<int> lines;
        // Adds up the width of each piece on the line that holds it, since x positions on
        // different lines cannot be subtracted from one another. The set of line numbers shows how
        // far the formula is spread.
        for (int p : pieces) {
            QTextLine line = layout->lineForTextPosition(p - b.position());
            shown += line.cursorToX(p - b.position() + 1) - line.cursorToX(p - b.position());
            lines.insert(line.lineNumber());
        }
        if (c.breaks) {
            // Each break place separates two pieces, whether or not a line ends there, so n places
            // give n + 1 pieces.
            EXPECT_EQ(pieces.size(), natural->breaks.size() + 1);
            EXPECT_GT(lines.size(), 1u) << "over several lines";
            // Qt rounds each piece's width by up to 1/64, so the tolerance grows with the number
            // of pieces; 14 of them would allow about 0.22.
            EXPECT_NEAR(shown, natural->size.width(), double(pieces.size()) / 64) << "at its own size, to Qt's 1/64";
        } else {
            EXPECT_EQ(pieces.size(), 1u);
            EXPECT_NEAR(shown, avail, 1e-6) << "shrunk to the line";
        }
        w.selectAll();
        // The whole TeX comes out a single time, however many pieces the formula was split into.
        EXPECT_EQ(mathPlainText(w.textCursor()).toStdString(), "数列满足 " + c.tex + " 的条件。") << "its TeX once";
    }
}
