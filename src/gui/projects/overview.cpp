// The overview page: the project's facts, its judge settings saved by themselves through the validating
// setter, the special-checker tip, the linked remote problem and the project actions.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>
#include <map>
#include <set>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "gui/kit/frame.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/outside.hpp"
#include "gui/kit/scroll.hpp"
#include "gui/kit/widgets.hpp"
#include "gui/projects/pages.hpp"
#include "gui/projects/project_tab.hpp"
#include "gui/projects/terminal_editor.hpp"
#include "judging/spj.hpp"
#include "projects/config_set.hpp"
#include "projects/groups.hpp"
#include "projects/project.hpp"
#include "projects/sample.hpp"

namespace mrw {

namespace {

// Builds a project's settings form and keeps it in step with the project's config file, which can
// also change elsewhere. An edit goes through markDirty, which arms one delayed flush; flush runs
// autoSave, which reads the file again and then writes just the settings whose form value differs
// from shownValues. That map is the shared baseline: filling the form records it, a successful
// write moves it, and a comparison against it tells user edits from untouched settings. While
// loading is set, nothing is marked dirty or saved. A pending save must be flushed before a full
// reload, which overwrites the form.
constexpr int saveDelayMs = 400;

QLineEdit* entry(const std::string& placeholder) {
    auto* e = new QLineEdit;
    e->setPlaceholderText(qstr(placeholder));
    return e;
}

// Replaces the options with the combo's signals held back until return. A value missing from the
// options would leave index -1, an empty choice, so both callers make sure the value is among them
// first.
void fillCombo(QComboBox* c, const std::vector<std::string>& options, const std::string& value) {
    QSignalBlocker block(c);
    c->clear();
    for (const std::string& o : options) c->addItem(qstr(o));
    c->setCurrentIndex(c->findText(qstr(value), Qt::MatchExactly));
}

// Trimmed, so blanks around a value never count as a change against shownValues; a null entry
// reads as empty.
std::string text(const QLineEdit* e) { return e ? trimSpace(e->text().toStdString()) : std::string(); }

}  // namespace

// Only the exact word gcc gives the C standards; every other compiler name gets the C++ list.
std::vector<std::string> overviewPage::langOptionsFor(const std::string& compiler) {
    if (compiler == "gcc") return {"c89", "c99", "c11", "c17"};
    return {"c++11", "c++14", "c++17", "c++20", "c++23"};
}

namespace {

// The form's widgets, and the group select, which saves its choice at once.
void makeEntries(overviewPage* op) {
    projectPage* pg = op->pg;
    guiApp* gp = pg->g;
    op->name = entry(tr("项目名称"));
    op->name->setObjectName("overviewName");
    op->dir = monoLabel("");
    op->source = monoLabel("");
    op->count = monoLabel("");
    op->count->setFont(QApplication::font());

    op->timeIn = entry("1.00");
    op->timeIn->setObjectName("overviewTime");
    op->memIn = entry("125");
    op->memIn->setObjectName("overviewMemory");
    op->compSel = new QComboBox;
    op->compSel->setObjectName("overviewCompiler");
    op->compSel->addItems({"g++", "gcc"});
    op->langSel = new QComboBox;
    op->langSel->setObjectName("overviewLanguage");
    op->cflags = entry(tr("如 -Wall，留空表示不加"));
    op->cflags->setObjectName("overviewFlags");
    op->threads = entry("0");
    op->threads->setObjectName("overviewThreads");
    op->o2 = new QCheckBox(trq("开启 -O2 优化"));
    op->o2->setObjectName("overviewO2");
    op->ioFile = new QCheckBox(trq("文件读写题（freopen）"));
    op->ioFile->setObjectName("overviewFileIO");
    op->ioIn = entry("");
    op->ioIn->setObjectName("overviewInput");
    op->ioOut = entry("");
    op->ioOut->setObjectName("overviewOutput");
    // The choice is written at once rather than after the delay. A refusal returns before
    // shownValues moves, so the baseline still holds the group last read or saved.
    op->groupSel = newGroupSelect(*gp, projectGroupOf(pg->p), [op](const std::string& group) {
        if (op->loading) return;
        guiApp& g = *op->pg->g;
        if (auto r = setProjectConfig(op->pg->p.Name, op->pg->p.Dir, "group", group); !r) {
            showError(g, r.error());
            return;
        }
        // Moves the baseline to the group just written; without this the next autoSave would take
        // it for an unsaved change and write it again.
        op->shownValues["group"] = trimSpace(group);
        reloadProject(g, op->pg->p.Dir);
        op->markDirty();
    });
    op->groupSel->combo->setObjectName("overviewGroup");
}

// Every edit of the form marks it dirty; a change of compiler first offers that compiler's standards.
void connectEdits(overviewPage* op) {
    // textEdited, like activated and clicked below, fires for the user's actions only, so the
    // setText, setCurrentIndex and setChecked calls made when the form is filled don't mark it
    // dirty.
    for (QLineEdit* e : {op->name.data(), op->timeIn.data(), op->memIn.data(), op->cflags.data(), op->threads.data(),
                         op->ioIn.data(), op->ioOut.data()})
        QObject::connect(e, &QLineEdit::textEdited, e, [op] { op->markDirty(); });
    QObject::connect(op->langSel, &QComboBox::activated, op->langSel, [op] { op->markDirty(); });
    for (QCheckBox* b : {op->o2.data(), op->ioFile.data()})
        QObject::connect(b, &QCheckBox::clicked, b, [op] { op->markDirty(); });
    QObject::connect(op->compSel, &QComboBox::activated, op->compSel, [op] {
        if (op->loading) return;
        std::string compiler = op->compSel->currentText().toStdString();
        std::vector<std::string> options = overviewPage::langOptionsFor(compiler);
        std::string lang = op->langSel->currentText().toStdString();
        // A standard the new compiler lacks falls back to that compiler's default: c++20 becomes
        // c17 on a switch to gcc, and switching back gives c++17, not c++20. The old standard is
        // not remembered.
        if (std::find(options.begin(), options.end(), lang) == options.end()) lang = compiler == "gcc" ? "c17" : "c++17";
        fillCombo(op->langSel, options, lang);
        op->markDirty();
    });
}

// The project's name and its facts.
void addProjectSection(overviewPage* op, QVBoxLayout* v) {
    addItems(v, {section(tr("项目")), infoRow(tr("名称"), op->name), infoRow(tr("目录"), op->dir),
                 infoRow(tr("源码"), op->source), infoRow(tr("样例"), op->count)});
}

// The judge settings in a grid of four columns, the special-checker tip and the save note.
void addJudgeSection(overviewPage* op, QVBoxLayout* v) {
    addItems(v, {spacerH(10), section(tr("评测配置"))});
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    const std::pair<const char*, QWidget*> fields[] = {
        {"时限（秒）", op->timeIn},       {"内存（MB）", op->memIn},          {"编译器", op->compSel},
        {"语言标准", op->langSel},        {"分组", op->groupSel->combo},     {"编译参数", op->cflags},
        {"并发线程", op->threads},        {"优化", op->o2},                  {"输入输出", op->ioFile},
        {"输入文件名", op->ioIn},         {"输出文件名", op->ioOut},
    };
    int i = 0;
    for (const auto& [label, w] : fields) {
        // Fills row by row: item 5, the compiler flags, lands in row 1, column 1, and item 10, the
        // output file name, in row 2, column 2. Inserting a field shifts all that follow it.
        grid->addWidget(field(tr(label), w), i / 4, i % 4, Qt::AlignTop);
        ++i;
    }
    for (int c = 0; c < 4; ++c) grid->setColumnStretch(c, 1);
    op->spjTip = wrappedCaption("");
    op->spjTip->setObjectName("overviewSpj");
    op->note = wrappedCaption("");
    op->note->setObjectName("overviewNote");
    addItems(v, {grid, spacerH(4), op->spjTip, op->note});
}

// The linked remote problem and its settings button.
void addRemoteSection(overviewPage* op, QVBoxLayout* v) {
    op->remote = hint("");
    op->remote->setObjectName("overviewRemote");
    QPushButton* remoteBtn = actionButton(tr("配置远端"), "settings", importance::medium, [op] {
        remoteConfigDialog(*op->pg->g, op->pg->p.Name, op->pg->p.Dir);
    });
    remoteBtn->setObjectName("overviewRemoteButton");
    addItems(v, {spacerH(10), section(tr("远端")), op->remote, buttonLine({remoteBtn})});
}

// The project actions, in three lines.
void addActionsSection(overviewPage* op, QVBoxLayout* v) {
    // The handlers here read op->pg->p when clicked, not when built, so after a rename they pass
    // on the name that autoSave stored last.
    QPushButton* sync = actionButton(tr("同步样例"), "refresh", importance::medium, [op] { op->refreshSamples(); });
    sync->setObjectName("overviewSync");
    QPushButton* folder = actionButton(tr("打开目录"), "folder-open", importance::medium, [op] {
        showError(*op->pg->g, openPath(op->pg->p.Dir));
    });
    QPushButton* editor = actionButton(editorActionLabel(), "document", importance::medium, [op] {
        showError(*op->pg->g, op->pg->openEditor());
    });
    QPushButton* terminal = actionButton(tr("在终端打开"), "computer", importance::medium, [op] {
        showError(*op->pg->g, openTerminal(op->pg->p.Dir, ""));
    });
    QPushButton* zip = actionButton(tr("打包 ZIP"), "download", importance::medium, [op] {
        exportProjectZip(*op->pg->g, op->pg->p.Name, op->pg->p.Dir);
    });
    zip->setObjectName("overviewZip");
    QPushButton* tpl = actionButton(tr("存为模板"), "copy", importance::medium, [op] {
        saveAsTemplateDialog(*op->pg->g, op->pg->p.Name, op->pg->p.Dir);
    });
    QPushButton* remove = deleteButton(tr("移除项目…"), [op] {
        removeProjectDialog(*op->pg->g, op->pg->p.Name, op->pg->p.Dir);
    });
    remove->setObjectName("overviewRemove");
    addItems(v, {spacerH(10), section(tr("操作")), buttonLine({sync, folder, editor, terminal}), buttonLine({zip, tpl}),
                 buttonLine({remove})});
}

}  // namespace

// The widgets' handlers keep the raw op pointer, so the page object must live as long as its
// widgets can still send signals. The entries come first because the sections lay them out, and
// the first reload needs both the entries and the labels the sections create.
std::shared_ptr<overviewPage> newOverviewPage(projectPage* pg) {
    auto page = std::make_shared<overviewPage>();
    overviewPage* op = page.get();
    op->pg = pg;
    // Holds off saving while the form is half built; fillSettings clears it at the end of the
    // first reload.
    op->loading = true;
    makeEntries(op);
    connectEdits(op);

    auto* sections = new QWidget;
    QVBoxLayout* v = column(sections, 8, {});
    addProjectSection(op, v);
    addJudgeSection(op, v);
    addRemoteSection(op, v);
    addActionsSection(op, v);
    v->addStretch(1);

    QScrollArea* scroll = vScroll(inset(16, 16, 16, 16, maxWidth(980, sections)));
    scroll->setObjectName("overviewPage");
    op->content = scroll;

    // One single shot on the GUI thread; a page whose tab has gone was saved when it closed.
    QPointer<QWidget> context = scroll;
    // The context does two jobs: the QPointer skips arming once the scroll area is gone, and
    // passing it to singleShot drops a shot already armed when the area is destroyed.
    op->armTimer = [context](std::function<void()> fire) {
        if (context) QTimer::singleShot(saveDelayMs, context, std::move(fire));
    };
    op->reload();
    return page;
}

// Fills every setting from the file, whatever the form holds. The flush has to come first, or
// edits still waiting for the timer would be overwritten and lost.
void overviewPage::reload() {
    flush();
    settingsTable c = cfg(pg->p);
    fillSettings(c, nullptr);
    for (QLineEdit* e : {name.data(), timeIn.data(), memIn.data(), cflags.data(), threads.data(), ioIn.data(), ioOut.data()})
        setEntryError(e, "");
    showFacts(c);
    note->setText(trq("配置修改后自动保存。"));
}

// The keys are the words setProjectConfig takes, not the keys of the settings table: "time" here
// is "time_limit" there, and "o2" is on or off here but compared with "1" there. The same strings
// serve as baseline and as values to write, so both sides must come from this method.
std::map<std::string, std::string> overviewPage::formValues() const {
    return {
        {"name", text(name)},
        {"time", text(timeIn)},
        {"memory", text(memIn)},
        {"version", langSel->currentIndex() >= 0 ? langSel->currentText().toStdString() : ""},
        {"compiler", compSel->currentIndex() >= 0 ? compSel->currentText().toStdString() : ""},
        {"group", trimSpace(groupSel->group())},
        {"o2", o2->isChecked() ? "on" : "off"},
        {"cflags", text(cflags)},
        {"threads", text(threads)},
        {"io", ioFile->isChecked() ? "file" : "std"},
        {"io_in", text(ioIn)},
        {"io_out", text(ioOut)},
    };
}

void overviewPage::fillSettings(const settingsTable& c, const std::set<std::string>* only) {
    // Set for the length of the fill and cleared by the guard's destructor on any way out, an
    // exception included; a flag left on would stop all later saving.
    loading = true;
    struct done {
        bool& flag;
        ~done() { flag = false; }
    } clear{loading};
    auto want = [only](const char* word) { return !only || only->count(word) > 0; };
    // An entry whose text stays keeps its cursor.
    auto put = [](QLineEdit* e, const std::string& v) {
        if (e->text() != qstr(v)) e->setText(qstr(v));
    };
    std::string base = baseName(pg->p.Dir);
    if (want("name")) put(name, propsOr(c, "name", base));
    if (want("time")) put(timeIn, propsOr(c, "time_limit", "1.00"));
    if (want("memory")) put(memIn, propsOr(c, "memory_limit", "125"));
    // The standard's options follow the compiler: the two are read together.
    if (want("compiler") && want("version")) {
        // Anything but gcc shows as g++. The baseline then also says g++, so the file's own word
        // is not overwritten until the user picks another compiler.
        std::string compiler = propsOr(c, "compiler", "g++") == "gcc" ? "gcc" : "g++";
        {
            QSignalBlocker block(compSel);
            compSel->setCurrentIndex(compiler == "gcc" ? 1 : 0);
        }
        std::string lang = propsOr(c, "version", "c++17");
        std::vector<std::string> langs = langOptionsFor(compiler);
        // A standard outside the offered list, say c++26 written by hand, is added as an extra
        // option, so the form shows it instead of an empty choice.
        if (std::find(langs.begin(), langs.end(), lang) == langs.end()) langs.push_back(lang);
        fillCombo(langSel, langs, lang);
    }
    if (want("group")) groupSel->reset(trimSpace(propsOr(c, "group", "")));
    {
        QSignalBlocker b1(o2), b2(ioFile);
        if (want("o2")) o2->setChecked(propsOr(c, "o2", "1") == "1");
        // The judge's own rule: a hand-edited "File" is file I/O too.
        if (want("io")) ioFile->setChecked(asciiLower(trimSpace(propsOr(c, "io_mode", ""))) == "file");
    }
    if (want("cflags")) put(cflags, propsOr(c, "cflags", ""));
    if (want("threads")) put(threads, propsOr(c, "threads", "0"));
    if (want("io_in")) put(ioIn, propsOr(c, "io_in", ""));
    if (want("io_out")) put(ioOut, propsOr(c, "io_out", ""));
    // The baseline is read back from the widgets, not taken from the table, so defaults and
    // normalized values don't look like edits: a file without time_limit shows 1.00, records 1.00
    // and gets nothing written.
    auto now = formValues();
    for (const auto& [word, value] : now)
        if (want(word.c_str())) shownValues[word] = value;
}

void overviewPage::showFacts(const settingsTable& c) {
    std::string folder = pg->p.Dir, base = baseName(folder);
    setLabelText(dir, folder);
    setLabelText(source, sourcePath(pg->p));
    // The count is the number of entries in the sample index, not of files found in the folder.
    setLabelText(count, sfmt(tr("%d 组（%s.samples 索引）"), readIndex(pg->p).size(), base));
    // The default names are placeholders only: for a folder named sum the hint says sum.in while
    // the entry stays empty, so the default is not saved as a setting.
    ioIn->setPlaceholderText(qstr(sfmt(tr("缺省 %s.in"), base)));
    ioOut->setPlaceholderText(qstr(sfmt(tr("缺省 %s.out"), base)));
    // Three cases in order: the checker is in use; checker.cpp exists but the special checker is
    // not enabled; there is no such file. The second test relies on the first having failed.
    if (spjEnabled(pg->p, c)) {
        spjTip->setText(qstr(sfmt(tr("已启用特殊判题：%s（checker <输入> <选手输出> <期望输出>，退出码 0 为 AC）"), "checker.cpp")));
    } else if (fileExists(joinPath(folder, "checker.cpp"))) {
        spjTip->setText(trq("特殊判题已在配置中关闭（mrw config spj on 重新启用）"));
    } else {
        spjTip->setText(qstr(sfmt(tr("特殊判题：在项目目录放一个 %s 即自动启用"), "checker.cpp")));
    }
    std::string remoteBase = propsOr(c, "remote_base", "");
    if (!remoteBase.empty()) {
        // Without a site name the line shows the base address in its place.
        std::string site = trimSpace(propsOr(c, "remote_site", ""));
        remote->setText(qstr(sfmt(tr("题目 %s @ %s"), propsOr(c, "remote_id", ""), site.empty() ? remoteBase : site)));
    } else {
        remote->setText(trq("未配置远端。"));
    }
}

// A three-way merge of form, baseline and file. If the form says time 2.00 over a shown 1.00 while
// someone else set memory to 256, memory is filled with 256 and time stays 2.00, still differing
// from its baseline and so still due to be saved. When both sides changed one setting, the form's
// value stays.
void overviewPage::readElsewhere() {
    settingsTable c = cfg(pg->p);
    std::set<std::string> untouched;
    for (const auto& [word, value] : formValues())
        if (shownValues.count(word) && shownValues[word] == value) untouched.insert(word);
    // The standard and the compiler are read together, so either one changed keeps both.
    if (!untouched.count("compiler") || !untouched.count("version")) {
        untouched.erase("compiler");
        untouched.erase("version");
    }
    fillSettings(c, &untouched);
    // Clears error marks only on entries just filled from the file; a refused value the user typed
    // keeps its mark.
    for (const auto& [word, e] : std::initializer_list<std::pair<const char*, QLineEdit*>>{
             {"name", name}, {"time", timeIn}, {"memory", memIn}, {"cflags", cflags}, {"threads", threads},
             {"io_in", ioIn}, {"io_out", ioOut}})
        if (untouched.count(word)) setEntryError(e, "");
    showFacts(c);
}

// Both branches read the file again, since the save behind flush starts with readElsewhere.
void overviewPage::shownAgain() {
    if (savePending.load()) flush();
    else readElsewhere();
}

void overviewPage::markDirty() {
    if (loading) return;
    bool expected = false;
    // Only the change that turns savePending on arms the timer; later ones join that save. Edits
    // at 0 and 300 ms are both written about 400 ms after the first, so the delay is not restarted
    // by typing.
    if (savePending.compare_exchange_strong(expected, true) && armTimer) {
        // The timer holds the tab's page weakly, so a shot that fires after the page is gone does
        // nothing.
        std::weak_ptr<projectPage> owner = pg->weak_from_this();
        armTimer([owner] {
            auto page = owner.lock();
            if (page && page->overview) page->overview->flush();
        });
    }
    note->setText(trq("配置修改中，稍后自动保存 …"));
}

void overviewPage::flush() {
    // Takes the flag before saving, so a change made during the save can arm a new timer. A shot
    // left over from an early flush finds the flag off and does nothing, or saves a newer edit
    // sooner than its own timer would.
    if (savePending.exchange(false)) autoSave();
}

void overviewPage::autoSave() {
    if (loading) return;
    // What others wrote since the page read the file shows first; only the settings the user changed
    // since are written, each as one read-change-write of the file under its lock.
    readElsewhere();
    // A copy keeps name and folder the same for every write below, whatever happens to pg->p
    // meanwhile.
    const project p = pg->p;
    std::string firstError;
    // Must follow readElsewhere, which may have changed both the untouched widgets and their
    // baseline; values taken earlier would look like edits and undo what others wrote.
    std::map<std::string, std::string> now = formValues();
    auto changed = [&](const char* word) { return now[word] != shownValues[word]; };
    // Writes one setting; a refusal marks the entry it came from and is told in the note.
    auto put = [&](const char* word, const std::string& value, QWidget* from) {
        if (!changed(word)) return;
        auto r = setProjectConfig(p.Name, p.Dir, word, value);
        // The baseline moves only on success, so a refused setting still counts as changed and is
        // tried again by the next save. One refusal doesn't stop the settings after it; the note
        // tells the first error.
        if (r) shownValues[word] = now[word];
        else if (firstError.empty()) firstError = r.error().Message;
        if (from) setEntryError(from, r ? "" : r.error().Message);
    };
    // Time and memory: an empty entry is silently left as it is.
    auto putUnlessEmpty = [&](const char* word, QLineEdit* from) {
        // A cleared entry still differs from its baseline, so readElsewhere leaves it empty; the
        // next full reload brings the file's value back.
        if (now[word].empty()) setEntryError(from, "");
        else put(word, now[word], from);
    };
    put("name", now["name"], name);
    putUnlessEmpty("time", timeIn);
    putUnlessEmpty("memory", memIn);
    if (langSel->currentIndex() >= 0) put("version", now["version"], nullptr);
    put("group", now["group"], nullptr);
    if (compSel->currentIndex() >= 0) put("compiler", now["compiler"], nullptr);
    put("o2", now["o2"], nullptr);
    put("cflags", now["cflags"], cflags);
    // An empty entry is written as 0, but its baseline becomes the empty text. Form and baseline
    // then agree, so the next readElsewhere treats it as untouched and shows what the file holds.
    put("threads", now["threads"].empty() ? "0" : now["threads"], threads);
    put("io", now["io"], nullptr);
    put("io_in", now["io_in"], ioIn);
    put("io_out", now["io_out"], ioOut);

    // The name is derived again from the folder, not copied from the entry, so a refused name
    // doesn't reach the tab title.
    pg->p.Name = projectNameOf(p.Dir);
    guiApp& g = *pg->g;
    reloadProject(g, p.Dir);
    retitleTab(g, "project", p.Dir, pg->p.Name);
    if (note) note->setText(firstError.empty() ? trq("配置已自动保存") : qstr(firstError));
}

// Pending settings and the shown sample are written before the sync, and the pages reload after
// it, so they show its result. A failed sync reports its error and leaves the pages as they are.
void overviewPage::refreshSamples() {
    flush();
    if (pg->samples) pg->samples->leaveShown();  // an edit of the shown sample is written before the sync
    auto r = syncSamples(pg->p, true);
    if (!r) {
        showError(*pg->g, r.error());
        return;
    }
    reload();
    if (pg->samples) pg->samples->reload();
    if (pg->submit) pg->submit->reload();  // the remote line above was read again: so is the submit page's
    std::string text;
    if (!r->Added.empty() || !r->Removed.empty()) text = sfmt(tr("同步完成：新增 %d 组，移除 %d 组"), r->Added.size(), r->Removed.size());
    else text = tr("样例库已是最新");
    text += syncLeftOut(*r);
    setStatus(*pg->g, text);
}

}  // namespace mrw
