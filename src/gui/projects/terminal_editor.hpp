#pragma once
// The terminal-editor tab of a project: our terminal running the user's shell in the project folder,
// into which the editor command is typed, beside a statement pane that can be shown and hidden. When a
// terminal-mode editor quits, the shell ends and the tab goes away.
#include <QPointer>
#include <chrono>
#include <memory>
#include <string>

class QPushButton;
class QSplitter;
class QTextBrowser;
class QWidget;

namespace mrw {

struct projectPage;
class terminalWidget;

struct terminalEditorPage : std::enable_shared_from_this<terminalEditorPage> {
    projectPage* pg = nullptr;
    QPointer<terminalWidget> term;
    QPointer<QWidget> content;
    bool started = false;  // a shell runs for this page; GUI thread only
    QPointer<QSplitter> split;
    QPointer<QTextBrowser> statement;
    QPointer<QWidget> statementPane;
    QPointer<QPushButton> statementBtn;
    QPointer<QPushButton> closeBtn;
    std::string typedLine;  // the editor line typed into the terminal, once written
    bool splitPlaced = false;

    void toggleStatement();
    void reloadStatement();
    // Runs the shell and types the editor command; nothing while a shell runs.
    void start();
};

// "终端编辑器" with the preference gui_editor_terminal on, else "外部编辑器"; translated.
std::string editorActionLabel();
std::shared_ptr<terminalEditorPage> newTerminalEditorPage(projectPage* pg);

// The line typed for the source: the editor command with the path quoted for a POSIX shell, and
// "; exit" after a terminal-mode editor, so the shell ends when the editor quits.
std::string terminalEditorLine(const std::string& editorCommand, const std::string& source);

// How long the editor command waits for the terminal's first configuration event (8 s); tests shorten it.
std::chrono::milliseconds terminalCommandWait();
void setTerminalCommandWait(std::chrono::milliseconds wait);

}  // namespace mrw
