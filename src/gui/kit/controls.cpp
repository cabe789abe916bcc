/*
 * Makes the labels, form rows and buttons that the screens are put together from. A widget's
 * importance is kept on the widget itself, as a named property: setImportance writes it and has
 * the style applied again, and elidedLabel reads it back on each paint. Buttons come from
 * actionButton or iconButton, which also store the icon's name so that the icon can be recoloured
 * with the level. The labels that cut their text keep the whole of it apart from what they show.
 * The widgets are created without a parent, so the caller must place them in a layout or delete
 * them.
 */
#include "gui/kit/controls.hpp"

#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTextLayout>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/i18n.hpp"
#include "base/text.hpp"
#include "gui/kit/layouts.hpp"
#include "gui/kit/theme.hpp"

namespace mrw {

namespace {

// A style sheet rule that matches on a property is not evaluated again when the property changes,
// so the style is taken off and put on again. A widget not polished yet is skipped: its first
// polish will see the property as it is by then.
void repolish(QWidget* w) {
    if (!w->testAttribute(Qt::WA_WState_Polished)) return;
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

QLabel* label(const std::string& text) {
    auto* l = new QLabel(qstr(text));
    // Without this QLabel guesses the format, and text that looks like markup, such as "<b>x</b>",
    // would lose its tags instead of showing as written.
    l->setTextFormat(Qt::PlainText);
    return l;
}

}  // namespace

// These names are what importanceOf reads back. A level added to one function but not to the other
// comes back as medium.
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
    // A widget that was never given a level has an empty property and ends here too.
    return importance::medium;
}

// An empty message clears both the error mark and the tool tip, so one call serves for setting and
// for clearing.
void setEntryError(QWidget* entry, const std::string& message) {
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
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // The text gets the width less the margins, and a fractional height is rounded up so the last
    // line is not cut: three lines of 14.5 make 43.5, hence 44 plus the margins.
    int heightForWidth(int w) const override {
        QMargins m = contentsMargins();
        QTextLayout layout;
        return int(std::ceil(lay(layout, w - m.left() - m.right()))) + m.top() + m.bottom();
    }
    // Prefers one line up to a width of 480, then wraps. Text 300 wide asks for 301; text 900 wide
    // asks for 480 and the height of its wrapped lines, margins added in both cases.
    QSize sizeHint() const override {
        QMargins m = contentsMargins();
        int w = std::min(fontMetrics().horizontalAdvance(shown()) + 1, 480) + m.left() + m.right();
        return {w, heightForWidth(w)};
    }
    // Four average characters wide and one line high, so that a long word does not keep a narrow
    // layout from shrinking.
    QSize minimumSizeHint() const override {
        QMargins m = contentsMargins();
        return {fontMetrics().averageCharWidth() * 4 + m.left() + m.right(), fontMetrics().height() + m.top() + m.bottom()};
    }

protected:
    // Paints through the same lay call that measured the height, so the breaks on screen agree
    // with the space reserved. QLabel's own painting is not used, so an alignment set on the label
    // has no effect.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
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
        // A text layout does not break at a newline character; it needs the line separator
        // instead.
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
            // A label narrower than its margins would pass zero or less; each line gets at least
            // one pixel.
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
        // With the width ignored, a long text does not widen the layout; the label takes what it
        // is given and cuts the text to fit.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QLabel::setText(text);
    }
    // New text must come in here. QLabel's setText would leave the old text in full, and the next
    // resize would bring it back.
    void setWhole(const QString& text) {
        full = text;
        setToolTip(text);
        QLabel::setText(fontMetrics().elidedText(full, Qt::ElideRight, width()));
        updateGeometry();
    }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(full) + 2, QLabel::sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        // Cuts the whole text, not the one on show, so the lost characters return when the label
        // grows.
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
    // QLabel's setText is not virtual, so a call through the base pointer would pass by setWhole;
    // the cast finds the labels that need it.
    if (auto* e = dynamic_cast<elidingLabel*>(l)) e->setWhole(qstr(text));
    else l->setText(qstr(text));
}

elidedLabel::elidedLabel(const QString& text, QWidget* parent) : QWidget(parent), full(text) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void elidedLabel::setText(const QString& text) {
    // The same text again costs neither a new layout nor a repaint, which helps a status line that
    // is set often.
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
    // The colour is looked up at each paint, so after setImportance a repaint is enough to show
    // the new level.
    p.setPen(importanceColor(importanceOf(this)));
    p.setFont(font());
    QString shown = QFontMetrics(font()).elidedText(full, Qt::ElideRight, width());
    p.drawText(rect(), Qt::AlignLeading | Qt::AlignVCenter, shown);
}

void elidedLabel::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange) updateGeometry();
    QWidget::changeEvent(e);
}

QFormLayout* sheetForm() {
    auto* form = new QFormLayout;
    form->setContentsMargins(0, 8, 0, 0);
    form->setLabelAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setVerticalSpacing(10);
    return form;
}

// A null entry reads as an empty string, so a callback that outlives its field can treat it as
// left blank.
std::string trimmed(const QLineEdit* entry) { return entry ? trimSpace(entry->text().toStdString()) : std::string(); }

QWidget* section(const std::string& title) {
    QLabel* l = label(title);
    l->setFont(themeFont(themeSize("mrwSection"), true));
    l->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    auto* w = new QWidget;
    column(w, int(themeSize("padding")), {l, spacerH(4)});
    return w;
}

QWidget* field(const std::string& labelText, QWidget* object) {
    auto* w = new QWidget;
    column(w, int(themeSize("padding")), {caption(labelText), object});
    return w;
}

QWidget* infoRow(const std::string& labelText, QWidget* object) {
    QLabel* l = caption(labelText);
    // The fixed width lines up the values of rows stacked under each other; the object takes all
    // the remaining width.
    l->setFixedWidth(72);
    auto* w = new QWidget;
    row(w, int(themeSize("padding")), {{l, 0, Qt::AlignVCenter}, {object, 1}});
    return w;
}

namespace {

// Differs from importanceColor: four levels take white in any theme, and low shares the foreground
// colour with medium instead of the disabled one.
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
    // The button is the connection's context, so the action goes away with it. An empty action is
    // allowed and makes the click do nothing.
    QObject::connect(b, &QAbstractButton::clicked, b, [action = std::move(action)] {
        if (action) action();
    });
    return b;
}

}  // namespace

// A button with an icon needs this rather than setImportance alone, which would leave the icon in
// the colour of the old level.
void setButtonImportance(QAbstractButton* b, importance level) {
    setImportance(b, level);
    QString icon = b->property("mrwIcon").toString();
    if (!icon.isEmpty()) b->setIcon(themeIconAhead(icon, iconColorFor(level), b->iconSize()));
}

// Button text treats a single ampersand as the mark of a shortcut key; doubled, it shows as one,
// so "R&D" becomes "R&&D" and reads "R&D".
QString buttonText(const std::string& text) {
    QString t = qstr(text);
    t.replace(QLatin1Char('&'), QLatin1String("&&"));
    return t;
}

QPushButton* actionButton(const std::string& text, const QString& icon, importance level,
                          std::function<void()> action) {
    auto* b = new QPushButton(buttonText(text));
    // The icon's name and size go first, because setButtonImportance reads both to draw the icon.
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
    // The alignment is set after the button already went through setImportance, so the style has
    // to be applied once more. The same holds in navButton.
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

// Shortens only at a folder boundary. With a home of /home/ann, /home/ann/a.cpp becomes ~/a.cpp,
// while /home/anna/a.cpp stays whole because the character after the prefix is not a slash. An
// unset or empty HOME leaves the path as it is.
std::string prettyPath(const std::string& path) {
    const char* h = getenv("HOME");
    if (!h || !*h) return path;
    std::string home = h;
    if (path == home) return "~";
    if (path.size() > home.size() && path.compare(0, home.size(), home) == 0 && path[home.size()] == '/')
        return "~" + path.substr(home.size());
    return path;
}

}  // namespace mrw
