// The new-project and add-from-remote sheets, the remove-project dialog and the save-as-template form.
#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "gui/app/project_dialogs.hpp"
#include "gui/app/sidebar_tree.hpp"
#include "gui/app/window.hpp"
#include "gui/app/workspace.hpp"
#include "gui/gui_fixture.hpp"
#include "gui/kit/file_dialog.hpp"
#include "gui/kit/project_tree.hpp"
#include "gui/kit/sheet.hpp"
#include "gui/kit/widgets.hpp"
#include "gui/projects/project_tab.hpp"
#include "judging/remote.hpp"
#include "projects/config.hpp"
#include "projects/project.hpp"
#include "projects/registry.hpp"
#include "projects/remotes.hpp"
#include "projects/template.hpp"
#include "support/test_judge.hpp"

namespace guitest {
namespace {

namespace fs = std::filesystem;

// Drives the new-project, add-from-remote, remove-project and save-as-template dialogs through
// their own widgets, found by object name, and then checks what the program shows and what it left
// on disk. A typical test prepares files and preferences under the fixture's home, opens a dialog
// on the shared window state g, fills its entries, confirms, and reads the status line, a message
// box, the registry or the project's config. Fetches and hard deletes finish later, so tests of
// those wait for a box, a page or a status before they check results. The helpers need an open
// window, since they look widgets up below it.
class projectDialogsTest : public guiTest {
protected:
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the signal
    // is emitted by hand; a handler connected to it would otherwise not run. A failed ASSERT here
    // leaves only this helper, and the calling test goes on.
    void pickCombo(QComboBox* c, const std::string& text) {
        ASSERT_NE(c, nullptr);
        int i = c->findText(QString::fromStdString(text));
        ASSERT_GE(i, 0) << text;
        c->setCurrentIndex(i);
        emit c->activated(i);
        settle();
    }
    // With true this finds the question that waits for a yes or no, without it the plain message
    // box. Tests compare the result with nullptr to tell that no such box is open.
    QMessageBox* box(bool confirmation = false) { return messageBox(confirmation); }
    std::string takeError() { return takeMessage(); }
    bool inTree(const std::string& dir) { return g->tree->rowFor(std::string(mrw::treeProjectPrefix) + dir).has_value(); }
    // Reads the file afresh on each call, so it sees what the dialog has just written. A key that
    // is absent and one stored empty both come back as "".
    std::string projectKey(const std::string& dir, const std::string& key) {
        auto t = mrw::readIni(mrw::projectConfigPathOf(dir));
        return t.count(key) ? t[key] : "";
    }
    // A dialog or box of its own window, saved beside the main window's screenshots.
    void shotOf(QWidget* w, const std::string& name) {
        // Pending layout and paint events are handled before the grab. The folder is made first
        // because saving a pixmap does not create missing directories.
        settle();
        QDir().mkpath(MRW_SCREENSHOT_DIR);
        w->grab().save(QString::fromStdString(std::string(MRW_SCREENSHOT_DIR) + "/" + name + ".png"));
    }
    // The remove-project dialog for dir, its hard delete pressed: the confirmation is asked next.
    void askHardDelete(const std::string& name, const std::string& dir) {
        // Returns with the confirmation still open, to be answered by the caller through
        // answerConfirmation or a key. The dialog is looked up among the main window's children,
        // so openWindow must have run.
        mrw::removeProjectDialog(*g, name, dir);
        g->win->findChild<QDialog*>("removeProjectDialog")->findChild<QPushButton*>("hardDelete")->click();
        settle();
    }
    // Static so that a thread's lambda can call it without capturing the fixture. Parent folders
    // are created because ofstream does not make them, which also means that a write into a
    // deleted project brings its folder back. Binary mode keeps "\n" as one byte on every
    // platform.
    static void write(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
};

TEST_F(projectDialogsTest, newProjectSheetStartsAtTheRememberedParentOrTheWorkingFolder) {
    openWindow();
    g->win->resize(1180, 760);
    std::string wd = *mrw::workingDir();
    // This folder is never created, so the preference names a parent that does not exist and the
    // sheet has to fall back to the working folder itself, with that folder's base name as the
    // project name.
    ASSERT_TRUE(mrw::setGuiPref("gui_project_parent", home + "/gone"));
    mrw::newProjectDialog(*g);
    EXPECT_EQ(sheetTitle(), "新建项目");
    EXPECT_EQ(inSheet<QPushButton>("sheetConfirm")->text(), "创建");
    EXPECT_EQ(entry("projectFolder"), wd);
    EXPECT_EQ(entry("projectName"), mrw::baseName(wd));

    // Once the remembered parent exists, the proposal is a new child of it, home/oi/new-project,
    // rather than the parent itself.
    fs::create_directories(home + "/oi");
    ASSERT_TRUE(mrw::setGuiPref("gui_project_parent", home + "/oi"));
    mrw::newProjectDialog(*g);
    EXPECT_EQ(entry("projectFolder"), home + "/oi/new-project");
    EXPECT_EQ(entry("projectName"), "new-project");
    auto* select = inSheet<QComboBox>("templateSelect");
    ASSERT_NE(select, nullptr);
    // The five built-in templates, as no custom one is saved in this test; the first is chosen and
    // cannot be deleted.
    EXPECT_EQ(select->count(), 5);
    EXPECT_EQ(select->currentIndex(), 0);
    EXPECT_EQ(inSheet<QLabel>("templateDesc")->text(), "只有一段空的 main · 1.00s · 125MB");
    // isVisibleTo asks whether the button would show inside the sheet, so the answer depends on
    // the button's own state and not on whether the window is on screen.
    EXPECT_FALSE(inSheet<QPushButton>("deleteTemplate")->isVisibleTo(g->sheet));
    shot("new-project-sheet");
    mrw::closeSheet(*g);
}

TEST_F(projectDialogsTest, pickingAFolderRemembersItsParentEvenWhenDismissed) {
    openWindow();
    fs::create_directories(home + "/work/two-sum");
    std::string answer = home + "/work/two-sum";
    mrw::chooserRequest asked;
    mrw::answerChoosers([&](const mrw::chooserRequest& q) {
        asked = q;
        return answer;
    });
    mrw::newProjectDialog(*g);
    // The folder in the entry at the time of the click is where the chooser must start, which is
    // why it is changed from the proposed one first.
    setEntry("projectFolder", home);
    inSheet<QToolButton>("projectFolderPick")->click();
    // The chosen path reaches the entry through the event loop, so the test waits for it instead
    // of checking right after the click.
    ASSERT_TRUE(waitUntil([&] { return entry("projectFolder") == answer; }));
    EXPECT_EQ(asked.Kind, mrw::chooserKind::openFolder);
    EXPECT_EQ(asked.StartDir, home);
    EXPECT_EQ(entry("projectName"), "two-sum");
    inSheet<QPushButton>("sheetDismiss")->click();
    settle();
    // The pick alone stores the parent: home/work/two-sum leaves home/work, although the sheet was
    // dismissed and no project was made.
    EXPECT_EQ(readConfig("gui_project_parent"), home + "/work");
    EXPECT_FALSE(fs::exists(answer + "/.mrw"));

    // A cancelled chooser changes nothing.
    answer = "";
    mrw::newProjectDialog(*g);
    std::string before = entry("projectFolder");
    inSheet<QToolButton>("projectFolderPick")->click();
    // A cancelled pick gives no sign to wait for, so the event loop is run a few times to let an
    // unwanted change show itself before the entries are compared.
    for (int i = 0; i < 5; ++i) settle();
    EXPECT_EQ(entry("projectFolder"), before);
    EXPECT_EQ(entry("projectName"), "new-project");
    mrw::closeSheet(*g);
}

TEST_F(projectDialogsTest, confirmCreatesAdoptsOrExplains) {
    ASSERT_TRUE(mrw::setGuiPref("gui_project_groups", "基础"));
    std::string old = makeProject("old", "", "Old Name");
    openWindow();

    // No folder: nothing is created.
    mrw::newProjectDialog(*g);
    // Blanks alone count as no folder. The sheet closes even so, and the reason is given in a
    // message box.
    setEntry("projectFolder", "   ");
    confirmSheet();
    EXPECT_FALSE(g->sheet);
    EXPECT_EQ(takeError(), "请填写项目目录");
    // The one record is the project "old" made at the start of the test.
    EXPECT_EQ(mrw::registryRead().size(), 1u);

    // No name: the folder's base name; the default template; the tab opens.
    std::string dir = home + "/p/aplusb";
    mrw::newProjectDialog(*g);
    // The spaces and the trailing slash must both go: the registry, the page and the tree are all
    // asked for the exact path home/p/aplusb below.
    setEntry("projectFolder", " " + dir + "/ ");
    setEntry("projectName", "  ");
    confirmSheet();
    EXPECT_EQ(status(), "已创建项目 aplusb");
    EXPECT_TRUE(mrw::registryContains(dir));
    // The source file takes the project's name, which here came from the folder because the name
    // was blank.
    EXPECT_TRUE(fs::exists(dir + "/aplusb.cpp"));
    ASSERT_TRUE(g->page);
    EXPECT_EQ(g->page->p.Dir, dir);
    EXPECT_EQ(g->selected, dir);
    EXPECT_TRUE(inTree(dir));
    EXPECT_EQ(readConfig("gui_project_parent"), home + "/p");

    // An existing project is adopted under its own name.
    mrw::newProjectDialog(*g);
    setEntry("projectFolder", old);
    // The typed name loses to the one already stored in the folder's config, so the status speaks
    // of "Old Name".
    setEntry("projectName", "old");
    confirmSheet();
    EXPECT_EQ(status(), "项目 Old Name 已初始化");
    EXPECT_EQ(g->page->p.Dir, old);

    // A template with a sample, in a group.
    std::string io = home + "/p/io-demo";
    mrw::newProjectDialog(*g);
    setEntry("projectFolder", io);
    setEntry("projectName", "io-demo");
    pickCombo(inSheet<QComboBox>("templateSelect"), "读入输出");
    // The part about samples appears here because this template brings one; the text of the empty
    // template ends after its limits.
    EXPECT_EQ(inSheet<QLabel>("templateDesc")->text(), "关同步流的标准读写骨架，带一组样例 · 1.00s · 256MB · 1 组样例");
    pickCombo(inSheet<QComboBox>("groupSelect"), "基础");
    confirmSheet();
    EXPECT_EQ(status(), "已创建项目 io-demo，登记样例 1 组");
    EXPECT_EQ(projectKey(io, "group"), "基础");
    // The limit shown in the template's description is written into the new project's own config.
    EXPECT_EQ(projectKey(io, "memory_limit"), "256");
    EXPECT_TRUE(g->tree->rowFor(std::string(mrw::treeGroupPrefix) + "基础"));

    // A name the engine refuses: reported, the folder made for it stays.
    std::string bad = home + "/p/bad";
    mrw::newProjectDialog(*g);
    setEntry("projectFolder", bad);
    // A name has to be typed to reach the refusal, since a blank one would be replaced by the
    // folder's base name.
    setEntry("projectName", "..");
    confirmSheet();
    EXPECT_EQ(takeError(), "非法的项目名称: ..");
    EXPECT_TRUE(fs::is_directory(bad));
    EXPECT_FALSE(mrw::registryContains(bad));
}

TEST_F(projectDialogsTest, aGroupMadeFromTheSheetIsStoredWithTheProject) {
    openWindow();
    std::string dir = home + "/p/knap";
    mrw::newProjectDialog(*g);
    setEntry("projectFolder", dir);
    setEntry("projectName", "背包");
    // This entry is an action and not a group: choosing it puts the group sheet in the project
    // sheet's place, so what was typed has to be carried over and restored.
    pickCombo(inSheet<QComboBox>("groupSelect"), "＋ 新建分组…");
    ASSERT_EQ(sheetTitle(), "新建分组");
    setEntry("groupName", "动态规划");
    confirmSheet();
    // The project sheet is back with what was typed and the new group chosen.
    ASSERT_EQ(sheetTitle(), "新建项目");
    EXPECT_EQ(entry("projectFolder"), dir);
    EXPECT_EQ(entry("projectName"), "背包");
    EXPECT_EQ(inSheet<QComboBox>("groupSelect")->currentText(), "动态规划");
    confirmSheet();
    EXPECT_EQ(status(), "已创建项目 背包");
    EXPECT_EQ(projectKey(dir, "group"), "动态规划");
}

TEST_F(projectDialogsTest, onlyCustomTemplatesOfferTheDeleteButton) {
    mrw::projectTemplate mine;
    mine.Name = "我的模板";
    mine.Desc = "自己的骨架。";
    mine.Source = "int main() {}\n";
    // The test sets no ID of its own; the path checks further down use mine.ID as it stands after
    // this call.
    ASSERT_TRUE(mrw::saveCustomTemplate(mine));
    openWindow();
    g->win->resize(1180, 760);
    mrw::newProjectDialog(*g);
    auto* select = inSheet<QComboBox>("templateSelect");
    auto* del = inSheet<QPushButton>("deleteTemplate");
    ASSERT_EQ(select->count(), 6);
    // The built-in templates fill the first five places and the saved one comes after them, so
    // this loop covers each template that must not offer the button.
    for (int i = 0; i < 5; ++i) {
        pickCombo(select, select->itemText(i).toStdString());
        EXPECT_FALSE(del->isVisibleTo(g->sheet)) << i;
    }
    pickCombo(select, "我的模板");
    EXPECT_TRUE(del->isVisibleTo(g->sheet));
    // The description's closing full stop is dropped, and no limits follow it, as the template was
    // given none.
    EXPECT_EQ(inSheet<QLabel>("templateDesc")->text(), "自己的骨架");
    shot("new-project-custom-template");

    // Declined, by Enter: the template stays.
    del->click();
    settle();
    ASSERT_NE(box(true), nullptr);
    EXPECT_EQ(box(true)->text(), "删除模板「我的模板」？项目本身不受影响。");
    shotOf(box(true), "delete-template-confirm");
    // The key goes to the box itself, so it is the default button that answers, and that must not
    // be the one that deletes.
    QTest::keyClick(box(true), Qt::Key_Return);
    settle();
    EXPECT_EQ(box(true), nullptr);
    EXPECT_TRUE(fs::exists(mrw::customTemplatePath(mine.ID)));
    EXPECT_EQ(select->count(), 6);

    // Confirmed: the first template is chosen again and the button goes.
    del->click();
    settle();
    answerConfirmation(true);
    EXPECT_FALSE(fs::exists(mrw::customTemplatePath(mine.ID)));
    // The list behind the open sheet shrinks from six to five without the sheet being opened
    // again.
    EXPECT_EQ(select->count(), 5);
    EXPECT_EQ(select->currentIndex(), 0);
    EXPECT_FALSE(del->isVisibleTo(g->sheet));
    EXPECT_EQ(inSheet<QLabel>("templateDesc")->text(), "只有一段空的 main · 1.00s · 125MB");
    mrw::closeSheet(*g);
}

TEST_F(projectDialogsTest, addFromRemoteChecksFetchesAndOpens) {
    mrwtest::testJudge judge;
    // Only P1001 exists on this judge, with two samples; any other target gets a 404 whose error
    // text must reach the user, which the fetch of P404 relies on.
    judge.answer([](const mrwtest::seenRequest& r, httplib::Response& res) {
        if (r.target == "/mrw/v1/problems/P1001")
            return mrwtest::answerJSON(res, R"({"title": "A + B", "time_limit_ms": 1500, "samples": [
                {"input": "1 2\n", "output": "3\n"}, {"input": "5 5\n", "output": "10\n"}]})");
        mrwtest::answerJSON(res, R"({"error": "no such problem"})", 404);
    });
    openWindow();
    g->win->resize(1180, 760);

    // Nothing configured: no remote row, no address.
    mrw::cloneDialog(*g);
    EXPECT_EQ(sheetTitle(), "从网站添加题目");
    auto* remotes = inSheet<QComboBox>("remoteSelect");
    ASSERT_NE(remotes, nullptr);
    // The row for remotes is built but hidden when none is configured, so the widget is found and
    // only its visibility differs.
    EXPECT_FALSE(remotes->isVisibleTo(g->sheet));
    EXPECT_EQ(entry("remoteAddress"), "");
    EXPECT_EQ(inSheet<QLineEdit>("remoteAddress")->placeholderText(), "https://oj.example");
    EXPECT_EQ(entry("remoteSaveTo"), *mrw::workingDir());
    mrw::closeSheet(*g);

    ASSERT_TRUE(mrw::saveRemote("本地", judge.base(), ""));
    ASSERT_TRUE(mrw::setGuiPref("gui_project_groups", "图论"));
    fs::create_directories(home + "/oj");
    ASSERT_TRUE(mrw::setGuiPref("gui_project_parent", home + "/oj"));

    // Any of the three fields empty: no fetch.
    for (const char* emptied : {"remoteAddress", "remoteProblemID", "remoteSaveTo"}) {
        mrw::cloneDialog(*g);
        // The address comes from the saved remote and the folder from the preference, so the
        // problem ID is the one field to type before each of the three is blanked in turn.
        setEntry("remoteProblemID", "P1001");
        // The address is tried with slashes and spaces only: once both are stripped nothing is
        // left, so it must count as empty.
        setEntry(emptied, emptied == std::string("remoteAddress") ? " /// " : "  ");
        confirmSheet();
        EXPECT_EQ(takeError(), "远端地址、题号与保存目录都不能为空") << emptied;
    }
    // The check comes before any request: after three refusals the judge has seen none.
    EXPECT_TRUE(judge.seen().empty());

    // The configured remote is offered, nothing chosen; choosing it fills the address.
    mrw::cloneDialog(*g);
    remotes = inSheet<QComboBox>("remoteSelect");
    EXPECT_TRUE(remotes->isVisibleTo(g->sheet));
    EXPECT_EQ(remotes->currentIndex(), -1);
    EXPECT_EQ(entry("remoteAddress"), judge.base());
    EXPECT_EQ(entry("remoteSaveTo"), home + "/oj");
    // The address was already filled with the remote's, so it is overwritten first; otherwise
    // picking the remote could not be seen to do anything.
    setEntry("remoteAddress", "https://elsewhere.example");
    pickCombo(remotes, "本地");
    EXPECT_EQ(entry("remoteAddress"), judge.base());
    setEntry("remoteProblemID", "P404");
    shot("clone-sheet");

    // A failed fetch: the spinner stops, the error is shown, no tab opens.
    int tabs = g->workspace->count();
    confirmSheet();
    // The fetch runs beside the interface, so its failure arrives some time after the sheet is
    // confirmed.
    ASSERT_TRUE(waitUntil([&] { return box() != nullptr; }));
    EXPECT_FALSE(g->spinner->isVisible());
    EXPECT_EQ(status(), "拉取题目失败");
    EXPECT_NE(takeError().find("no such problem"), std::string::npos);
    EXPECT_EQ(g->workspace->count(), tabs);
    EXPECT_FALSE(g->page);

    // Trailing slashes go, for the fetch and in the status; the group is stored; the tab opens.
    fs::create_directories(home + "/other");
    mrw::cloneDialog(*g);
    setEntry("remoteAddress", " " + judge.base() + "/// ");
    setEntry("remoteProblemID", " P1001 ");
    setEntry("remoteSaveTo", home + "/other");
    pickCombo(inSheet<QComboBox>("groupSelect"), "图论");
    // Forgets the failed request for P404, so that exactly one request is counted after this
    // fetch.
    judge.clear();
    // The button is clicked directly and the status read at once, because the message about the
    // running fetch lasts only until the result comes in.
    inSheet<QPushButton>("sheetConfirm")->click();
    EXPECT_EQ(status(), "正在从 " + judge.base() + " 拉取题目 P1001 ...");
    EXPECT_TRUE(g->spinner->isVisible());
    ASSERT_TRUE(waitUntil([&] { return g->page != nullptr; }));
    // The folder name is worked out from the address without its slashes and the trimmed problem
    // ID, then placed under the chosen save folder.
    std::string dir = home + "/other/" + *mrw::cloneDirName(judge.base(), "P1001");
    EXPECT_EQ(g->page->p.Dir, dir);
    EXPECT_EQ(status(), "已添加题目 P1001（2 组样例）");
    EXPECT_FALSE(g->spinner->isVisible());
    ASSERT_EQ(judge.seen().size(), 1u);
    EXPECT_EQ(judge.seen()[0].target, "/mrw/v1/problems/P1001");
    EXPECT_EQ(projectKey(dir, "group"), "图论");
    EXPECT_EQ(projectKey(dir, "remote_base"), judge.base());
    EXPECT_EQ(readConfig("gui_project_parent"), home + "/other");
    EXPECT_TRUE(inTree(dir));
    EXPECT_EQ(box(), nullptr);
}

TEST_F(projectDialogsTest, fetchStatusNamesTheProblemFirstInEnglish) {
    ASSERT_TRUE(mrw::setGuiPref("gui_lang", "en"));
    mrwtest::testJudge judge;
    // Every request gets a title and nothing else: a problem without limits or samples is still
    // accepted, and the final status counts 0 samples.
    judge.answer([](const mrwtest::seenRequest&, httplib::Response& res) { mrwtest::answerJSON(res, R"({"title": "t"})"); });
    openWindow();
    g->win->resize(1180, 760);
    mrw::newProjectDialog(*g);
    EXPECT_EQ(g->sheet->findChild<QLabel*>("templateDesc")->text(), "An empty main · 1.00s · 125MB");
    shot("new-project-sheet-en");
    mrw::cloneDialog(*g);
    setEntry("remoteAddress", judge.base() + "/");
    setEntry("remoteProblemID", "7");
    setEntry("remoteSaveTo", home);
    shot("clone-sheet-en");
    inSheet<QPushButton>("sheetConfirm")->click();
    EXPECT_EQ(status(), "Fetching problem 7 from " + judge.base() + "…");
    ASSERT_TRUE(waitUntil([&] { return g->page != nullptr; }));
    EXPECT_EQ(status(), "Added problem 7 (0 samples)");
}

TEST_F(projectDialogsTest, softDeleteKeepsTheUsersFiles) {
    std::string dir = makeProject("graph");
    write(dir + "/1.in", "1\n");
    write(dir + "/1.out", "1\n");
    write(dir + "/problem.md", "# 图\n");
    write(dir + "/.stress/1/input.txt", "x");
    // Plain text in place of a real program: the clean-up has to take it for build output without
    // anything having been compiled.
    write(dir + "/graph.exe", "bin");
    openWindow();
    g->win->resize(1180, 760);
    mrw::showProject(*g, dir);
    ASSERT_TRUE(mrw::findWorkspaceTab(*g, "project", dir));
    mrw::removeProjectDialog(*g, "graph", dir);
    auto* dialog = g->win->findChild<QDialog*>("removeProjectDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "移除项目");
    EXPECT_EQ(dialog->findChild<QLabel*>("removeExplanation")->text().toStdString(),
              "软删除只清理 .mrw/、.stress/ 与编译产物，保留源码和样例；\n硬删除会连同目录 " + dir + " 一起删掉。");
    shotOf(dialog, "remove-project-dialog");
    dialog->findChild<QPushButton*>("softDelete")->click();
    settle();
    // findChild also finds hidden dialogs, so nullptr means that the dialog was destroyed and not
    // merely closed.
    EXPECT_EQ(g->win->findChild<QDialog*>("removeProjectDialog"), nullptr);
    // graph.cpp comes from makeProject, the other three were written above; all are the user's
    // work and must outlive the project's record.
    for (const char* kept : {"graph.cpp", "1.in", "1.out", "problem.md"}) EXPECT_TRUE(fs::exists(dir + "/" + kept)) << kept;
    for (const char* gone : {".mrw", ".stress", "graph.exe"}) EXPECT_FALSE(fs::exists(dir + "/" + gone)) << gone;
    EXPECT_FALSE(mrw::registryContains(dir));
    EXPECT_FALSE(mrw::findWorkspaceTab(*g, "project", dir));
    EXPECT_FALSE(inTree(dir));
    EXPECT_EQ(status(), "已移除项目 graph 的 MRW 数据（源码与样例保留）");
}

TEST_F(projectDialogsTest, hardDeleteAsksTwiceAndRefusesWhatIsNoProject) {
    std::string dir = makeProject("dp");
    write(dir + "/1.in", "1\n");
    // A registered folder without its metadata is no project: it is never deleted whole.
    std::string plain = home + "/notes";
    write(plain + "/diary.txt", "mine");
    // The record alone makes the folder look like a project to the registry; it has no .mrw of its
    // own, which is what the hard delete must notice.
    ASSERT_TRUE(mrw::registryAdd(plain));
    openWindow();
    mrw::showProject(*g, dir);

    // Declined: nothing changes, both dialogs are gone.
    askHardDelete("dp", dir);
    ASSERT_NE(box(true), nullptr);
    EXPECT_EQ(box(true)->text().toStdString(), "将删除整个目录：\n" + dir);
    shotOf(box(true), "hard-delete-confirm");
    answerConfirmation(false);
    EXPECT_EQ(g->win->findChild<QDialog*>("removeProjectDialog"), nullptr);
    EXPECT_EQ(box(true), nullptr);
    EXPECT_TRUE(fs::exists(dir + "/1.in"));
    EXPECT_TRUE(mrw::registryContains(dir));
    EXPECT_TRUE(mrw::findWorkspaceTab(*g, "project", dir));

    // Confirmed: the tab goes, then the folder and the record.
    askHardDelete("dp", dir);
    answerConfirmation(true);
    ASSERT_TRUE(waitUntil([&] { return status() == "已删除项目目录 dp"; }));
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_FALSE(mrw::registryContains(dir));
    EXPECT_FALSE(mrw::findWorkspaceTab(*g, "project", dir));
    EXPECT_FALSE(g->spinner->isVisible());

    askHardDelete("notes", plain);
    answerConfirmation(true);
    // The box waited for is the error message, not the confirmation, which has been answered by
    // now.
    ASSERT_TRUE(waitUntil([&] { return box() != nullptr; }));
    EXPECT_EQ(takeError(), "无法删除目录: 不是项目目录，未删除: " + plain);
    EXPECT_TRUE(fs::exists(plain + "/diary.txt"));
    EXPECT_TRUE(mrw::registryContains(plain));
    EXPECT_FALSE(g->spinner->isVisible());
}

TEST_F(projectDialogsTest, hardDeleteClosesTheTabAndStopsItsWorkBeforeTheFolderGoes) {
    std::string dir = makeProject("busy");
    openWindow();
    mrw::showProject(*g, dir);
    // The test and its thread share ownership of the page, so its flags can still be read after
    // the tab has closed.
    std::shared_ptr<mrw::projectPage> page = g->page;
    ASSERT_TRUE(page && page->judge);
    // A judge run in progress: told to stop, it still writes its history before it ends, as a run that
    // finishes its last sample does.
    page->judge->running.store(true);
    std::thread run([page, dir] {
        // Waits for the cancel flag for at most 6000 steps of 5 ms, about 30 seconds, so a cancel
        // that does not come ends the thread instead of hanging the test.
        for (int i = 0; i < 6000 && !page->judge->cancel.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // This write would recreate .mrw and the project folder if they were already gone. It
        // comes before running is cleared, so a delete that waits for that flag removes this file
        // too.
        write(dir + "/.mrw/history.json", "[]\n");
        page->judge->running.store(false);
    });
    // Joins the thread on each way out, a failed ASSERT included, since destroying a joinable
    // std::thread ends the whole process. It is declared after the thread and so destroyed before
    // it; the joinable test covers the join already done below.
    struct joiner {
        std::thread& t;
        ~joiner() {
            if (t.joinable()) t.join();
        }
    } joinRun{run};

    askHardDelete("busy", dir);
    answerConfirmation(true);
    // At once, before anything is removed: the tab is gone and its work was told to stop.
    EXPECT_FALSE(mrw::findWorkspaceTab(*g, "project", dir));
    EXPECT_TRUE(page->closed.load());
    EXPECT_TRUE(page->judge->cancel.load());
    ASSERT_TRUE(waitUntil([&] { return status() == "已删除项目目录 busy"; })) << status();
    // Only after the join is the last write certainly over; a check made earlier could miss a
    // folder that comes back a moment later.
    run.join();
    EXPECT_FALSE(fs::exists(dir)) << "the run's last write brought the folder back";
    EXPECT_FALSE(mrw::registryContains(dir));

    // A refused delete opens the tab again: the project is still there.
    std::string plain = home + "/notes";
    write(plain + "/diary.txt", "mine");
    ASSERT_TRUE(mrw::registryAdd(plain));
    mrw::showProject(*g, plain);
    ASSERT_TRUE(mrw::findWorkspaceTab(*g, "project", plain));
    askHardDelete("notes", plain);
    answerConfirmation(true);
    ASSERT_TRUE(waitUntil([&] { return box() != nullptr; }));
    EXPECT_EQ(takeError(), "无法删除目录: 不是项目目录，未删除: " + plain);
    // The tab was closed when the delete was confirmed, so finding it here means that it was
    // opened again after the refusal.
    EXPECT_TRUE(mrw::findWorkspaceTab(*g, "project", plain));
    EXPECT_TRUE(mrw::registryContains(plain));
    EXPECT_FALSE(g->spinner->isVisible());
}

TEST_F(projectDialogsTest, theHardDeleteQuestionIsAnsweredNoByEveryKey) {
    std::string dir = makeProject("keys");
    write(dir + "/1.in", "1\n");
    openWindow();
    mrw::showProject(*g, dir);
    // The choice between the two deletes is not made by Enter or Escape either.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        SCOPED_TRACE(key);
        mrw::removeProjectDialog(*g, "keys", dir);
        auto* dialog = g->win->findChild<QDialog*>("removeProjectDialog");
        ASSERT_NE(dialog, nullptr);
        QTest::keyClick(dialog, key);
        settle();
        EXPECT_EQ(g->win->findChild<QDialog*>("removeProjectDialog"), nullptr);
        // No question follows, so the key chose neither delete; the checks on .mrw and the
        // registry rule out the soft one as well.
        EXPECT_EQ(box(true), nullptr);
        EXPECT_TRUE(fs::exists(dir + "/.mrw"));
        EXPECT_TRUE(mrw::registryContains(dir));
    }
    // Enter, the keypad's Enter, Escape, and Space on the button that has the focus.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        askHardDelete("keys", dir);
        QMessageBox* b = box(true);
        ASSERT_NE(b, nullptr);
        QAbstractButton* yes = nullptr;
        // The deleting button is found by its role, so the search does not depend on the order in
        // which the platform lays out buttons.
        for (QAbstractButton* button : b->buttons())
            if (b->buttonRole(button) == QMessageBox::AcceptRole) yes = button;
        ASSERT_NE(yes, nullptr);
        EXPECT_EQ(yes->text(), "删除");
        EXPECT_EQ(mrw::importanceOf(yes), mrw::importance::danger);
        // Enter presses a message box's default button, so the deleting one must not have that
        // place.
        EXPECT_NE(b->defaultButton(), yes);
        // Space presses just the button that has the focus, so it is sent there, while Enter and
        // Escape are handled by the box as a whole.
        QWidget* target = key == Qt::Key_Space ? QApplication::focusWidget() : b;
        ASSERT_NE(target, nullptr);
        EXPECT_NE(target, yes);
        QTest::keyClick(target, key);
        settle();
        EXPECT_EQ(box(true), nullptr);
        EXPECT_TRUE(fs::exists(dir + "/1.in"));
        EXPECT_TRUE(mrw::registryContains(dir));
        EXPECT_TRUE(mrw::findWorkspaceTab(*g, "project", dir));
    }
}

TEST_F(projectDialogsTest, saveAsTemplate) {
    std::string dir = home + "/segtree";
    write(dir + "/1.in", "4\n");
    write(dir + "/1.ans", "10\n");
    write(dir + "/gen.cpp", "// gen\n");
    makeProject("segtree");  // registers the sample
    openWindow();
    g->win->resize(1180, 760);

    // A blank name is refused before the project is read: its source is missing, and that is not what is said.
    fs::remove(dir + "/segtree.cpp");
    mrw::saveAsTemplateDialog(*g, "segtree", dir);
    EXPECT_EQ(sheetTitle(), "存为模板");
    EXPECT_EQ(entry("templateName"), "segtree");
    EXPECT_TRUE(inSheet<QCheckBox>("templateSamples")->isChecked());
    setEntry("templateName", "   ");
    confirmSheet();
    EXPECT_EQ(takeError(), "模板名称不能为空");
    // The refusal comes before anything is stored: not even the templates folder has been made.
    EXPECT_FALSE(fs::exists(home + "/.mrwprofile/templates"));

    write(dir + "/segtree.cpp", "int main() { return 0; }\n");
    struct row {
        bool samples;
        size_t count;
    };
    // The same name is saved twice, first with samples and then without. One template must remain,
    // and its sample count goes from 1 to 0, so the second save replaces the first instead of
    // merging with it.
    for (const row& r : {row{true, 1}, row{false, 0}}) {
        mrw::saveAsTemplateDialog(*g, "segtree", dir);
        setEntry("templateName", " 线段树 ");
        inSheet<QCheckBox>("templateSamples")->setChecked(r.samples);
        if (r.samples) shot("save-as-template-sheet");
        confirmSheet();
        EXPECT_EQ(status(), "已存为模板：线段树");
        auto custom = mrw::loadCustomTemplates();
        ASSERT_EQ(custom.size(), 1u);  // saved again under the same name: replaced
        EXPECT_EQ(custom[0].Samples.size(), r.count);
        // The extra source file is kept in both rounds; the checkbox decides about samples alone.
        EXPECT_EQ(custom[0].Files.count("gen.cpp"), 1u);
    }
    mrw::newProjectDialog(*g);
    EXPECT_GE(inSheet<QComboBox>("templateSelect")->findText("线段树"), 0);
    mrw::closeSheet(*g);
}

}  // namespace
}  // namespace guitest
