// The settings sections of buttons only: backup and migration, and the other tools.
#include <QPushButton>
#include <QVBoxLayout>

#include "base/i18n.hpp"
#include "base/settings.hpp"
#include "gui/app/backup.hpp"
#include "gui/app/diagnostics.hpp"
#include "gui/app/settings_section.hpp"
#include "gui/app/update.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/outside.hpp"
#include "gui/kit/widgets.hpp"

namespace mrw {

namespace {

// Has no values of its own to load or to write, so the inherited load and apply do nothing and
// confirming passes over it.
class backup : public settingsSection {
public:
    QWidget* build(sectionBuild& b) override {
        auto* w = new QWidget;
        sectionColumn(w, "备份与迁移")->addWidget(configBackupButtons(b.g));
        return w;
    }
};

// Three actions that run when clicked, whether the sheet is confirmed later or not. They capture
// the guiApp and not the section, so they need no whileAlive, but the guiApp has to outlive the
// buttons.
class other : public settingsSection {
public:
    QWidget* build(sectionBuild& b) override {
        auto* w = new QWidget;
        guiApp* gp = &b.g;
        QPushButton* folder =
            namedButton("openConfigDir", tr("打开配置目录"), "", [gp] { showError(*gp, openPath(baseDir())); });
        QPushButton* diagnostics = namedButton("diagnostics", tr("环境诊断"), "", [gp] { diagnosticsDialog(*gp); });
        QPushButton* updates = namedButton("checkUpdates", tr("检查更新"), "", [gp] { checkForUpdates(*gp, true); });
        // sectionColumn puts the layout and the heading on w and returns the layout, so the button
        // line lands below the heading.
        sectionColumn(w, "其他")->addWidget(buttonLine({folder, diagnostics, updates}));
        return w;
    }
};

}  // namespace

sectionPtr backupSection() { return std::make_shared<backup>(); }
sectionPtr otherSection() { return std::make_shared<other>(); }

}  // namespace mrw
