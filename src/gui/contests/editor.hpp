#pragma once
// The problem editor of a contest tab: the "Problems" tab over the document's problem configuration. A list
// of the problems on the left; on the right the form of the selected one (title, limits, compiler,
// I/O, checker, statement), its score line and warnings, its subtasks and its test scores. Every change
// goes through the document's edit layer; the editor itself reads and writes no file. It follows the
// document: an edit in place refreshes the score line and hints, a new set of problems or subtasks
// rebuilds the list and the form.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/error.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace mrw {

struct guiApp;
struct contest;
class contestDocument;
struct contestProblem;
class elidedLabel;
class fittedMathBrowser;

// A problem list row: the bold name above a caption, both cut with an ellipsis.
class simpleRow : public QWidget {
public:
    simpleRow();
    using QWidget::update;
    void update(const std::string& name, const std::string& sub, bool selected);
    elidedLabel* name;
    elidedLabel* sub;
};

// The widgets of one subtask row, in subtask order.
struct subtaskRow {
    QPointer<QLineEdit> name, score, tests;
    QPointer<QComboBox> mode;
    QPointer<QWidget> obj;
};

// The widgets of one test row, in test order.
struct testRow {
    std::string id;
    QPointer<QLineEdit> score;
    QPointer<QLabel> subtask;
    QPointer<QWidget> obj;
};

struct contestEditor : std::enable_shared_from_this<contestEditor> {
    guiApp* g = nullptr;
    std::shared_ptr<contestDocument> doc;
    QPointer<QWidget> content;
    QPointer<QListWidget> probList;
    std::vector<std::string> probNames;
    int selected = -1;  // index of the shown problem; -1 for none
    QPointer<QWidget> detail;
    QPointer<QLabel> titleLabel;
    QPointer<QWidget> subtaskBox, testBox;
    QPointer<QLabel> scoreSum;
    QPointer<QLabel> warnLabel;
    QPointer<fittedMathBrowser> preview;
    std::vector<subtaskRow> subtaskRows;
    std::vector<testRow> testRows;
    // What was typed into a problem's statement sheet and not saved, by problem name: the next opening
    // of that problem's sheet starts from it. Only Save stores a statement.
    std::map<std::string, QString> statementDrafts;

    // Rebuilds the list from the document's contest and shows the kept selection again.
    void reload();
    // Builds the form of the problem at selected.
    void showProblem();
    // Shows the problem at index i; any other index is ignored.
    void select(int i);
    QWidget* buildLeftPane();
    void buildSubtasks(const contestProblem& problem);
    void buildTests(const contestProblem& problem);
    // The score line, the warnings and the list row of the shown problem after an edit.
    void refreshSummary();
    void refreshTestHints();
    // The statement of the shown problem in a sheet of its own entry; Save stores it, Cancel keeps the draft.
    void editStatement();
    // The shown problem in the document's contest, or null.
    const contestProblem* current() const;
};

std::shared_ptr<contestEditor> newContestEditor(guiApp* g, std::shared_ptr<contestDocument> doc);

// The check of the editor's number entries: empty passes; a text that is no finite decimal number
// fails with "请输入数字", a negative one with "不能为负数"; the message is translated.
Status positiveNumber(const std::string& text);
// The trimmed text as a finite decimal number.
bool parseDecimal(const std::string& text, double* out);

// Scoring modes: "any" and "sum" have labels of their own; every other mode is bundled.
std::string modeLabelOf(const std::string& mode);
// The mode of a label of the mode select, compared with the translated labels.
std::string modeOfLabel(const std::string& label);
// Test ids split at blanks, tabs, commas and full-width commas, pieces trimmed, empty ones dropped;
// order and repeats kept.
std::vector<std::string> splitIDs(const std::string& text);
// The warnings of one problem, one per line; empty when all is well.
std::string problemWarnings(const contest& c, const contestProblem& problem);

}  // namespace mrw
