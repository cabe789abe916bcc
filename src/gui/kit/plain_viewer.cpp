/*
 * Sets up a QPlainTextEdit for reading and selecting only, and cuts a text to its byte cap before
 * the widget has to lay it out.
 */
#include "gui/kit/plain_viewer.hpp"

#include "gui/kit/controls.hpp"
#include "gui/kit/theme.hpp"
#include "judging/history.hpp"

namespace mrw {

plainViewer::plainViewer(bool mono) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A word wider than the view is broken inside, so long unbroken output needs no sideways
    // scrolling.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    if (mono) setFont(monoFont());
}

void plainViewer::setText(const std::string& text, size_t cap) { setPlainText(qstr(capText(text, cap))); }

std::string plainViewer::text() const { return toPlainText().toStdString(); }

QSize plainViewer::sizeHint() const { return {320, 200}; }

plainViewer* newPlainViewer(bool mono) { return new plainViewer(mono); }

}  // namespace mrw
