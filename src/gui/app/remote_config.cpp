// The per-project remote sheet: which remote judge and problem a project submits to.
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <vector>

#include "base/i18n.hpp"
#include "gui/app/settings_section.hpp"
#include "gui/kit/frame.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/sheet.hpp"
#include "gui/kit/widgets.hpp"
#include "gui/projects/project_tab.hpp"
#include "projects/config.hpp"
#include "projects/config_set.hpp"
#include "projects/project.hpp"
#include "projects/remotes.hpp"

namespace mrw {

// The entries hold the edits until the sheet is confirmed, and dismissing it writes nothing. The
// confirm action keeps the address of g, so g has to outlive the sheet.
void remoteConfigDialog(guiApp& g, const std::string& name, const std::string& dir) {
    settingsTable t = cfg(project{name, dir});
    auto* content = new QWidget;
    content->setObjectName("remoteConfigContent");
    QFormLayout* form = newForm();
    content->setLayout(form);
    form->setContentsMargins(0, 8, 0, 0);

    auto* select = new QComboBox;
    select->setObjectName("remoteSelect");
    select->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    std::vector<remoteDef> remotes = listRemotes();
    {
        QSignalBlocker block(select);
        for (const remoteDef& r : remotes) select->addItem(qstr(r.Name));
        // The first item added to an empty combo box becomes its current one. Going back to -1
        // opens the sheet with no remote picked, next to the address the project has stored.
        select->setCurrentIndex(-1);
    }
    auto* base = new QLineEdit(qstr(propsOr(t, "remote_base", "")));
    base->setObjectName("remoteBaseEntry");
    base->setPlaceholderText(exampleSite);
    auto* id = new QLineEdit(qstr(propsOr(t, "remote_id", "")));
    id->setObjectName("remoteIDEntry");
    id->setPlaceholderText(trq("题号"));
    form->addRow(trq("选择远端"), select);
    form->addRow(trq("远端地址"), base);
    form->addRow(trq("题号"), id);
    // Row 0 is the select's, as it is added first. With no remotes listed there is nothing to
    // pick, and the address is typed by hand.
    if (remotes.empty()) form->setRowVisible(0, false);

    QPointer<QLineEdit> baseP = base, idP = id;
    // The signal comes from the user's choice and not from setCurrentIndex, and it comes again
    // when the current item is chosen again, which restores an address edited since.
    QObject::connect(select, &QComboBox::activated, select, [select, baseP](int index) {
        if (index < 0 || !baseP) return;
        std::string chosen = select->itemText(index).toStdString();
        // Read again: the list may have changed since the sheet opened.
        for (const remoteDef& r : listRemotes())
            if (r.Name == chosen) {
                // Just the address is taken over: the project stores that and not the remote's
                // name, and the problem entry keeps its text.
                baseP->setText(qstr(r.Base));
                return;
            }
    });

    guiApp* gp = &g;
    showFormConfirm(g, {.Title = tr("配置远端"), .Confirm = tr("保存"), .Dismiss = tr("取消"),
                        .Content = content, .OnConfirm = [gp, name, dir, baseP, idP](bool ok) {
        if (!ok) return;
        // The two keys are written one after the other. When the second write fails, the new
        // remote_base stays stored beside the old remote_id, and the page is not refreshed.
        if (auto r = setProjectConfig(name, dir, "remote_base", trimmed(baseP)); !r) {
            showError(*gp, r.error());
            return;
        }
        if (auto r = setProjectConfig(name, dir, "remote_id", trimmed(idP)); !r) {
            showError(*gp, r.error());
            return;
        }
        if (gp->page) gp->page->refresh();
        setStatus(*gp, tr("远端配置已保存"));
    }});
}

}  // namespace mrw
