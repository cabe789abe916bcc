// The theme's fixed tables, the variant variable and the verdict colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>

#include "gui/gui_fixture.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"
#include "projects/config.hpp"

namespace guitest {
namespace {

// Compares the theme helpers with hand-written tables, then checks on rendered widgets that the
// colours arrive on screen. The table tests call the lookups directly; the theme choice test goes
// through the stored preference into a process-wide environment variable, so it clears that
// variable between rows and at the end. The two drawing tests apply the theme to the whole
// application, build a window, grab it as an image and read single pixels. Both finish by applying
// the light theme again, because that setting outlives the test.
class themeTest : public guiTest {};

TEST_F(themeTest, colourTableGivesTheDarkAndLightShades) {
    struct row {
        const char* name;
        QColor dark, light;
    };
    const row rows[] = {
        {"primary", QColor(0x6A, 0x9B, 0xFF), QColor(0x2F, 0x6F, 0xE8)},
        {"focus", QColor(0x6A, 0x9B, 0xFF), QColor(0x2F, 0x6F, 0xE8)},
        {"background", QColor(0x15, 0x17, 0x1A), QColor(0xF6, 0xF7, 0xF9)},
        {"overlayBackground", QColor(0x1E, 0x21, 0x26), QColor(0xFF, 0xFF, 0xFF)},
        {"inputBorder", QColor(0x2E, 0x33, 0x3B), QColor(0xD4, 0xD9, 0xE0)},
        {"foreground", QColor(0xEC, 0xEF, 0xF3), QColor(0x1F, 0x23, 0x2A)},
        {"disabledButton", QColor(0x27, 0x2B, 0x31), QColor(0xEC, 0xEE, 0xF2)},
        {"hover", QColor(0x8F, 0xB3, 0xFF, 82), QColor(0x7C, 0xA5, 0xF7, 74)},
        {"pressed", QColor(0xA8, 0xC5, 0xFF, 120), QColor(0x9B, 0xBB, 0xFA, 110)},
        {"selection", QColor(0x6A, 0x9B, 0xFF, 61), QColor(0x2F, 0x6F, 0xE8, 36)},
        {"shadow", QColor(0, 0, 0, 34), QColor(0, 0, 0, 34)},
        {"foregroundOnSuccess", QColor(0x2E, 0xC2, 0x6A), QColor(0x0F, 0x7C, 0x38)},
        {"error", QColor(0xF2, 0x5C, 0x5C), QColor(0xDC, 0x26, 0x26)},
        {"warning", QColor(0xF0, 0x9A, 0x2E), QColor(0xA3, 0x55, 0x02)},
    };
    // QColor equality includes alpha, so the translucent rows pin their opacity too: hover must
    // have alpha 82 in dark and 74 in light.
    for (const row& r : rows) {
        EXPECT_EQ(mrw::themeColor(r.name, true), r.dark) << r.name;
        EXPECT_EQ(mrw::themeColor(r.name, false), r.light) << r.name;
    }
}

TEST_F(themeTest, sizesAndVerdictTones) {
    const std::pair<const char*, float> sizes[] = {
        {"text", 14},      {"padding", 4},    {"mrwHeader", 16},       {"scrollBar", 9},
        {"helperText", 12}, {"iconInline", 18}, {"mrwSection", 13},     {"inputRadius", 8},
        {"lineSpacing", 5}, {"innerPadding", 4}, {"scrollBarSmall", 4}, {"selectionRadius", 8},
    };
    // The comparison is exact, which is sound for floats here because the expected sizes are whole
    // numbers.
    for (auto [name, v] : sizes) EXPECT_EQ(mrw::themeSize(name), v) << name;

    struct tone {
        const char* code;
        QColor dark, light;
    };
    const QColor okD(0x2E, 0xC2, 0x6A), okL(0x0F, 0x7C, 0x38), badD(0xF2, 0x5C, 0x5C), badL(0xDC, 0x26, 0x26);
    const QColor warnD(0xF0, 0x9A, 0x2E), warnL(0xA3, 0x55, 0x02), grayD(0x9A, 0xA3, 0xB0), grayL(0x6B, 0x72, 0x80);
    // Codes match by exact case: "AC" is green, while "ac" falls to the same grey as the empty
    // code and "CE".
    const tone tones[] = {{"AC", okD, okL},     {"OK", okD, okL},         {"WA", badD, badL}, {"RE", badD, badL},
                          {"TLE", badD, badL},  {"MLE", badD, badL},      {"MISSING", warnD, warnL},
                          {"", grayD, grayL},   {"CE", grayD, grayL},     {"ac", grayD, grayL}};
    for (const tone& t : tones) {
        EXPECT_EQ(mrw::verdictToneFor(t.code, true), t.dark) << t.code;
        EXPECT_EQ(mrw::verdictToneFor(t.code, false), t.light) << t.code;
    }
    // Scores 1, 2 and 3 take the accepted, wrong and missing colours; 0 is no verdict and takes
    // the ordinary text colour.
    EXPECT_EQ(mrw::scoreToneColor(1, false), okL);
    EXPECT_EQ(mrw::scoreToneColor(2, true), badD);
    EXPECT_EQ(mrw::scoreToneColor(3, false), warnL);
    EXPECT_EQ(mrw::scoreToneColor(0, true), mrw::themeColor("foreground", true));
    EXPECT_EQ(mrw::scoreToneColor(0, false), mrw::themeColor("foreground", false));
    // Guards the two lines above: they would also hold if the lookup ignored the variant and gave
    // one colour for both.
    EXPECT_NE(mrw::scoreToneColor(0, true), mrw::scoreToneColor(0, false));
}

TEST_F(themeTest, themeChoiceReachesTheVariantVariable) {
    struct row {
        const char* value;  // nullptr: no gui_theme at all
        const char* variable;  // nullptr: left unset
        int index;
    };
    const row rows[] = {
        {" DARK ", "dark", 2}, {"light", "light", 1}, {"LIGHT", "light", 1}, {"auto", nullptr, 0},
        {"", nullptr, 0},      {"sepia", nullptr, 0}, {nullptr, nullptr, 0},
    };
    for (const row& r : rows) {
        // Start each row unset. After "LIGHT" the variable holds "light", and "auto" leaves an
        // existing value alone, so the leftover would fail the next row.
        unsetenv(mrw::themeVariantVar);
        if (r.value) {
            ASSERT_TRUE(mrw::setGuiPref("gui_theme", r.value));
        } else {
            // With the file gone there is no stored choice at all, a different case from the row
            // that stores an empty one.
            std::filesystem::remove(mrw::globalConfigPath());
        }
        mrw::applyThemeEnv();
        const char* v = getenv(mrw::themeVariantVar);
        if (r.variable) {
            EXPECT_STREQ(v, r.variable) << (r.value ? r.value : "(none)");
        } else {
            EXPECT_EQ(v, nullptr) << (r.value ? r.value : "(none)");
        }
        // The index is the position in the label list checked at the end: 0 system, 1 light, 2
        // dark. " DARK " gives 2, so blanks and case do not count, and an unknown word such as
        // "sepia" falls back to 0.
        EXPECT_EQ(mrw::themeIndexFromValue(r.value ? r.value : ""), r.index);
    }
    unsetenv(mrw::themeVariantVar);
    // A variable the user set outside stays when the choice follows the system.
    setenv(mrw::themeVariantVar, "dark", 1);
    ASSERT_TRUE(mrw::setGuiPref("gui_theme", "auto"));
    mrw::applyThemeEnv();
    EXPECT_STREQ(getenv(mrw::themeVariantVar), "dark");
    // The environment belongs to the process, so a leftover "dark" would reach whatever test runs
    // next.
    unsetenv(mrw::themeVariantVar);
    EXPECT_EQ(mrw::themeLabels(), (std::vector<std::string>{"跟随系统", "浅色", "深色"}));
}

TEST_F(themeTest, fontFilesNeedTheirStyleSiblings) {
    // Writes a one-byte file and returns its path. The temporary stream closes at the end of its
    // statement, so the file is on disk before the path is used. The content is no real font, so
    // the variant answers below rest on file names.
    auto touch = [this](const std::string& name) {
        std::ofstream(home + "/" + name) << "x";
        return home + "/" + name;
    };
    // The name has no "-Regular" part, so no siblings are expected and the font passes alone.
    std::string plain = touch("Plain.ttf");
    std::string regular = touch("Face-Regular.ttf");
    std::string full = touch("Full-Regular.otf");
    // Siblings share the stem and the extension: Full-Regular.otf is completed by Full-Bold.otf,
    // Full-Italic.otf and Full-BoldItalic.otf.
    for (const char* v : {"Bold", "Italic", "BoldItalic"}) touch(std::string("Full-") + v + ".otf");
    touch("Face-Bold.ttf");
    // The collection exists on disk, so its refusal below is not about a missing file, unlike
    // absent.ttf.
    std::string collection = touch("Noto.ttc");
    EXPECT_TRUE(mrw::fontHasThemeVariants(plain));
    EXPECT_FALSE(mrw::fontHasThemeVariants(regular));  // no Italic or BoldItalic beside it
    EXPECT_TRUE(mrw::fontHasThemeVariants(full));
    EXPECT_FALSE(mrw::isLoadableFont(collection));
    EXPECT_FALSE(mrw::isLoadableFont(home + "/absent.ttf"));
    EXPECT_FALSE(mrw::isLoadableFont(""));
}


TEST_F(themeTest, anUntickedCheckBoxStandsOutFromTheWindow) {
    for (bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        mrw::applyMrwTheme(*qApp, dark);
        const QColor window = mrw::themeColor("background", dark);
        // First the colour in the table, then further down the pixel really drawn: a style that
        // ignored the table would pass here and fail there.
        EXPECT_GE(contrast(mrw::themeColor("checkBorder", dark), window), 3.0);
        // The window lives on the stack and owns its layout and check box, so each round frees its
        // widgets.
        QWidget w;
        auto* row = new QHBoxLayout(&w);
        auto* check = new QCheckBox("带上样例");
        row->addWidget(check);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // The box's edge, halfway down its left side, as drawn.
        QStyleOptionButton opt;
        // The option carries the check box's own rectangle and state, from which the style works
        // out where the box sits, in the check box's coordinates.
        opt.initFrom(check);
        QRect box = check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, check);
        QImage img = w.grab().toImage();
        QColor edge = img.pixelColor(check->mapTo(&w, QPoint(box.left(), box.center().y())));
        // Two pixels further left must be plain window colour. This proves that the sampled column
        // is the box's outer edge and not a point inside it.
        EXPECT_EQ(img.pixelColor(check->mapTo(&w, QPoint(box.left() - 2, box.center().y()))), window);
        EXPECT_GE(contrast(edge, window), 3.0) << edge.name().toStdString();
    }
    mrw::applyMrwTheme(*qApp, false);
}

TEST_F(themeTest, keyboardFocusShowsARingInTheFocusColour) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        mrw::applyMrwTheme(*qApp, dark);
        const QColor focus = mrw::themeColor("focus", dark);
        QWidget w;
        auto* row = new QHBoxLayout(&w);
        row->setSpacing(12);
        // The widgets are made without a parent; adding them to the layout hands them to the
        // window, which deletes them at the end of the round.
        QPushButton* plain = mrw::actionButton("取消", "close", mrw::importance::medium, [] {});
        QPushButton* primary = mrw::actionButton("保存", "check", mrw::importance::high, [] {});
        QPushButton* danger = mrw::actionButton("删除", "delete", mrw::importance::danger, [] {});
        QPushButton* low = mrw::actionButton("开始", "home", mrw::importance::low, [] {});
        QToolButton* icon = mrw::iconButton("settings", "设置", mrw::importance::low, [] {});
        auto* check = new QCheckBox("带上样例");
        auto* tabs = new QTabBar;
        tabs->addTab("概览");
        tabs->addTab("源码");
        // The ring is looked for on the current tab, so the second one is made current to match
        // tabRect(1) below.
        tabs->setCurrentIndex(1);
        auto* tree = new QTreeWidget;
        tree->setHeaderHidden(true);
        new QTreeWidgetItem(tree, QStringList{"two-sum"});
        auto* spin = new QDoubleSpinBox;
        for (QWidget* x : std::initializer_list<QWidget*>{plain, primary, danger, low, icon, check, tabs, tree, spin})
            row->addWidget(x);
        w.resize(1200, 90);
        w.show();
        w.activateWindow();
        // A widget only has the focus while its window is active, so without this wait the
        // hasFocus checks could fail by timing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

        // Where the ring is drawn on each: on a straight stretch of its left edge.
        struct place {
            const char* what;
            QWidget* widget;
            std::function<QPoint()> at;
        };
        // Returns a function, so the point is worked out from the geometry at the time of the
        // grab. Half the height keeps clear of rounded corners: inset 1 on a widget 32 high gives
        // (1, 16) in its own coordinates.
        auto leftEdge = [](QWidget* x, int inset) {
            return [x, inset] { return x->mapTo(x->window(), QPoint(inset, x->height() / 2)); };
        };
        const place places[] = {
            {"button", plain, leftEdge(plain, 1)},
            {"primary button", primary, leftEdge(primary, 1)},
            {"danger button", danger, leftEdge(danger, 1)},
            {"low button", low, leftEdge(low, 1)},
            {"icon button", icon, leftEdge(icon, 1)},
            {"check box", check, leftEdge(check, 1)},
            {"tab bar", tabs, [tabs] { return tabs->mapTo(tabs->window(), tabs->tabRect(1).topLeft() + QPoint(1, tabs->tabRect(1).height() / 2)); }},
            {"tree", tree, leftEdge(tree, 0)},
            {"number entry", spin, leftEdge(spin, 0)},
        };
        // The window is grabbed anew for each widget, since moving the focus redraws both the old
        // holder and the new one.
        for (const place& p : places) {
            SCOPED_TRACE(p.what);
            // The reason matters: the ring belongs to keyboard focus, and the mouse reason used
            // below must not bring it up.
            p.widget->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(p.widget->hasFocus());
            EXPECT_EQ(w.grab().toImage().pixelColor(p.at()), focus);
        }
        // On a button filled with the focus colour itself, a gap keeps the ring apart from the fill.
        primary->setFocus(Qt::TabFocusReason);
        // The ring is at x = 1, so x = 2 is the first pixel inside it. The colour table gives
        // primary and focus the same value in both variants, so only this gap makes the ring
        // visible.
        EXPECT_NE(w.grab().toImage().pixelColor(primary->mapTo(&w, QPoint(2, primary->height() / 2))), focus);
        // A click focuses a button too, but draws no ring: the pointer shows where it went.
        plain->setFocus(Qt::MouseFocusReason);
        EXPECT_NE(w.grab().toImage().pixelColor(plain->mapTo(&w, QPoint(1, plain->height() / 2))), focus);
        tree->setFocus(Qt::MouseFocusReason);
        // Makes sure that the tree took the focus, or the missing ring below would prove nothing.
        ASSERT_TRUE(tree->hasFocus());
        EXPECT_NE(w.grab().toImage().pixelColor(tree->mapTo(&w, QPoint(0, tree->height() / 2))), focus);
    }
    mrw::applyMrwTheme(*qApp, false);
}

}  // namespace
}  // namespace guitest
