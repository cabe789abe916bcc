#pragma once
// In-window modal sheets: a card over a blurred, shaded copy of the window's content. A sheet closes
// before its confirm or dismiss action runs; its widgets are deleted only after the action returned.
#include <QRect>
#include <QSize>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace mrw {

struct guiApp;

struct sheetOptions {
    std::string Title;
    std::string Confirm;  // empty: "保存"
    std::string Dismiss;  // empty: "取消"
    QWidget* Content = nullptr;
    double WidthRatio = 0;  // 0 or less: 0.62
    double HeightRatio = 0;  // 0 or less: 0.82
    float MinWidth = 0;      // 0 or less: 600
    float MaxWidth = 0;      // 0 or less: 1000
    float MinHeight = 0;     // 0 or less: 560
    float MaxHeight = 0;     // 0 or less: 900
    bool HideDismiss = false;
    bool ReturnConfirms = false;  // Return in a one-line entry of the content confirms (forms)
    std::function<void()> OnConfirm;
    std::function<void()> OnDismiss;
};

// The card's placement with the defaults applied.
struct sheetLayout {
    double widthRatio;
    float minWidth, maxWidth;
    double heightRatio;
    float minHeight, maxHeight;
};
sheetLayout newSheetLayout(const sheetOptions& o);
// The card's rectangle in a content area of the given size: centred, within the bounds and the area.
QRect placeSheetCard(const sheetLayout& l, QSize area);
QSize sheetMinimumSize(const sheetLayout& l);

// The fixed option sets (sizes only).
sheetOptions formSheetOptions();
sheetOptions wideSheetOptions();
sheetOptions settingsSheetOptions();
sheetOptions batchProgressSheetOptions();

// Opens a sheet; an open one is closed first without its dismiss action. Nothing without a window or
// content.
void showSheet(guiApp& g, sheetOptions o);
// Closes the open sheet without running any of its actions.
void closeSheet(guiApp& g);
// Closes the open sheet without its actions and hands back its options, its content kept alive and
// detached, so a form opened over it can bring it back with showSheet.
std::optional<sheetOptions> takeOpenSheet(guiApp& g);

// A sheet of one of the fixed sizes: its texts (empty ones as in sheetOptions), content and confirm action.
template <class Action>
struct sheetDialogOf {
    std::string Title{};
    std::string Confirm{};
    std::string Dismiss{};
    QWidget* Content = nullptr;
    std::function<Action> OnConfirm{};
};
using sheetDialog = sheetDialogOf<void()>;

void showFormDialog(guiApp& g, sheetDialog d);
// A form sheet whose confirm button calls OnConfirm with true.
void showFormConfirm(guiApp& g, sheetDialogOf<void(bool)> d);
void showWideDialog(guiApp& g, sheetDialog d);

}  // namespace mrw
