// The settings sheet, the per-project remote sheet, and the about and environment dialogs, over real
// settings files in the temporary HOME.
#include <sys/stat.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "base/paths.hpp"
#include "base/version.hpp"
#include "cli/mode.hpp"
#include "gui/app/settings.hpp"
#include "gui/app/shortcut.hpp"
#include "gui/app/workspace.hpp"
#include "gui/gui_fixture.hpp"
#include "gui/kit/sheet.hpp"
#include "projects/config.hpp"
#include "projects/project.hpp"
#include "projects/registry.hpp"
#include "projects/remotes.hpp"

namespace guitest {
namespace {

// Sets an environment variable for the test's duration.
class envSetting {
public:
    // Keeps the pointer to the name, not a copy, so the name must outlive the object; string
    // literals do. A null value removes the variable for the duration.
    envSetting(const char* var, const char* value) : name(var) {
        // The old value is copied before the change, because the pointer from getenv may no longer
        // be valid after setenv or unsetenv.
        if (const char* old = getenv(var)) saved = old;
        if (value) setenv(var, value, 1);
        else unsetenv(var);
    }
    // Runs when the test body is left early by a failed ASSERT as well, so a changed PATH or
    // editor does not leak into the next test.
    ~envSetting() {
        if (saved) setenv(name, saved->c_str(), 1);
        else unsetenv(name);
    }

private:
    const char* name;
    // Empty means the variable was not set at all, which is restored by unsetting it and not by
    // storing an empty string.
    std::optional<std::string> saved;
};

// Drives the sheets the way a user would: a sheet or dialog is opened, widgets are found by object
// name, and each click or choice is followed by settle so that its effects are in place before the
// next check. The helpers are public because the table of failing edits below calls them through a
// settingsTest reference from plain lambdas.
class settingsTest : public guiTest {
protected:
    // fakeProgram changes the program's path for the whole process, so it is put back here, before
    // the fixture's own teardown.
    void TearDown() override {
        mrw::setProgramPaths("mrw", "");
        guiTest::TearDown();
    }

public:
    void openSettings() {
        mrw::settingsDialog(*g);
        settle();
        // A failed ASSERT leaves only this helper, not the calling test, so the caller goes on
        // with a failure recorded.
        ASSERT_TRUE(g->sheet);
    }
    template <class T>
    T* in(const char* name) {
        // Gives null when no sheet is open or the name is not found. The failure is recorded with
        // EXPECT because ASSERT cannot be used in a function that returns a value.
        T* w = g->sheet ? g->sheet->findChild<T*>(name) : nullptr;
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The remote rows still in play, in the order of the sheet's children. A row that was deleted
    // but not yet saved is hidden and left out. isHidden is used because isVisible would also be
    // false for a row whose parent is not shown.
    std::vector<QWidget*> rows() {
        std::vector<QWidget*> out;
        for (QWidget* w : g->sheet->findChildren<QWidget*>("remoteRow"))
            if (!w->isHidden()) out.push_back(w);
        return out;
    }
    static QLineEdit* entry(QWidget* row, const char* name) { return row->findChild<QLineEdit*>(name); }
    // Takes the common base class, so push buttons and the rows' tool buttons go through the same
    // path.
    void click(QAbstractButton* b) {
        ASSERT_NE(b, nullptr);
        b->click();
        settle();
    }
    void pick(QComboBox* c, const QString& text) {
        ASSERT_NE(c, nullptr);
        int i = c->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        c->setCurrentIndex(i);
        // Setting the index from code does not emit activated, which Qt keeps for a choice by the
        // user. It is sent by hand so that handlers connected to it run as well.
        emit c->activated(i);
        settle();
    }
    void save() { click(in<QPushButton>("sheetConfirm")); }
    void dismiss() { click(in<QPushButton>("sheetDismiss")); }
    // The text of the visible error dialog, which is closed; empty when none is open.
    std::string takeError() {
        for (QMessageBox* b : g->win->findChildren<QMessageBox*>())
            if (b->isVisible()) {
                // The text is copied before the box is accepted, since the box may be gone once
                // settle has run.
                std::string t = b->text().toStdString();
                b->accept();
                settle();
                return t;
            }
        return "";
    }
    // Finds the visible dialog by the shared object name; null means that none is open. Dialogs
    // that were closed but not yet destroyed are passed over.
    QDialog* openDialog() {
        for (QDialog* d : g->win->findChildren<QDialog*>("customDialog"))
            if (d->isVisible()) return d;
        return nullptr;
    }
    // A program in HOME that the window takes for itself, so desktop entries point into the sandbox.
    void fakeProgram() {
        std::string dir = mrw::joinPath(home, "opt");
        std::filesystem::create_directories(dir);
        std::string path = mrw::joinPath(dir, "mrw");
        // The stream is a temporary, so the file is written and closed by the end of this
        // statement, before its mode is changed.
        std::ofstream(path) << "#!/bin/sh\n";
        chmod(path.c_str(), 0755);
        mrw::setProgramPaths("mrw", path);
    }
    // Takes a picture of the widget alone, after pending events are done so that layout is
    // finished. The file name is the given name plus ".png", and the folder is created when it is
    // missing.
    static void saveShot(QWidget* w, const std::string& name) {
        settle();
        QDir().mkpath(MRW_SCREENSHOT_DIR);
        w->grab().toImage().save(QString::fromStdString(std::string(MRW_SCREENSHOT_DIR) + "/" + name + ".png"));
    }
};

TEST_F(settingsTest, selectsStartFromTheStoredValuesAndSaveWritesThem) {
    // Both variables are pinned, because the editor shown for an unset setting comes from the
    // environment and would differ between machines.
    envSetting visual("VISUAL", nullptr), editor("EDITOR", "nano");
    // The stored values are deliberately untidy. "EN" is not taken as English and shows as
    // following the system, while " Dark " is still recognised as the dark theme despite its
    // spaces and capital.
    ASSERT_TRUE(mrw::setGuiPref("gui_lang", "EN"));
    ASSERT_TRUE(mrw::setGuiPref("gui_theme", " Dark "));
    ASSERT_TRUE(mrw::setGuiPref("gui_judge_parallel", "6"));
    openWindow();
    openSettings();
    auto* lang = in<QComboBox>("langSelect");
    auto* parallel = in<QComboBox>("parallelSelect");
    auto* theme = in<QComboBox>("themeSelect");
    EXPECT_EQ(lang->currentText(), "跟随系统");
    EXPECT_EQ(theme->currentText(), "深色");
    // 6 is not among the offered choices, so nothing is selected and the stored number appears as
    // placeholder text. Saving has to leave it alone instead of falling back to the automatic
    // value.
    EXPECT_EQ(parallel->currentIndex(), -1);
    EXPECT_EQ(parallel->placeholderText(), "6");
    EXPECT_EQ(in<QLineEdit>("editorEntry")->text(), "nano %s");
    EXPECT_FALSE(in<QCheckBox>("editorTerminal")->isChecked());
    // Nothing is written while the sheet is open.
    EXPECT_EQ(readConfig("gui_lang"), "EN");
    save();
    EXPECT_FALSE(g->sheet);
    EXPECT_EQ(takeError(), "");
    // Saving tidies what was shown: "EN" becomes "auto" and " Dark " becomes "dark".
    EXPECT_EQ(readConfig("gui_lang"), "auto");
    EXPECT_EQ(readConfig("gui_theme"), "dark");
    EXPECT_EQ(readConfig("gui_judge_parallel"), "6");
    // The default shown for an unset editor is not written: it keeps following $EDITOR.
    EXPECT_EQ(readConfig("editor"), "");
    EXPECT_EQ(readConfig("gui_editor_terminal"), "0");
    EXPECT_EQ(status(), "全局设置已保存");

    // The first five fields are what is entered in the sheet; the want fields are what the
    // settings file must hold after saving.
    struct step {
        const char *lang, *theme, *parallel, *editor;
        bool terminal;
        const char *wantLang, *wantTheme, *wantParallel, *wantEditor;
    };
    // The automatic choice is stored as "0" and the editor command is trimmed, so "  vim %s  "
    // becomes "vim %s". An empty command is stored as empty, which brings back the default.
    const step steps[] = {
        {"English", "浅色", "自动（推荐）", "  vim %s  ", true, "en", "light", "0", "vim %s"},
        // Opened after English was saved: texts built since then are English, the languages are not.
        {"中文", "Follow system", "12", "", false, "zh", "auto", "12", ""},
        {"跟随系统", "深色", "32", "code -g %s", true, "auto", "dark", "32", "code -g %s"},
    };
    for (const step& s : steps) {
        // Each pass opens the sheet in the language saved by the pass before it, which is why the
        // second row has to look for "Follow system" and the third for Chinese texts again.
        openSettings();
        pick(in<QComboBox>("langSelect"), s.lang);
        pick(in<QComboBox>("themeSelect"), s.theme);
        pick(in<QComboBox>("parallelSelect"), s.parallel);
        in<QLineEdit>("editorEntry")->setText(s.editor);
        in<QCheckBox>("editorTerminal")->setChecked(s.terminal);
        save();
        EXPECT_EQ(readConfig("gui_lang"), s.wantLang) << s.lang;
        EXPECT_EQ(readConfig("gui_theme"), s.wantTheme) << s.theme;
        EXPECT_EQ(readConfig("gui_judge_parallel"), s.wantParallel) << s.parallel;
        EXPECT_EQ(readConfig("editor"), s.wantEditor) << s.editor;
        EXPECT_EQ(readConfig("gui_editor_terminal"), s.terminal ? "1" : "0");
    }
    // The stored values come back into the sheet; the language stays untranslated in every language.
    openSettings();
    EXPECT_EQ(in<QComboBox>("langSelect")->currentText(), "跟随系统");
    EXPECT_EQ(in<QComboBox>("parallelSelect")->currentText(), "32");
    EXPECT_EQ(in<QLineEdit>("editorEntry")->text(), "code -g %s");
    EXPECT_TRUE(in<QCheckBox>("editorTerminal")->isChecked());
    dismiss();
    // Written straight to the settings, so the next sheet has to read the file again to show it.
    ASSERT_TRUE(mrw::setGuiPref("gui_lang", "en"));
    openSettings();
    EXPECT_EQ(in<QComboBox>("langSelect")->currentText(), "English");
    EXPECT_EQ(in<QComboBox>("langSelect")->itemText(0), "跟随系统");
    EXPECT_EQ(in<QComboBox>("themeSelect")->itemText(0), "Follow system");
    EXPECT_EQ(in<QComboBox>("parallelSelect")->itemText(0), "Auto (recommended)");
    // Dismissing writes nothing.
    pick(in<QComboBox>("parallelSelect"), "4");
    dismiss();
    // 4 was picked and then dismissed, so the 32 from the last saved step remains.
    EXPECT_EQ(readConfig("gui_judge_parallel"), "32");
}

TEST_F(settingsTest, remoteRowsSaveInOrderAndStopAtTheFirstFailure) {
    // One remote with a token and one without, so both placeholder texts appear in the rows.
    ASSERT_TRUE(mrw::saveRemote("默认", "https://a.example", "secret-a"));
    ASSERT_TRUE(mrw::saveRemote("beta", "https://b.example", ""));
    openWindow();
    openSettings();
    auto r = rows();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(entry(r[0], "remoteName")->text(), "默认");
    // The name of this first remote is fixed; a newly added row, checked further down, has its
    // name open for editing.
    EXPECT_FALSE(entry(r[0], "remoteName")->isEnabled());
    EXPECT_EQ(entry(r[0], "remoteBase")->text(), "https://a.example");
    EXPECT_EQ(entry(r[0], "remoteToken")->placeholderText(), "令牌已配置（留空保持不变）");
    EXPECT_EQ(entry(r[0], "remoteToken")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(entry(r[1], "remoteName")->text(), "beta");
    EXPECT_EQ(entry(r[1], "remoteToken")->placeholderText(), "令牌（留空保持不变）");
    // The stored token is nowhere in the sheet.
    for (QLineEdit* e : g->sheet->findChildren<QLineEdit*>()) {
        // Checks the text as well as the placeholder of each field, so the token cannot show up in
        // either. The password echo mode alone would only mask it.
        EXPECT_FALSE(e->text().contains("secret")) << e->objectName().toStdString();
        EXPECT_FALSE(e->placeholderText().contains("secret"));
    }

    // An empty new row is ignored; an empty token keeps the stored one.
    click(in<QPushButton>("remoteAdd"));
    ASSERT_EQ(rows().size(), 3u);
    EXPECT_TRUE(entry(rows()[2], "remoteName")->isEnabled());
    save();
    EXPECT_EQ(takeError(), "");
    EXPECT_EQ(status(), "全局设置已保存");
    auto list = mrw::listRemotes();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Token, "secret-a");

    // An edit is applied to the open sheet just before it is saved. An empty message accepts any
    // error text, as long as there is one.
    struct failing {
        const char* what;
        std::function<void(settingsTest&)> edit;
        std::string message;
    };
    // The three cases miss a name, miss an address, and use a name with an equals sign. In the
    // first the quoted name in the message is empty, since none was entered.
    const failing cases[] = {
        {"only an address",
         [](settingsTest& t) {
             t.click(t.in<QPushButton>("remoteAdd"));
             entry(t.rows().back(), "remoteBase")->setText("https://c.example");
         },
         "远端“”的名称与地址都要填写"},
        {"a configured remote without its address",
         [](settingsTest& t) { entry(t.rows()[1], "remoteBase")->setText("  "); }, "远端“beta”的名称与地址都要填写"},
        {"a name the settings file cannot hold",
         [](settingsTest& t) {
             t.click(t.in<QPushButton>("remoteAdd"));
             entry(t.rows().back(), "remoteName")->setText("a=b");
             entry(t.rows().back(), "remoteBase")->setText("https://c.example");
         },
         ""},
    };
    for (const failing& c : cases) {
        // A marker text: a failed save must not replace it with the message of success.
        mrw::setStatus(*g, "before");
        openSettings();
        // The first row changes and is stored before a later row fails.
        entry(rows()[0], "remoteBase")->setText(QString("https://a-%1.example").arg(&c - cases));
        c.edit(*this);
        save();
        std::string err = takeError();
        if (c.message.empty()) EXPECT_NE(err, "") << c.what;
        else EXPECT_EQ(err, c.message) << c.what;
        EXPECT_EQ(status(), "before") << c.what;
        list = mrw::listRemotes();
        // Still two remotes: the failing row added nothing, and the row with its address blanked
        // neither lost its entry nor its old address.
        ASSERT_EQ(list.size(), 2u) << c.what;
        EXPECT_EQ(list[0].Base, "https://a-" + std::to_string(&c - cases) + ".example") << c.what;
        EXPECT_EQ(list[1].Base, "https://b.example") << c.what;
    }

    // A new remote with a token: stored sealed, read back plain.
    openSettings();
    click(in<QPushButton>("remoteAdd"));
    entry(rows().back(), "remoteName")->setText(" gamma ");
    entry(rows().back(), "remoteBase")->setText("https://c.example/ ");
    entry(rows().back(), "remoteToken")->setText("secret-c");
    save();
    EXPECT_EQ(takeError(), "");
    list = mrw::listRemotes();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].Name, "gamma");
    EXPECT_EQ(list[2].Base, "https://c.example");
    EXPECT_EQ(list[2].Token, "secret-c");
    // The raw value in the file must differ from the token, while listRemotes above already gave
    // it back in plain form.
    EXPECT_NE(readConfig("token.gamma"), "secret-c");
    openSettings();
    EXPECT_EQ(entry(rows()[2], "remoteToken")->placeholderText(), "令牌已配置（留空保持不变）");

    // A deleted row and a dismissed sheet keep the remote; a deleted row saved removes it.
    click(rows()[0]->findChild<QToolButton*>("remoteDelete"));
    // The row leaves the sheet at once, but the stored list keeps all three remotes until the
    // sheet is saved.
    EXPECT_EQ(rows().size(), 2u);
    dismiss();
    EXPECT_EQ(mrw::listRemotes().size(), 3u);
    openSettings();
    click(rows()[0]->findChild<QToolButton*>("remoteDelete"));
    save();
    EXPECT_EQ(takeError(), "");
    list = mrw::listRemotes();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Name, "beta");
    // The first remote lives under these two plain keys, unlike gamma with its token under a key
    // that carries its name. Removing it has to empty both, or its token would stay behind.
    EXPECT_EQ(readConfig("remote"), "");
    EXPECT_EQ(readConfig("remote_token"), "");
    // A deleted new row is ignored.
    openSettings();
    click(in<QPushButton>("remoteAdd"));
    // An address without a name would stop the save with an error, as in the first failing case.
    // No error here shows that a deleted row is left out of the check too.
    entry(rows().back(), "remoteBase")->setText("https://d.example");
    click(rows().back()->findChild<QToolButton*>("remoteDelete"));
    save();
    EXPECT_EQ(takeError(), "");
    EXPECT_EQ(mrw::listRemotes().size(), 2u);
}

// Tab goes through the sections in their order, each stored remote's row before the add button.
TEST_F(settingsTest, tabOrderFollowsTheSections) {
    ASSERT_TRUE(mrw::saveRemote("默认", "https://a.example", ""));
    ASSERT_TRUE(mrw::saveRemote("beta", "https://b.example", ""));
    openWindow();
    openSettings();
    QWidget* first = in<QComboBox>("langSelect");
    ASSERT_NE(first, nullptr);
    std::vector<std::string> names;
    QWidget* w = first;
    // The focus chain is a ring, so the walk ends when it comes back to its start. The limit of 40
    // names stops it if the ring never leads back to the first widget.
    do {
        // Keeps named widgets that Tab can reach; unnamed inner parts of composite widgets are
        // skipped. The bitwise test binds tighter than &&, so no extra brackets are needed.
        // Whether a widget is enabled is not asked, which is why the locked name of the first
        // remote is still listed.
        if (w->focusPolicy() & Qt::TabFocus && !w->objectName().isEmpty())
            names.push_back(w->objectName().toStdString());
        w = w->nextInFocusChain();
    } while (w && w != first && names.size() < 40);
    std::vector<std::string> want = {"langSelect", "themeSelect", "parallelSelect", "desktopCreate", "desktopDelete",
                                     "menuCreate", "menuRemove", "editorEntry", "editorTerminal"};
    // Four widgets for each of the two stored remotes: with the nine names above and the add
    // button below, 18 are expected.
    for (int i = 0; i < 2; ++i)
        for (const char* n : {"remoteName", "remoteBase", "remoteDelete", "remoteToken"}) want.push_back(n);
    want.push_back("remoteAdd");
    // Guards the range built on the next line, which would run past the end of a shorter list.
    ASSERT_GE(names.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + std::ptrdiff_t(want.size())), want);
    // The position of a name in the walk; a name that is not there gives names.size().
    auto at = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    // From here on only the relative order matters, so other widgets may stand between these
    // buttons.
    EXPECT_LT(at("remoteAdd"), at("openConfigDir"));
    EXPECT_LT(at("openConfigDir"), at("diagnostics"));
    EXPECT_LT(at("diagnostics"), at("checkUpdates"));
    dismiss();
}

TEST_F(settingsTest, shortcutButtonsActAtOnceAndSurviveDismissing) {
    // Set up before anything creates a shortcut, so that the entries name a program inside the
    // temporary home.
    fakeProgram();
    openWindow();
    openSettings();
    EXPECT_EQ(in<QLabel>("desktopState")->text(), "桌面快捷方式：未创建");
    EXPECT_EQ(in<QLabel>("menuState")->text(), "应用菜单快捷方式：未创建");

    mrw::setStatus(*g, "before");
    // Nothing exists yet, so both removals report an error, leave the marker text in the status
    // line and do not create the Desktop folder as a side effect.
    click(in<QPushButton>("desktopDelete"));
    EXPECT_EQ(takeError(), "桌面上没有找到快捷方式");
    click(in<QPushButton>("menuRemove"));
    EXPECT_EQ(takeError(), "没有找到应用菜单快捷方式");
    EXPECT_EQ(status(), "before");
    EXPECT_FALSE(std::filesystem::exists(home + "/Desktop"));

    click(in<QPushButton>("desktopCreate"));
    EXPECT_EQ(takeError(), "");
    EXPECT_TRUE(std::filesystem::exists(home + "/Desktop/Marrow.desktop"));
    EXPECT_EQ(in<QLabel>("desktopState")->text(), "桌面快捷方式：已创建");
    EXPECT_EQ(status(), "桌面快捷方式已创建");

    click(in<QPushButton>("menuCreate"));
    EXPECT_EQ(takeError(), "");
    EXPECT_EQ(in<QLabel>("menuState")->text(), "应用菜单快捷方式：已创建");
    // The choice is also kept as a setting: "1" after creating and "0" after removing, so a
    // removal by the user differs from a setting that was never written.
    EXPECT_EQ(readConfig("gui_menu_shortcut"), "1");
    EXPECT_EQ(status(), "应用菜单快捷方式已创建");
    EXPECT_TRUE(mrw::menuShortcutExists());

    // Dismissing undoes none of it.
    dismiss();
    EXPECT_TRUE(mrw::shortcutExists());
    // The dismissed sheet wrote no language, which shows that only the shortcut buttons act
    // outside the save.
    EXPECT_EQ(readConfig("gui_lang"), "");
    openSettings();
    // This is a newly built sheet, so its label has to come from what exists on disk and not from
    // the earlier click.
    EXPECT_EQ(in<QLabel>("desktopState")->text(), "桌面快捷方式：已创建");
    click(in<QPushButton>("desktopDelete"));
    EXPECT_EQ(takeError(), "");
    EXPECT_FALSE(std::filesystem::exists(home + "/Desktop/Marrow.desktop"));
    EXPECT_EQ(in<QLabel>("desktopState")->text(), "桌面快捷方式：未创建");
    EXPECT_EQ(status(), "桌面快捷方式已删除");
    click(in<QPushButton>("menuRemove"));
    EXPECT_EQ(takeError(), "");
    EXPECT_FALSE(mrw::menuShortcutExists());
    EXPECT_EQ(in<QLabel>("menuState")->text(), "应用菜单快捷方式：未创建");
    EXPECT_EQ(readConfig("gui_menu_shortcut"), "0");
    EXPECT_EQ(status(), "应用菜单快捷方式已删除");
}

TEST_F(settingsTest, projectRemoteSheetStoresTrimmedKeysAndRefreshes) {
    std::string dir = makeProject("two-sum");
    std::string conf = mrw::projectConfigPathOf(dir);
    ASSERT_TRUE(mrw::setIniValue(conf, "remote_base", "https://old.example"));
    ASSERT_TRUE(mrw::setIniValue(conf, "remote_id", "P7"));
    // This key has no field in the sheet, so it shows whether saving rewrites only the keys it
    // knows.
    ASSERT_TRUE(mrw::setIniValue(conf, "remote_site", "Old Site"));
    auto key = [&](const char* k) {
        auto t = mrw::readIni(conf);
        return t.count(k) ? t[k] : std::string("<none>");
    };
    openWindow();
    mrw::showProject(*g, dir);
    ASSERT_TRUE(g->page);

    // Without configured remotes the select's row is hidden; empty fields store empty keys.
    mrw::remoteConfigDialog(*g, "two-sum", dir);
    ASSERT_TRUE(g->sheet);
    auto* select = in<QComboBox>("remoteSelect");
    // Asks whether the select would show if the sheet does, so a hidden parent row counts as
    // hidden too.
    EXPECT_FALSE(select->isVisibleTo(g->sheet));
    EXPECT_EQ(in<QLineEdit>("remoteBaseEntry")->text(), "https://old.example");
    EXPECT_EQ(in<QLineEdit>("remoteIDEntry")->text(), "P7");
    // Only spaces, which are trimmed away, so the key ends up empty just like the cleared field
    // below.
    in<QLineEdit>("remoteBaseEntry")->setText("  ");
    in<QLineEdit>("remoteIDEntry")->clear();
    save();
    EXPECT_EQ(takeError(), "");
    EXPECT_EQ(key("remote_base"), "");
    EXPECT_EQ(key("remote_id"), "");
    EXPECT_EQ(key("remote_site"), "Old Site");
    EXPECT_EQ(status(), "远端配置已保存");
    // The page must still be there after the refresh that follows the save.
    EXPECT_TRUE(g->page);

    // A chosen remote fills the address from the settings as they are when it is chosen.
    ASSERT_TRUE(mrw::saveRemote("默认", "https://a.example", ""));
    ASSERT_TRUE(mrw::saveRemote("beta", "https://b.example", ""));
    mrw::remoteConfigDialog(*g, "two-sum", dir);
    select = in<QComboBox>("remoteSelect");
    EXPECT_TRUE(select->isVisibleTo(g->sheet));
    EXPECT_EQ(select->count(), 2);
    // Nothing is preselected, so merely opening the sheet does not replace the address in the
    // field.
    EXPECT_EQ(select->currentIndex(), -1);
    // Changed while the sheet is already open. Picking beta must give the new address, without its
    // closing slash, and not the one the list was built with.
    ASSERT_TRUE(mrw::saveRemote("beta", "https://b2.example/", ""));
    pick(select, "beta");
    EXPECT_EQ(in<QLineEdit>("remoteBaseEntry")->text(), "https://b2.example");
    in<QLineEdit>("remoteIDEntry")->setText(" 1001 ");
    save();
    EXPECT_EQ(key("remote_base"), "https://b2.example");
    EXPECT_EQ(key("remote_id"), "1001");

    // Dismissed: nothing changes; without a project page the save still works.
    mrw::remoteConfigDialog(*g, "two-sum", dir);
    in<QLineEdit>("remoteIDEntry")->setText("9");
    dismiss();
    EXPECT_EQ(key("remote_id"), "1001");
    // With the page gone the save has nothing to refresh, but it must still reach the project's
    // file.
    mrw::closeProjectTab(*g, dir);
    ASSERT_FALSE(g->page);
    mrw::remoteConfigDialog(*g, "two-sum", dir);
    in<QLineEdit>("remoteIDEntry")->setText("9");
    save();
    EXPECT_EQ(key("remote_id"), "9");
}

TEST_F(settingsTest, diagnosticsReportFollowsThePathAndTheRegistry) {
    std::string bin = mrw::joinPath(home, "bin");
    std::filesystem::create_directories(bin);
    // An empty script is enough here: the report gives the path where the tool was found. The file
    // has to be executable, hence the mode set below.
    std::ofstream(bin + "/g++") << "#!/bin/sh\n";
    chmod((bin + "/g++").c_str(), 0755);
    // The search path is this one folder, so g++ is found and gdb is not, whatever the machine has
    // installed.
    envSetting path("PATH", bin.c_str());
    ASSERT_TRUE(mrw::setGuiPref("editor", "vim %s"));

    // Splits at each line break and keeps empty lines, so "a\n\nb\n" gives "a", "" and "b". At the
    // end start must equal the length, here 5, which holds only when the text ends with a break.
    auto linesOf = [](const std::string& text) {
        std::vector<std::string> out;
        size_t start = 0;
        for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
            out.push_back(text.substr(start, nl - start));
        EXPECT_EQ(start, text.size()) << "the report ends with a line break";
        return out;
    };
    std::vector<std::string> lines = linesOf(mrw::diagnosticsText());
    // An ASSERT, because the fixed positions below would otherwise be read past the end of a
    // shorter report.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], std::string("Marrow ") + mrw::mrwVersion);
    EXPECT_TRUE(lines[1].starts_with("g++ ")) << lines[1];
    EXPECT_TRUE(lines[1].ends_with(" linux/amd64")) << lines[1];
    EXPECT_EQ(lines[2], "配置目录: " + mrw::baseDir());
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "g++: " + bin + "/g++");
    EXPECT_EQ(lines[5], "gdb: 未找到");
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7], "项目库: 0 个条目，0 个目录可用");
    EXPECT_EQ(lines[8], "编辑器: vim %s");

    // A registered folder that was deleted is an entry, not an available folder.
    makeProject("alpha");
    std::string gone = makeProject("beta");
    // Only the folder is deleted. Its registry entry stays, so the report has to count 2 entries
    // but 1 available folder.
    std::filesystem::remove_all(gone);
    ASSERT_EQ(mrw::registryRead().size(), 2u);
    ASSERT_TRUE(mrw::setGuiPref("editor", ""));
    // With the setting empty, the editor comes from the environment, and "%s" is added for the
    // file name: "kate" is reported as "kate %s".
    envSetting visual("VISUAL", "kate");
    lines = linesOf(mrw::diagnosticsText());
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[7], "项目库: 2 个条目，1 个目录可用");
    EXPECT_EQ(lines[8], "编辑器: kate %s");

    // The report is built anew on each call, so the changed language shows without any window
    // being open.
    ASSERT_TRUE(mrw::setGuiPref("gui_lang", "en"));
    lines = linesOf(mrw::diagnosticsText());
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[2], "Config folder: " + mrw::baseDir());
    EXPECT_EQ(lines[5], "gdb: not found");
    EXPECT_EQ(lines[7], "Library: 2 entries, 1 folders available");
    EXPECT_EQ(lines[8], "Editor: kate %s");
}

TEST_F(settingsTest, diagnosticsDialogCopiesItsReport) {
    openWindow();
    openSettings();
    click(in<QPushButton>("diagnostics"));
    QDialog* d = openDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "环境诊断");
    EXPECT_EQ(d->findChild<QPushButton*>("dialogDismiss")->text(), "关闭");
    auto* report = d->findChild<QLabel*>("diagnosticsText");
    ASSERT_NE(report, nullptr);
    std::string text = report->text().toStdString();
    // The dialog must show the very text the function returns, so the copy checked below is the
    // complete report.
    EXPECT_EQ(text, mrw::diagnosticsText());
    // Emptied first, so a match afterwards can only come from the copy button and not from older
    // content.
    QGuiApplication::clipboard()->clear();
    d->findChild<QPushButton*>("diagnosticsCopy")->click();
    settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), text);
    EXPECT_EQ(status(), "诊断信息已复制");
    d->reject();
    settle();
    EXPECT_EQ(openDialog(), nullptr);
}

TEST_F(settingsTest, aboutNamesTheVersionAndTheProgramsOwnAddresses) {
    openWindow();
    mrw::aboutDialog(*g);
    settle();
    QDialog* d = openDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "关于");
    EXPECT_EQ(d->findChild<QLabel*>("aboutTitle")->text().toStdString(), std::string("Marrow ") + mrw::mrwVersion);
    EXPECT_EQ(d->findChild<QLabel*>("aboutFonts")->text(), "界面字体：使用系统字体");
    struct link {
        const char* name;
        std::string url;
        const char* text;
    };
    // The expected addresses come from the program's own functions, so the test keeps holding when
    // they change.
    for (const link& l : {link{"aboutSource", mrw::homeURLFor("source"), "项目地址"},
                          link{"aboutHome", mrw::homeURL(), "主页"}}) {
        auto* label = d->findChild<QLabel*>(l.name);
        ASSERT_NE(label, nullptr) << l.name;
        EXPECT_TRUE(label->text().contains(QString::fromStdString("href=\"" + l.url + "\""))) << l.name;
        EXPECT_TRUE(label->text().contains(l.text));
        // A click on the link hands its address on.
        QString activated;
        // QLabel emits this signal only when it does not open external links by itself, so
        // receiving the address also shows that the click is left to the program to handle.
        QObject::connect(label, &QLabel::linkActivated, label, [&](const QString& u) { activated = u; });
        // A real click in the middle of the label, so the link has to lie under that point to be
        // hit.
        QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
        settle();
        EXPECT_EQ(activated.toStdString(), l.url) << l.name;
    }
    d->reject();
    settle();
}

// Runs the same walk once per language and reuses the helpers of settingsTest. It saves pictures
// for looking at; its own checks only make sure that the widgets and dialogs exist.
class settingsShotTest : public settingsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(settingsShotTest, sheetsAndDialogsAsShown) {
    std::string lang = GetParam();
    ASSERT_TRUE(mrw::setGuiPref("gui_lang", lang));
    ASSERT_TRUE(mrw::setGuiPref("editor", "nvim %s"));
    ASSERT_TRUE(mrw::saveRemote("默认", "https://oj.example", "secret-token"));
    ASSERT_TRUE(mrw::saveRemote("practice", "https://practice.example", ""));
    std::string dir = makeProject("two-sum");
    ASSERT_TRUE(mrw::setIniValue(mrw::projectConfigPathOf(dir), "remote_base", "https://practice.example"));
    ASSERT_TRUE(mrw::setIniValue(mrw::projectConfigPathOf(dir), "remote_id", "1001"));
    openWindow();
    // A fixed size keeps the pictures of both languages comparable and makes the sheet's layout
    // repeatable.
    g->win->resize(1180, 760);
    settle();
    openSettings();
    shot("settings-top-" + lang);
    auto* scroll = g->sheet->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    click(in<QPushButton>("remoteAdd"));
    QWidget* remotes = in<QWidget>("remotesSection");
    // Mapping to the scrolled content gives a position that does not depend on the current scroll
    // value. Taking off 8 leaves a small gap above the section: one that starts at 300 is scrolled
    // to 292.
    scroll->verticalScrollBar()->setValue(remotes->mapTo(scroll->widget(), QPoint(0, 0)).y() - 8);
    shot("settings-remotes-" + lang);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    shot("settings-bottom-" + lang);
    dismiss();

    mrw::showProject(*g, dir);
    mrw::remoteConfigDialog(*g, "two-sum", dir);
    shot("remote-sheet-" + lang);
    dismiss();

    mrw::aboutDialog(*g);
    settle();
    ASSERT_NE(openDialog(), nullptr);
    saveShot(openDialog(), "about-" + lang);
    // Closed before the next dialog opens, because openDialog returns the first visible one and
    // would find this one again.
    openDialog()->reject();
    settle();

    mrw::diagnosticsDialog(*g);
    settle();
    ASSERT_NE(openDialog(), nullptr);
    saveShot(openDialog(), "diagnostics-" + lang);
    openDialog()->reject();
    settle();
}

// The second argument turns the language into the suffix of the test's name, so a failure reads as
// zh or en and not as a number. GoogleTest allows only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(languages, settingsShotTest, ::testing::Values("zh", "en"),
                         [](const auto& p) { return std::string(p.param); });

}  // namespace
}  // namespace guitest
