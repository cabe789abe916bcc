// The statement page: the file it reads and writes, saves that never replace an unreadable file,
// leaving the editor with edits, line ends kept, and reloads beside the editor.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextCursor>
#include <cstring>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "gui/app/workspace.hpp"
#include "gui/gui_fixture.hpp"
#include "gui/kit/markdown_math.hpp"
#include "gui/projects/project_tab.hpp"

namespace guitest {
namespace {

// Drives the statement tab of a real window and holds three things against each other: the file on
// disk, the editor's text and the preview's. A test sets dir, writes the files it needs and only
// then calls open(), which shows the project and sets page for the helpers. Edits go in through
// typeAtStart(), saves through the page's button or Ctrl+S, and disk() reads the bytes back. page
// is a plain pointer into the open tab, so it holds only while that tab does.
class statementTest : public guiTest {
protected:
    std::string dir;
    mrw::statementPage* page = nullptr;

    // A failed assertion here ends only this helper, not the test that called it, and page then
    // stays null.
    void open() {
        openWindow();
        mrw::showProject(*g, dir);
        ASSERT_TRUE(g->page);
        g->page->selectTab(2);
        page = g->page->stmt.get();
        settle();
    }
    std::string title() { return page->title->text().toStdString(); }
    std::string preview() { return page->rich->toPlainText().toStdString(); }
    bool editorShown() { return page->paneStack->currentWidget() == page->editor; }
    // The cursor is a separate one on the editor's document, so the text lands at position 0
    // wherever the caret stands.
    void typeAtStart(const QString& t) {
        QTextCursor c(page->editor->document());
        c.movePosition(QTextCursor::Start);
        c.insertText(t);
    }
    std::string disk(const std::string& name) {
        auto r = mrw::readFile(mrw::joinPath(dir, name));
        return r ? *r : "<none>";
    }
    void answer(bool yes) {
        ASSERT_TRUE(waitUntil([&] { return box() != nullptr; }));
        QMessageBox* b = box();
        // Only the accept role tells yes from no: answer(false) clicks the first button of any
        // other role. The break keeps a second click from going to a box already answered.
        for (QAbstractButton* button : b->buttons())
            if ((b->buttonRole(button) == QMessageBox::AcceptRole) == yes) {
                button->click();
                break;
            }
        settle();
    }
};

TEST_F(statementTest, withoutAFileSavingCreatesProblemMd) {
    dir = makeProject("stmt");
    open();
    EXPECT_EQ(title(), "没有找到题面文件（点“编辑题面”可直接新建 problem.md）");
    EXPECT_NE(preview().find("还没有题面"), std::string::npos);
    page->editBtn->click();
    ASSERT_TRUE(editorShown());
    EXPECT_EQ(page->editBtn->text().toStdString(), "退出编辑");
    typeAtStart("# Sum\n\nGiven $a+b$.\n");
    QTest::keyClick(page->editor, Qt::Key_S, Qt::ControlModifier);
    std::string path = mrw::joinPath(dir, "problem.md");
    EXPECT_EQ(disk("problem.md"), "# Sum\n\nGiven $a+b$.\n");
    EXPECT_EQ(title(), path);
    EXPECT_EQ(status(), "题面已保存：" + path);
    // The editor stays; the preview behind it shows the saved text.
    EXPECT_TRUE(editorShown());
    EXPECT_NE(preview().find("Sum"), std::string::npos);
    shot("statement-editor");
    page->editBtn->click();
    // What was typed is already saved, so leaving must not ask.
    EXPECT_FALSE(box());
    EXPECT_FALSE(editorShown());
    shot("statement-preview");
}

TEST_F(statementTest, theFirstStatementFileIsReadAndWritten) {
    dir = makeProject("stmt");
    ASSERT_TRUE(mrw::writeFile(mrw::joinPath(dir, "statement.md"), "from statement\r\nline two\r\n"));
    ASSERT_TRUE(mrw::writeFile(mrw::joinPath(dir, "README.md"), "from readme\n"));
    open();
    EXPECT_EQ(title(), mrw::joinPath(dir, "statement.md"));
    EXPECT_NE(preview().find("from statement"), std::string::npos);
    page->editBtn->click();
    typeAtStart("X");
    page->saveBtn->click();
    // The editor's text has plain \n, as the check after the reload shows; the save writes \r\n
    // again because the file had it.
    EXPECT_EQ(disk("statement.md"), "Xfrom statement\r\nline two\r\n");
    EXPECT_EQ(disk("README.md"), "from readme\n");
    EXPECT_FALSE(mrw::fileExists(mrw::joinPath(dir, "problem.md")));

    // A reload beside the editor leaves what was typed.
    typeAtStart("Y");
    ASSERT_TRUE(mrw::writeFile(mrw::joinPath(dir, "statement.md"), "outside\n"));
    page->reload();
    EXPECT_EQ(page->editor->toPlainText().toStdString(), "YXfrom statement\nline two\n");
    EXPECT_NE(preview().find("outside"), std::string::npos);
}

TEST_F(statementTest, leavingTheEditorWithEditsAsks) {
    dir = makeProject("stmt");
    ASSERT_TRUE(mrw::writeFile(mrw::joinPath(dir, "problem.md"), "old\n"));
    open();
    page->editBtn->click();
    typeAtStart("new ");
    page->editBtn->click();
    ASSERT_TRUE(waitUntil([&] { return box() != nullptr; }));
    EXPECT_EQ(box()->text().toStdString(), "放弃未保存的题面修改？");
    answer(false);
    EXPECT_TRUE(editorShown());
    EXPECT_EQ(page->editor->toPlainText().toStdString(), "new old\n");

    page->editBtn->click();
    answer(true);
    EXPECT_FALSE(editorShown());
    // The preview's plain text has no final line feed, hence "old" alone.
    EXPECT_EQ(preview(), "old");
    EXPECT_EQ(disk("problem.md"), "old\n");
    // Opening the editor again loads the file's text; the dropped edit must not come back.
    page->editBtn->click();
    EXPECT_EQ(page->editor->toPlainText().toStdString(), "old\n");
}

TEST_F(statementTest, aFailedReadRefusesThePreviewSave) {
    dir = makeProject("stmt");
    ASSERT_TRUE(mrw::writeFile(mrw::joinPath(dir, "problem.md"), "first\n"));
    open();
    // A socket in the statement's place: it exists as a file, and opening it fails even for root.
    std::string path = mrw::joinPath(dir, "problem.md");
    // bind() fails on a path that already exists, so the file goes first.
    ASSERT_EQ(unlink(path.c_str()), 0);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Strictly less leaves a zero after the path, since addr starts zeroed.
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    page->reload();
    EXPECT_EQ(title().rfind("读取失败：", 0), 0u) << title();
    EXPECT_EQ(preview(), "");
    page->saveBtn->click();
    ASSERT_TRUE(waitUntil([&] { return box() != nullptr; }));
    EXPECT_EQ(box()->text().toStdString(), "题面读取失败，未覆盖原文件");
    // The path still exists and still cannot be read: had the save replaced it, readFile() would
    // now give text.
    EXPECT_TRUE(mrw::fileExists(path));
    EXPECT_FALSE(mrw::readFile(path));
    close(fd);
}

}  // namespace
}  // namespace guitest
