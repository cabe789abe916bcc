// The source page: the project's solution in a plain editor, saved only when asked, and the outside
// editor, the debugger and the code statistics.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QDialog>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/outside.hpp"
#include "gui/kit/scroll.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"
#include "gui/projects/pages.hpp"
#include "gui/projects/project_tab.hpp"
#include "gui/projects/stats.hpp"
#include "gui/projects/terminal_editor.hpp"
#include "gui/projects/text_editor.hpp"

namespace mrw {

namespace {

// Kept untranslated here; reload passes it through trq when it sets the note, so the lookup
// happens at the time of use.
const char* const notUtf8Note = "此文件不是 UTF-8 文本，只读显示";

}  // namespace

// Builds the widgets first and calls reload last, because reload writes to the path label without
// a null check and fills the note, button and editor. The callbacks hold the bare page pointer, so
// the page must outlive any signal these widgets can still send.
std::shared_ptr<sourcePage> newSourcePage(projectPage* pg) {
    auto page = std::make_shared<sourcePage>();
    sourcePage* sp = page.get();
    sp->pg = pg;

    sp->path = monoLabel("");
    sp->path->setObjectName("sourcePath");
    sp->note = new elidedLabel;
    sp->note->setObjectName("sourceNote");
    sp->note->setFont(themeFont(themeSize("helperText")));
    setImportance(sp->note, importance::low);
    // Wide enough for the read-only note in either language.
    sp->note->setMaximumWidth(220);
    sp->note->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sp->saveBtn = actionButton(tr("保存"), "save", importance::medium, [sp] { sp->save(); });
    sp->saveBtn->setObjectName("sourceSave");
    QPushButton* reload = actionButton(tr("重新加载"), "refresh", importance::medium, [sp] { sp->reload(); });
    reload->setObjectName("sourceReload");
    QPushButton* editorBtn = actionButton(editorActionLabel(), "document", importance::medium, [sp] {
        showError(*sp->pg->g, sp->pg->openEditor());
    });
    editorBtn->setObjectName("sourceOpenEditor");
    QPushButton* gdb = actionButton(tr("gdb 调试"), "computer", importance::medium, [sp] {
        showError(*sp->pg->g, launchGdb(sp->pg->p.Name, sp->pg->p.Dir));
    });
    gdb->setObjectName("sourceGdb");
    QPushButton* stats = actionButton(tr("统计"), "info", importance::medium, [sp] { sp->showStats(); });
    stats->setObjectName("sourceStats");
    auto* bar = new QWidget;
    row(bar, 8,
        {{sp->path, 1, Qt::AlignVCenter}, {sp->note, 0, Qt::AlignVCenter}, sp->saveBtn, reload, editorBtn, gdb, stats});

    sp->editor = newPlainEditor(true);
    sp->editor->setObjectName("sourceEditor");
    sp->editor->setFrameShape(QFrame::NoFrame);
    // Connected before the first load, so onChanged also hears text changes made by the program,
    // not just typing.
    QObject::connect(sp->editor, &QPlainTextEdit::textChanged, sp->editor, [sp] { sp->onChanged(); });
    bindSaveKey(sp->editor, [sp] { sp->save(); });

    auto* content = new QWidget;
    content->setObjectName("sourcePage");
    column(content, 0, {inset(12, 4, 12, 4, bar), separatorLine(), {sp->editor, 1}});
    sp->content = content;
    sp->reload();
    return page;
}

// Compares the editor with shown, not with the bytes of the file. A page whose editor is gone
// counts as unedited.
bool sourcePage::clean() const { return !editor || editorHolds(editor, shown); }

// Replaces the editor's text without asking; a caller that must keep an edit goes through
// reloadIfClean. Each outcome sets readFailed, loaded and shown together, since save and clean
// rely on all three describing the same read.
void sourcePage::reload() {
    std::string file = sourcePath(pg->p);
    setLabelText(path, file);
    auto bytes = readFile(file);
    if (!bytes) {
        // A file that is there but cannot be read must not be replaced by the empty editor.
        readFailed = fileExists(file) || dirExists(file);
        // With loaded and shown emptied before the editor is cleared, the textChanged signal from
        // clear finds the page clean. The failure note is set after that, so onChanged cannot wipe
        // it. A file that does not exist leaves readFailed false, which lets a save create it.
        loaded = editText{};
        shown.clear();
        if (editor) {
            editor->setReadOnly(false);
            editor->clear();
        }
        if (saveBtn) saveBtn->setEnabled(true);
        if (note) note->setText(qstr(sfmt(tr("读取失败：%v"), bytes.error())));
        return;
    }
    readFailed = false;
    loaded = loadEditText(std::move(*bytes));
    if (!editor) return;
    editor->setReadOnly(loaded.ReadOnly);
    shown = showEditText(editor, loaded);
    if (saveBtn) saveBtn->setEnabled(!loaded.ReadOnly);
    // Set last on purpose: a change signal sent while the editor was being filled may have
    // compared the new text with the old shown and put up the unsaved note.
    if (note) note->setText(loaded.ReadOnly ? trq(notUtf8Note) : QString());
}

void sourcePage::onChanged() {
    if (!note || !editor) return;
    // Keeps the read-only note in place; there is no unsaved state to report for text that cannot
    // be saved.
    if (loaded.ReadOnly) return;
    note->setText(clean() ? QString() : trq("有未保存的修改"));
}

void sourcePage::save() {
    // The save key reaches this method too, so disabling the button is not enough and the
    // read-only state is checked again.
    if (!editor || loaded.ReadOnly) return;
    guiApp& g = *pg->g;
    if (readFailed) {
        showError(g, Error{tr("源码读取失败，未覆盖原文件")});
        return;
    }
    std::string file = sourcePath(pg->p);
    // Built from loaded and shown as they were before the save, so both change only after the
    // write succeeded. When it fails they stay as they are, and the edit still counts as unsaved.
    std::string bytes = editorBytes(editor, loaded, shown);
    if (auto st = writeFileAtomic(file, bytes, 0644); !st) {
        showError(g, Error{sfmt(tr("保存失败: %v"), st.error())});
        return;
    }
    loaded = loadEditText(std::move(bytes));
    // Taken from the editor instead of filling it again, which keeps the cursor and the undo
    // history. No change signal follows, so the unsaved note is cleared by hand below.
    shown = editor->toPlainText();
    if (note) note->setText({});
    setStatus(g, sfmt(tr("已保存 %s"), file));
}

void sourcePage::showStats() {
    if (!editor) return;
    // Counted on the bytes a save would write; a read-only page has only what was loaded.
    std::string bytes = loaded.ReadOnly ? loaded.Bytes : editorBytes(editor, loaded, shown);
    // The summary spans lines: a plain label, not the one-line eliding kind.
    auto* label = new QLabel(qstr(statsSummary(codeStatsOf(bytes))));
    label->setObjectName("statsText");
    label->setFont(monoFont());
    // Plain text keeps the summary's line breaks and runs of spaces, which rich text would
    // collapse.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    QScrollArea* scroll = vScroll(label);
    if (QDialog* d = showCustomDialog(*pg->g, tr("代码统计"), tr("关闭"), scroll)) d->resize(480, 320);
}

// Picks up a change on disk only when that costs no edit; otherwise the editor, loaded and shown
// stay untouched.
void sourcePage::reloadIfClean() {
    if (clean()) reload();
}

}  // namespace mrw
