// The stress page and its counterexample manager: a run that finds a counterexample, collecting more,
// stop and close, storing rounds as samples, the program lock, and the manager's list and deletes.
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "gui/app/workspace.hpp"
#include "gui/judge_fixture.hpp"
#include "gui/kit/jobs.hpp"
#include "gui/kit/text_view.hpp"
#include "gui/kit/widgets.hpp"
#include "gui/projects/counterexamples.hpp"
#include "gui/projects/judge.hpp"
#include "gui/projects/project_tab.hpp"
#include "gui/projects/stress.hpp"

namespace guitest {
namespace {

class stressPageTest : public judgeTestBase {
protected:
    mrw::stressPage& open(const std::string& dir) {
        if (!g) openWindow();
        mrw::showProject(*g, dir);
        g->page->selectTab(5);
        return *g->page->stress;
    }
    std::vector<std::string> strip(mrw::stressPage& sp) {
        std::vector<std::string> out;
        for (auto* b : sp.failScroll->findChildren<QPushButton*>("stressRound"))
            out.push_back(b->text().toStdString() + (mrw::importanceOf(b) == mrw::importance::high ? "*" : ""));
        return out;
    }
    // The round the status line names while a run goes on ("第 7/1000 轮"), 0 for any other text.
    static int roundShown(const std::string& status) {
        int round = 0, total = 0;
        return std::sscanf(status.c_str(), "第 %d/%d 轮", &round, &total) == 2 ? round : 0;
    }
    void resetCounter(const std::string& dir) { ASSERT_TRUE(mrw::writeFile(dir + "/counter.txt", "0\n")); }
};

TEST(StressRounds, NumbersByValueThenTextsByBytes) {
    std::vector<std::string> names{"2", "10", "1a", "abc", "02"};
    std::sort(names.begin(), names.end());
    do {
        std::vector<std::string> v = names;
        std::sort(v.begin(), v.end(), mrw::roundBefore);
        EXPECT_EQ(v, (std::vector<std::string>{"02", "2", "10", "1a", "abc"}));
    } while (std::next_permutation(names.begin(), names.end()));
    EXPECT_TRUE(mrw::roundBefore("99999999999999999999", "100000000000000000000"));
}

TEST_F(stressPageTest, aCounterexampleIsNamedStoredAndSavedAsASample) {
    std::string dir = stressProject("wrong");
    // Rounds left by an earlier run stay in the strip; a folder named like a round is no round.
    std::string folder = dir + "/.stress";
    std::filesystem::create_directories(folder);
    for (const char* f : {"12.in", "1.in", "x.in"}) ASSERT_TRUE(mrw::writeFile(folder + "/" + f, "7\n"));
    std::filesystem::create_directories(folder + "/3.in");
    mrw::stressPage& sp = open(dir);
    EXPECT_EQ(text(sp.status), "准备就绪，待测：wrong.cpp。");
    sp.rounds->setText("20");
    sp.startBtn->click();
    EXPECT_TRUE(sp.running.load());
    EXPECT_FALSE(sp.startBtn->isEnabled());
    EXPECT_TRUE(sp.bar->isVisible());
    EXPECT_EQ(status(), "对拍准备中 ...");
    ASSERT_TRUE(finished(sp));
    EXPECT_EQ(text(sp.status), "第 5 轮发现反例（已保存到 .stress）");
    EXPECT_EQ(sp.detail->text(), "输入数据：\n5\n\n期望输出：\n10\n实际输出：\n11");
    EXPECT_EQ(status(), "对拍结束");
    EXPECT_FALSE(g->spinner->isVisible());
    EXPECT_TRUE(sp.saveBtn->isEnabled());
    EXPECT_TRUE(sp.dataBtn->isEnabled());
    EXPECT_EQ(strip(sp), (std::vector<std::string>{"第 1 轮", "第 5 轮*", "第 12 轮", "第 x 轮"}));
    EXPECT_FALSE(mrw::fileExists(dir + "/wrong.exe"));  // the run removes the programs it built

    // A strip button shows its round; the save stores the chosen round with its expected output.
    for (auto* b : sp.failScroll->findChildren<QPushButton*>("stressRound"))
        if (b->text() == "第 12 轮") b->click();
    EXPECT_EQ(sp.curRound, "12");
    EXPECT_EQ(sp.detail->text(), "输入数据：\n7\n\n");
    EXPECT_EQ(strip(sp)[2], "第 12 轮*");
    sp.curRound = "5";
    sp.saveBtn->click();
    EXPECT_EQ(status(), "已把第 5 轮反例存为样例 #1（含期望输出）");
    EXPECT_EQ(*mrw::readFile(dir + "/1.in"), "5\n");
    EXPECT_EQ(*mrw::readFile(dir + "/1.out"), "10");
    // The first failing round is kept in memory when its files are gone; any other round is not.
    std::filesystem::remove(folder + "/5.in");
    sp.saveBtn->click();
    EXPECT_EQ(status(), "已把第 5 轮反例存为样例 #2（含期望输出）");
    EXPECT_EQ(*mrw::readFile(dir + "/2.in"), "5\n");
    sp.curRound = "1";
    sp.saveBtn->click();
    EXPECT_EQ(takeMessage(), "反例文件不存在，可能已被删除");
    EXPECT_EQ(mrw::readIndex(projectOf(dir)), (std::vector<std::string>{"1", "2"}));

    // Collecting more: every failing round counts; the first is named.
    resetCounter(dir);
    sp.keepChk->setChecked(true);
    sp.run();
    ASSERT_TRUE(finished(sp));
    EXPECT_EQ(text(sp.status), "第 5 轮发现反例（已保存到 .stress，共收集 4 组反例）");
    EXPECT_EQ(sp.lastRes->Passed, 16);

    // The right solution agrees on every round and fills the bar.
    ASSERT_TRUE(mrw::writeFile(dir + "/wrong.cpp", doublingBrute));
    sp.run();
    ASSERT_TRUE(finished(sp));
    EXPECT_EQ(text(sp.status), "全部通过（20/20）");
    EXPECT_TRUE(sp.detail->text().starts_with("没有发现反例。\n\n耗时统计")) << sp.detail->text();
    EXPECT_EQ(sp.bar->value(), 1000);
    EXPECT_FALSE(sp.failScroll->isVisible());
    EXPECT_FALSE(sp.saveBtn->isEnabled());
}

TEST_F(stressPageTest, badRoundCountsStartNothing) {
    std::string dir = stressProject("counts");
    mrw::stressPage& sp = open(dir);
    for (const char* bad : {"0", "-3", "abc", "", "1.5"}) {
        sp.rounds->setText(bad);
        EXPECT_TRUE(mrw::entryHasError(sp.rounds)) << bad;
        sp.run();
        EXPECT_FALSE(sp.running.load()) << bad;
        EXPECT_EQ(takeMessage(), "轮数必须是正整数") << bad;
    }
    sp.rounds->setText(" 3 ");
    EXPECT_FALSE(mrw::entryHasError(sp.rounds));
    sp.run();
    ASSERT_TRUE(finished(sp));
    EXPECT_EQ(sp.lastRes->Total, 3);
}

TEST_F(stressPageTest, stopCloseAndTheProgramLock) {
    std::string dir = stressProject("slowstress", sleepSource);
    // The brute force echoes the sleep time too, so rounds agree while the solution sleeps.
    ASSERT_TRUE(mrw::writeFile(dir + "/gen.cpp", R"(#include <cstdio>
int main() { printf("150\n"); })"));
    ASSERT_TRUE(mrw::writeFile(dir + "/brute.cpp", R"(#include <cstdio>
int main() { long n; if (scanf("%ld", &n) != 1) return 1; printf("%ld\n", n); })"));
    ASSERT_TRUE(mrw::writeFile(dir + "/1.in", "1\n"));
    ASSERT_TRUE(mrw::writeFile(dir + "/1.out", "1\n"));
    ASSERT_TRUE(mrw::syncSamples(projectOf(dir), true));
    mrw::stressPage& sp = open(dir);
    mrw::judgePage& jp = *g->page->judge;
    sp.rounds->setText("1000");
    sp.run();
    // The judge page of the same project is refused while the stress run owns the program.
    jp.run();
    EXPECT_FALSE(jp.running.load());
    EXPECT_EQ(jp.status->text().toStdString(), mrw::programBusyText());
    // Rounds run side by side and come back in bursts: wait for any round from the third on.
    ASSERT_TRUE(seen([&] { return roundShown(text(sp.status)) >= 3; }));
    sp.stop();
    EXPECT_EQ(text(sp.status), "正在停止 ...");
    ASSERT_TRUE(finished(sp));
    ASSERT_TRUE(sp.lastRes);
    EXPECT_EQ(text(sp.status), "已中断（完成 " + std::to_string(sp.lastRes->Passed) + " 轮）");
    EXPECT_GE(sp.lastRes->Passed, 2);
    EXPECT_EQ(sp.detail->text(), "对拍被手动停止。");
    EXPECT_TRUE(sp.bar->isVisible());

    // And the other way round: a judge run holds the program against a stress run.
    jp.run();
    ASSERT_TRUE(jp.running.load());
    sp.run();
    EXPECT_FALSE(sp.running.load());
    EXPECT_EQ(text(sp.status), mrw::programBusyText());
    ASSERT_TRUE(waitUntil([&] { return !jp.running.load(); }));

    // Closing the tab mid-run: the spinner goes off, the lock is given back, no widget changes.
    sp.run();
    ASSERT_TRUE(seen([&] { return roundShown(text(sp.status)) >= 2; }));
    std::unique_ptr<QWidget> kept(sp.content.data());
    kept->setParent(nullptr);
    QPointer<QLabel> statusLabel = sp.status;
    mrw::closeProjectTab(*g, dir);
    ASSERT_TRUE(mrw::waitJobs(std::chrono::seconds(60)));
    settle();
    EXPECT_EQ(text(statusLabel), "正在停止 ...");
    EXPECT_FALSE(g->spinner->isVisible());
    EXPECT_EQ(g->busyCount, 0);
    EXPECT_TRUE(mrw::tryLockProgram(dir));
}

class managerTest : public stressPageTest {
protected:
    QDialog* manager() { return g->win->findChild<QDialog*>("counterexampleManager"); }
    mrw::counterexampleList* state() { return manager()->findChild<mrw::counterexampleList*>("counterexampleList"); }
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        auto* l = manager()->findChild<QListWidget*>("counterexampleRounds");
        for (int i = 0; i < l->count(); ++i) out.push_back(l->item(i)->text().toStdString());
        return out;
    }
};

TEST_F(managerTest, listsPreviewsSavesAndDeletes) {
    std::string dir = stressProject("manage");
    std::string folder = dir + "/.stress";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(mrw::writeFile(folder + "/10.in", std::string(3998, 'a') + "中\n"));
    ASSERT_TRUE(mrw::writeFile(folder + "/10.out", std::string(10000, 'o')));
    ASSERT_TRUE(mrw::writeFile(folder + "/2.in", "2\n"));
    ASSERT_TRUE(mrw::writeFile(folder + "/2.ans", "4\n"));
    ASSERT_TRUE(mrw::writeFile(folder + "/abc.in", "x\n"));
    mrw::stressPage& sp = open(dir);
    sp.manageBtn->click();
    settle();
    ASSERT_TRUE(manager());
    EXPECT_EQ(manager()->windowTitle(), "管理反例（.stress）");
    EXPECT_EQ(rows(), (std::vector<std::string>{"第 2 轮", "第 10 轮", "第 abc 轮"}));
    auto* save = manager()->findChild<QPushButton*>("counterexampleSave");
    auto* del = manager()->findChild<QPushButton*>("counterexampleDelete");
    auto* list = manager()->findChild<QListWidget*>("counterexampleRounds");
    auto* preview = manager()->findChild<mrw::plainViewer*>("counterexamplePreview");
    save->click();  // nothing chosen yet: nothing happens
    del->click();
    settle();
    EXPECT_FALSE(messageBox(true));
    EXPECT_TRUE(mrw::readIndex(projectOf(dir)).empty());

    list->setCurrentRow(1);
    std::string cut = "输入：\n" + std::string(3998, 'a') + "\n...（已截断）\n" + "实际输出：\n" + std::string(4000, 'o') +
                      "\n...（已截断）\n";
    EXPECT_EQ(preview->text(), cut);
    list->setCurrentRow(0);
    EXPECT_EQ(preview->text(), "输入：\n2\n\n期望输出：\n4\n\n");
    save->click();
    EXPECT_EQ(status(), "已把第 2 轮反例存为样例 #1");
    EXPECT_EQ(*mrw::readFile(dir + "/1.out"), "4\n");
    list->setCurrentRow(2);  // no .ans: the sample's expected output is empty
    save->click();
    EXPECT_EQ(*mrw::readFile(dir + "/2.in"), "x\n");
    EXPECT_EQ(*mrw::readFile(dir + "/2.out"), "");

    // A round written while the dialog is open shows at the next refresh, the chosen one kept.
    ASSERT_TRUE(mrw::writeFile(folder + "/7.in", "7\n"));
    state()->refresh();
    EXPECT_EQ(rows(), (std::vector<std::string>{"第 2 轮", "第 7 轮", "第 10 轮", "第 abc 轮"}));
    EXPECT_EQ(list->currentRow(), 3);
    EXPECT_EQ(state()->chosen, "abc");

    del->click();
    settle();
    answerConfirmation(true);
    EXPECT_EQ(status(), "已删除第 abc 轮反例");
    EXPECT_EQ(rows(), (std::vector<std::string>{"第 2 轮", "第 7 轮", "第 10 轮"}));
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(del->isEnabled());
    EXPECT_EQ(preview->text(), "");

    // A file that cannot be removed (a folder with something in it stands in its place) is reported.
    std::filesystem::create_directories(folder + "/7.ans/inside");
    list->setCurrentRow(1);
    EXPECT_TRUE(del->isEnabled());
    del->click();
    settle();
    answerConfirmation(true);
    std::string err = takeMessage();
    EXPECT_TRUE(err.starts_with("删除失败: ")) << err;
    EXPECT_EQ(status(), "已删除第 abc 轮反例");  // this deletion is not claimed
    EXPECT_FALSE(mrw::fileExists(folder + "/7.in"));
    EXPECT_EQ(rows(), (std::vector<std::string>{"第 2 轮", "第 10 轮"}));
}

TEST_F(managerTest, aSavedRoundShowsOnTheSamplesPageUnderAFreeId) {
    std::string dir = stressProject("shown");
    ASSERT_TRUE(mrw::writeFile(dir + "/1.in", "stray\n"));  // not registered: never replaced
    mrw::stressPage& sp = open(dir);
    mrw::samplesPage& samples = *g->page->samples;
    ASSERT_EQ(samples.list->count(), 0);
    sp.rounds->setText("20");
    sp.run();
    ASSERT_TRUE(finished(sp));
    sp.saveBtn->click();
    EXPECT_EQ(status(), "已把第 5 轮反例存为样例 #2（含期望输出）");
    EXPECT_EQ(*mrw::readFile(dir + "/1.in"), "stray\n");
    ASSERT_EQ(samples.list->count(), 1);
    EXPECT_EQ(samples.list->item(0)->text().toStdString(), "#2");
    EXPECT_EQ(samples.inBox->toPlainText().toStdString(), "5\n");

    sp.manageBtn->click();
    settle();
    ASSERT_TRUE(manager());
    manager()->findChild<QListWidget*>("counterexampleRounds")->setCurrentRow(0);
    manager()->findChild<QPushButton*>("counterexampleSave")->click();
    EXPECT_EQ(status(), "已把第 5 轮反例存为样例 #3");
    ASSERT_EQ(samples.list->count(), 2);
    EXPECT_EQ(samples.list->item(1)->text().toStdString(), "#3");
}

TEST_F(managerTest, anEmptyFolderGivesTheSmallDialog) {
    std::string dir = stressProject("nothing");
    mrw::stressPage& sp = open(dir);
    sp.manageDialog();
    settle();
    ASSERT_TRUE(manager());
    EXPECT_EQ(manager()->windowTitle(), "管理反例");
    EXPECT_TRUE(manager()->findChild<QLabel*>() != nullptr);
    EXPECT_FALSE(manager()->findChild<QListWidget*>());
}

}  // namespace
}  // namespace guitest
