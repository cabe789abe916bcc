#include "gui/contests/forms.hpp"

#include <QBoxLayout>
#include <QFormLayout>
#include <QWidget>

#include "base/text.hpp"

namespace mrw {

namespace {

QWidget* boxOf(QBoxLayout::Direction direction, std::initializer_list<QWidget*> items, int spacing) {
    auto* w = new QWidget;
    auto* box = new QBoxLayout(direction, w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    for (QWidget* item : items) box->addWidget(item);
    return w;
}

}  // namespace

QWidget* rowOf(std::initializer_list<QWidget*> items, int spacing) {
    return boxOf(QBoxLayout::LeftToRight, items, spacing);
}

QWidget* columnOf(std::initializer_list<QWidget*> items, int spacing) {
    return boxOf(QBoxLayout::TopToBottom, items, spacing);
}

QWidget* formContent(QFormLayout* form, QWidget* under) {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->addLayout(form);
    if (under) v->addWidget(under);
    v->addStretch(1);
    return w;
}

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
    for (size_t n = 0; n + 1 < limit; ++n) {
        size_t len = 0;
        decodeRune(text, pos, &len);
        pos += len;
    }
    return text.substr(0, pos) + "…";
}

}  // namespace mrw
