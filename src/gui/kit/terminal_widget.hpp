#pragma once
// Our terminal: the user's shell on a pseudo-terminal, its screen kept by libvterm and painted cell by
// cell. The session lives apart from the widget, so the workers that run the shell and type into it
// may outlive the widget.
#include <QWidget>
#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace mrw {

// The terminal's configuration as it reports it: its size in cells.
struct terminalConfigEvent {
    int Cols = 0;
    int Rows = 0;
};

// A listener's queue with room for one event: offering to a full queue drops the event, so the
// terminal never waits for its listeners.
class terminalConfigQueue {
public:
    bool offer(const terminalConfigEvent& ev);
    // The queued event, or none once the time has passed.
    std::optional<terminalConfigEvent> waitFor(std::chrono::milliseconds timeout);

private:
    std::mutex mu;
    std::condition_variable cv;
    std::optional<terminalConfigEvent> slot;
};

// A cell's colour: the terminal's default colours, a palette index or a direct colour.
struct terminalColor {
    enum kind : uint8_t { defaultFg, defaultBg, indexed, rgb };
    kind Kind = defaultFg;
    uint8_t Index = 0;
    uint8_t R = 0, G = 0, B = 0;
};

struct terminalCell {
    std::array<char32_t, 6> Chars{};  // the base character and its combining marks; none: blank
    uint8_t Count = 0;
    uint8_t Width = 1;  // 2 for a wide character; 0 for the cell its right half covers
    terminalColor Fg, Bg{terminalColor::defaultBg};
    bool Bold = false, Italic = false, Underline = false, Reverse = false, Strike = false;
    QString text() const;
};

struct terminalScreen {
    int Cols = 0, Rows = 0;
    std::vector<terminalCell> Cells;  // row by row
    int CursorRow = 0, CursorCol = 0;
    bool CursorVisible = true;
    int CursorShape = 1;  // 1 block, 2 underline, 3 bar
    bool ReverseScreen = false;
    int Mouse = 0;  // 0: the program does not want the mouse
    const terminalCell& at(int row, int col) const { return Cells[size_t(row) * size_t(Cols) + size_t(col)]; }
    // The row's characters, blank cells as spaces, trailing blanks dropped.
    QString rowText(int row) const;
};

class terminalSession {
public:
    explicit terminalSession(std::string startDir);
    ~terminalSession();
    terminalSession(const terminalSession&) = delete;
    terminalSession& operator=(const terminalSession&) = delete;

    const std::string& startDir() const;
    // Runs the user's shell (SHELL, else /bin/sh) in the start folder until it ends; blocks, so it
    // belongs on a worker thread, and runs once. An error when the shell could not start or did not end
    // with status 0: "exit status 3", "signal: hangup", ...
    Status run();
    // From any thread: text for the shell as if typed; an error when no shell runs.
    Status write(std::string_view text);
    // From any thread: ends the shell with SIGHUP to its process group (run reaps it); a shell that has
    // not started yet never starts.
    void close();
    bool running() const;
    // From any thread: the listener gets the size once the shell runs and every change of it after.
    void addConfigListener(std::shared_ptr<terminalConfigQueue> listener);
    // From any thread: a copy of the screen.
    terminalScreen screen() const;
    // The screen's text, one line per row, trailing blanks dropped.
    std::vector<QString> lines() const;

    // The widget's side; all from the GUI thread.
    void resize(int cols, int rows);
    int cols() const;
    int rows() const;
    // A key of libvterm's (VTermKey) and its modifiers (VTermModifier), encoded as the program asked.
    void key(int vtermKey, int mods);
    // Pasted text, bracketed when the program asked for that.
    void paste(const QString& text);
    // Pointer events for a program that asked for the mouse; cell coordinates, buttons 1 to 5.
    void mouseMove(int row, int col, int mods);
    void mouseButton(int button, bool pressed, int mods);
    void focusChanged(bool in);
    // What the program asked of the mouse (0: nothing; it does its own selection otherwise).
    int mouseMode() const;
    // Called from the reader after the screen changed; set before run.
    void setChangeHandler(std::function<void()> fn);
    // The colours the shell is told about (COLORFGBG), read when it starts.
    void setDarkBackground(bool dark);

private:
    struct state;
    std::shared_ptr<state> s;
};

class terminalWidget : public QWidget {
public:
    explicit terminalWidget(const std::string& startDir, QWidget* parent = nullptr);
    ~terminalWidget() override;

    std::shared_ptr<terminalSession> session() const { return sess; }
    // From any thread, as the session's.
    Status write(std::string_view text) { return sess->write(text); }
    void close() { sess->close(); }
    QSize cellSize() const { return {cellW, cellH}; }
    QString selectedText() const;
    void copySelection();
    void pasteClipboard();
    bool hasSelection() const { return anchor != extent; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery q) const override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool focusNextPrevChild(bool) override { return false; }

private:
    struct cellPos {
        int row = 0, col = 0;
        bool operator==(const cellPos&) const = default;
    };
    cellPos cellAt(const QPoint& p) const;
    bool mouseForProgram(const QMouseEvent* e) const;
    void fitToSize();
    void typed(const std::string& bytes);

    std::shared_ptr<terminalSession> sess;
    int cellW = 8, cellH = 16, ascent = 12;
    QFont font, boldFont;
    bool selecting = false;
    cellPos anchor, extent;
    int buttonsDown = 0;
};

}  // namespace mrw
