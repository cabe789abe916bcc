// The samples page: the registered samples in a list, the shown one's input and expected output in two
// editors over their files' bytes, and add, paste from the clipboard, delete and sync.
#include <QClipboard>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <sys/stat.h>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/text.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/sheet.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"
#include "gui/projects/pages.hpp"
#include "gui/projects/project_tab.hpp"
#include "gui/projects/text_editor.hpp"
#include "projects/sample.hpp"

namespace mrw {

namespace {

// Applies to a sample's two files together: 300 KB of input and 300 KB of output are too large,
// while exactly 524288 bytes still open.
constexpr long long sizeLimit = 512 * 1024;

long long sizeOf(const std::string& path) {
    struct stat st;
    // A path that is missing or is no regular file counts as 0 bytes.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : 0;
}

// An id whose files a new sample would replace: registered, or with a file of its own already there.
bool taken(const project& p, const std::string& id) {
    for (const std::string& r : readIndex(p))
        if (r == id) return true;
    return fileExists(sampleFilePath(p, id, "in")) || fileExists(sampleFilePath(p, id, "out"));
}

QPlainTextEdit* pasteTarget(const std::string& placeholder) {
    QPlainTextEdit* e = newPlainEditor(true);
    e->setPlaceholderText(qstr(placeholder));
    e->setMinimumHeight(76);
    return e;
}

// A multi-line entry with a paste button at its right: the clipboard's text, CR LF pairs as LF.
QWidget* withPaste(QPlainTextEdit* entry, const char* name) {
    // Held weakly, since the click handler belongs to the button and not to the entry.
    QPointer<QPlainTextEdit> target = entry;
    QPushButton* b = actionButton(tr("粘贴"), "paste", importance::medium, [target] {
        if (!target) return;
        // Replaces the whole entry rather than inserting at the cursor.
        target->setPlainText(qstr(replaceAll(QGuiApplication::clipboard()->text().toStdString(), "\r\n", "\n")));
    });
    b->setObjectName(name);
    auto* w = new QWidget;
    row(w, 6, {{entry, 1}, {b, 0, Qt::AlignTop}});
    return w;
}

}  // namespace

std::string syncLeftOut(const sampleSyncResult& r) {
    // Each part starts with a comma because the result is appended to a finished message: 2 lone
    // inputs and 1 lone output give one part with the number 3. With nothing left out the text is
    // empty.
    std::string text;
    if (size_t unpaired = r.InOnly.size() + r.OutOnly.size(); unpaired > 0) text += sfmt(tr("，%d 个文件未成对"), unpaired);
    if (!r.NotRegular.empty()) text += sfmt(tr("，%d 个文件不是普通文件，已跳过"), r.NotRegular.size());
    return text;
}

long long sampleDataSize(const project& p, const std::string& id) {
    // A missing file adds 0, so an incomplete sample passes the size check and its fault is
    // reported by the read.
    return sizeOf(sampleFilePath(p, id, "in")) + sizeOf(sampleFilePath(p, id, "out"));
}

std::shared_ptr<samplesPage> newSamplesPage(projectPage* pg) {
    auto page = std::make_shared<samplesPage>();
    samplesPage* sp = page.get();
    sp->pg = pg;

    sp->list = new QListWidget;
    sp->list->setObjectName("sampleList");
    sp->list->setUniformItemSizes(true);
    sp->list->setFrameShape(QFrame::NoFrame);
    sp->list->setFont(monoFont());
    sp->list->setStyleSheet("QListWidget#sampleList::item { padding: 4px 12px; }");
    QObject::connect(sp->list, &QListWidget::currentRowChanged, sp->list, [sp](int row) {
        // Rows and ids run in parallel. The row is -1 when the list has no current item, which
        // selects nothing.
        if (row >= 0 && row < int(sp->ids.size())) sp->selectSample(sp->ids[size_t(row)]);
    });
    QToolButton* add = iconButton("add", tr("新建样例"), importance::medium, [sp] { sp->addDialog(); });
    add->setObjectName("sampleAdd");
    QToolButton* remove = iconButton("delete", tr("删除样例"), importance::medium, [sp] { sp->deleteSelected(); });
    remove->setObjectName("sampleDelete");
    QPushButton* sync = actionButton(tr("同步"), "refresh", importance::medium, [sp] { sp->sync(); });
    sync->setObjectName("sampleSync");
    QPushButton* paste = actionButton(tr("从剪贴板导入"), "paste", importance::medium, [sp] { sp->importDialog(); });
    paste->setObjectName("sampleImport");

    auto* buttons = new QWidget;
    row(buttons, 4, {add, remove, sync, paste, stretch()})->setContentsMargins(8, 6, 8, 6);
    auto* left = new QWidget;
    column(left, 0, {inset(12, 10, 12, 4, section(tr("样例"))), {sp->list, 1}, separatorLine(), buttons});

    sp->title = strong(tr("未选择样例"));
    sp->title->setObjectName("sampleTitle");
    sp->note = caption("");
    sp->note->setObjectName("sampleNote");
    sp->saveBtn = actionButton(tr("保存样例"), "save", importance::medium, [sp] { sp->save(); });
    sp->saveBtn->setObjectName("sampleSave");
    auto* head = new QWidget;
    row(head, 10, {sp->title, {sp->note, 1}, sp->saveBtn})->setContentsMargins(12, 6, 12, 6);

    sp->inBox = newPlainEditor(true);
    sp->inBox->setObjectName("sampleInput");
    sp->inBox->setPlaceholderText(trq("输入数据（.in）"));
    sp->outBox = newPlainEditor(true);
    sp->outBox->setObjectName("sampleOutput");
    sp->outBox->setPlaceholderText(trq("期望输出（.out / .ans）"));
    for (QPlainTextEdit* e : {sp->inBox.data(), sp->outBox.data()}) {
        QObject::connect(e, &QPlainTextEdit::textChanged, e, [sp] {
            // loading tells the page's own fills of the boxes from the user's typing; only typing
            // sets the note.
            if (!sp->loading && sp->note) sp->note->setText(trq("有未保存的修改"));
        });
        bindSaveKey(e, [sp] { sp->save(); });
    }
    auto editorWith = [](const char* label, QPlainTextEdit* e) {
        auto* w = new QWidget;
        column(w, 4, {caption(tr(label)), {e, 1}})->setContentsMargins(12, 6, 12, 6);
        return w;
    };
    QSplitter* editors = fractionSplit(Qt::Vertical, 0.5, editorWith("输入 .in", sp->inBox),
                                       editorWith("期望输出", sp->outBox));
    editors->setStretchFactor(0, 1);

    auto* right = new QWidget;
    column(right, 0, {head, separatorLine(), {editors, 1}});

    QSplitter* split = fractionSplit(Qt::Horizontal, 0.22, left, right);
    split->setObjectName("samplesPage");
    sp->content = split;
    // Comes last because reload writes to the list, title, note, boxes and save button, which must
    // all exist.
    sp->reload();
    return page;
}

bool samplesPage::edited() const {
    // Compares the boxes with the texts recorded at the last fill or save, so typing that has been
    // taken back is no edit.
    return inBox && outBox && (!editorHolds(inBox, inShown) || !editorHolds(outBox, outShown));
}

void samplesPage::reload() {
    loading = true;
    // Clears the flag on every way out of the function, the early return for an empty list
    // included.
    struct done {
        bool& flag;
        ~done() { flag = false; }
    } clear{loading};

    ids = readIndex(pg->p);
    {
        // Without the block, clearing and filling the list would call selectSample while ids and
        // rows are being replaced.
        QSignalBlocker block(list);
        list->clear();
        for (const std::string& id : ids) list->addItem(qstr("#" + id));
    }
    // With no samples the whole state of the last one is dropped, so that nothing of it can be
    // saved. The boxes stay enabled, but save returns at once while selected is empty.
    if (ids.empty()) {
        selected.clear();
        tooLarge = false;
        lastLargeID.clear();
        readFailed = notText = false;
        shown = false;
        inText = outText = editText{};
        title->setText(trq("还没有样例"));
        for (QPlainTextEdit* e : {inBox.data(), outBox.data()}) {
            e->setEnabled(true);
            e->clear();
        }
        inShown.clear();
        outShown.clear();
        saveBtn->setEnabled(true);
        note->setText(trq("在项目目录里放入成对的 .in 与 .out/.ans 后点“同步”"));
        return;
    }
    // Keeps the selection when its id is still listed and otherwise takes the first: with ids 1,
    // 2, 5 and "2" selected, row 1 is kept; once 2 is gone, row 0 with id 1 is taken.
    size_t at = 0;
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == selected) at = i;
    selected = ids[at];
    {
        QSignalBlocker block(list);
        list->setCurrentRow(int(at));
    }
    // Called directly because selectSample returns early for the id already shown, while its files
    // may have changed on disk.
    loadSample(selected);
}

void samplesPage::relist() {
    // Must come before reload, which refills the boxes from disk and would drop an unsaved edit.
    leaveShown();
    reload();
}

void samplesPage::leaveShown() {
    // Leaving a sample writes it only when an editor holds an edit, never after its read failed.
    if (!loading && shown && !readFailed && edited()) save();
}

void samplesPage::selectSample(const std::string& id) {
    if (id == selected && shown) return;
    // Runs while selected still names the old sample, because save writes to that id.
    leaveShown();
    selected = id;
    loadSample(id);
}

void samplesPage::loadSample(const std::string& id) {
    title->setText(qstr("#" + id));
    shown = true;
    long long size = sampleDataSize(pg->p, id);
    auto fill = [this](const editText& in, const editText& out) {
        // The earlier value is put back rather than false, since reload calls this with loading
        // already set and clears it at its own end.
        bool was = loading;
        loading = true;
        inText = in;
        outText = out;
        inShown = showEditText(inBox, inText);
        outShown = showEditText(outBox, outText);
        loading = was;
    };
    auto disable = [this](bool off) {
        inBox->setEnabled(!off);
        outBox->setEnabled(!off);
        saveBtn->setEnabled(!off);
    };
    // Both flags belong to the sample shown before and are set again below when they apply to this
    // one.
    readFailed = notText = false;
    // Checked before the files are read, so that a large sample is never loaded into the editors.
    if (size > sizeLimit) {
        fill({}, {});
        // When reload is the caller, fill has put true back and reload's guard has not run yet;
        // the flag is cleared before the message is shown.
        loading = false;
        tooLarge = true;
        disable(true);
        std::string text = sfmt(tr("样例过大（%s），请使用外部编辑器查看。"), humanSize(size));
        note->setText(qstr(text));
        // The message appears once for a large sample, and further reloads of it renew only the
        // note. Loading a sample within the limit clears lastLargeID, so coming back shows it
        // again.
        if (id == lastLargeID) return;
        lastLargeID = id;
        showInfo(*pg->g, tr("样例过大"), text);
        return;
    }
    tooLarge = false;
    lastLargeID.clear();
    disable(false);
    auto texts = readSample(pg->p, id);
    if (!texts) {
        // The boxes stay enabled, so new contents can be typed and saved by hand; the flag holds
        // back only the automatic save.
        readFailed = true;
        fill({}, {});
        note->setText(qstr(sfmt(tr("读取不完整：%v"), texts.error())));
        return;
    }
    editText in = loadEditText(std::move(texts->Input)), out = loadEditText(std::move(texts->Expected));
    fill(in, out);
    // One unreadable text locks both boxes, because save writes the two files together.
    if (in.ReadOnly || out.ReadOnly) {
        // Shown like an oversized sample: nothing here may be written back.
        notText = true;
        disable(true);
        note->setText(trq("此文件不是 UTF-8 文本，只读显示"));
        return;
    }
    // Counts the files' bytes, not the characters shown in the boxes.
    note->setText(qstr(sfmt(tr("输入 %s · 输出 %s"), humanSize(static_cast<long long>(in.Bytes.size())),
                            humanSize(static_cast<long long>(out.Bytes.size())))));
}

void samplesPage::save() {
    // A sample too large or not text has boxes that do not stand for its files, so it is refused
    // here as well as by the disabled button; the save key reaches this function too.
    if (selected.empty() || loading || tooLarge || notText || !shown) return;
    std::string in = editorBytes(inBox, inText, inShown), out = editorBytes(outBox, outText, outShown);
    // On failure the recorded texts stay as they were, so the boxes still count as edited and the
    // save can be tried again.
    if (auto st = writeSample(pg->p, selected, in, out); !st) {
        showError(*pg->g, st.error());
        return;
    }
    readFailed = false;
    note->setText(qstr(sfmt(tr("已保存 · 输入 %s · 输出 %s"), humanSize(static_cast<long long>(in.size())),
                            humanSize(static_cast<long long>(out.size())))));
    // The saved bytes become the new state to compare with, after which edited() is false until
    // the next change. They are moved from here, so the note above has to read their sizes first.
    inText = loadEditText(std::move(in));
    outText = loadEditText(std::move(out));
    inShown = inBox->toPlainText();
    outShown = outBox->toPlainText();
}

void samplesPage::sync() {
    // Writes an open edit first, so that the sync sees it on disk and the reload below does not
    // drop it.
    leaveShown();
    auto r = syncSamples(pg->p, true);
    if (!r) {
        showError(*pg->g, r.error());
        return;
    }
    reload();
    std::string text = !r->Added.empty() || !r->Removed.empty()
                           ? sfmt(tr("同步完成：新增 %d，移除 %d"), r->Added.size(), r->Removed.size())
                           : tr("样例库已是最新");
    // What was left out is added in both cases: a sync that changed nothing may still have found
    // unpaired files.
    text += syncLeftOut(*r);
    setStatus(*pg->g, text);
    // The files left out, and why, as the command line's sync lists them.
    std::vector<std::string> lines = syncWarnings(pg->p, *r);
    if (lines.empty()) return;
    std::string told;
    for (const std::string& l : lines) told += l;
    showInfo(*pg->g, tr("同步"), trimSpace(told));
}

namespace {

// The sample id entry of the new-sample and paste forms, holding the next free id.
QLineEdit* sampleIDEntry(const std::string& next) {
    auto* id = new QLineEdit(qstr(next));
    id->setObjectName("sampleID");
    id->setPlaceholderText(trq("编号，例如 3 或 sample3"));
    return id;
}

}  // namespace

void samplesPage::addDialog() {
    auto* body = new QWidget;
    QFormLayout* form = sheetForm();
    body->setLayout(form);
    QLineEdit* id = sampleIDEntry(freeSampleID(pg->p));
    form->addRow(trq("样例编号"), id);
    // The tab may close while the form is open, so the handler locks the page again and checks
    // that it is alive.
    std::weak_ptr<projectPage> owner = pg->weak_from_this();
    QPointer<QLineEdit> entry = id;
    showFormConfirm(*pg->g, {.Title = tr("新建样例"), .Confirm = tr("创建"), .Dismiss = tr("取消"),
                             .Content = body, .OnConfirm = [owner, entry](bool) {
        auto page = owner.lock();
        if (!page || !page->alive() || !page->samples || !entry) return;
        samplesPage& sp = *page->samples;
        std::string name = trimmed(entry);
        if (name.empty()) return;
        // An invalid id is not looked up; it goes on to writeSample, and an error from there is
        // shown.
        if (validSampleId(name) && taken(page->p, name)) {
            showError(*page->g, Error{sfmt(tr("样例 #%s 已存在"), name)});
            return;
        }
        // Has to run before selected changes, or an edit of the old sample would be written to the
        // new one.
        sp.leaveShown();
        if (auto st = writeSample(page->p, name, "", ""); !st) {
            showError(*page->g, st.error());
            return;
        }
        // Set before reload, which keeps the selected id if it is listed and so opens the new
        // sample.
        sp.selected = name;
        sp.reload();
        setStatus(*page->g, sfmt(tr("已新建样例 #%s"), name));
    }});
}

void samplesPage::importDialog() {
    auto* body = new QWidget;
    QFormLayout* form = sheetForm();
    body->setLayout(form);
    QLineEdit* id = sampleIDEntry(freeSampleID(pg->p));
    QPlainTextEdit* in = pasteTarget(tr("点击右侧按钮粘贴输入数据"));
    in->setObjectName("pasteInput");
    QPlainTextEdit* out = pasteTarget(tr("点击右侧按钮粘贴期望输出"));
    out->setObjectName("pasteOutput");
    form->addRow(trq("样例编号"), id);
    form->addRow(trq("输入 .in"), withPaste(in, "pasteInputButton"));
    form->addRow(trq("期望输出"), withPaste(out, "pasteOutputButton"));
    std::weak_ptr<projectPage> owner = pg->weak_from_this();
    QPointer<QLineEdit> idEntry = id;
    QPointer<QPlainTextEdit> inEntry = in, outEntry = out;
    showFormConfirm(*pg->g, {.Title = tr("从剪贴板导入样例"), .Confirm = tr("保存"), .Dismiss = tr("取消"),
                             .Content = body, .OnConfirm = [=](bool) {
        auto page = owner.lock();
        if (!page || !page->alive() || !page->samples || !idEntry || !inEntry || !outEntry) return;
        std::string name = trimmed(idEntry);
        if (name.empty()) {
            showError(*page->g, Error{tr("样例编号不能为空")});
            return;
        }
        QByteArray inBytes = inEntry->toPlainText().toUtf8(), outBytes = outEntry->toPlainText().toUtf8();
        // Holds its own copies of the id and texts, since it may run only after the overwrite
        // question, when the form can be gone. For the same reason it looks up the page again.
        auto write = [owner, name, input = inBytes.toStdString(), expected = outBytes.toStdString()] {
            auto pgNow = owner.lock();
            if (!pgNow || !pgNow->alive() || !pgNow->samples) return;
            // When the shown sample is itself being overwritten, its edit is not saved first, as
            // the import would replace it at once.
            if (pgNow->samples->selected != name) pgNow->samples->leaveShown();
            if (auto st = writeSample(pgNow->p, name, input, expected); !st) {
                showError(*pgNow->g, st.error());
                return;
            }
            pgNow->samples->selected = name;
            pgNow->samples->reload();
            setStatus(*pgNow->g, sfmt(tr("已从剪贴板导入样例 #%s"), name));
        };
        // Only a valid id that is already taken needs the question; an invalid one goes straight
        // to writeSample, like in the new-sample form.
        if (!validSampleId(name) || !taken(page->p, name)) {
            write();
            return;
        }
        showConfirm(*page->g, tr("从剪贴板导入样例"), sfmt(tr("样例 #%s 已存在，要覆盖吗？"), name), tr("覆盖"),
                    [write](bool yes) {
                        if (yes) write();
                    });
    }});
}

void samplesPage::deleteSelected() {
    if (selected.empty()) {
        setStatus(*pg->g, tr("先选择一个样例"));
        return;
    }
    // Copied now, so that the sample named in the question is the one deleted even if the
    // selection changes before the answer.
    std::string id = selected;
    std::weak_ptr<projectPage> owner = pg->weak_from_this();
    showConfirm(*pg->g, tr("删除样例"), sfmt(tr("将删除 #%s 的 .in 与 .out/.ans 文件，确定吗？"), id), "",
                [owner, id](bool yes) {
                    auto page = owner.lock();
                    if (!yes || !page || !page->alive() || !page->samples) return;
                    if (auto st = deleteSample(page->p, id); !st) {
                        showError(*page->g, st.error());
                        return;
                    }
                    // Cleared so that reload falls back to the first sample left, or to the empty
                    // state when there is none.
                    page->samples->selected.clear();
                    page->samples->reload();
                    setStatus(*page->g, sfmt(tr("已删除样例 #%s"), id));
                });
}

}  // namespace mrw
