// Self-update in the window: the silent and the reporting check, the prompt and its link, the progress
// dialog, the failures, and a signed release that ends the window and is installed by update.sh.
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <random>

#include "base/files.hpp"
#include "base/text.hpp"
#include "base/version.hpp"
#include "cli/mode.hpp"
#include "gui/app/update.hpp"
#include "gui/gui_fixture.hpp"
#include "gui/kit/toolkit_text.hpp"
#include "gui/kit/widgets.hpp"
#include "projects/config.hpp"
#include "support/update_release.hpp"

namespace guitest {
namespace {

namespace fs = std::filesystem;
using mrwtest::releaseServer;

// Scripts the answers of a release server, starts checks or updates on the window's record, and
// compares the dialogs, status line, requested paths and installed files with what they should be.
// A test first calls use() to point the updater at the server, then acts, then waits with waitFor,
// because outcomes reach the window only while events are processed. Links that would open a
// browser land in the opened list instead. The derived fixture adds a fake installation and a
// signing key, so a run can go from the download to replaced files.
class updateTest : public guiTest {
protected:
    void SetUp() override {
        guiTest::SetUp();
        // Recording the address keeps a click from starting a browser. The lambda captures the
        // fixture, so TearDown must take it out again before the fixture is destroyed.
        mrw::setUpdateLinkOpenerForTests([this](const std::string& url) { opened.push_back(url); });
    }
    void TearDown() override {
        // Comes first: a test that fails early may leave an answer held back, and a worker would
        // still be waiting for it while the window is torn down.
        server.release();
        mrw::setUpdateLinkOpenerForTests(nullptr);
        guiTest::TearDown();
        mrw::setUpdateConfigForTests(mrw::updateConfig{});
    }
    void use(const mrw::updateConfig& c) { mrw::setUpdateConfigForTests(c); }

    // Polls by processing events instead of sleeping, since a worker's outcome is handed back
    // through the event loop and a blocked loop would never deliver it. Past the deadline it
    // returns false without asking the condition again.
    template <class F>
    bool waitFor(F cond, int seconds = 60) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!cond()) {
            if (std::chrono::steady_clock::now() > until) return false;
            settle();
            QTest::qWait(10);
        }
        return true;
    }
    // Every check and run started has handed back its outcome.
    bool updateWorkDone() {
        // Needed before any check that nothing appeared: without it such a check would pass simply
        // because the answer had not arrived yet.
        return waitFor([] { return mrw::pendingUpdateWork() == 0; });
    }
    // Looks at visibility too, because a closed dialog can remain a child of the window until it
    // is deleted. Null therefore means "not on screen", not "never created".
    QDialog* dialog(const QString& name) {
        for (QDialog* d : g->win->findChildren<QDialog*>())
            if (d->isVisible() && d->objectName() == name) return d;
        return nullptr;
    }
    bool nothingShown() {
        // QMessageBox derives from QDialog, so this search finds message boxes that are children
        // of the window as well.
        for (QDialog* d : g->win->findChildren<QDialog*>())
            if (d->isVisible()) return false;
        return true;
    }
    void closeBox() {
        // done(0) ends the box without choosing a button. The settle() after it lets the closing
        // finish, so the next box() does not find the old one.
        if (QMessageBox* b = box()) b->done(0);
        settle();
    }
    // The window with the dialog drawn over it, under a strip with the dialog's title.
    void shotWith(QDialog* d, const std::string& name) {
        settle();
        QImage base = g->win->grab().toImage();
        QImage top = d->grab().toImage();
        QPainter p(&base);
        p.fillRect(base.rect(), QColor(0, 0, 0, 70));
        // Centred across, with a third of the spare height above. A 400x160 dialog over a 1000x700
        // window lands at (300, 180), and its title strip covers y 152 to 180.
        QPoint at((base.width() - top.width()) / 2, (base.height() - top.height()) / 3);
        // grab() renders only the widget, without a window manager's title bar, so the title has
        // to be drawn by hand.
        QRect strip(at.x(), at.y() - 28, top.width(), 28);
        p.fillRect(strip, QColor(236, 236, 236));
        p.setPen(Qt::black);
        p.drawText(strip, Qt::AlignCenter, d->windowTitle());
        p.drawImage(at, top);
        p.end();
        fs::create_directories(MRW_SCREENSHOT_DIR);
        base.save(QString::fromStdString(std::string(MRW_SCREENSHOT_DIR) + "/" + name + ".png"));
    }
    std::string mirroredAPI() const { return server.mirrored("/api/latest"); }
    // An archive of incompressible bytes, large enough to be downloaded in several pieces.
    static std::string filler(size_t n) {
        // The fixed seed gives the same bytes on every run, so sizes and signatures do not depend
        // on chance.
        std::mt19937 rng(7);
        std::string s(n, '\0');
        for (char& c : s) c = static_cast<char>(rng());
        return s;
    }

    releaseServer server;
    std::vector<std::string> opened;
};

// A std::string, so the expected texts below can be joined with +.
const std::string running = mrw::mrwVersion;

TEST_F(updateTest, ASilentCheckShowsOnlyANewerVersion) {
    use(server.config(""));
    openWindow();
    const QString before = g->status->text();

    // Up to date: nothing on screen.
    server.json(mirroredAPI(), R"({"tag_name": ")" + running + R"("})");
    // The second argument selects the kind of check: false is silent, true reports its result.
    mrw::checkForUpdates(*g, false);
    ASSERT_TRUE(updateWorkDone());
    // Shows that the check really went out; otherwise an empty screen would prove nothing.
    EXPECT_TRUE(server.asked(mirroredAPI()));
    EXPECT_TRUE(nothingShown());
    EXPECT_EQ(g->status->text(), before);

    // No source answers: nothing either.
    server.clear();
    mrw::checkForUpdates(*g, false);
    ASSERT_TRUE(updateWorkDone());
    // This is the last source in the order tried, so a request here means the ones before it had
    // failed.
    EXPECT_TRUE(server.asked("/api/latest"));
    EXPECT_TRUE(nothingShown());
    EXPECT_EQ(g->status->text(), before);

    // A newer one: the status line and the prompt.
    server.json("/version.json", R"({"version": "v9.9.9", "github": "https://releases.marrow.example/v9.9.9"})");
    // Only /version.json answers now, so the version has to come from the second source, which
    // names it "version" where the release API says "tag_name".
    mrw::checkForUpdates(*g, false);
    ASSERT_TRUE(waitFor([&] { return dialog("updatePrompt") != nullptr; }));
    EXPECT_EQ(g->status->text().toStdString(), "发现新版本 v9.9.9（当前 " + running + "），建议立即更新");
    // A newer version is announced by the prompt alone, with no message box beside it.
    EXPECT_EQ(box(), nullptr);
}

TEST_F(updateTest, AReportingCheckSaysUpToDateAndLeavesItsStatus) {
    use(server.config(""));
    openWindow();
    server.json(mirroredAPI(), R"({"tag_name": ")" + running + R"("})");
    mrw::checkForUpdates(*g, true);
    // Read before any event is processed: the status must be set inside the call itself.
    EXPECT_EQ(g->status->text(), "正在检查更新 ...");
    ASSERT_TRUE(waitFor([&] { return box() != nullptr; }));
    EXPECT_EQ(box()->windowTitle(), "检查更新");
    EXPECT_EQ(box()->text().toStdString(), "当前已是最新版本 " + running + "。");
    EXPECT_EQ(g->status->text(), "正在检查更新 ...");
    EXPECT_EQ(dialog("updatePrompt"), nullptr);
}

TEST_F(updateTest, AManualCheckWithoutAnAnswerFails) {
    openWindow();
    // No source to ask at all (the fixture's settings), then every source down.
    for (bool withServer : {false, true}) {
        if (withServer) use(server.config(""));
        mrw::checkForUpdates(*g, true);
        // Waits for the box itself, as a reporting check must end in one even when it never had a
        // source to ask.
        ASSERT_TRUE(waitFor([&] { return box() != nullptr; }));
        EXPECT_EQ(box()->text(), "检查更新失败，请稍后再试");
        EXPECT_EQ(box()->windowTitle(), mrw::qstr(mrw::toolkitText("Error")));
        closeBox();
    }
    // The first round had no server configured, so these three requests all belong to the second.
    // They fix both the order of the sources and that each is asked once.
    EXPECT_EQ(server.paths(), std::vector<std::string>({mirroredAPI(), "/version.json", "/api/latest"}));
}

TEST_F(updateTest, AnAnswerAfterTheWindowIsGoneTouchesNothing) {
    use(server.config(""));
    // The last flag holds the whole answer back until server.release(), which leaves time to close
    // the window in between.
    server.set(mirroredAPI(), {200, R"({"tag_name": "v9.9.9"})", "application/json", false, true});
    openWindow();
    mrw::checkForUpdates(*g, true);
    // The request must have reached the server before the window closes, or no answer would be
    // under way.
    ASSERT_TRUE(waitFor([&] { return server.asked(mirroredAPI()); }));
    closeWindow();
    // The worker's hand-back arrives for a record and a window that no longer exist.
    server.release();
    ASSERT_TRUE(updateWorkDone());
    // The late answer names a newer version, so a prompt here would mean it had been delivered to
    // the wrong window.
    openWindow();
    EXPECT_TRUE(nothingShown());
}

TEST_F(updateTest, ThePromptOffersTheUpdateAndALink) {
    openWindow();
    mrw::guiApp bare;
    mrw::showUpdatePrompt(bare, "v9.9.9", "");  // no window: nothing

    mrw::showUpdatePrompt(*g, "v9.9.9", "https://releases.marrow.example/v9.9.9");
    QDialog* d = dialog("updatePrompt");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "发现新版本");
    EXPECT_EQ(d->findChild<QLabel*>("updatePromptText")->text().toStdString(),
              "发现新版本 v9.9.9（当前 " + running + "），建议立即更新。");
    EXPECT_EQ(d->findChild<QPushButton*>("updateNow")->text(), "立即更新");
    EXPECT_EQ(d->findChild<QPushButton*>("dialogDismiss")->text(), "关闭");
    QLabel* link = d->findChild<QLabel*>("updateLink");
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->text().contains("打开主页"));
    shotWith(d, "update_prompt_zh");
    // Emitting the signal stands in for a click. The "#" is only the label's href; the address
    // opened comes from the prompt itself.
    emit link->linkActivated("#");
    // With the Chinese interface the link leads to the home page, even though a release address
    // was passed in.
    EXPECT_EQ(opened, std::vector<std::string>({mrw::homeURL()}));
    QTest::mouseClick(d->findChild<QPushButton*>("dialogDismiss"), Qt::LeftButton);
    settle();
    EXPECT_EQ(dialog("updatePrompt"), nullptr);

    // The language is read when a prompt is built, so the prompts below come up in English and
    // their link leads to the release instead.
    ASSERT_TRUE(mrw::setGuiPref("gui_lang", "en"));
    struct tc {
        std::string link, opens;
    };
    const std::vector<tc> cases = {
        {"https://releases.marrow.example/v9.9.9", "https://releases.marrow.example/v9.9.9"},
        {"  https://releases.marrow.example/v9.9.9\n", "https://releases.marrow.example/v9.9.9"},
        {"", mrw::releasesPageURL()},
        {"http://releases.marrow.example/v9.9.9", mrw::releasesPageURL()},
        {"javascript:alert(1)", mrw::releasesPageURL()},
        {"https://", mrw::releasesPageURL()},
    };
    for (const auto& c : cases) {
        opened.clear();
        mrw::showUpdatePrompt(*g, "v9.9.9", c.link);
        QDialog* en = dialog("updatePrompt");
        ASSERT_TRUE(en) << c.link;
        QLabel* l = en->findChild<QLabel*>("updateLink");
        EXPECT_TRUE(l->text().contains("Open releases"));
        emit l->linkActivated("#");
        EXPECT_EQ(opened, std::vector<std::string>({c.opens})) << c.link;
        // The wording does not depend on the link, so one case is enough for the texts and the
        // picture.
        if (&c == &cases.front()) {
            EXPECT_EQ(en->windowTitle(), "New version available");
            EXPECT_EQ(en->findChild<QLabel*>("updatePromptText")->text().toStdString(),
                      "Version v9.9.9 is available (current " + running + "). Updating is recommended.");
            EXPECT_EQ(en->findChild<QPushButton*>("updateNow")->text(), "Update now");
            shotWith(en, "update_prompt_en");
        }
        // The prompt must be gone before the next round, or dialog() could return this one with
        // the previous link.
        en->done(0);
        settle();
    }
}

class updateRunTest : public updateTest {
protected:
    void SetUp() override {
        updateTest::SetUp();
        // The server's settings carry the signer's public key, and install.config() then directs
        // the update at the fake installation. The base SetUp has to run before this.
        use(install.config(server.config(signer.publicKey)));
    }
    // Must stay declared before signer, whose initialiser uses install.root; members are
    // constructed in the order of declaration.
    mrwtest::fakeInstall install;
    mrwtest::releaseSigner signer{install.root / "keys"};
};

TEST_F(updateRunTest, UpdateNowInstallsTheSignedReleaseAndEndsTheWindow) {
    // Holds mrw and mrw-gui but not mrw-run, so the end of the test can tell replaced files from
    // untouched ones. The filler makes the archive large enough to catch the download halfway.
    std::string zip = signer.archive({{"mrw", "new mrw"},
                                      {"mrw-gui", mrwtest::recordingGui()},
                                      {"libmrw_gui.so", filler(200000)}});
    std::string sig = signer.sign(zip);
    server.publish("v9.9.9", zip, &sig, server.mirrored(""));
    // Replaces the plain answer publish() has just set, so it must follow it. The last flag sends
    // the first piece and holds the rest until release().
    server.set(server.mirrored("/download/v9.9.9/mrw-linux-amd64.zip"), {200, zip, "application/zip", false, false, true});
    openWindow();
    mrw::showUpdatePrompt(*g, "v9.9.9", "");
    ASSERT_TRUE(dialog("updatePrompt"));
    QTest::mouseClick(dialog("updatePrompt")->findChild<QPushButton*>("updateNow"), Qt::LeftButton);
    settle();
    EXPECT_EQ(dialog("updatePrompt"), nullptr);
    // A QPointer turns null when the dialog is deleted, so it can still be asked after the run has
    // ended.
    QPointer<QDialog> d = dialog("updateProgress");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "更新 Marrow");
    EXPECT_TRUE(d->findChildren<QPushButton*>().isEmpty());
    auto* label = d->findChild<QLabel*>("updateProgressText");
    auto* bar = d->findChild<QProgressBar*>("updateProgressBar");

    // The first piece is reported at once; the rest waits on the server.
    ASSERT_TRUE(waitFor([&] { return label->text().startsWith("正在下载更新 ... "); }));
    EXPECT_EQ(label->text().toStdString(), "正在下载更新 ... 4.0KB / " + mrw::humanSize(int64_t(zip.size())));
    // The size was declared, so the bar can show a share: 4.0KB of more than 200000 bytes is about
    // 2 percent, above zero and far from full.
    EXPECT_GT(bar->value(), 0);
    EXPECT_LT(bar->value(), bar->maximum());
    // The run cannot be stopped from the window.
    QTest::keyClick(d, Qt::Key_Escape);
    d->close();
    settle();
    EXPECT_TRUE(d && d->isVisible());
    shotWith(d, "update_progress");

    server.release();
    ASSERT_TRUE(waitFor([&] { return !g->win->isVisible(); }));
    // The window closes for the update, so the action normally taken on closing is skipped.
    EXPECT_TRUE(g->win->skipCloseAction);
    EXPECT_EQ(readConfig("gui_win_max"), "");  // the window state is not saved on this way out
    EXPECT_TRUE(d.isNull() || !d->isVisible());
    // Exactly one package folder must exist, since the next line takes the first entry as the
    // package.
    ASSERT_EQ(install.tmpEntries().size(), 1u);
    std::string pkg = install.tmp + "/" + install.tmpEntries()[0];
    EXPECT_TRUE(fs::exists(pkg + "/update.sh"));
    // Up to here the release is only unpacked; the installed files stay as they were until
    // install.end().
    EXPECT_EQ(install.read("mrw"), "old mrw");

    install.end();
    // Both signs are awaited because the script works on its own after the window is gone, and
    // reading the files earlier would race with it.
    ASSERT_TRUE(mrwtest::eventually([&] { return fs::exists(install.install + "/gui-started") && !fs::exists(pkg); }));
    EXPECT_EQ(install.read("mrw"), "new mrw");
    EXPECT_EQ(install.read("mrw-gui"), mrwtest::recordingGui());
    // Not part of the archive, so the update leaves it alone.
    EXPECT_EQ(install.read("mrw-run"), "old mrw-run");
}

TEST_F(updateRunTest, ASizeNobodyDeclaredAndAPackageWithoutTheEntry) {
    // Properly signed, but without mrw-gui at its top level, so the run passes the signature check
    // and fails only on the contents.
    std::string zip = signer.archive({{"bin/mrw", filler(100000)}});
    std::string sig = signer.sign(zip);
    server.publish("v9.9.9", zip, &sig, server.mirrored(""));
    // The fourth field leaves the size undeclared; the last again holds everything after the first
    // piece.
    server.set(server.mirrored("/download/v9.9.9/mrw-linux-amd64.zip"), {200, zip, "application/zip", true, false, true});
    openWindow();
    mrw::startUpdate(*g, "v9.9.9", "");
    QPointer<QDialog> d = dialog("updateProgress");
    ASSERT_TRUE(d);
    auto* label = d->findChild<QLabel*>("updateProgressText");
    auto* bar = d->findChild<QProgressBar*>("updateProgressBar");
    EXPECT_EQ(label->text(), "准备下载更新 ...");
    ASSERT_TRUE(waitFor([&] { return label->text().startsWith("正在下载更新 ... "); }));
    EXPECT_EQ(label->text(), "正在下载更新 ... 4.0KB");
    // Without a total there is no share to show, so the bar stays at zero and only the text counts
    // up.
    EXPECT_EQ(bar->value(), 0);
    shotWith(d, "update_progress_no_length");

    server.release();
    ASSERT_TRUE(waitFor([&] { return box() != nullptr; }));
    EXPECT_EQ(box()->text(), "安装更新失败：更新包缺少当前入口 mrw-gui。");
    EXPECT_TRUE(d.isNull() || !d->isVisible());
    EXPECT_TRUE(install.tmpEntries().empty());  // the package folder is gone
    EXPECT_TRUE(g->win->isVisible());
    EXPECT_EQ(install.read("mrw"), "old mrw");
}

TEST_F(updateRunTest, EveryFailureEndsInOneErrorDialog) {
    std::string good = signer.archive({{"mrw-gui", "new gui"}});
    std::string goodSig = signer.sign(good);
    // A valid archive that will be offered with the signature of another one, so only the
    // signature check can reject it.
    std::string other = signer.archive({{"mrw-gui", "tampered"}});
    struct tc {
        std::string name, archive;
        // Null publishes no signature at all, which the client sees as a 404.
        const std::string* sig;
        std::string key, error;
        bool archiveGone = false;
    };
    const std::vector<tc> cases = {
        {"unsigned", good, nullptr, signer.publicKey, "下载更新失败：无法下载更新包签名：HTTP 404 Not Found"},
        {"bad signature", other, &goodSig, signer.publicKey, "下载更新失败：更新包签名无效。"},
        {"no built-in key", good, &goodSig, "", "下载更新失败：此版本没有内置发布签名公钥，无法验证更新包。"},
        {"archive gone", good, &goodSig, signer.publicKey, "下载更新失败：HTTP 404 Not Found", true},
    };
    openWindow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous case's answers, so a signature or archive from it cannot satisfy this
        // one.
        server.clear();
        server.publish("v9.9.9", c.archive, c.sig);
        if (c.archiveGone) server.set("/download/v9.9.9/mrw-linux-amd64.zip", {404, "gone"});
        // Built anew each round because the public key is part of the case; an empty key stands
        // for a build without one.
        mrw::updateConfig cfg = install.config(server.config(c.key));
        use(cfg);
        mrw::startUpdate(*g, "v9.9.9", "");
        ASSERT_TRUE(waitFor([&] { return box() != nullptr; }));
        EXPECT_EQ(box()->text().toStdString(), c.error);
        EXPECT_EQ(dialog("updateProgress"), nullptr);
        EXPECT_TRUE(install.tmpEntries().empty());
        EXPECT_TRUE(g->win->isVisible());
        closeBox();
    }
    EXPECT_EQ(install.read("mrw-gui"), "old mrw-gui");
}

TEST_F(updateRunTest, ADevelopmentBuildIsRefusedBeforeAnyDownload) {
    std::string zip = signer.archive({{"mrw-gui", "new gui"}});
    std::string sig = signer.sign(zip);
    server.publish("v9.9.9", zip, &sig, server.mirrored(""));
    // An empty file is enough: its presence marks the folder as a build tree.
    mrwtest::spitFile(install.root / "src/build/CMakeCache.txt", "");
    struct tc {
        std::string exe, error;
    };
    // The first two are refused for where they lie, in the temporary folder and in the build tree.
    // The third lies in the install folder but does not have the name of a release entry.
    const std::vector<tc> cases = {
        {install.tmp + "/mrw-gui", "当前运行的是开发构建，无法在软件内更新，请使用发布版。"},
        {install.root / "src/build/mrw-gui", "当前运行的是开发构建，无法在软件内更新，请使用发布版。"},
        {install.install + "/mrw_gui_tests", "当前程序不是发布版入口，无法在软件内更新。"},
    };
    openWindow();
    for (const auto& c : cases) {
        mrw::updateConfig cfg = install.config(server.config(signer.publicKey));
        cfg.Executable = c.exe;
        use(cfg);
        mrw::startUpdate(*g, "v9.9.9", "");
        // Refused on the spot: no run was started that could still ask for the archive.
        EXPECT_EQ(mrw::pendingUpdateWork(), 0) << c.exe;
        settle();
        // One settle() is enough here, as the refusal waits for no worker.
        ASSERT_TRUE(box()) << c.exe;
        EXPECT_EQ(box()->text().toStdString(), c.error);
        EXPECT_EQ(dialog("updateProgress"), nullptr);
        closeBox();
    }
    // Checked once after the loop, so it covers all three cases.
    EXPECT_TRUE(server.paths().empty());
}

}  // namespace
}  // namespace guitest
