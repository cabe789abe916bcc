// Window state between runs, maximising, and the one-time desktop-shortcut offer.
#include <sys/stat.h>

#include <QGuiApplication>
#include <QIcon>
#include <QLineEdit>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <filesystem>
#include <fstream>

#include "base/paths.hpp"
#include "gui/app/prefs.hpp"
#include "gui/app/shortcut.hpp"
#include "gui/app/window.hpp"
#include "gui/gui_fixture.hpp"
#include "projects/config.hpp"

namespace guitest {
namespace {

// A start is split in two here: openWindow builds and shows the window, and mrw::startedHook runs
// the later step by hand, so a test can look at the window, or move it, between the two.
class windowStateTest : public guiTest {
protected:
    // The window as the next start opens it: built, shown, then the started step.
    void startAgain() {
        closeWindow();
        openWindow();
        mrw::startedHook(*g);
        settle();
    }
    // Values are passed as text, which is also how readConfig hands them back. The ASSERT leaves
    // only this helper: a failed write is recorded, but the calling test runs on.
    void setPrefs(std::initializer_list<std::pair<const char*, const char*>> kv) {
        for (auto [k, v] : kv) ASSERT_TRUE(mrw::setGuiPref(k, v));
    }
    // Searches by object name and takes visible boxes only, since an answered box may still be a
    // child of the window. Null means no question is open, so a test asserts on it before it calls
    // offerButton.
    QMessageBox* offer() {
        for (QMessageBox* b : g->win->findChildren<QMessageBox*>("shortcutOffer"))
            if (b->isVisible()) return b;
        return nullptr;
    }
    // Needs an open offer, as it goes through offer() without a null check. The match is on the
    // whole label: "创建" does not find "暂不创建". The cast holds as long as the box has push buttons
    // only.
    QPushButton* offerButton(const char* text) {
        for (QAbstractButton* b : offer()->buttons())
            if (b->text() == text) return static_cast<QPushButton*>(b);
        return nullptr;
    }
    // A stand-in for the installed program: a real file the window-mode copy is made from.
    std::string fakeProgram(const std::string& name) {
        std::string dir = mrw::joinPath(home, "app");
        std::filesystem::create_directories(dir);
        std::string path = mrw::joinPath(dir, name);
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before its mode is changed and its path handed on.
        std::ofstream(path) << "#!/bin/sh\necho program\n";
        chmod(path.c_str(), 0755);
        mrw::setProgramPaths(name, path);
        return path;
    }
    void TearDown() override {
        // The program paths are not part of the window and would carry over into the next test, so
        // they are put back here, before the base class takes down the rest.
        mrw::setProgramPaths("mrw", "");
        guiTest::TearDown();
    }
};

TEST_F(windowStateTest, closingStoresWhatTheNextStartRestores) {
    // With no stored choice a first start opens maximised, so the tests that need a windowed start
    // write "0" first.
    setPrefs({{"gui_win_max", "0"}});
    openWindow();
    g->win->resize(1000, 700);
    g->win->move(120, 80);
    // Lets the resize and the move take effect before close() reads the geometry.
    settle();
    g->win->close();
    EXPECT_EQ(readConfig("gui_win_max"), "0");
    EXPECT_EQ(readConfig("gui_win_w"), "1000");
    EXPECT_EQ(readConfig("gui_win_h"), "700");
    EXPECT_EQ(readConfig("gui_win_x"), "120");
    EXPECT_EQ(readConfig("gui_win_y"), "80");

    startAgain();
    EXPECT_EQ(g->win->size(), QSize(1000, 700));
    EXPECT_EQ(g->win->pos(), QPoint(120, 80));
    EXPECT_FALSE(g->maximized);
}

TEST_F(windowStateTest, theStartedStepGivesTheWindowItsIconAndTheSearchItsClearButton) {
    setPrefs({{"gui_win_max", "0"}});
    // A widget without an icon of its own reports the application's icon. One left by an earlier
    // test would make the null check below fail, so it is cleared first.
    qApp->setWindowIcon(QIcon());
    openWindow();
    // Built and shown without them: the first paint does not wait for either.
    EXPECT_TRUE(g->win->windowIcon().isNull());
    ASSERT_TRUE(g->search);
    EXPECT_FALSE(g->search->isClearButtonEnabled());
    mrw::startedHook(*g);
    settle();
    EXPECT_FALSE(g->win->windowIcon().isNull());
    // A null check alone would pass with any picture; this asks for the 256 pixel one as well.
    EXPECT_TRUE(g->win->windowIcon().availableSizes().contains(QSize(256, 256)));
    EXPECT_TRUE(g->search->isClearButtonEnabled());
}

TEST_F(windowStateTest, aMaximisedCloseKeepsTheWindowedSize) {
    setPrefs({{"gui_win_w", "900"}, {"gui_win_h", "650"}, {"gui_win_x", "10"}, {"gui_win_y", "20"}});
    // A first start without a stored choice opens maximised.
    openWindow();
    mrw::startedHook(*g);
    settle();
    EXPECT_TRUE(g->maximized);
    EXPECT_FALSE(g->startMaximized);
    // The window system may report the maximised state late, so it is polled. g->maximized is the
    // program's own flag and is already set.
    QTRY_VERIFY(g->win->isMaximized());
    g->win->close();
    EXPECT_EQ(readConfig("gui_win_max"), "1");
    // The stored 900 and 10 must survive a maximised close; otherwise the next windowed start
    // would have the size of the screen.
    EXPECT_EQ(readConfig("gui_win_w"), "900");
    EXPECT_EQ(readConfig("gui_win_x"), "10");

    // Leaving the maximised state returns to the stored windowed size, not the maximised one.
    startAgain();
    QTRY_VERIFY(g->win->isMaximized());
    mrw::toggleMaximized(*g);
    QTRY_VERIFY(!g->win->isMaximized());
    EXPECT_FALSE(g->maximized);
    EXPECT_EQ(g->win->size(), QSize(900, 650));
}

TEST_F(windowStateTest, sizesThatAreTooSmallAreNotUsed) {
    struct row {
        const char* w;
        const char* h;
        QSize want;
    };
    // One bad side rejects the pair: 200x800 has a usable height and 900x150 a usable width, yet
    // both give the default 1180x760. 640x480 is accepted as it stands.
    const row rows[] = {{"200", "800", {1180, 760}}, {"900", "150", {1180, 760}}, {"640", "480", {640, 480}}};
    for (const row& r : rows) {
        setPrefs({{"gui_win_max", "0"}, {"gui_win_w", r.w}, {"gui_win_h", r.h}, {"gui_win_x", "0"}, {"gui_win_y", "0"}});
        // The preferences are written before the previous window goes, so this relies on
        // closeWindow not storing the old geometry; otherwise the third row would come back as
        // 1180x760. In the first round no window is open yet.
        closeWindow();
        openWindow();
        // Moved away from the origin before the started step, so that applying the stored (0, 0)
        // would show.
        g->win->move(33, 44);
        mrw::startedHook(*g);
        settle();
        EXPECT_EQ(g->win->size(), r.want) << r.w << "x" << r.h;
        EXPECT_EQ(g->win->pos(), QPoint(33, 44));  // a stored (0, 0) is not applied
    }
    // A small canvas at closing keeps the stored size.
    setPrefs({{"gui_win_w", "1000"}, {"gui_win_h", "700"}});
    // Saving gets an app that has nothing but a window. The width of 100 is too small, and so the
    // height of 500 is not stored either: both old values stay.
    mrw::guiApp bare;
    auto* w = new mrw::mainWindow;
    bare.win = w;
    w->resize(100, 500);
    w->show();
    mrw::saveWindowState(bare);
    EXPECT_EQ(readConfig("gui_win_w"), "1000");
    EXPECT_EQ(readConfig("gui_win_h"), "700");
    delete w;
}

TEST_F(windowStateTest, aPositionOffEveryScreenComesBackOntoOne) {
    setPrefs({{"gui_win_max", "0"}, {"gui_win_w", "640"}, {"gui_win_h", "480"}, {"gui_win_x", "6000"},
              {"gui_win_y", "-4000"}});
    openWindow();
    mrw::startedHook(*g);
    settle();
    QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Overlap is enough here, because the real screen differs between machines. The exact placing
    // is checked below on fixed rectangles.
    EXPECT_TRUE(screen.intersects(g->win->frameGeometry())) << g->win->pos().x() << "," << g->win->pos().y();

    // Two screens side by side, the second one shorter. A window that is moved is clamped into one
    // of them: from x 9000 it goes to 1920 + 1280 - 800 = 2400 and keeps y 200; from y 1060 it
    // goes to 1024 - 600 = 424.
    const std::vector<QRect> two = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    struct row {
        QRect window, want;
    };
    const row rows[] = {
        {{100, 100, 800, 600}, {100, 100, 800, 600}},        // on the first screen
        {{2500, 300, 800, 600}, {2500, 300, 800, 600}},      // on the second
        {{1880, 10, 800, 600}, {1880, 10, 800, 600}},        // across both
        {{9000, 200, 800, 600}, {2400, 200, 800, 600}},      // right of everything: nearest is the second
        {{-3000, -3000, 800, 600}, {0, 0, 800, 600}},        // above and left: the first
        {{1900, 1060, 800, 600}, {1920, 424, 800, 600}},     // a corner sliver only: moved fully in
    };
    for (const row& r : rows) EXPECT_EQ(mrw::placeOnScreens(r.window, two), r.want) << r.window.x() << "," << r.window.y();
}

TEST_F(windowStateTest, f11OnAWideUnmaximisedWindowOnlyClearsTheFlag) {
    setPrefs({{"gui_win_max", "0"}});
    openWindow();
    g->win->resize(1500, 800);
    settle();
    // Sets the flag by hand while the window itself is not maximised. The toggle must then drop
    // the flag without resizing the 1500x800 window.
    g->maximized = true;
    mrw::toggleMaximized(*g);
    settle();
    EXPECT_FALSE(g->maximized);
    EXPECT_EQ(g->win->size(), QSize(1500, 800));
    EXPECT_FALSE(g->win->isMaximized());
}

TEST_F(windowStateTest, rememberedParentFolder) {
    std::string parent = mrw::joinPath(home, "work");
    std::filesystem::create_directories(parent);
    mrw::rememberProjectParent("");
    EXPECT_EQ(readConfig("gui_project_parent"), "");
    // The path is normalised before it is stored: "/./" at the end is gone when it is read back.
    mrw::rememberProjectParent(parent + "/./");
    EXPECT_EQ(readConfig("gui_project_parent"), parent);
    EXPECT_EQ(mrw::lastProjectParent(), parent);
    std::filesystem::remove_all(parent);
    // The folder is looked up at reading time, so one that has since been removed gives an empty
    // answer.
    EXPECT_EQ(mrw::lastProjectParent(), "");
}

TEST_F(windowStateTest, shortcutOfferIsAskedOnceAndAnswered) {
    fakeProgram("mrw");
    setPrefs({{"gui_shortcut_asked", "0"}, {"gui_win_max", "0"}});
    openWindow();
    mrw::startedHook(*g);
    settle();
    ASSERT_NE(offer(), nullptr);
    EXPECT_EQ(offer()->windowTitle(), "创建桌面快捷方式");
    offerButton("暂不创建")->click();
    settle();
    EXPECT_EQ(readConfig("gui_shortcut_asked"), "1");
    EXPECT_FALSE(mrw::shortcutExists());
    // The stored "1" is what keeps the second start quiet, as no shortcut was made.
    startAgain();
    EXPECT_EQ(offer(), nullptr);

    // Answered with "创建": the entry is written and reported.
    setPrefs({{"gui_shortcut_asked", "0"}});
    startAgain();
    ASSERT_NE(offer(), nullptr);
    offerButton("创建")->click();
    settle();
    EXPECT_EQ(readConfig("gui_shortcut_asked"), "1");
    EXPECT_TRUE(mrw::shortcutExists());
    EXPECT_EQ(g->status->text(), "桌面快捷方式已创建");
    bool reported = false;
    // The success box is looked for by title and path among the window's visible boxes. The
    // expected path is computed in the same way as for writing, so it follows the desktop folder
    // in use.
    for (QMessageBox* b : g->win->findChildren<QMessageBox*>())
        reported |= b->isVisible() && b->windowTitle() == "创建成功" &&
                    b->text().contains(QString::fromStdString(mrw::shortcutPath(*mrw::desktopDir())));
    EXPECT_TRUE(reported);
}

TEST_F(windowStateTest, theWindowModeCopyWithAShortcutIsNeverAsked) {
    fakeProgram("mrw-gui");
    std::string desk = mrw::joinPath(home, "Desktop");
    std::filesystem::create_directories(desk);
    // A header line is enough here: the shortcut counts as present without a full entry.
    std::ofstream(mrw::shortcutPath(desk)) << "[Desktop Entry]\n";
    setPrefs({{"gui_shortcut_asked", "0"}, {"gui_win_max", "0"}});
    openWindow();
    mrw::startedHook(*g);
    settle();
    EXPECT_EQ(offer(), nullptr);
    // The mark was "0" before the start, so finding the shortcut stores the answer without a
    // question being shown.
    EXPECT_EQ(readConfig("gui_shortcut_asked"), "1");
}

}  // namespace
}  // namespace guitest
