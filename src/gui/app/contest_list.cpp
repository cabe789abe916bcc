/*
 * Shows the list of contests and starts the actions on them: open, import, export, duplicate and
 * delete. buildContestList reads the contests once into a shared contestListPage; typing a filter
 * or changing the order only rebuilds the model's rows from that copy, while a worker fills in the
 * judged column. Slow work runs as a job whose result is handed back to the window. Before an
 * export or a copy the open tab's pending edits are saved, and before a deletion a running
 * judgement must have ended. rereadContestList replaces the whole build when the contests' stamp
 * has changed.
 */
#include "gui/app/contest_list.hpp"

#include <sys/stat.h>

#include <QAbstractTableModel>
#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <map>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "contests/contest_dup.hpp"
#include "contests/contest_json.hpp"
#include "contests/contest_registry.hpp"
#include "contests/contest_zip.hpp"
#include "gui/app/project_dialogs.hpp"
#include "gui/app/workspace.hpp"
#include "gui/contests/contest_page.hpp"
#include "gui/contests/forms.hpp"
#include "gui/kit/file_dialog.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/jobs.hpp"
#include "gui/kit/outside.hpp"
#include "gui/kit/sheet.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"

namespace mrw {

// The index of a text is the mode of filterSortContests: 0 newest first, 1 oldest first, 2 names
// ascending, 3 names descending. Reordering the texts means changing that switch as well.
const char* const contestSortOptions[4] = {"导入时间（新→旧）", "导入时间（旧→新）", "名称（A→Z）", "名称（Z→A）"};

// Returns a filtered and sorted copy and leaves the input as it is. The filter is trimmed and
// matched anywhere in the name after asciiLower on both sides, so " abc " finds "Round ABC 2"; a
// blank filter keeps all contests.
std::vector<contest> filterSortContests(const std::vector<contest>& contests, const std::string& filter, int mode) {
    std::string f = asciiLower(trimSpace(filter));
    std::vector<contest> out;
    for (const contest& c : contests)
        if (f.empty() || asciiLower(c.Cfg.Name).find(f) != std::string::npos) out.push_back(c);
    // Also breaks ties between equal import times, ascending in both time orders. Contests that
    // are still equal keep their input order, because the sorts are stable.
    auto byName = [](const contest& a, const contest& b) { return a.Cfg.Name < b.Cfg.Name; };
    switch (mode) {
    case 1:
        std::stable_sort(out.begin(), out.end(), [&](const contest& a, const contest& b) {
            if (a.Cfg.ImportedAt != b.Cfg.ImportedAt) return a.Cfg.ImportedAt < b.Cfg.ImportedAt;
            return byName(a, b);
        });
        break;
    case 2:
        std::stable_sort(out.begin(), out.end(), byName);
        break;
    case 3:
        std::stable_sort(out.begin(), out.end(), [](const contest& a, const contest& b) { return a.Cfg.Name > b.Cfg.Name; });
        break;
    // Mode 0 and any unknown value, such as the -1 of a missing sort box, sort newest first.
    default:
        std::stable_sort(out.begin(), out.end(), [&](const contest& a, const contest& b) {
            if (a.Cfg.ImportedAt != b.Cfg.ImportedAt) return a.Cfg.ImportedAt > b.Cfg.ImportedAt;
            return byName(a, b);
        });
        break;
    }
    return out;
}

Status removeContestFolder(const std::string& dir) {
    // The parent of the cleaned path must be the contests folder itself. With the contests folder
    // at "/m/contests", "/m/contests/a" passes, but "/m/contests/a/data" is refused because its
    // parent is "/m/contests/a".
    std::string clean = cleanPath(dir);
    std::string name = baseName(clean);
    struct stat st;
    // Only a folder of the contests folder itself, never a link to one elsewhere.
    if (dirName(clean) != cleanPath(contestsDir()) || name == "." || name == ".." ||
        lstat(clean.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail(sfmt(tr("不是模拟赛目录，未删除：%s"), dir));
    return removeTreeNoFollow(clean);
}

namespace {

// The header is a translation key, looked up when it is displayed; the width in pixels is a
// minimum that contestTable may raise.
struct column {
    const char* header;
    int width;
};
// The order must match the cases in contestTableModel::data, and the position of the status entry
// must match statusColumn. The count of 6 is also written out in columnCount, headerData and
// contestTable.
const column columns[6] = {{"比赛", 240}, {"题数", 56}, {"选手", 56}, {"提交数", 64}, {"状态", 84}, {"导入时间", 180}};
constexpr int statusColumn = 4;

// The rows of one refresh; the judged column comes from the list's worker and stays for the build.
class contestTableModel : public QAbstractTableModel {
public:
    std::vector<contest> rows;
    std::map<std::string, bool> judged;  // by folder; absent while the worker has not read it

    // The table is flat: a valid parent is a cell, and cells have no children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 6; }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || size_t(index.row()) >= rows.size()) return {};
        const contest& c = rows[size_t(index.row())];
        if (role == Qt::FontRole) return themeFont(themeSize("text"), index.column() == 0);
        if (role != Qt::DisplayRole) return {};
        switch (index.column()) {
        case 0: return qstr(c.Cfg.Name);
        case 1: return QString::number(c.Cfg.Problems.size());
        case 2: return QString::number(c.Cfg.Players.size());
        case 3: return QString::number(c.Cfg.Sources.size());
        case statusColumn: {
            auto it = judged.find(c.Dir);
            // No entry yet means the worker has not reported this contest, which differs from a
            // stored false.
            if (it == judged.end()) return QString("…");
            return trq(it->second ? "已评测" : "未评测");
        }
        default: return qstr(c.Cfg.ImportedAt);
        }
    }

    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || section < 0 || section >= 6) return {};
        if (role == Qt::DisplayRole) return trq(columns[section].header);
        if (role == Qt::FontRole) return themeFont(themeSize("text"), true);
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeading | Qt::AlignVCenter);
        return {};
    }

    // The reset makes the view drop its selection and any index into the old rows, so refresh
    // clears the page's own selection afterwards.
    void setRows(std::vector<contest> r) {
        beginResetModel();
        rows = std::move(r);
        endResetModel();
    }

    // The value is stored even if the filter hides the contest at the moment, so it is there when
    // the row comes back. A visible row has just its status cell repainted.
    void setJudged(const std::string& dir, bool value) {
        judged[dir] = value;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].Dir == dir) emit dataChanged(index(int(i), statusColumn), index(int(i), statusColumn));
    }
};

// One build of the list: the contests as read then, the widgets and the selection.
struct contestListPage {
    guiApp* g = nullptr;
    std::vector<contest> all;
    QPointer<QLineEdit> filter;
    QPointer<QComboBox> sort;
    QPointer<QTableView> table;
    QPointer<contestTableModel> model;
    QPointer<QLabel> count;
    std::vector<QPointer<QWidget>> actions;
    // A row of the model's current, filtered rows, not an index into all; -1 for none.
    int selected = -1;
    // Tells the judged-column worker that this build is gone.
    std::shared_ptr<std::atomic<bool>> gone = std::make_shared<std::atomic<bool>>(false);

    ~contestListPage() { gone->store(true); }

    // The pointer goes into the model's rows and is valid until the next refresh replaces them.
    // Callers that keep the contest longer must copy it.
    const contest* current() const {
        if (!model || selected < 0 || size_t(selected) >= model->rows.size()) return nullptr;
        return &model->rows[size_t(selected)];
    }

    // Stores the row and enables the action buttons only if it names an existing contest.
    void select(int row) {
        selected = row;
        bool on = current() != nullptr;
        for (auto& a : actions)
            if (a) a->setEnabled(on);
    }

    // Rebuilds the rows from the contests already read, without going back to the disk. Handlers
    // of the filter and the sort box call it on each change.
    void refresh() {
        if (!model) return;
        // The mode is found by comparing the shown text with the translated options. Without a
        // match it stays -1, which sorts like the first option.
        int mode = -1;
        if (sort)
            for (int i = 0; i < 4; ++i)
                if (sort->currentText() == trq(contestSortOptions[i])) mode = i;
        model->setRows(filterSortContests(all, filter ? filter->text().toStdString() : "", mode));
        // A model reset clears the view's selection without sending selectionChanged, so the page
        // is told here. Otherwise the buttons would stay enabled for a row that now holds another
        // contest.
        select(-1);
        if (count)
            count->setText(qstr(sfmt(tr("共 %d 场比赛 · 数据存放在 %s"), model->rows.size(), contestsDir())));
    }
};

// The judged column, read on a worker once per build and handed back contest by contest.
void fillJudged(const std::shared_ptr<contestListPage>& page) {
    // The worker gets its own copy of all contests, including those the filter hides, so it shares
    // no list with the window.
    std::vector<contest> contests = page->all;
    contestTableModel* model = page->model;
    if (!model) return;
    // The context is made from the model because the handed-back calls work on it. The worker
    // itself only passes the raw model pointer on and never dereferences it.
    uiContextPtr ctx = uiContext::make(model);
    std::shared_ptr<std::atomic<bool>> gone = page->gone;
    startJob([contests = std::move(contests), model, ctx, gone] {
        for (const contest& c : contests) {
            // Tested before each contest, so a replaced list or a closing window stops the reading
            // after at most the one result being loaded.
            if (gone->load() || windowClosing()) return;
            // A contest counts as judged if its stored result can be loaded; a missing result and
            // an unreadable one both show as not judged.
            bool judged = loadContestResult(c).has_value();
            handBack(ctx, [model, dir = c.Dir, judged] { model->setJudged(dir, judged); });
        }
    });
}

// Saves the pending edits of a contest that is open in a tab. Without a tab, or with one that has
// no page yet, there is nothing to save.
void flushOpenContest(guiApp& g, const std::string& dir) {
    if (auto t = findWorkspaceTab(g, "contest", dir))
        if (auto page = t->as<contestPage>()) page->doc->flushSave();
}

// Removes the folder at once, or after the running judgement has ended. The order is fixed: drop
// the pending save, note whether a run is going, close the tab, then remove the folder.
void deleteContestConfirmed(guiApp& g, const std::string& dir, const std::string& name) {
    guiApp* gp = &g;
    // Shared by both ways. It captures values, since it may run long after this function has
    // returned, and it clears the busy state only if the stop below has set it.
    auto finish = [gp, dir, name](bool stopping) {
        auto st = removeContestFolder(dir);
        if (stopping) busy(*gp, false, "");
        // On failure the message is shown and the list is not rebuilt.
        if (!st) {
            showError(*gp, st.error());
            return;
        }
        showContestList(*gp);
        setStatus(*gp, tr("已删除模拟赛 ") + name);
    };
    auto t = findWorkspaceTab(g, "contest", dir);
    std::shared_ptr<contestPage> page = t ? t->as<contestPage>() : nullptr;
    if (!page) {
        // A tab still reading the contest goes with it; its reading then finds it closed.
        if (t) closeContestTab(g, dir);
        finish(false);
        return;
    }
    // The folder is going: its pending save is dropped, and a run must end before anything is removed.
    page->doc->stopSaveTimer();
    // Read before the tab is closed; it decides whether the removal happens now or waits in
    // afterRun.
    bool judging = page->running.load();
    closeContestTab(g, dir);
    if (!judging) {
        finish(false);
        return;
    }
    busy(g, true, tr("正在停止评测 ..."));
    // Removing the folder earlier would take files away from a run that is still using them. The
    // local shared pointer keeps the page alive until this has been queued.
    page->afterRun.push_back([finish] { finish(true); });
}

void confirmDeleteContest(guiApp& g, const contest& c) {
    guiApp* gp = &g;
    // Copied because the answer arrives after this function has returned, when c may no longer
    // exist.
    std::string dir = c.Dir, name = c.Cfg.Name;
    showConfirm(g, tr("删除模拟赛"), tr("将删除整场比赛及其数据：") + "\n" + dir, tr("删除"), [gp, dir, name](bool ok) {
        if (ok) deleteContestConfirmed(*gp, dir, name);
    });
}

// Creates the filter field and the sort box and registers both with the page, where refresh reads
// them.
QWidget* filterBar(contestListPage& page, std::function<void()> changed) {
    float pad = themeSize("padding");
    auto* entry = new QLineEdit;
    entry->setObjectName("contestFilter");
    entry->setPlaceholderText(trq("按比赛名筛选…"));
    auto* sort = new QComboBox;
    sort->setObjectName("contestSort");
    for (const char* o : contestSortOptions) sort->addItem(trq(o));
    sort->setCurrentIndex(0);
    sort->setFixedSize(190, 36);
    // Both signals are connected after the options have been added and the index set, so filling
    // the box does not call changed.
    QObject::connect(entry, &QLineEdit::textChanged, entry, [changed] { changed(); });
    QObject::connect(sort, &QComboBox::currentIndexChanged, sort, [changed] { changed(); });
    page.filter = entry;
    page.sort = sort;
    auto* bar = new QWidget;
    row(bar, int(pad * 2), {caption(tr("筛选")), {entry, 1}, sort})
        ->setContentsMargins(int(pad * 3), int(pad * 2), int(pad * 3), int(pad * 2));
    return bar;
}

QTableView* contestTable(contestListPage& page) {
    auto* view = new QTableView;
    view->setObjectName("contestTable");
    auto* model = new contestTableModel;
    // The view does not take ownership in setModel, so the parent is what deletes the model along
    // with the view.
    model->setParent(view);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideRight);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(32);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setSectionsClickable(false);
    view->horizontalHeader()->setStretchLastSection(false);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    // A flat header row over the cells; a translated header wider than its column widens it.
    view->horizontalHeader()->setStyleSheet(
        QString("QHeaderView::section { background: transparent; border: none; border-bottom: 1px solid %1;"
                " padding: 0 4px; }")
            .arg(themeColor("separator").name()));
    // Measured with the same bold font that headerData returns; with the normal font the widths
    // would come out too small.
    QFontMetrics bold(themeFont(themeSize("text"), true));
    for (int i = 0; i < 6; ++i) {
        view->horizontalHeader()->setSectionResizeMode(i, QHeaderView::Fixed);
        // The 12 pixels cover the 4 pixels of padding on either side and leave some room. A
        // translated header 70 pixels wide in the 56 pixel column gives max(56, 82), so the column
        // becomes 82 wide.
        view->setColumnWidth(i, std::max(columns[i].width, bold.horizontalAdvance(trq(columns[i].header)) + 12));
    }
    view->horizontalHeader()->setFixedHeight(30);
    page.table = view;
    page.model = model;
    return view;
}


QLineEdit* entry(const char* objectName, const char* placeholder) {
    auto* e = new QLineEdit;
    e->setObjectName(objectName);
    e->setPlaceholderText(trq(placeholder));
    return e;
}

}  // namespace

// Builds new buttons on each call, because the list's header and the empty list's centre each show
// a pair.
QWidget* importButtons(guiApp& g) {
    guiApp* gp = &g;
    auto* zip = actionButton(tr("导入 ZIP"), "download", importance::medium, [gp] { importContestZipDialog(*gp); });
    zip->setObjectName("importZip");
    auto* folder = actionButton(tr("导入模拟赛"), "add", importance::high, [gp] { importContestDialog(*gp); });
    folder->setObjectName("importFolder");
    return rowOf({zip, folder}, int(themeSize("padding") * 2));
}

void rereadContestList(guiApp& g, workspaceTab& t) {
    QWidget* old = t.content;
    // The stamp saved on the widget tells which state of the contests it shows. If it still
    // matches, the tab is left alone, with its scroll position and selection.
    if (!old || old->property("contestsStamp").toString() == qstr(contestsStamp())) return;
    QString filterText;
    int order = -1;
    std::string selectedDir;
    // The old widgets are looked up by object name, so these names must match the ones set during
    // the build. An empty list has none of them, and each lookup allows for that.
    if (auto* f = old->findChild<QLineEdit*>("contestFilter")) filterText = f->text();
    if (auto* s = old->findChild<QComboBox*>("contestSort")) order = s->currentIndex();
    if (auto* table = old->findChild<QTableView*>("contestTable")) {
        auto* model = dynamic_cast<contestTableModel*>(table->model());
        QModelIndexList picked = table->selectionModel() ? table->selectionModel()->selectedRows() : QModelIndexList{};
        // The folder is remembered instead of the row, because the same contest may stand in
        // another row after the reread.
        if (model && !picked.isEmpty() && size_t(picked.front().row()) < model->rows.size())
            selectedDir = model->rows[size_t(picked.front().row())].Dir;
    }
    replaceTabContent(t, buildContestList(g));
    QWidget* now = t.content;
    if (!now) return;
    // Filter and order come first and the selection last: setting either one may run refresh,
    // which clears the selection.
    if (auto* f = now->findChild<QLineEdit*>("contestFilter")) f->setText(filterText);
    if (auto* s = now->findChild<QComboBox*>("contestSort"); s && order >= 0) s->setCurrentIndex(order);
    if (auto* table = now->findChild<QTableView*>("contestTable"); table && !selectedDir.empty()) {
        auto* model = dynamic_cast<contestTableModel*>(table->model());
        // If the contest has been removed or renamed on disk, no row matches and nothing is
        // selected.
        for (size_t i = 0; model && i < model->rows.size(); ++i)
            if (model->rows[i].Dir == selectedDir) {
                table->selectRow(int(i));
                break;
            }
    }
}

// Builds the whole tab content from one read of the contests. The stamp is stored on the root
// widget, also for the empty list, so that rereadContestList can tell when the build is out of
// date.
QWidget* buildContestList(guiApp& g) {
    auto page = std::make_shared<contestListPage>();
    page->g = &g;
    // Taken before the read: a change while reading makes the next look read again.
    QString stamp = qstr(contestsStamp());
    page->all = contestEntries();
    float pad = themeSize("padding");

    auto* root = new QWidget;
    root->setObjectName("contestList");
    root->setProperty("contestsStamp", stamp);
    QVBoxLayout* v = mrw::column(root, 0, {});

    QLabel* heading = strong(tr("模拟赛"));
    heading->setFont(themeFont(themeSize("subHeadingText"), true));
    auto* head = new QWidget;
    row(head, styleSpacing, {heading, stretch(), {importButtons(g), 0, Qt::AlignVCenter}})
        ->setContentsMargins(int(pad * 3), int(pad * 3), int(pad * 3), int(pad * 2));
    addItems(v, {head, separatorLine()});

    // The empty list has no table, filter or worker. The page object is released on return, since
    // no handler holds it.
    if (page->all.empty()) {
        QLabel* none = strong(tr("还没有导入任何模拟赛"));
        none->setObjectName("contestListEmpty");
        none->setAlignment(Qt::AlignCenter);
        auto* box = new QWidget;
        auto* bv = new QVBoxLayout(box);
        bv->setSpacing(int(pad * 3));
        bv->addWidget(none);
        bv->addWidget(importButtons(g), 0, Qt::AlignHCenter);
        addItems(v, {stretch(), {box, 0, Qt::AlignCenter}, stretch()});
        return root;
    }

    // Handlers other than the filter's take this weak pointer. When the filter widgets are
    // destroyed, the last strong references go with them, and the page's destructor then stops the
    // worker.
    std::weak_ptr<contestListPage> weak = page;
    // The filter's handlers hold the build: it lives as long as its widgets.
    v->addWidget(filterBar(*page, [page] { page->refresh(); }));
    QTableView* table = contestTable(*page);
    v->addWidget(inset(pad * 3, pad, pad * 3, pad, table), 1);

    // Turns a function on a contest into a click handler for the current row. Without a build or a
    // selection, the click does nothing.
    auto act = [weak](void (*fn)(guiApp&, const contest&)) {
        return [weak, fn] {
            auto p = weak.lock();
            if (!p) return;
            // The function gets a copy, because a refresh replaces the rows that current points
            // into.
            if (const contest* c = p->current()) fn(*p->g, contest(*c));
        };
    };
    auto* open = actionButton(tr("打开"), "arrow-forward", importance::high,
                              act([](guiApp& a, const contest& c) { showContest(a, c.Dir); }));
    open->setObjectName("contestOpen");
    auto* folder = actionButton(tr("打开目录"), "folder-open", importance::medium, act([](guiApp& a, const contest& c) {
        if (auto st = openPath(c.Dir); !st) showError(a, st.error());
    }));
    folder->setObjectName("contestFolder");
    auto* zip = actionButton(tr("导出 ZIP"), "download", importance::medium, act(exportContestZip));
    zip->setObjectName("contestExportZip");
    auto* copy = actionButton(tr("复制"), "copy", importance::medium, act(duplicateContestDialog));
    copy->setObjectName("contestDuplicate");
    QToolButton* del = deleteIconButton(act(confirmDeleteContest));
    del->setObjectName("contestDelete");
    page->actions = {open, folder, zip, copy, del};

    QLabel* count = caption("");
    count->setObjectName("contestCount");
    page->count = count;
    auto* foot = new QWidget;
    row(foot, int(pad * 2), {{count, 1}, open, folder, zip, copy, del})
        ->setContentsMargins(int(pad * 3), int(pad * 2), int(pad * 3), int(pad * 3));
    addItems(v, {separatorLine(), foot});

    // View rows are indexes into the model's rows, as there is no sorting proxy between them. An
    // empty selection becomes -1 and disables the buttons.
    QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, table, [weak, table] {
        auto p = weak.lock();
        if (!p) return;
        QModelIndexList rows = table->selectionModel()->selectedRows();
        p->select(rows.isEmpty() ? -1 : rows.first().row());
    });
    // A double-click or Return on a row opens that contest, as the open button does.
    QObject::connect(table, &QAbstractItemView::activated, table, [weak](const QModelIndex& index) {
        auto p = weak.lock();
        if (!p || !p->model || !index.isValid() || size_t(index.row()) >= p->model->rows.size()) return;
        // Copied first, so that opening the contest does not rely on a reference into the model.
        std::string dir = p->model->rows[size_t(index.row())].Dir;
        showContest(*p->g, dir);
    });
    // Fills the table and leaves the buttons disabled. It runs before fillJudged, so the rows are
    // visible while the results are still being read.
    page->refresh();
    fillJudged(page);
    return root;
}

namespace {

// Work that yields a new contest, on a tracked job; the outcome comes back to the status line, or to an
// error dialog after the failure text.
void runContestJob(guiApp& g, const std::string& busyText, std::function<Result<contest>()> work,
                   const char* failText, const char* doneText, std::function<void(guiApp&, const contest&)> done) {
    busy(g, true, busyText);
    guiApp* gp = &g;
    // The two texts are captured as bare pointers and translated only at the end, so callers must
    // pass string literals or other text that outlives the job.
    startJob([gp, ctx = g.ctx, work = std::move(work), failText, doneText, done = std::move(done)] {
        Result<contest> r = work();
        handBack(ctx, [gp, r = std::move(r), failText, doneText, done] {
            if (!r) {
                busy(*gp, false, tr(failText));
                showError(*gp, r.error());
                return;
            }
            // The busy state is cleared before done runs, so the more detailed status text that
            // done sets is not overwritten.
            busy(*gp, false, tr(doneText));
            done(*gp, *r);
        });
    });
}

}  // namespace

// Shared by the folder and the archive import, which differ only in work. On success it opens the
// new contest and then reports its numbers of problems, players and submissions.
void runImport(guiApp& g, const std::string& busyText, std::function<Result<contest>()> work) {
    runContestJob(g, busyText, std::move(work), "导入失败", "模拟赛已导入", [](guiApp& a, const contest& c) {
        showContest(a, c.Dir);
        setStatus(a, sfmt(tr("已导入 %s：%d 题 · %d 位选手 · %d 份提交"), c.Cfg.Name, c.Cfg.Problems.size(),
                          c.Cfg.Players.size(), c.Cfg.Sources.size()));
    });
}

void importContestDialog(guiApp& g) {
    guiApp* gp = &g;
    QPointer<QLineEdit> folder = entry("importFolderEntry", "上传目录（内含 data/ 与 source/）");
    QPointer<QLineEdit> name = entry("importNameEntry", "比赛名称（默认取目录名）");
    QToolButton* browse = iconButton("folder-open", "", importance::medium, [gp, folder, name] {
        // The chosen folder's name replaces whatever name was typed.
        pickFolder(*gp, folder, [name](const std::string& path) {
            // The folder dialog may answer after the form has closed; the guarded pointer is null
            // then.
            if (name) name->setText(qstr(baseName(path)));
        });
    });
    browse->setObjectName("importBrowse");
    QFormLayout* form = sheetForm();
    form->addRow(trq("上传目录"), rowOf({folder, browse}, 6));
    form->addRow(trq("比赛名称"), name);
    QLabel* layout = caption(tr("目录结构：") + "\n  data/<problem>/<test>.in + .ans/.out\n  source/<player>/<problem>.cpp");
    showFormDialog(g, {.Title = tr("导入模拟赛"), .Confirm = tr("导入"), .Dismiss = tr("取消"),
                       .Content = formContent(form, layout), .OnConfirm = [gp, folder, name] {
        // Both fields are read on confirmation, and the job gets plain strings. The name may be
        // empty and is passed on like that; only the folder is required.
        std::string dir = trimmed(folder), contestName = trimmed(name);
        if (dir.empty()) {
            showError(*gp, Error{tr("请选择上传目录")});
            return;
        }
        runImport(*gp, tr("正在导入模拟赛 ..."), [dir, contestName] { return importContest(dir, contestName); });
    }});
}

void importContestZipDialog(guiApp& g) {
    guiApp* gp = &g;
    QPointer<QLineEdit> archive = entry("importArchiveEntry", "数据包（.zip）路径");
    QPointer<QLineEdit> name = entry("importNameEntry", "比赛名称（默认用包里的名字）");
    QToolButton* browse = iconButton("folder-open", "", importance::medium, [gp, archive] {
        auto chooser = newLargeFileOpen(
            [archive](Result<std::string> r) {
                // The chooser only fills in the field, which can also be typed by hand. An error
                // or an empty choice leaves the present text as it is.
                if (r && !r->empty() && archive) archive->setText(qstr(*r));
            },
            gp->win);
        chooser->setExtensions({".zip"});
        chooser->show();
    });
    browse->setObjectName("importBrowse");
    QFormLayout* form = sheetForm();
    form->addRow(trq("数据包"), rowOf({archive, browse}, 6));
    form->addRow(trq("比赛名称"), name);
    showFormDialog(g, {.Title = tr("导入 ZIP 数据包"), .Confirm = tr("导入"), .Dismiss = tr("取消"),
                       .Content = formContent(form), .OnConfirm = [gp, archive, name] {
        // As with the folder import, a missing path is reported before any job starts, while an
        // empty name is passed on.
        std::string path = trimmed(archive), contestName = trimmed(name);
        if (path.empty()) {
            showError(*gp, Error{tr("请选择数据包")});
            return;
        }
        runImport(*gp, tr("正在解压数据包 ..."), [path, contestName] { return importContestArchive(path, contestName); });
    }});
}

void exportContestZip(guiApp& g, const contest& c) {
    guiApp* gp = &g;
    // The callback holds its own copy of the contest, because the user chooses the file after this
    // function has returned.
    auto chooser = newLargeFileSave(
        [gp, c](Result<std::string> r) {
            if (!r || r->empty()) return;
            // The archive holds what the open tab has in memory.
            flushOpenContest(*gp, c.Dir);
            // The path is copied out of the result so that the job can own it; r lasts only as
            // long as the callback.
            std::string out = *r;
            runExport(*gp, tr("正在打包模拟赛 ..."), [out, c] { return exportContestArchive(out, c); });
        },
        g.win);
    // The contest's name is sanitised first, since it may contain characters that a file name
    // cannot, such as a slash.
    chooser->setFileName(sanitizeFileName(c.Cfg.Name) + ".zip");
    chooser->setExtensions({".zip"});
    chooser->show();
}

void duplicateContestDialog(guiApp& g, const contest& c) {
    guiApp* gp = &g;
    QPointer<QLineEdit> name = entry("duplicateName", "");
    name->setText(qstr(c.Cfg.Name + " " + tr("副本")));
    QFormLayout* form = sheetForm();
    form->addRow(trq("新名称"), name);
    // Only the folder is kept, because the contest is loaded again on confirmation instead of
    // being copied from the list's older reading.
    std::string dir = c.Dir;
    showFormDialog(g, {.Title = tr("复制模拟赛"), .Confirm = tr("复制"), .Dismiss = tr("取消"),
                       .Content = formContent(form), .OnConfirm = [gp, name, dir] {
        std::string newName = trimmed(name);
        // The copy is of the contest as it stands now, the open tab's pending edits included.
        flushOpenContest(*gp, dir);
        // Must follow the flush, or the load would miss edits that the tab has not written yet. If
        // it fails, the error is shown and no copy is started.
        auto current = loadContest(dir);
        if (!current) {
            showError(*gp, current.error());
            return;
        }
        runContestJob(
            *gp, tr("正在复制模拟赛 ..."), [newName, from = std::move(*current)] { return duplicateContest(newName, from); },
            "复制失败", "模拟赛已复制", [](guiApp& a, const contest& copy) {
                // Unlike an import, a copy leads back to a freshly built list and is not opened.
                showContestList(a);
                setStatus(a, tr("已复制为 ") + copy.Cfg.Name);
            });
    }});
}

}  // namespace mrw
