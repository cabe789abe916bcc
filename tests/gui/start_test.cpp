// The window's start: what it does to come up sooner leaves it looking as it otherwise does.
#include <QAbstractButton>
#include <QFontDatabase>
#include <QTabBar>
#include <QTabWidget>

#include "gui/app/window.hpp"
#include "gui/gui_fixture.hpp"
#include "gui/kit/tabs.hpp"
#include "gui/kit/theme.hpp"
#include "platform/font_config.hpp"

#include <vector>

namespace guitest {
namespace {

class startTest : public guiTest, public ::testing::WithParamInterface<bool> {};

// The start shows the window empty, builds it, sets the style sheet once it is whole and then shows its
// content; shown only once built, it is the same. Either way it looks as one built under the style sheet.
TEST_P(startTest, aWindowGivenItsStyleSheetOnceBuiltLooksAsOneBuiltUnderIt) {
    bool dark = GetParam();
    std::string variant = dark ? "dark" : "light";
    makeProject("two-sum", "基础");
    makeProject("knapsack", "动态规划");
    makeProject("lone");

    mrw::applyMrwTheme(*qApp, dark);
    openWindow();
    g->win->resize(1180, 760);
    QImage underSheet = shot("start-under-sheet-" + variant);
    closeWindow();

    for (bool shownFirst : {false, true}) {
        std::string name = std::string(shownFirst ? "start-shown-first-" : "start-sheet-after-") + variant;
        mrw::applyMrwThemeWithoutSheet(*qApp, dark);
        EXPECT_TRUE(qApp->styleSheet().isEmpty());
        g = mrw::newMainWindow(qApp, [shownFirst](QWidget* win) {
            if (shownFirst) win->show();
        });
        EXPECT_EQ(g->win->centralWidget()->isHidden(), shownFirst) << name;
        mrw::applyMrwStyleSheet(*qApp);
        EXPECT_EQ(qApp->styleSheet(), mrw::themeStyleSheet(dark));
        mrw::showContent(*g);
        EXPECT_TRUE(g->win->centralWidget()->isVisible()) << name;
        EXPECT_EQ(g->win->centralWidget()->size(), g->win->size()) << name;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(g->win));
        g->win->resize(1180, 760);
        QImage styledAfter = shot(name);

        ASSERT_EQ(underSheet.size(), styledAfter.size());
        EXPECT_TRUE(underSheet == styledAfter) << "see start-under-sheet-" << variant << ".png and " << name << ".png";
        closeWindow();
    }
    mrw::applyMrwTheme(*qApp, false);
}

INSTANTIATE_TEST_SUITE_P(variants, startTest, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "dark" : "light"; });

// The theme asks fontconfig whether the text family is there instead of having the toolkit read every font;
// both agree, for a family that is and one that is not.
TEST(startFonts, fontconfigAndTheToolkitAgreeOnTheTextFamily) {
    for (const char* family : {"Noto Sans CJK SC", "DejaVu Sans", "No Such Family Anywhere"}) {
        bool listed = QFontDatabase::families().contains(family, Qt::CaseInsensitive);
        EXPECT_EQ(mrw::platform::fontFamilyInstalled(family), listed) << family;
    }
}

// A window start reads fontconfig ahead on a thread of its own; waiting twice, or not at all, is harmless.
TEST(startFonts, theFontConfigurationReaderCanBeWaitedForAnyNumberOfTimes) {
    {
        mrw::platform::fontConfigReader reader;
        reader.wait();
        reader.wait();
    }
    { mrw::platform::fontConfigReader unwaited; }
    EXPECT_TRUE(mrw::platform::fontFamilyInstalled("Noto Sans CJK SC"));
}

// The start has the logos drawn on a thread while it builds the window: the same pixels as drawn on the
// GUI thread, and asked for while still being drawn, they are waited for.
TEST(startLogos, logosDrawnAheadAreTheOnesDrawnInPlace) {
    qreal dpr = qApp->devicePixelRatio();
    QImage inPlace = mrw::logoPixmap(30, 30).toImage();
    QImage inPlaceLarge = mrw::logoPixmap(70, 70).toImage();
    ASSERT_FALSE(inPlace.isNull());
    mrw::startDrawer drawer({{31, 31}, {30, 30}, {70, 70}}, dpr);
    QImage ahead = mrw::logoPixmap(70, 70).toImage();
    EXPECT_EQ(ahead.size(), inPlaceLarge.size());
    EXPECT_TRUE(ahead == inPlaceLarge);
    EXPECT_TRUE(mrw::logoPixmap(30, 30).toImage() == inPlace);
}

// The start has the icons of its first paint drawn on a thread too: the same pixels as the GUI thread
// draws, whether the thread came to them first, the GUI thread did, or the drawer ended before either.
// An icon's disabled drawing is the normal drawing of its icon in the disabled colour, drawn in place.
TEST(startIcons, iconsDrawnAheadAreTheOnesDrawnInPlace) {
    const QColor disabled = mrw::themeColor("disabled");
    const QStringList names = {"home", "list", "play", "grid", "search", "settings", "add", "info"};
    for (int side : {19, 21}) {
        QSize size(side, side);
        std::vector<QImage> inPlace;
        for (const QString& n : names)
            inPlace.push_back(mrw::themeIcon(n, QColor(1, 2, 3)).pixmap(size, QIcon::Disabled).toImage());
        std::vector<QImage> ahead;
        {
            mrw::startDrawer drawer({}, qApp->devicePixelRatio());
            for (const QString& n : names) mrw::themeIconAhead(n, disabled, size);
            // Asked for at once while it lives, or once it has ended.
            if (side == 19)
                for (const QString& n : names) ahead.push_back(mrw::themeIcon(n, disabled).pixmap(size).toImage());
        }
        if (side == 21)
            for (const QString& n : names) ahead.push_back(mrw::themeIcon(n, disabled).pixmap(size).toImage());
        for (int i = 0; i < names.size(); ++i) {
            ASSERT_FALSE(inPlace[i].isNull()) << names[i].toStdString();
            EXPECT_TRUE(ahead[i] == inPlace[i]) << names[i].toStdString() << " at " << side;
        }
    }
}

// The workspace's tabs close through buttons of their own: drawn as the style sheet draws the toolkit's,
// placed as those are, and each asks to close its own tab.
TEST_P(startTest, ownCloseButtonsLookAndActAsTheToolkits) {
    bool dark = GetParam();
    mrw::applyMrwTheme(*qApp, dark);
    QTabWidget toolkit;
    toolkit.setDocumentMode(true);
    toolkit.setTabsClosable(true);
    mrw::closableTabs own;
    own.setDocumentMode(true);
    for (QTabWidget* w : {&toolkit, static_cast<QTabWidget*>(&own)}) {
        for (const char* title : {"开始", "two-sum", "项目库"})
            w->addTab(new QWidget, mrw::themeIcon("home"), title);
        // Neither bar takes the focus, whose ring only the window shown last would draw.
        w->tabBar()->setFocusPolicy(Qt::NoFocus);
        w->resize(600, 200);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    settle();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(own.tabBar()->tabRect(i), toolkit.tabBar()->tabRect(i)) << i;
        QWidget* mine = own.tabBar()->tabButton(i, QTabBar::RightSide);
        QWidget* theirs = toolkit.tabBar()->tabButton(i, QTabBar::RightSide);
        ASSERT_TRUE(mine && theirs);
        EXPECT_EQ(mine->geometry(), theirs->geometry()) << i;
        EXPECT_EQ(mine->toolTip(), theirs->toolTip());
    }
    EXPECT_TRUE(own.tabBar()->grab().toImage() == toolkit.tabBar()->grab().toImage());

    std::vector<int> asked;
    QObject::connect(&own, &QTabWidget::tabCloseRequested, [&asked](int i) { asked.push_back(i); });
    for (int i : {1, 2, 0}) static_cast<QAbstractButton*>(own.tabBar()->tabButton(i, QTabBar::RightSide))->click();
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 0}));
    mrw::applyMrwTheme(*qApp, false);
}

}  // namespace
}  // namespace guitest
