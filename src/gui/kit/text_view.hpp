#pragma once
// A read-only view of a plain text of megabytes (a wrong answer's outputs, a counterexample): the text
// is broken into rows at the view's width in one pass over its bytes, and only the rows in sight are
// drawn, so showing it costs milliseconds where a text document would take seconds. Selectable with
// the mouse, copyable, and scrolled by rows.
#include <QAbstractScrollArea>
#include <QHash>
#include <cstddef>
#include <string>
#include <vector>

namespace mrw {

class textView : public QAbstractScrollArea {
public:
    explicit textView(QWidget* parent = nullptr);
    // Shows the text cut to cap bytes on a character boundary, the cut marked; the selection goes.
    void setText(const std::string& text, size_t cap);
    void setText(const std::string& text);
    const std::string& text() const { return txt; }
    std::string selectedText() const;
    void selectAll();
    void copy() const;
    // The rows the text takes at the current width.
    size_t rowCount();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    std::string txt;
    std::vector<size_t> rows;  // the byte offset at which each row starts
    int laidOutWidth = -1;     // the width the rows were made for; -1 when they must be made again
    size_t anchor = 0, caret = 0;
    qreal asciiAdvance = 0;
    QHash<char32_t, qreal> advances;

    void layoutRows();
    void ensureRows();
    void updateScrollBar();
    qreal advanceOf(char32_t cp);
    // The byte range of a row, without its line break.
    std::pair<size_t, size_t> rowRange(size_t row) const;
    size_t offsetAt(const QPoint& pos);
    int lineHeight() const;
};

textView* newTextView();

}  // namespace mrw
