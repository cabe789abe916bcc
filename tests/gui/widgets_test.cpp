// The widget kit's layouts, badge, project row, paths and wheel forwarding.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

#include "gui/gui_fixture.hpp"
#include "gui/kit/scroll.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"

namespace guitest {
namespace {

// Builds pieces of the widget kit directly, without the main window, and compares the geometry,
// text, colours and tooltips they end up with. Many tests run a table of cases through one loop,
// and the layout tests use children with a fixed size hint, so the expected rectangles can be
// worked out by hand. The theme and HOME belong to the whole process: a test that changes them has
// to put them back before it ends, or later tests would see the change.
class widgetsTest : public guiTest {};

// A child whose minimum size is its own hint, as labels and entries have.
class hinted : public QWidget {
public:
    hinted(int w, int h) : hint(w, h) {}
    QSize minimumSizeHint() const override { return hint; }
    QSize sizeHint() const override { return hint; }

private:
    QSize hint;
};

// Returned without a parent, so the caller has to hand it to a wrapper or layout that takes it
// over.
QWidget* sized(int w, int h) { return new hinted(w, h); }

TEST_F(widgetsTest, layoutsPlaceTheirChildAsDescribed) {
    struct row {
        const char* what;
        std::function<QWidget*(QWidget*)> wrap;
        QSize area;
        QRect child;
    };
    // The inset margins are left, top, right, bottom: in 200x200 the child gets 200-10-30=160 by
    // 200-20-40=140. In 30x50 nothing is left, so the size stops at zero instead of going
    // negative. At width 1000, maxWidth leaves (1000-820)/2=90 on each side and keeps the child's
    // own height of 50. vCenter takes the full width and starts at (250-50)/2=100.
    const row rows[] = {
        {"inset in room", [](QWidget* c) { return mrw::inset(10, 20, 30, 40, c); }, {200, 200}, {10, 20, 160, 140}},
        {"inset too small", [](QWidget* c) { return mrw::inset(10, 20, 30, 40, c); }, {30, 50}, {10, 20, 0, 0}},
        {"maxWidth narrow", [](QWidget* c) { return mrw::maxWidth(820, c); }, {600, 300}, {0, 0, 600, 50}},
        {"maxWidth wide", [](QWidget* c) { return mrw::maxWidth(820, c); }, {1000, 300}, {90, 0, 820, 50}},
        {"vCenter", [](QWidget* c) { return mrw::vCenter(c); }, {300, 250}, {0, 100, 300, 50}},
    };
    for (const row& r : rows) {
        QWidget* child = sized(40, 50);
        std::unique_ptr<QWidget> box(r.wrap(child));
        // Setting the geometry on the layout places the child at once, without showing or resizing
        // the wrapper.
        box->layout()->setGeometry(QRect(QPoint(0, 0), r.area));
        EXPECT_EQ(child->geometry(), r.child) << r.what;
    }
    std::unique_ptr<QWidget> in(mrw::inset(10, 20, 30, 40, sized(40, 50)));
    // The child's hint plus the margins: 40+10+30=80 and 50+20+40=110.
    EXPECT_EQ(in->layout()->minimumSize(), QSize(80, 110));
    std::unique_ptr<QWidget> col(mrw::maxWidth(820, sized(900, 10)));
    // A child asking for 900 cannot push the column past its limit of 820.
    EXPECT_EQ(col->layout()->minimumSize(), QSize(820, 10));

    std::unique_ptr<QWidget> fixed(mrw::fixedHeight(40, sized(120, 10)));
    EXPECT_EQ(fixed->minimumSizeHint(), QSize(120, 40));
}

// A row keeps its items in order with their stretch factors and alignment, margins zero; a column nests.
TEST_F(widgetsTest, rowsAndColumnsHoldTheirItemsInOrder) {
    QWidget box;
    QWidget *a = sized(40, 20), *b = sized(30, 10), *c = sized(50, 20);
    // Covers each kind of item a row accepts: a bare widget, a widget with stretch and alignment,
    // a stretch, a gap and a nested layout. The column gets a null parent because it is placed in
    // this row instead of on a widget of its own.
    QHBoxLayout* line = mrw::row(&box, 6, {a, {b, 2, Qt::AlignTop}, mrw::stretch(3), mrw::gap(9),
                                           mrw::column(nullptr, mrw::styleSpacing, {c})});
    ASSERT_EQ(box.layout(), line);
    EXPECT_EQ(line->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(line->spacing(), 6);
    // The nested column counts as one item, whatever it holds.
    ASSERT_EQ(line->count(), 5);
    EXPECT_EQ(line->itemAt(0)->widget(), a);
    EXPECT_EQ(line->itemAt(1)->widget(), b);
    EXPECT_EQ(line->itemAt(1)->alignment(), Qt::AlignTop);
    EXPECT_EQ(line->stretch(1), 2);
    ASSERT_TRUE(line->itemAt(2)->spacerItem());
    EXPECT_EQ(line->stretch(2), 3);
    ASSERT_TRUE(line->itemAt(3)->spacerItem());
    EXPECT_EQ(line->itemAt(3)->sizeHint().width(), 9);
    // A gap keeps its width: it takes no share of spare room, unlike the stretch before it.
    EXPECT_EQ(line->stretch(3), 0);
    auto* inner = qobject_cast<QVBoxLayout*>(line->itemAt(4)->layout());
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->contentsMargins(), QMargins(0, 0, 0, 0));
    ASSERT_EQ(inner->count(), 1);
    EXPECT_EQ(inner->itemAt(0)->widget(), c);
    // Putting the column into the row also gives its widgets the row's widget as parent, which
    // then owns them.
    EXPECT_EQ(c->parentWidget(), &box);

    // Without stretching items the widgets sit side by side at their hints, the gap and one spacing between.
    QWidget flat;
    QWidget *d = sized(40, 20), *e = sized(30, 20);
    mrw::row(&flat, 5, {d, mrw::gap(7), e, mrw::stretch()});
    flat.resize(200, 20);
    // The widget is never shown, so the layout has to be told to compute its positions now.
    flat.layout()->activate();
    EXPECT_EQ(d->geometry(), QRect(0, 0, 40, 20));
    // Starts at 52. Spacing on both sides of the gap would make it 57.
    EXPECT_EQ(e->geometry(), QRect(40 + 7 + 5, 0, 30, 20));
}

TEST_F(widgetsTest, verdictBadgeTakesTheVerdictsColour) {
    mrw::verdictBadge badge;
    EXPECT_EQ(badge.text(), "--");
    EXPECT_EQ(badge.bg(), QColor(0x6B, 0x72, 0x80));
    struct row {
        const char* code;
        const char* shown;
        QColor color;
    };
    const row rows[] = {{"", "--", QColor(0x6B, 0x72, 0x80)},
                        {"TLE", "TLE", QColor(0xDC, 0x26, 0x26)},
                        {"AC", "AC", QColor(0x0F, 0x7C, 0x38)},
                        {"MISSING", "MISSING", QColor(0xA3, 0x55, 0x02)}};
    for (const row& r : rows) {
        badge.set(r.code);
        EXPECT_EQ(badge.text(), r.shown);
        EXPECT_EQ(badge.bg(), r.color) << r.code;
        // The same minimum for each code, so a change of verdict does not make the badge ask for
        // more room.
        EXPECT_EQ(badge.minimumSizeHint(), QSize(54, 26));
    }
    // The colour follows the variant at the time of the call.
    mrw::applyMrwTheme(*qApp, true);
    badge.set("WA");
    EXPECT_EQ(badge.bg(), QColor(0xF2, 0x5C, 0x5C));
    mrw::applyMrwTheme(*qApp, false);
}


TEST_F(widgetsTest, verdictBadgeTextReadsOnEveryVerdictInBothVariants) {
    mrw::verdictBadge badge;
    for (bool dark : {false, true}) {
        mrw::applyMrwTheme(*qApp, dark);
        for (const char* code : {"AC", "OK", "WA", "RE", "TLE", "MLE", "MISSING", "", "CE"}) {
            badge.set(code);
            EXPECT_EQ(badge.bg(), mrw::verdictToneFor(code, dark));
            // 4.5 to 1 is the WCAG AA minimum contrast for text of normal size.
            EXPECT_GE(contrast(badge.fg(), badge.bg()), 4.5) << code << (dark ? " dark" : " light");
        }
    }
    mrw::applyMrwTheme(*qApp, false);
    // Set again after the switch back, because a badge keeps the colours of its last set().
    badge.set("AC");
    EXPECT_EQ(badge.fg(), QColor(Qt::white));
}

TEST_F(widgetsTest, projectRowShowsStateAndKeepsRoomForTheName) {
    struct row {
        bool selected, missing;
        mrw::importance name;
    };
    const row rows[] = {{false, false, mrw::importance::medium},
                        {true, false, mrw::importance::high},
                        {true, true, mrw::importance::low},
                        {false, true, mrw::importance::low}};
    // Missing outranks selected: a row that is both gets the low level.
    for (const row& c : rows) EXPECT_EQ(mrw::projectRowLevel(c.selected, c.missing), c.name);
    // The arguments are the row, the indent and the text height. The 28-pixel remove square ends 8
    // short of the right edge, at 260-8-28=224, and is centred at (32-28)/2=2. The name starts at
    // 10, ends 4 before the square, and is centred at (32-18)/2=7.
    mrw::projectRowLayout l = mrw::layoutProjectRow(QRect(0, 0, 260, 32), 0, 18);
    EXPECT_EQ(l.accent, QRect(0, 0, 2, 32));
    EXPECT_EQ(l.remove, QRect(224, 2, 28, 28));
    EXPECT_EQ(l.name.width(), 210);
    EXPECT_EQ(l.name, QRect(10, 7, 210, 18));
    // The same sums would leave 24-4-10=10 pixels, so the lower limit of 20 applies.
    EXPECT_EQ(mrw::layoutProjectRow(QRect(0, 0, 60, 32), 0, 18).name.width(), 20);
    // An indented row: the bar stays at the row's edge, the name starts past the indent.
    l = mrw::layoutProjectRow(QRect(0, 40, 260, 32), 28, 18);
    EXPECT_EQ(l.accent, QRect(0, 40, 2, 32));
    // The indent moves the start to 10+28=38 while the end stays at 220, which leaves 182.
    EXPECT_EQ(l.name, QRect(38, 47, 182, 18));
    EXPECT_EQ(l.remove, QRect(224, 42, 28, 28));
}

TEST_F(widgetsTest, prettyPathWritesTheHomeAsTilde) {
    std::string h = home;
    struct row {
        std::string path, want;
    };
    // The home has to match as a whole path component: a sibling folder whose name merely begins
    // with it stays as it is.
    const row rows[] = {
        {h, "~"},
        {h + "/code/a.cpp", "~/code/a.cpp"},
        {h + "x", h + "x"},
        {h + "x/a", h + "x/a"},
        {"/elsewhere/a", "/elsewhere/a"},
    };
    for (const row& r : rows) EXPECT_EQ(mrw::prettyPath(r.path), r.want) << r.path;
    std::string upper = h;
    // toupper needs a value in the range of unsigned char; a negative char would be undefined
    // behaviour.
    for (char& c : upper) c = char(toupper(static_cast<unsigned char>(c)));
    // The comparison is case-sensitive, so the upper-case spelling is not taken for the home.
    EXPECT_EQ(mrw::prettyPath(upper + "/a"), upper + "/a");
    // With no home known, the path comes back unchanged.
    unsetenv("HOME");
    EXPECT_EQ(mrw::prettyPath(h + "/a"), h + "/a");
    setenv("HOME", home.c_str(), 1);
}

TEST_F(widgetsTest, labelShorthands) {
    std::unique_ptr<QLabel> c(mrw::caption("说明")), w(mrw::wrappedCaption("长说明")), h(mrw::hint("提示"));
    std::unique_ptr<QLabel> s(mrw::strong("标题")), m(mrw::monoLabel("/very/long/path/to/a/project/folder/x.cpp"));
    EXPECT_EQ(mrw::importanceOf(c.get()), mrw::importance::low);
    EXPECT_EQ(c->font().pixelSize(), 12);
    EXPECT_FALSE(c->wordWrap());
    EXPECT_TRUE(w->wordWrap());
    EXPECT_EQ(mrw::importanceOf(w.get()), mrw::importance::low);
    EXPECT_TRUE(h->wordWrap());
    EXPECT_TRUE(h->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(mrw::importanceOf(h.get()), mrw::importance::medium);
    EXPECT_TRUE(s->font().bold());
    EXPECT_EQ(m->font().styleHint(), QFont::Monospace);
    // Far narrower than the path, so the label must shorten it; the tooltip still carries the full
    // text.
    m->resize(60, 20);
    // Qt delivers the resize event of a hidden widget only when it is shown, so the text is
    // shortened from here on.
    m->show();
    EXPECT_TRUE(m->text().endsWith(QChar(0x2026))) << m->text().toStdString();
    EXPECT_EQ(m->toolTip(), "/very/long/path/to/a/project/folder/x.cpp");
    std::unique_ptr<QWidget> sec(mrw::section("最近项目"));
    auto* title = sec->findChild<QLabel*>();
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->font().bold());
    EXPECT_EQ(title->font().pixelSize(), 13);
}

TEST_F(widgetsTest, entryErrorIsShownWithoutBlockingTyping) {
    QLineEdit entry;
    entry.show();
    mrw::setEntryError(&entry, "threads 必须是非负整数");
    EXPECT_TRUE(mrw::entryHasError(&entry));
    EXPECT_EQ(entry.toolTip(), "threads 必须是非负整数");
    // The very kind of value the message complains about still goes in: the error is a mark, not a
    // validator.
    QTest::keyClicks(&entry, "-1");
    EXPECT_EQ(entry.text(), "-1");
    // An empty message clears both the mark and the tooltip.
    mrw::setEntryError(&entry, "");
    EXPECT_FALSE(mrw::entryHasError(&entry));
    EXPECT_TRUE(entry.toolTip().isEmpty());
}

TEST_F(widgetsTest, wheelOverTextScrollsTheContainer) {
    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    auto* text = new QPlainTextEdit;
    // Long enough to scroll by itself, so the test can tell which of the two scroll bars moved.
    text->setPlainText(QString("line\n").repeated(400));
    text->setMinimumHeight(300);
    v->addWidget(text);
    for (int i = 0; i < 30; ++i) v->addWidget(new QLabel("row"));
    std::unique_ptr<QScrollArea> area(mrw::scrollWithWheel(column));
    area->resize(300, 200);
    area->show();
    // The scroll range exists only after the area has been laid out on screen; before that the
    // maximum could still be zero.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(area.get()));
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    ASSERT_EQ(bar->value(), 0);
    // A wheel turn over the text view, which would scroll its own text.
    QPoint at(20, 20);
    // An angle delta of -120 is one notch of a common mouse wheel, turned down.
    QWheelEvent wheel(at, text->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Sent to the viewport, because that is the widget under the pointer in a scrolling text view.
    QCoreApplication::sendEvent(text->viewport(), &wheel);
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(text->verticalScrollBar()->value(), 0);
    // Children added later are watched too.
    auto* late = new QLabel("late");
    v->addWidget(late);
    int before = bar->value();
    // A fresh event, since the first already carries the accepted state from its own delivery.
    QWheelEvent again(at, late->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(late, &again);
    EXPECT_GT(bar->value(), before);
}

}  // namespace
}  // namespace guitest
