// Sheets: placement, replacement, Escape, actions after close, and the window's keys around them.
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <set>

#include "gui/app/groups.hpp"
#include "gui/app/window.hpp"
#include "gui/app/workspace.hpp"
#include "gui/gui_fixture.hpp"
#include "gui/kit/sheet.hpp"
#include "gui/projects/project_tab.hpp"
#include "projects/groups.hpp"

namespace guitest {
namespace {

// Drives sheets with real key and mouse events and checks the state they leave in the app object
// g. g->sheet tells whether a sheet is up, and after a close g->sheetBase is null and the central
// widget is enabled again. Tests that need a window open it first, show a sheet, send keys to
// whatever has the focus, and then read counters raised by the sheet's actions. Those counters are
// captured by pointer or reference, so they have to live as long as the sheet does. The placement
// test works on plain sizes and shows no sheet.
class sheetTest : public guiTest {
protected:
    // A sheet whose two actions count into the given counters.
    void open(const std::string& title, int* confirmed, int* dismissed, bool hideDismiss = false) {
        mrw::sheetOptions o;
        o.Title = title;
        o.Content = new QLabel(QString::fromStdString(title));
        o.HideDismiss = hideDismiss;
        o.OnConfirm = [confirmed] { ++*confirmed; };
        o.OnDismiss = [dismissed] { ++*dismissed; };
        mrw::showSheet(*g, o);
    }
    // Null has two meanings here: no sheet is up, or the sheet has no button of that name. The
    // Escape test relies on the second to see a hidden dismiss button.
    QPushButton* button(const char* name) {
        return g->sheet ? g->sheet->findChild<QPushButton*>(name) : nullptr;
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Keys go to the focused widget as they would for a user, so a sheet gets them just when
        // it holds the focus. With no focus at all the window itself is the target.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : g->win.data();
        QTest::keyClick(target, k, mods);
        settle();
    }
};

TEST_F(sheetTest, cardIsPlacedWithinItsBounds) {
    struct row {
        const char* what;
        mrw::sheetOptions opts;
        QSize area;
        QRect card;
    };
    // Each card is centred with whole-number division: 1180 - 731 = 449 gives x = 224, and 760 -
    // 623 = 137 gives y = 68. The wide window stops at 1000 by 900, so x = (2400 - 1000) / 2 = 700
    // and y = (1400 - 900) / 2 = 250. A form is 560 wide in both rows, while its height grows with
    // the window, from 288 at 760 to 620 at 2000.
    const row rows[] = {
        {"defaults", {}, {1180, 760}, {(1180 - 731) / 2, (760 - 623) / 2, 731, 623}},
        {"narrower than the minimum", {}, {500, 760}, {0, 68, 500, 623}},
        {"lower than the minimum", {}, {1180, 400}, {224, 0, 731, 400}},
        {"wide window capped", {}, {2400, 1400}, {700, 250, 1000, 900}},
        {"form in a tall window", mrw::formSheetOptions(), {1180, 2000}, {310, 690, 560, 620}},
        {"form in the usual window", mrw::formSheetOptions(), {1180, 760}, {310, 236, 560, 288}},
    };
    for (const row& r : rows) {
        mrw::sheetLayout l = mrw::newSheetLayout(r.opts);
        EXPECT_EQ(mrw::placeSheetCard(l, r.area), r.card) << r.what;
    }
    // This minimum explains two rows of the table: 500 is below 600 and 400 is below 560. There
    // the card takes the whole width or height of the area and starts at 0, instead of sticking
    // out of the window.
    EXPECT_EQ(mrw::sheetMinimumSize(mrw::newSheetLayout({})), QSize(600, 560));
    mrw::sheetLayout batch = mrw::newSheetLayout(mrw::batchProgressSheetOptions());
    EXPECT_DOUBLE_EQ(batch.heightRatio, 0.7);
    EXPECT_TRUE(mrw::batchProgressSheetOptions().HideDismiss);
    EXPECT_DOUBLE_EQ(mrw::newSheetLayout(mrw::settingsSheetOptions()).heightRatio, 0.9);
}

TEST_F(sheetTest, tabGoesFromFieldToFieldAndToTheButtonsOnly) {
    openWindow();
    auto* content = new QWidget;
    auto* form = new QFormLayout(content);
    auto* first = new QLineEdit;
    auto* second = new QLineEdit;
    form->addRow("a", first);
    form->addRow("b", second);
    mrw::showFormDialog(*g, {.Title = "form", .Confirm = "OK", .Dismiss = "Cancel", .Content = content, .OnConfirm = [] {}});
    settle();
    // The first field has the focus as soon as the form is shown, without a click or a Tab.
    ASSERT_EQ(QApplication::focusWidget(), first);
    std::set<QWidget*> stops;
    // Eight Tabs are two full rounds over the four expected stops, so the focus also has to wrap
    // from the last stop to the first. A label, or a widget of the window below, fails the cast at
    // the stop where it turns up.
    for (int i = 0; i < 8; ++i) {
        QWidget* w = QApplication::focusWidget();
        ASSERT_TRUE(w);
        EXPECT_TRUE(qobject_cast<QLineEdit*>(w) || qobject_cast<QPushButton*>(w)) << w->metaObject()->className();
        stops.insert(w);
        key(Qt::Key_Tab);
    }
    // Comparing whole sets catches a stop too many as well as one too few. The order of the stops
    // is not checked.
    EXPECT_EQ(stops, (std::set<QWidget*>{first, second, button("sheetDismiss"), button("sheetConfirm")}));
    mrw::closeSheet(*g);
}

TEST_F(sheetTest, returnInAFormsEntryConfirmsIt) {
    openWindow();
    // A new group, typed and confirmed with Return alone.
    mrw::newGroupDialog(*g, nullptr);
    settle();
    ASSERT_EQ(sheetTitle(), "新建分组");
    setEntry("groupName", "动态规划");
    QWidget* field = inSheet<QLineEdit>("groupName");
    // key() sends to the focused widget, so the Return reaches this entry just because it is given
    // the focus first.
    field->setFocus();
    key(Qt::Key_Return);
    EXPECT_FALSE(g->sheet);
    // The sheet closing is not enough: the stored group shows that the confirm action ran and read
    // the typed name.
    EXPECT_EQ(mrw::projectGroups(), (std::vector<std::string>{"动态规划"}));

    // A form confirms from any of its entries; a sheet that is no form, and keys with modifiers, do not.
    int confirmed = 0, dismissed = 0;
    auto* entry = new QLineEdit;
    mrw::showFormDialog(*g, {.Title = "form", .Confirm = "OK", .Dismiss = "Cancel", .Content = entry, .OnConfirm = [&] { ++confirmed; }});
    settle();
    key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(confirmed, 0);
    // Qt marks keys of the number pad with KeypadModifier. That one must not count as a modifier,
    // or Enter on the pad would be refused like Shift+Return above.
    key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(confirmed, 1);
    EXPECT_FALSE(g->sheet);
    mrw::sheetOptions o = mrw::wideSheetOptions();
    o.Content = new QLineEdit;
    o.OnConfirm = [&] { ++confirmed; };
    o.OnDismiss = [&] { ++dismissed; };
    mrw::showSheet(*g, o);
    settle();
    key(Qt::Key_Return);
    // Still 1 from the form before: Return in this sheet's entry neither confirms nor closes it,
    // which is why the Escape below finds it open.
    EXPECT_EQ(confirmed, 1);
    ASSERT_TRUE(g->sheet);
    key(Qt::Key_Escape);
    EXPECT_EQ(dismissed, 1);
}

TEST_F(sheetTest, aSecondSheetReplacesTheFirstWithoutItsDismiss) {
    openWindow();
    int c1 = 0, d1 = 0, c2 = 0, d2 = 0;
    open("first", &c1, &d1);
    // A QPointer turns null when its widget is destroyed, so the check below tells a deleted sheet
    // from one that is merely hidden.
    QPointer<QWidget> first = g->sheet;
    open("second", &c2, &d2);
    settle();
    EXPECT_TRUE(first.isNull());
    // Being replaced is not a user's answer, so neither action of the first sheet may run.
    EXPECT_EQ(d1, 0);
    EXPECT_EQ(c1, 0);
    ASSERT_TRUE(g->sheet);
    EXPECT_EQ(g->sheet->findChild<QLabel*>("sheetTitle")->text(), "second");
    // button() searches the sheet that is up now, so this click lands on the second sheet.
    QTest::mouseClick(button("sheetConfirm"), Qt::LeftButton);
    EXPECT_EQ(c2, 1);
    EXPECT_FALSE(g->sheet);
    EXPECT_TRUE(g->sheetBase.isNull());
    EXPECT_TRUE(g->win->centralWidget()->isEnabled());
}

TEST_F(sheetTest, escapeDismissesEvenWithoutADismissButton) {
    openWindow();
    for (bool hide : {false, true}) {
        int c = 0, d = 0;
        open("esc", &c, &d, hide);
        EXPECT_EQ(button("sheetDismiss") == nullptr, hide);
        // The hint goes away together with the button, although Escape itself keeps working in
        // both rounds.
        EXPECT_EQ(g->sheet->findChild<QLabel*>("sheetHint")->text().isEmpty(), hide);
        key(Qt::Key_Escape);
        EXPECT_FALSE(g->sheet) << hide;
        EXPECT_EQ(d, 1) << hide;
        EXPECT_EQ(c, 0);
    }
    // A sheet without a dismiss action just closes.
    mrw::sheetOptions o;
    o.Content = new QLabel("plain");
    mrw::showSheet(*g, o);
    // No labels were set in the options, so these are the default ones.
    EXPECT_EQ(button("sheetConfirm")->text(), "保存");
    EXPECT_EQ(button("sheetDismiss")->text(), "取消");
    QTest::mouseClick(button("sheetDismiss"), Qt::LeftButton);
    EXPECT_FALSE(g->sheet);
}

TEST_F(sheetTest, confirmActionRunsAfterCloseAndCanStillReadItsEntries) {
    openWindow();
    auto* entry = new QLineEdit;
    // Watches the entry's lifetime: it must survive until the confirm action is done and be gone
    // after the event loop has run.
    QPointer<QLineEdit> watch = entry;
    std::string seen;
    bool sheetGoneWhenRun = false;
    mrw::showFormConfirm(*g, {.Title = "新建分组", .Confirm = "创建", .Dismiss = "取消",
                              .Content = entry, .OnConfirm = [&](bool ok) {
        // A failed ASSERT returns from this lambda alone, not from the test, so the results are
        // checked again outside through the captured variables.
        ASSERT_TRUE(ok);
        // Evaluated inside the action, because by the time the click returns the order of closing
        // and running could no longer be told.
        sheetGoneWhenRun = !g->sheet && g->win->centralWidget()->isEnabled();
        // Reads through the plain pointer after g->sheet is already empty. This works because the
        // closed sheet's widgets are deleted later; deleting them at once would leave the pointer
        // dangling here.
        seen = entry->text().toStdString();
    }});
    // Typing reaches the sheet's entry, which has the focus.
    QTest::keyClicks(QApplication::focusWidget(), "basics");
    EXPECT_EQ(entry->text(), "basics");
    QTest::mouseClick(button("sheetConfirm"), Qt::LeftButton);
    EXPECT_TRUE(sheetGoneWhenRun);
    EXPECT_EQ(seen, "basics");
    settle();
    EXPECT_TRUE(watch.isNull());  // deleted once the action had returned
}

TEST_F(sheetTest, aConfirmActionMayOpenTheNextSheet) {
    openWindow();
    int c = 0, d = 0;
    mrw::sheetOptions o;
    o.Title = "one";
    o.Content = new QLabel("one");
    // The next sheet is opened from within the first one's confirm. The first must be fully taken
    // down before its action runs, or the rest of its closing would hit the new sheet.
    o.OnConfirm = [&] { open("two", &c, &d); };
    mrw::showSheet(*g, o);
    QTest::mouseClick(button("sheetConfirm"), Qt::LeftButton);
    settle();
    ASSERT_TRUE(g->sheet);
    EXPECT_EQ(g->sheet->findChild<QLabel*>("sheetTitle")->text(), "two");
    key(Qt::Key_Escape);
    EXPECT_EQ(d, 1);
    EXPECT_FALSE(g->sheet);
}

TEST_F(sheetTest, windowKeysPassThroughAndComeBack) {
    openWindow();
    std::string dir = makeProject("two-sum");
    mrw::reloadProjects(*g);
    mrw::showProject(*g, dir);
    ASSERT_TRUE(g->page);
    QTabWidget* inner = g->page->tabs;
    g->win->activateWindow();
    // Activation is answered by the window system some time later, so this polls instead of
    // checking once. Window shortcuts need an active window to fire.
    QTRY_VERIFY(g->win->isActiveWindow());

    // No sheet: Ctrl+3 selects the Statement tab, Ctrl+J the Judge tab.
    key(Qt::Key_3, Qt::ControlModifier);
    // The digit keys count from 1 and the tabs from 0, so Ctrl+3 gives index 2.
    EXPECT_EQ(inner->currentIndex(), 2);
    key(Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(inner->currentIndex(), 4);

    // With a sheet: the project keys do nothing, F11 still reaches the window's handler.
    int c = 0, d = 0;
    open("keys", &c, &d);
    key(Qt::Key_1, Qt::ControlModifier);
    key(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(inner->currentIndex(), 4);
    // Kept for two checks: the first F11 must change the state, and the one after the sheet has
    // closed must bring it back to this value.
    bool maxedBefore = g->maximized;
    key(Qt::Key_F11);
    EXPECT_NE(g->maximized, maxedBefore);
    ASSERT_TRUE(g->sheet);

    // Closed again: the window's own handler is back, Escape goes to it and does nothing.
    key(Qt::Key_Escape);
    EXPECT_FALSE(g->sheet);
    EXPECT_EQ(d, 1);
    // The second Escape must not reach the closed sheet's action, so d stays at 1.
    key(Qt::Key_Escape);
    EXPECT_EQ(d, 1);
    key(Qt::Key_F11);
    EXPECT_EQ(g->maximized, maxedBefore);
    key(Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(inner->currentIndex(), 0);

    // The start tab has no project page: the digit keys do nothing there.
    mrw::showStartHere(*g);
    key(Qt::Key_3, Qt::ControlModifier);
    // Ctrl+3 would have made this 2 if the key still reached the project's tabs; it stays at the 0
    // set by Ctrl+1.
    EXPECT_EQ(inner->currentIndex(), 0);
    EXPECT_EQ(g->mode, "start");
}

TEST_F(sheetTest, nothingOpensWithoutAWindowOrContent) {
    mrw::guiApp bare;
    int c = 0;
    mrw::sheetOptions o;
    o.Content = new QLabel("x");
    o.OnConfirm = [&] { ++c; };
    mrw::showSheet(bare, o);
    EXPECT_FALSE(bare.sheet);
    // A refused sheet does not take over its content, so the label still belongs to the test.
    delete o.Content;
    openWindow();
    mrw::showSheet(*g, mrw::sheetOptions{});
    EXPECT_FALSE(g->sheet);
    // Closing with no sheet up must do nothing, and the confirm action given above must not have
    // run either.
    mrw::closeSheet(*g);
    EXPECT_EQ(c, 0);
}

}  // namespace
}  // namespace guitest
