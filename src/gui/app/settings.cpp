/*
 * Builds the settings sheet from a fixed list of sections and saves them together. Each section is
 * loaded and then built into one column, after which the form labels gathered on the way are
 * brought to one width. Confirming applies the sections in list order and ends at the first error,
 * so the sections after it are not written and the success status is not shown.
 */
#include "gui/app/settings.hpp"

#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <vector>

#include "base/i18n.hpp"
#include "gui/app/settings_section.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/sheet.hpp"
#include "gui/kit/widgets.hpp"

namespace mrw {

namespace {

using sectionList = std::vector<sectionPtr>;

// The sheet's sections in their order: loaded and built in it, and applied in it on confirm.
sectionList settingsSections() {
    return {appearanceSection(), judgeSection(),   desktopShortcutSection(), menuShortcutSection(),
            editorSection(),     remotesSection(), backupSection(),          otherSection()};
}

}  // namespace

void settingsDialog(guiApp& g) {
    auto sections = std::make_shared<const sectionList>(settingsSections());
    auto* content = new QWidget;
    content->setObjectName("settingsContent");
    QVBoxLayout* col = column(content, 14, {});
    col->setContentsMargins(4, 8, 4, 8);
    // This lives on the stack and ends with the function: a section may keep the address of the
    // guiApp it refers to, but not of b itself.
    sectionBuild b{g, {}};
    for (const sectionPtr& s : *sections) {
        s->load();
        if (s != sections->front()) col->addWidget(separatorLine());
        col->addWidget(s->build(b));
    }
    // The widest label is known once the last section is built. Size hints of 60, 90 and 75 give
    // all three labels a minimum of 90.
    int labelWidth = 0;
    for (QLabel* l : b.formLabels) labelWidth = std::max(labelWidth, l->sizeHint().width());
    for (QLabel* l : b.formLabels) l->setMinimumWidth(labelWidth);

    sheetOptions o = settingsSheetOptions();
    o.Title = tr("设置");
    o.Confirm = tr("保存");
    o.Dismiss = tr("取消");
    o.Content = content;
    guiApp* gp = &g;
    // The sections live with the sheet's confirm action; dismissing drops them with every edit.
    o.OnConfirm = [gp, sections] {
        for (const sectionPtr& s : *sections)
            if (auto r = s->apply(); !r) {
                showError(*gp, r.error());
                return;
            }
        setStatus(*gp, tr("全局设置已保存"));
    };
    showSheet(g, std::move(o));
}

}  // namespace mrw
