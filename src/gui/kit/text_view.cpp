/*
 * Shows text wrapped into rows that fit the viewport, with scrolling, mouse selection and copying.
 * Positions are byte offsets into txt: rows holds the offset where each row starts, and anchor and
 * caret hold the two ends of the selection, in either order. Rows are made lazily: laidOutWidth
 * records the viewport width they were made for, -1 marks them stale, and ensureRows rebuilds them
 * on a mismatch. Wrapping, hit testing and selection painting must all use the same character
 * widths, or clicks and highlights drift from the row breaks.
 */
#include "gui/kit/text_view.hpp"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "base/i18n.hpp"
#include "base/text.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"
#include "judging/history.hpp"

namespace mrw {

namespace {

constexpr int margin = 4;
// A tab is always this many cells wide, wherever it stands in the row, and does not advance to a
// tab stop.
constexpr int tabSpaces = 4;

// The code point at pos and its length; line ends and tabs are the callers' concern.
char32_t runeAt(const std::string& s, size_t pos, size_t* len) {
    // Without the cast, a byte of 0x80 or more could be negative where char is signed and pass for
    // ASCII below.
    auto c = static_cast<unsigned char>(s[pos]);
    if (c < 0x80) {
        *len = 1;
        return c;
    }
    return decodeRune(s, pos, len);
}

// The row's text as drawn: tabs become blanks, so drawn widths match the ones the rows were made with.
QString drawnText(std::string_view bytes) {
    QString s = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    s.replace(QLatin1Char('\t'), QString(tabSpaces, QLatin1Char(' ')));
    return s;
}

}  // namespace

textView::textView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFont(monoFont());
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), [this] { viewport()->update(); });
}

// Offsets into the old text mean nothing in the new one, so the selection is reset and the rows
// are marked stale even if the width is unchanged. A hidden view leaves the layout until something
// needs the rows.
void textView::setText(const std::string& text, size_t cap) {
    txt = capText(text, cap);
    anchor = caret = 0;
    laidOutWidth = -1;
    verticalScrollBar()->setValue(0);
    if (isVisible()) ensureRows();
    viewport()->update();
}

void textView::setText(const std::string& text) { setText(text, viewerTextCap); }

std::string textView::selectedText() const {
    size_t a = std::min(anchor, caret), b = std::max(anchor, caret);
    return txt.substr(a, b - a);
}

void textView::selectAll() {
    anchor = 0;
    caret = txt.size();
    viewport()->update();
}

void textView::copy() const {
    // An empty selection leaves the clipboard as it was.
    if (anchor != caret) QApplication::clipboard()->setText(qstr(selectedText()));
}

size_t textView::rowCount() {
    ensureRows();
    return rows.size();
}

QSize textView::sizeHint() const { return {320, 200}; }

// Rounded to the nearest pixel, so a spacing of 17.6 gives rows of 18.
int textView::lineHeight() const { return static_cast<int>(QFontMetricsF(font()).lineSpacing() + 0.5); }

// Relies on asciiAdvance, which layoutRows sets, so a layout must come first. Other characters are
// measured once and then taken from the cache until the font changes.
qreal textView::advanceOf(char32_t cp) {
    if (cp == '\t') return asciiAdvance * tabSpaces;
    if (cp < 0x80) return asciiAdvance;
    auto it = advances.find(cp);
    if (it != advances.end()) return *it;
    char32_t one[] = {cp};
    qreal w = QFontMetricsF(font()).horizontalAdvance(QString::fromUcs4(one, 1));
    advances.insert(cp, w);
    return w;
}

// Breaks at any character, not at words. With an advance of 8 and a viewport 88 wide, 80 remain
// between the margins, so 25 letters on one line give rows starting at 0, 10 and 20. Empty text
// still has one row, at 0.
void textView::layoutRows() {
    QFontMetricsF fm(font());
    asciiAdvance = fm.horizontalAdvance(QLatin1Char('M'));
    qreal width = std::max<qreal>(asciiAdvance, viewport()->width() - 2 * margin);
    rows.clear();
    rows.push_back(0);
    qreal x = 0;
    const size_t n = txt.size();
    for (size_t i = 0; i < n;) {
        auto c = static_cast<unsigned char>(txt[i]);
        if (c == '\n') {
            i++;
            // A line end that closes the text opens no further row: "a\n" is one row, "a\n\n" is
            // two.
            if (i < n) rows.push_back(i);
            x = 0;
            continue;
        }
        size_t len = 1;
        qreal w;
        if (c < 0x80) {
            w = c == '\t' ? asciiAdvance * tabSpaces : asciiAdvance;
        } else {
            char32_t cp = runeAt(txt, i, &len);
            w = advanceOf(cp);
        }
        // The test for x > 0 lets a character wider than the view stay on its row; without it an
        // empty row would come first.
        if (x > 0 && x + w > width) {
            rows.push_back(i);
            x = 0;
        }
        x += w;
        i += len;
    }
    // Set before the scroll bar changes, because showing or hiding the bar can resize the
    // viewport, and resizeEvent compares against this width.
    laidOutWidth = viewport()->width();
    updateScrollBar();
}

void textView::ensureRows() {
    if (laidOutWidth != viewport()->width()) layoutRows();
}

void textView::updateScrollBar() {
    int visible = std::max(1, viewport()->height() / std::max(1, lineHeight()));
    int total = static_cast<int>(std::min<size_t>(rows.size(), static_cast<size_t>(INT32_MAX)));
    verticalScrollBar()->setPageStep(visible);
    // The value is the first visible row: 100 rows with 20 visible scroll from 0 to 80.
    verticalScrollBar()->setRange(0, std::max(0, total - visible));
}

// The row must exist. Line ends are left out of the range: in "ab\r\ncd" the first row is 0 to 2,
// though the next starts at 4.
std::pair<size_t, size_t> textView::rowRange(size_t row) const {
    size_t start = rows[row];
    size_t end = row + 1 < rows.size() ? rows[row + 1] : txt.size();
    while (end > start && (txt[end - 1] == '\n' || txt[end - 1] == '\r')) end--;
    return {start, end};
}

size_t textView::offsetAt(const QPoint& pos) {
    ensureRows();
    if (rows.empty()) return 0;
    int lh = std::max(1, lineHeight());
    // A point above the view means the row before the first visible one; plain division would
    // round a small negative y to 0.
    long row = verticalScrollBar()->value() + (pos.y() < 0 ? -1 : pos.y() / lh);
    if (row < 0) return 0;
    if (static_cast<size_t>(row) >= rows.size()) return txt.size();
    auto [start, end] = rowRange(static_cast<size_t>(row));
    qreal x = margin, target = pos.x();
    for (size_t i = start; i < end;) {
        size_t len = 1;
        char32_t cp = runeAt(txt, i, &len);
        qreal w = advanceOf(cp);
        // The nearer edge wins: with a width of 8 and the margin of 4, x = 7 gives the offset
        // before the first character and x = 9 the one after it.
        if (target < x + w / 2) return i;
        x += w;
        i += len;
    }
    return end;
}

void textView::paintEvent(QPaintEvent*) {
    ensureRows();
    QPainter p(viewport());
    p.setFont(font());
    QFontMetricsF fm(font());
    int lh = std::max(1, lineHeight());
    size_t first = static_cast<size_t>(verticalScrollBar()->value());
    size_t a = std::min(anchor, caret), b = std::max(anchor, caret);
    QColor selection = themeColor("selection");
    p.setPen(palette().color(QPalette::Text));
    int y = 0;
    for (size_t r = first; r < rows.size() && y < viewport()->height(); ++r, y += lh) {
        auto [start, end] = rowRange(r);
        // The start + 1 lets an empty row count as selected when the selection begins on it.
        if (a < b && a < std::max(end, start + 1) && b > start) {
            // The selected part of the row, a line end included as a little space.
            qreal x0 = margin, x1 = margin;
            for (size_t i = start; i < end;) {
                size_t len = 1;
                qreal w = advanceOf(runeAt(txt, i, &len));
                if (i < a) x0 += w;
                if (i < b) x1 += w;
                i += len;
            }
            if (b > end) x1 += asciiAdvance / 2;
            p.fillRect(QRectF(x0, y, x1 - x0, lh), selection);
        }
        p.drawText(QPointF(margin, y + fm.ascent()), drawnText(std::string_view(txt).substr(start, end - start)));
    }
}

void textView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // A new width moves the row breaks; a new height alone only changes how many rows fit.
    if (laidOutWidth != viewport()->width()) layoutRows();
    else updateScrollBar();
}

void textView::changeEvent(QEvent* e) {
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        advances.clear();
        laidOutWidth = -1;
        viewport()->update();
    }
}

void textView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(e);
    caret = offsetAt(e->position().toPoint());
    // With Shift the anchor stays, so the click extends the selection.
    if (!(e->modifiers() & Qt::ShiftModifier)) anchor = caret;
    viewport()->update();
}

void textView::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) return;
    QPoint pos = e->position().toPoint();
    // Dragging past an edge scrolls that way.
    if (pos.y() < 0) verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
    else if (pos.y() > viewport()->height()) verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
    // Taken after the scrolling, since offsetAt counts from the scroll bar's value.
    caret = offsetAt(pos);
    viewport()->update();
}

void textView::mouseDoubleClickEvent(QMouseEvent* e) {
    // The whole row's line, as far as it is in one row.
    ensureRows();
    size_t at = offsetAt(e->position().toPoint());
    // Finds the first row starting after the offset; the one before it holds the offset. With rows
    // at 0, 10 and 20, offset 12 gives row 1.
    auto it = std::upper_bound(rows.begin(), rows.end(), at);
    size_t row = it == rows.begin() ? 0 : static_cast<size_t>(it - rows.begin()) - 1;
    if (row >= rows.size()) return;
    auto [start, end] = rowRange(row);
    anchor = start;
    caret = end;
    viewport()->update();
}

// The arrow and paging keys scroll and leave the selection alone. The scroll bar clamps its value,
// so no bounds are checked here.
void textView::keyPressEvent(QKeyEvent* e) {
    QScrollBar* bar = verticalScrollBar();
    if (e == QKeySequence::Copy) copy();
    else if (e == QKeySequence::SelectAll) selectAll();
    else if (e->key() == Qt::Key_PageDown) bar->setValue(bar->value() + bar->pageStep());
    else if (e->key() == Qt::Key_PageUp) bar->setValue(bar->value() - bar->pageStep());
    else if (e->key() == Qt::Key_Down) bar->setValue(bar->value() + 1);
    else if (e->key() == Qt::Key_Up) bar->setValue(bar->value() - 1);
    else if (e == QKeySequence::MoveToStartOfDocument || e->key() == Qt::Key_Home) bar->setValue(0);
    else if (e == QKeySequence::MoveToEndOfDocument || e->key() == Qt::Key_End) bar->setValue(bar->maximum());
    else return QAbstractScrollArea::keyPressEvent(e);
    e->accept();
}

void textView::contextMenuEvent(QContextMenuEvent* e) {
    auto* menu = new QMenu(this);
    // popup returns at once, so the menu must outlive this call and deletes itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copyAct = menu->addAction(qstr(mrw::tr("复制")), this, [this] { copy(); });
    copyAct->setEnabled(anchor != caret);
    menu->addAction(qstr(mrw::tr("全选")), this, [this] { selectAll(); });
    menu->popup(e->globalPos());
}

// Created without a parent, so the caller must give it one or delete it.
textView* newTextView() { return new textView; }

}  // namespace mrw
