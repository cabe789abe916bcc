// The problem editor of a contest tab: the list and its selection, the form's entries and what each
// stores through the edit layer, the statement sheet, and the subtask and test tables.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QKeyEvent>
#include <QWheelEvent>
#include <filesystem>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "contests/contest.hpp"
#include "gui/app/workspace.hpp"
#include "gui/contest_fixture.hpp"
#include "gui/contests/board.hpp"
#include "gui/contests/contest_page.hpp"
#include "gui/contests/editor.hpp"
#include "gui/gui_fixture.hpp"
#include "gui/kit/markdown_math.hpp"
#include "gui/kit/widgets.hpp"
#include "projects/config.hpp"

namespace guitest {
namespace {

// Fixture for tests that drive the editor as a user would: open() puts up the tab, inForm() and
// type() work its widgets, then mem() reads the result in the document and saved() reads it from
// disk. Widgets are looked up by name at each use, because an edit that rebuilds the form leaves
// earlier pointers stale.
class problemEditorTest : public contestTest {
protected:
    // The sample contest's tab on its problems tab; the delayed save only runs when fired by hand.
    std::shared_ptr<mrw::contestPage> open(const std::string& name = "Spring") {
        // Fills the member c, whose Dir and data folders saved() and the tests read later, so
        // open() has to come first.
        auto page = openSampleContest(c, name);
        if (!page) return page;
        page->tabs->setCurrentIndex(1);
        settle();
        return page;
    }
    // Reaches the editor through the open tab, so it is valid only after open() has succeeded.
    mrw::contestEditor& ed() { return *g->contest->editor; }
    template <class T>
    T* inForm(const char* name) {
        // Null means no child of that type and name, or no form at all; tests also use it to check
        // that a widget is absent.
        return ed().detail ? ed().detail->findChild<T*>(name) : nullptr;
    }
    template <class T>
    std::vector<T*> allInForm(const char* name) {
        if (!ed().detail) return {};
        QList<T*> l = ed().detail->findChildren<T*>(name);
        return std::vector<T*>(l.begin(), l.end());
    }
    // Types into an entry as a user does, replacing what it holds.
    static void type(QLineEdit* e, const std::string& text) {
        // Inside a helper this assertion ends only type() itself: the failure is recorded and the
        // calling test goes on.
        ASSERT_NE(e, nullptr);
        e->selectAll();
        // With everything selected, one Backspace empties the entry; a key event carrying no text
        // would leave the selection standing.
        if (text.empty()) QTest::keyClick(e, Qt::Key_Backspace);
        else {
            // One key event carrying the whole text, which may hold characters no key makes.
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromStdString(text));
            // sendEvent delivers before it returns, so callers can check the stored value on their
            // next line. Going through a key event also makes the entry report a user edit, which
            // setText would not do.
            QCoreApplication::sendEvent(e, &key);
        }
    }
    mrw::contest saved() {
        // Runs the delayed save now, so the load below sees the edits made so far. A failed load
        // is recorded as a failure and gives an empty contest.
        g->contest->doc->saveTimerFired();
        auto r = mrw::loadContest(c.Dir);
        EXPECT_TRUE(r);
        return r ? *r : mrw::contest{};
    }
    // A reference into the document's own problem list: read it afresh after a rescan instead of
    // keeping it.
    const mrw::contestProblem& mem(size_t i) { return g->contest->doc->c.Cfg.Problems[i]; }
    std::vector<std::string> hints() {
        std::vector<std::string> out;
        // A row without a subtask label gives an empty string, so the positions stay those of
        // testRows.
        for (const mrw::testRow& r : ed().testRows) out.push_back(r.subtask ? r.subtask->text().toStdString() : "");
        return out;
    }

    // The whole form, scrolled or not, saved beside the window's screenshots.
    void formShot(const std::string& name) {
        settle();
        QDir().mkpath(MRW_SCREENSHOT_DIR);
        ed().detail->grab().save(QString::fromStdString(std::string(MRW_SCREENSHOT_DIR) + "/" + name + ".png"));
    }

    mrw::contest c;
};

// Covers the text helpers behind the form's entries, which need no window.
TEST(problemEditorText, numbersIdsAndModes) {
    struct num {
        const char* text;
        const char* message;  // "" passes
    };
    // Blank text passes, and so do a sign, an exponent and surrounding spaces. "-0.5" is a number
    // and gets the negative message, while "inf" and "nan" count as no number although common
    // parsers accept them.
    for (const num& n : std::initializer_list<num>{{"", ""}, {"  ", ""}, {"0", ""}, {" 1.5 ", ""}, {"+2", ""},
                                                    {"1e3", ""}, {"-1", "不能为负数"}, {"-0.5", "不能为负数"},
                                                    {"abc", "请输入数字"}, {"1.5s", "请输入数字"}, {"inf", "请输入数字"},
                                                    {"nan", "请输入数字"}, {"+-1", "请输入数字"}, {"--1", "请输入数字"}}) {
        mrw::Status st = mrw::positiveNumber(n.text);
        EXPECT_EQ(st ? "" : st.error().Message, n.message) << n.text;
    }

    struct ids {
        const char* text;
        std::vector<std::string> want;
    };
    // Commas, full-width commas, spaces and tabs all separate, and a run of them yields no empty
    // id: "1, 2，3  4" gives four ids. Duplicates and order are kept.
    for (const ids& r : std::initializer_list<ids>{{"1, 2，3  4", {"1", "2", "3", "4"}},
                                                   {" , ,， ", {}},
                                                   {"1,1", {"1", "1"}},
                                                   {"a\tb", {"a", "b"}},
                                                   {"", {}}})
        EXPECT_EQ(mrw::splitIDs(r.text), r.want) << r.text;
}

// Needs only the language preference, so it opens no contest.
class problemEditorLang : public guiTest {};

TEST_F(problemEditorLang, modeLabelsRoundTripInBothLanguages) {
    for (const char* lang : {"zh", "en"}) {
        // The labels follow the preference at the moment of the call, so it is set before each
        // round.
        ASSERT_TRUE(mrw::setGuiPref("gui_lang", lang));
        for (const char* mode : {"all", "any", "sum"}) EXPECT_EQ(mrw::modeOfLabel(mrw::modeLabelOf(mode)), mode) << lang;
        // An empty or unknown mode shows the label of "all", and an unknown label maps back to
        // "all".
        EXPECT_EQ(mrw::modeLabelOf(""), mrw::modeLabelOf("all"));
        EXPECT_EQ(mrw::modeLabelOf("odd"), mrw::modeLabelOf("all"));
        EXPECT_EQ(mrw::modeOfLabel("anything"), "all");
    }
    // The loop ended on "en", so the labels from here on are the English ones.
    EXPECT_EQ(mrw::modeLabelOf("any"), "Any AC");
    EXPECT_EQ(mrw::modeLabelOf("sum"), "Proportional scoring");
    EXPECT_EQ(mrw::modeOfLabel("Any AC"), "any");
    EXPECT_EQ(mrw::modeOfLabel("任意通过"), "all");  // the Chinese label is no English label
}

TEST_F(problemEditorTest, theListSelectsNothingUntilPickedAndKeepsItsSelectionWithinTheProblems) {
    auto page = open();
    ASSERT_TRUE(page);
    // -1 stands for no selection; the form then holds only the placeholder label.
    EXPECT_EQ(ed().selected, -1);
    ASSERT_NE(inForm<QLabel>("editorNone"), nullptr);
    EXPECT_EQ(inForm<QLabel>("editorNone")->text(), "没有题目。");
    ASSERT_EQ(ed().probList->count(), 2);
    auto* row = dynamic_cast<mrw::simpleRow*>(ed().probList->itemWidget(ed().probList->item(1)));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->name->text(), "B");
    EXPECT_EQ(row->sub->text(), "3 测试点 · 满分 100 分");

    // Changes the list's current row rather than calling select(), so the path from the list to
    // the editor is what gets tested.
    ed().probList->setCurrentRow(1);
    settle();
    EXPECT_EQ(ed().selected, 1);
    ASSERT_NE(inForm<QLabel>("editorTitle"), nullptr);
    EXPECT_EQ(inForm<QLabel>("editorTitle")->text(), "B（满分 100 分）");
    EXPECT_EQ(inForm<QLabel>("editorScoreSum")->text(), "本题满分 100 分");
    EXPECT_EQ(mrw::importanceOf(row->name), mrw::importance::high);

    // A rescan that drops the shown problem at the end moves the selection to the new last one.
    std::filesystem::remove_all(mrw::problemsDir(c, "B"));
    // Deleting the folder changes nothing until the rescan. Index 1 then lies past the single
    // problem left and drops to 0; once A is gone too, it drops to -1.
    page->doc->rescan();
    settle();
    EXPECT_EQ(ed().selected, 0);
    EXPECT_EQ(inForm<QLabel>("editorTitle")->text(), "A（满分 20 分）");
    std::filesystem::remove_all(mrw::problemsDir(c, "A"));
    page->doc->rescan();
    settle();
    EXPECT_EQ(ed().selected, -1);
    EXPECT_NE(inForm<QLabel>("editorNone"), nullptr);
}

TEST_F(problemEditorTest, theFormStoresWhatEachEntryAccepts) {
    auto page = open();
    ASSERT_TRUE(page);
    ed().select(0);
    settle();
    // This pointer serves the whole loop below, which holds because typing a time leaves the form
    // in place.
    QLineEdit* time = inForm<QLineEdit>("editTime");
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->text(), "1.00");
    EXPECT_FALSE(page->doc->savePending);  // filling the form stores nothing

    struct row {
        const char* typed;
        int64_t stored;  // TimeMS afterwards
        const char* error;
    };
    // The rows run in order on one entry. Seconds become milliseconds with a floor of 1: 1.5 gives
    // 1500, while 0.0004 is 0.4 ms and gives 1. The refused "-1" and "abc" leave the 1 stored by
    // "0".
    const row rows[] = {
        {"1.5", 1500, ""},   {"0.0004", 1, ""}, {"0", 1, ""},   {"-1", 1, "不能为负数"},
        {"abc", 1, "请输入数字"}, {"", 1, ""},      {"2", 2000, ""},
    };
    for (const row& r : rows) {
        type(time, r.typed);
        EXPECT_EQ(mem(0).TimeMS, r.stored) << r.typed;
        EXPECT_EQ(time->toolTip().toStdString(), r.error) << r.typed;
        EXPECT_EQ(mrw::entryHasError(time), *r.error != 0) << r.typed;
    }
    type(inForm<QLineEdit>("editMemory"), "64");
    // Blanks are trimmed away, so the title is stored empty and the placeholder shows the
    // problem's own name.
    type(inForm<QLineEdit>("editTitle"), "   ");
    EXPECT_EQ(mem(0).Title, "");
    EXPECT_EQ(inForm<QLineEdit>("editTitle")->placeholderText(), "A");
    type(inForm<QLineEdit>("editTitle"), " Sums ");
    QCheckBox* io = inForm<QCheckBox>("editIOFile");
    io->click();
    type(inForm<QLineEdit>("editIOIn"), " a.in ");
    EXPECT_EQ(inForm<QLineEdit>("editIOOut")->placeholderText(), "A.out");
    inForm<QCheckBox>("editSPJ")->click();

    // The compiler select: "g++" stores the empty text; an unknown compiler stays until one is picked.
    QComboBox* compiler = inForm<QComboBox>("editCompiler");
    compiler->setCurrentIndex(1);
    // Changing the index from code does not emit activated, which Qt keeps for a user's pick, so
    // the test emits it by hand.
    emit compiler->activated(1);
    EXPECT_EQ(mem(0).Compiler, "gcc");
    compiler->setCurrentIndex(0);
    emit compiler->activated(0);
    EXPECT_EQ(mem(0).Compiler, "");

    // One save carries all the edits above; the time is the last one typed, 2 seconds.
    mrw::contest d = saved();
    const mrw::contestProblem& a = d.Cfg.Problems[0];
    EXPECT_EQ(a.TimeMS, 2000);
    EXPECT_EQ(a.MemMB, 64);
    EXPECT_EQ(a.Title, "Sums");
    EXPECT_TRUE(a.IOFile);
    EXPECT_EQ(a.IOIn, "a.in");
    EXPECT_TRUE(a.SPJ);
    EXPECT_EQ(a.Compiler, "");
    // The checker switch is on without a checker: the warning says so, under the score line.
    QLabel* warn = inForm<QLabel>("editorWarnings");
    EXPECT_FALSE(warn->isHidden());
    EXPECT_EQ(warn->text(), "开了特殊判题，但 data/A/checker.cpp 不存在，评测会退回普通比对。");

    // Set before select(1), so the form is built on a compiler its list does not hold. The select
    // falls back to showing "g++", and the memory edit below must not write that shown value over
    // "clang".
    page->doc->c.Cfg.Problems[1].Compiler = "clang";
    ed().select(1);
    settle();
    EXPECT_EQ(inForm<QComboBox>("editCompiler")->currentText(), "g++");
    type(inForm<QLineEdit>("editMemory"), "128");
    EXPECT_EQ(mem(1).Compiler, "clang");

    // The wheel over the compiler select scrolls the form and never changes the select.
    QComboBox* sel = inForm<QComboBox>("editCompiler");
    // One notch downwards, which would move a select that took the wheel from index 0 to 1.
    QWheelEvent wheel(QPointF(5, 5), sel->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, -120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(sel, &wheel);
    EXPECT_EQ(sel->currentIndex(), 0);
}

TEST_F(problemEditorTest, theStatementSheetSavesOnlyOnSave) {
    auto page = open();
    ASSERT_TRUE(page);
    ed().select(1);
    settle();
    // Looks the preview up on each call, since a rebuilt form has a new one.
    auto previewText = [&] { return inForm<mrw::fittedMathBrowser>("statementPreview")->toPlainText().toStdString(); };
    EXPECT_NE(previewText().find("还没有题面"), std::string::npos);

    // Cancel, by the button or by Escape, stores nothing; what was typed waits in the next sheet of this
    // problem, which has an entry of its own.
    QPointer<QPlainTextEdit> first;
    // Round 0 types "# Draft" and leaves by the button; round 1 finds that text, adds " more" and
    // leaves by Escape. The sheet opened later for this problem therefore starts with "# Draft
    // more".
    for (int round = 0; round < 2; ++round) {
        inForm<QPushButton>("editStatement")->click();
        settle();
        EXPECT_EQ(sheetTitle(), "B 题面");
        auto* text = inSheet<QPlainTextEdit>("statementEntry");
        ASSERT_NE(text, nullptr);
        // The QPointer turns null if the earlier entry was destroyed, so the comparison holds
        // whether that entry is gone or still waiting for deletion.
        EXPECT_NE(text, first.data());
        first = text;
        EXPECT_EQ(text->toPlainText(), round == 0 ? "" : "# Draft");
        // Without this the second round could type in front of the kept draft.
        text->moveCursor(QTextCursor::End);
        QTest::keyClicks(text, round == 0 ? "# Draft" : " more");
        if (round == 0) inSheet<QPushButton>("sheetDismiss")->click();
        else QTest::keyClick(g->win, Qt::Key_Escape);
        settle();
        EXPECT_FALSE(g->sheet);
        EXPECT_EQ(mem(1).Statement, "");
        EXPECT_FALSE(page->doc->savePending);
    }
    // Even a forced save writes no draft to disk.
    EXPECT_EQ(saved().Cfg.Problems[1].Statement, "");
    // Another problem's sheet holds its own statement.
    ed().select(0);
    settle();
    inForm<QPushButton>("editStatement")->click();
    settle();
    EXPECT_EQ(inSheet<QPlainTextEdit>("statementEntry")->toPlainText(), QString::fromStdString(mem(0).Statement));
    QTest::keyClick(g->win, Qt::Key_Escape);
    settle();
    ed().select(1);
    settle();

    // Save stores it, re-renders the preview and shows it on the board.
    mrw::contestResult r;
    r.Problems = {"A", "B"};
    // The result is placed straight into the document, so the save below finds one present and the
    // board has standings to show beside the statement.
    page->doc->res = r;
    page->doc->hasResult = true;
    inForm<QPushButton>("editStatement")->click();
    settle();
    EXPECT_EQ(inSheet<QPlainTextEdit>("statementEntry")->toPlainText(), "# Draft more");
    inSheet<QPlainTextEdit>("statementEntry")->clear();
    QTest::keyClicks(inSheet<QPlainTextEdit>("statementEntry"), "Double $x$.");
    confirmSheet();
    EXPECT_EQ(mem(1).Statement, "Double $x$.");
    EXPECT_NE(previewText().find("Double"), std::string::npos);
    EXPECT_EQ(saved().Cfg.Problems[1].Statement, "Double $x$.");
    bool onBoard = false;
    // The board can hold several statements, so one match among them is enough.
    for (auto* md : page->board->boardHolder->findChildren<mrw::fittedMathBrowser*>("problemStatement"))
        onBoard |= md->toPlainText().contains("Double");
    EXPECT_TRUE(onBoard);

    // The preview is at least 120 high; a long statement stops it at 400, and the wheel then scrolls
    // the preview, while over a short one it scrolls the form.
    auto* box = inForm<QScrollArea>("statementPreviewScroll");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->height(), 120);
    // Searched from the editor's content, because inForm() looks only below the detail widget.
    auto* form = g->contest->editor->content->findChild<QScrollArea*>("editorScroll");
    auto wheelOver = [](QWidget* w) {
        QWheelEvent wheel(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, -120), Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(w, &wheel);
    };
    // The wheel goes to the viewport, where Qt delivers it for a scrolling widget. The short
    // preview has nothing to scroll, so the form moves instead.
    wheelOver(inForm<mrw::fittedMathBrowser>("statementPreview")->viewport());
    EXPECT_GT(form->verticalScrollBar()->value(), 0);
    // Back to the top, so that a 0 at the end shows the form did not move along with the long
    // preview.
    form->verticalScrollBar()->setValue(0);
    std::string longText;
    // The blank line makes each entry a paragraph of its own, enough to exceed the 400 limit.
    for (int i = 0; i < 60; ++i) longText += "Line " + std::to_string(i) + "\n\n";
    page->doc->updateProblem(1, [&](mrw::contestProblem& p) { p.Statement = longText; });
    // Selecting again rebuilds the form, so the preview's scroll area is looked up anew below.
    ed().select(1);
    settle();
    box = inForm<QScrollArea>("statementPreviewScroll");
    EXPECT_EQ(box->height(), 400);
    // Without a scroll range the wheel check that follows would prove nothing.
    ASSERT_GT(box->verticalScrollBar()->maximum(), 0);
    wheelOver(inForm<mrw::fittedMathBrowser>("statementPreview")->viewport());
    EXPECT_GT(box->verticalScrollBar()->value(), 0);
    EXPECT_EQ(form->verticalScrollBar()->value(), 0);

    // Opened again, the sheet holds the stored statement.
    inForm<QPushButton>("editStatement")->click();
    settle();
    // The saved draft is gone: the sheet shows the text set through updateProblem, not "Double
    // $x$.".
    EXPECT_EQ(inSheet<QPlainTextEdit>("statementEntry")->toPlainText(), QString::fromStdString(longText));
    QTest::keyClick(g->win, Qt::Key_Escape);
    settle();
}

TEST_F(problemEditorTest, subtasksAndTestsAreEditedInTheirTables) {
    auto page = open();
    ASSERT_TRUE(page);
    ed().select(1);
    settle();
    ASSERT_EQ(ed().subtaskRows.size(), 2u);
    EXPECT_EQ(ed().subtaskRows[1].tests->text(), "2, 3");
    EXPECT_EQ(hints(), (std::vector<std::string>{"属于 S1", "属于 S2", "属于 S2"}));

    // The tests entry splits its ids; a test listed twice belongs to the first subtask listing it.
    type(ed().subtaskRows[0].tests, "1，2");
    // The full-width comma separates as well. S2 still lists test 2, but S1 comes first, so the
    // hint of test 2 moves to S1.
    EXPECT_EQ(mem(1).Subtasks[0].Tests, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(hints(), (std::vector<std::string>{"属于 S1", "属于 S1", "属于 S2"}));
    type(ed().subtaskRows[0].name, "First ");
    // A subtask's name keeps its trailing space, unlike the problem's title, which is trimmed.
    EXPECT_EQ(mem(1).Subtasks[0].Name, "First ");
    EXPECT_EQ(hints()[1], "属于 First ");

    type(ed().subtaskRows[1].score, "-5");
    EXPECT_EQ(ed().subtaskRows[1].score->toolTip(), "不能为负数");
    // The refused "-5" leaves the 60 in place, whereas 0 is a valid score and brings the total
    // from 100 to 40.
    EXPECT_EQ(mem(1).Subtasks[1].Score, 60);
    type(ed().subtaskRows[1].score, "0");
    EXPECT_EQ(mem(1).Subtasks[1].Score, 0);
    EXPECT_EQ(inForm<QLabel>("editorScoreSum")->text(), "本题满分 40 分");
    QComboBox* mode = ed().subtaskRows[1].mode;
    mode->setCurrentIndex(2);
    // Emitted by hand, as for the compiler select; index 2 is the proportional mode.
    emit mode->activated(2);
    EXPECT_EQ(mem(1).Subtasks[1].Mode, "sum");

    // A subtask naming a missing test is a warning of the form.
    type(ed().subtaskRows[1].tests, "3, 9");
    EXPECT_EQ(inForm<QLabel>("editorWarnings")->text(), "子任务「S2」引用了不存在的测试点 9。");
    formShot("editor-subtasks");

    // Add and delete go through the edit layer, written at once, and rebuild the form.
    inForm<QPushButton>("editorAddSubtask")->click();
    settle();
    ASSERT_EQ(ed().subtaskRows.size(), 3u);
    EXPECT_EQ(ed().subtaskRows[2].name->text(), "Sub3");
    // Loads from disk without firing the delayed save, which shows that adding a subtask writes by
    // itself.
    EXPECT_EQ(mrw::loadContest(c.Dir)->Cfg.Problems[1].Subtasks.size(), 3u);
    for (int left = 3; left > 0; --left) {
        // Each delete rebuilds the form, so the first button is looked up again every time.
        allInForm<QToolButton>("subtaskDelete").front()->click();
        settle();
    }
    // Without subtasks each test counts on its own, and the form offers generating subtasks in
    // place of adding one.
    EXPECT_TRUE(mem(1).Subtasks.empty());
    EXPECT_EQ(hints(), (std::vector<std::string>{"独立计分", "独立计分", "独立计分"}));
    ASSERT_NE(inForm<QPushButton>("editorGenerateSubtasks"), nullptr);
    EXPECT_EQ(inForm<QPushButton>("editorAddSubtask"), nullptr);

    // A test score of 0 is stored; the sum of 0 is a warning.
    for (const mrw::testRow& r : ed().testRows) type(r.score, "0");
    EXPECT_EQ(mem(1).Tests[2].Score, 0);
    EXPECT_EQ(inForm<QLabel>("editorWarnings")->text(), "所有测试点分值都是 0，做对了也拿不到分。");
    type(ed().testRows[0].score, "12.5");
    // 12.5 + 0 + 0: one score above zero is enough to clear the warning.
    EXPECT_EQ(inForm<QLabel>("editorScoreSum")->text(), "本题满分 12.5 分");
    EXPECT_TRUE(inForm<QLabel>("editorWarnings")->isHidden());
    EXPECT_EQ(saved().Cfg.Problems[1].Tests[0].Score, 12.5);

    // Generating subtasks from the tests brings the table back.
    inForm<QPushButton>("editorGenerateSubtasks")->click();
    settle();
    // The problem has three tests, and generating gives three subtasks.
    EXPECT_EQ(ed().subtaskRows.size(), 3u);
}

TEST_F(problemEditorTest, theEditorSpeaksEnglish) {
    // Set before the tab opens, so its widgets are built with English texts.
    ASSERT_TRUE(mrw::setGuiPref("gui_lang", "en"));
    auto page = open();
    ASSERT_TRUE(page);
    EXPECT_EQ(inForm<QLabel>("editorNone")->text(), "No problems.");
    ed().select(1);
    settle();
    EXPECT_EQ(inForm<QLabel>("editorTitle")->text(), "B (100 pts)");
    EXPECT_EQ(inForm<QLabel>("editorScoreSum")->text(), "100 pts total");
    EXPECT_EQ(hints()[0], "In S1");
    EXPECT_EQ(ed().subtaskRows[0].mode->currentText(), "Bundled (all tests AC)");
    std::vector<std::string> labels;
    // Only labels inside the form count, so the same word elsewhere in the editor cannot satisfy
    // the check.
    auto* form = ed().detail->findChild<QWidget*>("editorForm");
    for (QLabel* l : form->findChildren<QLabel*>()) labels.push_back(l->text().toStdString());
    for (const char* want : {"Show title", "Time limit (s)", "Memory (MB)", "Compiler", "I/O", "Special judge",
                             "Statement", "Basics", "Subtask", "Test case", "Subtask name",
                             "Test cases (comma separated)", "Points", "Verdict mode", "Actions", "pts"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), want), labels.end()) << want;
    EXPECT_EQ(inForm<QPushButton>("editStatement")->text(), "Edit Statement");
    EXPECT_EQ(inForm<QCheckBox>("editSPJ")->text(), "Special judge (checker.cpp)");
    QComboBox* mode = ed().subtaskRows[0].mode;
    mode->setCurrentIndex(1);
    emit mode->activated(1);
    // The stored mode is the language-free key, not the English label that was picked.
    EXPECT_EQ(mem(1).Subtasks[0].Mode, "any");
    shot("editor-en");
}

}  // namespace
}  // namespace guitest
