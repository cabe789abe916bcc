// The settings sections for the desktop shortcut and the application menu entry.
#include <unistd.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <cerrno>

#include "base/files.hpp"
#include "base/i18n.hpp"
#include "base/settings.hpp"
#include "gui/app/settings_section.hpp"
#include "gui/app/shortcut.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/widgets.hpp"

namespace mrw {

namespace {

// The buttons act when clicked and there is no apply, so dismissing the sheet undoes nothing and
// confirming it adds nothing. build sets g and state before a button can be pressed.
class desktopShortcut : public settingsSection {
public:
    QWidget* build(sectionBuild& b) override {
        g = &b.g;
        auto* w = new QWidget;
        state = caption("");
        state->setObjectName("desktopState");
        // The actions capture a bare this, which is why they go through whileAlive: a click that
        // arrives after the section is destroyed then does nothing.
        column(w, 8, {section(tr("桌面快捷方式")), state.data(),
                      buttonLine({namedButton("desktopCreate", tr("创建桌面快捷方式"), "", whileAlive([this] { create(); })),
                                  namedButton("desktopDelete", tr("删除"), "", whileAlive([this] { remove(); }))})});
        refresh();
        return w;
    }

private:
    void refresh() {
        // The label is taken from the file's presence each time and not from what a button last
        // did, so it is also right for a shortcut made before the sheet opened.
        if (state) state->setText(trq(shortcutExists() ? "桌面快捷方式：已创建" : "桌面快捷方式：未创建"));
    }

    void create() {
        if (auto r = createDesktopShortcut(); !r) {
            showError(*g, r.error());
            return;
        }
        refresh();
        setStatus(*g, tr("桌面快捷方式已创建"));
    }

    // The folder is looked up anew, by the same functions that creating uses, so both work on the
    // same path while the environment is unchanged.
    void remove() {
        auto dir = desktopDir();
        if (!dir) {
            showError(*g, dir.error());
            return;
        }
        std::string path = shortcutPath(*dir);
        // A missing shortcut gets its own message; without this test unlink would fail and show
        // the system's error text.
        if (!fileExists(path)) {
            showError(*g, Error{tr("桌面上没有找到快捷方式")});
            return;
        }
        if (::unlink(path.c_str()) != 0) {
            showError(*g, Error{osErrorText("remove", path, errno)});
            return;
        }
        refresh();
        setStatus(*g, tr("桌面快捷方式已删除"));
    }

    guiApp* g = nullptr;
    QPointer<QLabel> state;
};

// Works like the desktop section, and also records the outcome in the gui_menu_shortcut
// preference. Both actions end in changed once the entry itself is made or removed.
class menuShortcut : public settingsSection {
public:
    QWidget* build(sectionBuild& b) override {
        g = &b.g;
        auto* w = new QWidget;
        state = caption("");
        state->setObjectName("menuState");
        column(w, 8, {section(tr("应用程序菜单")), state.data(),
                      buttonLine({namedButton("menuCreate", tr("添加到应用菜单"), "", whileAlive([this] { create(); })),
                                  namedButton("menuRemove", tr("从应用菜单移除"), "", whileAlive([this] { remove(); }))})});
        refresh();
        return w;
    }

private:
    void refresh() {
        if (state)
            state->setText(trq(menuShortcutExists() ? "应用菜单快捷方式：已创建" : "应用菜单快捷方式：未创建"));
    }

    // After the entry was made or removed: the preference, the label and the status line. The label
    // follows the entry itself, even when the preference cannot be written.
    void changed(const char* pref, const std::string& statusText) {
        Status st = setGuiPref("gui_menu_shortcut", pref);
        refresh();
        // The entry has been made or removed by now. A failed write of the preference shows its
        // error in place of the success status, and the change to the entry is not taken back.
        if (!st) {
            showError(*g, st.error());
            return;
        }
        setStatus(*g, statusText);
    }

    void create() {
        if (auto r = createMenuShortcut(); !r) {
            showError(*g, r.error());
            return;
        }
        // Reached after a successful creation alone: a failed one leaves the preference and the
        // label as they were.
        changed("1", tr("应用菜单快捷方式已创建"));
    }

    void remove() {
        // Tested first because removeMenuShortcut reports a missing entry as a failed system call.
        if (!menuShortcutExists()) {
            showError(*g, Error{tr("没有找到应用菜单快捷方式")});
            return;
        }
        if (auto r = removeMenuShortcut(); !r) {
            showError(*g, r.error());
            return;
        }
        changed("0", tr("应用菜单快捷方式已删除"));
    }

    guiApp* g = nullptr;
    QPointer<QLabel> state;
};

}  // namespace

sectionPtr desktopShortcutSection() { return std::make_shared<desktopShortcut>(); }
sectionPtr menuShortcutSection() { return std::make_shared<menuShortcut>(); }

}  // namespace mrw
