#pragma once
// Markdown statements with TeX formulas: the formulas are cut out of the source before Qt parses the
// Markdown (GitHub dialect, "_" as emphasis), each leaving a placeholder word in the same container
// (paragraph, list item, quote or table cell), and the placeholders in the parsed document are then
// replaced by formula objects.
#include <QString>
#include <QStringView>
#include <QTextBrowser>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/kit/markdown_math_render.hpp"

class QTextCursor;
class QTextDocument;
class QTextEdit;

namespace mrw {

// Break: lines may break between any two CJK characters; words: between words. The widget takes Qt's
// word-boundary-or-anywhere wrap for both, whose line breaker does the first for CJK text on its own.
enum class mathWrapping { breakAnywhere, words };

struct preparedMath {
    std::string text;  // the source with every formula replaced by its placeholder word
    std::vector<mathFormula> formulas;
    std::vector<long> orderedListStarts;  // the first number of each ordered list, in order
};

// Fills the widget from Markdown text with formulas and refreshes it; code lines wrap, with their
// continuation lines indented. Copying a selection from it gives the formulas' TeX. Images come from
// the widget's statement folder (setStatementFolder); a text past statementTextCap is not typeset.
void renderMarkdown(QTextEdit* widget, const std::string& text);

// Parses the prepared text into the document as Markdown, with the adjustments Qt's import needs (heading
// formats, paragraph spacing, list numbers, wrapping code lines); the formulas are not injected.
void parseMarkdownInto(QTextDocument* doc, const preparedMath& prepared);

// Break wrapping once the text holds a Han, Hiragana, Katakana or Hangul character.
mathWrapping markdownWrapping(std::string_view text);
preparedMath prepareMathMarkdown(std::string_view text);
// Replaces the placeholders in a parsed document by formula objects (by their TeX in task items); an
// inline formula becomes one object per piece between the places where a line may break inside it.
void injectMathSegments(QTextDocument* doc, const std::vector<mathFormula>& formulas);

// A piece of parsed text: plain text, or the formula with that number.
struct mathPiece {
    QString text;
    int formula = -1;
};
std::vector<mathPiece> splitMathText(QStringView text, const std::vector<mathFormula>& formulas);
std::string replaceMathTokensWithText(std::string_view text, const std::vector<mathFormula>& formulas);
QString replaceMathTokensWithText(QStringView text, const std::vector<mathFormula>& formulas);

// Scanners over the source, in byte positions.
std::optional<size_t> fencedCodeEnd(std::string_view text, size_t at);
size_t inlineCodeEnd(std::string_view text, size_t at);
std::optional<std::pair<size_t, size_t>> displayEnvironment(std::string_view text, size_t at);
std::optional<size_t> findInlineMathEnd(std::string_view text, size_t at);
std::optional<size_t> findMathDelimiter(std::string_view text, size_t from, std::string_view pair);
bool escapedAt(std::string_view text, size_t at);
std::string normalizeMath(std::string_view tex);
bool isSpaceByte(unsigned char c);

struct mathToken {
    size_t start = 0, index = 0, end = 0;
};
std::optional<mathToken> findMathToken(std::string_view text, size_t from, const std::vector<mathFormula>& formulas);
std::optional<mathToken> findMathToken(QStringView text, size_t from, const std::vector<mathFormula>& formulas);

// The selection as plain text with each formula as its TeX.
QString mathPlainText(const QTextCursor& selection);

// A text browser whose copied and dragged selections carry the formulas' TeX.
class mathTextBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

protected:
    QMimeData* createMimeDataFromSelection() const override;
    // Selected formulas stand in the selection's colours, as selected text does, not faded under it.
    void paintEvent(QPaintEvent* e) override;
    // Resources come from the statement rule of its document (statement_resources.hpp), never from
    // the toolkit's own file lookup.
    QVariant loadResource(int type, const QUrl& name) override;
};

// Rich text as high as its content, on the pane itself: the enclosing scroll area does the scrolling.
class fittedMathBrowser : public mathTextBrowser {
public:
    explicit fittedMathBrowser(const QString& objectName);
    // Lays the document out at the current width and takes its height.
    void fit();

protected:
    void resizeEvent(QResizeEvent* e) override;
};

}  // namespace mrw
