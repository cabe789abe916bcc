#pragma once
// Desktop entries that start the window: "Marrow.desktop" on the desktop and "marrow.desktop" among
// the user's applications, both starting the program under its window-mode name "mrw-gui".
#include <string>

#include "base/error.hpp"

namespace mrw {

extern const char* const guiCopyName;  // "mrw-gui"

// Where the window-mode program lies: the program itself when it was started under a window-mode name;
// else "mrw-gui" beside the program when that is there already; else ~/.local/bin/mrw-gui.
std::string shortcutTarget();
// Puts the window-mode program in place: nothing when the running program is it; a copy already there
// is refreshed; else a symbolic link to the program (a copy where no link can be made). A target that
// cannot be made or refreshed is an error.
Result<std::string> ensureGuiCopy();
// Copies atomically (0755) over the target, unless the target is a file with the source's size that is
// not older; true when it copied.
Result<bool> copyFileIfStale(const std::string& source, const std::string& target);

// The XDG desktop folder (user-dirs.dirs), else the home folder's "Desktop".
Result<std::string> desktopDir();
std::string shortcutPath(const std::string& folder);
bool shortcutExists();
Result<std::string> createDesktopShortcut();
Result<std::string> writeShortcut(const std::string& folder, const std::string& target);

// $XDG_DATA_HOME/applications/marrow.desktop (else ~/.local/share/applications).
Result<std::string> menuShortcutPath();
bool menuShortcutExists();
Result<std::string> createMenuShortcut();
Result<std::string> removeMenuShortcut();

// The icon under the hicolor theme of $XDG_DATA_HOME; written once, never rewritten.
std::string iconFilePath();
Result<std::string> ensureIconFile();

// One argument of an Exec line: quoted and escaped by the Desktop Entry rules ("%" doubled, the
// quoting escapes, then the string escapes), ready to write into the file.
std::string desktopExecArg(const std::string& arg);
// A string value ("\" written "\\").
std::string desktopStringValue(const std::string& value);
// The entry's text; an error for a path holding a control character, which no entry can carry.
Result<std::string> desktopEntryText(const std::string& target, const std::string& icon);
// Writes the entry (0755) and checks that it is there.
Status writeDesktopEntry(const std::string& path, const std::string& target);

}  // namespace mrw
