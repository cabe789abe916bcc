#pragma once
// The window's own theme: fixed sizes and a dark and a light palette over Fusion, the verdict colours,
// and the bundled icons drawn in the current palette.
#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QSize>
#include <QString>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QApplication;
class QWidget;

namespace mrw {

// The toolkit's variables, read when the window starts: the theme variant ("dark" or "light") and
// font files for text and for monospace text.
extern const char* const themeVariantVar;
extern const char* const fontVar;
extern const char* const monoFontVar;

// gui_theme values in index order: "auto", "light", "dark".
std::vector<std::string> themeLabels();
int themeIndexFromValue(const std::string& value);
std::string themeValueAt(int index);

// Sets the variant variable from gui_theme ("dark" or "light"; anything else leaves it alone).
void applyThemeEnv();
// Leaves set font variables alone; the families come from fontconfig (Noto Sans CJK, else the default
// sans) unless a variable names a loadable font file.
void applyFontEnv();
bool isLoadableFont(const std::string& path);
bool fontHasThemeVariants(const std::string& path);

// The colour of a theme name for a variant; names outside the table fall back to the base palette.
QColor themeColor(const std::string& name, bool dark);
// The current variant's colour.
QColor themeColor(const std::string& name);
// A theme size in device-independent units; names outside the table give the base's value.
float themeSize(const std::string& name);
QColor pickColor(const QColor& dark, const QColor& light, bool isDark);
// over laid on under with over's alpha; opaque where under is.
QColor blend(const QColor& under, const QColor& over);

// The status colour of a verdict: success, error, warning or neutral.
QColor verdictToneFor(const std::string& code, bool dark);
// The text colour on a verdict's colour: white on the deep light-variant tones, the dark window
// colour on the bright dark-variant ones (white on those stays below a readable contrast).
QColor verdictTextColorFor(bool dark);
// Tone 1 success, 2 error, 3 warning, else the theme's foreground.
QColor scoreToneColor(int tone, bool dark);

// The variant the window draws with: the variant variable when it says "dark" or "light", else the
// system palette's lightness.
bool themeIsDark();
// Fusion, the palette, the style sheet and the fonts of a variant, applied to the whole application.
void applyMrwTheme(QApplication& app, bool dark);
void applyMrwTheme(QApplication& app);
// The same in two steps, for a window built in between: the style sheet set on a finished window matches
// each widget against its rules once, where widgets put together under it are matched again each time a
// part is added to its parent. The first step takes away a sheet set before; the second sets the sheet of
// the variant the first chose.
void applyMrwThemeWithoutSheet(QApplication& app, bool dark);
void applyMrwThemeWithoutSheet(QApplication& app);
void applyMrwStyleSheet(QApplication& app);
QString themeStyleSheet(bool dark);

// The toolkit's list of installed fonts, filled on a thread of its own while a window is put together
// (its font functions are thread-safe): the window's first text, which needs the list, finds it filled or
// waits for it. The destructor waits too.
class fontListFiller {
public:
    fontListFiller();
    ~fontListFiller();
    fontListFiller(const fontListFiller&) = delete;
    fontListFiller& operator=(const fontListFiller&) = delete;

private:
    std::thread worker;
};

// A bundled icon drawn in the current foreground colour (or the given one), disabled state included.
QIcon themeIcon(const QString& name);
QIcon themeIcon(const QString& name, const QColor& color);
// The text of a bundled icon's SVG file; empty when there is none.
QByteArray svgText(const QString& name);
// The application's icon and logo.
QIcon appIcon();
QPixmap logoPixmap(int w, int h);

// Draws on a thread of its own, while the window's start builds the rest, what its first paint shows: the
// logo for logoPixmap at those sizes (device-independent pixels, at that device pixel ratio), and each
// theme icon asked for through themeIconAhead while the drawer lives. A drawing the GUI thread needs before
// the thread came to it, the GUI thread makes itself; one under way, it waits for. One at a time, made
// after the application object; the destructor waits for the drawing under way and leaves the rest to the
// GUI thread.
class startDrawer {
public:
    startDrawer(std::vector<std::pair<int, int>> logoSizes, double dpr);
    ~startDrawer();
    startDrawer(const startDrawer&) = delete;
    startDrawer& operator=(const startDrawer&) = delete;

    struct queue;

private:
    std::unique_ptr<queue> jobs;
    std::thread worker;
};

// themeIcon, and while a start drawer runs, drawn by it at that size (device-independent pixels) for the
// icon's first paint.
QIcon themeIconAhead(const QString& name, const QColor& color, QSize size);

// Font pixel sizes of the theme.
QFont themeFont(float pixelSize, bool bold = false);
QFont monoFont();

}  // namespace mrw
