/*
 * Drives the group select of the project forms and the dialogs that create and delete groups. The
 * select keeps its option texts beside the combo box and turns a picked row into a choice through
 * that list; the first option means no group, the last opens the new-group form. A created group
 * is stored, the project list reloaded, and the name handed to the callback, which refills the
 * select and chooses it. Both delete dialogs end in the same function, which also clears the
 * selected group.
 */
#include "gui/app/groups.hpp"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "gui/app/window.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/sheet.hpp"
#include "gui/kit/widgets.hpp"
#include "projects/groups.hpp"

namespace mrw {

namespace {

std::string noGroupText() { return tr("不分组"); }
std::string newGroupText() { return tr("＋ 新建分组…"); }

// Refills options and combo rows together, so that a row number is also an index into options. It
// does not set the choice: callers follow with choose or showChosen.
void fill(groupSelect& s, const std::string& current) {
    s.options = groupSelectOptions(current);
    QSignalBlocker block(s.combo);
    s.combo->clear();
    for (const std::string& o : s.options) s.combo->addItem(qstr(o));
}

void showChosen(groupSelect& s) {
    // A choice that is not among the options shows as row 0, no group, while chosen itself stays
    // as it was.
    auto it = std::find(s.options.begin(), s.options.end(), s.chosen);
    QSignalBlocker block(s.combo);
    s.combo->setCurrentIndex(it == s.options.end() ? 0 : int(it - s.options.begin()));
}

}  // namespace

// A current group missing from the stored ones is still offered, so a form can show it. With
// stored groups A and B and current C the rows are: no group, A, B, C, new group.
std::vector<std::string> groupSelectOptions(const std::string& current) {
    std::vector<std::string> out = {noGroupText()};
    for (const std::string& g : projectGroups()) out.push_back(g);
    if (!current.empty() && std::find(out.begin(), out.end(), current) == out.end()) out.push_back(current);
    out.push_back(newGroupText());
    return out;
}

// The choice is held as display text, so the translated no-group text has to be mapped back to an
// empty name.
std::string groupSelect::group() const { return chosen == noGroupText() ? "" : chosen; }

void groupSelect::choose(const std::string& o) {
    if (o == newGroupText()) {
        // Back to the remembered choice first; the form may be dismissed.
        choose(chosen);
        // The select lives as long as its combo box; the form may outlive both.
        QPointer<QComboBox> weakCombo = combo;
        groupSelect* self = this;
        newGroupDialog(*g, [self, weakCombo](const std::string& name) {
            if (!weakCombo) return;
            // The options are read again so that they include the group just stored; choose then
            // reports it through onChange.
            fill(*self, name);
            self->choose(name);
        });
        return;
    }
    // Stored before onChange runs, so a callback that asks group() gets the new choice.
    chosen = o;
    showChosen(*this);
    if (onChange) onChange(o == noGroupText() ? "" : o);
}

// Sets the choice without calling onChange, unlike choose.
void groupSelect::reset(const std::string& current) {
    fill(*this, current);
    chosen = current.empty() ? noGroupText() : current;
    showChosen(*this);
}

std::shared_ptr<groupSelect> newGroupSelect(guiApp& g, const std::string& current,
                                            std::function<void(const std::string&)> onChange) {
    auto s = std::make_shared<groupSelect>();
    s->g = &g;
    s->combo = new QComboBox;
    s->combo->setObjectName("groupSelect");
    s->onChange = std::move(onChange);
    fill(*s, current);
    // The connection owns the select: it lives exactly as long as its combo box.
    QObject::connect(s->combo, &QComboBox::activated, s->combo, [s](int index) {
        if (index >= 0 && index < int(s->options.size())) s->choose(s->options[size_t(index)]);
    });
    // This first choose already calls onChange, before the caller has the returned pointer.
    s->choose(current.empty() ? noGroupText() : current);
    return s;
}

void newGroupDialog(guiApp& g, std::function<void(const std::string&)> created) {
    // A sheet holding a group select stays in use: it comes back once this form has closed.
    auto outer = std::make_shared<std::optional<sheetOptions>>(takeOpenSheet(g));
    guiApp* gp = &g;
    // Confirm and dismiss share one copy of the outer sheet's options; the optional is empty when
    // there was no sheet to take.
    auto back = [gp, outer] {
        if (*outer) showSheet(*gp, **outer);
    };

    auto* content = new QWidget;
    auto* form = new QFormLayout(content);
    form->setContentsMargins(0, 8, 0, 0);
    auto* entry = new QLineEdit;
    entry->setObjectName("groupName");
    entry->setPlaceholderText(trq("分组名，例如：基础 / 动态规划"));
    form->addRow(trq("分组名"), entry);

    sheetOptions o = formSheetOptions();
    o.Title = tr("新建分组");
    o.Confirm = tr("创建");
    o.Dismiss = tr("取消");
    o.Content = content;
    o.OnDismiss = back;
    QPointer<QLineEdit> field = entry;
    o.OnConfirm = [gp, field, created, back] {
        auto r = addProjectGroup(field ? field->text().toStdString() : "");
        // The outer sheet returns before the result is handled, on failure too, so that created
        // finds its form on screen again.
        back();
        if (!r) {
            showError(*gp, r.error());
            return;
        }
        reloadProjects(*gp);
        setStatus(*gp, sfmt(tr("已新建分组 %s"), *r));
        if (created) created(*r);
    };
    showSheet(g, std::move(o));
}

void deleteGroupDialog(guiApp& g) {
    std::vector<std::string> groups = projectGroups();
    if (groups.empty()) {
        setStatus(g, tr("没有可删除的分组"));
        return;
    }
    auto* content = new QWidget;
    auto* form = new QFormLayout;
    auto* select = new QComboBox;
    select->setObjectName("deleteGroupSelect");
    {
        QSignalBlocker block(select);
        for (const std::string& name : groups) select->addItem(qstr(name));
        select->setCurrentIndex(0);
    }
    form->addRow(trq("分组"), select);
    column(content, styleSpacing, {form, caption(tr("删除后，该组项目将变为未分组。"))})->setContentsMargins(0, 8, 0, 0);
    guiApp* gp = &g;
    QPointer<QComboBox> choice = select;
    showFormDialog(g, {.Title = tr("删除分组"), .Confirm = tr("删除"), .Dismiss = tr("取消"),
                       .Content = content, .OnConfirm = [gp, choice] {
        if (choice) deleteGroupFromLibrary(*gp, choice->currentText().toStdString());
    }});
}

void confirmDeleteGroup(guiApp& g, const std::string& name) {
    auto* content = new QWidget;
    column(content, styleSpacing,
           {wrappedCaption(sfmt("%s: %s", tr("分组"), name)), caption(tr("删除后，该组项目将变为未分组。")), stretch()})
        ->setContentsMargins(0, 8, 0, 0);
    guiApp* gp = &g;
    showFormDialog(g, {.Title = tr("删除分组"), .Confirm = tr("删除"), .Dismiss = tr("取消"),
                       .Content = content, .OnConfirm = [gp, name] { deleteGroupFromLibrary(*gp, name); }});
}

void deleteGroupFromLibrary(guiApp& g, const std::string& name) {
    if (auto r = deleteProjectGroup(name); !r) {
        showError(g, r.error());
        return;
    }
    // Cleared before the reload, whichever group it named, so that the list is not rebuilt with a
    // deleted group selected.
    g.selectedGroup.clear();
    reloadProjects(g);
    setStatus(g, sfmt(tr("已删除分组 %s"), name));
}

}  // namespace mrw
