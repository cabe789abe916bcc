#include "gui/app/project_list.hpp"

#include <QHBoxLayout>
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
#include "gui/app/sidebar_tree.hpp"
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
    holder() {
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
    }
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

    std::vector<projectMeta> shown() const {
        return filterProjectMetas(rows, filter ? filter->text().toStdString() : "");
    }

    void refresh() {
        std::vector<projectMeta> now = shown();
        projectTableParts parts = projectTable(g, now);
        tree = parts.tree;
        body->put(inset(margin / 2, 0, margin / 2, 0, parts.tree));
        auto* bar = new QWidget;
        auto* h = new QHBoxLayout(bar);
        h->setContentsMargins(0, 0, 0, 0);
        count = caption(footerText(now.size()));
        count->setObjectName("libraryCount");
        h->addWidget(count, 1);
        h->addWidget(parts.actions);
        footer->put(inset(margin, margin / 2, margin, margin / 2, bar));
    }

    // One folder's rows brought to a new record, the tree following in place; false before the scan's
    // rows are in, which a new record could not outlast.
    bool follow(const projectMeta& m) {
        if (!property("scanned").toBool()) return false;
        for (projectMeta& r : rows)
            if (r.Dir == m.Dir) r = m;
        std::vector<projectMeta> now = shown();
        size_t n = now.size();
        if (!tree || !count || !tree->follow(std::move(now), m.Dir)) {
            refresh();
            return true;
        }
        count->setText(qstr(footerText(n)));
        return true;
    }
};

QWidget* row(std::initializer_list<QWidget*> widgets) {
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(int(themeSize("padding")) * 2);
    for (QWidget* x : widgets) {
        if (x) h->addWidget(x);
        else h->addStretch(1);
    }
    return w;
}

}  // namespace

std::vector<projectMeta> filterProjectMetas(const std::vector<projectMeta>& rows, const std::string& text) {
    std::string q = lowerText(trimSpace(text));
    if (q.empty()) return rows;
    std::vector<projectMeta> out;
    for (const projectMeta& r : rows) {
        if (lowerText(r.Name).find(q) != std::string::npos || lowerText(r.Group).find(q) != std::string::npos ||
            lowerText(r.Dir).find(q) != std::string::npos)
            out.push_back(r);
    }
    return out;
}

libraryTree::libraryTree(std::vector<projectMeta> rows, std::shared_ptr<std::string> selected,
                         std::function<void()> onChange)
    : cell(std::move(selected)), changed(std::move(onChange)) {
    setObjectName("libraryTree");
    setHeaderHidden(true);
    setColumnCount(1);
    setIndentation(16);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    setAnimated(false);
    setTextElideMode(Qt::ElideRight);
    setWordWrap(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);

    take(std::move(rows));
    auto* root = new QTreeWidgetItem(this);
    root->setData(0, treeIdRole, QString::fromUtf8(treeRootID));
    root->setText(0, qstr(model->groupLabel(treeRootID)));
    root->setFont(0, boldFont());
    addChildren(root, treeRootID);
    expandAll();

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& now, const QItemSelection& before) {
                bool touched = false;
                for (const QModelIndex& i : before.indexes()) {
                    auto [dir, ok] = model->dirForID(i.data(treeIdRole).toString().toStdString());
                    if (ok && dir == *cell) {
                        cell->clear();
                        touched = true;
                    }
                }
                for (const QModelIndex& i : now.indexes()) {
                    auto [dir, ok] = model->dirForID(i.data(treeIdRole).toString().toStdString());
                    if (ok) {
                        *cell = dir;
                        touched = true;
                    }
                }
                if (touched && changed) changed();
            });
}

void libraryTree::take(std::vector<projectMeta> rows) {
    given = std::move(rows);
    model = std::make_shared<const projectTreeModel>(newProjectTreeModelFromMetas(given));
}

const projectMeta* libraryTree::rowOf(const std::string& dir) const {
    // The model holds one entry per row, in the rows' order.
    if (!model) return nullptr;
    auto it = model->firstEntry.find(dir);
    return it == model->firstEntry.end() ? nullptr : &given[it->second];
}

const QFont& libraryTree::boldFont() const {
    if (QFont f = font(); bold.family().isEmpty() || !(f == boldBase)) {
        boldBase = f;
        bold = f;
        bold.setBold(true);
    }
    return bold;
}

QTreeWidgetItem* libraryTree::makeItem(const std::string& id) const {
    auto* item = new QTreeWidgetItem;
    item->setData(0, treeIdRole, qstr(id));
    item->setFont(0, boldFont());
    if (model->isBranch(id)) {
        item->setText(0, qstr(model->groupLabel(id)));
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    } else {
        paintRow(item);
    }
    return item;
}

void libraryTree::paintRow(QTreeWidgetItem* item) const {
    std::string id = item->data(0, treeIdRole).toString().toStdString();
    auto [dir, ok] = model->dirForID(id);
    item->setText(0, qstr(model->nameForID(id)));
    item->setToolTip(0, qstr(prettyPath(dir)));
    const projectMeta* r = rowOf(dir);
    if (r && r->Missing) item->setForeground(0, themeColor("error"));
    else if (item->data(0, Qt::ForegroundRole).isValid()) item->setData(0, Qt::ForegroundRole, QVariant());
}

void libraryTree::addChildren(QTreeWidgetItem* parent, const std::string& id) {
    for (const std::string& child : model->children(id)) {
        QTreeWidgetItem* item = makeItem(child);
        parent->addChild(item);
        if (model->isBranch(child)) addChildren(item, child);
    }
}

bool libraryTree::follow(std::vector<projectMeta> rows, const std::string& dir) {
    QTreeWidgetItem* root = topLevelItem(0);
    if (!root) return false;
    std::string chosen = *cell;
    std::shared_ptr<const projectTreeModel> old = model;
    take(std::move(rows));
    std::shared_ptr<const projectTreeModel> m = model;
    treeShape shape{
        [m](const std::string& id) { return m->children(id); },
        [m](const std::string& id) { return m->isBranch(id); },
        [this](const std::string& id) { return makeItem(id); },
        [m](QTreeWidgetItem* item) {
            if (m->isBranch(item->data(0, treeIdRole).toString().toStdString())) item->setExpanded(true);
        },
        [this](QTreeWidgetItem* item) { paintRow(item); },
        [old](const std::string& id) { return old->children(id); },
    };
    if (!syncTreeItems(root, treeRootID, shape)) return false;
    if (QTreeWidgetItem* item = itemFor(treeProjectPrefix + dir)) paintRow(item);
    // The selection follows its project to the row that shows it now, or ends when none does.
    if (!chosen.empty()) {
        QTreeWidgetItem* item = itemFor(treeProjectPrefix + chosen);
        if (item && !item->isSelected()) {
            setCurrentItem(item);
        } else if (!item) {
            clearSelection();
            if (!cell->empty()) {
                cell->clear();
                if (changed) changed();
            }
        }
    }
    return true;
}

QTreeWidgetItem* libraryTree::itemFor(const std::string& id) const {
    QTreeWidgetItemIterator it(const_cast<libraryTree*>(this));
    for (; *it; ++it)
        if ((*it)->data(0, treeIdRole).toString().toStdString() == id) return *it;
    return nullptr;
}

libraryTree* newProjectListTree(guiApp&, std::vector<projectMeta> rows, std::shared_ptr<std::string> selected,
                                std::function<void()> onChange) {
    return new libraryTree(std::move(rows), std::move(selected), std::move(onChange));
}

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

    QWidget* bar = row({open, folder, zip, tpl, remove});
    bar->setObjectName("libraryActions");
    std::vector<QPointer<QAbstractButton>> buttons = {open, folder, zip, tpl, remove};
    auto enable = [buttons, selected] {
        for (const auto& b : buttons)
            if (b) b->setEnabled(!selected->empty());
    };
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

void exportProjectZip(guiApp& g, const std::string& name, const std::string& dir) {
    guiApp* gp = &g;
    auto chooser = newLargeFileSave(
        [gp, name, dir](Result<std::string> path) {
            if (!path || path->empty()) return;
            std::string target = *path;
            runExport(*gp, tr("正在打包项目 ..."), [name, dir, target] { return exportProjectArchive(name, dir, target); });
        },
        g.win);
    chooser->setFileName(sanitizeFileName(name) + ".zip");
    chooser->setExtensions({".zip"});
    chooser->show();
}

bool followProjectList(QWidget* page, const projectMeta& row) {
    auto* state = dynamic_cast<libraryState*>(page ? page->findChild<QObject*>("libraryState") : nullptr);
    return state && state->follow(row);
}

QWidget* buildProjectList(guiApp& g) {
    auto* page = new QWidget;
    page->setObjectName("libraryPage");
    auto* state = new libraryState(g, page);
    state->setObjectName("libraryState");
    std::vector<std::string> dirs = g.dirs;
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
    QWidget* header = row({title, nullptr, vCenter(row({newGroup, deleteGroup, batch, newProjectButton(g)}))});

    state->filter = new QLineEdit;
    state->filter->setObjectName("libraryFilter");
    state->filter->setPlaceholderText(trq("按项目名或路径筛选…"));
    state->filter->addAction(themeIcon("search"), QLineEdit::LeadingPosition);
    state->filter->setClearButtonEnabled(true);
    auto* filterRow = new QWidget;
    auto* fh = new QHBoxLayout(filterRow);
    fh->setContentsMargins(0, 0, 0, 0);
    fh->setSpacing(int(themeSize("padding")) * 2);
    fh->addWidget(caption(tr("筛选")));
    fh->addWidget(state->filter, 1);

    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(inset(margin, margin, margin, margin, header));
    v->addWidget(separatorLine());
    v->addWidget(inset(margin, margin, margin, margin / 2, filterRow));

    if (dirs.empty()) {
        QLabel* empty = strong(tr("项目库还是空的"));
        empty->setObjectName("libraryEmpty");
        empty->setAlignment(Qt::AlignCenter);
        QPushButton* create = newProjectButton(g);
        auto* column = new QWidget;
        auto* cv = new QVBoxLayout(column);
        cv->addStretch(1);
        cv->addWidget(empty);
        cv->addWidget(create, 0, Qt::AlignHCenter);
        cv->addStretch(2);
        v->addWidget(column, 1);
        return page;
    }

    state->body = new holder;
    state->body->setObjectName("libraryBody");
    state->footer = new holder;
    state->footer->setObjectName("libraryFooter");
    v->addWidget(state->body, 1);
    v->addWidget(separatorLine());
    v->addWidget(state->footer);
    QObject::connect(state->filter, &QLineEdit::textChanged, state, [state] { state->refresh(); });
    state->refresh();

    // The scan reads settings and folders off the GUI thread; a page replaced meanwhile is gone.
    uiContextPtr ctx = uiContext::make(state);
    startJob([state, ctx, dirs = std::move(dirs)] {
        std::vector<projectMeta> scanned;
        scanned.reserve(dirs.size());
        for (const std::string& d : dirs) scanned.push_back(scanProjectMeta(d));
        handBack(ctx, [weak = state, scanned = std::move(scanned)]() mutable {
            weak->rows = std::move(scanned);
            weak->refresh();
            weak->setProperty("scanned", true);
            // What changed outside the window since the sidebar read it shows there too.
            followProjectScan(weak->g, weak->rows);
        });
    });
    return page;
}

}  // namespace mrw
