// Statements and project folders from elsewhere: images only from the statement's own folder (regular
// files, no link out, no FIFO or device, within the caps), oversized statements not typeset, a file
// chooser that never reads a file's content to name its type.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QTextDocument>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "contests/contest_json.hpp"
#include "gui/app/workspace.hpp"
#include "gui/contest_fixture.hpp"
#include "gui/contests/editor.hpp"
#include "gui/gui_fixture.hpp"
#include "gui/kit/file_dialog.hpp"
#include "gui/kit/jobs.hpp"
#include "gui/kit/markdown_math.hpp"
#include "gui/kit/statement_resources.hpp"
#include "gui/projects/project_tab.hpp"
#include "gui/projects/terminal_editor.hpp"
#include "projects/config.hpp"

namespace guitest {
namespace {

// The 6 by 4 size matters: isColour accepts an image only at exactly that size, so an image
// resized or replaced on its way into the document fails the check. Change both together.
QImage filled(QColor color) {
    QImage img(6, 4, QImage::Format_ARGB32);
    img.fill(color);
    return img;
}

// The ASSERT macros return from this helper alone, not from the test that called it. A failed
// write still marks the test as failed, but the caller goes on to its next line.
void writePng(const std::string& path, QColor color) {
    ASSERT_TRUE(mrw::makeDirs(mrw::dirName(path)));
    ASSERT_TRUE(filled(color).save(QString::fromStdString(path), "PNG"));
}

// A FIFO whose other end is opened by a guard thread whenever some reader has it open (so a reader that
// waits for a writer is let go at once, and the test cannot hang); readerSeen tells whether any did.
class fifoGuard {
public:
    explicit fifoGuard(const std::string& path) : path_(path) {
        EXPECT_EQ(mkfifo(path.c_str(), 0644), 0);
        // The thread starts in the constructor body, after path_ and the flags have been built,
        // and the destructor joins it before they go away. The captured this therefore stays valid
        // for the thread's whole life.
        thread_ = std::thread([this] {
            while (!done_.load()) {
                // With O_NONBLOCK, opening a FIFO for writing fails at once while no reader has it
                // open, so a valid descriptor is itself the proof of a reader. Without the flag
                // the open would wait for a reader, and the join in stop() would hang whenever
                // none came.
                int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    readerSeen_.store(true);
                    (void)!write(fd, "x", 1);
                    close(fd);
                }
                // A reader that blocks in open() stays there until a writer arrives, so it cannot
                // slip through between two polls one millisecond apart.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~fifoGuard() { stop(); }
    // May be called twice: after the first join the thread is no longer joinable, so the
    // destructor's call does nothing more. The tests stop the guard themselves once they have read
    // readerSeen, and the flag keeps its value afterwards.
    void stop() {
        done_.store(true);
        if (thread_.joinable()) thread_.join();
    }
    bool readerSeen() const { return readerSeen_.load(); }

private:
    std::string path_;
    // Atomic because the test thread sets done_ and reads readerSeen_ while the guard thread does
    // the opposite.
    std::atomic<bool> done_{false}, readerSeen_{false};
    std::thread thread_;
};

// Counts the event loop's turns: it goes on firing while nothing blocks the GUI thread.
struct ticker {
    QTimer timer;
    int ticks = 0;
    // A zero interval makes the timer fire on each pass of the event loop, so ticks stays at 0
    // until the loop runs. The lambda holds this, which is sound because the connection ends with
    // the timer that the same object owns.
    ticker() {
        QObject::connect(&timer, &QTimer::timeout, [this] { ++ticks; });
        timer.start(0);
    }
};

// Asks the document the way its layout does, so the lookup goes through whatever resource handling
// was installed on it. A resource that holds no image comes back as a null QImage, which isColour
// rejects because of its size.
QImage resourceOf(QTextDocument* doc, const std::string& name) {
    return doc->resource(QTextDocument::ImageResource, QUrl(QString::fromStdString(name))).value<QImage>();
}

bool isPlaceholder(const QImage& img) { return img == mrw::statementImagePlaceholder(); }
bool isColour(const QImage& img, QColor c) { return img.size() == QSize(6, 4) && img.pixelColor(2, 2) == c; }

// An image table for a statement in folder: each Markdown name and whether it is shown as itself (red)
// or as the placeholder. The blue files lie outside the folder and must never be read.
struct imageCase {
    std::string name;
    bool shown;
};

// The list names pipe.png, but the file is not made here: the caller creates it with a fifoGuard
// on the same folder before anything is rendered. The checks are EXPECT rather than ASSERT because
// ASSERT cannot be used in a function that returns a value.
std::vector<imageCase> writeImageCases(const std::string& folder, const std::string& outside) {
    writePng(mrw::joinPath(folder, "inside.png"), Qt::red);
    writePng(mrw::joinPath(folder, "pics/deep.png"), Qt::red);
    writePng(outside, Qt::blue);
    EXPECT_EQ(symlink(outside.c_str(), mrw::joinPath(folder, "out-link.png").c_str()), 0);
    // /dev/zero has no end, so a loader that followed this link and read to the end of the file
    // would never return. The link's own name and place look harmless; what it points to decides.
    EXPECT_EQ(symlink("/dev/zero", mrw::joinPath(folder, "zero.png").c_str()), 0);
    // A relative link target is resolved from the link's own folder, so this one ends at
    // inside.png and is expected to show red. It keeps the rule from turning into a ban on links
    // as such.
    EXPECT_EQ(symlink("inside.png", mrw::joinPath(folder, "in-link.png").c_str()), 0);
    // Past the 8 MiB cap, without a byte written: only its size is looked at.
    int fd = open(mrw::joinPath(folder, "huge.png").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(ftruncate(fd, off_t(mrw::statementImageCap) + 1), 0);
    close(fd);
    // The same files appear under several spellings: relative, absolute and as a file URL. The
    // parent-folder row is built from the last two parts of outside, so home/elsewhere/secret.png
    // gives ../elsewhere/secret.png. The network and qrc rows name no file of the folder and must
    // come out as placeholders too.
    return {
        {"inside.png", true},
        {"pics/deep.png", true},
        {"in-link.png", true},
        {mrw::joinPath(folder, "inside.png"), true},
        {"file://" + mrw::joinPath(folder, "pics/deep.png"), true},
        {outside, false},
        {"file://" + outside, false},
        {"../" + mrw::baseName(mrw::dirName(outside)) + "/" + mrw::baseName(outside), false},
        {"out-link.png", false},
        {"file:///dev/zero", false},
        {"zero.png", false},
        {"huge.png", false},
        {"pipe.png", false},
        {"http://127.0.0.1:9/x.png", false},
        {"qrc:/mrw/icons/marrow.svg", false},
    };
}

std::string markdownOf(const std::vector<imageCase>& cases) {
    std::string md = "# Images\n\n";
    // The angle brackets keep a path whole as a Markdown destination even if it has spaces, and
    // the blank line puts each image in its own paragraph. The first case becomes
    // ![p0](<inside.png>).
    for (size_t i = 0; i < cases.size(); ++i) md += "![p" + std::to_string(i) + "](<" + cases[i].name + ">)\n\n";
    return md;
}

// The names must be the very strings given to markdownOf, since they serve as resource keys here.
// Each one is printed on failure, as many cases share these two lines.
void expectImages(QTextDocument* doc, const std::vector<imageCase>& cases) {
    for (const imageCase& c : cases) {
        QImage img = resourceOf(doc, c.name);
        if (c.shown) EXPECT_TRUE(isColour(img, Qt::red)) << c.name;
        else EXPECT_TRUE(isPlaceholder(img)) << c.name;
    }
}

// Looks at the painted pixels, which the resource checks do not cover: an image could be correct
// in the document and still not be drawn, or a wrong one could reach the screen by another path.
// One exact match is enough.
bool showsColour(QWidget* w, QColor c) {
    QImage img = w->grab().toImage();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == c) return true;
    return false;
}

class hostileTest : public contestTest {
protected:
    mrw::contest c;
};

TEST_F(hostileTest, aProjectStatementShowsOnlyImagesFromItsOwnFolder) {
    std::string dir = makeProject("stmt");
    std::vector<imageCase> cases = writeImageCases(dir, mrw::joinPath(home, "elsewhere/secret.png"));
    // The FIFO has to exist before the page is shown, otherwise pipe.png would be a missing file
    // and its placeholder would prove nothing about FIFOs.
    fifoGuard fifo(mrw::joinPath(dir, "pipe.png"));
    ASSERT_TRUE(mrw::writeFile(mrw::joinPath(dir, "problem.md"), markdownOf(cases)));
    ticker tick;
    openWindow();
    mrw::showProject(*g, dir);
    ASSERT_TRUE(g->page);
    g->page->selectTab(2);
    mrw::statementPage* page = g->page->stmt.get();
    settle();
    ASSERT_TRUE(waitUntil([&] { return tick.ticks > 0; }));
    expectImages(page->rich->document(), cases);
    EXPECT_TRUE(showsColour(page->rich, Qt::red));
    EXPECT_FALSE(showsColour(page->rich, Qt::blue));
    EXPECT_FALSE(fifo.readerSeen());
    fifo.stop();
    shot("statement-image-placeholders");
}

TEST_F(hostileTest, aContestStatementResolvesImagesInTheContestFolder) {
    openWindow();
    c = importSampleContest(home, "Pictures");
    std::vector<imageCase> cases = writeImageCases(c.Dir, mrw::joinPath(home, "elsewhere/secret.png"));
    fifoGuard fifo(mrw::joinPath(c.Dir, "pipe.png"));
    // A contest keeps its statement text inside its configuration, not in a file of its own, so
    // the change reaches the page through save(). Relative image names are then looked up from
    // c.Dir.
    c.Cfg.Problems[0].Statement = markdownOf(cases);
    ASSERT_TRUE(mrw::save(c));
    mrw::contestResult r;
    r.ContestName = c.Cfg.Name;
    r.Problems = {"A", "B"};
    ASSERT_TRUE(mrw::saveContestResult(c, r));

    auto page = openContestTab(c);
    ASSERT_TRUE(page);
    settle();
    auto* detail = page->board->boardHolder->findChild<mrw::fittedMathBrowser*>("problemStatement");
    ASSERT_NE(detail, nullptr);
    expectImages(detail->document(), cases);
    // The same statement is drawn a second time, in the editor's preview, by a different browser
    // widget. Both are held to the same table, so neither can lose the folder rule unnoticed.
    page->editor->select(0);
    settle();
    auto* preview = page->editor->detail->findChild<mrw::fittedMathBrowser*>("statementPreview");
    ASSERT_NE(preview, nullptr);
    expectImages(preview->document(), cases);
    EXPECT_FALSE(fifo.readerSeen());
    fifo.stop();
}

TEST_F(hostileTest, imagesPastTheSharedBudgetArePlaceholders) {
    std::string dir = mrw::joinPath(home, "budget");
    ASSERT_TRUE(mrw::makeDirs(dir));
    // Five files of 7 MiB each, all below the cap of one image: the fifth passes the 32 MiB of a statement.
    QImage big(1400, 1400, QImage::Format_ARGB32);
    big.fill(Qt::red);
    // Four images fit and the fifth does not, whether file bytes or decoded pixels are counted.
    // Files: 4 x 7 = 28 MiB and 5 x 7 = 35 MiB, plus a little for the plain red image. Pixels:
    // 1400 x 1400 x 4 bytes is about 7.5 MiB, so about 30 and then 37 MiB.
    QByteArray noise(7 << 20, '\0');
    for (int i = 0; i < 5; ++i) {
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        ASSERT_TRUE(big.save(&buf, "PNG"));
        png += noise;  // trailing bytes after IEND, which the decoder ignores
        ASSERT_TRUE(mrw::writeFile(mrw::joinPath(dir, std::to_string(i) + ".png"), png.toStdString()));
    }
    QTextDocument doc;
    mrw::applyStatementResources(&doc, dir);
    // The document has no text, so these requests are the first to load anything and their order
    // decides which image finds the budget used up. Asking in another order would move the
    // placeholder away from index 4.
    for (int i = 0; i < 5; ++i) {
        QImage img = resourceOf(&doc, std::to_string(i) + ".png");
        EXPECT_EQ(isPlaceholder(img), i == 4) << i;
    }
}

TEST_F(hostileTest, anOversizedStatementIsNotTypesetAndOffersTheOutsideEditor) {
    std::string dir = makeProject("huge");
    std::string path = mrw::joinPath(dir, "problem.md");
    std::string text(mrw::statementTextCap + 1, 'a');
    ASSERT_TRUE(mrw::writeFile(path, text));
    std::string copy = mrw::joinPath(home, "opened.md");
    // The editor setting is a command in which %s stands for the file. Using cp as the editor
    // leaves a copy behind, which lets the test see that the button really started the command on
    // the right file.
    ASSERT_TRUE(mrw::setIniValue(mrw::globalConfigPath(), "editor", "cp %s " + copy));
    ticker tick;
    openWindow();
    mrw::showProject(*g, dir);
    ASSERT_TRUE(g->page);
    g->page->selectTab(2);
    mrw::statementPage* page = g->page->stmt.get();
    ASSERT_TRUE(waitUntil([&] { return tick.ticks > 0; }));
    std::string note = mrw::statementTooLargeText(text.size());
    EXPECT_EQ(page->rich->toPlainText().toStdString(), note);
    EXPECT_EQ(page->note->text().toStdString(), note);
    // The page must not keep the oversized text either, and with editing and saving disabled there
    // is no way for the empty buffer to overwrite the file.
    EXPECT_TRUE(page->text.Bytes.empty());
    EXPECT_FALSE(page->editBtn->isEnabled());
    EXPECT_FALSE(page->saveBtn->isEnabled());
    ASSERT_FALSE(page->outsideBtn->isHidden());
    page->outsideBtn->click();
    // The command runs on its own, so the copy may be absent or half written at first. Waiting for
    // the full size covers both, with a missing file counting as size 0.
    ASSERT_TRUE(waitUntil([&] { return mrw::readFile(copy).value_or("").size() == text.size(); }));
    EXPECT_EQ(mrw::readFile(path).value_or(""), text);

    // Once it is small again, a reload typesets it.
    ASSERT_TRUE(mrw::writeFile(path, "# Small\n"));
    page->reload();
    EXPECT_EQ(page->rich->toPlainText().toStdString(), "Small");
    EXPECT_TRUE(page->editBtn->isEnabled());
    EXPECT_TRUE(page->outsideBtn->isHidden());
}

TEST_F(hostileTest, theTerminalStatementPaneKeepsTheSameRules) {
    ASSERT_TRUE(mrw::setGuiPrefBool("gui_editor_terminal", true));
    // The command true ends at once whatever file it is given, so the editor tab opens without a
    // real editor running in it.
    ASSERT_TRUE(mrw::setIniValue(mrw::globalConfigPath(), "editor", "true %s"));
    std::string dir = makeProject("term");
    std::vector<imageCase> cases = writeImageCases(dir, mrw::joinPath(home, "elsewhere/secret.png"));
    fifoGuard fifo(mrw::joinPath(dir, "pipe.png"));
    std::string path = mrw::joinPath(dir, "problem.md");
    ASSERT_TRUE(mrw::writeFile(path, markdownOf(cases)));
    openWindow();
    mrw::showProject(*g, dir);
    ASSERT_TRUE(g->page);
    g->page->ensureEditorTab();
    auto page = g->page->editor;
    ASSERT_TRUE(page);
    page->toggleStatement();
    // Checked straight after the toggle, with no wait in between, so the pane has to be filled
    // within that call.
    expectImages(page->statement->document(), cases);
    EXPECT_FALSE(fifo.readerSeen());
    fifo.stop();
    page->toggleStatement();
    // The file is replaced while the pane is hidden. The next toggle must read it again, because
    // showing the document from the first time would bring the images back instead of the size
    // note.
    ASSERT_TRUE(mrw::writeFile(path, std::string(mrw::statementTextCap + 1, 'a')));
    page->toggleStatement();
    EXPECT_EQ(page->statement->toPlainText().toStdString(), mrw::statementTooLargeText(mrw::statementTextCap + 1));
}

TEST_F(hostileTest, anOversizedContestStatementIsNotTypeset) {
    openWindow();
    c = importSampleContest(home, "Long");
    c.Cfg.Problems[0].Statement = std::string(mrw::statementTextCap + 10, 'x');
    ASSERT_TRUE(mrw::save(c));
    mrw::contestResult r;
    r.ContestName = c.Cfg.Name;
    r.Problems = {"A"};
    ASSERT_TRUE(mrw::saveContestResult(c, r));
    // contest.json is past the size read inline: the page comes from the reading job.
    mrw::showContest(*g, c.Dir);
    ASSERT_TRUE(waitUntil([&] { return g->contest != nullptr; }));
    auto page = g->contest;
    auto* detail = page->board->boardHolder->findChild<mrw::fittedMathBrowser*>("problemStatement");
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->toPlainText().toStdString(), mrw::statementTooLargeText(mrw::statementTextCap + 10));
}

TEST_F(hostileTest, theFileChooserNamesTypesWithoutReadingFiles) {
    openWindow();
    std::string folder = mrw::joinPath(home, "choose");
    // PNG bytes under a name that says nothing: only reading the file would call it a PNG image.
    writePng(mrw::joinPath(folder, "picture"), Qt::red);
    QFileInfo info(QString::fromStdString(mrw::joinPath(folder, "picture")));
    QMimeDatabase mimes;
    QString byContent = mimes.mimeTypeForFile(info, QMimeDatabase::MatchContent).comment();
    QString byName = mimes.mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment();
    // If the MIME database gave both ways the same description, the comparison at the end would
    // pass without proving anything, so the test stops here instead.
    ASSERT_NE(byContent, byName);

    auto chooser = mrw::newLargeFileSave([](mrw::Result<std::string>) {}, g->win);
    chooser->setStartDir(folder);
    chooser->show();
    QFileDialog* dialog = g->win->findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    auto* model = dialog->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    QString typeShown;
    ASSERT_TRUE(waitUntil([&] {
        // Column 2 of a QFileSystemModel is the file type. The model gathers its entries in the
        // background, so the cell is polled until it has some text.
        QModelIndex at = model->index(info.absoluteFilePath(), 2);
        typeShown = at.isValid() ? model->data(at).toString() : QString();
        return !typeShown.isEmpty();
    }));
    EXPECT_EQ(typeShown, byName);
    dialog->reject();
    settle();
}

TEST_F(hostileTest, theSampleSyncSaysWhichFilesItSkippedAndWhy) {
    std::string dir = makeProject("smp");
    auto at = [&](const std::string& name) { return mrw::joinPath(dir, name); };
    ASSERT_TRUE(mrw::writeFile(at("1.in"), "1\n"));
    ASSERT_TRUE(mrw::writeFile(at("1.out"), "1\n"));
    ASSERT_TRUE(mrw::writeFile(at("2.in"), "2\n"));
    fifoGuard fifo(at("2.ans"));
    // With 2.ans a FIFO and 3.in a link to a device, both pairs lose one half. Skipping those two
    // leaves 2.in and 3.out without partners, which gives the two skipped and two unpaired files
    // in the status, with sample 1 as the only one added.
    ASSERT_EQ(symlink("/dev/zero", at("3.in").c_str()), 0);
    ASSERT_TRUE(mrw::writeFile(at("3.out"), "3\n"));
    ticker tick;
    openWindow();
    mrw::showProject(*g, dir);
    ASSERT_TRUE(g->page);
    g->page->selectTab(3);
    mrw::samplesPage* page = g->page->samples.get();
    settle();
    g->page->content->findChild<QPushButton*>("sampleSync")->click();
    ASSERT_TRUE(waitUntil([&] { return messageBox() != nullptr && tick.ticks > 0; }));
    EXPECT_EQ(status(), "同步完成：新增 1，移除 0，2 个文件未成对，2 个文件不是普通文件，已跳过");
    EXPECT_EQ(takeMessage(),
              "! 2.ans 不是普通文件，已跳过\n! 3.in 不是普通文件，已跳过\n! 2.in 缺少 .out 或 .ans\n! 3.out 缺少 .in");
    EXPECT_EQ(page->ids, (std::vector<std::string>{"1"}));
    EXPECT_FALSE(fifo.readerSeen());
    fifo.stop();
}

TEST_F(hostileTest, messagesNamingFilesAreNeverRenderedAsHtml) {
    openWindow();
    // A message box left on Qt's automatic text format would take this tag for rich text and try
    // to load the image. A file name can hold such characters, so the box has to be set to plain
    // text.
    const std::string text = "! <img src=\"file:///dev/zero\">.in 不是普通文件，已跳过";
    mrw::showInfo(*g, "t", text);
    ASSERT_TRUE(waitUntil([&] { return messageBox() != nullptr; }));
    EXPECT_EQ(messageBox()->textFormat(), Qt::PlainText);
    EXPECT_EQ(takeMessage(), text);
    mrw::showConfirm(*g, "t", text, "", [](bool) {});
    ASSERT_TRUE(waitUntil([&] { return messageBox(true) != nullptr; }));
    EXPECT_EQ(messageBox(true)->textFormat(), Qt::PlainText);
    answerConfirmation(false);
}

// A result past the size read inline: one submission's compile log of 5 MiB.
void writeLargeResult(const mrw::contest& c) {
    mrw::contestResult r;
    r.ContestName = c.Cfg.Name;
    r.Problems = {"A", "B"};
    mrw::problemResult x;
    x.Player = "alice";
    x.Problem = "A";
    // 5 << 20 is 5,242,880 characters. The size sits in the result while the contest's own
    // configuration stays small, so it is the result that sends the contest to the reading job.
    x.CompileLog = std::string(5 << 20, 'e');
    r.Results.push_back(x);
    ASSERT_TRUE(mrw::saveContestResult(c, r));
}

TEST_F(hostileTest, aLargeContestIsReadOffTheGuiThreadWithTheSpinner) {
    openWindow();
    c = importSampleContest(home, "Big");
    writeLargeResult(c);
    ticker tick;
    mrw::showContest(*g, c.Dir);
    // The tab is there at once, its files still being read.
    auto tab = mrw::findWorkspaceTab(*g, "contest", c.Dir);
    ASSERT_TRUE(tab);
    EXPECT_FALSE(tab->as<mrw::contestPage>());
    EXPECT_EQ(tab->content->objectName(), "contestLoading");
    EXPECT_TRUE(g->spinner->running());
    EXPECT_EQ(status(), "正在读取模拟赛 ...");
    ASSERT_TRUE(waitUntil([&] { return tab->as<mrw::contestPage>() != nullptr; }));
    // The ticker counts only when the event loop turns, so a count above 0 shows that the window
    // stayed responsive while the job was reading.
    EXPECT_GT(tick.ticks, 0);
    EXPECT_FALSE(g->spinner->running());
    EXPECT_EQ(g->contest, tab->as<mrw::contestPage>());
    EXPECT_TRUE(tab->as<mrw::contestPage>()->doc->hasResult);
    EXPECT_EQ(g->workspace->tabText(g->workspace->currentIndex()).toStdString(), "Big");
    EXPECT_EQ(status(), "已打开模拟赛 Big");
    EXPECT_EQ(tab->as<mrw::contestPage>()->doc->res.Results.size(), 1u);
    EXPECT_FALSE(tab->as<mrw::contestPage>()->board->firstBoard);  // the standings worked out by the job went to the board
}

TEST_F(hostileTest, aLargeContestTabClosedWhileReadingIsLeftAlone) {
    openWindow();
    c = importSampleContest(home, "Gone");
    writeLargeResult(c);
    mrw::showContest(*g, c.Dir);
    ASSERT_TRUE(mrw::findWorkspaceTab(*g, "contest", c.Dir));
    mrw::closeContestTab(*g, c.Dir);
    EXPECT_FALSE(mrw::findWorkspaceTab(*g, "contest", c.Dir));
    ASSERT_TRUE(mrw::waitJobs(std::chrono::seconds(60)));
    // The end of the job is not the end of its work in the window: what it hands back still has to
    // pass through the event loop. The tab is looked for again only after the spinner stops, when
    // a late result could have reopened it.
    ASSERT_TRUE(waitUntil([&] { return !g->spinner->running(); }));
    EXPECT_FALSE(mrw::findWorkspaceTab(*g, "contest", c.Dir));
    EXPECT_FALSE(g->contest);
}

TEST_F(hostileTest, aLargeContestDeletedWhileReadingLeavesNoTab) {
    openWindow();
    c = importSampleContest(home, "Doomed");
    writeLargeResult(c);
    mrw::showContest(*g, c.Dir);
    ASSERT_TRUE(mrw::findWorkspaceTab(*g, "contest", c.Dir));
    mrw::showContestList(*g);
    auto list = mrw::findWorkspaceTab(*g, "contests", "");
    ASSERT_TRUE(list);
    auto* table = list->content->findChild<QTableView*>("contestTable");
    ASSERT_NE(table, nullptr);
    // Exactly one contest is listed, so row 0 is sure to be the one being read. The delete then
    // goes through the real button and its confirmation.
    ASSERT_EQ(table->model()->rowCount(), 1);
    table->selectRow(0);
    list->content->findChild<QToolButton*>("contestDelete")->click();
    settle();
    answerConfirmation(true);
    EXPECT_FALSE(std::filesystem::exists(c.Dir));
    ASSERT_TRUE(mrw::waitJobs(std::chrono::seconds(60)));
    ASSERT_TRUE(waitUntil([&] { return !g->spinner->running(); }));
    EXPECT_FALSE(mrw::findWorkspaceTab(*g, "contest", c.Dir));
    // The job may find its folder gone halfway through. As the user deleted it on purpose, that
    // must not come up as an error message.
    EXPECT_FALSE(messageBox());
}

}  // namespace
}  // namespace guitest
