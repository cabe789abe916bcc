#pragma once
// The statement page of a project tab.
#include <QPointer>
#include <QString>
#include <memory>

#include "gui/projects/edit_text.hpp"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace mrw {

class fittedMathBrowser;
struct projectPage;

// The statement rendered with its formulas, and an editor of its Markdown.
struct statementPage {
    projectPage* pg = nullptr;
    QPointer<QWidget> content;
    QPointer<fittedMathBrowser> rich;
    QPointer<QLabel> title;
    QPointer<QLabel> note;
    QPointer<QPlainTextEdit> editor;
    QPointer<QWidget> preview;
    QPointer<QStackedWidget> paneStack;
    QPointer<QPushButton> editBtn, saveBtn;
    QPointer<QPushButton> outsideBtn;  // shown for a statement too large to typeset
    bool editing = false;
    bool tooLarge = false;    // the file is past statementTextCap: not read, not typeset, not saved over
    editText text;            // the statement as last loaded or saved; the preview renders it
    editText editorBase;      // what the editor was filled from
    QString editorShown;      // that text as the editor holds it
    bool readFailed = false;  // the last read of the statement file failed
    void reload();
    void toggleEdit();
    void save();
    // Leaving the editor: with unsaved edits only after the user agreed to drop them.
    void leaveEditor();
    bool editorDirty() const;
};

std::shared_ptr<statementPage> newStatementPage(projectPage* pg);

}  // namespace mrw
