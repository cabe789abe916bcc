// What every page builds on: the job tracker and its closing flag, the program lock, the progress bar,
// the plain viewer, the fraction split, tab titles, the icons and the point rows.
#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <atomic>
#include <mutex>

#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "gui/app/workspace.hpp"
#include "gui/gui_fixture.hpp"
#include "gui/kit/jobs.hpp"
#include "gui/kit/text_view.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"
#include "gui/projects/point_rows.hpp"
#include "projects/config.hpp"

namespace guitest {
namespace {

class pageKitTest : public guiTest {};

TEST_F(pageKitTest, jobsAreTrackedAndWindowCloseStopsThem) {
    // A job that runs until the closing flag tells it to stop, as a killed program would.
    std::atomic<bool> started{false}, sawClosing{false};
    auto stop = mrw::closingStop();
    mrw::startJob([&] {
        started = true;
        while (!stop()) std::this_thread::yield();
        sawClosing = true;
    });
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));
    EXPECT_EQ(mrw::runningJobs(), 1u);
    EXPECT_FALSE(mrw::waitJobs(std::chrono::milliseconds(0)));
    EXPECT_TRUE(mrw::shutdownJobs(std::chrono::seconds(30)));
    EXPECT_TRUE(sawClosing.load());
    EXPECT_TRUE(mrw::windowClosing());
    EXPECT_EQ(mrw::runningJobs(), 0u);

    // A new window starts with the flag clear; what a job captured is gone once it counts as ended.
    openWindow();
    EXPECT_FALSE(mrw::windowClosing());
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> weak = held;
    mrw::startJob([held = std::move(held)] { (void)*held; });
    EXPECT_TRUE(mrw::waitJobs(std::chrono::seconds(30)));
    EXPECT_TRUE(weak.expired());
}

TEST_F(pageKitTest, theProgramLockIsPerFolderAndFreedWithItsLastHolder) {
    std::string a = mrw::joinPath(home, "a"), b = mrw::joinPath(home, "b");
    auto first = mrw::tryLockProgram(a);
    ASSERT_TRUE(first);
    EXPECT_FALSE(mrw::tryLockProgram(a));
    EXPECT_FALSE(mrw::tryLockProgram(a + "/"));            // the same folder written otherwise
    EXPECT_FALSE(mrw::tryLockProgram(home + "/x/../a"));
    auto other = mrw::tryLockProgram(b);                    // another project runs beside it
    EXPECT_TRUE(other);
    // Held by a job on another thread, released when the last copy goes.
    auto copy = first;
    first.reset();
    EXPECT_FALSE(mrw::tryLockProgram(a));
    std::thread([c = std::move(copy)]() mutable { c.reset(); }).join();
    EXPECT_TRUE(mrw::tryLockProgram(a));

    ASSERT_TRUE(mrw::setGuiPref("gui_lang", "en"));
    EXPECT_EQ(mrw::programBusyText(), "This project's program is in use by another task; try again shortly");
}

TEST_F(pageKitTest, theFractionBarNeverMovesBackWhenAdvanced) {
    std::unique_ptr<mrw::fractionBar> bar(mrw::newFractionBar());
    EXPECT_EQ(bar->maximum(), 1000);
    EXPECT_EQ(bar->value(), 0);
    // Counter reports arrive out of order: 3 of 4, then 2 of 4.
    bar->advance(0.75);
    bar->advance(0.5);
    EXPECT_EQ(bar->value(), 750);
    bar->advance(1.7);
    EXPECT_EQ(bar->value(), 1000);
    bar->setFraction(0);  // a new run starts over
    EXPECT_EQ(bar->value(), 0);
    bar->setFraction(-1);
    EXPECT_EQ(bar->value(), 0);
    bar->setFraction(1.0 / 3);
    EXPECT_EQ(bar->value(), 333);
    EXPECT_DOUBLE_EQ(bar->fraction(), 0.333);
}

TEST_F(pageKitTest, thePlainViewerIsReadOnlyAndCutsBigTexts) {
    std::unique_ptr<mrw::plainViewer> v(mrw::newPlainViewer(true));
    EXPECT_TRUE(v->isReadOnly());
    EXPECT_TRUE(v->textInteractionFlags() & Qt::TextSelectableByMouse);
    v->setText("第一行\n第二行");
    EXPECT_EQ(v->text(), "第一行\n第二行");
    // 4 MiB of three-byte characters and one more: cut on a character boundary, the cut marked.
    std::string big;
    while (big.size() < mrw::viewerTextCap) big += "中";
    v->setText(big + "尾");
    std::string shown = v->text();
    EXPECT_TRUE(shown.ends_with("\n…"));
    EXPECT_LE(shown.size() - std::string("\n…").size(), mrw::viewerTextCap);
    EXPECT_TRUE(shown.starts_with("中中中"));
    EXPECT_EQ(shown.find("尾"), std::string::npos);
}

TEST_F(pageKitTest, theTextViewWrapsSelectsAndCopiesLargeTexts) {
    std::unique_ptr<mrw::textView> v(mrw::newTextView());
    v->resize(200, 120);
    v->show();
    settle();
    QFontMetricsF fm(v->font());
    int perRow = static_cast<int>((v->viewport()->width() - 8) / fm.horizontalAdvance('M'));
    ASSERT_GT(perRow, 5);
    // Lines break at the width, and a break of their own starts a row; wide characters take their width.
    std::string longLine(static_cast<size_t>(perRow) * 3, 'a');
    v->setText(longLine + "\nshort\n\n中文");
    EXPECT_EQ(v->text(), longLine + "\nshort\n\n中文");
    EXPECT_EQ(v->rowCount(), 6u);

    // A drag from the start of the second line into the fourth selects across the empty one.
    int lh = static_cast<int>(fm.lineSpacing() + 0.5);
    QTest::mousePress(v->viewport(), Qt::LeftButton, {}, QPoint(2, 3 * lh + lh / 2));
    QTest::mouseMove(v->viewport(), QPoint(int(4 + fm.horizontalAdvance("中") * 1.2), 5 * lh + lh / 2));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(4, 5 * lh), QPointF(), Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(v->viewport(), &release);
    EXPECT_EQ(v->selectedText(), "short\n\n中");
    QTest::keyClick(v.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "short\n\n中");
    QTest::keyClick(v.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(v->selectedText(), v->text());

    // A text of megabytes is cut at the cap, and only the rows in sight are drawn.
    std::string big;
    for (int i = 0; big.size() < mrw::viewerTextCap; ++i) big += std::to_string(i) + "\n";
    v->setText(big + "the end\n");
    EXPECT_TRUE(v->text().ends_with("\n…"));
    EXPECT_EQ(v->text().find("the end"), std::string::npos);
    EXPECT_GT(v->rowCount(), 500000u);
    EXPECT_TRUE(v->selectedText().empty());
    v->setText(big + "the end", 2 * mrw::viewerTextCap);
    EXPECT_TRUE(v->text().ends_with("the end"));
    QTest::keyClick(v.get(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(v->verticalScrollBar()->value(), v->verticalScrollBar()->maximum());
}

TEST_F(pageKitTest, theFractionSplitKeepsItsFractionUntilTheHandleIsDragged) {
    for (auto orientation : {Qt::Horizontal, Qt::Vertical}) {
        std::unique_ptr<QSplitter> s(mrw::fractionSplit(orientation, 0.36, new QWidget, new QWidget));
        // First laid out small, as in a window not yet maximised, then at its real size.
        s->resize(400, 400);
        s->show();
        settle();
        EXPECT_EQ(s->sizes()[0], 144) << orientation;
        s->resize(1000, 1000);
        settle();
        QList<int> sizes = s->sizes();
        ASSERT_EQ(sizes.size(), 2);
        EXPECT_EQ(sizes[0], 360) << orientation;
        // Sizes set in code are no drag: the next size puts the divider back at its fraction.
        s->setSizes({500, 499});
        s->resize(900, 900);
        settle();
        EXPECT_EQ(s->sizes()[0], 324) << orientation;

        // The user's drag is kept when the split is resized later.
        QSplitterHandle* handle = s->handle(1);
        auto along = [orientation](int d) { return orientation == Qt::Horizontal ? QPoint(d, 0) : QPoint(0, d); };
        auto send = [handle](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
            QMouseEvent e(type, QPointF(local), QPointF(handle->mapToGlobal(local)), Qt::LeftButton, buttons, {});
            QCoreApplication::sendEvent(handle, &e);
        };
        send(QEvent::MouseButtonPress, {0, 0}, Qt::LeftButton);
        send(QEvent::MouseMove, along(176), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, along(176), Qt::NoButton);
        int dragged = s->sizes()[0];
        EXPECT_NEAR(dragged, 500, 4) << orientation;
        s->resize(1000, 999);
        settle();
        EXPECT_EQ(s->sizes()[0], dragged) << orientation;
    }
}

TEST_F(pageKitTest, anAmpersandInAButtonIsShownAsItStands) {
    std::unique_ptr<QPushButton> b(mrw::actionButton("Compile & Judge", "play", mrw::importance::high, {}));
    EXPECT_EQ(b->text(), "Compile && Judge");  // the toolkit shows "&&" as one "&" and takes no shortcut key
    EXPECT_TRUE(b->shortcut().isEmpty());
}

TEST_F(pageKitTest, aTabCanBeRetitled) {
    std::string dir = makeProject("retitle");
    openWindow();
    mrw::showProject(*g, dir);
    auto t = mrw::findWorkspaceTab(*g, "project", dir);
    ASSERT_TRUE(t);
    mrw::retitleTab(*g, "project", dir, "新名字");
    EXPECT_EQ(t->title, "新名字");
    EXPECT_EQ(g->workspace->tabText(g->workspace->indexOf(t->item)), "新名字");
    mrw::retitleTab(*g, "project", "/no/such/tab", "x");  // nothing open: nothing happens
}

TEST_F(pageKitTest, everyPageIconIsBundledAndDrawnInTheGivenColour) {
    const char* names[] = {"stop",  "history", "save", "paste",      "copy",          "account",    "document-create",
                           "storage", "send",  "folder-new", "arrow-forward", "arrow-back", "play", "refresh",
                           "add",   "delete",  "folder-open", "download", "upload", "document", "computer",
                           "info",  "list",    "search",     "settings"};
    const QColor red(0xDC, 0x26, 0x26);
    for (const char* name : names) {
        QImage img = mrw::themeIcon(name, red).pixmap(48, 48).toImage();
        int drawn = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                QColor c = img.pixelColor(x, y);
                if (c.alpha() > 200 && c.red() > 180 && c.green() < 80) drawn++;
            }
        EXPECT_GT(drawn, 40) << name;
    }
}

// Icons are drawn when a size is asked for, at that size, in the colour given or the disabled colour.
TEST_F(pageKitTest, iconsAreDrawnAtTheSizeAskedForInEachMode) {
    const QColor red(0xDC, 0x26, 0x26);
    QIcon icon = mrw::themeIcon("play", red);
    EXPECT_EQ(icon.availableSizes(QIcon::Normal).size(), 9);
    auto count = [](const QImage& img, const QColor& want) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                QColor c = img.pixelColor(x, y);
                if (c.alpha() > 200 && std::abs(c.red() - want.red()) < 30 && std::abs(c.green() - want.green()) < 30 &&
                    std::abs(c.blue() - want.blue()) < 30)
                    n++;
            }
        return n;
    };
    struct asked {
        int size;
        QIcon::Mode mode;
        QColor colour;
        int drawn;  // the pixmap's side: never more than the largest listed size
    };
    for (asked a : {asked{16, QIcon::Normal, red, 16}, asked{22, QIcon::Normal, red, 22},
                    asked{48, QIcon::Disabled, mrw::themeColor("disabled"), 48}, asked{96, QIcon::Normal, red, 64}}) {
        QPixmap pm = icon.pixmap(QSize(a.size, a.size), a.mode);
        EXPECT_EQ(pm.size(), QSize(a.drawn, a.drawn)) << a.size;
        EXPECT_GT(count(pm.toImage(), a.colour), a.drawn / 2) << a.size;
    }
    // The same icon asked for twice is drawn once.
    EXPECT_EQ(icon.pixmap(24, 24).cacheKey(), icon.pixmap(24, 24).cacheKey());
    // The program's icon offers every size a window system may take.
    QList<QSize> sizes = mrw::appIcon().availableSizes();
    EXPECT_EQ(sizes.size(), 7);
    EXPECT_TRUE(sizes.contains(QSize(256, 256)));
    EXPECT_FALSE(mrw::appIcon().pixmap(256, 256).isNull());
}

mrw::pointResult point(const char* id, const char* verdict, int64_t ms = 0, double mem = 0, bool memOK = false,
                       const char* detail = "", const char* expected = "", const char* actual = "") {
    return mrw::pointResult{id, verdict, ms, mem, memOK, detail, expected, actual};
}

TEST_F(pageKitTest, pointInfoAndDetailTexts) {
    struct row {
        mrw::pointResult r;
        const char* info;
        const char* detail;
    };
    const row rows[] = {
        {point("1", "AC", 12, 3.5, true), "12ms · 3.50MB", "#1 通过\n\n用时 12ms，峰值内存 3.50MB。"},
        {point("2", "AC", 7, 0, false, "ok 3 numbers"), "7ms · N/A",
         "#2 通过\n\n用时 7ms，峰值内存 N/A。\n\nchecker：ok 3 numbers"},
        {point("3", "AC", 7, 0, false, "  \n "), "7ms · N/A", "#3 通过\n\n用时 7ms，峰值内存 N/A。"},
        {point("4", "RE", 5, 1, true, " \t\n"), "5ms · 1.00MB", "#4 运行时错误\n\n用时 5ms，峰值内存 1.00MB\n\n（程序没有输出 stderr）"},
        {point("5", "RE", 5, 1, true, "boom"), "5ms · 1.00MB", "#5 运行时错误\n\n用时 5ms，峰值内存 1.00MB\n\nboom"},
        {point("6", "WA", 9, 2, true, "", "3", "4"), "9ms · 2.00MB", "#6 输出不一致\n\n期望：\n3\n\n实际：\n4"},
        {point("7", "WA", 9, 2, true), "9ms · 2.00MB", "#7 输出不一致\n\n期望：\n\n\n实际：\n"},
        {point("8", "WA", 9, 2, true, "wrong count"), "9ms · 2.00MB", "#8 未通过\n\n用时 9ms，峰值内存 2.00MB\n\nwrong count"},
        {point("9", "MLE", 40, 300.5, false), "40ms · N/A", "#9 超出内存限制（300.50MB / 256MB）"},
        {point("10", "TLE", 1999, 1, true), ">1500ms", "#10 超出时限（1.50s）"},
        {point("11", "MISSING"), "文件缺失", "#11 样例文件缺失：需要同时存在 11.in 与 11.out/.ans。"},
        {point("12", "CE"), "CE", "#12 CE"},
        {point("13", ""), "", "#13 "},
    };
    for (const row& r : rows) {
        EXPECT_EQ(mrw::pointInfoText(1.5, r.r), r.info) << r.r.ID;
        EXPECT_EQ(mrw::pointDetailText(r.r, 1.5, 256), r.detail) << r.r.ID;
    }
    ASSERT_TRUE(mrw::setGuiPref("gui_lang", "en"));
    EXPECT_EQ(mrw::pointInfoText(1, point("1", "MISSING")), "File missing");
    EXPECT_EQ(mrw::pointDetailText(point("6", "WA", 0, 0, false, "", "3", "4"), 1, 1),
              "#6 wrong answer\n\nExpected:\n3\n\nActual:\n4");
    EXPECT_EQ(mrw::pointDetailText(point("12", "CE"), 1, 1), "#12 CE");

    // Outputs of any size are cut before they reach a viewer.
    std::string big(mrw::viewerTextCap + 10, 'x');
    mrw::pointResult wa = point("w", "WA");
    wa.Expected = big;
    wa.Actual = "short";
    std::string text = mrw::pointDetailText(wa, 1, 1);
    EXPECT_LT(text.size(), mrw::viewerTextCap + 200);
    EXPECT_TRUE(text.ends_with("\n…\n\nActual:\nshort"));
}

TEST_F(pageKitTest, pointRowsArriveThroughInsertSignalsAndPaintTheirBadge) {
    auto* model = new mrw::pointRowModel;
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::unique_ptr<QListView> view(mrw::newPointList(model));
    EXPECT_EQ(model->parent(), view.get());
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    model->setLimit(0.2);
    model->append(point("2", "WA", 10, 1, true, "", std::string(1000, 'e').c_str(), "a"));
    model->append(point("1", "AC", 3, 1, true));
    model->append(point("3", "TLE", 999));
    EXPECT_EQ(inserted.count(), 3);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(model->rowCount(), 3);
    // Rows keep only what they show.
    EXPECT_TRUE(model->at(0)->Expected.empty());
    EXPECT_EQ(model->index(2).data(mrw::pointRowModel::infoRole).toString(), ">200ms");
    EXPECT_EQ(model->index(0).data(mrw::pointRowModel::idRole).toString(), "#2");
    view->setCurrentIndex(model->index(1));
    EXPECT_TRUE(model->replace(1, point("1", "RE", 4)));
    EXPECT_FALSE(model->replace(7, point("x", "AC")));
    EXPECT_EQ(view->currentIndex().row(), 1);  // a replaced row keeps the selection
    EXPECT_EQ(model->index(1).data(mrw::pointRowModel::verdictRole).toString(), "RE");
    // The final order arrives as one reset.
    model->setPoints({point("1", "AC"), point("2", "WA"), point("3", "TLE")});
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model->index(0).data(mrw::pointRowModel::idRole).toString(), "#1");

    // The badge carries the verdict's colour at the row's left; the texts stay in the disabled colour.
    view->resize(320, 200);
    view->show();
    settle();
    QImage img = view->viewport()->grab().toImage();
    QRect r0 = view->visualRect(model->index(0)), r1 = view->visualRect(model->index(1));
    auto has = [&](const QRect& r, const QColor& want) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x < r.left() + 60 && x < img.width(); ++x)
                if (img.pixelColor(x, y) == want) return true;
        return false;
    };
    EXPECT_TRUE(has(r0, mrw::verdictToneFor("AC", mrw::themeIsDark())));
    EXPECT_TRUE(has(r1, mrw::verdictToneFor("WA", mrw::themeIsDark())));
    EXPECT_FALSE(has(r0, mrw::verdictToneFor("WA", mrw::themeIsDark())));
}

TEST_F(pageKitTest, pointRowBadgesShareOneColumnAndReadInBothVariants) {
    auto* model = new mrw::pointRowModel;
    std::unique_ptr<QListView> view(mrw::newPointList(model));
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    model->append(point("1", "AC"));
    model->append(point("3", "WA"));
    EXPECT_EQ(model->badgeWidth(), mrw::verdictBadgeWidth("AC"));
    // A wider verdict widens the column for the rows already there, too.
    model->append(point("2", "MISSING"));
    EXPECT_EQ(model->badgeWidth(), mrw::verdictBadgeWidth("MISSING"));
    EXPECT_GT(mrw::verdictBadgeWidth("MISSING"), mrw::verdictBadgeWidth("AC"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 0);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 2);
    EXPECT_TRUE(model->replace(2, point("2", "AC")));
    EXPECT_EQ(model->badgeWidth(), mrw::verdictBadgeWidth("AC"));
    model->setPoints({point("1", "AC"), point("2", "MISSING"), point("3", "WA")});
    EXPECT_EQ(model->badgeWidth(), mrw::verdictBadgeWidth("MISSING"));

    view->resize(320, 200);
    view->show();
    for (bool dark : {false, true}) {
        mrw::applyMrwTheme(*qApp, dark);
        view->viewport()->update();
        settle();
        QImage img = view->viewport()->grab().toImage();
        int edge[3] = {-1, -1, -1};
        for (int i = 0; i < 3; ++i) {
            QModelIndex at = model->index(i);
            QColor tone = mrw::verdictToneFor(at.data(mrw::pointRowModel::verdictRole).toString().toStdString(), dark);
            QRect r = view->visualRect(at);
            int y = r.top() + 3 + (r.height() - 26) / 2;  // above the text, inside the rounded corners' height
            for (int x = r.left(); x < r.right() && x < img.width(); ++x)
                if (img.pixelColor(x, y) == tone) edge[i] = x;
            // The code is drawn in the badge's own text colour.
            bool text = false;
            for (int yy = r.top(); yy <= r.bottom() && !text; ++yy)
                for (int x = r.left(); x <= edge[i] && !text; ++x)
                    text = img.pixelColor(x, yy) == mrw::verdictTextColorFor(dark);
            EXPECT_TRUE(text) << i << (dark ? " dark" : " light");
        }
        EXPECT_GT(edge[0], 0);
        EXPECT_EQ(edge[0], edge[1]) << (dark ? "dark" : "light");
        EXPECT_EQ(edge[0], edge[2]) << (dark ? "dark" : "light");
    }
    mrw::applyMrwTheme(*qApp, false);
}

}  // namespace
}  // namespace guitest
