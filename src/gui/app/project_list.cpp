/*
 * Builds the project library page: a filterable project tree above a footer with a count and
 * buttons that act on the selected project. The page first shows rows made from the known folders,
 * then a background job scans those folders and hands back full rows, which replace them. Page
 * state hangs on the page widget as a named child object, so a later single-record update can find
 * it and alter the tree in place. Tree and buttons share one string cell holding the selected
 * folder: the selection handler writes it and the buttons read it when clicked. A changed filter
 * or record updates the standing tree, while a refresh builds a new tree, a new cell and new
 * buttons.
 */
#include "gui/app/project_list.hpp"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/settings.hpp"
#include "base/text.hpp"
#include "gui/app/groups.hpp"
#include "gui/app/project_dialogs.hpp"
#include "gui/app/window.hpp"
#include "gui/app/workspace.hpp"
#include "gui/kit/file_dialog.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/jobs.hpp"
#include "gui/kit/outside.hpp"
#include "gui/kit/project_tree.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"
#include "gui/projects/pages.hpp"
#include "projects/groups.hpp"
#include "projects/project.hpp"
#include "projects/project_zip.hpp"

namespace mrw {

namespace {

constexpr float margin = 12;

std::string footerText(size_t shown) {
    return sfmt(mrw::tr("共 %d 个项目 · 记录在 %s"), shown, joinPath(baseDir(), "registry"));
}

// A holder whose one child is replaced at every refresh.
class holder : public QWidget {
public:
    holder() { column(this, 0, {}); }
    // Takes the old child out of the layout at once but deletes it through the event loop, so a
    // signal handler still running inside that child can finish. The QPointer reads null if the
    // child was destroyed elsewhere, and the removal is then skipped.
    void put(QWidget* w) {
        if (child) {
            layout()->removeWidget(child);
            child->deleteLater();
        }
        child = w;
        layout()->addWidget(w);
    }

private:
    QPointer<QWidget> child;
};

// What one built page keeps: owned by the page widget, so it lives exactly as long as the page.
class libraryState : public QObject {
public:
    libraryState(guiApp& app, QWidget* page) : QObject(page), g(app) {}
    guiApp& g;
    std::vector<projectMeta> rows;
    QPointer<QLineEdit> filter;
    QPointer<holder> body, footer;
    QPointer<libraryTree> tree;
    QPointer<QLabel> count;

    // Matches against the filter's present text, or gives every row once the filter widget is
    // gone. It supplies the footer's number; the tree does its own filtering.
    std::vector<projectMeta> shown() const {
        return filterProjectMetas(rows, filter ? filter->text().toStdString() : "");
    }

    // Needs body and footer in place, since both are used unchecked. The new table comes with a
    // fresh selection cell, so whatever was selected before is dropped.
    void refresh() {
        size_t n = shown().size();
        // The table gets the full rows and the filter is applied to it afterwards, so clearing the
        // filter later needs no rebuild.
        projectTableParts parts = projectTable(g, rows);
        tree = parts.tree;
        if (filter) tree->setQuery(filter->text().toStdString());
        body->put(inset(margin / 2, 0, margin / 2, 0, parts.tree));
        count = caption(footerText(n));
        count->setObjectName("libraryCount");
        auto* bar = new QWidget;
        // The count takes the spare width, which pushes the buttons to the far end.
        row(bar, styleSpacing, {{count, 1}, parts.actions});
        footer->put(inset(margin, margin / 2, margin, margin / 2, bar));
    }

    // One folder's rows brought to a new record, the tree following in place; false before the scan's
    // rows are in, which a new record could not outlast.
    bool follow(const projectMeta& m) {
        // The flag is set when the scan's rows arrive. An update taken earlier would be
        // overwritten by them, so the caller is told it was not applied.
        if (!property("scanned").toBool()) return false;
        for (projectMeta& r : rows)
            if (r.Dir == m.Dir) r = m;
        // Counted again because a changed name or group can move a row into or out of the filter's
        // matches.
        size_t n = shown().size();
        if (!tree || !count || !tree->follow(rows, m.Dir)) {
            refresh();
            return true;
        }
        count->setText(qstr(footerText(n)));
        return true;
    }

    // The filter text changed: the tree shows what matches, without building anything again.
    void filterChanged() {
        if (!tree || !count) {
            refresh();
            return;
        }
        // setQuery also clears the selection, so typing in the filter disables the buttons until a
        // project is picked again.
        tree->setQuery(filter ? filter->text().toStdString() : "");
        count->setText(qstr(footerText(shown().size())));
    }
};

// The items side by side in a widget of their own, twice the theme's padding apart.
QWidget* lineOf(std::initializer_list<lineItem> items) {
    auto* w = new QWidget;
    // The padding is cut to a whole number before doubling: 4.5 gives 8, not 9.
    row(w, int(themeSize("padding")) * 2, items);
    return w;
}

}  // namespace

// The query is trimmed and lowercased, and so are the compared fields lowercased, which makes case
// irrelevant. A query of blanks alone returns all rows; otherwise the matches keep their input
// order.
std::vector<projectMeta> filterProjectMetas(const std::vector<projectMeta>& rows, const std::string& text) {
    std::string q = lowerText(trimSpace(text));
    if (q.empty()) return rows;
    std::vector<projectMeta> out;
    for (const projectMeta& r : rows) {
        if (searchFinds(q, lowerText(r.Name), lowerText(r.Group), lowerText(r.Dir))) out.push_back(r);
    }
    return out;
}

libraryTree::libraryTree(std::vector<projectMeta> rows, std::shared_ptr<std::string> selected,
                         std::function<void()> onChange)
    : cell(std::move(selected)), changed(std::move(onChange)) {
    setObjectName("libraryTree");
    setHeaderHidden(true);
    setIndentation(16);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    setAnimated(false);
    setTextElideMode(Qt::ElideRight);
    setWordWrap(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);

    // The rows are kept beside the model because rowOf uses positions from the model's tree as
    // indexes into them; the two must be replaced together.
    given = std::move(rows);
    items = new projectItemModel(true, this);
    items->setFont(font());
    items->setTree(std::make_shared<const projectTreeModel>(newProjectTreeModelFromMetas(given)), given);
    proxy = new projectFilterProxy(items, projectMatch::projectName, this);
    // setModel creates the selection model and makes the view's own connections, so the connects
    // below must follow it.
    setModel(proxy);
    openBranches({}, 0, proxy->rowCount() - 1);
    // A tree view shows new rows collapsed, so rows that come back when the filter loosens are
    // opened here.
    connect(proxy, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) { openBranches(parent, first, last); });
    // A reset makes the view forget which branches were open. The view connected first, so it has
    // finished its own reset when this opens them again.
    connect(proxy, &QAbstractItemModel::modelReset, this, [this] { openBranches({}, 0, proxy->rowCount() - 1); });

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& now, const QItemSelection& before) {
                // Deselected rows are handled before selected ones. Going from A to B clears the
                // cell, then stores B, and reports once. If the same folder is in both lists, this
                // order leaves it stored instead of cleared. A row that stands for no project
                // stores nothing, so moving to one leaves the cell empty.
                bool touched = false;
                for (const QModelIndex& i : before.indexes()) {
                    auto [dir, ok] = items->tree()->dirForID(i.data(treeIdRole).toString().toStdString());
                    if (ok && dir == *cell) {
                        cell->clear();
                        touched = true;
                    }
                }
                for (const QModelIndex& i : now.indexes()) {
                    auto [dir, ok] = items->tree()->dirForID(i.data(treeIdRole).toString().toStdString());
                    if (ok) {
                        *cell = dir;
                        touched = true;
                    }
                }
                if (touched && changed) changed();
            });
}

void libraryTree::openBranches(const QModelIndex& parent, int first, int last) {
    openProjectBranches(this, parent, first, last, [](const QModelIndex&) { return true; });
}

void libraryTree::drawBranches(QPainter* p, const QRect& rect, const QModelIndex& index) const {
    QTreeView::drawBranches(p, rect, index);
    QStyleOptionViewItem o;
    initViewItemOption(&o);
    drawEmptyBranch(this, p, rect, index, o);
}

// The pointer leads into the stored rows and is valid until follow replaces them. An unknown
// folder, or a position beyond the rows, gives null.
const projectMeta* libraryTree::rowOf(const std::string& dir) const {
    // The model holds one entry per row, in the rows' order.
    const auto& m = items->tree();
    if (!m) return nullptr;
    auto it = m->firstEntry.find(dir);
    return it == m->firstEntry.end() || it->second >= given.size() ? nullptr : &given[it->second];
}

bool libraryTree::follow(std::vector<projectMeta> rows, const std::string&) {
    // Copied first, because swapping the tree can deselect the row, and the selection handler
    // would then empty the cell.
    std::string chosen = *cell;
    given = std::move(rows);
    items->setTree(std::make_shared<const projectTreeModel>(newProjectTreeModelFromMetas(given)), given);
    // The selection follows its project to the row that shows it now, or ends when none does.
    if (!chosen.empty()) {
        // Looked up through the filter, so the index is that of a row in the view. A row still
        // selected is left alone.
        QModelIndex i = indexFor(treeProjectPrefix + chosen);
        if (i.isValid() && !selectionModel()->isSelected(i)) {
            setCurrentIndex(i);
        } else if (!i.isValid()) {
            clearSelection();
            // Clearing the selection reports a change by itself if a row was selected. This covers
            // the cell still holding the folder with no selected row behind it, which would leave
            // the buttons enabled.
            if (!cell->empty()) {
                cell->clear();
                if (changed) changed();
            }
        }
    }
    return true;
}

void libraryTree::setQuery(const std::string& text) {
    clearSelection();
    // clearSelection leaves the current index standing. In single selection mode the view moves to
    // a neighbour and selects it when the current row is removed, so filtering could pick a
    // project nobody chose.
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    proxy->setQuery(text);
}

QModelIndex libraryTree::indexFor(const std::string& id) const { return proxy->indexFor(id); }

libraryTree* newProjectListTree(guiApp&, std::vector<projectMeta> rows, std::shared_ptr<std::string> selected,
                                std::function<void()> onChange) {
    return new libraryTree(std::move(rows), std::move(selected), std::move(onChange));
}

// The buttons are made before the tree, so their actions reach it through a shared pointer filled
// in at the end. It holds a QPointer and owns nothing: a click after the tree is gone finds no row
// and does nothing.
projectTableParts projectTable(guiApp& g, const std::vector<projectMeta>& rows) {
    auto selected = std::make_shared<std::string>();
    guiApp* gp = &g;
    // The tree's row of the selected folder, as the tree holds it now; none when nothing matches.
    auto tree = std::make_shared<QPointer<libraryTree>>();
    auto chosen = [tree, selected]() -> const projectMeta* {
        return *tree && !selected->empty() ? (*tree)->rowOf(*selected) : nullptr;
    };
    // The action gets a copy: the tree may take new rows while it runs.
    auto act = [chosen](std::function<void(const projectMeta&)> fn) {
        return [chosen, fn = std::move(fn)] {
            if (const projectMeta* r = chosen()) fn(projectMeta(*r));
        };
    };
    QPushButton* open = actionButton(tr("打开"), "arrow-forward", importance::high,
                                     act([gp](const projectMeta& r) { showProject(*gp, r.Dir); }));
    open->setObjectName("libraryOpen");
    QPushButton* folder = actionButton(tr("打开目录"), "folder-open", importance::medium,
                                       act([gp](const projectMeta& r) { showError(*gp, openPath(r.Dir)); }));
    folder->setObjectName("libraryFolder");
    QPushButton* zip = actionButton(tr("打包 ZIP"), "download", importance::medium,
                                    act([gp](const projectMeta& r) { exportProjectZip(*gp, r.Name, r.Dir); }));
    zip->setObjectName("libraryZip");
    QPushButton* tpl = actionButton(tr("存为模板"), "copy", importance::medium,
                                    act([gp](const projectMeta& r) { saveAsTemplateDialog(*gp, r.Name, r.Dir); }));
    tpl->setObjectName("libraryTemplate");
    QToolButton* remove = deleteIconButton(act([gp](const projectMeta& r) { removeProjectDialog(*gp, r.Name, r.Dir); }));
    remove->setObjectName("libraryRemove");
    remove->setToolTip(qstr(tr("移除项目…")));

    QWidget* bar = lineOf({open, folder, zip, tpl, remove});
    bar->setObjectName("libraryActions");
    // Guarded pointers, because the tree and the button bar are placed in different holders and
    // deleted separately; the tree may report a change after the buttons are gone.
    std::vector<QPointer<QAbstractButton>> buttons = {open, folder, zip, tpl, remove};
    auto enable = [buttons, selected] {
        for (const auto& b : buttons)
            if (b) b->setEnabled(!selected->empty());
    };
    // The tree reports changes only, so the first call is made by hand: with the cell empty, the
    // buttons start disabled.
    enable();
    *tree = newProjectListTree(g, rows, selected, enable);
    return {*tree, bar};
}

QPushButton* newProjectButton(guiApp& g) {
    guiApp* gp = &g;
    QPushButton* b = actionButton(tr("新建项目"), "add", importance::high, [gp] { newProjectDialog(*gp); });
    b->setObjectName("libraryNewProject");
    return b;
}

// Returns once the chooser is shown. Name and folder are captured by value because the callback
// needs them after this call has ended.
void exportProjectZip(guiApp& g, const std::string& name, const std::string& dir) {
    guiApp* gp = &g;
    auto chooser = newLargeFileSave(
        [gp, name, dir](Result<std::string> path) {
            // A failed or empty result ends here with no export started.
            if (!path || path->empty()) return;
            std::string target = *path;
            runExport(*gp, tr("正在打包项目 ..."), [name, dir, target] { return exportProjectArchive(name, dir, target); });
        },
        g.win);
    // The project name may hold characters a file name cannot, so it is sanitized first; a plain
    // name such as demo suggests demo.zip.
    chooser->setFileName(sanitizeFileName(name) + ".zip");
    chooser->setExtensions({".zip"});
    chooser->show();
}

bool followProjectList(QWidget* page, const projectMeta& row) {
    // The lookup goes by object name and base type because libraryState has no Qt meta-object of
    // its own; the cast then confirms the type. A null page, or one without this state, gives
    // false.
    auto* state = dynamic_cast<libraryState*>(page ? page->findChild<QObject*>("libraryState") : nullptr);
    return state && state->follow(row);
}

QWidget* buildProjectList(guiApp& g) {
    auto* page = new QWidget;
    page->setObjectName("libraryPage");
    auto* state = new libraryState(g, page);
    state->setObjectName("libraryState");
    // A copy, because the list is later moved into the background job.
    std::vector<std::string> dirs = g.dirs;
    // Provisional rows that let the page show at once, before any folder is scanned.
    for (const std::string& d : dirs) state->rows.push_back({d, projectNameOf(d), "", false});

    guiApp* gp = &g;
    QLabel* title = strong(tr("项目库"));
    title->setObjectName("libraryTitle");
    QPushButton* newGroup = actionButton(tr("新建分组"), "folder-new", importance::medium, [gp] { newGroupDialog(*gp, nullptr); });
    newGroup->setObjectName("libraryNewGroup");
    QPushButton* deleteGroup = actionButton(tr("删除分组"), "delete", importance::medium, [gp] { deleteGroupDialog(*gp); });
    deleteGroup->setObjectName("libraryDeleteGroup");
    QPushButton* batch = actionButton(tr("批量评测"), "play", importance::medium, [gp] { batchJudgeDialog(*gp); });
    batch->setObjectName("libraryBatch");
    QWidget* header = lineOf({title, stretch(), vCenter(lineOf({newGroup, deleteGroup, batch, newProjectButton(g)}))});

    state->filter = new QLineEdit;
    state->filter->setObjectName("libraryFilter");
    state->filter->setPlaceholderText(trq("按项目名或路径筛选…"));
    state->filter->addAction(themeIcon("search"), QLineEdit::LeadingPosition);
    state->filter->setClearButtonEnabled(true);
    QWidget* filterRow = lineOf({caption(tr("筛选")), {state->filter, 1}});

    QVBoxLayout* v = column(page, 0, {inset(margin, margin, margin, margin, header), separatorLine(),
                                      inset(margin, margin, margin, margin / 2, filterRow)});

    // With no projects the page ends here: no holders, no filter connection and no scan. The
    // scanned flag stays unset, so follow returns false before it could reach refresh and the
    // absent holders.
    if (dirs.empty()) {
        QLabel* empty = strong(tr("项目库还是空的"));
        empty->setObjectName("libraryEmpty");
        empty->setAlignment(Qt::AlignCenter);
        QPushButton* create = newProjectButton(g);
        auto* column = new QWidget;
        auto* cv = new QVBoxLayout(column);  // with the style's margins
        addItems(cv, {stretch(), empty, {create, 0, Qt::AlignHCenter}, stretch(2)});
        v->addWidget(column, 1);
        return page;
    }

    state->body = new holder;
    state->body->setObjectName("libraryBody");
    state->footer = new holder;
    state->footer->setObjectName("libraryFooter");
    addItems(v, {{state->body, 1}, separatorLine(), state->footer});
    QObject::connect(state->filter, &QLineEdit::textChanged, state, [state] { state->filterChanged(); });
    // Comes after the filter and both holders exist, since refresh reads the one and fills the
    // others.
    state->refresh();

    // The scan reads settings and folders off the GUI thread; a page replaced meanwhile is gone.
    uiContextPtr ctx = uiContext::make(state);
    startJob([state, ctx, dirs = std::move(dirs)] {
        std::vector<projectMeta> scanned;
        scanned.reserve(dirs.size());
        for (const std::string& d : dirs) scanned.push_back(scanProjectMeta(d));
        // The job passes the state pointer along without touching its members; rows and widgets
        // change in the handed-back call, whose use of the pointer rests on ctx.
        handBack(ctx, [weak = state, scanned = std::move(scanned)]() mutable {
            weak->rows = std::move(scanned);
            // Builds the table again from the scanned rows. Filter text typed meanwhile is applied
            // again, but a selection made meanwhile is lost.
            weak->refresh();
            // Set once the scanned rows are in place and ahead of followProjectScan, so a record
            // sent to this page from that call on is accepted.
            weak->setProperty("scanned", true);
            // What changed outside the window since the sidebar read it shows there too.
            followProjectScan(weak->g, weak->rows);
        });
    });
    return page;
}

}  // namespace mrw
