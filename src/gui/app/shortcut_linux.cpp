/*
 * Creates, finds and removes the desktop entries that start the window. Creating one first has
 * ensureGuiCopy put a program or link named "mrw-gui" in place, since the name it is started under
 * selects the window mode; the folder is made next, and writeDesktopEntry then adds the icon and
 * writes the text. Paths are worked out from the environment on each call, so a changed XDG folder
 * leads to another entry.
 */
#include "gui/app/shortcut.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/program_name.hpp"
#include "base/text.hpp"
#include "gui/kit/gui.hpp"

namespace mrw {

const char* const guiCopyName = "mrw-gui";

namespace {

// An empty $HOME counts as unset, so that no path is built on an empty folder name.
Result<std::string> homeDir() {
    const char* h = getenv("HOME");
    if (!h || !*h) return fail("$HOME is not set");
    return std::string(h);
}

// Takes the variable just when it holds an absolute path: "/data" is used, while "data" or an
// empty value gives the default. The XDG rules have relative paths ignored.
std::string envOr(const char* name, const std::string& def) {
    const char* v = getenv(name);
    return v && *v == '/' ? std::string(v) : def;
}

// Follows links, so a link whose target is gone counts as missing.
bool statOK(const std::string& path, struct stat* st) { return stat(path.c_str(), st) == 0; }

// The path the program was started under, absolute and with its links kept; empty for a bare name,
// which a search of PATH found.
std::string startedPath() {
    const std::string& argv0 = programArgv0();
    if (argv0.find('/') == std::string::npos) return "";
    auto abs = absPath(argv0);
    return abs ? cleanPath(*abs) : "";
}

// The program itself, started under a window-mode name from a path that is there: nothing to make.
bool startedAsTarget(const std::string& target) {
    // startedPath is empty for a program found through PATH; the test for an empty target keeps
    // two empty paths from passing as a match.
    return isGuiBinary(programArgv0()) && !target.empty() && target == startedPath();
}

// A symbolic link at target to exe, put in place in one step; errno is kept on failure.
bool linkInPlace(const std::string& exe, const std::string& target) {
    // symlink fails on a name that exists, while rename replaces it. Linking under a second name
    // and renaming leaves the old target usable until the new one takes its place.
    std::string tmp = target + ".tmp";
    // A link left by an interrupted run would make symlink fail.
    unlink(tmp.c_str());
    if (symlink(exe.c_str(), tmp.c_str()) != 0) return false;
    if (rename(tmp.c_str(), target.c_str()) != 0) {
        int err = errno;
        unlink(tmp.c_str());
        errno = err;
        return false;
    }
    return true;
}

}  // namespace

std::string shortcutTarget() {
    std::string beside = joinPath(dirName(selfExe()), guiCopyName);
    if (isGuiBinary(programArgv0())) {
        // Through a link the program's own folder is elsewhere: the entry starts what was started.
        std::string started = startedPath();
        // A bare name gives an empty path, and a link may be gone since the start; both fall back
        // to the name beside the program. Started as /home/u/bin/mrw-gui, a link to /opt/mrw/mrw,
        // the result is that link and not /opt/mrw/mrw-gui.
        return !started.empty() && fileExists(started) ? started : beside;
    }
    struct stat st;
    // lstat looks at the name itself, so a broken link counts as there. ensureGuiCopy then renews
    // it in place and makes no second one under ~/.local/bin.
    if (lstat(beside.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return beside;
    const char* home = getenv("HOME");
    if (home && *home) return joinPath(joinPath(home, ".local/bin"), guiCopyName);
    return beside;
}

Result<bool> copyFileIfStale(const std::string& source, const std::string& target) {
    struct stat src, dst;
    if (!statOK(source, &src)) return failErrno("stat", source, errno);
    // The contents are not compared: the same size and a time no older than the source's count as
    // current. With the source at 100 s and 9 ns, a target at 100 s and 5 ns is copied over, and
    // one at 101 s is kept.
    if (statOK(target, &dst) && S_ISREG(dst.st_mode) && dst.st_size == src.st_size &&
        (dst.st_mtim.tv_sec > src.st_mtim.tv_sec ||
         (dst.st_mtim.tv_sec == src.st_mtim.tv_sec && dst.st_mtim.tv_nsec >= src.st_mtim.tv_nsec)))
        return false;
    if (auto r = copyFileAtomic(source, target, 0755); !r) return std::unexpected(r.error());
    return true;
}

Result<std::string> ensureGuiCopy() {
    std::string exe = selfExe(), target = shortcutTarget();
    // Either the running program is the target, or it was started through the target; in both
    // cases the name already leads to this program.
    if (cleanPath(exe) == cleanPath(target) || startedAsTarget(target)) return target;
    if (auto r = makeDirs(dirName(target)); !r) return fail(sfmt(tr("无法创建 GUI 副本目录：%v"), r.error()));
    struct stat st;
    bool there = lstat(target.c_str(), &st) == 0;
    // Neither a link nor a copy can be renamed over a folder, so this is reported before anything
    // is tried.
    if (there && S_ISDIR(st.st_mode))
        return fail(sfmt(tr("无法创建 GUI 副本：%v"), osErrorText("create", target, EISDIR)));
    // A copy already there stays a copy. Otherwise a link: the name alone starts the window, and the
    // program's module is found beside the file the link leads to.
    if (!there || !S_ISREG(st.st_mode)) {
        // realpath gives null for a missing target or a broken link, which leaves current false
        // and has the link made anew. A link that already leads to this program is kept. The
        // buffers are the caller's to free, and free accepts null.
        char* now = realpath(target.c_str(), nullptr);
        char* self = realpath(exe.c_str(), nullptr);
        bool current = now && self && std::string(now) == self;
        free(now);
        free(self);
        if (current || linkInPlace(exe, target)) return target;
    }
    // An older copy left in place would start the old program: a failed refresh is an error. A file
    // system without links gets a copy.
    if (auto r = copyFileIfStale(exe, target); !r) return fail(sfmt(tr("无法创建 GUI 副本：%v"), r.error()));
    return target;
}

Result<std::string> desktopDir() {
    auto home = homeDir();
    if (!home) return std::unexpected(home.error());
    std::string dirsFile = joinPath(envOr("XDG_CONFIG_HOME", joinPath(*home, ".config")), "user-dirs.dirs");
    // Read, never sourced: the file is shell syntax, but only the one assignment matters here.
    if (auto text = readFile(dirsFile)) {
        for (const std::string& raw : splitString(*text, '\n')) {
            std::string line = trimSpace(raw);
            if (!startsWith(line, "XDG_DESKTOP_DIR=")) continue;
            // 16 is the length of "XDG_DESKTOP_DIR=" and 5 that of "$HOME". With the home /home/u,
            // the value "$HOME/Bureau" loses its quotes and becomes /home/u/Bureau.
            std::string v = line.substr(16);
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
            if (startsWith(v, "$HOME")) v = *home + v.substr(5);
            // Pointing a folder at the home itself is how user-dirs.dirs switches it off. Such a
            // value and a relative one are passed over, and without a usable assignment the result
            // is "Desktop" in the home.
            if (startsWith(v, "/") && cleanPath(v) != cleanPath(*home)) return cleanPath(v);
        }
    }
    return joinPath(*home, "Desktop");
}

std::string shortcutPath(const std::string& folder) { return joinPath(folder, "Marrow.desktop"); }

bool shortcutExists() {
    auto dir = desktopDir();
    struct stat st;
    // A desktop folder that cannot be determined reads as no shortcut.
    return dir && statOK(shortcutPath(*dir), &st);
}

// The program comes first: when it cannot be put in place, no folder is made and no entry is
// written that would start nothing.
Result<std::string> createDesktopShortcut() {
    auto target = ensureGuiCopy();
    if (!target) return target;
    auto dir = desktopDir();
    if (!dir) return fail(sfmt(tr("无法定位用户主目录：%v"), dir.error()));
    if (auto r = makeDirs(*dir); !r) return fail(sfmt(tr("无法访问桌面目录：%v"), r.error()));
    return writeShortcut(*dir, shortcutTarget());
}

Result<std::string> writeShortcut(const std::string& folder, const std::string& target) {
    std::string path = shortcutPath(folder);
    if (auto r = writeDesktopEntry(path, target); !r) return std::unexpected(r.error());
    return path;
}

Result<std::string> menuShortcutPath() {
    auto home = homeDir();
    if (!home) return fail(sfmt(tr("无法定位用户配置目录：%v"), home.error()));
    std::string data = envOr("XDG_DATA_HOME", joinPath(*home, ".local/share"));
    return joinPath(joinPath(data, "applications"), "marrow.desktop");
}

bool menuShortcutExists() {
    auto p = menuShortcutPath();
    struct stat st;
    return p && statOK(*p, &st);
}

Result<std::string> createMenuShortcut() {
    auto target = ensureGuiCopy();
    if (!target) return target;
    auto path = menuShortcutPath();
    if (!path) return path;
    // The applications folder may not exist yet under a new home.
    if (auto r = makeDirs(dirName(*path)); !r) return fail(sfmt(tr("无法访问开始菜单目录：%v"), r.error()));
    if (auto r = writeDesktopEntry(*path, *target); !r) return std::unexpected(r.error());
    return *path;
}

// Takes away the entry alone. The program and the icon stay, because a desktop shortcut may still
// use them.
Result<std::string> removeMenuShortcut() {
    auto path = menuShortcutPath();
    if (!path) return path;
    if (unlink(path->c_str()) != 0) return failErrno("remove", *path, errno);
    return *path;
}

std::string iconFilePath() {
    const char* h = getenv("HOME");
    std::string data = envOr("XDG_DATA_HOME", joinPath(h ? h : "", ".local/share"));
    return joinPath(data, "icons/hicolor/scalable/apps/marrow.svg");
}

Result<std::string> ensureIconFile() {
    std::string path = iconFilePath();
    if (fileExists(path)) return path;
    // The leading ":" names a Qt resource, built into the program and not read from the disk.
    QFile res(":/mrw/icons/marrow.svg");
    if (!res.open(QIODevice::ReadOnly)) return fail(sfmt(tr("无法写入图标文件：%v"), "no embedded icon"));
    QByteArray bytes = res.readAll();
    if (auto r = makeDirs(dirName(path)); !r) return fail(sfmt(tr("无法写入图标文件：%v"), r.error()));
    if (auto r = writeFile(path, std::string(bytes.constData(), size_t(bytes.size())), 0644); !r)
        return fail(sfmt(tr("无法写入图标文件：%v"), r.error()));
    return path;
}

// Escapes in two layers, in the reverse of the order a launcher undoes them. The argument /a$b
// becomes "/a\$b" by the quoting and "/a\\$b" by the string rule; one backslash in a path ends up
// as four.
std::string desktopExecArg(const std::string& arg) {
    std::string quoted = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
        // In an Exec line "%" starts a field code such as %f; doubled, it stands for itself.
        if (c == '%') quoted += '%';
    }
    quoted += '"';
    return desktopStringValue(quoted);
}

std::string desktopStringValue(const std::string& value) { return replaceAll(value, "\\", "\\\\"); }

Result<std::string> desktopEntryText(const std::string& target, const std::string& icon) {
    // A line break in a path would end its line and let the rest be read as another key. The bytes
    // are taken as unsigned so that those of UTF-8 letters, 0x80 and up, are not negative and pass
    // the test.
    for (const std::string* s : {&target, &icon})
        for (unsigned char c : *s)
            if (c < 0x20 || c == 0x7F) return fail(sfmt(tr("创建快捷方式失败：%v"), "control character in " + *s));
    std::string t = "[Desktop Entry]\n";
    t += "Type=Application\n";
    t += "Version=1.0\n";
    t += "Name=Marrow\n";
    t += "Comment=Marrow 本地评测与题目管理\n";
    t += "Exec=" + desktopExecArg(target) + "\n";
    // A plain string value: the argument quoting belongs to Exec, and quotes here would become
    // part of the folder's name.
    t += "Path=" + desktopStringValue(dirName(target)) + "\n";
    if (!icon.empty()) t += "Icon=" + desktopStringValue(icon) + "\n";
    t += "Terminal=false\n";
    t += "Categories=Development;Education;\n";
    return t;
}

Status writeDesktopEntry(const std::string& path, const std::string& target) {
    auto icon = ensureIconFile();  // a missing icon never stops the entry
    auto text = desktopEntryText(target, icon ? *icon : "");
    if (!text) return std::unexpected(text.error());
    if (auto r = writeFileAtomic(path, *text, 0755); !r) return fail(sfmt(tr("创建快捷方式失败：%v"), r.error()));
    chmod(path.c_str(), 0755);  // a replaced entry kept its old mode; launchers want it executable
    struct stat st;
    if (!statOK(path, &st)) return fail(sfmt(tr("快捷方式没有生成：%v"), osErrorText("stat", path, errno)));
    return {};
}

}  // namespace mrw
