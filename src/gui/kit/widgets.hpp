#pragma once
// The widget kit: label shorthands, margin and width layouts, the verdict badge, the sidebar's
// project row and the buttons every page uses, so all pages share one look.
#include <QLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QSplitter>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>

class QFormLayout;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QToolButton;
class QAbstractButton;
class QFrame;

namespace mrw {

// Importance levels of labels and buttons, styled by the theme's style sheet.
enum class importance { low, medium, high, danger, warning, success };
void setImportance(QWidget* w, importance level);
importance importanceOf(const QWidget* w);

QString qstr(const std::string& s);
QString trq(const char* text);

// The inline error state of an entry that validates: a red border and the message as its tip; an
// empty message clears it. Typing is never blocked.
void setEntryError(QWidget* entry, const std::string& message);
bool entryHasError(const QWidget* entry);

QLabel* caption(const std::string& text);
QLabel* wrappedCaption(const std::string& text);
// A caption wrapped at its width that breaks inside a word too long for a line, so no text runs past
// its right edge.
QLabel* breakingCaption(const std::string& text);
QLabel* hint(const std::string& text);
QLabel* strong(const std::string& text);
QLabel* monoLabel(const std::string& text);
// Sets a label's text; a monospace label keeps the whole text, cut anew to its width, in its tool tip.
void setLabelText(QLabel* label, const std::string& text);

// A label that cuts its text with an ellipsis at its width.
class elidedLabel : public QWidget {
public:
    explicit elidedLabel(const QString& text = {}, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return full; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    QString full;
};

// Four fixed margins round each child; an area smaller than the margins gives the child 0 by 0.
class insetLayout : public QLayout {
public:
    insetLayout(float left, float top, float right, float bottom);
    ~insetLayout() override;
    float left, top, right, bottom;
    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int i) const override;
    QLayoutItem* takeAt(int i) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& r) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }

private:
    QList<QLayoutItem*> items;
};

// Full width, own minimum height, centred vertically.
class vCenterLayout : public QLayout {
public:
    vCenterLayout();
    ~vCenterLayout() override;
    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int i) const override;
    QLayoutItem* takeAt(int i) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& r) override;

private:
    QList<QLayoutItem*> items;
};

// A column at most max wide, centred horizontally, aligned to the top, as high as its minimum.
class maxWidthLayout : public QLayout {
public:
    explicit maxWidthLayout(float max);
    ~maxWidthLayout() override;
    float max;
    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int i) const override;
    QLayoutItem* takeAt(int i) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& r) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    QList<QLayoutItem*> items;
};

QWidget* inset(float left, float top, float right, float bottom, QWidget* object);
QWidget* vCenter(QWidget* object);
QWidget* maxWidth(float max, QWidget* object);

// A widget exactly height high; the content spans its width and sits in the middle.
class fixedHeightWidget : public QWidget {
public:
    fixedHeightWidget(float height, QWidget* content);
    QPointer<QWidget> content;
    float height;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;
};
QWidget* fixedHeight(float height, QWidget* object);

QWidget* spacerH(float height);
QFrame* separatorLine();
// Buttons side by side at their own widths, the rest of the line left empty.
QWidget* buttonLine(std::initializer_list<QWidget*> buttons);
// A split whose divider stands at a fraction of its length at every size, until the user drags it;
// from then on it stays where it was put.
class fractionSplitter : public QSplitter {
public:
    fractionSplitter(Qt::Orientation orientation, double fraction);
    double fraction;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    bool moved = false;
};
// Leading and trailing side by side (or above each other), the leading one taking the fraction.
QSplitter* fractionSplit(Qt::Orientation orientation, double fraction, QWidget* leading, QWidget* trailing);
// A horizontal split with the divider at 0.24 of the width.
QSplitter* sidebarSplit(QWidget* leading, QWidget* trailing);

// A progress bar of a fraction from 0 to 1, in 1000 steps, drawn as a thin themed track.
class fractionBar : public QProgressBar {
public:
    static constexpr int steps = 1000;
    fractionBar();
    // Sets the bar, back or forward; values outside 0..1 are clamped.
    void setFraction(double f);
    // Moves the bar forward only: reports that arrive out of order never pull it back.
    void advance(double f);
    double fraction() const;
};
fractionBar* newFractionBar();

// Texts longer than this are cut, on a character boundary, before a viewer shows them.
inline constexpr size_t viewerTextCap = size_t{4} << 20;
// A read-only, selectable plain-text view for texts of any size: judge details, outputs, logs.
class plainViewer : public QPlainTextEdit {
public:
    explicit plainViewer(bool mono = false);
    // Shows the text cut to cap bytes, the cut marked.
    void setText(const std::string& text, size_t cap = viewerTextCap);
    std::string text() const;
    QSize sizeHint() const override;
};
plainViewer* newPlainViewer(bool mono = false);

// The form layout of a form sheet's fields.
QFormLayout* sheetForm();
// The entry's text with white space trimmed at both ends; empty for no entry.
std::string trimmed(const QLineEdit* entry);

QWidget* section(const std::string& title);
QWidget* field(const std::string& label, QWidget* object);
QWidget* infoRow(const std::string& label, QWidget* object);

QPushButton* deleteButton(const std::string& text, std::function<void()> action);
QToolButton* deleteIconButton(std::function<void()> action);
// Buttons take a bundled icon's name; the icon is drawn in the colour of the button's text.
QPushButton* navButton(const std::string& text, const QString& icon, std::function<void()> action);
// A button with a leading icon and text at low importance (the start page's ways in).
QPushButton* startAction(const std::string& text, const QString& icon, std::function<void()> action);
// A button's or check box's text shown as it stands: "&" marks no shortcut key.
QString buttonText(const std::string& text);
QPushButton* actionButton(const std::string& text, const QString& icon, importance level,
                          std::function<void()> action);
QToolButton* iconButton(const QString& icon, const std::string& tip, importance level, std::function<void()> action);
// Sets a button's importance and redraws its icon in the matching text colour.
void setButtonImportance(QAbstractButton* b, importance level);

// The home folder written as "~": the folder itself, or a path below it with "/" after the home.
std::string prettyPath(const std::string& path);

// Paints a verdict badge into r: the code ("--" when empty) in bold text on the verdict's colour.
void drawVerdictBadge(QPainter& p, const QRectF& r, const std::string& code, bool dark);
// The badge's width for a code: 54, or wider when the text needs it.
int verdictBadgeWidth(const std::string& code);

// A verdict code in bold text (verdictTextColorFor) on a rounded rectangle in the verdict's colour.
class verdictBadge : public QWidget {
public:
    verdictBadge();
    void set(const std::string& code);
    QString text() const { return txt; }
    QColor bg() const { return color; }
    QColor fg() const { return textColor; }
    QSize sizeHint() const override { return {54, 26}; }
    QSize minimumSizeHint() const override { return {54, 26}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString txt = "--";
    QColor color;
    QColor textColor;
};
verdictBadge* newVerdictBadge();

// The row of the sidebar's project tree: accent bar, bold name, remove button on selected rows.
class projectRow : public QWidget {
public:
    explicit projectRow(std::function<void()> remove);
    using QWidget::update;
    void update(const std::string& name, bool selected, bool missing);
    void setRemoveAction(std::function<void()> action) { removeAction = std::move(action); }
    elidedLabel* name;
    QToolButton* remove;
    QWidget* accent;
    bool selected = false;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    std::function<void()> removeAction;
};
projectRow* newProjectRow(std::function<void()> remove);

}  // namespace mrw
