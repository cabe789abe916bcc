// The source page: the file's bytes kept through the editor, saves that never destroy the file, the
// clean reload from outside edits, the debugger's error, Ctrl+S and the statistics dialog.
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <filesystem>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "gui/app/workspace.hpp"
#include "gui/gui_fixture.hpp"
#include "gui/projects/project_tab.hpp"
#include "projects/project.hpp"

namespace guitest {
namespace {

// Follows a source file from disk through the editor and back, comparing exact bytes. open()
// writes the file, shows the project and selects the source page; the tests then edit the
// document, save or reload, and look at the file, the note beside the path and any message box.
// The page pointer is borrowed from the project tab that is open, so it holds just until that tab
// is closed, and the next open() sets it again. Message boxes are waited for, since they may
// appear after the call that causes them.
class sourceTest : public guiTest {
protected:
    std::string dir, file;
    mrw::sourcePage* page = nullptr;

    // A project whose source holds the bytes, opened in its tab on the source page.
    void open(const std::string& bytes) {
        dir = makeProject("src");
        file = mrw::sourcePath(mrw::project{"src", dir});
        // Written before the project is shown, so the page's first load already reads these bytes.
        ASSERT_TRUE(mrw::writeFile(file, bytes));
        // The window is made once and reused when a test opens several files in turn.
        if (!g) openWindow();
        mrw::showProject(*g, dir);
        ASSERT_TRUE(g->page);
        g->page->selectTab(1);
        page = g->page->source.get();
        settle();
    }
    std::string onDisk() {
        auto r = mrw::readFile(file);
        return r ? *r : "<unreadable>";
    }
    std::string note() { return page->note->text().toStdString(); }
    void typeAtStart(const QString& text) {
        // A cursor of its own edits the document directly, so neither the focus nor the editor's
        // own cursor matters.
        QTextCursor c(page->editor->document());
        c.movePosition(QTextCursor::Start);
        c.insertText(text);
    }
    std::string boxText() {
        QMessageBox* b = box();
        return b ? b->text().toStdString() : "";
    }
};

TEST_F(sourceTest, bytesSurviveTheEditor) {
    struct textCase {
        const char* name;
        std::string bytes;
        bool readOnly;
        std::string edited;  // after typing "X" at the start and saving
    };
    // An unedited save gives back the bytes as they were, even with mixed line ends. After an edit
    // the first line end in the file decides for all of them: "a\r\nb\nc\r\n" is saved with three
    // CRLFs, "a\nb\r\n" with two LFs. The BOM is a literal of its own because the "a" after \xBF
    // would be read as another hex digit. The NUL case passes its length, 4, because the text
    // would otherwise end at the NUL.
    const std::vector<textCase> cases = {
        {"LF", "a\nb\n", false, "Xa\nb\n"},
        {"CRLF", "a\r\nb\r\n", false, "Xa\r\nb\r\n"},
        {"mixed, CRLF first", "a\r\nb\nc\r\n", false, "Xa\r\nb\r\nc\r\n"},
        {"mixed, LF first", "a\nb\r\n", false, "Xa\nb\n"},
        {"lone CR", "a\rb\r", false, "Xa\rb\r"},
        {"BOM", "\xEF\xBB\xBF" "a\r\n", false, "\xEF\xBB\xBF" "Xa\r\n"},
        {"GBK", "\xC4\xE3\xBA\xC3\r\n", true, ""},
        {"NUL", std::string("a\0b\n", 4), true, ""},
    };
    for (const textCase& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.bytes);
        EXPECT_EQ(page->editor->isReadOnly(), c.readOnly);
        EXPECT_EQ(page->saveBtn->isEnabled(), !c.readOnly);
        EXPECT_EQ(note(), c.readOnly ? "此文件不是 UTF-8 文本，只读显示" : "");
        if (c.readOnly) {
            // The note is shown whole beside the path.
            QImage img = shot("source-read-only");
            EXPECT_GE(page->note->width(), QFontMetrics(page->note->font()).horizontalAdvance(page->note->text()));
        }
        EXPECT_TRUE(page->clean());
        // Saving without an edit must change nothing, and for a read-only file it must not write
        // the shown text over the original bytes.
        page->save();
        EXPECT_EQ(onDisk(), c.bytes);
        if (!c.readOnly) {
            typeAtStart("X");
            EXPECT_EQ(note(), "有未保存的修改");
            page->saveBtn->click();
            EXPECT_EQ(onDisk(), c.edited);
            EXPECT_EQ(note(), "");
            EXPECT_EQ(status(), "已保存 " + file);
            // Taking the edit back is clean against the saved text, not against the first load.
            EXPECT_TRUE(page->clean());
        }
        // Each case uses the same project name, so the tab and the folder have to go before the
        // next one is made.
        mrw::closeProjectTab(*g, dir);
        settle();
        std::filesystem::remove_all(dir);
    }
}

TEST_F(sourceTest, restoringTheLoadedTextClearsTheNote) {
    open("int main() {}\r\n");
    typeAtStart("//");
    EXPECT_EQ(note(), "有未保存的修改");
    QTextCursor c(page->editor->document());
    c.movePosition(QTextCursor::Start);
    // Selects the two characters typed above, so the removal leaves exactly the loaded text.
    c.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 2);
    c.removeSelectedText();
    EXPECT_EQ(note(), "");
    // Clean is judged by comparing texts, not by whether the document was ever touched.
    EXPECT_TRUE(page->clean());
}

TEST_F(sourceTest, outsideEditsShowOnlyWhileClean) {
    open("one\n");
    g->page->selectTab(0);
    ASSERT_TRUE(mrw::writeFile(file, "two\n"));
    // Coming back to the source page is what reads the file again.
    g->page->selectTab(1);
    EXPECT_EQ(page->editor->toPlainText().toStdString(), "two\n");

    typeAtStart("mine ");
    g->page->selectTab(0);
    ASSERT_TRUE(mrw::writeFile(file, "three\n"));
    g->page->selectTab(1);
    // The edit sits on top of "two", the last text loaded while clean; the newer "three" on disk
    // must not replace it.
    EXPECT_EQ(page->editor->toPlainText().toStdString(), "mine two\n");
    EXPECT_EQ(note(), "有未保存的修改");

    // The reload button discards the edit without asking.
    g->page->content->findChild<QPushButton*>("sourceReload")->click();
    EXPECT_EQ(page->editor->toPlainText().toStdString(), "three\n");
    EXPECT_EQ(note(), "");
}

TEST_F(sourceTest, aFailedSaveKeepsTheEditAndTheFolder) {
    open("keep\n");
    typeAtStart("edit ");
    // The save's target turns into a folder: the rename over it fails.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    // A file inside makes the folder worth losing: a save that cleared the way by deleting its
    // target would destroy it.
    ASSERT_TRUE(mrw::writeFile(mrw::joinPath(file, "inside"), "x"));
    page->save();
    EXPECT_TRUE(waitUntil([&] { return box() != nullptr; }));
    // rfind from position 0 matches at the start or not at all, so this tests the prefix and
    // leaves the system's reason open.
    EXPECT_EQ(boxText().rfind("保存失败: ", 0), 0u) << boxText();
    box()->close();
    EXPECT_EQ(note(), "有未保存的修改");
    EXPECT_FALSE(page->clean());
    EXPECT_TRUE(mrw::fileExists(mrw::joinPath(file, "inside")));

    std::filesystem::remove_all(file);
    page->save();
    // The failed save kept the edit in the editor, so the same call succeeds once the path is
    // free.
    EXPECT_EQ(onDisk(), "edit keep\n");
}

TEST_F(sourceTest, aFailedReadRefusesTheSave) {
    // Set up by hand, because open() would write a readable file at this path.
    dir = makeProject("src");
    file = mrw::sourcePath(mrw::project{"src", dir});
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    openWindow();
    mrw::showProject(*g, dir);
    page = g->page->source.get();
    EXPECT_EQ(note().rfind("读取失败：", 0), 0u) << note();
    EXPECT_EQ(page->editor->toPlainText(), "");
    typeAtStart("text");
    page->save();
    EXPECT_TRUE(waitUntil([&] { return box() != nullptr; }));
    EXPECT_EQ(boxText(), "源码读取失败，未覆盖原文件");
    EXPECT_TRUE(mrw::dirExists(file));

    // A missing source is no failed read: the first save creates it.
    box()->close();
    std::filesystem::remove(file);
    page->reload();
    // The note reads the same for a missing file as for a failed read, so the note is not what
    // decides whether a save is refused.
    EXPECT_EQ(note().rfind("读取失败：", 0), 0u);
    typeAtStart("new");
    page->save();
    EXPECT_EQ(onDisk(), "new");
}

TEST_F(sourceTest, ctrlSSavesAndGdbNeedsAProgram) {
    open("a\n");
    typeAtStart("b");
    page->editor->setFocus();
    QTest::keyClick(page->editor, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(onDisk(), "ba\n");

    g->page->content->findChild<QPushButton*>("sourceGdb")->click();
    EXPECT_TRUE(waitUntil([&] { return box() != nullptr; }));
    EXPECT_EQ(boxText(), "未找到可执行文件，先运行一次评测或编译");
}

TEST_F(sourceTest, statisticsCountTheBytesASaveWrites) {
    open("int a;\r\n");
    typeAtStart("{");
    g->page->content->findChild<QPushButton*>("sourceStats")->click();
    settle();
    QLabel* text = nullptr;
    // The lambda stores the label as it finds it, so the wait ends with the pointer already set.
    EXPECT_TRUE(waitUntil([&] { return (text = g->win->findChild<QLabel*>("statsText")) != nullptr; }));
    ASSERT_TRUE(text);
    // Checks the first line of the report. The unsaved text is "{int a;" with 7 characters, and CR
    // and LF add 2, which gives 9: the line end counts as it will be written, not as the single
    // break the editor holds.
    EXPECT_EQ(text->text().toStdString().substr(0, text->text().toStdString().find('\n')),
              "行数 1（非空 1，注释 0）    字符 9 / 9 字节");
    // The typed brace has no partner, which makes the difference 1.
    EXPECT_NE(text->text().toStdString().find("大括号不配对（差 1 个）"), std::string::npos);
    QWidget* dialog = text->window();
    EXPECT_EQ(dialog->size(), QSize(480, 320));
}

}  // namespace
}  // namespace guitest
