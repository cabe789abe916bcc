/*
 * Builds plain container widgets around the row and column layout helpers, swaps the content of
 * such a container, and shortens text or reports it as an error.
 */
#include "gui/contests/forms.hpp"

#include <QFormLayout>
#include <QVBoxLayout>
#include <QWidget>

#include "base/error.hpp"
#include "base/text.hpp"
#include "gui/kit/gui.hpp"

namespace mrw {

QWidget* rowOf(std::initializer_list<lineItem> items, int spacing) {
    auto* w = new QWidget;
    row(w, spacing, items);
    return w;
}

QWidget* columnOf(std::initializer_list<lineItem> items, int spacing) {
    auto* w = new QWidget;
    column(w, spacing, items);
    return w;
}

QWidget* formContent(QFormLayout* form, QWidget* under) {
    auto* w = new QWidget;
    QVBoxLayout* v = column(w, styleSpacing, {form});
    if (under) v->addWidget(under);
    // The stretch takes the spare height, so the form stays at the top.
    v->addStretch(1);
    return w;
}

// The holder must already have a layout. Deletion is deferred because a removed widget may still
// be handling the signal that led here; hiding it avoids a leftover until then.
void replaceContent(QWidget* holder, QWidget* child) {
    QLayout* l = holder->layout();
    while (QLayoutItem* item = l->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (child) l->addWidget(child);
}

std::string shorten(const std::string& text, size_t limit) {
    if (runeCount(text) <= limit) return text;
    if (limit == 0) return "";
    size_t pos = 0;
    // With limit 4, "abcdef" passes three code points and gives "abc…"; limit 1 gives just "…".
    for (size_t n = 0; n + 1 < limit; ++n) {
        size_t len = 0;
        decodeRune(text, pos, &len);
        pos += len;
    }
    return text.substr(0, pos) + "…";
}

void showFailure(guiApp* g, const std::string& text) {
    if (!g) return;
    Error e{text};
    showError(g, &e);
}

}  // namespace mrw
