// The statement page: the project's statement rendered with its formulas, an editor of its Markdown,
// saves to the statement file (problem.md when there is none) and reloads.
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <optional>
#include <sys/stat.h>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/markdown_math.hpp"
#include "gui/kit/outside.hpp"
#include "gui/kit/scroll.hpp"
#include "gui/kit/statement_resources.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"
#include "gui/projects/pages.hpp"
#include "gui/projects/project_tab.hpp"
#include "gui/projects/text_editor.hpp"
#include "projects/project.hpp"

namespace mrw {

namespace {

// Draws the text last loaded or saved, never the editor's current content, so typing changes the
// preview only after a save.
void render(statementPage& sp) {
    if (sp.rich) renderMarkdown(sp.rich, stmtPreviewText(sp.text.Text));
}

void showNote(statementPage& sp, bool readOnly) {
    if (!sp.note) return;
    sp.note->setText(readOnly ? trq("此文件不是 UTF-8 文本，只读显示") : QString());
    sp.note->setVisible(readOnly);
}

// The size of a regular file past the cap, looked at without opening it; nullopt for anything else.
std::optional<size_t> oversized(const std::string& path) {
    struct stat st;
    // The order of the tests matters: st is filled only when stat succeeds. A file of exactly
    // statementTextCap bytes is still accepted, one byte more is not. An empty path makes stat
    // fail, so reload may pass the result of findStatement before testing it.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) <= statementTextCap)
        return std::nullopt;
    return size_t(st.st_size);
}

// A file too large to typeset: nothing of it is read; the preview says so and the outside editor is offered.
void showTooLarge(statementPage& sp, const std::string& path, size_t size) {
    sp.tooLarge = true;
    sp.readFailed = false;
    sp.text = editText{};
    if (sp.title) sp.title->setText(qstr(path));
    if (sp.rich) showIfTooLarge(sp.rich, size);
    if (sp.note) {
        sp.note->setText(qstr(statementTooLargeText(size)));
        sp.note->setVisible(true);
    }
    // An editor opened before the file grew stays usable: its text can still be saved, and the
    // edit button stays enabled so that the user can get out. Without an open editor both buttons
    // are disabled.
    if (sp.saveBtn) sp.saveBtn->setEnabled(sp.editing && !sp.editorBase.ReadOnly);
    if (sp.editBtn) sp.editBtn->setEnabled(sp.editing);
    if (sp.outsideBtn) sp.outsideBtn->setVisible(true);
}

// Takes back the flag, the edit button's state and the outside button that showTooLarge set.
void leaveTooLarge(statementPage& sp) {
    sp.tooLarge = false;
    if (sp.editBtn) sp.editBtn->setEnabled(true);
    if (sp.outsideBtn) sp.outsideBtn->setVisible(false);
}

void openOutside(statementPage& sp) {
    // Looked up again at each click, so a statement renamed or added since the last reload is
    // found; with none there, the click does nothing.
    std::string path = findStatement(sp.pg->p.Dir);
    if (path.empty()) return;
    showError(*sp.pg->g, launchEditorOnFile(editorCommand(), path, sp.pg->p.Dir));
}

}  // namespace

// Both panes live in one stack, and toggleEdit and leaveEditor switch between them. The callbacks
// hold the bare page pointer, so the page must outlive their signals. The closing reload needs the
// widgets to exist already.
std::shared_ptr<statementPage> newStatementPage(projectPage* pg) {
    auto page = std::make_shared<statementPage>();
    statementPage* sp = page.get();
    sp->pg = pg;

    sp->rich = new fittedMathBrowser("statementRich");
    sp->rich->setOpenExternalLinks(true);
    setStatementFolder(sp->rich, pg->p.Dir);
    QScrollArea* preview = scrollWithWheel(inset(20, 16, 20, 16, sp->rich));
    preview->setObjectName("statementPreview");
    sp->preview = preview;

    sp->editor = newPlainEditor(true);
    sp->editor->setObjectName("statementEditor");
    sp->editor->setPlaceholderText(trq("## 题面\n\n在这里写 Markdown，Ctrl+S 保存。"));
    sp->editor->setFrameShape(QFrame::NoFrame);
    bindSaveKey(sp->editor, [sp] { sp->save(); });

    sp->paneStack = new QStackedWidget;
    sp->paneStack->setObjectName("statementPanes");
    sp->paneStack->addWidget(preview);
    sp->paneStack->addWidget(sp->editor);
    sp->paneStack->setCurrentWidget(preview);

    sp->editBtn = actionButton(tr("编辑题面"), "document-create", importance::medium, [sp] { sp->toggleEdit(); });
    sp->editBtn->setObjectName("statementEdit");
    sp->saveBtn = actionButton(tr("保存"), "save", importance::medium, [sp] { sp->save(); });
    sp->saveBtn->setObjectName("statementSave");
    QPushButton* reload = actionButton(tr("重新加载"), "refresh", importance::medium, [sp] { sp->reload(); });
    reload->setObjectName("statementReload");
    sp->outsideBtn = actionButton(tr("用外部编辑器打开"), "document-create", importance::medium, [sp] { openOutside(*sp); });
    sp->outsideBtn->setObjectName("statementOutside");
    sp->outsideBtn->hide();
    sp->title = hint("");
    sp->title->setObjectName("statementTitle");
    sp->note = caption("");
    sp->note->setObjectName("statementNote");
    sp->note->hide();

    auto* bar = new QWidget;
    row(bar, 8, {sp->editBtn, {sp->title, 1}, sp->note, sp->outsideBtn, sp->saveBtn, reload})
        ->setContentsMargins(12, 4, 12, 4);

    auto* content = new QWidget;
    content->setObjectName("statementPage");
    column(content, 0, {bar, separatorLine(), {sp->paneStack, 1}});
    sp->content = content;
    sp->reload();
    return page;
}

// Ends in one of four ways: too large, no file, unreadable or loaded. None of them touches the
// editor, editorBase or editorShown, so an open edit survives a reload and is still compared with
// the text it started from.
void statementPage::reload() {
    std::string path = findStatement(pg->p.Dir);
    // Checked before readFile, so an oversized statement is never brought into memory.
    if (auto size = oversized(path)) {
        showTooLarge(*this, path, *size);
        return;
    }
    leaveTooLarge(*this);
    // Having no statement is a normal state, not a failed read: readFailed is cleared and saving
    // stays possible, which creates problem.md.
    if (path.empty()) {
        readFailed = false;
        text = editText{};
        if (title) title->setText(trq("没有找到题面文件（点“编辑题面”可直接新建 problem.md）"));
        showNote(*this, false);
        if (saveBtn) saveBtn->setEnabled(true);
        render(*this);
        return;
    }
    auto bytes = readFile(path);
    if (!bytes) {
        // The text loaded before stays, but it must not be written over a file we could not read.
        readFailed = true;
        if (title) title->setText(qstr(tr("读取失败：") + bytes.error().Message));
        if (rich) rich->clear();
        return;
    }
    readFailed = false;
    text = loadEditText(std::move(*bytes));
    if (title) title->setText(qstr(path));
    showNote(*this, text.ReadOnly);
    // While editing, the button follows the text in the editor, not the file just read. If the
    // file has meanwhile become non-UTF-8 but the editor was filled from valid text, saving stays
    // enabled.
    if (saveBtn) saveBtn->setEnabled(!(editing ? editorBase.ReadOnly : text.ReadOnly));
    render(*this);
}

// The editing test comes first because editorShown keeps its old value after the editor is left
// and means nothing then.
bool statementPage::editorDirty() const { return editing && editor && !editorHolds(editor, editorShown); }

void statementPage::toggleEdit() {
    if (editing) {
        leaveEditor();
        return;
    }
    // In this state text was emptied, so the editor would open blank and a save would replace the
    // large file with that.
    if (tooLarge) return;
    editing = true;
    // A copy, because reload may replace text while the editor is open; the edit keeps its own
    // starting point.
    editorBase = text;
    editor->setReadOnly(editorBase.ReadOnly);
    editorShown = showEditText(editor, editorBase);
    paneStack->setCurrentWidget(editor);
    editBtn->setText(trq("退出编辑"));
    if (saveBtn) saveBtn->setEnabled(!editorBase.ReadOnly);
    editor->setFocus();
}

void statementPage::leaveEditor() {
    auto leave = [this] {
        // Cleared before anything else, since reload and showTooLarge choose the button states by
        // this flag. If it were still true, the edit button would stay enabled for a file that is
        // too large.
        editing = false;
        if (tooLarge) {
            // Rendering text here would wipe the too-large message with an empty preview. Reading
            // again restores that message, or loads the file if it has shrunk since.
            reload();
            paneStack->setCurrentWidget(preview);
            editBtn->setText(trq("编辑题面"));
            return;
        }
        render(*this);
        paneStack->setCurrentWidget(preview);
        editBtn->setText(trq("编辑题面"));
        // During editing the button followed editorBase; now it has to follow text again.
        if (saveBtn) saveBtn->setEnabled(!text.ReadOnly);
    };
    if (!editorDirty()) {
        leave();
        return;
    }
    // The answer may arrive after the project tab is gone. The weak pointer does not keep the tab
    // alive, and locking it holds the tab for the length of the callback.
    std::weak_ptr<projectPage> owner = pg->weak_from_this();
    showConfirm(*pg->g, tr("退出编辑"), tr("放弃未保存的题面修改？"), "", [owner, this, leave](bool yes) {
        auto alive = owner.lock();
        // editing is read last because it goes through this, which may be used only once the owner
        // is known to exist. It also covers an editor that was left while the question was open.
        if (!yes || !alive || !alive->alive() || !editing) return;
        leave();
    });
}

// Writes the editor's text while editing, otherwise the bytes last loaded. A failed write returns
// before any field changes, so an edit remains dirty and can be saved again.
void statementPage::save() {
    guiApp& g = *pg->g;
    std::string bytes;
    if (editing) {
        if (editorBase.ReadOnly) return;
        bytes = editorBytes(editor, editorBase, editorShown);
    } else {
        if (text.ReadOnly || tooLarge) return;
        if (readFailed) {
            showError(g, Error{tr("题面读取失败，未覆盖原文件")});
            return;
        }
        bytes = text.Bytes;
    }
    std::string target = findStatement(pg->p.Dir);
    if (target.empty()) target = joinPath(pg->p.Dir, "problem.md");
    if (auto st = writeFileAtomic(target, bytes, 0644); !st) {
        showError(g, st.error());
        return;
    }
    readFailed = false;
    // Must come before the next line, which moves bytes away. tooLarge can be true here only while
    // editing, as the other branch has returned; a small text has then replaced the oversized
    // file.
    if (tooLarge && bytes.size() <= statementTextCap) leaveTooLarge(*this);
    text = loadEditText(std::move(bytes));
    if (editing) {
        // The saved text becomes the new starting point, so editorDirty turns false while the user
        // stays in the editor.
        editorBase = text;
        editorShown = editor->toPlainText();
    }
    if (title) title->setText(qstr(target));
    showNote(*this, false);
    render(*this);
    setStatus(g, tr("题面已保存：") + target);
}

}  // namespace mrw
