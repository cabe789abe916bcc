#pragma once
// The standings board of a contest tab and what it is drawn with: a one-line text, a slim ratio bar,
// a width cap, and one painted grid for the ranking table and each subtask or test matrix, so that a
// board of a thousand players costs no widget per cell.
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "contests/contest.hpp"
#include "contests/contest_rank.hpp"

class QPushButton;
class QScrollArea;

namespace mrw {

struct guiApp;
class contestDocument;
class uiContext;

// The colour class of a contest score: 0 none, 1 full marks, 2 zero, 3 partial.
using scoreTone = int;
// The tone of a problem's score against the problem's full score in the contest.
scoreTone scoreToneOf(const std::string& problem, double score, const contest& c);
// The same against a full score already looked up: full marks when full > 0 and the score reaches
// full - 1e-9, zero at or below 1e-9, else partial.
scoreTone scoreToneAgainst(double score, double full);

// The ranking rows to show, as indexes into rows: those whose lower-cased name (lowerNames, one per
// row) holds filter, sorted by column sortCol (0 keeps the ranking's order; 2..P+1 a problem, P+2 and
// beyond the total) in the direction given, ties by total descending, then by name ascending.
std::vector<size_t> rankingOrder(const std::vector<rankRow>& rows, const std::vector<QString>& lowerNames,
                                 size_t problems, int sortCol, bool desc, const QString& filter);
// What the board shows of a result, worked out in one pass that reads nothing but its arguments, so
// that a large contest's job does it off the GUI thread with the rest of the reading.
struct boardData {
    std::vector<rankRow> rows;        // the standings
    std::vector<QString> lowerNames;  // each row's player, lower-cased, for the filter
    std::vector<passRate> rates;
    size_t problems = 0;  // the result's problem columns
    // rows.size() x problems, row-major: the position in the result's Results of the first result of
    // the row's player for the column's problem, as resultOf answers; -1 for none.
    std::vector<int32_t> firsts;
    // That result in r, the result the data was worked out from; null for none.
    const problemResult* resultAt(const contestResult& r, size_t row, size_t problem) const;
};
boardData prepareBoard(const contest& c, const contestResult& r);

// The ranking table's filter as the board keeps it: trimmed and lower-cased.
std::string rankFilterOf(const QString& typed);

// The top left of a menu of the given width under a button, in window coordinates: the button's left
// edge, moved left to 8 short of the window's right edge when the menu would stick out.
QPoint exportMenuPos(const QRect& button, int menuWidth, int windowWidth);

// Colour classes of painted text, resolved in the theme when painted, so a theme change applies.
enum class cellTone : uint8_t { text, full, zero, partial, neutral, disabled, primary };
// The tone of a score tone (0 to 3).
cellTone toneOfScore(scoreTone t);
// The tone of a verdict of the test matrix: success, error, warning or neutral.
cellTone toneOfVerdict(const std::string& verdict);
QColor colorOfTone(cellTone t, bool dark);

// One line of text, as tall as its text size rather than a label's line height.
class singleText : public QWidget {
public:
    singleText(const QString& text, cellTone tone, float size, bool bold, Qt::Alignment align);
    QString text() const { return txt; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString txt;
    cellTone tone;
    float size;
    bool bold;
    Qt::Alignment align;
};
// Centred, in a theme text size.
singleText* textRow(const std::string& text, cellTone tone, float size, bool bold);

// A thin track with the ratio of its width filled, in the theme's input and primary colours.
class slimBar : public QWidget {
public:
    explicit slimBar(double ratio);
    double ratio;
    // The filled width at the current width.
    double fillWidth() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

// Caps the width of its content at max; the content sits at the top left, as high as its minimum.
class barsWrapper : public QWidget {
public:
    barsWrapper(QWidget* content, int max);
    QPointer<QWidget> content;
    int max;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;
};

// The pass-rate block: a title, one row per column with its bar, at most 560 wide. Null for no rates.
QWidget* passRateBars(const std::vector<passRate>& rates);

// One painted table of fixed-size cells: a header row, a separator, an optional note line and the
// rows, with the theme's spacing between cells and between rows. Texts are drawn whole, never cut.
// Only the exposed area is painted.
class cellGrid : public QWidget {
public:
    static constexpr int rowHeight = 26;
    static constexpr int textSize = 13;
    struct cell {
        uint32_t text = 0;  // into texts
        cellTone tone = cellTone::text;
    };

    // A cell worked out when asked for.
    struct shownCell {
        QString text;
        cellTone tone = cellTone::text;
    };

    explicit cellGrid(std::vector<int> widths);
    std::vector<int> widths;
    std::vector<QString> header;
    // The header texts of the columns past header, when set.
    std::function<QString(size_t col)> headerOf;
    std::vector<cellTone> headerTones;      // one per column; disabled when missing
    std::vector<bool> headerLeading;        // leading-aligned header cells; centred when missing
    QString note;                           // shown under the separator when not empty
    std::vector<QString> texts;             // the cells' texts, each stored once
    std::vector<cell> cells;                // row-major, widths.size() per row
    // When set, the data rows' cells come from here, only those painted or asked for, instead of
    // cells and texts; sourceRows is then their number.
    std::function<shownCell(uint32_t row, size_t col)> cellOf;
    size_t sourceRows = 0;
    std::vector<uint32_t> order;            // the rows shown, as data rows, top to bottom
    std::vector<bool> tappable;             // columns whose row cells can be tapped
    std::function<void(int col)> onHeaderTap;
    std::function<void(uint32_t row, int col)> onCellTap;

    // Shows every data row in order.
    void showAllRows();
    // Size, and repaint after the content changed.
    void refresh();
    // The rectangle of a cell: the header for row -1, else the shown row at that position.
    QRect cellRect(int shownRow, int col) const;
    // The cell under a point: (-1, col) for the header; false off the cells.
    bool cellAt(QPoint p, int* shownRow, int* col) const;
    // The text shown in a cell, for tests.
    QString textAt(int shownRow, int col) const;
    cellTone toneAt(int shownRow, int col) const;
    int rowsTop() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    std::vector<int> lefts;  // each column's x
    int spacing;
    int noteHeight() const;
    QString headerText(size_t col) const;
    shownCell dataCell(uint32_t row, size_t col) const;
    int pressRow = -2, pressCol = -1;
    bool tapAt(QPoint p, int* row, int* col) const;
};

// A word-wrapped label whose minimum height follows its width, so the layouts above it, which know
// nothing of heights for widths, never cut it.
class wrapLabel : public QLabel {
public:
    explicit wrapLabel(const QString& text);
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;
};

// The lines of a submission's test outcomes in the point dialog.
std::vector<QWidget*> pointRows(const std::vector<testOutcome>& tests, const std::string& indent);

// The board tab of a contest: the standings of the document's result with the ranking's sort and filter,
// the problem details, the point dialog and the exports. It redraws itself whole when the document's
// problems, a statement or the result change, and on refreshBoard.
struct contestBoard : std::enable_shared_from_this<contestBoard> {
    guiApp* g = nullptr;
    std::shared_ptr<contestDocument> doc;
    // The tab's hand-backs, for the ranking's orders worked out on a job.
    std::shared_ptr<uiContext> ctx;
    QPointer<QWidget> boardHolder;  // its one child is the current board
    QPointer<QScrollArea> boardScroll;  // the board tab's content
    QPointer<QPushButton> exportBtn, copyBtn;  // shown in the tab's header
    int rankSortCol = 0;  // 0 ranking order, 2..P+1 a problem column, P+2 the total
    bool rankSortDesc = false;
    std::string rankFilter;  // trimmed and lower-cased
    // The board's data of the document's contest and result worked out where they were read, off the
    // GUI thread; the first board takes it instead of working it out again.
    std::shared_ptr<const boardData> firstBoard;

    // While the document's tab is open.
    bool alive() const;
    void refreshBoard();
    QWidget* buildBoard();
    // The ranking table over the standings rows; only its rows re-render on a filter or a sort.
    QWidget* rankingTable(const std::shared_ptr<const boardData>& data);
    // One problem's detail block, for the result's problem column, with its matrices over the rows'
    // players; cap keeps a text block within the visible width.
    QWidget* problemDetail(const std::shared_ptr<const boardData>& data, size_t column, const contestProblem& problem,
                           const std::function<void(QWidget*)>& cap);
    void showPointDetail(const std::string& player, const std::string& problem);
    void showExportMenu();
    void exportHTML();
    void exportCSV();
    void exportMarkdown();
    void copyRanking();
};

// The board over the document, drawn at once; first is the board's data when worked out already.
std::shared_ptr<contestBoard> newContestBoard(guiApp* g, std::shared_ptr<contestDocument> doc,
                                              std::shared_ptr<uiContext> ctx,
                                              std::shared_ptr<const boardData> first = nullptr);

}  // namespace mrw
