/*
 * Gives GUI tests a real main window over a throwaway HOME and the helpers to work it. SetUp
 * prepares the profile, openWindow fills g, and TearDown stops the pages, waits for their jobs,
 * then deletes the window and the folder, in that order. The helpers find widgets by type and
 * object name, act on them, and call settle() so that queued work runs on the test's own thread.
 * Helpers that reach through g need openWindow first.
 */
#include "gui/gui_fixture.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "gui/app/window.hpp"
#include "gui/kit/file_dialog.hpp"
#include "gui/kit/jobs.hpp"
#include "projects/config.hpp"
#include "projects/project.hpp"
#include "update/update.hpp"

namespace guitest {

void guiTest::SetUp() {
    char tmpl[] = "/tmp/mrw-guitest-XXXXXX";
    // mkdtemp replaces the X's inside the array, so the template has to be writable.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    home = tmpl;
    setenv("HOME", home.c_str(), 1);
    // These variables would override the folders derived from HOME and lead a test into the user's
    // own files.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    std::string profile = mrw::joinPath(home, ".mrwprofile");
    ASSERT_TRUE(mrw::makeDirs(profile));
    // Must come before the first setGuiPref, which would otherwise write to another profile.
    mrw::setBaseDir(profile);
    // The first-start offer is tested on its own; elsewhere it would cover the window.
    ASSERT_TRUE(mrw::setGuiPref("gui_shortcut_asked", "1"));
    // The start-up's silent update check never leaves this machine: it has no source to ask.
    mrw::setUpdateConfigForTests(mrw::updateConfig{});
    mrw::uiBegin();
}

void guiTest::TearDown() {
    // The answerer may refer to locals of the test body, which are gone by now.
    mrw::answerChoosers(nullptr);
    // Pages still at work are stopped as the window's close stops them, and their jobs waited for, so
    // nothing reaches a later test's window or the removed HOME.
    if (g && g->win && g->win->onClose) g->win->onClose();
    EXPECT_TRUE(mrw::waitJobs(std::chrono::seconds(60)));
    mrw::resetWindowClosing();
    settle();
    closeWindow();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
}

mrw::guiApp& guiTest::openWindow() {
    g = mrw::newMainWindow(qApp);
    g->win->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(g->win));
    settle();
    return *g;
}

// Does nothing without a window, so TearDown may call it after a test that has closed its own.
void guiTest::closeWindow() {
    if (!g) return;
    if (g->win) {
        g->win->skipCloseAction = true;
        delete g->win.data();
    }
    // Events still queued run while the app object exists; only then is it released.
    settle();
    g.reset();
}

std::string guiTest::makeProject(const std::string& folder, const std::string& group, const std::string& name) {
    std::string dir = mrw::joinPath(home, folder);
    auto r = mrw::initProjectAt(dir, mrw::baseName(dir));
    EXPECT_TRUE(r) << (r ? "" : r.error().Message);
    if (!group.empty()) {
        EXPECT_TRUE(mrw::setIniValue(mrw::projectConfigPathOf(dir), "group", group));
    }
    if (!name.empty()) {
        EXPECT_TRUE(mrw::setIniValue(mrw::projectConfigPathOf(dir), "name", name));
    }
    return dir;
}

// Three rounds, because work done in one round can queue more for the next.
void guiTest::settle() {
    for (int i = 0; i < 3; ++i) {
        // processEvents alone does not carry out deferred deletions when no event loop is running,
        // so they are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

std::string guiTest::readConfig(const std::string& key) const {
    auto t = mrw::readIni(mrw::globalConfigPath());
    auto it = t.find(key);
    return it == t.end() ? "" : it->second;
}

QImage guiTest::shot(const std::string& name) {
    settle();
    QImage img = g->win->grab().toImage();
    QDir().mkpath(MRW_SCREENSHOT_DIR);
    img.save(QString::fromStdString(std::string(MRW_SCREENSHOT_DIR) + "/" + name + ".png"));
    return img;
}

// Redirects descriptor 2 itself, so output that bypasses the C stream is caught too. The flush
// comes first so that earlier text still goes to the old target.
stderrCapture::stderrCapture() {
    char tmpl[] = "/tmp/mrw-stderr-XXXXXX";
    int fd = mkstemp(tmpl);
    path = tmpl;
    fflush(stderr);
    saved = dup(2);
    dup2(fd, 2);
    close(fd);
}

stderrCapture::~stderrCapture() {
    if (saved >= 0) {
        dup2(saved, 2);
        close(saved);
    }
    unlink(path.c_str());
}

// Reads the file from its start, so each call returns everything captured so far.
std::string stderrCapture::text() {
    fflush(stderr);
    auto r = mrw::readFile(path);
    return r ? *r : "";
}

void guiTest::setEntry(const char* name, const std::string& text) {
    auto* e = inSheet<QLineEdit>(name);
    ASSERT_NE(e, nullptr) << name;
    e->setText(QString::fromStdString(text));
}

std::string guiTest::entry(const char* name) {
    auto* e = inSheet<QLineEdit>(name);
    return e ? e->text().toStdString() : "<none>";
}

std::string guiTest::sheetTitle() {
    auto* t = inSheet<QLabel>("sheetTitle");
    return t ? t->text().toStdString() : "";
}

void guiTest::confirmSheet() {
    ASSERT_TRUE(g->sheet);
    inSheet<QPushButton>("sheetConfirm")->click();
    settle();
}

QMessageBox* guiTest::box() {
    for (QMessageBox* b : g->win->findChildren<QMessageBox*>())
        if (b->isVisible()) return b;
    return nullptr;
}

QMessageBox* guiTest::messageBox(bool confirmation) {
    for (QMessageBox* b : g->win->findChildren<QMessageBox*>())
        if (b->isVisible() && (b->objectName() == "confirmDialog") == confirmation) return b;
    return nullptr;
}

std::string guiTest::takeMessage() {
    QMessageBox* b = messageBox();
    if (!b) return "<no dialog>";
    std::string text = b->text().toStdString();
    b->accept();
    settle();
    return text;
}

// Yes presses the first button with the accept role, no the first with any other role.
void guiTest::answerBox(QMessageBox* b, bool yes) {
    ASSERT_NE(b, nullptr);
    for (QAbstractButton* button : b->buttons())
        if ((b->buttonRole(button) == QMessageBox::AcceptRole) == yes) {
            button->click();
            // The click can close the box, so no further button is looked at.
            break;
        }
    settle();
}

// Up to 3000 rounds of at least 10 ms each, so no less than 30 seconds before giving up. The
// condition is asked before the first wait.
bool guiTest::seen(const std::function<bool()>& cond) {
    for (int i = 0; i < 3000; ++i) {
        if (cond()) return true;
        settle();
        QTest::qWait(10);
    }
    return false;
}

// Asks once more after the wait, so a state that held briefly and passed gives false here but true
// from seen().
bool guiTest::waitUntil(const std::function<bool()>& cond) {
    seen(cond);
    return cond();
}

std::string guiTest::status() { return g->status ? g->status->text().toStdString() : ""; }

// Black on white gives 1.05 / 0.05 = 21, equal colours give 1. The lighter colour always goes on
// top, so the order of the arguments does not matter.
double contrast(const QColor& a, const QColor& b) {
    auto lum = [](const QColor& c) {
        auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    double x = lum(a), y = lum(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

}  // namespace guitest
