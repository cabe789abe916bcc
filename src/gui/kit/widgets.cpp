/*
 * Builds the labels, buttons, layouts, splitters and rows that windows are put together from.
 * Mostly a free function makes a Qt widget, sets it up and returns it without a parent, so the
 * caller has to put it into a layout or give it a parent. Looks that depend on state go through
 * dynamic properties such as "importance" and "invalid": the property is set first, then the
 * widget is polished again so that the style sheet sees the new value. Subclasses appear where
 * text has to be cut or broken to the width, or where children are placed by hand in
 * resizeEvent().
 */
#include "gui/kit/widgets.hpp"

#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTextLayout>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/i18n.hpp"
#include "base/text.hpp"
#include "gui/kit/theme.hpp"
#include "judging/history.hpp"

namespace mrw {

namespace {

// These strings are the stored form of a level in the "importance" property, and importanceOf()
// reads them back. A level added here needs its line there too, or it reads back as medium.
const char* importanceName(importance level) {
    switch (level) {
        case importance::low: return "low";
        case importance::high: return "high";
        case importance::danger: return "danger";
        case importance::warning: return "warning";
        case importance::success: return "success";
        default: return "medium";
    }
}

// Qt matches a style sheet's property selectors when a widget is polished, not when a dynamic
// property changes. Without this step a new property value would leave the old look in place.
void repolish(QWidget* w) {
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

QColor importanceColor(importance level) {
    switch (level) {
        case importance::low: return themeColor("disabled");
        case importance::high: return themeColor("primary");
        case importance::danger: return themeColor("error");
        case importance::warning: return themeColor("warning");
        case importance::success: return themeColor("success");
        default: return themeColor("foreground");
    }
}

// Plain text is set explicitly because a QLabel otherwise guesses the format, and a text holding
// something like "<b>" would be taken as markup instead of being shown as written.
QLabel* label(const std::string& text) {
    auto* l = new QLabel(qstr(text));
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The largest minimum size over the items, visible ones only when asked.
QSize largestMinimum(const QList<QLayoutItem*>& items, bool visibleOnly) {
    QSize s(0, 0);
    for (QLayoutItem* it : items) {
        // isHidden() is not the opposite of isVisible(): a child of a window that has not been
        // shown yet is not visible, but not hidden either, so it still counts while the window is
        // being measured.
        if (visibleOnly && it->widget() && it->widget()->isHidden()) continue;
        s = s.expandedTo(it->minimumSize());
    }
    return s;
}

// Places an item exactly, below its minimum size too, as the kit's layouts promise.
void placeItem(QLayoutItem* it, const QRect& r) {
    // A widget is placed directly because its layout item would pass over a hidden one; here a
    // hidden widget gets its place too. Nested layouts and spacers have no widget and go through
    // the item.
    if (QWidget* w = it->widget()) w->setGeometry(r);
    else it->setGeometry(r);
}

// A widget's effective minimum: its own minimum size where set, else its hint.
QSize effectiveMinimum(const QWidget* w) {
    QSize m = w->minimumSize(), h = w->minimumSizeHint();
    // Width and height are decided separately. A widget without a hint reports -1, which the
    // std::max turns into 0.
    return {m.width() > 0 ? m.width() : std::max(0, h.width()), m.height() > 0 ? m.height() : std::max(0, h.height())};
}

// Qt empties a layout by calling takeAt() until it returns null, so an index out of range must
// give null. The caller owns the item it gets.
QLayoutItem* takeItem(QList<QLayoutItem*>& items, int i) {
    return i >= 0 && i < items.size() ? items.takeAt(i) : nullptr;
}

QWidget* holder(QLayout* layout, QWidget* object) {
    auto* w = new QWidget;
    w->setLayout(layout);
    // The layout already belongs to w here, so adding object also makes it a child of w. A null
    // object gives an empty holder.
    if (object) layout->addWidget(object);
    return w;
}

}  // namespace

QString qstr(const std::string& s) { return QString::fromStdString(s); }
QString trq(const char* text) { return qstr(tr(text)); }

void setImportance(QWidget* w, importance level) {
    w->setProperty("importance", importanceName(level));
    repolish(w);
}

importance importanceOf(const QWidget* w) {
    QString v = w->property("importance").toString();
    if (v == "low") return importance::low;
    if (v == "high") return importance::high;
    if (v == "danger") return importance::danger;
    if (v == "warning") return importance::warning;
    if (v == "success") return importance::success;
    // A widget whose property was never set also reads as medium, so this result does not prove
    // that setImportance() was called.
    return importance::medium;
}

void setEntryError(QWidget* entry, const std::string& message) {
    // An empty message clears the error: "invalid" turns false and the tool tip is emptied. The
    // tool tip is overwritten in both cases, so an entry used with this function cannot keep a
    // tool tip of its own.
    entry->setProperty("invalid", !message.empty());
    entry->setToolTip(qstr(message));
    repolish(entry);
}

bool entryHasError(const QWidget* entry) { return entry->property("invalid").toBool(); }

QLabel* caption(const std::string& text) {
    QLabel* l = label(text);
    l->setFont(themeFont(themeSize("helperText")));
    l->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    setImportance(l, importance::low);
    return l;
}

QLabel* wrappedCaption(const std::string& text) {
    QLabel* l = caption(text);
    l->setWordWrap(true);
    return l;
}

namespace {

// A plain-text label laid out with its own text layout: lines break between words, and inside a word
// that is wider than a line; its height follows its width.
class breakingLabel : public QLabel {
public:
    explicit breakingLabel(const QString& text) : QLabel(text) {
        setTextFormat(Qt::PlainText);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The label's own word wrap stays off, as lay() does the breaking. This flag and
        // hasHeightForWidth() are what make a parent layout ask heightForWidth() for the height at
        // the width it gives.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        QMargins m = contentsMargins();
        QTextLayout layout;
        // The height is rounded up so that the last line is not cut: two lines of 15.2 take 30.4
        // and ask for 31, plus the margins.
        return int(std::ceil(lay(layout, w - m.left() - m.right()))) + m.top() + m.bottom();
    }
    QSize sizeHint() const override {
        QMargins m = contentsMargins();
        // Short text asks for its own width plus 1; longer text stops at 480 and grows downwards.
        // A text 1000 wide asks for 480 plus the margins, with the height its lines need at that
        // width.
        int w = std::min(fontMetrics().horizontalAdvance(shown()) + 1, 480) + m.left() + m.right();
        return {w, heightForWidth(w)};
    }
    QSize minimumSizeHint() const override {
        QMargins m = contentsMargins();
        // The width can go down to about four characters because words may break anywhere; the
        // height given here is only one line, the real one comes from heightForWidth().
        return {fontMetrics().averageCharWidth() * 4 + m.left() + m.right(), fontMetrics().height() + m.top() + m.bottom()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The active colours are used in an inactive window as well, so the text does not change
        // when the window loses focus; only disabling the label changes the group.
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
        QTextLayout layout;
        QRect r = contentsRect();
        lay(layout, r.width());
        layout.draw(&p, r.topLeft());
    }
    void changeEvent(QEvent* e) override {
        QLabel::changeEvent(e);
        if (e->type() == QEvent::FontChange) updateGeometry();
    }

private:
    QString shown() const {
        QString t = text();
        // QTextLayout does not start a new line at '\n' but does at the Unicode line separator, so
        // the newlines are exchanged before the text is laid out or measured.
        t.replace('\n', QChar::LineSeparator);
        return t;
    }
    // Lays the text out at the width; the height it takes.
    qreal lay(QTextLayout& layout, int width) const {
        layout.setText(shown());
        layout.setFont(font());
        QTextOption option(Qt::AlignLeading);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        qreal y = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set before the height is read, since it decides what the line
            // holds. At least 1 is used because a label narrower than its margins would pass zero
            // or less. Each line is then put below the ones before it.
            line.setLineWidth(std::max(1, width));
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        return y;
    }
};

}  // namespace

QLabel* breakingCaption(const std::string& text) {
    auto* l = new breakingLabel(qstr(text));
    l->setFont(themeFont(themeSize("helperText")));
    setImportance(l, importance::low);
    return l;
}

QLabel* hint(const std::string& text) {
    QLabel* l = label(text);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

QLabel* strong(const std::string& text) {
    QLabel* l = label(text);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

namespace {

// A selectable label that shows its text cut with an ellipsis at its width; the whole text stays in its
// tool tip.
class elidingLabel : public QLabel {
public:
    explicit elidingLabel(const QString& text) : full(text) {
        setTextFormat(Qt::PlainText);
        setToolTip(text);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The whole text is set for now because the final width is not known yet; the first resize
        // cuts it.
        QLabel::setText(text);
    }
    void setWhole(const QString& text) {
        full = text;
        setToolTip(text);
        QLabel::setText(fontMetrics().elidedText(full, Qt::ElideRight, width()));
        updateGeometry();
    }
    // With a minimum width of 0 and the Ignored policy, a long text cannot force its column wider;
    // it is cut instead.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(full) + 2, QLabel::sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        // The cut starts from full, not from the text on show, so widening the label brings back
        // characters that an earlier, narrower size removed.
        QLabel::setText(fontMetrics().elidedText(full, Qt::ElideRight, width()));
        QLabel::resizeEvent(e);
    }

private:
    QString full;
};

}  // namespace

QLabel* monoLabel(const std::string& text) {
    auto* l = new elidingLabel(qstr(text));
    l->setFont(monoFont());
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

void setLabelText(QLabel* l, const std::string& text) {
    if (!l) return;
    // QLabel::setText() is not virtual. Called on a monoLabel() it would change only the text on
    // show, and the next resize would bring the old text back from full. Labels that may come from
    // monoLabel() should therefore be changed through this function.
    if (auto* e = dynamic_cast<elidingLabel*>(l)) e->setWhole(qstr(text));
    else l->setText(qstr(text));
}

elidedLabel::elidedLabel(const QString& text, QWidget* parent) : QWidget(parent), full(text) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void elidedLabel::setText(const QString& text) {
    // An unchanged text ends here, so refreshing a row with the same name causes neither a new
    // layout pass nor a repaint.
    if (text == full) return;
    full = text;
    updateGeometry();
    QWidget::update();
}

QSize elidedLabel::sizeHint() const {
    QFontMetrics fm(font());
    return {fm.horizontalAdvance(full), fm.height()};
}

QSize elidedLabel::minimumSizeHint() const { return {0, QFontMetrics(font()).height()}; }

void elidedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The colour is looked up from the property at each paint, so setImportance(), which ends in
    // an update, is enough to recolour the text. The cut is made here too, so a resize needs no
    // handling of its own.
    p.setPen(importanceColor(importanceOf(this)));
    p.setFont(font());
    QString shown = QFontMetrics(font()).elidedText(full, Qt::ElideRight, width());
    p.drawText(rect(), Qt::AlignLeading | Qt::AlignVCenter, shown);
}

void elidedLabel::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange) updateGeometry();
    QWidget::changeEvent(e);
}

// insetLayout

insetLayout::insetLayout(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {
    setContentsMargins(0, 0, 0, 0);
}
// A layout owns its items, so they are deleted here. The widgets behind them are not; they belong
// to their parent widget.
insetLayout::~insetLayout() { qDeleteAll(items); }
void insetLayout::addItem(QLayoutItem* item) { items.append(item); }
int insetLayout::count() const { return int(items.size()); }
QLayoutItem* insetLayout::itemAt(int i) const { return i >= 0 && i < items.size() ? items[i] : nullptr; }
QLayoutItem* insetLayout::takeAt(int i) { return takeItem(items, i); }

QSize insetLayout::minimumSize() const {
    QSize m = largestMinimum(items, true);
    return {m.width() + int(left + right), m.height() + int(top + bottom)};
}

QSize insetLayout::sizeHint() const {
    QSize s(0, 0);
    for (QLayoutItem* it : items)
        if (!(it->widget() && it->widget()->isHidden())) s = s.expandedTo(it->sizeHint());
    // Items share one rectangle instead of standing in a row, so the largest one decides the size.
    // The hint is never below the minimum.
    return QSize(s.width() + int(left + right), s.height() + int(top + bottom)).expandedTo(minimumSize());
}

void insetLayout::setGeometry(const QRect& r) {
    QLayout::setGeometry(r);
    // The two sides are added before the fraction is dropped, the offset drops it alone: with 4.5
    // on the left and right, 9 is taken from the width and the item starts at 4. An area smaller
    // than the insets gives size 0, not a negative one.
    int w = std::max(0, r.width() - int(left + right)), h = std::max(0, r.height() - int(top + bottom));
    for (QLayoutItem* it : items) placeItem(it, QRect(r.x() + int(left), r.y() + int(top), w, h));
}

// vCenterLayout

vCenterLayout::vCenterLayout() { setContentsMargins(0, 0, 0, 0); }
vCenterLayout::~vCenterLayout() { qDeleteAll(items); }
void vCenterLayout::addItem(QLayoutItem* item) { items.append(item); }
int vCenterLayout::count() const { return int(items.size()); }
QLayoutItem* vCenterLayout::itemAt(int i) const { return i >= 0 && i < items.size() ? items[i] : nullptr; }
QLayoutItem* vCenterLayout::takeAt(int i) { return takeItem(items, i); }
// Hidden items count here, unlike in the other two layouts, so hiding the content does not make
// its place collapse.
QSize vCenterLayout::minimumSize() const { return largestMinimum(items, false); }
QSize vCenterLayout::sizeHint() const {
    QSize s = minimumSize();
    // Only the width follows the hint; the height stays the minimum, because setGeometry() gives
    // an item no more than that.
    for (QLayoutItem* it : items) s = s.expandedTo(QSize(it->sizeHint().width(), 0));
    return s;
}

void vCenterLayout::setGeometry(const QRect& r) {
    QLayout::setGeometry(r);
    for (QLayoutItem* it : items) {
        // The item gets its minimum height, or the area's if that is smaller, and the rest is
        // split above and below: a minimum of 24 in an area 40 high starts 8 down. The width is
        // always the full one.
        int h = std::min(it->minimumSize().height(), r.height());
        placeItem(it, QRect(r.x(), r.y() + (r.height() - h) / 2, r.width(), h));
    }
}

// maxWidthLayout

maxWidthLayout::maxWidthLayout(float m) : max(m) { setContentsMargins(0, 0, 0, 0); }
maxWidthLayout::~maxWidthLayout() { qDeleteAll(items); }
void maxWidthLayout::addItem(QLayoutItem* item) { items.append(item); }
int maxWidthLayout::count() const { return int(items.size()); }
QLayoutItem* maxWidthLayout::itemAt(int i) const { return i >= 0 && i < items.size() ? items[i] : nullptr; }
QLayoutItem* maxWidthLayout::takeAt(int i) { return takeItem(items, i); }

QSize maxWidthLayout::minimumSize() const {
    QSize m = largestMinimum(items, true);
    // The minimum is capped as well, so content that wants more than max cannot make the parent
    // wider than max.
    return {std::min(int(max), m.width()), m.height()};
}

QSize maxWidthLayout::sizeHint() const {
    QSize s = minimumSize();
    for (QLayoutItem* it : items)
        if (!(it->widget() && it->widget()->isHidden()))
            s = s.expandedTo(QSize(std::min(int(max), it->sizeHint().width()), 0));
    return s;
}

void maxWidthLayout::setGeometry(const QRect& r) {
    QLayout::setGeometry(r);
    // An area wider than max leaves equal room on both sides: max 600 in a width of 1000 puts the
    // item at x 200. The item stays at the top at its minimum height, and further height is left
    // empty.
    int w = std::min(int(max), r.width());
    for (QLayoutItem* it : items)
        placeItem(it, QRect(r.x() + (r.width() - w) / 2, r.y(), w, it->minimumSize().height()));
}

QWidget* inset(float left, float top, float right, float bottom, QWidget* object) {
    return holder(new insetLayout(left, top, right, bottom), object);
}

QWidget* vCenter(QWidget* object) { return holder(new vCenterLayout, object); }

QWidget* maxWidth(float max, QWidget* object) { return holder(new maxWidthLayout(max), object); }

fixedHeightWidget::fixedHeightWidget(float h, QWidget* c) : content(c), height(h) {
    // The content is used at once and so must not be null. There is no layout inside:
    // resizeEvent() places the content and the two size functions speak for it, so nothing else
    // passes its size on.
    c->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize fixedHeightWidget::sizeHint() const { return {content ? content->sizeHint().width() : 0, int(height)}; }
QSize fixedHeightWidget::minimumSizeHint() const {
    return {content ? effectiveMinimum(content).width() : 0, int(height)};
}

void fixedHeightWidget::resizeEvent(QResizeEvent*) {
    // QWidget::height() is the widget's present height, while plain height is the member with the
    // wanted one. If the widget is made taller, the content stays centred: 30 in 50 starts at 10.
    if (content) content->setGeometry(0, int((static_cast<float>(QWidget::height()) - height) / 2), width(), int(height));
}

QWidget* fixedHeight(float height, QWidget* object) { return new fixedHeightWidget(height, object); }

QWidget* spacerH(float height) {
    auto* w = new QWidget;
    w->setMinimumSize(0, int(height));
    w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    w->setFixedHeight(int(height));
    return w;
}

QFrame* separatorLine() {
    auto* f = new QFrame;
    f->setProperty("mrwSeparator", true);
    f->setFixedHeight(int(themeSize("separatorThickness")));
    f->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return f;
}

QWidget* buttonLine(std::initializer_list<QWidget*> buttons) {
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    for (QWidget* b : buttons) h->addWidget(b);
    // The stretch takes the spare width, so the buttons stay together at the leading edge.
    h->addStretch(1);
    return w;
}

fractionSplitter::fractionSplitter(Qt::Orientation orientation, double f) : QSplitter(orientation), fraction(f) {
    // Only a drag of the handle reports a move; sizes set in code do not.
    connect(this, &QSplitter::splitterMoved, this, [this] { moved = true; });
}

void fractionSplitter::resizeEvent(QResizeEvent* e) {
    QSplitter::resizeEvent(e);
    int length = orientation() == Qt::Horizontal ? width() : height();
    // Until the user drags the handle, each resize applies the fraction again; after a drag the
    // user's sizes are kept. With fewer than two panes there is nothing to share out yet.
    if (moved || length <= 0 || count() < 2) return;
    int lead = int(length * fraction);
    // The handle's width comes off the second pane: 800 at a fraction of 0.25 with a handle of 1
    // gives 200 and 599.
    setSizes({lead, std::max(0, length - lead - handleWidth())});
}

QSplitter* fractionSplit(Qt::Orientation orientation, double fraction, QWidget* leading, QWidget* trailing) {
    auto* s = new fractionSplitter(orientation, fraction);
    s->setChildrenCollapsible(false);
    s->setHandleWidth(1);
    s->addWidget(leading);
    s->addWidget(trailing);
    s->setStretchFactor(0, 0);
    // These factors matter once a drag has switched the fraction off: extra width or height then
    // goes to the trailing pane and the leading one keeps its size.
    s->setStretchFactor(1, 1);
    return s;
}

QSplitter* sidebarSplit(QWidget* leading, QWidget* trailing) {
    return fractionSplit(Qt::Horizontal, 0.24, leading, trailing);
}

fractionBar::fractionBar() {
    setRange(0, steps);
    setValue(0);
    setTextVisible(false);
    setFixedHeight(8);
    // The colours are written into the bar's own style sheet as they are now, so a bar made before
    // a change of theme keeps the earlier ones. The radius of 4 is half the height of 8, which
    // makes the ends round.
    setStyleSheet(QString("QProgressBar { border: none; border-radius: 4px; background: %1; }"
                          "QProgressBar::chunk { border-radius: 4px; background: %2; }")
                      .arg(themeColor("separator").name(), themeColor("primary").name()));
}

void fractionBar::setFraction(double f) {
    f = std::clamp(f, 0.0, 1.0);
    // The 0.5 rounds to the nearest step, so fraction() gives back the value of that step and not
    // exactly the f passed in.
    setValue(static_cast<int>(f * steps + 0.5));
}

void fractionBar::advance(double f) {
    f = std::clamp(f, 0.0, 1.0);
    int v = static_cast<int>(f * steps + 0.5);
    // Progress that arrives late or out of order cannot move the bar back: advance(0.4) after 0.6
    // changes nothing. Starting again from a lower value needs setFraction().
    if (v > value()) setValue(v);
}

double fractionBar::fraction() const { return static_cast<double>(value()) / steps; }

fractionBar* newFractionBar() { return new fractionBar; }

plainViewer::plainViewer(bool mono) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Breaking inside words keeps a long path or token within the width, so no sideways scrolling
    // is needed to read it.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    if (mono) setFont(monoFont());
}

// Only the text that capText() returns is kept, so text() gives back that text and not the one
// passed in.
void plainViewer::setText(const std::string& text, size_t cap) { setPlainText(qstr(capText(text, cap))); }

std::string plainViewer::text() const { return toPlainText().toStdString(); }

QSize plainViewer::sizeHint() const { return {320, 200}; }

plainViewer* newPlainViewer(bool mono) { return new plainViewer(mono); }

QFormLayout* sheetForm() {
    auto* form = new QFormLayout;
    form->setContentsMargins(0, 8, 0, 0);
    form->setLabelAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setVerticalSpacing(10);
    return form;
}

std::string trimmed(const QLineEdit* entry) { return entry ? trimSpace(entry->text().toStdString()) : std::string(); }

QWidget* section(const std::string& title) {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(int(themeSize("padding")));
    QLabel* l = label(title);
    l->setFont(themeFont(themeSize("mrwSection"), true));
    l->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    v->addWidget(l);
    v->addWidget(spacerH(4));
    return w;
}

QWidget* field(const std::string& labelText, QWidget* object) {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(int(themeSize("padding")));
    v->addWidget(caption(labelText));
    v->addWidget(object);
    return w;
}

QWidget* infoRow(const std::string& labelText, QWidget* object) {
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(int(themeSize("padding")));
    QLabel* l = caption(labelText);
    // A fixed label width makes the values of rows placed below each other start at the same x.
    l->setFixedWidth(72);
    h->addWidget(l, 0, Qt::AlignVCenter);
    h->addWidget(object, 1);
    return w;
}

namespace {

QColor iconColorFor(importance level) {
    switch (level) {
        case importance::high:
        case importance::danger:
        case importance::warning:
        case importance::success: return QColor(255, 255, 255);
        default: return themeColor("foreground");
    }
}

template <class B>
B* withAction(B* b, std::function<void()> action) {
    // The button is also the context of the connection, so the action goes away with it. An empty
    // action is accepted and a click then does nothing.
    QObject::connect(b, &QAbstractButton::clicked, b, [action = std::move(action)] {
        if (action) action();
    });
    return b;
}

}  // namespace

void setButtonImportance(QAbstractButton* b, importance level) {
    setImportance(b, level);
    QString icon = b->property("mrwIcon").toString();
    // An icon is drawn in one fixed colour, so a new level needs it drawn again. The name kept in
    // "mrwIcon" makes that possible, which is why the button makers set it before they call this
    // function; a button without it keeps its icon.
    if (!icon.isEmpty()) b->setIcon(themeIcon(icon, iconColorFor(level)));
}

QString buttonText(const std::string& text) {
    QString t = qstr(text);
    // Qt reads a single & in a button's text as the mark of a shortcut key and hides it. "Run &
    // test" becomes "Run && test" and is shown with one &.
    t.replace(QLatin1Char('&'), QLatin1String("&&"));
    return t;
}

QPushButton* actionButton(const std::string& text, const QString& icon, importance level,
                          std::function<void()> action) {
    auto* b = new QPushButton(buttonText(text));
    b->setProperty("mrwIcon", icon);
    b->setIconSize(QSize(16, 16));
    b->setCursor(Qt::PointingHandCursor);
    setButtonImportance(b, level);
    return withAction(b, std::move(action));
}

QToolButton* iconButton(const QString& icon, const std::string& tip, importance level, std::function<void()> action) {
    auto* b = new QToolButton;
    b->setProperty("mrwIcon", icon);
    b->setIconSize(QSize(18, 18));
    b->setToolTip(qstr(tip));
    b->setCursor(Qt::PointingHandCursor);
    setButtonImportance(b, level);
    return withAction(b, std::move(action));
}

QPushButton* deleteButton(const std::string& text, std::function<void()> action) {
    QPushButton* b = actionButton(text, "delete", importance::medium, std::move(action));
    if (!text.empty()) b->setProperty("align", "leading");
    // actionButton() has already polished the button, before "align" was set, so it must be
    // polished once more for the alignment to count.
    repolish(b);
    return b;
}

QToolButton* deleteIconButton(std::function<void()> action) {
    QToolButton* b = iconButton("delete", "", importance::low, std::move(action));
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

QPushButton* navButton(const std::string& text, const QString& icon, std::function<void()> action) {
    QPushButton* b = actionButton(text, icon, importance::low, std::move(action));
    b->setProperty("align", "leading");
    repolish(b);
    return b;
}

QPushButton* startAction(const std::string& text, const QString& icon, std::function<void()> action) {
    return navButton(text, icon, std::move(action));
}

std::string prettyPath(const std::string& path) {
    const char* h = getenv("HOME");
    if (!h || !*h) return path;
    std::string home = h;
    if (path == home) return "~";
    // The character after the home path must be a slash. With HOME at /home/user, /home/user/a
    // becomes ~/a, while /home/username/a only shares the beginning and stays whole.
    if (path.size() > home.size() && path.compare(0, home.size(), home) == 0 && path[home.size()] == '/')
        return "~" + path.substr(home.size());
    return path;
}

verdictBadge::verdictBadge() : color(verdictToneFor("", false)), textColor(verdictTextColorFor(false)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void verdictBadge::set(const std::string& code) {
    txt = code.empty() ? "--" : qstr(code);
    bool dark = themeIsDark();
    color = verdictToneFor(code, dark);
    textColor = verdictTextColorFor(dark);
    QWidget::update();
}

namespace {

void paintBadge(QPainter& p, const QRectF& r, const QColor& color, const QColor& textColor, const QString& text) {
    // The painter may belong to a caller that goes on drawing, so its pen, brush, font and hints
    // are saved here and put back at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(r, 6, 6);
    p.setPen(textColor);
    p.setFont(themeFont(12, true));
    p.drawText(r, Qt::AlignCenter, text);
    p.restore();
}

}  // namespace

void drawVerdictBadge(QPainter& p, const QRectF& r, const std::string& code, bool dark) {
    paintBadge(p, r, verdictToneFor(code, dark), verdictTextColorFor(dark), code.empty() ? QString("--") : qstr(code));
}

int verdictBadgeWidth(const std::string& code) {
    QFontMetrics fm(themeFont(12, true));
    return std::max(54, fm.horizontalAdvance(code.empty() ? QString("--") : qstr(code)) + 14);
}

void verdictBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintBadge(p, QRectF(rect()), color, textColor, txt);
}

verdictBadge* newVerdictBadge() { return new verdictBadge; }

namespace {

// Painted by hand: a filled background would take the role of the tree's viewport (the entry colour)
// and never show a colour set on the bar's palette.
class accentBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), themeColor("primary")); }
};

}  // namespace

projectRow::projectRow(std::function<void()> removeFn) : removeAction(std::move(removeFn)) {
    name = new elidedLabel({}, this);
    QFont f = name->font();
    f.setBold(true);
    name->setFont(f);
    accent = new accentBar(this);
    accent->hide();
    remove = deleteIconButton([this] {
        if (removeAction) removeAction();
    });
    remove->setParent(this);
    // The button stays hidden until update() marks the row as selected, so only a selected row
    // offers removal.
    remove->hide();
    setMinimumHeight(name->minimumSizeHint().height());
}

void projectRow::update(const std::string& text, bool sel, bool missing) {
    selected = sel;
    name->setText(qstr(text));
    // Polishing again is the costly part of a redraw; an unchanged level skips it.
    importance level = missing ? importance::low : sel ? importance::high : importance::medium;
    // The raw property is compared, not importanceOf(): on a new row that would already read as
    // medium, and the first medium level would never be set.
    if (name->property("importance").toString() != importanceName(level)) setImportance(name, level);
    accent->setVisible(sel);
    remove->setVisible(sel);
    // Named with its class because this class's own update() hides the one that asks for a
    // repaint.
    QWidget::update();
}

QSize projectRow::minimumSizeHint() const { return {180, name->minimumSizeHint().height()}; }
QSize projectRow::sizeHint() const { return {180, std::max(30, name->minimumSizeHint().height())}; }

void projectRow::resizeEvent(QResizeEvent*) {
    int W = width(), H = height();
    accent->setGeometry(0, 0, 2, H);
    int nh = name->minimumSizeHint().height();
    // In a row 200 wide the name takes 10 to 160 and the button 164 to 192. The button's room is
    // kept free even while it is hidden, so the name is not cut differently when the selection
    // changes.
    name->setGeometry(10, std::max(0, (H - nh) / 2), std::max(20, W - 50), nh);
    remove->setGeometry(W - 36, (H - 28) / 2, 28, 28);
}

projectRow* newProjectRow(std::function<void()> remove) { return new projectRow(std::move(remove)); }

}  // namespace mrw
