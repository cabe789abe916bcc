// The window as a user sees it, light and dark, with the pixels the theme fixes checked.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <filesystem>

#include "gui/app/workspace.hpp"
#include "gui/gui_fixture.hpp"
#include "gui/kit/sheet.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"
#include "gui/projects/project_tab.hpp"

namespace guitest {
namespace {

class screenshotTest : public guiTest, public ::testing::WithParamInterface<bool> {};

QColor pixelAt(const QImage& img, QWidget* w, QPoint local, QWidget* win) {
    QPoint p = w->mapTo(win, local) * img.devicePixelRatio();
    return img.pixelColor(p);
}

TEST_P(screenshotTest, mainWindowAndSheetUseTheThemeColours) {
    bool dark = GetParam();
    mrw::applyMrwTheme(*qApp, dark);
    std::string a = makeProject("two-sum", "基础");
    std::string b = makeProject("lost-graph", "", "Lost Graph");
    makeProject("knapsack", "动态规划");
    std::filesystem::remove_all(b);
    openWindow();
    g->win->resize(1180, 760);
    mrw::showProject(*g, a);
    mrw::showStartHere(*g);
    std::string variant = dark ? "dark" : "light";
    QImage img = shot("main-" + variant);

    auto want = [dark](const char* name) { return mrw::themeColor(name, dark); };
    // The workspace's background below the start page's column, and the status line.
    QWidget* status = g->win->findChild<QWidget*>("statusLine");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(pixelAt(img, status, QPoint(status->width() / 2, 2), g->win), want("background"));
    // The primary button's fill beside its text.
    auto* newProject = g->win->findChild<QPushButton*>("headerNewProject");
    ASSERT_NE(newProject, nullptr);
    EXPECT_EQ(pixelAt(img, newProject, QPoint(4, newProject->height() / 2), g->win), want("primary"));
    // The search entry's own background.
    auto* search = g->win->findChild<QLineEdit*>("search");
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(pixelAt(img, search, QPoint(search->width() - 6, search->height() / 2), g->win),
              want("inputBackground"));

    // An open sheet: the card in the overlay colour over the dimmed window.
    auto* entry = new QLineEdit;
    entry->setPlaceholderText("分组名，例如：基础 / 动态规划");
    mrw::showFormDialog(*g, {.Title = "新建分组", .Confirm = "创建", .Dismiss = "取消", .Content = entry});
    QImage withSheet = shot("sheet-" + variant);
    QWidget* card = g->win->findChild<QWidget*>("sheetCard");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(pixelAt(withSheet, card, QPoint(card->width() / 2, card->height() - 60), g->win),
              want("overlayBackground"));
    mrw::closeSheet(*g);

    // A project tab with its seven sub-tabs, and the tab of the missing folder with its warning.
    mrw::showProject(*g, a);
    QImage project = shot("project-" + variant);
    auto* inner = g->page->tabs.data();
    EXPECT_EQ(pixelAt(project, inner, QPoint(inner->width() / 2, inner->height() / 2), g->win), want("background"));
    mrw::showProject(*g, b);
    shot("missing-" + variant);
    mrw::applyMrwTheme(*qApp, false);
}

INSTANTIATE_TEST_SUITE_P(variants, screenshotTest, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "dark" : "light"; });

}  // namespace
}  // namespace guitest
