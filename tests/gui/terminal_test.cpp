// Our terminal widget running a real shell on a pseudo-terminal, checked through its screen cells; and
// the terminal-editor tab of a project end to end with the real vi.
#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTabBar>
#include <QTextBrowser>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "gui/app/workspace.hpp"
#include "gui/gui_fixture.hpp"
#include "gui/kit/outside.hpp"
#include "gui/kit/terminal_widget.hpp"
#include "gui/kit/theme.hpp"
#include "gui/projects/project_tab.hpp"
#include "gui/projects/terminal_editor.hpp"
#include "projects/config.hpp"
#include "projects/project.hpp"

namespace guitest {
namespace {

// Long enough for a loaded machine; the loops end as soon as the condition holds.
constexpr int patienceMs = 30000;

// Objects handed to deleteLater are deleted here explicitly, because processEvents on its own can
// leave them alive while no event loop is running. Waits for a tab or session to disappear depend
// on that.
void pump() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Polls on the GUI thread and handles events between tries, so a condition may depend on queued
// signals and on widgets being deleted. Only the 10 ms sleeps are counted, so a failing wait can
// last longer than patienceMs. The condition runs many times and should only look, not change
// anything.
template <class F>
bool eventually(F cond) {
    for (int waited = 0; waited < patienceMs; waited += 10) {
        if (cond()) return true;
        pump();
        QTest::qWait(10);
    }
    // One last look, for a condition that came true during the final sleep.
    return cond();
}

// The whole line must match, which tells a command's output from the line it was typed on: after
// "echo status=$?" the typed line carries a prompt and the command, and only the output is exactly
// "status=130".
bool hasLine(const std::shared_ptr<mrw::terminalSession>& s, const QString& text) {
    for (const QString& l : s->lines())
        if (l == text) return true;
    return false;
}

// Matches part of a line, so it also finds typed text standing behind a prompt. Finding a command
// this way shows that it was echoed, not that it ran.
bool contains(const std::shared_ptr<mrw::terminalSession>& s, const QString& text) {
    for (const QString& l : s->lines())
        if (l.contains(text)) return true;
    return false;
}

// The shell has drawn its prompt.
bool prompted(const std::shared_ptr<mrw::terminalSession>& s) {
    if (!s->running()) return false;
    // Any non-blank line counts, so the check does not depend on what the prompt looks like.
    for (const QString& l : s->lines())
        if (!l.trimmed().isEmpty()) return true;
    return false;
}

// Streamed into assertions, where it is evaluated only on failure, so it shows the screen as it
// was when the wait gave up.
std::string screenDump(const std::shared_ptr<mrw::terminalSession>& s) {
    std::string out;
    for (const QString& l : s->lines()) out += l.toStdString() + "\n";
    return out;
}

// Fixes the environment that shells started by a test inherit, and puts the old one back
// afterwards. A test may therefore change the variables listed in SetUp freely, as long as it does
// so before it creates the terminal that should see them.
class terminalTest : public guiTest {
protected:
    void SetUp() override {
        guiTest::SetUp();
        for (const char* var : {"SHELL", "PATH", "VISUAL", "EDITOR", "PS1"}) {
            const char* v = getenv(var);
            // An unset variable is kept as nullopt, apart from one set to an empty string, so that
            // TearDown can unset the first and restore the second.
            saved.emplace_back(var, v ? std::optional<std::string>(v) : std::nullopt);
        }
        unsetenv("VISUAL");
        unsetenv("EDITOR");
        setenv("PS1", "$ ", 1);
        setenv("SHELL", "/bin/sh", 1);
    }
    void TearDown() override {
        guiTest::TearDown();
        // The wait is set without naming a terminal, so it outlasts the test that shortened it to
        // 300 ms and has to be put back for the tests that follow.
        mrw::setTerminalCommandWait(std::chrono::seconds(8));
        for (auto& [var, v] : saved)
            if (v) setenv(var.c_str(), v->c_str(), 1);
            else unsetenv(var.c_str());
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// A standalone widget with its shell on a worker, as the terminal-editor tab runs it.
class shellUnderTest {
public:
    // The widget is made, sized and shown on the calling thread, and only then does the worker
    // enter run(), which returns when the shell has ended. The worker holds its own reference to
    // the session, so the session outlives the widget if need be.
    explicit shellUnderTest(const std::string& dir, std::shared_ptr<mrw::terminalConfigQueue> listener = nullptr)
        : term(new mrw::terminalWidget(dir)) {
        term->resize(640, 360);
        term->show();
        session = term->session();
        // Added before run() starts, so that the first size report cannot be missed.
        if (listener) session->addConfigListener(listener);
        ended = std::async(std::launch::async, [s = session] { return s->run(); });
    }
    // The order matters: without close() first, waiting for a shell that sits at its prompt would
    // never finish. The widget goes last, when the worker is done. After end() the future is no
    // longer valid and the wait is skipped.
    ~shellUnderTest() {
        session->close();
        if (ended.valid()) ended.wait();
        delete term;
    }
    // Blocks without handling GUI events until run() returns, so the shell must already have been
    // told to end or be unable to start. The future gives its result once, so call this at most
    // once for each object.
    mrw::Status end() { return ended.get(); }

    mrw::terminalWidget* term;
    std::shared_ptr<mrw::terminalSession> session;
    std::future<mrw::Status> ended;
};

TEST_F(terminalTest, typedTextIsEchoedAndCommandsRunInTheStartFolder) {
    // The space in the folder name shows that the start folder is passed on whole.
    std::string dir = mrw::joinPath(home, "start here");
    ASSERT_TRUE(mrw::makeDirs(dir));
    shellUnderTest sh(dir);
    ASSERT_TRUE(eventually([&] { return prompted(sh.session); })) << screenDump(sh.session);

    // The shell drops the empty pair of quotes, so the typed line reads hel""lo while the output
    // reads hello. The two waits below can therefore tell the echo from the result.
    QTest::keyClicks(sh.term, "echo hel\"\"lo");
    ASSERT_TRUE(eventually([&] { return contains(sh.session, "echo hel\"\"lo"); })) << screenDump(sh.session);
    QTest::keyClick(sh.term, Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return hasLine(sh.session, "hello"); })) << screenDump(sh.session);

    // The answer 42 appears nowhere in the typed text, so it can only come from the command having
    // run. The quotes keep the shell from replacing the star with file names.
    ASSERT_TRUE(sh.term->write("expr 6 '*' 7; pwd\n"));
    ASSERT_TRUE(eventually([&] { return hasLine(sh.session, "42") && hasLine(sh.session, QString::fromStdString(dir)); }))
        << screenDump(sh.session);

    ASSERT_TRUE(sh.term->write("exit 3\n"));
    mrw::Status end = sh.end();
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error().Message, "exit status 3");
    // Once the shell has ended, a write is refused and reported as false.
    EXPECT_FALSE(sh.term->write("echo late\n"));
}

// Each block starts a shell of its own and ends it in another way: a plain exit gives success,
// while a hangup or a shell that cannot be started gives an error.
TEST_F(terminalTest, theEndIsReported) {
    {
        shellUnderTest sh(home);
        ASSERT_TRUE(eventually([&] { return sh.session->running(); }));
        ASSERT_TRUE(sh.term->write("exit\n"));
        EXPECT_TRUE(sh.end());
    }
    {
        // Closing hangs the shell up.
        shellUnderTest sh(home);
        ASSERT_TRUE(eventually([&] { return sh.session->running(); }));
        sh.term->close();
        mrw::Status end = sh.end();
        ASSERT_FALSE(end);
        EXPECT_EQ(end.error().Message, "signal: hangup");
    }
    {
        // A shell that keeps a program in the foreground still ends: the program is hung up too.
        shellUnderTest sh(home);
        ASSERT_TRUE(eventually([&] { return sh.session->running(); }));
        ASSERT_TRUE(sh.term->write("sleep 1000\n"));
        // The prompt stands before the command, so this looks for part of a line. It makes sure
        // the command has reached the terminal before the close.
        ASSERT_TRUE(eventually([&] { return contains(sh.session, "sleep 1000"); }));
        sh.term->close();
        EXPECT_FALSE(sh.end());
    }
    {
        // Set before the object is built, since its constructor starts the shell at once. Here
        // run() fails by itself, so end() needs no close before it.
        setenv("SHELL", mrw::joinPath(home, "no-such-shell").c_str(), 1);
        shellUnderTest sh(home);
        mrw::Status end = sh.end();
        ASSERT_FALSE(end);
        EXPECT_NE(end.error().Message.find("no-such-shell"), std::string::npos) << end.error().Message;
    }
}

TEST_F(terminalTest, resizingTheWidgetResizesThePty) {
    shellUnderTest sh(home);
    ASSERT_TRUE(eventually([&] { return sh.session->running(); }));
    QSize cell = sh.term->cellSize();
    for (QSize cells : {QSize(50, 12), QSize(97, 31)}) {
        // The extra 8 pixels are a margin of 4 on each side, the same 4 that the pixel positions
        // in the other tests start from. Without them the last column and row would not fit.
        sh.term->resize(cells.width() * cell.width() + 8, cells.height() * cell.height() + 8);
        settle();
        EXPECT_EQ(sh.session->cols(), cells.width());
        EXPECT_EQ(sh.session->rows(), cells.height());
        ASSERT_TRUE(sh.term->write("clear; stty size\n"));
        // stty prints rows before columns, so a widget of 50 columns and 12 rows must give "12
        // 50".
        QString expected = QString("%1 %2").arg(cells.height()).arg(cells.width());
        ASSERT_TRUE(eventually([&] { return hasLine(sh.session, expected); })) << screenDump(sh.session);
    }
}

TEST_F(terminalTest, cellsKeepColoursAttributesAndWideCharacters) {
    shellUnderTest sh(home);
    ASSERT_TRUE(eventually([&] { return sh.session->running(); }));
    // The doubled backslashes leave the escapes for the shell's printf to turn into bytes; the
    // octal 344 270 255 is the UTF-8 form of 中. The typed line shows the escapes as plain text, so
    // only the output can match the row looked for below.
    ASSERT_TRUE(sh.term->write("clear; ls -d --color=always / /tmp; printf '\\033[1;31mR\\033[0m\\033[7mV\\033[0m\\344\\270\\255x\\033[38;5;196mI\\033[0m\\n'\n"));
    ASSERT_TRUE(eventually([&] { return hasLine(sh.session, QString::fromUtf8("RV中xI")); })) << screenDump(sh.session);
    mrw::terminalScreen scr = sh.session->screen();
    // The row is searched for, because the prompt and the ls output above it take up a varying
    // number of lines.
    int row = 0;
    while (row < scr.Rows && scr.rowText(row) != QString::fromUtf8("RV中xI")) ++row;
    // If the text was not found, row equals Rows and the cell lookups below would lie outside the
    // screen.
    ASSERT_LT(row, scr.Rows);
    const mrw::terminalCell& r = scr.at(row, 0);
    EXPECT_TRUE(r.Bold);
    EXPECT_EQ(r.Fg.Kind, mrw::terminalColor::indexed);
    EXPECT_EQ(r.Fg.Index, 1);
    EXPECT_TRUE(scr.at(row, 1).Reverse);
    EXPECT_FALSE(scr.at(row, 1).Bold);
    EXPECT_EQ(scr.at(row, 2).Width, 2);
    EXPECT_EQ(scr.at(row, 2).text(), QString::fromUtf8("中"));
    EXPECT_EQ(scr.at(row, 3).Width, 0);
    EXPECT_EQ(scr.at(row, 4).text(), "x");
    EXPECT_EQ(scr.at(row, 5).Fg.Index, 196);

    // Painted: the red letter's cell holds red ink, the reversed cell the text colour as its ground.
    QImage img = sh.term->grab().toImage();
    QDir().mkpath(MRW_SCREENSHOT_DIR);
    img.save(MRW_SCREENSHOT_DIR "/terminal-cells.png");
    QSize cell = sh.term->cellSize();
    // True if at least one pixel of the cell in the found row satisfies the predicate. With a cell
    // height of 16, row 3 covers y from 52 to 67. Widget coordinates are used directly as image
    // pixels, which holds at a device pixel ratio of 1.
    auto cellHas = [&](int col, auto pred) {
        for (int y = 4 + row * cell.height(); y < 4 + (row + 1) * cell.height(); ++y)
            for (int x = 4 + col * cell.width(); x < 4 + (col + 1) * cell.width(); ++x)
                if (pred(img.pixelColor(x, y))) return true;
        return false;
    };
    // Letter edges are blended with the background, so no exact red is asked for. A pixel of (200,
    // 60, 60) passes, since 200 is more than 60 + 80.
    EXPECT_TRUE(cellHas(0, [](QColor c) { return c.red() > c.green() + 80 && c.red() > c.blue() + 80; }));
    QColor fg = mrw::themeColor("foreground");
    // An exact match works here because the ground of a cell is filled evenly, unlike the edges of
    // a letter.
    EXPECT_TRUE(cellHas(1, [&](QColor c) { return c == fg; }));
}

TEST_F(terminalTest, keysReachTheShell) {
    // The test needs a shell with line editing, which a plain /bin/sh need not offer.
    setenv("SHELL", "/bin/bash", 1);
    shellUnderTest sh(home);
    ASSERT_TRUE(eventually([&] { return prompted(sh.session); })) << screenDump(sh.session);
    // Line editing: arrows, Home and End move within the line.
    QTest::keyClicks(sh.term, "cho abc");
    QTest::keyClick(sh.term, Qt::Key_Home);
    QTest::keyClicks(sh.term, "e");
    QTest::keyClick(sh.term, Qt::Key_End);
    // From the end of "echo abc" two steps left put the cursor between a and b. X is typed and
    // erased again, then Y goes in, which gives aYbc.
    QTest::keyClick(sh.term, Qt::Key_Left);
    QTest::keyClick(sh.term, Qt::Key_Left);
    QTest::keyClicks(sh.term, "X");
    QTest::keyClick(sh.term, Qt::Key_Backspace);
    QTest::keyClicks(sh.term, "Y");
    QTest::keyClick(sh.term, Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return hasLine(sh.session, "aYbc"); })) << screenDump(sh.session);

    // Ctrl+C ends the foreground program.
    QTest::keyClicks(sh.term, "sleep 1000");
    QTest::keyClick(sh.term, Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return contains(sh.session, "sleep 1000"); }));
    QTest::keyClick(sh.term, Qt::Key_C, Qt::ControlModifier);
    // A shell reports a program ended by a signal as 128 plus the signal number; the interrupt is
    // signal 2, hence 130.
    ASSERT_TRUE(sh.term->write("echo status=$?\n"));
    ASSERT_TRUE(eventually([&] { return hasLine(sh.session, "status=130"); })) << screenDump(sh.session);

    // Escape, function keys, Tab and Ctrl+letters as a program reads them.
    ASSERT_TRUE(sh.term->write("clear; stty -echo; cat -A\n"));
    // The old output vanishing shows that the clear has taken effect.
    ASSERT_TRUE(eventually([&] { return !contains(sh.session, "status=130"); }));
    QTest::keyClick(sh.term, Qt::Key_Escape);
    QTest::keyClick(sh.term, Qt::Key_F5);
    QTest::keyClick(sh.term, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(sh.term, Qt::Key_PageUp);
    QTest::keyClick(sh.term, Qt::Key_Tab);
    QTest::keyClicks(sh.term, "end");
    QTest::keyClick(sh.term, Qt::Key_Return);
    // In order: Escape is ^[, F5 is ^[[15~, Ctrl+B is ^B, PageUp is ^[[5~ and Tab is ^I. Then come
    // the letters and the $ for Return, which also hands the whole line to cat.
    ASSERT_TRUE(eventually([&] { return hasLine(sh.session, "^[^[[15~^B^[[5~^Iend$"); })) << screenDump(sh.session);
}

TEST_F(terminalTest, mouseSelectionIsCopied) {
    shellUnderTest sh(home);
    ASSERT_TRUE(eventually([&] { return sh.session->running(); }));
    ASSERT_TRUE(sh.term->write("clear; echo 'pick me out'\n"));
    ASSERT_TRUE(eventually([&] { return hasLine(sh.session, "pick me out"); })) << screenDump(sh.session);
    mrw::terminalScreen scr = sh.session->screen();
    int row = 0;
    while (row < scr.Rows && scr.rowText(row) != "pick me out") ++row;
    ASSERT_LT(row, scr.Rows);
    QSize cell = sh.term->cellSize();
    // The left edge of a column at half the height of the row, inside the 4 pixel margin.
    auto at = [&](int col) { return QPoint(4 + col * cell.width(), 4 + row * cell.height() + cell.height() / 2); };
    // In "pick me out" the m is column 5 and the e column 6. The drag ends on the left edge of
    // column 7, so the space there is not selected.
    QTest::mousePress(sh.term, Qt::LeftButton, Qt::NoModifier, at(5));
    QTest::mouseMove(sh.term, at(7));
    QTest::mouseRelease(sh.term, Qt::LeftButton, Qt::NoModifier, at(7));
    EXPECT_EQ(sh.term->selectedText(), "me");
    // Copying takes Shift as well, because plain Ctrl+C goes to the program in the terminal.
    QTest::keyClick(sh.term, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "me");
    // Column 9 is the u of "out"; a double click takes the whole word around it, columns 8 to 10.
    QTest::mouseDClick(sh.term, Qt::LeftButton, Qt::NoModifier, at(9));
    EXPECT_EQ(sh.term->selectedText(), "out");
}

TEST_F(terminalTest, configurationQueueHoldsOneAndNeverBlocks) {
    mrw::terminalConfigQueue q;
    EXPECT_FALSE(q.waitFor(std::chrono::milliseconds(1)));
    EXPECT_TRUE(q.offer({80, 24}));
    EXPECT_FALSE(q.offer({100, 30}));  // full: dropped at once
    // The size offered first is the one kept: a full queue drops the newcomer and does not replace
    // what it holds.
    auto ev = q.waitFor(std::chrono::milliseconds(1));
    ASSERT_TRUE(ev);
    EXPECT_EQ(ev->Cols, 80);
    EXPECT_EQ(ev->Rows, 24);

    // A terminal reports its size once its shell runs.
    auto listener = std::make_shared<mrw::terminalConfigQueue>();
    shellUnderTest sh(home, listener);
    // This waits without handling events, so the first report must not depend on the GUI event
    // loop.
    auto first = listener->waitFor(std::chrono::milliseconds(patienceMs));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Cols, sh.session->cols());
}

TEST_F(terminalTest, editorLineQuotesTheSourceForAPosixShell) {
    // Space, apostrophe, dollar and backquote each mean something to a shell, so the path survives
    // only if it is quoted as a whole.
    std::string src = "/p/it's $HOME `x`/a.cpp";
    EXPECT_EQ(mrw::terminalEditorLine("vi %s", src), "vi " + mrw::quoteArg(src) + "; exit");
    // The editor is recognised in spite of its folder, its capitals and the .EXE ending, so ";
    // exit" is added and the shell ends with it.
    EXPECT_EQ(mrw::terminalEditorLine("/usr/local/bin/NVIM.EXE %s", src),
              "/usr/local/bin/NVIM.EXE " + mrw::quoteArg(src) + "; exit");
    // Not an editor that runs in the terminal, so no exit is added and the shell stays.
    EXPECT_EQ(mrw::terminalEditorLine("xdg-open %s", src), "xdg-open " + mrw::quoteArg(src));
    // Without a %s in the command, the source is added at the end.
    EXPECT_EQ(mrw::terminalEditorLine("nano", src), "nano " + mrw::quoteArg(src) + "; exit");
}

// The project's terminal-editor tab with the real vi.
class editorTabTest : public terminalTest {
protected:
    // The shells of tabs still open end with the window; their workers are let finish first.
    void TearDown() override {
        // Collected before the window closes, while the pages can still be reached. The pointers
        // are weak so that this list does not itself keep the sessions alive and make the wait
        // below fail.
        std::vector<std::weak_ptr<mrw::terminalSession>> sessions;
        // A test that stopped before opening a project has no window.
        if (g)
            for (auto& [item, t] : g->tabs)
                if (auto page = t->as<mrw::projectPage>(); page && page->editor && page->editor->term)
                    sessions.push_back(page->editor->term->session());
        closeWindow();
        for (auto& s : sessions) EXPECT_TRUE(eventually([&] { return s.expired(); }));
        // The environment is changed back only after the workers are gone, because setenv must not
        // run while another thread may be reading the environment.
        terminalTest::TearDown();
    }
    // Sets dir and src for the test, so after a second call they name the newer project. The
    // window is opened on the first call only and then shared by later projects.
    std::shared_ptr<mrw::projectPage> openProject(const std::string& folder) {
        dir = makeProject(folder);
        src = mrw::sourcePath(mrw::project{mrw::projectNameOf(dir), dir});
        if (!g) openWindow();
        mrw::showProject(*g, dir);
        return g->page;
    }
    void useVi() {
        ASSERT_TRUE(mrw::setGuiPrefBool("gui_editor_terminal", true));
        ASSERT_TRUE(mrw::setIniValue(mrw::globalConfigPath(), "editor", "vi %s"));
    }
    // Waits for vi to show the source, then inserts a first line and writes and quits.
    void editWithVi(const std::shared_ptr<mrw::projectPage>& pg, const QString& line) {
        ASSERT_TRUE(pg->editor && pg->editor->term);
        mrw::terminalWidget* term = pg->editor->term;
        auto s = term->session();
        ASSERT_TRUE(eventually([&] { return !pg->editor || contains(s, "#include"); })) << screenDump(s);
        // gg goes to the first line and O opens an empty line above it in insert mode. The text is
        // typed only after vi shows that mode, as it would otherwise be taken as commands.
        QTest::keyClicks(term, "ggO");
        ASSERT_TRUE(eventually([&] { return contains(s, "-- INSERT --"); })) << screenDump(s);
        QTest::keyClicks(term, line);
        QTest::keyClick(term, Qt::Key_Escape);
        // Waiting here keeps ":wq" out of the text, and keeps vi from reading Escape and the next
        // key together as one special key.
        ASSERT_TRUE(eventually([&] { return !contains(s, "-- INSERT --"); })) << screenDump(s);
        QTest::keyClicks(term, ":wq");
        QTest::keyClick(term, Qt::Key_Return);
    }
    std::string dir, src;
};

TEST_F(editorTabTest, viEditsTheSourceAndTheTabClosesWhenItQuits) {
    useVi();
    auto pg = openProject("vi project");
    ASSERT_TRUE(pg);
    ASSERT_TRUE(mrw::writeFile(mrw::joinPath(dir, "statement.md"),
                               "# A + B\n\nGiven $a$ and $b$, print $a+b$.\n\n$$\\sum_{i=1}^{n} a_i$$\n"));
    EXPECT_EQ(mrw::editorActionLabel(), "终端编辑器");
    ASSERT_TRUE(pg->openEditor());
    ASSERT_TRUE(pg->editor);
    // Seven tabs belong to every project page here, and the editor is added behind them at index
    // 7.
    ASSERT_EQ(pg->tabs->count(), 8);
    EXPECT_EQ(pg->tabs->tabText(7), "终端编辑器");
    EXPECT_EQ(pg->tabs->currentWidget(), pg->editorItem.data());
    EXPECT_TRUE(pg->editor->started);
    // Asking again returns the tab that exists and adds no second one.
    EXPECT_EQ(pg->ensureEditorTab(), pg->editorItem.data());
    EXPECT_EQ(pg->tabs->count(), 8);

    // The wait also stops when the tab has gone, so the next assertion reports that at once and
    // not after the full patience.
    ASSERT_TRUE(eventually([&] { return !pg->editor || !pg->editor->typedLine.empty(); }));
    ASSERT_TRUE(pg->editor);
    EXPECT_EQ(pg->editor->typedLine, "vi " + mrw::quoteArg(src) + "; exit");
    auto s = pg->editor->term->session();
    ASSERT_TRUE(eventually([&] { return contains(s, "#include"); })) << screenDump(s);
    EXPECT_EQ(g->win->focusWidget(), pg->editor->term.data());

    // The statement pane beside vi, in both themes.
    pg->editor->toggleStatement();
    EXPECT_FALSE(pg->editor->statementPane->isHidden());
    EXPECT_EQ(pg->editor->statementBtn->text(), "收起题面");
    EXPECT_TRUE(pg->editor->statement->toPlainText().contains("A + B"));
    QList<int> sizes = pg->editor->split->sizes();
    ASSERT_EQ(sizes.size(), 2);
    // The terminal gets 70 percent of the width shared by the two panes, for example 700 of 1000
    // pixels; the tolerance leaves room for rounding.
    EXPECT_NEAR(double(sizes[0]) / (sizes[0] + sizes[1]), 0.7, 0.02);
    pg->editor->toggleStatement();
    EXPECT_TRUE(pg->editor->statementPane->isHidden());
    EXPECT_EQ(pg->editor->statementBtn->text(), "题面");

    // Window shortcuts stay out of vi's way: elsewhere Ctrl+2 selects the source tab and F11 maximises.
    g->win->activateWindow();
    // Window shortcuts work only in the active window. Without this wait the checks below could
    // pass or fail for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(g->win));
    pg->tabs->tabBar()->setFocus();
    // First shows that the shortcut works from the tab bar. Only then does it mean something that
    // the same key changes nothing while the terminal has the focus.
    QTest::keyClick(pg->tabs->tabBar(), Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(pg->tabs->currentWidget(), pg->sourceItem.data());
    pg->selectTab(7);
    pg->editor->term->setFocus();
    bool maximized = g->maximized;
    QTest::keyClick(pg->editor->term, Qt::Key_2, Qt::ControlModifier);
    QTest::keyClick(pg->editor->term, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(pg->editor->term, Qt::Key_F11);
    settle();
    EXPECT_EQ(pg->tabs->currentWidget(), pg->editorItem.data());
    EXPECT_EQ(g->maximized, maximized);

    editWithVi(pg, "// added in vi");
    // The tab goes when the shell ends, which the "; exit" behind vi brings about. The session is
    // still held here, so its screen can be dumped even after the page is gone.
    ASSERT_TRUE(eventually([&] { return !pg->editor; })) << screenDump(s);
    EXPECT_EQ(pg->tabs->count(), 7);
    EXPECT_EQ(pg->tabs->currentWidget(), pg->sourceItem.data());
    EXPECT_FALSE(g->status->text().contains("终端编辑器退出"));
    auto text = mrw::readFile(src);
    ASSERT_TRUE(text);
    EXPECT_TRUE(mrw::startsWith(*text, "// added in vi\n")) << *text;
}

// The tab as the user sees it: vi beside the statement, in both themes, and once in English.
class editorTabLookTest : public editorTabTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(editorTabLookTest, viBesideTheStatement) {
    std::string variant = GetParam();
    bool dark = variant == "dark";
    mrw::applyMrwTheme(*qApp, dark);
    // Set before the project opens, so that the page is built with the English labels. This
    // variant uses the light theme.
    if (variant == "en") {
        ASSERT_TRUE(mrw::setGuiPref("gui_lang", "en"));
    }
    useVi();
    auto pg = openProject("look");
    g->win->resize(1180, 760);
    ASSERT_TRUE(mrw::writeFile(mrw::joinPath(dir, "problem.md"),
                               "# A + B\n\nGiven $a$ and $b$ ($|a|,|b| \\le 10^9$), print $a+b$.\n\n"
                               "$$\\sum_{i=1}^{n} a_i$$\n\n| in | out |\n|---|---|\n| 1 2 | 3 |\n"));
    ASSERT_TRUE(pg->openEditor());
    auto s = pg->editor->term->session();
    ASSERT_TRUE(eventually([&] { return contains(s, "#include"); })) << screenDump(s);
    pg->editor->toggleStatement();
    // Where vi's cursor stands the cell is drawn in reverse.
    ASSERT_TRUE(eventually([&] { return g->win->focusWidget() == pg->editor->term.data(); }));
    shot("terminal-editor-" + variant);
    EXPECT_EQ(pg->editor->statementBtn->text(), variant == "en" ? "Hide statement" : "收起题面");
    QTest::keyClicks(pg->editor->term, ":q");
    QTest::keyClick(pg->editor->term, Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return !pg->editor; })) << screenDump(s);
    // The theme belongs to the whole application, so the light one is put back for later tests.
    mrw::applyMrwTheme(*qApp, false);
}

// The value itself becomes the end of the test's name, so each must be unique and consist of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(variants, editorTabLookTest, ::testing::Values("light", "dark", "en"),
                         [](const auto& p) { return p.param; });

TEST_F(editorTabTest, awkwardFolderStillReachesViUnchanged) {
    useVi();
    // Unquoted, the shell would expand $5, run uname and wait for the closing apostrophe, so vi
    // would open some other path or none.
    auto pg = openProject("cost $5 `uname` it's");
    ASSERT_TRUE(pg);
    auto before = mrw::readFile(src);
    ASSERT_TRUE(before);
    ASSERT_TRUE(pg->openEditor());
    ASSERT_TRUE(eventually([&] { return !pg->editor || !pg->editor->typedLine.empty(); }));
    ASSERT_TRUE(pg->editor);
    EXPECT_EQ(pg->editor->typedLine, "vi " + mrw::quoteArg(src) + "; exit");
    editWithVi(pg, "// here");
    ASSERT_TRUE(eventually([&] { return !pg->editor; }));
    EXPECT_EQ(mrw::readFile(src).value_or(""), "// here\n" + *before);
    // vi wrote nothing anywhere else in the folder.
    std::vector<std::string> names;
    // A swap file left behind, or a file saved under a mangled name, would show up here.
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) EXPECT_TRUE(n == ".mrw" || n == mrw::baseName(src)) << n;
}

TEST_F(editorTabTest, closingTheProjectWhileTheCommandWaitsShowsNothing) {
    useVi();
    mrw::setTerminalCommandWait(std::chrono::milliseconds(300));
    for (const char* shell : {"/no/such/shell", "/bin/sh"}) {
        SCOPED_TRACE(shell);
        setenv("SHELL", shell, 1);
        // The second character of the path picks the folder: n in "/no/such/shell" gives "closing
        // a", b in "/bin/sh" gives "closing b". Each pass thus has a project of its own.
        auto pg = openProject(std::string("closing ") + (shell[1] == 'n' ? "a" : "b"));
        ASSERT_TRUE(pg->openEditor());
        std::weak_ptr<mrw::terminalSession> session = pg->editor->term->session();
        // Closed right after opening, while the shell may still be starting and the command has
        // not yet been typed.
        mrw::closeProjectTab(*g, dir);
        EXPECT_TRUE(pg->closed.load());
        // The page can hold the session through its editor, so this reference has to go before the
        // wait below can succeed.
        pg.reset();
        // Both workers are done once nothing holds the session any more.
        ASSERT_TRUE(eventually([&] { return session.expired(); }));
        settle();
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<QMessageBox*>(w) && w->isVisible()) << w->objectName().toStdString();
        EXPECT_FALSE(g->status->text().contains("终端编辑器"));
    }
}

TEST_F(editorTabTest, shellEndingWithAnErrorIsReportedAndTheTabGoes) {
    ASSERT_TRUE(mrw::setGuiPrefBool("gui_editor_terminal", true));
    // Not a terminal-mode editor: the shell stays after it.
    ASSERT_TRUE(mrw::setIniValue(mrw::globalConfigPath(), "editor", "true %s"));
    auto pg = openProject("exits");
    ASSERT_TRUE(pg->openEditor());
    ASSERT_TRUE(eventually([&] { return !pg->editor || !pg->editor->typedLine.empty(); }));
    ASSERT_TRUE(pg->editor);
    EXPECT_EQ(pg->editor->typedLine, "true " + mrw::quoteArg(src));
    auto s = pg->editor->term->session();
    ASSERT_TRUE(s->write("exit 3\n"));
    ASSERT_TRUE(eventually([&] { return !pg->editor; }));
    // The command itself succeeded; the status comes from the exit typed into the shell that
    // stayed open.
    EXPECT_EQ(g->status->text(), "终端编辑器退出：exit status 3");
    EXPECT_EQ(pg->tabs->currentWidget(), pg->sourceItem.data());
}

TEST_F(editorTabTest, closeButtonRemovesTheTabWithoutTheExitText) {
    ASSERT_TRUE(mrw::setGuiPrefBool("gui_editor_terminal", true));
    ASSERT_TRUE(mrw::setIniValue(mrw::globalConfigPath(), "editor", "true %s"));
    auto pg = openProject("close button");
    ASSERT_TRUE(pg->openEditor());
    ASSERT_TRUE(eventually([&] { return !pg->editor->typedLine.empty(); }));
    std::weak_ptr<mrw::terminalSession> session = pg->editor->term->session();
    pg->selectTab(7);
    EXPECT_EQ(pg->tabs->currentIndex(), 7);
    auto* close = pg->editor->content->findChild<QPushButton*>("terminalClose");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->text(), "关闭终端");
    close->click();
    // The page is gone as soon as the click returns, while the shell's worker may still be
    // finishing; the wait below covers that.
    EXPECT_FALSE(pg->editor);
    EXPECT_EQ(pg->tabs->count(), 7);
    EXPECT_EQ(pg->tabs->currentWidget(), pg->sourceItem.data());
    ASSERT_TRUE(eventually([&] { return session.expired(); }));
    settle();
    EXPECT_FALSE(g->status->text().contains("终端编辑器退出"));
    // With seven tabs left the last index is 6, so this selects nothing and the source tab stays.
    pg->selectTab(7);
    EXPECT_EQ(pg->tabs->currentWidget(), pg->sourceItem.data());

    // The next open builds a new page with a new shell.
    ASSERT_TRUE(pg->openEditor());
    ASSERT_TRUE(pg->editor);
    EXPECT_EQ(pg->tabs->count(), 8);
    ASSERT_TRUE(eventually([&] { return !pg->editor->typedLine.empty(); }));
}

TEST_F(editorTabTest, closingTheProjectPageEndsTheShellAndLeavesTheTab) {
    ASSERT_TRUE(mrw::setGuiPrefBool("gui_editor_terminal", true));
    ASSERT_TRUE(mrw::setIniValue(mrw::globalConfigPath(), "editor", "true %s"));
    auto pg = openProject("project closes");
    ASSERT_TRUE(pg->openEditor());
    ASSERT_TRUE(eventually([&] { return !pg->editor->typedLine.empty(); }));
    // A reference of its own, so that the page can still be compared and its state read whatever
    // the project does with it.
    auto page = pg->editor;
    auto s = page->term->session();
    ASSERT_TRUE(s->running());
    pg->close();
    EXPECT_TRUE(pg->closed.load());
    ASSERT_TRUE(eventually([&] { return !s->running() && !page->started; }));
    // The shell's end finds the project closed and leaves everything as it was.
    EXPECT_EQ(pg->editor, page);
    EXPECT_EQ(pg->tabs->count(), 8);
    EXPECT_FALSE(g->status->text().contains("终端编辑器退出"));
}

TEST_F(editorTabTest, withThePreferenceOffTheEditorStartsOutside) {
    std::string bin = mrw::joinPath(home, "bin");
    ASSERT_TRUE(mrw::makeDirs(bin));
    std::string marker = mrw::joinPath(home, "edited");
    // The script writes to a temporary file and renames it, so the marker never exists half
    // written. printf adds no newline, so the content can be compared with the source path
    // directly.
    ASSERT_TRUE(mrw::writeFile(mrw::joinPath(bin, "myedit"), "#!/bin/sh\nprintf '%s' \"$1\" > \"$MARKER.tmp\" && mv \"$MARKER.tmp\" \"$MARKER\"\n"));
    chmod(mrw::joinPath(bin, "myedit").c_str(), 0755);
    // The new folder comes first, so myedit is found by name. The fixture restores PATH, but
    // MARKER is not on its list and is removed at the end of this test.
    setenv("PATH", (bin + ":" + std::string(getenv("PATH"))).c_str(), 1);
    setenv("MARKER", marker.c_str(), 1);
    ASSERT_TRUE(mrw::setIniValue(mrw::globalConfigPath(), "editor", "myedit %s"));
    // No preference is set in this test, so this also checks that the terminal editor is off by
    // default.
    EXPECT_EQ(mrw::editorActionLabel(), "外部编辑器");
    auto pg = openProject("outside");
    ASSERT_TRUE(pg->openEditor());
    EXPECT_FALSE(pg->editor);
    EXPECT_EQ(pg->tabs->count(), 7);
    ASSERT_TRUE(eventually([&] { return mrw::fileExists(marker); }));
    EXPECT_EQ(mrw::readFile(marker).value_or(""), src);
    unsetenv("MARKER");
}

TEST_F(editorTabTest, statementPaneReadsTheStatementEachTimeItShows) {
    ASSERT_TRUE(mrw::setGuiPrefBool("gui_editor_terminal", true));
    ASSERT_TRUE(mrw::setIniValue(mrw::globalConfigPath(), "editor", "true %s"));
    auto pg = openProject("statement");
    pg->ensureEditorTab();
    auto page = pg->editor;
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->started);  // built, not started until shown
    page->toggleStatement();
    EXPECT_TRUE(page->statement->toPlainText().contains("还没有题面")) << page->statement->toPlainText().toStdString();
    page->toggleStatement();
    ASSERT_TRUE(mrw::writeFile(mrw::joinPath(dir, "problem.md"), "First version"));
    page->toggleStatement();
    EXPECT_EQ(page->statement->toPlainText(), "First version");
    ASSERT_TRUE(mrw::writeFile(mrw::joinPath(dir, "problem.md"), "Second version"));
    // The pane does not follow the file while it is open; hiding and showing it again below brings
    // in the new text.
    EXPECT_EQ(page->statement->toPlainText(), "First version");
    page->toggleStatement();
    page->toggleStatement();
    EXPECT_EQ(page->statement->toPlainText(), "Second version");
    // Selecting the tab starts it.
    pg->selectTab(7);
    EXPECT_TRUE(page->started);
}

}  // namespace
}  // namespace guitest
