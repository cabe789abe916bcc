#pragma once
// Labels, entries and buttons with the kit's importance levels, and the form pieces built from them, so
// all pages share one look.
#include <QString>
#include <QWidget>
#include <functional>
#include <string>

class QAbstractButton;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace mrw {

// Importance levels of labels and buttons, styled by the theme's style sheet.
enum class importance { low, medium, high, danger, warning, success };
void setImportance(QWidget* w, importance level);
importance importanceOf(const QWidget* w);
// The level's name as the widget's "importance" property holds it.
const char* importanceName(importance level);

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

}  // namespace mrw
