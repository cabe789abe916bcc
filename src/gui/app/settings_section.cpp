/*
 * Supplies the pieces the settings sections are built from: the column under a heading, forms,
 * selects, named buttons and the guard for button actions. Labels added through addFormRow are
 * also gathered in the sectionBuild, so that widths can be matched across sections.
 */
#include "gui/app/settings_section.hpp"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/i18n.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/widgets.hpp"

namespace mrw {

// Works for a section owned by a shared_ptr; for another one the weak pointer is empty and the
// action does nothing. The locked pointer also keeps the section alive until fn returns.
std::function<void()> settingsSection::whileAlive(std::function<void()> fn) const {
    return [weak = weak_from_this(), fn = std::move(fn)] {
        if (auto self = weak.lock()) fn();
    };
}

QVBoxLayout* sectionColumn(QWidget* w, const char* title) { return column(w, 8, {section(tr(title))}); }

QFormLayout* newForm() {
    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);
    form->setLabelAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    // Line edits want to expand and so fill the row, while the selects of newSelect have a
    // preferred width and keep it.
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    return form;
}

void addFormRow(sectionBuild& b, QFormLayout* form, const char* label, QWidget* field) {
    auto* l = new QLabel(trq(label));
    b.formLabels.push_back(l);
    form->addRow(l, field);
}

QComboBox* newSelect(const char* name) {
    auto* c = new QComboBox;
    c->setObjectName(name);
    c->setMinimumWidth(220);
    c->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return c;
}

QPushButton* namedButton(const char* name, const std::string& text, const QString& icon,
                         std::function<void()> action) {
    QPushButton* b = actionButton(text, icon, importance::medium, std::move(action));
    b->setObjectName(name);
    return b;
}

}  // namespace mrw
