// The standings board of a contest tab: the summary, the pass-rate bars, the ranking table, the
// warnings and the problem details, rebuilt whole on every refresh; and the painted pieces it is made of.
#include "gui/contests/board.hpp"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "gui/contests/contest_document.hpp"
#include "gui/contests/forms.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/jobs.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"

namespace mrw {

// Tones are 1 for full marks, 2 for zero and 3 for anything between. The full-marks test comes
// first, so a score that passes it is not toned as zero, and the small tolerance keeps rounding
// residue such as 1e-12 from showing as partial.
scoreTone scoreToneAgainst(double score, double full) {
    if (isFullMarks(score, full)) return 1;
    if (score <= 1e-9) return 2;
    return 3;
}

scoreTone scoreToneOf(const std::string& problem, double score, const contest& c) {
    return scoreToneAgainst(score, fullScoreOf(c, problem));
}

// Returns indexes into rows, not the rows themselves. Columns 0 and 1 (rank and player) keep the
// order the rows came in; from column 2 on, the column stands for problem sortCol - 2, and the
// column past the problems for the total. With 3 problems, column 4 sorts by problem 2 and column
// 5 by the total.
std::vector<size_t> rankingOrder(const std::vector<rankRow>& rows, const std::vector<QString>& lowerNames,
                                 size_t problems, int sortCol, bool desc, const QString& filter) {
    std::vector<size_t> kept;
    kept.reserve(rows.size());
    // The match is case-sensitive against names already in lower case, so the filter has to be
    // lower case too, as rankFilterOf makes it. A row with no entry in lowerNames drops out under
    // a filter.
    for (size_t i = 0; i < rows.size(); ++i)
        if (filter.isEmpty() || (i < lowerNames.size() && lowerNames[i].contains(filter))) kept.push_back(i);
    if (sortCol < 2) return kept;
    size_t col = size_t(sortCol) - 2;
    auto key = [&](size_t i) {
        const rankRow& r = rows[i];
        return col < problems && col < r.Scores.size() ? r.Scores[col] : r.Total;
    };
    // One comparison for both directions, so ties keep their order (total, then name) in either.
    std::stable_sort(kept.begin(), kept.end(), [&](size_t a, size_t b) {
        // Equal keys fall through to the higher total and then the player name, whatever the
        // direction; rows that tie on all three stay in standings order because the sort is
        // stable.
        double ka = key(a), kb = key(b);
        if (ka != kb) return desc ? ka > kb : ka < kb;
        if (rows[a].Total != rows[b].Total) return rows[a].Total > rows[b].Total;
        return rows[a].Player < rows[b].Player;
    });
    return kept;
}

// Looks up the flat table that prepareBoard filled, one slot per row and problem column, with -1
// for no result. r has to be the result the board was prepared from, since the slots are positions
// in its Results; the pointer returned points into r and lasts no longer than that vector's
// elements.
const problemResult* boardData::resultAt(const contestResult& r, size_t row, size_t problem) const {
    if (problem >= problems || row >= rows.size()) return nullptr;
    int32_t at = firsts[row * problems + problem];
    return at >= 0 && size_t(at) < r.Results.size() ? &r.Results[size_t(at)] : nullptr;
}

// Does the costly work of a board in one pass over the results, so that later lookups by row and
// column need no search. The two maps are keyed by views into d.rows and r.Problems, so neither
// may change while the maps are in use.
boardData prepareBoard(const contest& c, const contestResult& r) {
    boardData d;
    d.rows = buildRanking(c, r);
    d.rates = passRates(c, r);
    d.problems = r.Problems.size();
    size_t n = d.rows.size(), P = d.problems;
    d.lowerNames.reserve(n);
    std::unordered_map<std::string_view, uint32_t> rowOf;
    rowOf.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        d.lowerNames.push_back(qstr(d.rows[i].Player).toLower());
        // try_emplace keeps the first row of a repeated name; the later rows are filled from it at
        // the end.
        rowOf.try_emplace(d.rows[i].Player, uint32_t(i));
    }
    // A problem name can stand on more than one column, so each name maps to a list and a result
    // goes into all of its columns.
    std::unordered_map<std::string_view, std::vector<uint32_t>> columnsOf;
    for (size_t i = 0; i < P; ++i) columnsOf[r.Problems[i]].push_back(uint32_t(i));
    // With 4 rows and 3 problems this is 12 slots; row 2, problem 1 sits at 2 * 3 + 1 = 7.
    d.firsts.assign(n * P, -1);
    for (size_t k = 0; k < r.Results.size(); ++k) {
        const problemResult& x = r.Results[k];
        auto row = rowOf.find(x.Player);
        auto cols = columnsOf.find(x.Problem);
        // A result whose player has no row or whose problem has no column has no place on the
        // board.
        if (row == rowOf.end() || cols == columnsOf.end()) continue;
        for (uint32_t col : cols->second) {
            int32_t& slot = d.firsts[size_t(row->second) * P + col];
            // The first result for a player and problem wins: if results 5 and 9 are for the same
            // pair, the slot holds 5.
            if (slot < 0) slot = int32_t(k);
        }
    }
    // A name on more than one row: each of them shows the same results.
    for (size_t i = 0; i < n; ++i)
        if (size_t first = rowOf[d.rows[i].Player]; first != i)
            std::copy_n(d.firsts.begin() + ptrdiff_t(first * P), P, d.firsts.begin() + ptrdiff_t(i * P));
    return d;
}

// Brings typed text to the form rankingOrder compares with, so " Li " becomes "li". Text of blanks
// alone becomes empty, which means no filter.
std::string rankFilterOf(const QString& typed) { return typed.trimmed().toLower().toStdString(); }

// Places the menu under the button, shifted left where it would come closer than 8 pixels to the
// window's right edge. A button at x 700 with a 160 wide menu in an 800 wide window gives 800 -
// 160 - 8 = 632. The lower limit of 0 is applied last, so a menu wider than the window starts at
// its left edge.
QPoint exportMenuPos(const QRect& button, int menuWidth, int windowWidth) {
    int x = std::min(button.x(), windowWidth - menuWidth - 8);
    return {std::max(0, x), button.y() + button.height()};
}

// Maps the numbers of scoreToneAgainst to cell tones; any other number gets the plain text tone.
cellTone toneOfScore(scoreTone t) {
    switch (t) {
        case 1: return cellTone::full;
        case 2: return cellTone::zero;
        case 3: return cellTone::partial;
        default: return cellTone::text;
    }
}

// The comparison is exact and case-sensitive; a verdict that is not listed here, the empty one
// included, is neutral.
cellTone toneOfVerdict(const std::string& v) {
    if (v == "AC" || v == "OK") return cellTone::full;
    if (v == "WA" || v == "RE" || v == "TLE" || v == "MLE") return cellTone::zero;
    if (v == "MISSING") return cellTone::partial;
    return cellTone::neutral;
}

// The tone is turned into a colour at each call, so widgets that store a tone and call this while
// painting follow a theme change on their next repaint. The text tone leaves the switch and shares
// the foreground colour with any value outside the enumeration.
QColor colorOfTone(cellTone t, bool dark) {
    switch (t) {
        case cellTone::full: return scoreToneColor(1, dark);
        case cellTone::zero: return scoreToneColor(2, dark);
        case cellTone::partial: return scoreToneColor(3, dark);
        case cellTone::neutral: return verdictToneFor("", dark);
        case cellTone::disabled: return themeColor("disabled", dark);
        case cellTone::primary: return themeColor("primary", dark);
        case cellTone::text: break;
    }
    return themeColor("foreground", dark);
}

// singleText

singleText::singleText(const QString& t, cellTone tn, float sz, bool b, Qt::Alignment a)
    : txt(t), tone(tn), size(sz), bold(b), align(a) {
    // The font is set on the widget because both the size hint and the painting read it back
    // through font(); measuring and drawing thus agree.
    setFont(themeFont(size, bold));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize singleText::sizeHint() const { return minimumSizeHint(); }

// One unwrapped line: the width is the text's advance and the height that of the font, which the
// fixed vertical policy then holds.
QSize singleText::minimumSizeHint() const {
    QFontMetrics fm(font());
    return {fm.horizontalAdvance(txt), fm.height()};
}

void singleText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(colorOfTone(tone, themeIsDark()));
    int h = QFontMetrics(font()).height();
    // The line is centred in whatever height the widget got, and text wider than the widget runs
    // past the rectangle instead of being cut to it.
    p.drawText(QRect(0, (height() - h) / 2, width(), h), int(align | Qt::AlignVCenter) | Qt::TextDontClip, txt);
}

singleText* textRow(const std::string& text, cellTone tone, float size, bool bold) {
    return new singleText(qstr(text), tone, size, bold, Qt::AlignHCenter);
}

// slimBar

slimBar::slimBar(double r) : ratio(r) { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); }

double slimBar::fillWidth() const { return std::clamp(ratio * width(), 0.0, double(width())); }

QSize slimBar::sizeHint() const { return {220, minimumSizeHint().height()}; }
QSize slimBar::minimumSizeHint() const { return {120, int(2 * themeSize("padding"))}; }

void slimBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    bool dark = themeIsDark();
    double radius = themeSize("padding") / 2;
    // The track is 8 pixels thick and centred in the widget; at a height of 20 it starts at 6.
    double top = (height() - 8) / 2.0;
    // The input border's colour: the input background all but vanishes on the light theme's page.
    p.setBrush(themeColor("inputBorder", dark));
    p.drawRoundedRect(QRectF(0, top, width(), 8), radius, radius);
    double fill = fillWidth();
    // At a ratio of 0 the bare track remains. Otherwise the fill is painted over the track, so the
    // track has to be drawn first.
    if (fill > 0) {
        p.setBrush(themeColor("primary", dark));
        p.drawRoundedRect(QRectF(0, top, fill, 8), radius, radius);
    }
}

// barsWrapper

barsWrapper::barsWrapper(QWidget* c, int m) : content(c), max(m) {
    // The content becomes a child without a layout; resizeEvent is what gives it its geometry.
    c->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Asks for the content's own minimum, with an explicitly set minimum size taken into account, but
// for no more width than max. Without content it asks for no room.
QSize barsWrapper::minimumSizeHint() const {
    if (!content) return {0, 0};
    QSize m = content->minimumSizeHint().expandedTo(content->minimumSize());
    return {std::min(m.width(), max), m.height()};
}

// Prefers the content's preferred width up to max: a content that would like 900 under a max of
// 560 yields 560. The height is the minimum one, in step with what resizeEvent assigns.
QSize barsWrapper::sizeHint() const {
    QSize m = minimumSizeHint();
    return {std::max(m.width(), content ? std::min(content->sizeHint().width(), max) : 0), m.height()};
}

// Stretches the content with the wrapper until max and then stops, so in a wrapper 800 wide with a
// max of 560 it takes the left 560 pixels.
void barsWrapper::resizeEvent(QResizeEvent*) {
    if (!content) return;
    QSize m = content->minimumSizeHint().expandedTo(content->minimumSize());
    content->setGeometry(0, 0, std::min(width(), max), m.height());
}

// Returns null when there are no rates, so a caller has to test the result before adding it to a
// layout.
QWidget* passRateBars(const std::vector<passRate>& rates) {
    if (rates.empty()) return nullptr;
    float pad = themeSize("padding");
    auto* box = new QWidget;
    QVBoxLayout* v =
        column(box, int(pad), {new singleText(trq("通过率"), cellTone::text, themeSize("text"), true, Qt::AlignLeading)});
    // The names in one column, so the bars start at one edge.
    int nameWidth = 0;
    // These metrics have to use the same size and weight as the name widgets below, or the shared
    // column would be too narrow or too wide for the longest name.
    QFontMetrics names(themeFont(themeSize("text")));
    for (const passRate& r : rates) nameWidth = std::max(nameWidth, names.horizontalAdvance(qstr(r.Problem)));
    for (const passRate& r : rates) {
        double ratio = r.Rate();
        auto* line = new QWidget;
        line->setObjectName("passRateRow");
        auto* name = new singleText(qstr(r.Problem), cellTone::text, themeSize("text"), false, Qt::AlignLeading);
        name->setFixedWidth(nameWidth);
        auto* bar = new slimBar(ratio);
        bar->setObjectName("passRateBar");
        // Shows both the counts and the rounded percentage; 1 solved of 4 players at a ratio of
        // 0.25 reads 1/4 and 25%.
        auto* count = new singleText(qstr(sfmt("%d/%d（%.0f%%）", r.Solved, r.Players, ratio * 100)), cellTone::disabled,
                                     themeSize("helperText"), false, Qt::AlignTrailing);
        count->setObjectName("passRateCount");
        // The bar alone has a stretch factor, so it takes the width left over by the name and the
        // count.
        row(line, int(pad * 2),
            {{name, 0, Qt::AlignVCenter}, {bar, 1, Qt::AlignVCenter}, {count, 0, Qt::AlignVCenter}});
        v->addWidget(line);
    }
    v->addWidget(spacerH(pad));
    auto* wrap = new barsWrapper(box, 560);
    wrap->setObjectName("passRates");
    return wrap;
}

// cellGrid

cellGrid::cellGrid(std::vector<int> w) : widths(std::move(w)), spacing(int(themeSize("padding"))) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change on hover.
    setMouseTracking(true);
    setFont(themeFont(textSize));
    int x = 0;
    // Records each column's left edge once, for painting and hit testing alike. Widths 44, 130 and
    // 78 with a spacing of 4 give 0, 48 and 182. The edges ascend, which the binary searches below
    // rely on.
    for (int width : widths) {
        lefts.push_back(x);
        x += width + spacing;
    }
}

// Resets the order to the source order. The row count comes from sourceRows when cells are
// computed by cellOf, otherwise from the stored cells divided by the column count. The grid's size
// is left alone, so refresh has to follow for the new row count to take effect.
void cellGrid::showAllRows() {
    size_t n = cellOf ? sourceRows : widths.empty() ? 0 : cells.size() / widths.size();
    order.resize(n);
    for (size_t i = 0; i < n; ++i) order[i] = uint32_t(i);
}

// A stored header text wins over the headerOf callback, which serves columns past the stored ones.
QString cellGrid::headerText(size_t col) const {
    if (col < header.size()) return header[col];
    return headerOf ? headerOf(col) : QString();
}

// The row here is a source row, already mapped through order. Cells come from the callback or from
// the flat row-by-row array, whose entries refer to their text by index; a cell outside the source
// is blank.
cellGrid::shownCell cellGrid::dataCell(uint32_t row, size_t col) const {
    if (cellOf) return row < sourceRows ? cellOf(row, col) : shownCell{};
    size_t i = size_t(row) * widths.size() + col;
    return i < cells.size() ? shownCell{texts[cells[i].text], cells[i].tone} : shownCell{};
}

// One line of helper text with padding above and below; paintEvent puts the text one padding down
// to match.
int cellGrid::noteHeight() const {
    if (note.isEmpty()) return 0;
    return QFontMetrics(themeFont(themeSize("helperText"))).height() + 2 * int(themeSize("padding"));
}

// The y of the first data row, shared by sizing, painting and hit testing, so any change to the
// header area belongs here and in paintEvent. With a row height of 24, a spacing of 4, a separator
// of 1 and no note it is 24 + 4 + 1 + 4 = 33.
int cellGrid::rowsTop() const {
    int y = rowHeight + spacing + int(themeSize("separatorThickness")) + spacing;
    if (!note.isEmpty()) y += noteHeight() + spacing;
    return y;
}

QSize cellGrid::minimumSizeHint() const {
    int w = widths.empty() ? 0 : lefts.back() + widths.back();
    int rows = int(order.size());
    // There is no gap after the last row: 3 rows of 24 with a spacing of 4 take 3 * 28 - 4 = 80.
    int h = rowsTop() + (rows > 0 ? rows * (rowHeight + spacing) - spacing : 0);
    return {w, h};
}

QSize cellGrid::sizeHint() const { return minimumSizeHint(); }

// Has to be called after order or note change, as both alter the height. The explicit update
// repaints the grid even when its size comes out the same, for example after a mere change of
// sort.
void cellGrid::refresh() {
    setFixedSize(minimumSizeHint());
    updateGeometry();
    update();
}

// A negative shownRow means the header row. The column is checked but a row past the end is not,
// and gets the place it would have.
QRect cellGrid::cellRect(int shownRow, int col) const {
    if (col < 0 || size_t(col) >= widths.size()) return {};
    int y = shownRow < 0 ? 0 : rowsTop() + shownRow * (rowHeight + spacing);
    return {lefts[size_t(col)], y, widths[size_t(col)], rowHeight};
}

// Turns a point into a shown row and column, with row -1 for the header. Points in the gaps, the
// separator, the note or beyond the last row or column are no cell, and the outputs are then left
// unwritten.
bool cellGrid::cellAt(QPoint p, int* shownRow, int* col) const {
    // Finds the first column starting right of the point; the one before it is the candidate. With
    // left edges 0, 48 and 182, x 50 stops at 182 and gives column 1.
    auto it = std::upper_bound(lefts.begin(), lefts.end(), p.x());
    if (it == lefts.begin()) return false;
    size_t c = size_t(it - lefts.begin()) - 1;
    if (p.x() >= lefts[c] + widths[c]) return false;
    int row;
    if (p.y() >= 0 && p.y() < rowHeight) {
        row = -1;
    } else {
        int y = p.y() - rowsTop();
        // This has to come before the division, which rounds toward zero: a y of -5 would
        // otherwise count as row 0.
        if (y < 0) return false;
        row = y / (rowHeight + spacing);
        // The remainder tells row from gap. With rows of 24 and a pitch of 28, y 60 is row 2 with
        // 4 left over, a hit, while y 54 leaves 26 and falls in the gap under row 1.
        if (y % (rowHeight + spacing) >= rowHeight || size_t(row) >= order.size()) return false;
    }
    *shownRow = row;
    *col = int(c);
    return true;
}

// Takes a shown row and maps it through order to the source row, so the answer follows the current
// sort and filter.
QString cellGrid::textAt(int shownRow, int col) const {
    if (col < 0 || size_t(col) >= widths.size()) return {};
    if (shownRow < 0) return headerText(size_t(col));
    if (size_t(shownRow) >= order.size()) return {};
    return dataCell(order[size_t(shownRow)], size_t(col)).text;
}

cellTone cellGrid::toneAt(int shownRow, int col) const {
    if (col < 0 || size_t(col) >= widths.size()) return cellTone::text;
    if (shownRow < 0) return size_t(col) < headerTones.size() ? headerTones[size_t(col)] : cellTone::disabled;
    if (size_t(shownRow) >= order.size()) return cellTone::text;
    return dataCell(order[size_t(shownRow)], size_t(col)).tone;
}

// Paints just what meets the exposed area, so the cost of scrolling depends on the visible cells
// and not on the size of the table.
void cellGrid::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    bool dark = themeIsDark();
    QRect area = e->rect();
    // The colours are resolved once per paint and indexed by tone, so a new cellTone value needs
    // both sevens raised along with it.
    QColor colors[7];
    for (int t = 0; t < 7; ++t) colors[t] = colorOfTone(cellTone(t), dark);
    QFont plain = themeFont(textSize), bold = themeFont(textSize, true);
    const int flags = Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine;

    // The columns that meet the exposed area, widened by one each side for texts wider than their cell.
    size_t first = size_t(std::max<ptrdiff_t>(0, std::upper_bound(lefts.begin(), lefts.end(), area.left()) - lefts.begin() - 2));
    // The end is exclusive. If the area covers columns 3 and 4 of six, first is 2 and last is 6,
    // so columns 2 to 5 are painted.
    size_t last = std::min(widths.size(), size_t(std::upper_bound(lefts.begin(), lefts.end(), area.right()) - lefts.begin()) + 1);

    if (area.top() < rowHeight) {
        p.setFont(bold);
        for (size_t c = first; c < last; ++c) {
            cellTone t = c < headerTones.size() ? headerTones[c] : cellTone::disabled;
            bool leading = c < headerLeading.size() && headerLeading[c];
            p.setPen(colors[int(t)]);
            p.drawText(QRect(lefts[c], 0, widths[c], rowHeight), flags | (leading ? Qt::AlignLeading : Qt::AlignHCenter),
                       headerText(c));
        }
    }
    int sepY = rowHeight + spacing;
    int sepH = int(themeSize("separatorThickness"));
    p.fillRect(QRect(0, sepY, minimumSizeHint().width(), sepH).intersected(area), themeColor("separator", dark));
    if (!note.isEmpty()) {
        int pad = int(themeSize("padding"));
        QFont small = themeFont(themeSize("helperText"));
        p.setFont(small);
        p.setPen(colors[int(cellTone::disabled)]);
        p.drawText(QRect(pad, sepY + sepH + spacing + pad, width() - 2 * pad, QFontMetrics(small).height()),
                   Qt::AlignLeading | flags, note);
    }

    int top = rowsTop(), pitch = rowHeight + spacing;
    // The return stands after the header and the note, so a filter that matches nobody still shows
    // both.
    if (order.empty() || widths.empty()) return;
    // With rows starting at 33 and a pitch of 28, an exposed band from 100 to 200 gives rows 67 /
    // 28 = 2 to 167 / 28 = 5. The limits on both ends cover areas reaching above the first row or
    // below the last.
    int from = std::max(0, (area.top() - top) / pitch);
    int to = std::min(int(order.size()) - 1, (area.bottom() - top) / pitch);
    p.setFont(plain);
    size_t n = widths.size();
    for (int r = from; r <= to; ++r) {
        int y = top + r * pitch;
        if (cellOf) {
            for (size_t c = first; c < last; ++c) {
                shownCell x = dataCell(order[size_t(r)], c);
                p.setPen(colors[int(x.tone)]);
                p.drawText(QRect(lefts[c], y, widths[c], rowHeight), flags | Qt::AlignHCenter, x.text);
            }
            continue;
        }
        // Stored cells are read directly, without dataCell's range check, so each index in order
        // must name a complete row in cells, and each cell's text index an entry of texts.
        size_t base = size_t(order[size_t(r)]) * n;
        for (size_t c = first; c < last; ++c) {
            const cell& x = cells[base + c];
            p.setPen(colors[int(x.tone)]);
            p.drawText(QRect(lefts[c], y, widths[c], rowHeight), flags | Qt::AlignHCenter, texts[x.text]);
        }
    }
}

// Decides what reacts to the mouse, for clicks and cursor alike. A header taps from column 2 on,
// and only with a text in header; one supplied by headerOf does not. A data cell needs its column
// marked tappable and a callback set.
bool cellGrid::tapAt(QPoint p, int* row, int* col) const {
    if (!cellAt(p, row, col)) return false;
    if (*row < 0) return *col >= 2 && onHeaderTap && size_t(*col) < header.size() && !header.empty();
    return size_t(*col) < tappable.size() && tappable[size_t(*col)] && onCellTap;
}

void cellGrid::mousePressEvent(QMouseEvent* e) {
    // -2 stands for no press; it cannot equal a row from cellAt, where the header is already -1.
    pressRow = -2;
    int row, col;
    if (e->button() == Qt::LeftButton && tapAt(e->position().toPoint(), &row, &col)) {
        pressRow = row;
        pressCol = col;
    }
}

// A tap counts when press and release fall on the same cell, so dragging off a cell before letting
// go cancels it. The cell callback receives the source row, while the header callback receives the
// column.
void cellGrid::mouseReleaseEvent(QMouseEvent* e) {
    int row, col;
    bool same = e->button() == Qt::LeftButton && tapAt(e->position().toPoint(), &row, &col) && row == pressRow &&
                col == pressCol;
    // Cleared before any callback runs, so no press is left over afterwards.
    pressRow = -2;
    if (!same) return;
    // The action may rebuild this grid's content; it runs last.
    if (row < 0) onHeaderTap(col);
    else onCellTap(order[size_t(row)], col);
}

void cellGrid::mouseMoveEvent(QMouseEvent* e) {
    int row, col;
    setCursor(tapAt(e->position().toPoint(), &row, &col) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// wrapLabel

wrapLabel::wrapLabel(const QString& text) : QLabel(text) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The minimum width of 0 lets a layout make the label as narrow as it likes; the height is what
// the text needs when wrapped at the current width. Before there is a usable width, it is
// estimated at 600 or the maximum width, whichever is less.
QSize wrapLabel::minimumSizeHint() const {
    int w = width() > 1 ? width() : std::min(maximumWidth(), 600);
    return {0, heightForWidth(w)};
}

void wrapLabel::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    // A new width can change the number of lines. The layout is asked again only when the height
    // no longer fits, so the resizing comes to rest once it does.
    if (heightForWidth(width()) != height()) updateGeometry();
}

namespace {

// Keeps the texts of a board within the visible width of its scroll container, so that a board made
// wide by its matrices still centres and wraps its texts where the user looks.
class viewportCap : public QObject {
public:
    // As a child of the board, the cap is deleted with it on a rebuild, and its event filter on
    // the longer-lived viewport ends too.
    viewportCap(QWidget* board, QScrollArea* area, int edge) : QObject(board), scroll(area), margins(edge) {
        area->viewport()->installEventFilter(this);
    }
    void add(QWidget* w) {
        capped.push_back(w);
        // Applied at once, since the viewport may not be resized again after the widget is added.
        apply(w);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Resize)
            for (const QPointer<QWidget>& w : capped)
                if (w) apply(w);
        // Returning false lets the viewport handle the resize itself as well.
        return false;
    }

private:
    void apply(QWidget* w) {
        // A viewport of 900 with margins of 60 allows 840; below 260 the limit stays at 200, so
        // texts do not shrink to a sliver.
        if (scroll) w->setMaximumWidth(std::max(200, scroll->viewport()->width() - margins));
    }
    QPointer<QScrollArea> scroll;
    int margins;
    std::vector<QPointer<QWidget>> capped;
};

// Past this many rows, a sort or a filter of the ranking table is worked out on a job.
constexpr size_t orderInline = 20000;

// What the ranking table shows and how it re-renders itself after a filter change or a header tap.
struct rankingTableState : std::enable_shared_from_this<rankingTableState> {
    // Weak because the callbacks of the grid and the filter entry hold this state, and should not
    // keep the board alive through it.
    std::weak_ptr<contestBoard> board;
    // Shared and constant, so a job can go on reading it after the table has been rebuilt or
    // deleted.
    std::shared_ptr<const boardData> data;
    std::vector<QString> titles;  // one per column
    std::vector<double> full;     // each problem column's full score
    QPointer<cellGrid> grid;
    uint64_t asked = 0;  // the last order asked for; a job's order for an earlier one is dropped

    // The board, while its tab is open.
    std::shared_ptr<contestBoard> target() const {
        auto p = board.lock();
        return p && p->alive() ? p : nullptr;
    }

    // Takes sort and filter from the board, where they outlive the table, and brings the grid in
    // line with them. The header changes at once; the rows follow directly or, for a large table,
    // when the job is done.
    void render() {
        auto p = target();
        if (!p || !grid) return;
        int sortCol = p->rankSortCol;
        bool desc = p->rankSortDesc;
        size_t cols = titles.size();
        // Starting again from the bare titles keeps arrows of earlier renders from piling up.
        grid->header.assign(titles.begin(), titles.end());
        grid->headerTones.assign(cols, cellTone::disabled);
        grid->headerLeading.assign(cols, false);
        for (size_t k = 2; k < cols; ++k) {
            grid->headerLeading[k] = true;
            if (int(k) != sortCol) continue;
            grid->header[k] += desc ? " ▼" : " ▲";
            grid->headerTones[k] = cellTone::primary;
        }
        QString filter = qstr(p->rankFilter);
        // Counted up on every path, the immediate ones too, so an order shown directly also
        // outdates a job still running.
        uint64_t ticket = ++asked;
        size_t n = data->rows.size();
        // The standings order without a filter needs no comparison of names or scores, so it is
        // shown directly even for a large table.
        if (filter.isEmpty() && sortCol < 2) {
            std::vector<uint32_t> all(n);
            std::iota(all.begin(), all.end(), 0u);
            show(std::move(all), filter);
            return;
        }
        if (n <= orderInline) {
            show(orderOf(*data, sortCol, desc, filter), filter);
            return;
        }
        // The rows shown stay as they are until the job's order is in.
        grid->update();
        // The job holds the data strongly but the state weakly, so a closed table is not kept
        // alive by pending work.
        std::weak_ptr<rankingTableState> weak = weak_from_this();
        startJob([weak, ctx = p->ctx, d = data, sortCol, desc, filter, ticket] {
            std::vector<uint32_t> order = orderOf(*d, sortCol, desc, filter);
            handBack(ctx, [weak, ticket, filter, order = std::move(order)]() mutable {
                auto st = weak.lock();
                // Everything may have changed while the job ran: the table rebuilt, a newer order
                // requested or the tab closed. In each case the result is dropped.
                if (!st || st->asked != ticket || !st->grid || !st->target()) return;
                st->show(std::move(order), filter);
            });
        });
    }

private:
    // Static and working on its arguments alone, so it can run on a job without touching widgets
    // or the state.
    static std::vector<uint32_t> orderOf(const boardData& d, int sortCol, bool desc, const QString& filter) {
        std::vector<size_t> shown = rankingOrder(d.rows, d.lowerNames, d.problems, sortCol, desc, filter);
        return {shown.begin(), shown.end()};
    }
    // Expects a live grid, which both callers have checked. The note is set before refresh,
    // because it adds to the height.
    void show(std::vector<uint32_t> order, const QString& filter) {
        grid->note = filter.isEmpty() ? QString() : qstr(sfmt(tr("筛出 %d 位选手"), order.size()));
        grid->order = std::move(order);
        grid->refresh();
    }
};

// The state of a new ranking table over data: the column titles and each problem's full score.
std::shared_ptr<rankingTableState> newRankingState(std::weak_ptr<contestBoard> board,
                                                   const std::shared_ptr<const boardData>& data, const contest& c,
                                                   const contestResult& res, cellGrid* grid) {
    auto st = std::make_shared<rankingTableState>();
    st->board = std::move(board);
    st->data = data;
    st->grid = grid;
    // The columns are rank, player, the problems and the total, the numbering rankingOrder
    // expects. Three problems make columns 0 to 5, with problem 0 at 2 and the total at 5.
    st->titles = {"#", trq("选手")};
    for (const std::string& name : res.Problems) st->titles.push_back(qstr(name));
    st->titles.push_back(trq("总分"));
    for (const std::string& name : res.Problems) st->full.push_back(fullScoreOf(c, name));
    return st;
}

// The grid's cells, worked out as they are painted, from the standings rows; the problem cells tap.
void fillRankingCells(cellGrid* grid, const rankingTableState& st) {
    grid->sourceRows = st.data->rows.size();
    // Captures the shared data and a copy of the full scores, so painting needs nothing from the
    // board. The row is already known to be in range, as dataCell compares it with sourceRows
    // first.
    grid->cellOf = [d = st.data, full = st.full](uint32_t row, size_t col) -> cellGrid::shownCell {
        const rankRow& r = d->rows[row];
        if (col == 0) return {QString::number(r.Rank), cellTone::text};
        if (col == 1) return {qstr(r.Player), cellTone::text};
        size_t i = col - 2;
        // The column after the last problem is the total; a problem missing from the row's scores
        // is shown as 0.
        if (i >= full.size()) return {qstr(fmtScore(r.Total)), cellTone::text};
        double s = i < r.Scores.size() ? r.Scores[i] : 0;
        return {qstr(fmtScore(s)), toneOfScore(scoreToneAgainst(s, full[i]))};
    };
    // Needs the grid's widths in place: two leading columns, one per problem and the total. The
    // leading columns and the total stay untappable.
    grid->tappable.assign(grid->widths.size(), false);
    for (size_t i = 0; i < st.full.size(); ++i) grid->tappable[2 + i] = true;
}

// A header tap sorts by its column, a second one the other way; a problem cell opens the point detail.
void connectRankingTaps(cellGrid* grid, const std::shared_ptr<rankingTableState>& st) {
    grid->onHeaderTap = [st](int k) {
        auto p = st->target();
        if (!p) return;
        if (k == p->rankSortCol) {
            p->rankSortDesc = !p->rankSortDesc;
        } else {
            p->rankSortCol = k;
            // A newly chosen column starts with the highest scores on top.
            p->rankSortDesc = true;
        }
        st->render();
    };
    grid->onCellTap = [st](uint32_t row, int col) {
        auto p = st->target();
        // The row is a source row, so it indexes the data directly. The problem is looked up in
        // the document's current result, which is why its bounds are tested here again.
        if (!p || row >= st->data->rows.size() || col < 2 || size_t(col - 2) >= p->doc->res.Problems.size()) return;
        p->showPointDetail(st->data->rows[row].Player, p->doc->res.Problems[size_t(col - 2)]);
    };
}

// The filter entry over the table, holding the board's kept filter; typing re-renders the table.
QLineEdit* rankFilterEntry(const std::string& kept, const std::shared_ptr<rankingTableState>& st) {
    auto* entry = new QLineEdit;
    entry->setObjectName("rankFilter");
    entry->setPlaceholderText(trq("输入选手名筛选…"));
    // The kept filter shows in the new board's entry, so the user sees why rows are missing.
    entry->setText(qstr(kept));
    // Connected after the kept text is set, so filling the entry does not trigger a render;
    // rankingTable does the first one itself. With the entry as context, the connection ends when
    // the entry is deleted.
    QObject::connect(entry, &QLineEdit::textChanged, entry, [st](const QString& text) {
        if (auto p = st->target()) {
            p->rankFilter = rankFilterOf(text);
            st->render();
        }
    });
    return entry;
}

// x, once cap has taken it.
QWidget* capped(const std::function<void(QWidget*)>& cap, QWidget* x) {
    cap(x);
    return x;
}

// The board before any result: a heading and a note, centred.
void addUnjudgedNote(QVBoxLayout* v, const std::function<void(QWidget*)>& cap) {
    float pad = themeSize("padding");
    QLabel* head = strong(tr("尚未评测"));
    head->setAlignment(Qt::AlignCenter);
    v->addWidget(capped(cap, inset(pad, pad, pad, pad, head)));
    auto* note = new wrapLabel(trq("还没有评测结果。"));
    note->setFont(themeFont(themeSize("helperText")));
    setImportance(note, importance::low);
    note->setAlignment(Qt::AlignCenter);
    v->addWidget(capped(cap, inset(pad, pad, pad, pad, note)));
    v->addStretch(1);
}

// The line over the standings: players, problems, the full score and when the result was judged.
singleText* boardSummary(const contest& c, const contestResult& res, size_t players) {
    singleText* summary = textRow(sfmt(tr("共 %d 位选手 · %d 道题 · 满分 %s 分 · 评测于 %s"), players,
                                       res.Problems.size(), fmtScore(totalFullScore(c)), res.JudgedAt),
                                  cellTone::disabled, themeSize("helperText"), false);
    summary->setObjectName("boardSummary");
    return summary;
}

// The configuration warnings as a centred note; null for none.
QWidget* boardWarnings(const std::vector<std::string>& warns) {
    if (warns.empty()) return nullptr;
    // All warnings go into one label, one per line; wrapLabel shows plain text, so markup in a
    // warning is displayed literally.
    std::string text = tr("配置提醒：");
    for (const std::string& warn : warns) text += "\n· " + warn;
    auto* label = new wrapLabel(qstr(text));
    label->setObjectName("boardWarnings");
    label->setFont(themeFont(themeSize("helperText")));
    setImportance(label, importance::low);
    label->setAlignment(Qt::AlignCenter);
    float pad = themeSize("padding");
    return inset(pad, pad, pad, pad, label);
}

// The problem details under their heading, one block per result column with a problem of the contest.
void addProblemDetails(contestBoard& b, QVBoxLayout* v, const std::shared_ptr<const boardData>& data,
                       const std::function<void(QWidget*)>& cap) {
    const contestResult& res = b.doc->res;
    v->addWidget(separatorLine());
    v->addWidget(section(tr("题目明细")));
    for (size_t i = 0; i < res.Problems.size(); ++i) {
        const contestProblem* p = problemOf(b.doc->c, res.Problems[i]);
        // A column whose problem is no longer in the contest gets no block, yet i still counts it,
        // since it is the column number that the prepared data is looked up by.
        if (!p) continue;
        if (i > 0) v->addWidget(separatorLine());
        v->addWidget(b.problemDetail(data, i, *p, cap));
    }
}

}  // namespace

QWidget* contestBoard::rankingTable(const std::shared_ptr<const boardData>& data) {
    size_t P = doc->res.Problems.size();
    std::vector<int> widths = {44, 130};
    for (size_t i = 0; i < P; ++i) widths.push_back(78);
    widths.push_back(78);
    auto* grid = new cellGrid(widths);
    grid->setObjectName("rankingGrid");

    // weak_from_this needs the board to be owned by a shared_ptr already, as it is when
    // newContestBoard calls refreshBoard.
    std::shared_ptr<rankingTableState> st = newRankingState(weak_from_this(), data, doc->c, doc->res, grid);
    fillRankingCells(grid, *st);
    connectRankingTaps(grid, st);
    QLineEdit* entry = rankFilterEntry(rankFilter, st);
    // The render comes before the widths are measured below, and applies the sort and filter kept
    // from the previous table. Above orderInline rows, a kept sort or filter leaves the new grid
    // without rows until its job reports back.
    st->render();

    auto* w = new QWidget;
    w->setObjectName("rankingTable");
    // The entry is as wide as the table, but at least 240 so the placeholder has room on a contest
    // with few problems.
    entry->setFixedWidth(std::max(240, grid->minimumSizeHint().width()));
    column(w, int(themeSize("padding")), {{entry, 0, Qt::AlignLeft}, {grid, 0, Qt::AlignLeft}});
    return w;
}

// Builds a complete new board widget from the document's present state; refreshBoard swaps it in
// for the old one. Without a result it ends early with a note, before any ranking data is
// prepared.
QWidget* contestBoard::buildBoard() {
    float pad = themeSize("padding");
    auto* w = new QWidget;
    w->setObjectName("contestBoard");
    QVBoxLayout* v = column(w, int(pad), {});
    // The margin of six paddings is the sum of the three on each side that newContestBoard puts
    // around the holder, so the two have to change together.
    viewportCap* cap = boardScroll ? new viewportCap(w, boardScroll, int(pad * 6)) : nullptr;
    std::function<void(QWidget*)> capFn = [cap](QWidget* x) {
        if (cap) cap->add(x);
    };
    v->addWidget(spacerH(pad));
    if (!doc->hasResult) {
        addUnjudgedNote(v, capFn);
        return w;
    }

    // Board data prepared ahead of time serves for the first build alone. It is moved out and
    // cleared, so that a later refresh prepares the data again from the result as it then is.
    std::shared_ptr<const boardData> data =
        firstBoard ? std::move(firstBoard) : std::make_shared<const boardData>(prepareBoard(doc->c, doc->res));
    firstBoard.reset();
    v->addWidget(capped(capFn, boardSummary(doc->c, doc->res, data->rows.size())));
    if (!doc->res.Problems.empty())
        if (QWidget* bars = passRateBars(data->rates)) v->addWidget(capped(capFn, bars));
    v->addWidget(rankingTable(data));
    if (QWidget* warnings = boardWarnings(doc->warns)) v->addWidget(capped(capFn, warnings));
    addProblemDetails(*this, v, data, capFn);
    v->addStretch(1);
    // Copying and exporting become available once a board with a result has been built; the
    // buttons may be gone by then, hence the test.
    for (QPushButton* b : {exportBtn.data(), copyBtn.data()})
        if (b) b->setEnabled(true);
    return w;
}

std::shared_ptr<contestBoard> newContestBoard(guiApp* g, std::shared_ptr<contestDocument> doc,
                                              std::shared_ptr<uiContext> ctx, std::shared_ptr<const boardData> first) {
    auto b = std::make_shared<contestBoard>();
    b->g = g;
    b->doc = std::move(doc);
    b->ctx = std::move(ctx);
    // Without a result the data is not kept, or the first result to arrive later would be shown
    // with rows that do not belong to it.
    if (b->doc->hasResult) b->firstBoard = std::move(first);
    float pad = themeSize("padding");
    std::weak_ptr<contestBoard> weak = b;
    // Wraps a member function as a button callback that holds the board weakly and does nothing
    // once the board is gone or its document is no longer alive.
    auto act = [weak](void (contestBoard::*fn)()) {
        return [weak, fn] {
            if (auto p = weak.lock(); p && p->alive()) (p.get()->*fn)();
        };
    };
    b->copyBtn = actionButton(tr("复制榜单"), "copy", importance::medium, act(&contestBoard::copyRanking));
    b->copyBtn->setObjectName("contestCopy");
    b->copyBtn->setEnabled(false);
    b->exportBtn = actionButton(tr("导出…"), "download", importance::medium, act(&contestBoard::showExportMenu));
    b->exportBtn->setObjectName("contestExport");
    b->exportBtn->setEnabled(false);

    auto* holder = new QWidget;
    holder->setObjectName("boardHolder");
    column(holder, styleSpacing, {spacerH(0)});
    b->boardHolder = holder;
    auto* scroll = new QScrollArea;
    scroll->setObjectName("boardScroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumSize(560, 320);
    scroll->setWidget(inset(pad * 3, pad, pad * 3, pad * 3, holder));
    b->boardScroll = scroll;

    constexpr unsigned redrawn = contestDocument::problems | contestDocument::statement | contestDocument::result;
    // Other kinds of change are ignored by the mask, sparing a full rebuild. With the scroll area
    // as context, the connection ends when that widget is deleted.
    QObject::connect(b->doc.get(), &contestDocument::changed, scroll, [weak](unsigned what) {
        if (!(what & redrawn)) return;
        if (auto p = weak.lock()) p->refreshBoard();
    });
    // The first build comes last, because it needs boardHolder to put the board in, boardScroll to
    // cap the texts and the two buttons to enable.
    b->refreshBoard();
    return b;
}

bool contestBoard::alive() const { return doc && doc->alive(); }

// Replaces the whole board and returns to its top left corner. Sort and filter survive, since they
// are fields of contestBoard and not of the widgets; once the holder is deleted, the call does
// nothing.
void contestBoard::refreshBoard() {
    if (!boardHolder) return;
    replaceContent(boardHolder, buildBoard());
    if (boardScroll) {
        boardScroll->horizontalScrollBar()->setValue(0);
        boardScroll->verticalScrollBar()->setValue(0);
    }
}

}  // namespace mrw
