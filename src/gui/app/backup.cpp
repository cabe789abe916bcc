/*
 * Runs the dialogs and background jobs that export and import configuration archives. An export
 * asks for its options first and then for the target file; an import asks for the archive first
 * and then for its options. Both end in a job that does the file work on a worker and hands the
 * result back to the window, where the busy state is cleared and either the status line or an
 * error dialog tells the outcome. Checkbox states and paths are copied into plain values before a
 * job starts, so the worker touches no widget.
 */
#include "gui/app/backup.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <ctime>


#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "gui/app/window.hpp"
#include "gui/kit/file_dialog.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/jobs.hpp"
#include "gui/kit/sheet.hpp"
#include "gui/kit/widgets.hpp"
#include "projects/config_zip.hpp"

namespace mrw {

namespace {

// "mrw-config-" and today's local date as eight digits.
std::string proposedArchiveName() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Eight digits and the terminating null take 9 of the 16 bytes. For 5 March 2024 the buffer
    // holds "20240305" and the proposed name is "mrw-config-20240305.zip".
    char day[16];
    std::strftime(day, sizeof day, "%Y%m%d", &local);
    return std::string("mrw-config-") + day + ".zip";
}

// The text is the untranslated key; trq translates it here, so callers pass a plain literal.
QCheckBox* checkBox(const char* text, const char* objectName, bool checked) {
    auto* box = new QCheckBox(trq(text));
    box->setObjectName(objectName);
    box->setChecked(checked);
    return box;
}

// Returns the form's content widget and hands its layout out through the reference, so the caller
// can add rows afterwards. The parameter hides the function column, hence the mrw:: in the call.
QWidget* formColumn(QVBoxLayout*& column) {
    auto* content = new QWidget;
    column = mrw::column(content, 10, {});
    column->setContentsMargins(0, 8, 0, 0);
    return content;
}

// Marks the window busy, then exports on a worker. Both outcomes clear the busy state in the
// handed-back part, so a new exit added there must clear it too.
void runConfigExport(guiApp& g, const std::string& path, bool withRegistry, bool withTokens) {
    busy(g, true, tr("正在导出配置 ..."));
    guiApp* gp = &g;
    uiContextPtr ctx = g.ctx;
    // Path and options are captured by value because this function returns before the job has
    // finished. The worker passes gp on without using it; only the handed-back part dereferences
    // it.
    startJob([gp, ctx, path, withRegistry, withTokens] {
        Result<configArchiveInfo> r = exportConfigArchive(path, withRegistry, withTokens);
        handBack(ctx, [gp, path, r = std::move(r)] {
            if (!r) {
                busy(*gp, false, tr("导出失败"));
                showError(*gp, r.error());
                return;
            }
            busy(*gp, false, tr("配置已导出"));
            setStatus(*gp, sfmt(tr("配置已导出：%s（%d 项）"), path, r->Keys));
        });
    });
}

// Same pattern as the export: the import runs on the worker, while the registry reload and the
// dialogs wait for the handed-back part.
void runConfigImport(guiApp& g, const std::string& path, configImportOptions options) {
    busy(g, true, tr("正在导入配置 ..."));
    guiApp* gp = &g;
    uiContextPtr ctx = g.ctx;
    startJob([gp, ctx, path, options] {
        Result<configImportResult> r = importConfigArchive(path, options);
        handBack(ctx, [gp, r = std::move(r)] {
            if (!r) {
                busy(*gp, false, tr("导入失败"));
                showError(*gp, r.error());
                return;
            }
            busy(*gp, false, tr("配置已导入"));
            // Built once and used twice, for the status line and for the information dialog.
            std::string summary = configArchiveSummary(*r);
            setStatus(*gp, sfmt(tr("配置已导入：%s"), summary));
            // The registry may have grown: the sidebar shows it before the dialog opens.
            reloadProjects(*gp);
            showInfo(*gp, tr("配置已导入"), sfmt(tr("来源：%s\n%s\n\n部分改动（主题、语言）重启后生效。"), r->From, summary));
        });
    });
}

}  // namespace

QWidget* configBackupButtons(guiApp& g) {
    guiApp* gp = &g;
    QPushButton* exportButton =
        actionButton(tr("导出配置"), "download", importance::medium, [gp] { exportConfigDialog(*gp); });
    exportButton->setObjectName("exportConfig");
    QPushButton* importButton =
        actionButton(tr("导入配置"), "upload", importance::medium, [gp] { importConfigDialog(*gp); });
    importButton->setObjectName("importConfig");
    return buttonLine({exportButton, importButton});
}

void exportConfigDialog(guiApp& g) {
    QVBoxLayout* column = nullptr;
    QWidget* content = formColumn(column);
    QCheckBox* registry = checkBox("连项目库一起导出（每行一个项目路径）", "exportRegistry", false);
    QCheckBox* tokens = checkBox("连 OJ 令牌一起导出", "exportTokens", false);
    addItems(column, {registry, tokens, caption(tr("令牌默认不导出。"))});

    // The confirm action outlives this function, so it holds guarded pointers. A box that has been
    // destroyed reads as unchecked, which leaves its option off.
    QPointer<QCheckBox> registryBox = registry, tokensBox = tokens;
    showFormConfirm(g, {.Title = tr("导出配置"), .Confirm = tr("下一步"), .Dismiss = tr("取消"), .Content = content,
                    .OnConfirm = [gp = &g, registryBox, tokensBox](bool ok) {
                        if (!ok) return;
                        // Read now: the form's widgets go once this action has returned.
                        bool withRegistry = registryBox && registryBox->isChecked();
                        bool withTokens = tokensBox && tokensBox->isChecked();
                        auto chooser = newLargeFileSave(
                            [gp, withRegistry, withTokens](Result<std::string> r) {
                                // An error and an empty path both end the export without a
                                // message; no job has been started by then.
                                if (!r || r->empty()) return;
                                runConfigExport(*gp, *r, withRegistry, withTokens);
                            },
                            gp->win);
                        chooser->setExtensions({".zip"});
                        // Only a proposal: the export writes to the path the chooser returns, not
                        // to this name.
                        chooser->setFileName(proposedArchiveName());
                        chooser->show();
                    }});
}

void importConfigDialog(guiApp& g) {
    auto chooser = newLargeFileOpen(
        [gp = &g](Result<std::string> r) {
            // As in the export, an error or an empty path ends the import quietly. Otherwise the
            // options are asked for next, and nothing is imported before that form is confirmed.
            if (!r || r->empty()) return;
            confirmImportConfig(*gp, *r);
        },
        g.win);
    chooser->setExtensions({".zip"});
    chooser->show();
}

void confirmImportConfig(guiApp& g, const std::string& archivePath) {
    QVBoxLayout* column = nullptr;
    QWidget* content = formColumn(column);
    QLabel* from = wrappedCaption(tr("来源：") + archivePath);
    from->setObjectName("importFrom");
    column->addWidget(from);
    QCheckBox* overwrite = checkBox("覆盖本地同名项", "importOverwrite", false);
    QCheckBox* tokens = checkBox("导入包里的 OJ 令牌", "importTokens", false);
    // The registry is included unless the user clears the box, whereas overwriting local entries
    // and importing tokens have to be ticked.
    QCheckBox* registry = checkBox("同时导入项目库", "importRegistry", true);
    addItems(column, {overwrite, tokens, registry});

    QPointer<QCheckBox> overwriteBox = overwrite, tokensBox = tokens, registryBox = registry;
    showFormConfirm(g, {.Title = tr("导入配置"), .Confirm = tr("导入"), .Dismiss = tr("取消"), .Content = content,
                    .OnConfirm = [gp = &g, archivePath, overwriteBox, tokensBox, registryBox](bool ok) {
                        if (!ok) return;
                        // Each option is read at the moment of confirmation and copied into o, so
                        // the job does not depend on the form's widgets. A box that is gone counts
                        // as off.
                        configImportOptions o;
                        o.Overwrite = overwriteBox && overwriteBox->isChecked();
                        o.IncludeTokens = tokensBox && tokensBox->isChecked();
                        o.IncludeRegistry = registryBox && registryBox->isChecked();
                        runConfigImport(*gp, archivePath, o);
                    }});
}

}  // namespace mrw
