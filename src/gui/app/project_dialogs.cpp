/*
 * Runs the dialogs that create a project, fetch one from a site, remove one or save one as a
 * template. The two larger forms keep their state in a shared struct that holds the widgets by
 * guarded pointers, since handlers can run after the sheet is gone. A confirmed action changes the
 * disk first, then the project's settings or the registry, and last the project list, tabs and
 * status line. Fetching and hard deletion work on a job thread and hand their outcome back to the
 * GUI thread; a hard delete first closes the tab and waits for its work to end.
 */
#include "gui/app/project_dialogs.hpp"

#include <QComboBox>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <set>
#include <thread>
#include <vector>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "gui/app/groups.hpp"
#include "gui/app/prefs.hpp"
#include "gui/app/window.hpp"
#include "gui/app/workspace.hpp"
#include "gui/kit/file_dialog.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/jobs.hpp"
#include "gui/kit/sheet.hpp"
#include "gui/kit/terminal_widget.hpp"
#include "gui/kit/widgets.hpp"
#include "gui/projects/project_tab.hpp"
#include "gui/projects/terminal_editor.hpp"
#include "judging/remote.hpp"
#include "projects/config_set.hpp"
#include "projects/library.hpp"
#include "projects/project.hpp"
#include "projects/registry.hpp"
#include "projects/remotes.hpp"
#include "projects/template.hpp"

namespace mrw {

namespace {

// The placeholder of the site address entries.
const char* const exampleSite = "https://oj.example";

// A path as the registry keeps it, so tabs and sidebar rows name the same folder.
std::string absOr(const std::string& path) {
    auto abs = absPath(path);
    return abs ? *abs : path;
}

// An entry with a folder button at its right.
QWidget* withFolderButton(QLineEdit* entry, QToolButton* button) {
    auto* w = new QWidget;
    row(w, 6, {{entry, 1}, button});
    return w;
}

// What the new-project sheet keeps between its widgets' actions.
struct newProjectSheet {
    guiApp* g = nullptr;
    // In the order of the select's rows, so a row number is an index here. fillTemplates replaces
    // both together; any pointer from chosen() is invalid after that.
    std::vector<projectTemplate> templates;
    // Filled once when the sheet opens; a template whose ID is in it gets no delete button.
    std::set<std::string> builtinIDs;
    // Empty for no group. The group select's callback writes it, and confirm reads it.
    std::string group;
    // The widgets belong to the dialog; these pointers turn null when it destroys them, which the
    // methods test before use.
    QPointer<QComboBox> select;
    QPointer<QPushButton> deleteTpl;
    QPointer<QLabel> desc;
    QPointer<QLineEdit> folder, name;
    std::shared_ptr<groupSelect> groups;

    // The template of the first option that reads as the chosen text; none without a valid choice.
    const projectTemplate* chosen() const {
        if (!select || select->currentIndex() < 0) return nullptr;
        int i = select->findText(select->currentText(), Qt::MatchExactly);
        return i >= 0 && i < int(templates.size()) ? &templates[size_t(i)] : nullptr;
    }

    void showChoice() {
        const projectTemplate* t = chosen();
        if (!t) {
            if (desc) desc->clear();
            if (deleteTpl) deleteTpl->hide();
            return;
        }
        // One sentence end goes ("." in English); no separator dangles beside an empty part.
        std::string d = templateDesc(*t);
        // The Chinese full stop takes several bytes in UTF-8, so its whole length is cut; pop_back
        // would leave a broken character.
        if (d.ends_with("。")) d.resize(d.size() - std::string_view("。").size());
        else if (d.ends_with('.')) d.pop_back();
        std::string summary = templatePropsSummary(*t);
        // With one part empty, joining the two yields just the other; with both present they are
        // separated by the dot.
        std::string text = d.empty() || summary.empty() ? d + summary : d + " · " + summary;
        if (desc) desc->setText(qstr(text));
        if (deleteTpl) deleteTpl->setVisible(!builtinIDs.contains(t->ID));
    }

    void fillTemplates() {
        templates = allTemplates();
        // clear and the first addItem change the current row. Unblocked, showChoice would run on a
        // select that is only partly filled.
        QSignalBlocker block(select);
        select->clear();
        for (const projectTemplate& t : templates) select->addItem(qstr(templateLabel(t)));
        // Left without a choice so that a following setCurrentIndex(0) is a real change and fires
        // the signal that updates the description.
        select->setCurrentIndex(-1);
    }

    void askDeleteTemplate() {
        const projectTemplate* t = chosen();
        if (!t) return;
        // Copied out because t points into templates, which may have been refilled by the time the
        // question is answered.
        std::string id = t->ID;
        std::string label = templateLabel(*t);
        // The question may outlast the sheet. A weak pointer lets the answer be dropped then,
        // instead of keeping the sheet's state alive.
        std::weak_ptr<newProjectSheet> weak = self;
        showConfirm(*g, tr("删除模板"), sfmt(tr("删除模板「%s」？项目本身不受影响。"), label), "", [weak, id](bool ok) {
            auto s = weak.lock();
            if (!ok || !s) return;
            if (auto r = deleteCustomTemplate(id); !r) {
                showError(*s->g, r.error());
                return;
            }
            if (!s->select) return;
            s->fillTemplates();
            // The refill was silent, so the description and delete button are brought up to date
            // by hand. This matters when no template is left, as no row is chosen then and no
            // signal follows.
            s->showChoice();
            if (!s->templates.empty()) s->select->setCurrentIndex(0);
        });
    }

    void confirm() {
        std::string dir = trimmed(folder);
        if (dir.empty()) {
            showError(*g, Error{tr("请填写项目目录")});
            return;
        }
        // Made absolute before the default name is taken from it, so that a relative entry is
        // named after the folder it really means.
        dir = absOr(dir);
        std::string projectName = trimmed(name);
        if (projectName.empty()) projectName = baseName(dir);
        if (auto r = makeDirs(dir); !r) {
            showError(*g, Error{sfmt(tr("无法创建目录: %v"), r.error())});
            return;
        }
        // Null when no template is chosen; the project is then set up without one.
        const projectTemplate* tpl = chosen();
        auto r = initProjectAtWith(dir, projectName, tpl);
        if (!r) {
            showError(*g, r.error());
            return;
        }
        // From here on the name and folder of the returned project count, not the typed ones.
        const project& p = r->Project;
        if (!group.empty())
            if (auto set = setProjectConfig(p.Name, p.Dir, "group", group); !set) {
                showError(*g, set.error());
                return;
            }
        rememberProjectParent(dirName(p.Dir));
        reloadProjects(*g);
        showProject(*g, p.Dir);
        // Created tells a new project from a folder that already was one; only the wording
        // differs, and the tab opens either way.
        std::string text = sfmt(r->Created ? tr("已创建项目 %s") : tr("项目 %s 已初始化"), p.Name);
        if (!r->Samples.Added.empty()) text += sfmt(tr("，登记样例 %d 组"), r->Samples.Added.size());
        setStatus(*g, text);
    }

    // Set by newProjectDialog right after construction. It is weak because a shared pointer to
    // itself would keep the struct alive for good.
    std::weak_ptr<newProjectSheet> self;
};

// What the add-from-remote sheet keeps.
struct cloneSheet {
    guiApp* g = nullptr;
    std::string group;
    QPointer<QComboBox> remotes;
    QPointer<QLineEdit> address, id, parent;
    std::shared_ptr<groupSelect> groups;
};

// The fetch's outcome on the GUI thread.
void finishClone(guiApp& g, const std::string& parent, const std::string& group, Result<cloneResult> r) {
    // Each outcome ends the busy state before anything else is shown, so that a failure does not
    // leave the window marked as busy.
    if (!r) {
        busy(g, false, tr("拉取题目失败"));
        showError(g, r.error());
        return;
    }
    busy(g, false, tr("题目已添加"));
    const project& p = r->Project;
    // The group is stored after the fetch, as it needs the fetched project's name and folder. If
    // storing it fails, the function stops with the error and opens no tab.
    if (!group.empty())
        if (auto set = setProjectConfig(p.Name, p.Dir, "group", group); !set) {
            showError(g, set.error());
            return;
        }
    rememberProjectParent(parent);
    reloadProjects(g);
    showProject(g, p.Dir);
    setStatus(g, sfmt(tr("已添加题目 %s（%d 组样例）"), r->Problem.ID, r->Problem.Samples.size()));
}

// Reads the form into plain strings at once, because the sheet and its entries may be gone while
// the fetch runs.
void startClone(cloneSheet& s) {
    guiApp& g = *s.g;
    std::string base = trimmed(s.address);
    while (base.ends_with('/')) base.pop_back();
    std::string id = trimmed(s.id);
    std::string parent = trimmed(s.parent);
    if (base.empty() || id.empty() || parent.empty()) {
        showError(g, Error{tr("远端地址、题号与保存目录都不能为空")});
        return;
    }
    // The English text names the problem first.
    busy(g, true,
         uiLangIsEnglish() ? sfmt(tr("正在从 %s 拉取题目 %s ..."), id, base) : sfmt(tr("正在从 %s 拉取题目 %s ..."), base, id));
    guiApp* gp = &g;
    uiContextPtr ctx = g.ctx;
    std::string group = s.group;
    // Resolved here rather than on the worker, so the target is fixed at the moment of confirming.
    std::string where = absOr(parent);
    // The worker uses only its own copies and ctx. The window's state behind gp is touched only in
    // the function handed back, which runs on the GUI thread.
    startJob([gp, ctx, where, base, id, parent, group] {
        Result<cloneResult> r = cloneProblem(where, base, id);
        handBack(ctx, [gp, parent, group, r = std::move(r)]() mutable { finishClone(*gp, parent, group, std::move(r)); });
    });
}

// The hard delete's outcome on the GUI thread. A refused or failed delete opens the tab again.
void finishHardDelete(guiApp& g, const std::string& dir, const Status& r, bool hadTab) {
    if (!r) {
        std::string text = sfmt(tr("无法删除目录: %v"), r.error());
        busy(g, false, text);
        if (hadTab) showProject(g, dir);
        showError(g, Error{text});
        return;
    }
    busy(g, false, "");
    // The registry entry goes only after the folder has been deleted, so a failed delete keeps the
    // project listed. An error here is shown, but the tab and the list are still brought up to
    // date.
    if (auto removed = registryRemove(dir); !removed) showError(g, removed.error());
    afterRemove(g, dir, sfmt(tr("已删除项目目录 %s"), baseName(dir)));
}

// What a closed project tab still runs: its judge, stress and submit work and the terminal editor's shell.
struct tabWork {
    // Shared ownership keeps the page and the shell session alive after the tab has closed, so
    // that their running state can still be read.
    std::shared_ptr<projectPage> page;
    std::shared_ptr<terminalSession> shell;
    bool running() const {
        // Takes each of the three page pointers, whatever its type; a null one counts as idle.
        auto busyPage = [](const auto& p) { return p && p->running.load(); };
        if (page && (busyPage(page->judge) || busyPage(page->stress) || busyPage(page->submit))) return true;
        return shell && shell->running();
    }
};

// Runs then on the GUI thread once the work has ended, or after five seconds whatever it does.
void whenStopped(guiApp& g, tabWork work, std::function<void()> then) {
    // With nothing running, then is called at once, before whenStopped returns; callers must have
    // finished their own preparation by this point.
    if (!work.running() || !g.win) {
        then();
        return;
    }
    // Owned by the window: if the window is destroyed during the wait, the timer goes with it and
    // then is not called.
    auto* poll = new QTimer(g.win);
    poll->setInterval(20);
    QElapsedTimer waited;
    waited.start();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, waited, work = std::move(work), then = std::move(then)] {
        // Checked every 20 ms, so work that ends after 130 ms is noticed at about 140 ms. Work
        // still running at 5000 ms no longer holds the step back.
        if (work.running() && waited.elapsed() < 5000) return;
        // Stopped first, so that no further timeout can call then a second time. The timer owns
        // this running lambda with work and then inside, so it is deleted later rather than here.
        poll->stop();
        poll->deleteLater();
        then();
    });
    poll->start();
}

void hardDelete(guiApp& g, const std::string& dir) {
    showConfirm(g, tr("确认硬删除"), tr("将删除整个目录：") + "\n" + dir, tr("删除"), [gp = &g, win = QPointer(g.win), dir](bool ok) {
        // The window is tested before gp is used, since the answer may come after it has closed.
        if (!ok || !win) return;
        // The tab goes first and its work is stopped, so that nothing it still writes brings the folder back.
        tabWork work;
        auto tab = findWorkspaceTab(*gp, "project", dir);
        // The page and its shell are picked up before the tab closes, because afterwards the
        // lookup would no longer find them.
        if (auto page = tab ? tab->as<projectPage>() : nullptr) {
            work.page = page;
            if (page->editor && page->editor->term) work.shell = page->editor->term->session();
        }
        // Noted before closing, so that a delete that fails can bring the tab back.
        bool hadTab = tab != nullptr;
        closeProjectTab(*gp, dir);
        busy(*gp, true, sfmt(tr("正在删除目录 %s ..."), dir));
        whenStopped(*gp, std::move(work), [gp, ctx = gp->ctx, dir, hadTab] {
            // The refusals of `rm --hard` hold here too; a large folder is removed off the GUI thread.
            startJob([gp, ctx, dir, hadTab] {
                Status r = removeProjectFolder(dir);
                handBack(ctx, [gp, dir, r, hadTab] { finishHardDelete(*gp, dir, r, hadTab); });
            });
        });
    });
}

// Works directly on the GUI thread. The project's data goes before its registry entry, so if the
// first step fails the project stays listed and the removal can be tried again.
void softDelete(guiApp& g, const std::string& name, const std::string& dir) {
    if (auto r = removeMRWData(project{name, dir}); !r) {
        showError(g, Error{sfmt(tr("无法移除 MRW 数据: %v"), r.error())});
        return;
    }
    if (auto removed = registryRemove(dir); !removed) {
        showError(g, removed.error());
        return;
    }
    afterRemove(g, dir, sfmt(tr("已移除项目 %s 的 MRW 数据（源码与样例保留）"), name));
}

}  // namespace

void pickFolder(guiApp& g, QLineEdit* entry, std::function<void(const std::string&)> callback) {
    QPointer<QLineEdit> target = entry;
    auto chooser = newLargeFolderOpen(
        [target, callback = std::move(callback)](Result<std::string> r) {
            // A failed or empty result leaves the entry as it was and does not call the callback.
            if (!r || r->empty()) return;
            if (target) target->setText(qstr(*r));
            // Runs after the entry has been filled, and even when the entry no longer exists.
            if (callback) callback(*r);
        },
        g.win);
    // Opens where the entry points, or at its parent when the folder is still to be made.
    std::string current = trimmed(entry);
    // With /home/me/oi/aplusb in the entry and only /home/me/oi on disk, the chooser starts in
    // /home/me/oi. If neither exists, it keeps its own starting place.
    if (!current.empty()) {
        if (dirExists(current)) chooser->setStartDir(current);
        else if (dirExists(dirName(current))) chooser->setStartDir(dirName(current));
    }
    chooser->show();
}

void newProjectDialog(guiApp& g) {
    auto s = std::make_shared<newProjectSheet>();
    s->self = s;
    s->g = &g;
    for (const projectTemplate& t : builtinTemplates()) s->builtinIDs.insert(t.ID);

    auto* content = new QWidget;
    QFormLayout* form = sheetForm();
    QVBoxLayout* lines = column(content, 10, {form});

    s->select = new QComboBox;
    s->select->setObjectName("templateSelect");
    s->select->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Holds the sheet weakly; after its state is gone a click does nothing.
    s->deleteTpl = deleteButton(tr("删除模板"), [w = std::weak_ptr(s)] {
        if (auto self = w.lock()) self->askDeleteTemplate();
    });
    s->deleteTpl->setObjectName("deleteTemplate");
    s->deleteTpl->hide();
    auto* tplRow = new QWidget;
    row(tplRow, 6, {{s->select.data(), 1}, s->deleteTpl.data()});
    form->addRow(trq("模板"), tplRow);

    s->folder = new QLineEdit;
    s->folder->setObjectName("projectFolder");
    s->folder->setPlaceholderText(trq("项目目录，例如 /home/me/oi/aplusb"));
    QToolButton* browse = iconButton("folder-open", tr("选择目录"), importance::medium, [s] {
        if (!s->folder) return;
        QPointer<QLineEdit> nameEntry = s->name;
        pickFolder(*s->g, s->folder, [nameEntry](const std::string& chosen) {
            // The picked folder's name replaces whatever stood in the name entry, and its parent
            // is remembered at once, even if the sheet is then dismissed.
            std::string dir = cleanPath(chosen);
            rememberProjectParent(dirName(dir));
            if (nameEntry) nameEntry->setText(qstr(baseName(dir)));
        });
    });
    browse->setObjectName("projectFolderPick");
    form->addRow(trq("目录"), withFolderButton(s->folder, browse));

    s->name = new QLineEdit;
    s->name->setObjectName("projectName");
    s->name->setPlaceholderText(trq("项目名称（默认取目录名）"));
    form->addRow(trq("名称"), s->name);

    std::weak_ptr<newProjectSheet> weak = s;
    // newGroupSelect calls this back while it is still constructing, so the sheet's state must
    // already exist; groups is not yet set at that moment.
    s->groups = newGroupSelect(g, "", [weak](const std::string& group) {
        if (auto self = weak.lock()) self->group = group;
    });
    form->addRow(trq("分组"), s->groups->combo);

    s->desc = caption("");
    s->desc->setObjectName("templateDesc");
    s->desc->setWordWrap(true);
    lines->addWidget(s->desc);

    // With a remembered parent /home/me/oi the form suggests /home/me/oi/new-project. Without one
    // it suggests the working directory itself, under its own name.
    if (std::string parent = lastProjectParent(); !parent.empty()) {
        s->folder->setText(qstr(joinPath(parent, "new-project")));
        s->name->setText("new-project");
    } else if (auto wd = workingDir()) {
        s->folder->setText(qstr(*wd));
        s->name->setText(qstr(baseName(*wd)));
    }

    // The connection holds the sheet's state as long as its select lives.
    QObject::connect(s->select, &QComboBox::currentIndexChanged, s->select, [s] { s->showChoice(); });
    // Filled only after the connection above is made: choosing row 0 then triggers showChoice,
    // which fills in the first description.
    s->fillTemplates();
    if (!s->templates.empty()) s->select->setCurrentIndex(0);

    showWideDialog(g, {.Title = tr("新建项目"), .Confirm = tr("创建"), .Dismiss = tr("取消"),
                       .Content = content, .OnConfirm = [weak] {
        if (auto self = weak.lock()) self->confirm();
    }});
}

void cloneDialog(guiApp& g) {
    auto s = std::make_shared<cloneSheet>();
    s->g = &g;

    auto* content = new QWidget;
    QFormLayout* form = sheetForm();
    column(content, styleSpacing, {form});

    std::vector<remoteDef> configured = listRemotes();
    std::string start = defaultRemoteBase();

    s->remotes = new QComboBox;
    s->remotes->setObjectName("remoteSelect");
    {
        QSignalBlocker block(s->remotes);
        for (const remoteDef& r : configured) s->remotes->addItem(qstr(r.Name));
        // No remote is shown as chosen, although the address may already hold the default one;
        // picking a row is what overwrites the address.
        s->remotes->setCurrentIndex(-1);
    }
    form->addRow(trq("已配置远端"), s->remotes);
    // Without any configured remote or default address the select would be an empty row, so it is
    // hidden.
    if (start.empty() && configured.empty()) form->setRowVisible(s->remotes, false);

    s->address = new QLineEdit(qstr(start));
    s->address->setObjectName("remoteAddress");
    s->address->setPlaceholderText(exampleSite);
    form->addRow(trq("网站地址"), s->address);

    s->id = new QLineEdit;
    s->id->setObjectName("remoteProblemID");
    s->id->setPlaceholderText(trq("题号，例如 1001"));
    form->addRow(trq("题号"), s->id);

    std::string parent = lastProjectParent();
    if (parent.empty())
        if (auto wd = workingDir()) parent = *wd;
    s->parent = new QLineEdit(qstr(parent));
    s->parent->setObjectName("remoteSaveTo");
    QToolButton* browse = iconButton("folder-open", tr("选择目录"), importance::medium, [s] {
        // The chosen folder is remembered as soon as it is picked, whether or not the fetch is
        // then confirmed.
        if (s->parent) pickFolder(*s->g, s->parent, [](const std::string& chosen) { rememberProjectParent(chosen); });
    });
    browse->setObjectName("remoteSaveToPick");
    form->addRow(trq("保存到"), withFolderButton(s->parent, browse));

    std::weak_ptr<cloneSheet> weak = s;
    s->groups = newGroupSelect(g, "", [weak](const std::string& group) {
        if (auto self = weak.lock()) self->group = group;
    });
    form->addRow(trq("分组"), s->groups->combo);

    // Read again at the choice: the settings may have changed since the sheet opened.
    QObject::connect(s->remotes, &QComboBox::activated, s->remotes, [s](int index) {
        if (!s->remotes || index < 0) return;
        std::string chosen = s->remotes->itemText(index).toStdString();
        // If the chosen name is no longer configured, no entry matches and the address keeps its
        // text.
        for (const remoteDef& r : listRemotes())
            if (r.Name == chosen) {
                if (s->address) s->address->setText(qstr(r.Base));
                break;
            }
    });

    showWideDialog(g, {.Title = tr("从网站添加题目"), .Confirm = tr("添加"), .Dismiss = tr("取消"),
                       .Content = content, .OnConfirm = [weak] {
        if (auto self = weak.lock()) startClone(*self);
    }});
}

void removeProjectDialog(guiApp& g, const std::string& name, const std::string& dir) {
    // The buttons are made before the dialog that will hold them, so their handlers share this
    // cell, which is filled once showCustomDialog has returned.
    auto dialog = std::make_shared<QPointer<QDialog>>();
    auto closeDialog = [dialog] {
        if (*dialog) (*dialog)->close();
    };
    guiApp* gp = &g;

    auto* content = new QWidget;
    QLabel* text = hint(sfmt(tr("软删除只清理 .mrw/、.stress/ 与编译产物，保留源码和样例；\n硬删除会连同目录 %s 一起删掉。"), dir));
    text->setObjectName("removeExplanation");
    text->setMinimumWidth(420);
    QVBoxLayout* lines = column(content, 14, {text});
    lines->setContentsMargins(4, 4, 4, 4);

    QPushButton* soft = actionButton(tr("软删除"), "", importance::medium, [gp, name, dir, closeDialog] {
        // The choice dialog closes first, because the removal may open a message or a confirmation
        // of its own. The name and folder are held as copies for the same reason.
        closeDialog();
        softDelete(*gp, name, dir);
    });
    soft->setObjectName("softDelete");
    QPushButton* hard = deleteButton(tr("硬删除整个目录"), [gp, dir, closeDialog] {
        closeDialog();
        hardDelete(*gp, dir);
    });
    hard->setObjectName("hardDelete");
    lines->addWidget(buttonLine({soft, hard}));

    *dialog = showCustomDialog(g, tr("移除项目"), tr("取消"), content);
    if (!*dialog) return;
    (*dialog)->setObjectName("removeProjectDialog");
    // Both choices delete: Enter cancels, as Escape does, and only a deliberate click or Space chooses.
    soft->setAutoDefault(false);
    hard->setAutoDefault(false);
    // The dismiss button is made by showCustomDialog, which returns just the dialog, so it is
    // looked up by its object name.
    if (auto* cancel = (*dialog)->findChild<QPushButton*>("dialogDismiss")) {
        cancel->setDefault(true);
        cancel->setFocus();
    }
}

void afterRemove(guiApp& g, const std::string& dir, const std::string& statusText) {
    reloadProjects(g);
    // After a hard delete the tab has usually gone already; this closes it for a soft delete, or
    // when it was opened again in the meantime.
    closeProjectTab(g, dir);
    setStatus(g, statusText);
}

void saveAsTemplateDialog(guiApp& g, const std::string& name, const std::string& dir) {
    auto* content = new QWidget;
    QFormLayout* form = sheetForm();
    auto* entry = new QLineEdit(qstr(name));
    entry->setObjectName("templateName");
    form->addRow(trq("模板名称"), entry);
    auto* samples = new QCheckBox(trq("带上样例（每组不超过 64KB，最多 10 组）"));
    samples->setObjectName("templateSamples");
    samples->setChecked(true);
    column(content, 10, {form, samples});

    // Guarded, as the form's widgets are read only when it is confirmed.
    QPointer<QLineEdit> nameEntry = entry;
    QPointer<QCheckBox> withSamples = samples;
    showFormDialog(g, {.Title = tr("存为模板"), .Confirm = tr("保存"), .Dismiss = tr("取消"),
                       .Content = content, .OnConfirm = [gp = &g, name, dir, nameEntry, withSamples] {
        std::string templateName = trimmed(nameEntry);
        if (templateName.empty()) {
            showError(*gp, Error{tr("模板名称不能为空")});
            return;
        }
        // The template is built in full before anything is stored, so a project that cannot be
        // read leaves the saved templates unchanged.
        auto t = templateFromProject(project{name, dir}, templateName, withSamples && withSamples->isChecked());
        if (!t) {
            showError(*gp, t.error());
            return;
        }
        if (auto r = saveCustomTemplate(*t); !r) {
            showError(*gp, r.error());
            return;
        }
        setStatus(*gp, sfmt(tr("已存为模板：%s"), templateName));
    }});
}

}  // namespace mrw
