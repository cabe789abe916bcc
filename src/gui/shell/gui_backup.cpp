/*
 * The backup dialog calls return at once, and the button builder gives an empty, parentless
 * widget.
 */
#include "gui/shell/gui_backup.hpp"

#include <QWidget>

namespace mrw {

QWidget* configBackupButtons(guiApp&) { return new QWidget; }
void exportConfigDialog(guiApp&) {}
void importConfigDialog(guiApp&) {}
void confirmImportConfig(guiApp&, const std::string&) {}

}  // namespace mrw
