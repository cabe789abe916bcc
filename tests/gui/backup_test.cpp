// The configuration backup buttons, the export form with its save step, and the import with its options.
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

#include "base/text.hpp"
#include "gui/app/backup.hpp"
#include "gui/app/sidebar_tree.hpp"
#include "gui/app/window.hpp"
#include "gui/gui_fixture.hpp"
#include "gui/kit/file_dialog.hpp"
#include "gui/kit/project_tree.hpp"
#include "gui/kit/sheet.hpp"
#include "projects/config.hpp"
#include "projects/config_zip.hpp"
#include "projects/registry.hpp"
#include "projects/remotes.hpp"
#include "support/zip_files.hpp"

namespace guitest {
namespace {

namespace fs = std::filesystem;

// Drives the configuration export and import through the GUI, with file choosers answered by code
// and the outcome read back from the status line, the dialogs and the disk. Export goes from its
// sheet to a save chooser and then writes an archive; import goes from a chosen path to its sheet
// and ends in a message box. The fixture keeps the latest chooser request, so a test can check
// what was asked for as well as what followed. The work ends some time after the click, so tests
// wait for a visible sign before they look at results.
class backupTest : public guiTest {
protected:
    // Every chooser is answered with the path; the request is kept.
    void answer(const std::string& path) {
        // The path is copied into the answer because the answer is used after this call has
        // returned. It also writes to the fixture through this, so the fixture must outlive any
        // chooser it answers. An empty path plays the part of a cancelled dialog.
        mrw::answerChoosers([this, path](const mrw::chooserRequest& q) {
            asked = q;
            return path;
        });
    }
    // Holds the latest request only; an earlier one is overwritten. The cancel test also polls its
    // Kind to learn that the save chooser was reached.
    mrw::chooserRequest asked;
};

// The local date as eight digits, so 1 May 2026 gives "20260501". Local time matters, since the
// result is compared with the date in the proposed file name.
std::string today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char day[16];
    std::strftime(day, sizeof day, "%Y%m%d", &local);
    return day;
}

// Takes the first entry of that name. A missing entry and an empty one both give "", so a caller
// that must tell them apart passes found, which is set on both paths.
std::string entryData(const std::vector<ziptest::entry>& entries, const std::string& name, bool* found = nullptr) {
    for (const auto& e : entries)
        if (e.Name == name) {
            if (found) *found = true;
            return e.Data;
        }
    if (found) *found = false;
    return "";
}

TEST_F(backupTest, theButtonsOpenTheExportFormAndTheImportChooser) {
    openWindow();
    g->win->resize(1180, 760);
    // The unique_ptr deletes the holder at the end of the test and the two buttons with it, so the
    // raw pointers found below stay valid until then.
    std::unique_ptr<QWidget> buttons(mrw::configBackupButtons(*g));
    auto* exportButton = buttons->findChild<QPushButton*>("exportConfig");
    auto* importButton = buttons->findChild<QPushButton*>("importConfig");
    ASSERT_TRUE(exportButton && importButton);
    EXPECT_EQ(exportButton->text(), "导出配置");
    EXPECT_EQ(importButton->text(), "导入配置");

    exportButton->click();
    settle();
    EXPECT_EQ(sheetTitle(), "导出配置");
    EXPECT_EQ(inSheet<QPushButton>("sheetConfirm")->text(), "下一步");
    EXPECT_FALSE(inSheet<QCheckBox>("exportRegistry")->isChecked());
    EXPECT_FALSE(inSheet<QCheckBox>("exportTokens")->isChecked());
    shot("export-config-sheet");
    mrw::closeSheet(*g);

    std::string archive = home + "/backup.zip";
    // One byte is enough here: the import sheet opens for a path before the archive is imported,
    // and this test closes the sheet without confirming.
    std::ofstream(archive) << "x";
    answer(archive);
    importButton->click();
    ASSERT_TRUE(waitUntil([&] { return g->sheet != nullptr; }));
    EXPECT_EQ(asked.Kind, mrw::chooserKind::openFile);
    EXPECT_EQ(asked.Extensions, QStringList{".zip"});
    EXPECT_EQ(sheetTitle(), "导入配置");
    EXPECT_EQ(inSheet<QLabel>("importFrom")->text().toStdString(), "来源：" + archive);
    EXPECT_FALSE(inSheet<QCheckBox>("importOverwrite")->isChecked());
    EXPECT_FALSE(inSheet<QCheckBox>("importTokens")->isChecked());
    EXPECT_TRUE(inSheet<QCheckBox>("importRegistry")->isChecked());
    shot("import-config-sheet");
    mrw::closeSheet(*g);
}

TEST_F(backupTest, exportCancelledAtTheSaveDialogWritesNothing) {
    // A stored preference gives the export something to write, so the absence of an archive below
    // comes from the cancel.
    ASSERT_TRUE(mrw::setGuiPref("gui_theme", "light"));
    openWindow();
    answer("");
    mrw::setStatus(*g, "before");
    mrw::exportConfigDialog(*g);
    confirmSheet();
    ASSERT_TRUE(waitUntil([&] { return asked.Kind == mrw::chooserKind::saveFile; }));
    // Nothing is supposed to happen after a cancel, so there is no event to wait for. The extra
    // rounds give a stray write or status change time to show up.
    for (int i = 0; i < 5; ++i) settle();
    EXPECT_EQ(asked.FileName, "mrw-config-" + today() + ".zip");
    EXPECT_EQ(asked.Extensions, QStringList{".zip"});
    EXPECT_EQ(status(), "before");
    EXPECT_FALSE(g->spinner->isVisible());
    // The whole home is searched, not just one folder, and by the start of the name, so a partly
    // written file with another ending would be noticed too.
    for (const auto& e : fs::recursive_directory_iterator(home))
        EXPECT_FALSE(e.path().filename().string().starts_with("mrw-config")) << e.path();
}

TEST_F(backupTest, exportWritesTheChosenSwitches) {
    // Two remotes are needed because tokens appear under two forms of key, remote_token and
    // token.second, and both must follow the tokens switch.
    ASSERT_TRUE(mrw::saveRemote(mrw::defaultRemoteName, "https://oj.example", "secret-a"));
    ASSERT_TRUE(mrw::saveRemote("second", "https://second.oj.example", "secret-b"));
    ASSERT_TRUE(mrw::setGuiPref("gui_theme", "dark"));
    std::string proj = makeProject("kept");
    openWindow();
    struct row {
        bool registry, tokens;
        std::string chosen, written;
    };
    const row rows[] = {
        // A name without ".zip" gets it from the archive writer; the status shows the path as chosen.
        {false, false, home + "/out/plain", home + "/out/plain.zip"},
        {true, true, home + "/out/full.zip", home + "/out/full.zip"},
    };
    for (const row& r : rows) {
        answer(r.chosen);
        mrw::exportConfigDialog(*g);
        inSheet<QCheckBox>("exportRegistry")->setChecked(r.registry);
        inSheet<QCheckBox>("exportTokens")->setChecked(r.tokens);
        confirmSheet();
        ASSERT_TRUE(waitUntil([&] { return mrw::startsWith(status(), "配置已导出："); })) << status();
        EXPECT_FALSE(g->spinner->isVisible());
        auto entries = ziptest::readAll(r.written);
        bool hasRegistry = false;
        // The flag separates an archive without a registry entry from one whose registry is empty;
        // the text alone would be "" in both cases.
        std::string registry = entryData(entries, "registry", &hasRegistry);
        std::string config = entryData(entries, "config");
        EXPECT_EQ(hasRegistry, r.registry);
        if (r.registry) {
            EXPECT_EQ(registry, proj);
        }
        EXPECT_EQ(config.find("remote_token") != std::string::npos, r.tokens) << config;
        EXPECT_EQ(config.find("token.second") != std::string::npos, r.tokens) << config;
        // Ordinary settings are exported whatever the two switches say, so this holds in both
        // rows.
        EXPECT_NE(config.find("gui_theme"), std::string::npos);
        // Recounts the key=value lines of the written config, leaving out blank lines and #
        // comments. The status must report the same number, which is larger when tokens are
        // included.
        int keys = 0;
        for (const std::string& line : mrw::splitString(config, '\n'))
            if (!line.empty() && line[0] != '#' && line.find('=') != std::string::npos) ++keys;
        EXPECT_EQ(status(), "配置已导出：" + r.chosen + "（" + std::to_string(keys) + " 项）");
    }
}

TEST_F(backupTest, importOfANonArchiveFailsWithoutReloading) {
    std::string bad = home + "/notes.zip";
    std::ofstream(bad) << "this is no zip archive";
    openWindow();
    // Kept for an identity check: the same model after the failure means that the sidebar was not
    // rebuilt.
    auto model = g->treeModel;
    mrw::confirmImportConfig(*g, bad);
    confirmSheet();
    ASSERT_TRUE(waitUntil([&] { return box() != nullptr; }));
    EXPECT_EQ(status(), "导入失败");
    EXPECT_FALSE(g->spinner->isVisible());
    EXPECT_EQ(box()->windowTitle(), "错误");
    EXPECT_FALSE(box()->text().isEmpty());
    EXPECT_EQ(g->treeModel, model);
}

TEST_F(backupTest, importWithTheRegistryShowsItsProjectsByTheInformationDialog) {
    std::string a = makeProject("from-a"), b = makeProject("from-b");
    ASSERT_TRUE(mrw::setGuiPref("gui_lang", "zh"));
    std::string archive = home + "/move.zip";
    ASSERT_TRUE(mrw::exportConfigArchive(archive, true, false));
    // The registry is emptied and the config removed once the archive exists, so the projects and
    // the gui_lang found at the end can only have come from the import.
    ASSERT_TRUE(mrw::registryWrite({}));
    fs::remove(mrw::globalConfigPath());
    ASSERT_TRUE(mrw::setGuiPref("gui_shortcut_asked", "1"));
    openWindow();
    g->win->resize(1180, 760);
    ASSERT_FALSE(g->tree->rowFor(std::string(mrw::treeProjectPrefix) + a));

    mrw::confirmImportConfig(*g, archive);
    inSheet<QPushButton>("sheetConfirm")->click();
    // Checked straight after the click, before events are processed: the status and the spinner
    // must show at once, not when the work ends.
    EXPECT_EQ(status(), "正在导入配置 ...");
    EXPECT_TRUE(g->spinner->isVisible());
    ASSERT_TRUE(waitUntil([&] { return box() != nullptr; }));
    // The sidebar already lists them when the dialog opens.
    EXPECT_TRUE(g->tree->rowFor(std::string(mrw::treeProjectPrefix) + a));
    EXPECT_TRUE(g->tree->rowFor(std::string(mrw::treeProjectPrefix) + b));
    EXPECT_EQ(mrw::registryRead(), (std::vector<std::string>{a, b}));
    QMessageBox* info = box();
    EXPECT_EQ(info->windowTitle(), "配置已导入");
    std::string text = info->text().toStdString();
    ASSERT_TRUE(mrw::startsWith(status(), "配置已导入："));
    // The prefix is cut off by its size in bytes, which is right for a std::string. The rest is
    // the summary that the dialog must repeat.
    std::string summary = status().substr(std::string("配置已导入：").size());
    EXPECT_NE(summary.find("2"), std::string::npos) << summary;
    // Only the year is compared, the first four of the eight digits, since the dialog writes the
    // rest of the time in its own form.
    EXPECT_TRUE(mrw::startsWith(text, "来源：" + today().substr(0, 4))) << text;
    EXPECT_TRUE(mrw::endsWith(text, "\n" + summary + "\n\n部分改动（主题、语言）重启后生效。")) << text;
    EXPECT_EQ(readConfig("gui_lang"), "zh");
    settle();
    QDir().mkpath(MRW_SCREENSHOT_DIR);
    info->grab().save(QString(MRW_SCREENSHOT_DIR) + "/import-config-done.png");
    info->accept();
    EXPECT_FALSE(g->spinner->isVisible());
}

}  // namespace
}  // namespace guitest
