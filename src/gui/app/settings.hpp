#pragma once
// The settings sheet, the per-project remote sheet, and the about and environment dialogs.
#include <QPointer>
#include <string>

#include "gui/kit/frame.hpp"

class QLineEdit;
class QWidget;

namespace mrw {

struct guiApp;

// One row of the settings sheet's remote list. A stored token is never put into it.
struct remoteRow {
    std::string origName;  // the configured remote's name; empty for a row added in the sheet
    QPointer<QLineEdit> nameE;
    QPointer<QLineEdit> baseE;
    QPointer<QLineEdit> tokE;
    bool removed = false;
    QPointer<QWidget> row;
};

void settingsDialog(guiApp& g);
void aboutDialog(guiApp& g);
void diagnosticsDialog(guiApp& g);
// The environment report as one text.
std::string diagnosticsText();

}  // namespace mrw
