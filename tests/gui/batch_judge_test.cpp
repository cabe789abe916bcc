// The batch judge: the selection sheet, the counts of a stopped batch, Escape, and a progress sheet
// replaced while its batch runs.
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <filesystem>

#include "gui/app/window.hpp"
#include "gui/judge_fixture.hpp"
#include "gui/kit/jobs.hpp"
#include "gui/kit/sheet.hpp"
#include "gui/projects/batch.hpp"
#include "judging/history.hpp"
#include "support/programs.hpp"

namespace guitest {
namespace {

class batchTest : public judgeTestBase {
protected:
    std::vector<QCheckBox*> boxes() {
        auto found = g->sheet->findChildren<QCheckBox*>();
        return {found.begin(), found.end()};
    }
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        if (g->sheet)
            for (auto* l : g->sheet->findChildren<QLabel*>("batchLine")) out.push_back(l->text().toStdString());
        return out;
    }
    std::string headline() {
        auto* l = g->sheet ? g->sheet->findChild<QLabel*>("batchHeadline") : nullptr;
        return l ? l->text().toStdString() : "";
    }
    std::string slowProject(const std::string& folder, int samples) {
        std::vector<std::vector<std::string>> s;
        for (int i = 1; i <= samples; ++i) s.push_back({std::to_string(i), "300\n", "300\n"});
        return projectWith(folder, sleepSource, s, {{"threads", "1"}});
    }
    // A project whose samples never end by themselves within their hour's limit: only a stop ends them.
    std::string stuckProject(const std::string& folder, int samples) {
        std::vector<std::vector<std::string>> s;
        for (int i = 1; i <= samples; ++i) s.push_back({std::to_string(i), "3600000\n", "3600000\n"});
        return projectWith(folder, sleepSource, s, {{"threads", "1"}, {"time_limit", "3600"}});
    }
    void pressEscape() {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        ASSERT_TRUE(g->onKey && g->onKey(&esc));
        settle();
    }
};

TEST_F(batchTest, aStoppedBatchCountsWhatItDid) {
    std::string a = projectWith("a", sumSource, {{"1", "1 2\n", "3\n"}});
    std::string b = stuckProject("b", 5);
    std::string c = projectWith("c", sumSource, {});
    std::string d = projectWith("d", sumSource, {{"1", "1 2\n", "3\n"}});
    std::string e = projectWith("e", sumSource, {{"1", "1 2\n", "3\n"}});
    std::filesystem::remove_all(d);
    openWindow();
    mrw::batchJudgeDialog(*g);
    ASSERT_TRUE(g->sheet);
    EXPECT_EQ(sheetTitle(), "批量评测");
    std::vector<QCheckBox*> bs = boxes();
    ASSERT_EQ(bs.size(), 5u);
    EXPECT_EQ(bs[3]->text(), "d （目录已不存在）");
    EXPECT_FALSE(bs[3]->isEnabled());
    EXPECT_FALSE(bs[3]->isChecked());
    inSheet<QPushButton>("batchNone")->click();
    for (auto* box : bs) EXPECT_FALSE(box->isChecked());
    inSheet<QPushButton>("batchAll")->click();
    EXPECT_EQ(std::count_if(bs.begin(), bs.end(), [](QCheckBox* x) { return x->isChecked(); }), 4);
    confirmSheet();
    ASSERT_TRUE(seen([&] { return headline() == "正在评测 2/4：b"; }));
    EXPECT_EQ(lines()[0], "✓ a  1/1");
    EXPECT_EQ(lines()[1], "· b");
    // Stopped while b's first sample runs (it cannot end before the stop): that sample is ended and
    // dropped, b comes back with what it had judged and counts as finished; c and e never start.
    ASSERT_TRUE(seen([&] { return programRuns(b); }));
    auto* stop = inSheet<QPushButton>("batchStop");
    stop->click();
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_EQ(stop->text(), "正在停止 ...");
    std::string summary = "批量评测完成：2 个跑完，0 个没跑起来，2 个未开始或中断";
    ASSERT_TRUE(waitUntil([&] { return status() == summary; }));
    EXPECT_EQ(headline(), summary);
    EXPECT_EQ(lines(), (std::vector<std::string>{"✓ a  1/1", "✓ b  0/0", "· c", "· e"}));
    EXPECT_FALSE(g->spinner->isVisible());  // a batch never uses the spinner
    EXPECT_EQ(mrw::readHistory(projectOf(a), 0).size(), 1u);

    // A project without samples fails to run; a project busy in its own page is skipped with a line.
    ASSERT_TRUE(mrw::fileExists(a + "/a.cpp"));
    auto held = mrw::tryLockProgram(a);
    mrw::runBatchJudge(*g, {projectOf(c), projectOf(a)});
    ASSERT_TRUE(waitUntil([&] { return status().starts_with("批量评测完成：0 个跑完，2 个没跑起来"); }));
    EXPECT_EQ(lines(), (std::vector<std::string>{"✗ c  没有登记样例", "✗ a  " + mrw::programBusyText()}));
}

TEST_F(batchTest, nothingToChooseAndEscapeStops) {
    openWindow();
    g->dirs.clear();
    mrw::batchJudgeDialog(*g);
    EXPECT_FALSE(g->sheet);
    EXPECT_EQ(takeMessage(), "项目库是空的，先新建或添加一个项目");

    std::string gone = projectWith("gone", sumSource, {});
    std::filesystem::remove_all(gone);
    mrw::reloadProjects(*g);
    mrw::batchJudgeDialog(*g);
    inSheet<QPushButton>("batchAll")->click();
    EXPECT_FALSE(boxes()[0]->isChecked());
    confirmSheet();
    EXPECT_EQ(takeMessage(), "至少勾选一个项目");

    // Escape on the progress sheet stops the batch like the stop button.
    std::string slow = stuckProject("slow", 4);
    std::string after = projectWith("after", sumSource, {{"1", "1 2\n", "3\n"}});
    mrw::runBatchJudge(*g, {projectOf(slow), projectOf(after)});
    ASSERT_TRUE(seen([&] { return programRuns(slow); }));
    pressEscape();
    EXPECT_FALSE(g->sheet);
    ASSERT_TRUE(waitUntil([&] { return status().starts_with("批量评测完成："); }));
    EXPECT_EQ(status(), "批量评测完成：1 个跑完，0 个没跑起来，1 个未开始或中断");
}

TEST_F(batchTest, aReplacedProgressSheetStillReportsItsSummary) {
    std::string slow = slowProject("replaced", 3);
    openWindow();
    mrw::runBatchJudge(*g, {projectOf(slow)});
    ASSERT_TRUE(seen([&] { return programRuns(slow); }));
    // Another sheet takes the place of the progress sheet without its dismiss action: the batch goes on.
    auto* other = new QLabel("other");
    mrw::showFormDialog(*g, {.Title = "other", .Confirm = "", .Dismiss = "", .Content = other});
    settle();
    ASSERT_TRUE(waitUntil([&] { return status().starts_with("批量评测完成："); }));
    EXPECT_EQ(status(), "批量评测完成：1 个跑完，0 个没跑起来");
    EXPECT_EQ(sheetTitle(), "other");
    EXPECT_EQ(mrw::readHistory(projectOf(slow), 0).back().Total, 3);
}

}  // namespace
}  // namespace guitest
