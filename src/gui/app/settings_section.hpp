#pragma once
// The settings sheet's sections: each loads the stored values it shows, builds its widgets and writes
// what they hold when the sheet is confirmed. The sheet walks them in one table (settings.cpp).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.hpp"

class QComboBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QString;
class QVBoxLayout;
class QWidget;

namespace mrw {

struct guiApp;

// The placeholder address of a remote judge.
inline constexpr const char* exampleSite = "https://oj.example";

// What the sections share while the sheet is built.
struct sectionBuild {
    guiApp& g;
    // The form labels of all sections, given one width once all are built so the fields line up.
    std::vector<QLabel*> formLabels;
};

class settingsSection : public std::enable_shared_from_this<settingsSection> {
public:
    virtual ~settingsSection() = default;
    // Reads the stored values the section shows; called before build.
    virtual void load() {}
    // The section's widgets, showing what load read.
    virtual QWidget* build(sectionBuild& b) = 0;
    // Writes what the widgets hold. The sheet's confirm stops at the first failure; what the sections
    // before wrote stays written.
    virtual Status apply() { return {}; }

protected:
    // An action for the section's widgets that does nothing once the section is gone.
    std::function<void()> whileAlive(std::function<void()> fn) const;
};

using sectionPtr = std::shared_ptr<settingsSection>;

sectionPtr appearanceSection();
sectionPtr judgeSection();
sectionPtr desktopShortcutSection();
sectionPtr menuShortcutSection();
sectionPtr editorSection();
sectionPtr remotesSection();
sectionPtr backupSection();
sectionPtr otherSection();

// A section's column under its heading, on w.
QVBoxLayout* sectionColumn(QWidget* w, const char* title);
// A form of label and field rows as the settings sheets lay them out.
QFormLayout* newForm();
// A form row whose label takes the common label width.
void addFormRow(sectionBuild& b, QFormLayout* form, const char* label, QWidget* field);
QComboBox* newSelect(const char* name);
QPushButton* namedButton(const char* name, const std::string& text, const QString& icon,
                         std::function<void()> action);

}  // namespace mrw
