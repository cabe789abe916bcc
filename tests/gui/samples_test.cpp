// The samples page: browsing writes nothing, a failed read is never written back, taken ids are refused
// or asked about, the size cap with its one announcement, edits saved on leaving, delete, add and paste.
#include <sys/stat.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QToolButton>
#include <array>
#include <filesystem>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "gui/app/workspace.hpp"
#include "gui/gui_fixture.hpp"
#include "gui/projects/project_tab.hpp"
#include "projects/sample.hpp"

namespace guitest {
namespace {

// Each test calls `open()` first, which builds a project on disk and shows its samples page; `dir`
// and `page` are only usable after that. The helpers then work the widgets, and the tests compare
// what the page shows with what the files hold.
class samplesTest : public guiTest {
protected:
    std::string dir;
    // Borrowed from the project page and not deleted here; it stays null if `open()` stops at its
    // assertion.
    mrw::samplesPage* page = nullptr;

    // A project with the given samples (id, input, expected output), registered in that order.
    void open(const std::vector<std::array<std::string, 3>>& samples) {
        dir = makeProject("smp");
        std::string index;
        for (auto& [id, in, out] : samples) {
            EXPECT_TRUE(mrw::writeFile(path(id + ".in"), in));
            EXPECT_TRUE(mrw::writeFile(path(id + ".out"), out));
            index += id + "\n";
        }
        if (!index.empty()) {
            EXPECT_TRUE(mrw::writeFile(path(".mrw/samples"), index));
        }
        // The files and the index must exist before this point, so that the page finds them on its
        // first load.
        openWindow();
        mrw::showProject(*g, dir);
        // A failed ASSERT returns from `open()` only, not from the test that called it.
        ASSERT_TRUE(g->page);
        g->page->selectTab(3);
        page = g->page->samples.get();
        settle();
    }
    std::string path(const std::string& name) { return mrw::joinPath(dir, name); }
    // A failed read gives a marker instead of an empty string, so a missing file cannot pass for
    // an empty one where a test expects "".
    std::string disk(const std::string& name) {
        auto r = mrw::readFile(path(name));
        return r ? *r : "<unreadable>";
    }
    // Nanoseconds, because a rewrite within the same second would not show in whole seconds. A
    // failed stat gives -1, and two failures would compare equal, so the test also checks the
    // contents.
    long long mtime(const std::string& name) {
        struct stat st;
        return stat(path(name).c_str(), &st) == 0 ? st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec : -1;
    }
    void selectRow(int row) {
        page->list->setCurrentRow(row);
        settle();
    }
    std::string note() { return page->note->text().toStdString(); }
    std::string title() { return page->title->text().toStdString(); }
    int boxes() {
        int n = 0;
        // Counts only visible boxes, since a closed one may remain a child of the window for a
        // while.
        for (QMessageBox* b : g->win->findChildren<QMessageBox*>()) n += b->isVisible();
        return n;
    }
    void answer(bool yes) {
        ASSERT_TRUE(waitUntil([&] { return box() != nullptr; }));
        QMessageBox* b = box();
        // "Yes" clicks the first button with the accept role, "no" the first with any other role.
        // The loop stops after the click because the click may close the box it is walking over.
        for (QAbstractButton* button : b->buttons())
            if ((b->buttonRole(button) == QMessageBox::AcceptRole) == yes) {
                button->click();
                break;
            }
        settle();
    }
    void closeBox() {
        ASSERT_TRUE(waitUntil([&] { return box() != nullptr; }));
        box()->done(0);
        settle();
    }
    // Overwrites the id the form proposes and leaves the sheet open, so the caller can fill in
    // more before confirming.
    void openForm(const char* button, const std::string& id) {
        g->page->content->findChild<QAbstractButton*>(button)->click();
        settle();
        ASSERT_TRUE(inSheet<QLineEdit>("sampleID"));
        inSheet<QLineEdit>("sampleID")->setText(QString::fromStdString(id));
    }
};

TEST_F(samplesTest, browsingCRLFSamplesRewritesNothing) {
    open({{"1", "1 2\r\n", "3\r\n"}, {"2", "4 5\r\n", "9\r\n"}});
    EXPECT_EQ(title(), "#1");
    // The sizes count the bytes on disk, carriage returns included: "1 2\r\n" is 5 and "3\r\n" is
    // 3. The editor's text with plain newlines would give 4 and 2.
    EXPECT_EQ(note(), "输入 5B · 输出 3B");
    long long m1 = mtime("1.in"), m2 = mtime("2.out");
    // Row 0 is already shown, so this leaves each sample twice and ends on #1, the sample edited
    // below.
    for (int row : {1, 0, 1, 0}) selectRow(row);
    EXPECT_EQ(disk("1.in"), "1 2\r\n");
    EXPECT_EQ(disk("2.out"), "9\r\n");
    EXPECT_EQ(mtime("1.in"), m1);
    EXPECT_EQ(mtime("2.out"), m2);

    // An edit is written when the sample is left, in the file's own line ends.
    QTextCursor c(page->inBox->document());
    c.movePosition(QTextCursor::End);
    c.insertText("7\n");
    EXPECT_EQ(note(), "有未保存的修改");
    selectRow(1);
    EXPECT_EQ(disk("1.in"), "1 2\r\n7\r\n");
    EXPECT_EQ(disk("1.out"), "3\r\n");
    EXPECT_EQ(title(), "#2");
    shot("samples");
}

// A sync from the overview, or a refresh of the whole project page, first writes an edit of the shown
// sample: nothing typed is lost to the reload.
TEST_F(samplesTest, aSyncOrARefreshKeepsAnUnsavedEdit) {
    open({{"1", "1 2\n", "3\n"}, {"2", "4 5\n", "9\n"}});
    // Both passes share one project, so the second edit builds on the first: "1 2\n7\n" after the
    // sync, then "1 2\n7\n8\n" after the refresh.
    for (int way = 0; way < 2; way++) {
        SCOPED_TRACE(way);
        QTextCursor c(page->inBox->document());
        c.movePosition(QTextCursor::End);
        c.insertText(way == 0 ? "7\n" : "8\n");
        ASSERT_EQ(note(), "有未保存的修改");
        if (way == 0) {
            g->page->selectTab(0);
            g->page->content->findChild<QPushButton*>("overviewSync")->click();
            settle();
            g->page->selectTab(3);
        } else {
            g->page->refresh();
        }
        settle();
        EXPECT_EQ(disk("1.in"), way == 0 ? "1 2\n7\n" : "1 2\n7\n8\n");
        EXPECT_EQ(page->inBox->toPlainText().toStdString(), disk("1.in"));
    }
}

TEST_F(samplesTest, aFailedReadIsNeverWrittenBack) {
    open({{"1", "a\n", "b\n"}, {"2", "c\n", "d\n"}});
    std::filesystem::remove(path("2.in"));
    // A directory under the file's name makes the read fail while the path still exists. The file
    // has to be removed first, as the two cannot share a name.
    std::filesystem::create_directory(path("2.in"));
    selectRow(1);
    EXPECT_EQ(note().rfind("读取不完整：", 0), 0u) << note();
    EXPECT_EQ(page->inBox->toPlainText(), "");
    // Leaving a sample is when edits are written, so this is where the empty boxes of the failed
    // read could have replaced the output file.
    selectRow(0);
    EXPECT_TRUE(mrw::dirExists(path("2.in")));
    EXPECT_EQ(disk("2.out"), "d\n");
    EXPECT_EQ(title(), "#1");
}

TEST_F(samplesTest, takenIdsAreRefusedOrAskedAbout) {
    open({{"1", "a\n", "b\n"}});
    openForm("sampleAdd", "1");
    confirmSheet();
    ASSERT_TRUE(waitUntil([&] { return box() != nullptr; }));
    EXPECT_EQ(box()->text().toStdString(), "样例 #1 已存在");
    closeBox();
    EXPECT_EQ(disk("1.in"), "a\n");

    // A blank id adds nothing; the proposed one is the next number.
    g->page->content->findChild<QAbstractButton*>("sampleAdd")->click();
    settle();
    EXPECT_EQ(inSheet<QLineEdit>("sampleID")->text().toStdString(), "2");
    inSheet<QLineEdit>("sampleID")->setText("  ");
    confirmSheet();
    EXPECT_FALSE(box());
    EXPECT_EQ(mrw::readIndex(mrw::project{"smp", dir}), (std::vector<std::string>{"1"}));

    QGuiApplication::clipboard()->setText("x y\r\nz\r\n");
    openForm("sampleImport", "1");
    inSheet<QPushButton>("pasteInputButton")->click();
    EXPECT_EQ(inSheet<QPlainTextEdit>("pasteInput")->toPlainText().toStdString(), "x y\nz\n");
    confirmSheet();
    ASSERT_TRUE(waitUntil([&] { return box() != nullptr; }));
    EXPECT_EQ(box()->text().toStdString(), "样例 #1 已存在，要覆盖吗？");
    answer(false);
    EXPECT_EQ(disk("1.in"), "a\n");

    openForm("sampleImport", "1");
    inSheet<QPushButton>("pasteInputButton")->click();
    // Only the input was pasted this time, so agreeing to overwrite also replaces the old output
    // "b\n" with an empty file.
    confirmSheet();
    answer(true);
    EXPECT_EQ(disk("1.in"), "x y\nz\n");
    EXPECT_EQ(disk("1.out"), "");
    EXPECT_EQ(status(), "已从剪贴板导入样例 #1");

    openForm("sampleImport", "");
    confirmSheet();
    ASSERT_TRUE(waitUntil([&] { return box() != nullptr; }));
    EXPECT_EQ(box()->text().toStdString(), "样例编号不能为空");
}

TEST_F(samplesTest, theProposedIdIsOneTheFormAccepts) {
    open({{"1", "a\n", "b\n"}});
    ASSERT_TRUE(mrw::writeFile(path("2.in"), "stray\n"));  // a file of its own, not registered
    g->page->content->findChild<QAbstractButton*>("sampleAdd")->click();
    settle();
    ASSERT_TRUE(inSheet<QLineEdit>("sampleID"));
    // Id 2 is passed over because 2.in exists, though the index does not list it. Once #3 is
    // added, the import form proposes 4.
    EXPECT_EQ(inSheet<QLineEdit>("sampleID")->text().toStdString(), "3");
    confirmSheet();
    EXPECT_FALSE(box());
    EXPECT_EQ(status(), "已新建样例 #3");
    EXPECT_EQ(disk("2.in"), "stray\n");
    g->page->content->findChild<QAbstractButton*>("sampleImport")->click();
    settle();
    ASSERT_TRUE(inSheet<QLineEdit>("sampleID"));
    EXPECT_EQ(inSheet<QLineEdit>("sampleID")->text().toStdString(), "4");
}

TEST_F(samplesTest, addAndDeleteSelectTheirSample) {
    open({{"1", "a\n", "b\n"}, {"2", "c\n", "d\n"}});
    openForm("sampleAdd", "sample5");
    confirmSheet();
    EXPECT_EQ(status(), "已新建样例 #sample5");
    EXPECT_EQ(title(), "#sample5");
    EXPECT_EQ(disk("sample5.in"), "");
    EXPECT_EQ(disk("sample5.out"), "");
    EXPECT_EQ(page->list->currentRow(), 2);

    selectRow(1);
    g->page->content->findChild<QAbstractButton*>("sampleDelete")->click();
    ASSERT_TRUE(waitUntil([&] { return box() != nullptr; }));
    EXPECT_EQ(box()->text().toStdString(), "将删除 #2 的 .in 与 .out/.ans 文件，确定吗？");
    answer(true);
    EXPECT_EQ(status(), "已删除样例 #2");
    EXPECT_FALSE(mrw::fileExists(path("2.in")));
    // The selection goes to #1, not to #sample5, which has moved up into the deleted row.
    EXPECT_EQ(title(), "#1");
    EXPECT_EQ(page->list->count(), 2);
}

TEST_F(samplesTest, anOversizedSampleIsAnnouncedOnce) {
    open({{"1", "a\n", "b\n"}, {"big", std::string(300000, 'x'), std::string(300000, 'y')}});
    selectRow(1);
    // The size is that of both files together: 600000 bytes / 1024 = 585.9KB.
    EXPECT_EQ(note(), "样例过大（585.9KB），请使用外部编辑器查看。");
    EXPECT_FALSE(page->inBox->isEnabled());
    EXPECT_FALSE(page->saveBtn->isEnabled());
    EXPECT_EQ(page->inBox->toPlainText(), "");
    ASSERT_TRUE(waitUntil([&] { return box() != nullptr; }));
    EXPECT_EQ(boxes(), 1);
    EXPECT_EQ(box()->text().toStdString(), "样例过大（585.9KB），请使用外部编辑器查看。");
    closeBox();
    // Reloading the same sample keeps the note but must not open a second box.
    page->reload();
    settle();
    EXPECT_EQ(boxes(), 0);
    // Called directly because the button is disabled; the boxes are empty, so a write here would
    // wipe the file.
    page->save();
    EXPECT_EQ(disk("big.in").size(), 300000u);
    // A sample of normal size forgets the announcement.
    selectRow(0);
    selectRow(1);
    EXPECT_EQ(boxes(), 1);
}

TEST_F(samplesTest, textThatIsNotUTF8IsShownReadOnly) {
    // 0xC4 opens a two-byte UTF-8 sequence, but 0xE3 is not a continuation byte, so the text is
    // invalid.
    open({{"1", "\xC4\xE3\r\n", "ok\n"}});
    EXPECT_EQ(note(), "此文件不是 UTF-8 文本，只读显示");
    EXPECT_FALSE(page->inBox->isEnabled());
    EXPECT_FALSE(page->saveBtn->isEnabled());
    page->save();
    EXPECT_EQ(disk("1.in"), "\xC4\xE3\r\n");
}

TEST_F(samplesTest, withoutSamples) {
    open({});
    EXPECT_EQ(title(), "还没有样例");
    EXPECT_EQ(note(), "在项目目录里放入成对的 .in 与 .out/.ans 后点“同步”");
    EXPECT_TRUE(page->inBox->isEnabled());
    page->save();
    // With no sample selected the id is empty, and a save that went ahead would create a file
    // named just ".in".
    EXPECT_FALSE(mrw::fileExists(path(".in")));
    g->page->content->findChild<QAbstractButton*>("sampleDelete")->click();
    EXPECT_EQ(status(), "先选择一个样例");
    g->page->content->findChild<QAbstractButton*>("sampleSync")->click();
    EXPECT_EQ(status(), "样例库已是最新");
    ASSERT_TRUE(mrw::writeFile(path("3.in"), "q\n"));
    // The output may be an .ans file instead of .out; the sync pairs it with 3.in and the page
    // shows its text.
    ASSERT_TRUE(mrw::writeFile(path("3.ans"), "r\n"));
    g->page->content->findChild<QAbstractButton*>("sampleSync")->click();
    EXPECT_EQ(status(), "同步完成：新增 1，移除 0");
    EXPECT_EQ(title(), "#3");
    EXPECT_EQ(page->outBox->toPlainText().toStdString(), "r\n");
}

}  // namespace
}  // namespace guitest
