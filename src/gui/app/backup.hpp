#pragma once
// The window's front end to configuration archives: export and import with their options.
#include <string>

class QWidget;

namespace mrw {

struct guiApp;

// A line of the two buttons "导出配置" and "导入配置".
QWidget* configBackupButtons(guiApp& g);
void exportConfigDialog(guiApp& g);
void importConfigDialog(guiApp& g);
void confirmImportConfig(guiApp& g, const std::string& archivePath);

}  // namespace mrw
