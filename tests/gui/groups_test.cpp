// The group select and the group forms.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/app/groups.hpp"
#include "gui/app/sidebar_tree.hpp"
#include "gui/app/window.hpp"
#include "gui/gui_fixture.hpp"
#include "gui/kit/project_tree.hpp"
#include "gui/kit/sheet.hpp"
#include "gui/kit/widgets.hpp"
#include "projects/config.hpp"
#include "projects/groups.hpp"
#include "projects/project.hpp"

namespace guitest {
namespace {

// The tests work the select through its combo box and the forms through g->sheet, then compare
// what the callback was told with the stored groups. An empty string stands for no group, both in
// the callback and in group().
class groupsTest : public guiTest {
protected:
    // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice, so
    // it is emitted here by hand. A missing option gives index -1 and fails the assertion, which
    // leaves this helper but not the calling test.
    void pick(mrw::groupSelect& s, const std::string& option) {
        int i = s.combo->findText(QString::fromStdString(option));
        ASSERT_GE(i, 0) << option;
        s.combo->setCurrentIndex(i);
        emit s.combo->activated(i);
        settle();
    }
    // Fills the open form's entry and presses its confirm button.
    void confirmForm(const std::string& name) {
        ASSERT_TRUE(g->sheet);
        g->sheet->findChild<QLineEdit*>("groupName")->setText(QString::fromStdString(name));
        g->sheet->findChild<QPushButton*>("sheetConfirm")->click();
        settle();
    }
    // A box that was closed can remain a child of the window until it is deleted, so only a
    // visible one counts.
    QMessageBox* errorBox() {
        for (QMessageBox* b : g->win->findChildren<QMessageBox*>())
            if (b->isVisible()) return b;
        return nullptr;
    }
};

TEST_F(groupsTest, optionsKeepAnUnconfiguredCurrentGroupVisible) {
    // The setting is split at the bars, each part is trimmed, and the repeated name is dropped:
    // three parts give two groups.
    ASSERT_TRUE(mrw::setGuiPref("gui_project_groups", "图论| 基础 |图论"));
    EXPECT_EQ(mrw::groupSelectOptions(""), (std::vector<std::string>{"不分组", "图论", "基础", "＋ 新建分组…"}));
    EXPECT_EQ(mrw::groupSelectOptions("自选"),
              (std::vector<std::string>{"不分组", "图论", "基础", "自选", "＋ 新建分组…"}));
    EXPECT_EQ(mrw::groupSelectOptions("基础"), (std::vector<std::string>{"不分组", "图论", "基础", "＋ 新建分组…"}));
    openWindow();
    std::vector<std::string> seen;
    auto s = mrw::newGroupSelect(*g, "自选", [&](const std::string& v) { seen.push_back(v); });
    EXPECT_EQ(s->combo->currentText(), "自选");
    // The callback has already run once, with the starting group, before anything was picked.
    EXPECT_EQ(seen, (std::vector<std::string>{"自选"}));
    pick(*s, "不分组");
    EXPECT_EQ(seen.back(), "");
    EXPECT_EQ(s->group(), "");
    // This combo was never put into a layout, so the test deletes it itself.
    delete s->combo.data();
}

TEST_F(groupsTest, newGroupFromASelectInAPage) {
    openWindow();
    std::vector<std::string> seen;
    auto s = mrw::newGroupSelect(*g, "", [&](const std::string& v) { seen.push_back(v); });
    // Frees the combo when the test body ends, before TearDown removes the window.
    std::unique_ptr<QComboBox> owner(s->combo);
    pick(*s, "＋ 新建分组…");
    // The last option is an action and not a group, so the combo shows the earlier choice again
    // while the form is open.
    EXPECT_EQ(s->combo->currentText(), "不分组");
    ASSERT_TRUE(g->sheet);
    // Dismissed: the previous choice stays, and so does the callback's last value.
    g->sheet->findChild<QPushButton*>("sheetDismiss")->click();
    settle();
    EXPECT_EQ(s->combo->currentText(), "不分组");
    EXPECT_EQ(seen.back(), "");
    EXPECT_TRUE(mrw::projectGroups().empty());

    // Confirmed with blanks around the name: stored trimmed, chosen, reported.
    pick(*s, "＋ 新建分组…");
    confirmForm("  动态规划  ");
    EXPECT_EQ(mrw::projectGroups(), (std::vector<std::string>{"动态规划"}));
    EXPECT_EQ(s->combo->currentText(), "动态规划");
    EXPECT_EQ(seen.back(), "动态规划");
    EXPECT_EQ(g->status->text(), "已新建分组 动态规划");
    // The sidebar already has the new row, with no reload called by the test.
    EXPECT_TRUE(g->tree->rowFor(std::string(mrw::treeGroupPrefix) + "动态规划"));

    // An existing name succeeds again without a second entry.
    mrw::newGroupDialog(*g, nullptr);
    confirmForm("动态规划");
    EXPECT_EQ(mrw::projectGroups().size(), 1u);
    EXPECT_EQ(g->status->text(), "已新建分组 动态规划");
}

TEST_F(groupsTest, refusedNamesReportAfterTheFormClosed) {
    openWindow();
    // The bar separates names in the setting, so "a|b" would read back as two groups. Three blanks
    // trim down to nothing.
    for (const char* bad : {"a|b", "   "}) {
        mrw::setStatus(*g, "before");
        mrw::newGroupDialog(*g, [](const std::string&) { ADD_FAILURE() << "created"; });
        confirmForm(bad);
        EXPECT_FALSE(g->sheet);
        QMessageBox* box = errorBox();
        ASSERT_NE(box, nullptr) << bad;
        EXPECT_FALSE(box->text().isEmpty());
        // Closing the box here lets the next round find its own error and not this one.
        box->accept();
        settle();
        // A refusal is told by the box alone; the status line keeps its text.
        EXPECT_EQ(g->status->text(), "before");
    }
    EXPECT_TRUE(mrw::projectGroups().empty());
}

// g->sheet holds one sheet at a time, so the group form takes the place of the project sheet. The
// project sheet must come back with its widgets and its confirm action intact.
TEST_F(groupsTest, aSelectInsideASheetGetsItsSheetBack) {
    openWindow();
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    std::string last;
    auto s = mrw::newGroupSelect(*g, "", [&](const std::string& x) { last = x; });
    // The layout makes the combo a child of content, so unlike the tests above nothing here
    // deletes it by hand.
    v->addWidget(s->combo);
    bool confirmed = false;
    mrw::sheetOptions o;
    o.Title = "新建项目";
    o.Content = content;
    o.OnConfirm = [&] { confirmed = true; };
    mrw::showSheet(*g, o);
    pick(*s, "＋ 新建分组…");
    ASSERT_TRUE(g->sheet);
    // The title tells the two sheets apart, since both are reached through g->sheet and share
    // object names.
    EXPECT_EQ(g->sheet->findChild<QLabel*>("sheetTitle")->text(), "新建分组");
    confirmForm("图论");
    // The project sheet is back, with the created group chosen, and still works.
    ASSERT_TRUE(g->sheet);
    EXPECT_EQ(g->sheet->findChild<QLabel*>("sheetTitle")->text(), "新建项目");
    EXPECT_EQ(s->combo->currentText(), "图论");
    EXPECT_EQ(last, "图论");
    g->sheet->findChild<QPushButton*>("sheetConfirm")->click();
    EXPECT_TRUE(confirmed);
}

TEST_F(groupsTest, deletingAGroupUngroupsItsProjects) {
    openWindow();
    // With no group configured there is nothing to offer, so no form opens and only the status
    // line answers.
    mrw::deleteGroupDialog(*g);
    EXPECT_FALSE(g->sheet);
    EXPECT_EQ(g->status->text(), "没有可删除的分组");

    ASSERT_TRUE(mrw::setGuiPref("gui_project_groups", "基础|图论"));
    // The group's name now stands in two places, the global list and this project's own config.
    // Deleting the group has to clear both.
    std::string a = makeProject("bfs", "图论");
    mrw::reloadProjects(*g);
    // Selecting the row makes the group the current one, so the deletion must also reset
    // selectedGroup.
    g->tree->selectID(std::string(mrw::treeGroupPrefix) + "图论");
    ASSERT_EQ(g->selectedGroup, "图论");
    mrw::confirmDeleteGroup(*g, "图论");
    ASSERT_TRUE(g->sheet);
    bool saysGroup = false;
    for (QLabel* l : g->sheet->findChildren<QLabel*>()) saysGroup |= l->text() == "分组: 图论";
    EXPECT_TRUE(saysGroup);
    g->sheet->findChild<QPushButton*>("sheetConfirm")->click();
    settle();
    EXPECT_EQ(mrw::projectGroups(), (std::vector<std::string>{"基础"}));
    EXPECT_EQ(mrw::projectGroupOfDir(a), "");
    EXPECT_EQ(g->selectedGroup, "");
    EXPECT_EQ(g->status->text(), "已删除分组 图论");
    EXPECT_FALSE(g->tree->rowFor(std::string(mrw::treeGroupPrefix) + "图论"));

    // The library's form offers the configured groups, the first chosen.
    mrw::deleteGroupDialog(*g);
    ASSERT_TRUE(g->sheet);
    auto* select = g->sheet->findChild<QComboBox*>("deleteGroupSelect");
    ASSERT_NE(select, nullptr);
    // Only the remaining group is listed; the entries for no group and for a new group do not
    // appear in this form.
    EXPECT_EQ(select->count(), 1);
    EXPECT_EQ(select->currentText(), "基础");
    g->sheet->findChild<QPushButton*>("sheetConfirm")->click();
    settle();
    EXPECT_TRUE(mrw::projectGroups().empty());
}

}  // namespace
}  // namespace guitest
