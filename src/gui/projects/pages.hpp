#pragma once
// The seven pages of an open project and the project library page. Each keeps its project tab and
// shows its widget as content; their screens come with the project pages themselves.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <memory>

#include "gui/projects/edit_text.hpp"
#include "gui/shell/gui_widgets.hpp"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace mrw {

class fittedMathBrowser;
struct guiApp;
struct projectPage;

struct overviewPage {
    projectPage* pg = nullptr;
    QPointer<QWidget> content;
    void reload();
};

// The solution source in a plain editor, saved only when asked.
struct sourcePage {
    projectPage* pg = nullptr;
    QPointer<QWidget> content;
    QPointer<QLabel> path;
    QPointer<QPlainTextEdit> editor;
    QPointer<elidedLabel> note;
    QPointer<QPushButton> saveBtn;
    editText loaded;          // the file as last read or saved
    QString shown;            // its text as the editor holds it
    bool readFailed = false;  // the last read of an existing file failed: a save could destroy it
    void reload();
    void save();
    void onChanged();
    void showStats();
    // The editor holds exactly the text last read or saved.
    bool clean() const;
    void reloadIfClean();
};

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
    bool editing = false;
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

struct samplesPage {
    projectPage* pg = nullptr;
    QPointer<QWidget> content;
    void reload();
};

// The stoppable pages keep atomic flags that their workers read.
struct judgePage {
    projectPage* pg = nullptr;
    QPointer<QWidget> content;
    QPointer<QLabel> status;
    std::atomic<bool> running{false};
    std::atomic<bool> cancel{false};
    void run();
    void compileOnly();
    void stop();
};

struct stressPage {
    projectPage* pg = nullptr;
    QPointer<QWidget> content;
    QPointer<QLabel> status;
    std::atomic<bool> running{false};
    std::atomic<bool> cancel{false};
    void stop();
};

struct submitPage {
    projectPage* pg = nullptr;
    QPointer<QWidget> content;
    QPointer<QLabel> status;
    std::atomic<bool> running{false};
    std::atomic<bool> cancel{false};
    void reload();
    void stop();
};

std::shared_ptr<overviewPage> newOverviewPage(projectPage* pg);
std::shared_ptr<sourcePage> newSourcePage(projectPage* pg);
std::shared_ptr<statementPage> newStatementPage(projectPage* pg);
std::shared_ptr<samplesPage> newSamplesPage(projectPage* pg);
std::shared_ptr<judgePage> newJudgePage(projectPage* pg);
std::shared_ptr<stressPage> newStressPage(projectPage* pg);
std::shared_ptr<submitPage> newSubmitPage(projectPage* pg);

// The content of the project library tab.
QWidget* buildProjectList(guiApp& g);
// The batch-judge selection over the registered projects.
void batchJudgeDialog(guiApp& g);

}  // namespace mrw
