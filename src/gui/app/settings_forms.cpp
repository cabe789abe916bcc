// The settings sections that are forms of stored preferences: appearance, judging and the editor.
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <cstdint>

#include "base/i18n.hpp"
#include "base/settings.hpp"
#include "base/text.hpp"
#include "gui/app/settings_section.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"
#include "projects/config.hpp"
#include "projects/config_set.hpp"

namespace mrw {

namespace {

// The language select's options, shown untranslated, and the values they store.
const char* const langOptions[] = {"跟随系统", "中文", "English"};
// In the order of langOptions: the index of the chosen option picks the value to store. A change
// here also concerns the mapping in load and the bound of 3 in apply.
const char* const langValues[] = {"auto", "zh", "en"};
// The text shown is also the text stored. The select puts the automatic choice before these, so
// "1" sits at index 1 and "32" at index 8.
const char* const parallelOptions[] = {"1", "2", "4", "8", "12", "16", "24", "32"};

// Both preferences are handled as select indexes: load turns the stored values into indexes, build
// shows them and apply turns them back.
class appearance : public settingsSection {
public:
    void load() override {
        std::string stored = guiPref("gui_lang", "auto");
        // A value other than "en" and "zh" counts as following the system: a stored "fr" shows
        // index 0, and the next confirm stores "auto" in its place.
        langIndex = stored == "en" ? 2 : stored == "zh" ? 1 : 0;
        themeIndex = themeIndexFromValue(guiPref("gui_theme", "auto"));
    }

    QWidget* build(sectionBuild& b) override {
        auto* w = new QWidget;
        QVBoxLayout* v = sectionColumn(w, "外观");
        QFormLayout* form = newForm();
        lang = newSelect("langSelect");
        for (const char* o : langOptions) lang->addItem(QString::fromUtf8(o));
        lang->setCurrentIndex(langIndex);
        addFormRow(b, form, "界面语言", lang);
        theme = newSelect("themeSelect");
        for (const std::string& o : themeLabels()) theme->addItem(qstr(o));
        theme->setCurrentIndex(themeIndex);
        addFormRow(b, form, "主题", theme);
        addItems(v, {form, caption(tr("语言与主题改动在重启应用后生效。"))});
        return w;
    }

    Status apply() override {
        // The select is null before build has run and after its widget is destroyed; the stored
        // language then stays as it is.
        if (lang) {
            int i = lang->currentIndex();
            // The bound is the length of langValues. It also stops -1, the index of a select with
            // no choice, from reading before the array.
            if (i >= 0 && i < 3)
                if (auto r = setGuiPref("gui_lang", langValues[i]); !r) return r;
        }
        if (theme) {
            int i = theme->currentIndex();
            if (i >= 0 && i < 3)
                if (auto r = setGuiPref("gui_theme", themeValueAt(i)); !r) return r;
        }
        return {};
    }

private:
    int langIndex = 0, themeIndex = 0;
    QPointer<QComboBox> lang, theme;
};

// The number of parallel runs. Index 0 of the select is the automatic choice, stored as "0"; the
// other options are stored as the number they show.
class judge : public settingsSection {
public:
    void load() override { n = guiPrefInt("gui_judge_parallel", 0); }

    QWidget* build(sectionBuild& b) override {
        auto* w = new QWidget;
        QVBoxLayout* v = sectionColumn(w, "评测");
        QFormLayout* form = newForm();
        parallel = newSelect("parallelSelect");
        parallel->addItem(trq("自动（推荐）"));
        for (const char* o : parallelOptions) parallel->addItem(QString::fromLatin1(o));
        // A negative stored number is shown as automatic too, and confirming then stores "0".
        if (n <= 0) {
            parallel->setCurrentIndex(0);
        } else {
            // The stored number is looked up by its text: 8 is found at index 4, behind the
            // automatic choice, 1, 2 and 4. For 6 the result is -1, and the select shows it as a
            // placeholder with no option chosen.
            int i = parallel->findText(QString::number(n));
            // A stored number that is no option stays as it is unless another option is chosen.
            if (i < 0) parallel->setPlaceholderText(QString::number(n));
            parallel->setCurrentIndex(i);
        }
        addFormRow(b, form, "并发度", parallel);
        v->addLayout(form);
        return w;
    }

    Status apply() override {
        if (!parallel) return {};
        int i = parallel->currentIndex();
        if (i == 0) return setGuiPref("gui_judge_parallel", "0");
        if (i > 0) return setGuiPref("gui_judge_parallel", parallel->itemText(i).toStdString());
        // The index is still -1: the stored number is no option and none was picked. Writing
        // nothing keeps a stored 6 at 6.
        return {};
    }

private:
    int64_t n = 0;  // the stored number of parallel runs; 0 for automatic
    QPointer<QComboBox> parallel;
};

// The command is saved through the global configuration and the terminal flag as a preference of
// the window. The command goes first, so it stays saved when writing the flag fails.
class editor : public settingsSection {
public:
    void load() override {
        // A command of spaces alone counts as none. The default is looked up in that case alone,
        // so a commandDefault that is not empty tells apply that the default was on show.
        std::string stored = trimSpace(guiPref("editor", ""));
        if (stored.empty()) commandDefault = defaultEditor();
        // The trimmed text served for the test; a stored command is shown just as it was stored.
        storedCommand = stored.empty() ? commandDefault : guiPref("editor", "");
        inTerminal = guiPrefBool("gui_editor_terminal", false);
    }

    QWidget* build(sectionBuild& b) override {
        auto* w = new QWidget;
        QVBoxLayout* v = sectionColumn(w, "编辑器");
        QFormLayout* form = newForm();
        command = new QLineEdit(qstr(storedCommand));
        command->setObjectName("editorEntry");
        command->setPlaceholderText("code -g %s");
        addFormRow(b, form, "编辑器命令", command);
        terminal = new QCheckBox(trq("在应用内置终端中打开编辑器（适合 nvim / vim）"));
        terminal->setObjectName("editorTerminal");
        terminal->setChecked(inTerminal);
        addItems(v, {form, terminal.data()});
        return w;
    }

    Status apply() override {
        std::string text = trimmed(command);
        // With "vi" shown as the default, an entry left at "vi" is saved as an empty text, while
        // "vim" is saved as typed. Where a command was stored at load, commandDefault is empty and
        // the entry is saved as it stands, trimmed.
        if (!commandDefault.empty() && text == trimSpace(commandDefault)) text.clear();
        if (auto r = setGlobalConfig("editor", text); !r) return std::unexpected(r.error());
        // A checkbox that no longer exists is saved as off.
        return setGuiPref("gui_editor_terminal", terminal && terminal->isChecked() ? "1" : "0");
    }

private:
    std::string storedCommand;  // the command shown: the stored one, else the default
    bool inTerminal = false;
    QPointer<QLineEdit> command;
    // The default editor shown because none is stored: saved untouched, it stays unstored, so the
    // default keeps following $VISUAL and $EDITOR.
    std::string commandDefault;
    QPointer<QCheckBox> terminal;
};

}  // namespace

sectionPtr appearanceSection() { return std::make_shared<appearance>(); }
sectionPtr judgeSection() { return std::make_shared<judge>(); }
sectionPtr editorSection() { return std::make_shared<editor>(); }

}  // namespace mrw
