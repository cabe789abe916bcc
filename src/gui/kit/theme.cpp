/*
 * Turns theme names into colours, sizes, fonts, icons and the application's style sheet, for a
 * dark and a light variant. Lookups try the main tables before the base ones, and take the variant
 * from currentDark, or from the environment variable and the palette while that is undecided.
 * Applying a theme fixes currentDark first, then the style, palette and font, and the sheet last.
 * Icons are rendered from SVG resources on first use and kept by pixel size. Icons and logos can
 * also be queued for a worker thread; the GUI thread later takes the image, rendering it itself if
 * the worker has not begun.
 */
#include "gui/kit/theme.hpp"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QSvgRenderer>
#include <QTabBar>
#include <QToolButton>
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "base/files.hpp"
#include "base/i18n.hpp"
#include "base/text.hpp"
#include "platform/font_config.hpp"
#include "projects/config.hpp"

namespace mrw {

// The first variable holds a variant, written by applyThemeEnv and read by themeIsDark; the other
// two hold paths of font files, read by fontFamilyOf.
const char* const themeVariantVar = "MRW_GUI_THEME";
const char* const fontVar = "MRW_GUI_FONT";
const char* const monoFontVar = "MRW_GUI_MONO_FONT";

namespace {

// One colour in both variants. The tables fill it by position, dark first, so swapping the members
// would silently exchange the two themes.
struct shades {
    QColor dark, light;
};

// Splits a 0xRRGGBB number into its bytes: 0x6A9BFF gives red 106, green 155, blue 255. Alpha runs
// from 0 to 255 and is opaque when left out.
QColor rgba(unsigned rgb, int alpha = 255) {
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, alpha);
}

// The four tones stand apart from the table because verdictToneFor and scoreToneColor use them
// directly; a change here reaches those and the table's names alike.
const shades successTone{rgba(0x2EC26A), rgba(0x0F7C38)};
const shades errorTone{rgba(0xF25C5C), rgba(0xDC2626)};
const shades warningTone{rgba(0xF09A2E), rgba(0xA35502)};
const shades neutralTone{rgba(0x9AA3B0), rgba(0x6B7280)};

// Built on the first call and kept, so the references and iterators into it stay valid. The
// translucent entries (hover, pressed, selection, shadow) are meant to be laid over another
// colour: the style sheet puts the first three through blend.
const std::map<std::string, shades>& colorTable() {
    static const std::map<std::string, shades> t = {
        {"primary", {rgba(0x6A9BFF), rgba(0x2F6FE8)}},
        {"focus", {rgba(0x6A9BFF), rgba(0x2F6FE8)}},
        {"background", {rgba(0x15171A), rgba(0xF6F7F9)}},
        {"menuBackground", {rgba(0x1E2126), rgba(0xFFFFFF)}},
        {"overlayBackground", {rgba(0x1E2126), rgba(0xFFFFFF)}},
        {"separator", {rgba(0x2E333B), rgba(0xE2E5EA)}},
        {"inputBorder", {rgba(0x2E333B), rgba(0xD4D9E0)}},
        {"inputBackground", {rgba(0x23272D), rgba(0xFCFCFD)}},
        {"checkBorder", {rgba(0x7A828E), rgba(0x7C8491)}},
        {"foreground", {rgba(0xECEFF3), rgba(0x1F232A)}},
        {"disabled", {rgba(0xA3ACB9), rgba(0x5A6370)}},
        {"placeholder", {rgba(0x9AA3B0), rgba(0x6B7482)}},
        {"button", {rgba(0x262A30), rgba(0xEDEFF3)}},
        {"disabledButton", {rgba(0x272B31), rgba(0xECEEF2)}},
        {"hover", {rgba(0x8FB3FF, 82), rgba(0x7CA5F7, 74)}},
        {"pressed", {rgba(0xA8C5FF, 120), rgba(0x9BBBFA, 110)}},
        {"selection", {rgba(0x6A9BFF, 61), rgba(0x2F6FE8, 36)}},
        {"shadow", {rgba(0x000000, 34), rgba(0x000000, 34)}},
        {"success", successTone},
        {"foregroundOnSuccess", successTone},
        {"error", errorTone},
        {"foregroundOnError", errorTone},
        {"warning", warningTone},
        {"foregroundOnWarning", warningTone},
    };
    return t;
}

// Sizes looked up before those of baseSize. They are floats, and the callers here that need whole
// pixels cut them with int().
const std::map<std::string, float>& sizeTable() {
    static const std::map<std::string, float> t = {
        {"text", 14},         {"padding", 4},     {"mrwHeader", 16},      {"scrollBar", 9},
        {"helperText", 12},   {"iconInline", 18}, {"mrwSection", 13},     {"inputRadius", 8},
        {"lineSpacing", 5},   {"innerPadding", 4}, {"scrollBarSmall", 4}, {"selectionRadius", 8},
    };
    return t;
}

// What the base theme answers for the names the table leaves out.
QColor baseColor(const std::string& name, bool dark) {
    static const std::map<std::string, shades> t = {
        {"foregroundOnPrimary", {rgba(0xFFFFFF), rgba(0xFFFFFF)}},
        {"hyperlink", {rgba(0x6A9BFF), rgba(0x2F6FE8)}},
        {"headerBackground", {rgba(0x1E2126), rgba(0xFFFFFF)}},
        {"scrollBar", {rgba(0xECEFF3, 90), rgba(0x1F232A, 80)}},
    };
    auto it = t.find(name);
    if (it != t.end()) return dark ? it->second.dark : it->second.light;
    // An unknown name gets the text colour rather than an invalid one. The lookup uses at, which
    // throws when the key is absent, so "foreground" must stay in colorTable.
    auto fg = colorTable().at("foreground");
    return dark ? fg.dark : fg.light;
}

float baseSize(const std::string& name) {
    static const std::map<std::string, float> t = {
        {"subHeadingText", 18}, {"headingText", 24}, {"separatorThickness", 1}, {"inputBorder", 1},
        {"dialogRadius", 12},   {"modalBlur", 10},   {"inlineIcon", 20},
    };
    auto it = t.find(name);
    // An unknown size name answers 4, so a misspelt name shows up as a small size and not as an
    // error.
    return it == t.end() ? 4 : it->second;
}

// Otherwise 1 for dark and 0 for light. applyThemeBase sets it, and the overloads that follow the
// environment put it back to -1 so that the choice is made afresh.
int currentDark = -1;  // -1: not decided yet

// A six-digit name has no room for alpha, so a translucent colour is written out in full: the dark
// scroll bar handle becomes rgba(236,239,243,90).
QString css(const QColor& c) {
    if (c.alpha() == 255) return c.name(QColor::HexRgb);
    return QString("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// The family of the font file that the variable names, once the file is registered with the
// application. The fallback is returned when the variable is unset or empty, the path fails
// isLoadableFont, or Qt finds no family in the file.
std::string fontFamilyOf(const char* var, QString fallbackFamily) {
    const char* v = getenv(var);
    if (v && *v && isLoadableFont(v)) {
        int id = QFontDatabase::addApplicationFont(QString::fromStdString(v));
        QStringList fams = QFontDatabase::applicationFontFamilies(id);
        if (!fams.isEmpty()) return fams.first().toStdString();
    }
    return fallbackFamily.toStdString();
}

}  // namespace

// Lays one colour over another by the upper one's alpha and keeps the lower one's alpha, so the
// result is opaque over an opaque colour. Dark hover (red 143, alpha 82) over the dark background
// (red 21): a is 82/255, about 0.32, and red comes to 21 * 0.68 + 143 * 0.32, about 60.
QColor blend(const QColor& under, const QColor& over) {
    double a = over.alphaF();
    auto mix = [a](float u, float o) { return static_cast<float>(u * (1 - a) + o * a); };
    return QColor::fromRgbF(mix(under.redF(), over.redF()), mix(under.greenF(), over.greenF()),
                            mix(under.blueF(), over.blueF()), under.alphaF());
}

// The order is shared with themeIndexFromValue and themeValueAt: 0 follows the system, 1 is light,
// 2 is dark. Change all three together.
std::vector<std::string> themeLabels() { return {tr("跟随系统"), tr("浅色"), tr("深色")}; }

// Case and surrounding blanks do not matter, so " Dark " gives 2. Anything unknown, the empty
// string included, counts as following the system.
int themeIndexFromValue(const std::string& value) {
    std::string v = asciiLower(trimSpace(value));
    if (v == "light") return 1;
    if (v == "dark") return 2;
    return 0;
}

std::string themeValueAt(int index) {
    static const char* const values[] = {"auto", "light", "dark"};
    // An index out of range, such as the -1 of a list with no selection, falls back to "auto".
    return index >= 0 && index < 3 ? values[index] : values[0];
}

// A stored "dark" or "light" replaces whatever the variable held, while "auto" leaves it alone, so
// a variable set outside still counts then. It has to run before themeIsDark decides, as that
// reads the variable.
void applyThemeEnv() {
    std::string v = asciiLower(trimSpace(guiPref("gui_theme", "auto")));
    if (v == "dark" || v == "light") setenv(themeVariantVar, v.c_str(), 1);
}

void applyFontEnv() {
    // Nothing to probe here: fontconfig knows the fonts, and a variable the user set stays as it is.
}

// Judges by existence and by the ending, in any case of letters: "A.TTF" passes, a ".ttc"
// collection does not. The contents are not read, so fontFamilyOf still has to handle a file that
// Qt cannot load.
bool isLoadableFont(const std::string& path) {
    if (path.empty() || !fileExists(path)) return false;
    std::string low = asciiLower(path);
    return endsWith(low, ".ttf") || endsWith(low, ".otf");
}

// Whether the other styles lie beside a regular font file: "Foo-Regular.ttf" needs Foo-Bold.ttf,
// Foo-Italic.ttf and Foo-BoldItalic.ttf. A loadable path without "Regular" in it has no siblings
// to look for and passes.
bool fontHasThemeVariants(const std::string& path) {
    if (!isLoadableFont(path)) return false;
    if (path.find("Regular") == std::string::npos) return true;
    for (const char* v : {"Bold", "Italic", "BoldItalic"})
        if (!fileExists(replaceAll(path, "Regular", v))) return false;
    return true;
}

// With the variant given, the answer does not depend on currentDark, so the sheet and the palette
// can be built for either one.
QColor themeColor(const std::string& name, bool dark) {
    auto it = colorTable().find(name);
    if (it == colorTable().end()) return baseColor(name, dark);
    return dark ? it->second.dark : it->second.light;
}

QColor themeColor(const std::string& name) { return themeColor(name, themeIsDark()); }

float themeSize(const std::string& name) {
    auto it = sizeTable().find(name);
    return it == sizeTable().end() ? baseSize(name) : it->second;
}

QColor pickColor(const QColor& dark, const QColor& light, bool isDark) { return isDark ? dark : light; }

// Codes are compared exactly, capitals included; one that is not listed gets the neutral tone.
QColor verdictToneFor(const std::string& code, bool dark) {
    const shades* s = &neutralTone;
    if (code == "AC" || code == "OK") s = &successTone;
    else if (code == "WA" || code == "RE" || code == "TLE" || code == "MLE") s = &errorTone;
    else if (code == "MISSING") s = &warningTone;
    return pickColor(s->dark, s->light, dark);
}

// The dark variant's tones are the brighter ones, so text on them takes the near-black background
// colour; the light variant's deeper tones take white.
QColor verdictTextColorFor(bool dark) { return dark ? themeColor("background", true) : QColor(Qt::white); }

QColor scoreToneColor(int tone, bool dark) {
    switch (tone) {
        case 1: return pickColor(successTone.dark, successTone.light, dark);
        case 2: return pickColor(errorTone.dark, errorTone.light, dark);
        case 3: return pickColor(warningTone.dark, warningTone.light, dark);
        default: return themeColor("foreground", dark);
    }
}

// An applied variant wins, then a "dark" or "light" in the environment variable, then the palette.
// Without an application object there is no palette to ask, and the answer is light.
bool themeIsDark() {
    if (currentDark >= 0) return currentDark == 1;
    std::string v = asciiLower(trimSpace(getenv(themeVariantVar) ? getenv(themeVariantVar) : ""));
    if (v == "dark") return true;
    if (v == "light") return false;
    // Following the system: a dark window colour in the platform's own palette means a dark desktop.
    if (qApp) return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    return false;
}

// Builds the sheet as text, one rule a line. Where two matching rules weigh the same the later one
// wins, so the order of the rules below matters: states and exceptions follow what they override.
QString themeStyleSheet(bool dark) {
    auto c = [dark](const char* n) { return themeColor(n, dark); };
    QColor bg = c("background"), fg = c("foreground"), btn = c("button"), primary = c("primary");
    QColor hover = c("hover"), pressed = c("pressed"), sel = c("selection"), sep = c("separator");
    QColor white(255, 255, 255);
    QString s;
    auto rule = [&s](const QString& selector, const QString& body) { s += selector + " {" + body + "}\n"; };
    int radius = int(themeSize("inputRadius"));
    rule("QToolTip", QString("background:%1;color:%2;border:1px solid %3;padding:4px;")
                         .arg(css(c("menuBackground")), css(fg), css(sep)));
    // Buttons: one rule per importance, hover and pressed laid over the fill.
    // A pseudo-state added to every selector of a list.
    auto with = [](const QString& selectors, const QString& pseudo) {
        // A pseudo-state appended to the whole list would reach its last selector alone. Split
        // first, "QPushButton, QToolButton" with ":hover" becomes "QPushButton:hover,
        // QToolButton:hover".
        QStringList parts = selectors.split(',');
        for (QString& p : parts) p = p.trimmed() + pseudo;
        return parts.join(", ");
    };
    auto button = [&](const QString& selector, const QColor& fill, const QColor& text) {
        // A transparent button mixes its hover and pressed colours with the window background.
        // blend keeps the lower colour's alpha, so mixing them with the fill itself would give
        // alpha 0 and no visible change.
        QColor base = fill.alpha() == 0 ? bg : fill;
        rule(selector, QString("background:%1;color:%2;").arg(fill.alpha() == 0 ? "transparent" : css(fill), css(text)));
        rule(with(selector, ":hover"), QString("background:%1;").arg(css(blend(base, hover))));
        rule(with(selector, ":pressed"), QString("background:%1;").arg(css(blend(base, pressed))));
    };
    rule("QPushButton, QToolButton",
         QString("border:none;border-radius:%1px;padding:6px 12px;min-height:20px;").arg(radius));
    // Weighs the same as the shared rule above and must follow it for the smaller padding and
    // height to hold.
    rule("QToolButton", "padding:5px;min-height:0;");
    button("QPushButton, QToolButton", btn, fg);
    button("QPushButton[importance=\"high\"], QToolButton[importance=\"high\"]", primary, white);
    button("QPushButton[importance=\"low\"], QToolButton[importance=\"low\"]", QColor(0, 0, 0, 0), fg);
    button("QPushButton[importance=\"danger\"], QToolButton[importance=\"danger\"]", c("error"), white);
    button("QPushButton[importance=\"warning\"], QToolButton[importance=\"warning\"]", c("warning"), white);
    button("QPushButton[importance=\"success\"], QToolButton[importance=\"success\"]", c("success"), white);
    // An attribute and a pseudo-state weigh the same, so this has to come after the importance
    // rules; before them, a disabled primary button would keep its primary fill.
    rule("QPushButton:disabled, QToolButton:disabled",
         QString("background:%1;color:%2;").arg(css(c("disabledButton")), css(c("disabled"))));
    rule("QPushButton[align=\"leading\"]", "text-align:left;padding-left:10px;");
    // The style's own focus frames are faint or gone under these rules: focusRings draws the ring.
    rule("QPushButton:focus, QToolButton:focus, QCheckBox:focus, QRadioButton:focus, QTabBar:focus", "outline:none;");
    // Labels by importance.
    rule("QLabel[importance=\"low\"]", QString("color:%1;").arg(css(c("disabled"))));
    rule("QLabel[importance=\"high\"]", QString("color:%1;").arg(css(primary)));
    rule("QLabel[importance=\"danger\"]", QString("color:%1;").arg(css(c("error"))));
    rule("QLabel[importance=\"warning\"]", QString("color:%1;").arg(css(c("warning"))));
    rule("QLabel[importance=\"success\"]", QString("color:%1;").arg(css(c("success"))));
    // Entries.
    QString entry = "QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox, QDoubleSpinBox";
    // The first arg call fills %1 to %3 and the next two fill the lowest markers left, %4 and %5;
    // %2 stands twice, as the text colour with and without a selection. The selection is mixed
    // into a solid colour: in the dark variant red 35 under red 106 at alpha 61 gives about 52.
    rule(entry, QString("background:%1;color:%2;border:1px solid %3;border-radius:%4px;padding:5px 8px;"
                        "selection-background-color:%5;selection-color:%2;")
                    .arg(css(c("inputBackground")), css(fg), css(c("inputBorder")))
                    .arg(radius)
                    .arg(css(blend(c("inputBackground"), sel))));
    // The focused border is as wide as the plain one, so the text does not shift when the focus
    // moves.
    rule("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus, QSpinBox:focus, "
         "QDoubleSpinBox:focus",
         QString("border:1px solid %1;").arg(css(c("focus"))));
    // Placed after the focus rule, which weighs the same, so an invalid entry keeps its error
    // colour while it is being typed in.
    rule("QLineEdit[invalid=\"true\"]", QString("border:1px solid %1;").arg(css(c("error"))));
    rule("QLineEdit:disabled, QComboBox:disabled", QString("color:%1;").arg(css(c("disabled"))));
    rule("QComboBox::drop-down", "border:none;width:22px;");
    // The arrow is an image with its colour drawn in, hence one resource per variant; the close
    // button of the tabs is done the same way.
    rule("QComboBox::down-arrow", "image:url(:/mrw/icons/" + QString(dark ? "chevron-dark" : "chevron-light") +
                                      ".svg);width:12px;height:12px;");
    rule("QComboBox QAbstractItemView, QMenu",
         QString("background:%1;color:%2;border:1px solid %3;selection-background-color:%4;"
                 "selection-color:%2;outline:0;padding:4px;")
             .arg(css(c("menuBackground")), css(fg), css(sep), css(blend(c("menuBackground"), sel))));
    rule("QMenu::item", "padding:5px 18px;border-radius:6px;");
    rule("QMenu::item:selected", QString("background:%1;").arg(css(blend(c("menuBackground"), hover))));
    // Document tabs.
    rule("QTabWidget::pane", QString("border:none;border-top:1px solid %1;top:-1px;").arg(css(sep)));
    rule("QTabBar", "qproperty-drawBase:0;");
    rule("QTabBar::close-button", "image:url(:/mrw/icons/" + QString(dark ? "close-dark" : "close-light") +
                                      ".svg);subcontrol-position:right;margin:2px;border-radius:4px;");
    rule("QTabBar::close-button:hover", QString("background:%1;").arg(css(blend(bg, hover))));
    rule("QTabBar::tab", QString("background:transparent;color:%1;padding:7px 14px;border:none;"
                                 "border-bottom:2px solid transparent;margin-right:2px;")
                             .arg(css(c("placeholder"))));
    rule("QTabBar::tab:selected", QString("color:%1;border-bottom:2px solid %2;").arg(css(fg), css(primary)));
    // Half of hover's alpha (41 in the dark variant, 37 in the light) gives a fainter wash than on
    // buttons. Leaving out the selected tab keeps its own look under the mouse.
    rule("QTabBar::tab:hover:!selected",
         QString("color:%1;background:%2;border-top-left-radius:6px;border-top-right-radius:6px;")
             .arg(css(fg), css(blend(bg, QColor(hover.red(), hover.green(), hover.blue(), hover.alpha() / 2)))));
    // Scroll containers and bars.
    rule("QScrollArea", "background:transparent;border:none;");
    rule("QScrollArea > QWidget > QWidget#scrollContent", "background:transparent;");
    int bar = int(themeSize("scrollBar"));
    QColor handle = baseColor("scrollBar", dark);
    rule("QScrollBar:vertical", QString("background:transparent;width:%1px;margin:0;").arg(bar));
    rule("QScrollBar:horizontal", QString("background:transparent;height:%1px;margin:0;").arg(bar));
    // The bar is 9 pixels wide and the margin of 1 on each side leaves 7 for the handle. Its
    // radius, 9 / 2 - 1 = 3 in whole numbers, stays within half of that.
    rule("QScrollBar::handle:vertical", QString("background:%1;border-radius:%2px;min-height:28px;margin:1px;")
                                            .arg(css(handle))
                                            .arg(bar / 2 - 1));
    rule("QScrollBar::handle:horizontal", QString("background:%1;border-radius:%2px;min-width:28px;margin:1px;")
                                              .arg(css(handle))
                                              .arg(bar / 2 - 1));
    rule("QScrollBar::handle:hover", QString("background:%1;").arg(css(c("placeholder"))));
    rule("QScrollBar::add-line, QScrollBar::sub-line", "width:0;height:0;border:none;background:none;");
    rule("QScrollBar::add-page, QScrollBar::sub-page", "background:none;");
    // Trees and lists.
    // Item focus frames are off (the selection shows the current row); a view that the keyboard focused gets
    // the entries' border (focusRings marks focus that a click gave).
    rule("QTreeView, QListView, QTableView",
         QString("background:transparent;border:1px solid transparent;border-radius:%1px;outline:0;").arg(radius));
    // The attribute is the property that focusRings sets on a view, and its name must match
    // byPointer there. A view that has not had the focus yet carries no such property and does not
    // match.
    rule("QTreeView:focus[mrwFocusByPointer=\"false\"], QListView:focus[mrwFocusByPointer=\"false\"], "
         "QTableView:focus[mrwFocusByPointer=\"false\"]",
         QString("border-color:%1;").arg(css(c("focus"))));
    rule("QTreeView::item, QListView::item", QString("border-radius:%1px;").arg(int(themeSize("selectionRadius"))));
    rule("QTreeView::item:hover, QListView::item:hover", QString("background:%1;").arg(css(blend(bg, QColor(hover.red(), hover.green(), hover.blue(), hover.alpha() / 2)))));
    // Follows the hover rule so that a selected row under the mouse still shows as selected.
    rule("QTreeView::item:selected, QListView::item:selected", QString("background:%1;").arg(css(blend(bg, sel))));
    // The library's rows: here rather than in a sheet of the tree's own, which each new tree would parse and
    // cascade again.
    rule("QTreeView#libraryTree::item", "padding:3px 0;");
    // Separators and the split handle.
    rule("QFrame[mrwSeparator=\"true\"]", QString("background:%1;border:none;").arg(css(sep)));
    rule("QSplitter::handle", QString("background:%1;").arg(css(sep)));
    // Room for the focus ring around the box and its text.
    rule("QCheckBox, QRadioButton", "spacing:8px;padding:3px 5px;");
    rule("QFrame#sheetCard", QString("background:%1;border-radius:%2px;")
                                 .arg(css(c("overlayBackground")))
                                 .arg(int(baseSize("dialogRadius"))));
    return s;
}

namespace {

// The keyboard focus of buttons, check boxes and tab bars, which the style sheet leaves unmarked: a ring
// in the focus colour drawn over the widget once it has painted itself, with a gap in the background
// colour inside it on a filled button (a primary button is filled with the focus colour itself). Focus
// that a click gave draws none.
class focusRings : public QObject {
public:
    // The object name is how applyThemeBase finds out that the filter is already installed.
    explicit focusRings(QObject* parent) : QObject(parent) { setObjectName("mrwFocusRings"); }

protected:
    // Installed on the application, so it sees the events of all its objects and must turn away
    // the unwanted ones early. FocusIn records how the focus came; Paint lets the widget draw
    // itself and then adds the ring. Returning false passes the event on.
    bool eventFilter(QObject* obj, QEvent* e) override {
        if ((e->type() != QEvent::Paint && e->type() != QEvent::FocusIn) || !obj->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(obj);
        bool view = qobject_cast<QAbstractItemView*>(w) != nullptr;
        if (!view && !qobject_cast<QAbstractButton*>(w) && !qobject_cast<QTabBar*>(w)) return false;
        if (e->type() == QEvent::FocusIn) {
            bool pointer = static_cast<QFocusEvent*>(e)->reason() == Qt::MouseFocusReason;
            // A property not yet set is an invalid QVariant, which differs from false as well. So
            // the first keyboard focus also writes the mark, which the sheet's selector for views
            // needs to find.
            if (w->property(byPointer) != QVariant(pointer)) {
                w->setProperty(byPointer, pointer);
                // The style sheet's border of a view follows the mark once the view is polished again.
                if (view) {
                    w->style()->unpolish(w);
                    w->style()->polish(w);
                }
            }
            return false;
        }
        if (view) return false;
        // The event sent below comes through this filter again. The first test lets that second
        // pass reach the widget; without it the filter would call itself without end.
        if (w == painting || !w->hasFocus() || w->property(byPointer).toBool()) return false;
        painting = w;
        // The widget paints first, so the ring lies on top. The true returned afterwards ends the
        // original delivery, which would otherwise paint the widget again over the ring.
        QCoreApplication::sendEvent(w, e);
        painting = nullptr;
        drawRing(w);
        return true;
    }

private:
    static constexpr const char* byPointer = "mrwFocusByPointer";

    static void drawRing(QWidget* w) {
        QRectF area = w->rect();
        double radius = themeSize("inputRadius");
        bool filled = false;
        if (auto* bar = qobject_cast<QTabBar*>(w)) {
            // A tab bar with no current tab has nothing to ring.
            if (bar->currentIndex() < 0) return;
            area = bar->tabRect(bar->currentIndex());
            radius = 6;
        } else if (qobject_cast<QPushButton*>(w) || qobject_cast<QToolButton*>(w)) {
            // A button without the property reads as an empty string and counts as filled,
            // matching the sheet, where "low" is the importance with a transparent fill.
            filled = w->property("importance").toString() != "low";
        } else {
            radius = 6;
        }
        QPainter p(w);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(themeColor("focus"), 2));
        // The pen is 2 wide and centred on a path 1 pixel inside the edge, so the ring covers the
        // outer 2 pixels. The corner radius shrinks by the same inset, from 8 to 7, to stay
        // parallel to the button's own.
        p.drawRoundedRect(area.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
        if (!filled) return;
        p.setPen(QPen(themeColor("background"), 1));
        p.drawRoundedRect(area.adjusted(2.5, 2.5, -2.5, -2.5), radius - 2.5, radius - 2.5);
    }

    // The widget whose paint event is being sent a second time, null otherwise. It is compared,
    // not used to reach the widget.
    QWidget* painting = nullptr;
};

}  // namespace

namespace {

// Fusion outlines a check box in a shade of the window colour, which all but vanishes on the dark
// window: the box gets the theme's own border, a keyboard-focused one keeps Fusion's focus outline.
class mrwStyle : public QProxyStyle {
public:
    mrwStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        // Fusion draws the box and its state first; the border then goes over Fusion's outline.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element != PE_IndicatorCheckBox) return;
        if ((option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange)) return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->translate(0.5, 0.5);  // Fusion's own geometry: the line on whole pixels
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(themeColor("checkBorder"), 1));
        // One less in width and height, because the line runs through pixel centres: on a box 14
        // wide the lines lie at 0.5 and 13.5, inside its first and last pixels.
        painter->drawRect(QRectF(option->rect).adjusted(0, 0, -1, -1));
        painter->restore();
    }
};

// Whether a font family of that name is installed, asked of fontconfig: QFontDatabase::hasFamily also
// resolves aliases through a full fontconfig match, and even the toolkit's plain list has it read every
// font first, which fontListFiller leaves to a thread of its own at the window's start.
bool installedFamily(const QString& name) { return platform::fontFamilyInstalled(name.toStdString()); }

// Fusion, the palette and the fonts of a variant.
void applyThemeBase(QApplication& app, bool dark) {
    // Set before anything else, as themeIsDark and the themeColor overload without a variant
    // answer from it, the style's check box border among them.
    currentDark = dark ? 1 : 0;
    // The theme can be applied many times in a run, and a second filter would draw the rings
    // twice. The application is its parent and deletes it.
    if (!app.findChild<QObject*>("mrwFocusRings", Qt::FindDirectChildrenOnly))
        app.installEventFilter(new focusRings(&app));
    // The application takes ownership of the style and deletes the one it owned before.
    app.setStyle(new mrwStyle);
    auto c = [dark](const char* n) { return themeColor(n, dark); };
    QPalette p;
    QColor bg = c("background"), fg = c("foreground");
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, bg);
        p.setColor(group, QPalette::WindowText, fg);
        p.setColor(group, QPalette::Base, c("inputBackground"));
        p.setColor(group, QPalette::AlternateBase, blend(bg, c("separator")));
        p.setColor(group, QPalette::Text, fg);
        p.setColor(group, QPalette::PlaceholderText, c("placeholder"));
        p.setColor(group, QPalette::Button, c("button"));
        p.setColor(group, QPalette::ButtonText, fg);
        p.setColor(group, QPalette::BrightText, c("error"));
        p.setColor(group, QPalette::Highlight, blend(c("inputBackground"), c("selection")));
        p.setColor(group, QPalette::HighlightedText, fg);
        p.setColor(group, QPalette::Link, c("primary"));
        p.setColor(group, QPalette::LinkVisited, c("primary"));
        p.setColor(group, QPalette::ToolTipBase, c("menuBackground"));
        p.setColor(group, QPalette::ToolTipText, fg);
        p.setColor(group, QPalette::Light, blend(bg, c("inputBorder")));
        p.setColor(group, QPalette::Midlight, c("inputBorder"));
        p.setColor(group, QPalette::Mid, c("separator"));
        p.setColor(group, QPalette::Dark, c("separator"));
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 90));
    }
    // Runs after the loop, which gave the disabled group the same colours as the others; the roles
    // changed here are the ones where being disabled shows.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, c("disabled"));
    p.setColor(QPalette::Disabled, QPalette::Button, c("disabledButton"));
    app.setPalette(p);

    QString cjk = installedFamily("Noto Sans CJK SC") ? "Noto Sans CJK SC" : QApplication::font().family();
    // A font file named by the variable goes before the installed family. monoFont chooses in the
    // same way with its own variable.
    QFont f(QString::fromStdString(fontFamilyOf(fontVar, cjk)));
    f.setPixelSize(int(themeSize("text")));
    app.setFont(f);
}

}  // namespace

void applyMrwStyleSheet(QApplication& app) { app.setStyleSheet(themeStyleSheet(themeIsDark())); }

void applyMrwTheme(QApplication& app, bool dark) {
    // The base must come first: the sheet is built for whatever themeIsDark answers, and that is
    // this variant only once currentDark is set.
    applyThemeBase(app, dark);
    applyMrwStyleSheet(app);
}

void applyMrwThemeWithoutSheet(QApplication& app, bool dark) {
    // A sheet left from before holds its variant's colours and would hide the new palette.
    // applyMrwStyleSheet can add the new one later. An empty sheet is left alone, which spares
    // setting it again.
    if (!app.styleSheet().isEmpty()) app.setStyleSheet(QString());
    applyThemeBase(app, dark);
}

void applyMrwTheme(QApplication& app) {
    // Forgets the applied variant, so that themeIsDark looks at the variable and the palette again
    // instead of repeating its last answer.
    currentDark = -1;
    applyMrwTheme(app, themeIsDark());
}

void applyMrwThemeWithoutSheet(QApplication& app) {
    currentDark = -1;
    applyMrwThemeWithoutSheet(app, themeIsDark());
}

// Asking for the families makes Qt build its font list; the returned names are dropped, as the
// filled list is the point.
fontListFiller::fontListFiller() : worker([] { QFontDatabase::families(); }) {}

// A std::thread destroyed while joinable ends the program, so this waits, if need be, until the
// font list is read.
fontListFiller::~fontListFiller() { worker.join(); }

// Starts from the application's font, so the family is the theme's once a theme has been applied.
// A fraction of a pixel is cut off: 13.5 becomes 13.
QFont themeFont(float pixelSize, bool bold) {
    QFont f = QApplication::font();
    f.setPixelSize(int(pixelSize));
    f.setBold(bold);
    return f;
}

QFont monoFont() {
    QString fallback = installedFamily("Noto Sans Mono CJK SC")
                           ? QString("Noto Sans Mono CJK SC")
                           : QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    QFont f(QString::fromStdString(fontFamilyOf(monoFontVar, fallback)));
    f.setStyleHint(QFont::Monospace);
    // One pixel less than the interface text: 14 - 1 = 13.
    f.setPixelSize(int(themeSize("text")) - 1);
    return f;
}

namespace {

// A drawing made once, by the start drawer's thread or by the GUI thread, whichever comes to it first.
class aheadDrawing {
public:
    explicit aheadDrawing(std::function<QImage()> fn) : draw(std::move(fn)) {}

    // On the drawer's thread: drawn unless the GUI thread has begun it.
    void drawHere() {
        {
            std::lock_guard hold(lock);
            if (state != queued) return;
            state = drawing;
        }
        // Drawn with the lock released, so that the GUI thread can look at the state meanwhile and
        // wait on the condition instead.
        finish(draw());
    }

    // On the GUI thread: the image, drawn here when the drawer has not begun it.
    QImage take() {
        std::unique_lock hold(lock);
        if (state == queued) {
            state = drawing;
            // finish locks the same mutex, which is not recursive: holding it here would block
            // this thread on itself.
            hold.unlock();
            QImage done = draw();
            finish(done);
            return done;
        }
        // Returns at once when the image is ready and sleeps while the worker draws. The condition
        // is tested again on each wake, so a spurious one does no harm.
        ready.wait(hold, [this] { return state == drawn; });
        return image;
    }

private:
    // Image and state change under one lock, so a thread that sees drawn also sees the finished
    // image.
    void finish(QImage done) {
        std::lock_guard hold(lock);
        image = std::move(done);
        state = drawn;
        ready.notify_all();
    }

    std::function<QImage()> draw;
    std::mutex lock;
    std::condition_variable ready;
    enum { queued, drawing, drawn } state = queued;
    QImage image;
};

}  // namespace

// Hands drawings from the GUI thread to the worker. The pointers are shared, since an icon engine
// or the logo map keeps the same drawing to take its image later. closed and waiting are read and
// written under the lock once the worker runs.
struct startDrawer::queue {
    std::mutex lock;
    std::condition_variable more;
    std::deque<std::shared_ptr<aheadDrawing>> waiting;
    bool closed = false;

    void add(std::shared_ptr<aheadDrawing> d) {
        {
            std::lock_guard hold(lock);
            waiting.push_back(std::move(d));
        }
        more.notify_one();
    }
};

namespace {

// The drawer that takes drawings now; touched on the GUI thread only.
startDrawer::queue* runningDrawer = nullptr;

// An SVG drawn at a size in device pixels; also run off the GUI thread, so it draws into an image.
QImage drawSvg(QSvgRenderer& r, int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds whatever was in its memory, so it is cleared before an SVG that may not
    // cover it is drawn.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    r.render(&painter);
    painter.end();
    return image;
}

QImage drawSvg(const QByteArray& svg, int w, int h) {
    // A renderer of its own for each call, so the worker and the GUI thread do not share one.
    QSvgRenderer r(svg);
    return drawSvg(r, w, h);
}

// An icon drawn from its SVG text at the size asked for, when it is first asked for (or ahead of its first
// paint, by the start drawer): most icons are only ever shown at one size, and the window's first paint
// waits for every icon its widgets set.
class svgIconEngine : public QIconEngine {
public:
    svgIconEngine(QByteArray normal, QByteArray disabled, QList<int> sizes)
        : normalSvg(std::move(normal)), disabledSvg(std::move(disabled)), sizeList(std::move(sizes)) {}

    // Looks in the finished pixmaps, then among the drawings given to the worker, and draws on the
    // spot if neither has it. Sizes are in device pixels.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QSize s = actualSize(size, mode, state);
        if (s.isEmpty()) return {};
        // Without a disabled drawing of its own the style makes one from the normal one.
        bool off = mode == QIcon::Disabled && !disabledSvg.isEmpty();
        quint64 key = keyOf(s, off);
        QPixmap pm = rendered.value(key);
        if (pm.isNull()) {
            if (auto it = ahead.find(key); it != ahead.end()) {
                pm = QPixmap::fromImage(it->second->take());
                // The result moves on to rendered, which is searched first. Ahead holds normal
                // drawings alone, whose keys end in a 0 bit, so a disabled request does not match
                // one.
                ahead.erase(it);
            } else {
                pm = QPixmap::fromImage(drawSvg(off ? disabledSvg : normalSvg, s.width(), s.height()));
            }
            rendered.insert(key, pm);
        }
        // Active and Selected look as the style makes them from the normal one, as for added pixmaps.
        if (mode != QIcon::Normal && !off) {
            // Made again on each request and not kept, so it follows the palette and style of the
            // moment. When the style makes nothing, the normal pixmap serves.
            QStyleOption opt(0);
            opt.palette = QGuiApplication::palette();
            QPixmap generated = QApplication::style()->generatedIconPixmap(mode, pm, &opt);
            if (!generated.isNull()) return generated;
        }
        return pm;
    }

    // The normal drawing at that size in device pixels, handed to the drawer.
    void drawAhead(QSize size, startDrawer::queue& drawer) {
        QSize s = actualSize(size, QIcon::Normal, QIcon::Off);
        quint64 key = keyOf(s, false);
        // Skips a size of nothing, one already drawn and one already waiting, so asking for the
        // same icon several times queues it once.
        if (s.isEmpty() || rendered.contains(key) || ahead.count(key)) return;
        auto d = std::make_shared<aheadDrawing>(
            [svg = normalSvg, s] { return drawSvg(svg, s.width(), s.height()); });
        ahead[key] = d;
        drawer.add(std::move(d));
    }

    // Never drawn larger than the largest listed size, as an icon of those pixmaps was.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        // Takes the last entry as the largest, so the list must be in rising order. With 64 at the
        // end, 100 by 30 becomes 64 by 30 and 20 by 20 stays. An empty list gives 0, and then
        // pixmap returns a null one.
        int most = sizeList.isEmpty() ? 0 : sizeList.last();
        return QSize(std::min(size.width(), most), std::min(size.height(), most)).boundedTo(size);
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State) override {
        QList<QSize> out;
        // Lists sizes only for the modes that have a drawing of their own: normal, and disabled
        // when its SVG was given.
        if (mode != QIcon::Normal && (mode != QIcon::Disabled || disabledSvg.isEmpty())) return out;
        for (int s : sizeList) out.push_back(QSize(s, s));
        return out;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        // Asks for device pixels and draws them into the logical rectangle: 20 wide at a ratio of
        // 2 asks for 40, which keeps the icon sharp. Past the largest size the pixmap is stretched
        // to fill the rectangle.
        QPixmap pm = pixmap((QSizeF(rect.size()) * dpr).toSize(), mode, state);
        painter->drawPixmap(rect, pm);
    }

    // The copy shares the pending drawings through their pointers. Both engines may take the same
    // one, as taking leaves the image in place.
    QIconEngine* clone() const override { return new svgIconEngine(*this); }

private:
    static quint64 keyOf(QSize s, bool off) {
        // The lowest bit tells disabled from normal, the next 32 hold the height and the rest the
        // width. For 16 by 16 the part below the width is 32 when normal and 33 when disabled.
        return (quint64(quint32(s.width())) << 33) | (quint64(quint32(s.height())) << 1) | (off ? 1 : 0);
    }

    QByteArray normalSvg, disabledSvg;
    QList<int> sizeList;
    QHash<quint64, QPixmap> rendered;
    std::map<quint64, std::shared_ptr<aheadDrawing>> ahead;
};

struct themeIconEntry {
    QIcon icon;
    svgIconEngine* engine = nullptr;  // owned by the icon, which the cache keeps
};

// Theme icons by name and colour: each is made once.
themeIconEntry themeIconFor(const QString& name, const QColor& color) {
    static QHash<QString, themeIconEntry> cache;
    QString key = name + "|" + color.name(QColor::HexArgb);
    if (auto it = cache.find(key); it != cache.end()) return *it;
    QByteArray svg = svgText(name);
    themeIconEntry entry;
    if (!svg.isEmpty()) {
        QByteArray normal = svg, disabled = svg;
        // The SVGs name their colour as currentColor, and it is replaced in the text before
        // anything is rendered; the disabled drawing differs by this colour alone.
        normal.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
        disabled.replace("currentColor", themeColor("disabled").name(QColor::HexRgb).toLatin1());
        entry.engine = new svgIconEngine(normal, disabled, {16, 18, 20, 24, 32, 36, 40, 48, 64});
        entry.icon = QIcon(entry.engine);
    }
    // A name without a resource is kept too, with a null icon and no engine, so the resource is
    // not looked up again. Users of engine must test it for null.
    cache.insert(key, entry);
    return entry;
}

}  // namespace

// Empty when there is no such resource; themeIconFor and appIcon turn that into a null icon.
QByteArray svgText(const QString& name) {
    QFile f(":/mrw/icons/" + name + ".svg");
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QIcon themeIcon(const QString& name, const QColor& color) { return themeIconFor(name, color).icon; }

QIcon themeIcon(const QString& name) { return themeIcon(name, themeColor("foreground")); }

QIcon themeIconAhead(const QString& name, const QColor& color, QSize size) {
    themeIconEntry entry = themeIconFor(name, color);
    qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    // The size is scaled as paint scales it, so that the key matches: 20 at a ratio of 1.5 is
    // queued as 30. If another size is painted, it is drawn then. Without a running drawer this is
    // the same as themeIcon.
    if (runningDrawer && entry.engine) entry.engine->drawAhead((QSizeF(size) * dpr).toSize(), *runningDrawer);
    return entry.icon;
}

QIcon appIcon() {
    static QIcon icon = [] {
        QByteArray svg = svgText("marrow");
        // No disabled drawing is given, so the style derives one from the normal drawing.
        return svg.isEmpty() ? QIcon() : QIcon(new svgIconEngine(svg, {}, {16, 24, 32, 48, 64, 128, 256}));
    }();
    return icon;
}

namespace {

// The logo at a size in device-independent pixels; also run off the GUI thread, so it draws into an image.
QImage drawLogo(const QByteArray& svg, int w, int h, qreal dpr) {
    QSvgRenderer r(svg);
    // The largest size of the logo's own proportions that fits: a drawing of 200 by 50 asked for
    // at 100 by 100 gives 100 by 25, and at a ratio of 2 an image of 200 by 50 pixels. Setting the
    // ratio on that image makes it show at 100 by 25 again.
    QSize size = r.defaultSize().scaled(w, h, Qt::KeepAspectRatio);
    QImage image = drawSvg(r, int(size.width() * dpr), int(size.height() * dpr));
    image.setDevicePixelRatio(dpr);
    return image;
}

using logoKey = std::tuple<int, int, qreal>;

// Logos given to a start drawer, drawn or not yet; touched on the GUI thread only.
std::map<logoKey, std::shared_ptr<aheadDrawing>>& logosAhead() {
    static std::map<logoKey, std::shared_ptr<aheadDrawing>> d;
    return d;
}

}  // namespace

startDrawer::startDrawer(std::vector<std::pair<int, int>> logoSizes, double dpr) : jobs(std::make_unique<queue>()) {
    // The resource is read once, here, and the drawings share its bytes.
    QByteArray logo = svgText("logo");
    for (auto [w, h] : logoSizes) {
        // A drawing already stored under this key is replaced by the new one.
        auto& d = logosAhead()[{w, h, dpr}];
        d = std::make_shared<aheadDrawing>([logo, w, h, dpr] { return drawLogo(logo, w, h, dpr); });
        jobs->add(d);
    }
    // From here on themeIconAhead sends its drawings to this queue.
    runningDrawer = jobs.get();
    // The thread holds a plain pointer to the queue. It stays valid because the destructor joins
    // the thread before jobs is released.
    worker = std::thread([q = jobs.get()] {
        for (;;) {
            std::shared_ptr<aheadDrawing> d;
            {
                std::unique_lock hold(q->lock);
                q->more.wait(hold, [q] { return q->closed || !q->waiting.empty(); });
                // Tested before the queue, so closing ends the thread even with drawings left.
                if (q->closed) return;
                d = std::move(q->waiting.front());
                q->waiting.pop_front();
            }
            // Outside the lock, so the GUI thread can add more while this one is drawn.
            d->drawHere();
        }
    });
}

startDrawer::~startDrawer() {
    // A drawer made later may have taken the place, and it must stay registered.
    if (runningDrawer == jobs.get()) runningDrawer = nullptr;
    {
        std::lock_guard hold(jobs->lock);
        // Set under the lock, so the worker cannot test it, miss the change and then sleep through
        // the notification.
        jobs->closed = true;
        // Dropped drawings are still queued in their own state, so whoever takes one later draws
        // it on the GUI thread instead of waiting for a worker that is gone.
        jobs->waiting.clear();
    }
    jobs->more.notify_all();
    // Waits for the drawing in progress, which then ends as drawn and not half done, so a later
    // take does not hang.
    if (worker.joinable()) worker.join();
}

QPixmap logoPixmap(int w, int h) {
    qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    // The entry stays in the map, so later calls for the same size reuse its image. A size that
    // was not prepared is drawn anew on each call.
    if (auto it = logosAhead().find({w, h, dpr}); it != logosAhead().end())
        return QPixmap::fromImage(it->second->take());
    return QPixmap::fromImage(drawLogo(svgText("logo"), w, h, dpr));
}

}  // namespace mrw
