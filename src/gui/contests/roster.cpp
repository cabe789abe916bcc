/*
 * Turns the contest document's submissions into sorted rows, paints them in a list and offers the
 * edits on them. One row number serves entries, the model's rows and the list alike, so reload
 * replaces the entries and the rows together and drops the selection. A click in the list goes to
 * select, which checks the file again and fills the preview. The dialogs change nothing here
 * themselves: they call the document, and its changed signal leads back to reload. Callbacks that
 * use the roster hold a weak pointer and lock it first.
 */
#include "gui/contests/roster.hpp"

#include <QAbstractListModel>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "contests/contest_rank.hpp"
#include "gui/contests/contest_document.hpp"
#include "gui/contests/forms.hpp"
#include "gui/kit/file_dialog.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/outside.hpp"
#include "gui/kit/scroll.hpp"
#include "gui/kit/sheet.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"

namespace mrw {

// Missing is a snapshot: each source is looked up on disk once, here, and select repeats the
// lookup for a chosen row.
std::vector<rosterEntry> rosterEntries(const std::string& contestDir, const std::vector<contestSource>& sources) {
    std::vector<rosterEntry> out;
    out.reserve(sources.size());
    for (const contestSource& s : sources)
        out.push_back(rosterEntry{s.Player, s.Problem, s.Path, !fileExists(joinPath(contestDir, s.Path))});
    // The sort is stable, so sources equal in player and problem keep their configured order.
    // Names compare as text: "a10" comes before "a2", because '1' is less than '2'.
    std::stable_sort(out.begin(), out.end(), [](const rosterEntry& a, const rosterEntry& b) {
        if (a.Player != b.Player) return a.Player < b.Player;
        return a.Problem < b.Problem;
    });
    return out;
}

// The list's rows: the player's name over the problem's file, painted, so a big roster costs no widgets.
class rosterModel : public QAbstractListModel {
public:
    std::vector<rosterEntry> rows;
    // The row painted as selected, or -1. It is a plain field that emits no signal, so whoever
    // writes it must also have the view repainted.
    int selected = -1;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    // Serves the name and the tool tip only; the delegate reads rows directly for the rest of what
    // it paints.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || size_t(index.row()) >= rows.size()) return {};
        const rosterEntry& e = rows[size_t(index.row())];
        if (role == Qt::DisplayRole) return qstr(e.Player);
        if (role == Qt::ToolTipRole) return qstr(e.Path);
        return {};
    }
    // The swap happens between the two reset calls, so the view drops its old indexes before it
    // asks about the new rows. The old selected row means nothing in the new list and is forgotten
    // too.
    void setRows(std::vector<rosterEntry> r) {
        beginResetModel();
        rows = std::move(r);
        selected = -1;
        endResetModel();
    }
};

namespace {

class rosterRowDelegate : public QStyledItemDelegate {
public:
    explicit rosterRowDelegate(rosterModel* m, QObject* parent) : QStyledItemDelegate(parent), model(m) {}

    // The height does not depend on the row, which the list's uniform item sizes rely on. With
    // text sizes of 14 and 11 and a padding of 4 it is 14 + 11 + 20 = 45.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        float pad = themeSize("padding");
        return {200, int(themeSize("text") + themeSize("helperText") + pad * 5)};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!model || size_t(index.row()) >= model->rows.size()) return;
        const rosterEntry& e = model->rows[size_t(index.row())];
        bool selected = index.row() == model->selected;
        float pad = themeSize("padding");
        p->save();
        QRectF r = QRectF(option.rect).adjusted(pad * 2, pad, -pad * 2, -pad);
        // A row that is both selected and under the mouse gets the selection colour, since
        // selected is tested first.
        if (selected || (option.state & QStyle::State_MouseOver)) {
            QColor bg = themeColor(selected ? "selection" : "hover");
            p->setPen(Qt::NoPen);
            p->setBrush(bg);
            p->drawRoundedRect(QRectF(option.rect).adjusted(2, 1, -2, -1), themeSize("selectionRadius"),
                               themeSize("selectionRadius"));
        }
        QFont nameFont = themeFont(themeSize("text"), true);
        QFont infoFont = themeFont(themeSize("helperText"));
        // A missing source outranks the selection: its name stays in the error colour even when
        // the row is selected.
        QColor nameColor = e.Missing ? themeColor("error") : selected ? themeColor("primary") : themeColor("foreground");
        // This line is put together from the problem's name; the real path is in the tool tip and
        // the preview.
        std::string info = e.Problem + ".cpp";
        if (e.Missing) info += " · " + mrw::tr("源码缺失");
        QFontMetricsF nm(nameFont), im(infoFont);
        double top = r.top() + (r.height() - nm.height() - im.height()) / 2;
        p->setFont(nameFont);
        p->setPen(nameColor);
        p->drawText(QRectF(r.left(), top, r.width(), nm.height()), Qt::AlignLeading | Qt::AlignVCenter,
                    nm.elidedText(qstr(e.Player), Qt::ElideRight, r.width()));
        p->setFont(infoFont);
        p->setPen(themeColor("disabled"));
        p->drawText(QRectF(r.left(), top + nm.height(), r.width(), im.height()), Qt::AlignLeading | Qt::AlignVCenter,
                    im.elidedText(qstr(info), Qt::ElideRight, r.width()));
        p->restore();
    }

private:
    QPointer<rosterModel> model;
};

// The actions' row, the summary and a line under them.
QWidget* rosterTop(contestRoster& r) {
    // This works only once a shared pointer owns the roster, so the roster must come from
    // make_shared before any of these builders run.
    std::weak_ptr<contestRoster> weak = r.weak_from_this();
    // Every action finds the roster, which its tab owns and which may be gone.
    auto act = [weak](void (contestRoster::*fn)()) {
        return [weak, fn] {
            // The locked pointer also keeps the roster alive until the action returns.
            if (auto p = weak.lock()) (p.get()->*fn)();
        };
    };
    float pad = themeSize("padding");

    QPushButton* add = actionButton(tr("补交源码"), "add", importance::medium, act(&contestRoster::addDialog));
    add->setObjectName("rosterAdd");
    QPushButton* rename = actionButton(tr("选手改名"), "account", importance::medium, act(&contestRoster::renameDialog));
    rename->setObjectName("rosterRename");
    QPushButton* del = deleteButton(tr("删除提交"), act(&contestRoster::removeSelected));
    del->setObjectName("rosterDelete");
    QPushButton* folder = actionButton(tr("打开 source 目录"), "folder-open", importance::medium, [weak] {
        auto p = weak.lock();
        if (!p || !p->g) return;
        if (auto st = openPath(sourceDir(p->doc->c)); !st) showError(*p->g, st.error());
    });
    folder->setObjectName("rosterFolder");
    QWidget* buttons = rowOf({add, rename, del, folder, stretch(0)}, int(pad * 2));

    QLabel* summary = caption("");
    summary->setObjectName("rosterSummary");
    r.summary = summary;

    auto* top = new QWidget;
    column(top, int(pad * 2), {buttons, summary, separatorLine()})
        ->setContentsMargins(int(pad * 3), int(pad * 3), int(pad * 3), int(pad));
    return top;
}

// The list of submissions, painted by the row delegate; a selection previews its row.
QListView* rosterList(contestRoster& r) {
    std::weak_ptr<contestRoster> weak = r.weak_from_this();
    auto* list = new QListView;
    list->setObjectName("rosterList");
    auto* model = new rosterModel;
    // A view does not take ownership of its model, so the list is made its parent and the two go
    // together.
    model->setParent(list);
    list->setModel(model);
    list->setItemDelegate(new rosterRowDelegate(model, list));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setMouseTracking(true);
    list->setUniformItemSizes(true);
    r.list = list;
    r.model = model;
    // Connected after setModel, because setting a model gives the view a new selection model and a
    // connection to the earlier one would hear nothing.
    QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, list, [weak, list] {
        auto p = weak.lock();
        if (!p) return;
        // The signal carries only what changed, so the whole selection is read back; an empty one
        // becomes -1, which clears the preview.
        QModelIndexList rows = list->selectionModel()->selectedIndexes();
        p->select(rows.isEmpty() ? -1 : rows.first().row());
    });
    return list;
}

// The preview of the selected row, in a scroll of its own.
QScrollArea* rosterPreview(contestRoster& r) {
    float pad = themeSize("padding");
    QLabel* preview = hint("");
    preview->setObjectName("rosterPreview");
    preview->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    preview->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    r.preview = preview;
    return vScroll(inset(pad * 3, pad * 2, pad * 3, pad * 2, preview));
}

}  // namespace

// The builders store their widgets in the roster as they go, so the first reload comes last, when
// the list, the summary and the preview are there to be filled.
std::shared_ptr<contestRoster> newContestRoster(guiApp* g, std::shared_ptr<contestDocument> doc) {
    auto r = std::make_shared<contestRoster>();
    r->g = g;
    r->doc = std::move(doc);
    QWidget* top = rosterTop(*r);
    QSplitter* split = fractionSplit(Qt::Horizontal, 0.5, rosterList(*r), rosterPreview(*r));

    auto* content = new QWidget;
    content->setObjectName("contestRoster");
    column(content, 0, {top, {split, 1}});
    r->content = content;
    // The summary counts the problems too.
    std::weak_ptr<contestRoster> weak = r;
    // The content widget is the connection's context: when it is destroyed, the updates stop, even
    // if the document lives on.
    QObject::connect(r->doc.get(), &contestDocument::changed, content, [weak](unsigned what) {
        auto p = weak.lock();
        if (!p) return;
        // The argument is a set of bits. When both are set, reload is enough, because it rewrites
        // the summary as well.
        if (what & contestDocument::roster) p->reload();
        else if (what & contestDocument::problems) p->showSummary();
    });
    r->reload();
    return r;
}

void contestRoster::reload() {
    entries = rosterEntries(doc->c.Dir, doc->c.Cfg.Sources);
    showSummary();
    // The model gets its own copy in the same order, so a later change to an entry has to be made
    // in both places, as select does.
    if (model) model->setRows(entries);
    if (list) list->clearSelection();
    // Set by hand, because a model reset empties the view's selection without emitting
    // selectionChanged, so select is not called.
    selected = -1;
    if (preview) preview->clear();  // it told of a row that may be gone or renamed
}

// Players are counted from the submissions, each name once, so a configured player without a
// submission is left out. Three entries, two by one player and one by another, with one file gone,
// give 2 players, 3 submissions and 1 missing.
void contestRoster::showSummary() {
    std::set<std::string> players;
    int missing = 0;
    for (const rosterEntry& e : entries) {
        players.insert(e.Player);
        if (e.Missing) missing++;
    }
    std::string text = sfmt(tr("%d 位选手 · %d 份提交 · %d 道题"), players.size(), entries.size(),
                            doc->c.Cfg.Problems.size());
    if (missing > 0) text += sfmt(tr(" · %d 份源码缺失"), missing);
    if (summary) summary->setText(qstr(text));
}

void contestRoster::select(int index) {
    // An index outside the entries counts as no selection, so the code below can index without
    // another check.
    selected = index >= 0 && size_t(index) < entries.size() ? index : -1;
    if (selected >= 0) {
        // The file as it is now: it may have come or gone since the list was built.
        rosterEntry& e = entries[size_t(selected)];
        bool missing = !fileExists(joinPath(doc->c.Dir, e.Path));
        if (missing != e.Missing) {
            e.Missing = missing;
            // The row's colour comes from the model's copy, the summary from entries; both must
            // learn of the change.
            if (model && size_t(selected) < model->rows.size()) model->rows[size_t(selected)].Missing = missing;
            showSummary();
        }
    }
    if (model) {
        model->selected = selected;
        // The model's field changes without a dataChanged signal, so the viewport is repainted
        // explicitly to move the highlight.
        if (list) list->viewport()->update();
    }
    if (!preview) return;
    if (selected < 0) {
        preview->clear();
        return;
    }
    const rosterEntry& e = entries[size_t(selected)];
    preview->setText(qstr(e.Player + " / " + e.Problem + "\n" + joinPath(doc->c.Dir, e.Path) + "\n" +
                          tr(e.Missing ? "源码缺失" : "文件存在")));
}

void contestRoster::addDialog() {
    if (!g) return;
    if (doc->c.Cfg.Problems.empty()) {
        showError(*g, Error{tr("这场比赛没有题目，先在“题目配置”里重新扫描测试点")});
        return;
    }
    // The fields are held by guarded pointers because the callbacks below run later, when the form
    // may already be gone.
    QPointer<QComboBox> player = new QComboBox;
    player->setObjectName("rosterPlayer");
    player->setEditable(true);
    for (const contestPlayer& p : doc->c.Cfg.Players) player->addItem(qstr(p.Name));
    // The box starts with no player chosen, so the placeholder shows and a confirmation without a
    // name is refused. Being editable, it also takes a name that is not in the list.
    player->setCurrentIndex(-1);
    player->lineEdit()->setPlaceholderText(trq("选手名"));
    QPointer<QComboBox> problem = new QComboBox;
    problem->setObjectName("rosterProblem");
    for (const contestProblem& p : doc->c.Cfg.Problems) problem->addItem(qstr(p.Name));
    problem->setCurrentIndex(0);
    QPointer<QLineEdit> file = new QLineEdit;
    file->setObjectName("rosterSource");
    file->setPlaceholderText(trq("选择 .cpp 源码文件"));
    guiApp* app = g;
    QToolButton* browse = iconButton("file-text", "", importance::medium, [app, file] {
        auto chooser = newLargeFileOpen(
            [file](Result<std::string> r) {
                // A failed or empty result leaves the field as it was, and so does a form that
                // went away while the chooser was open.
                if (r && !r->empty() && file) file->setText(qstr(*r));
            },
            app->win);
        chooser->show();
    });
    browse->setObjectName("rosterBrowse");
    QFormLayout* form = sheetForm();
    form->addRow(trq("选手"), player);
    form->addRow(trq("题目"), problem);
    form->addRow(trq("源码"), rowOf({file, browse}, 6));
    std::weak_ptr<contestRoster> weak = weak_from_this();
    showFormDialog(*g, {.Title = tr("补交源码"), .Confirm = tr("添加"), .Dismiss = tr("取消"),
                        .Content = formContent(form, caption(tr("同名源码会被覆盖。"))),
                        .OnConfirm = [weak, player, problem, file] {
                       auto p = weak.lock();
                       if (!p || !p->g) return;
                       // A typed name loses its outer blanks, so " Ann " is stored as "Ann" and a
                       // name of blanks alone is refused as empty.
                       std::string who = player ? trimSpace(player->currentText().toStdString()) : "";
                       std::string what = problem ? problem->currentText().toStdString() : "";
                       std::string path = trimmed(file);
                       if (who.empty() || what.empty() || path.empty()) {
                           showError(*p->g, Error{tr("选手、题目与源码都不能为空")});
                           return;
                       }
                       // The document does the work and reports failure; the list is not touched
                       // here but follows the document's change signal.
                       if (auto st = p->doc->addSubmission(who, what, path); !st) {
                           showError(*p->g, st.error());
                           return;
                       }
                       setStatus(p->g, sfmt(tr("已添加 %s / %s"), who, what));
                   }});
}

void contestRoster::renameDialog() {
    if (!g) return;
    // The names come from the configured players, not from the entries, so a player without a
    // submission can be renamed too. The set drops duplicates and puts the names in order.
    std::set<std::string> names;
    for (const contestPlayer& p : doc->c.Cfg.Players) names.insert(p.Name);
    if (names.empty()) {
        showError(*g, Error{tr("还没有任何选手")});
        return;
    }
    QPointer<QComboBox> current = new QComboBox;
    current->setObjectName("rosterCurrent");
    for (const std::string& n : names) current->addItem(qstr(n));
    current->setCurrentIndex(0);
    QPointer<QLineEdit> fresh = new QLineEdit;
    fresh->setObjectName("rosterNewName");
    fresh->setPlaceholderText(trq("新的选手名"));
    QFormLayout* form = sheetForm();
    form->addRow(trq("原选手"), current);
    form->addRow(trq("新名字"), fresh);
    std::weak_ptr<contestRoster> weak = weak_from_this();
    showFormDialog(*g, {.Title = tr("选手改名"), .Confirm = tr("改名"), .Dismiss = tr("取消"),
                        .Content = formContent(form), .OnConfirm = [weak, current, fresh] {
        auto p = weak.lock();
        if (!p || !p->g) return;
        std::string from = current ? current->currentText().toStdString() : "";
        // A field that no longer exists reads as empty and is refused like a blank name.
        std::string to = trimmed(fresh);
        if (to.empty()) {
            showError(*p->g, Error{tr("新名字不能为空")});
            return;
        }
        // Only emptiness is checked here; any other reason to refuse the name comes back as the
        // document's error.
        if (auto st = p->doc->renamePlayer(from, to); !st) {
            showError(*p->g, st.error());
            return;
        }
        setStatus(p->g, sfmt("%s → %s", from, to));
    }});
}

void contestRoster::removeSelected() {
    if (!g) return;
    if (selected < 0 || size_t(selected) >= entries.size()) {
        showError(*g, Error{tr("先在上面选中一行")});
        return;
    }
    // The names are copied instead of the row number: a reload while the question is open may
    // reorder the rows, and the number could then point at another submission.
    std::string player = entries[size_t(selected)].Player, problem = entries[size_t(selected)].Problem;
    std::weak_ptr<contestRoster> weak = weak_from_this();
    showConfirm(*g, tr("删除提交"), sfmt(tr("将从比赛中移除 %s / %s（连同源码文件）。"), player, problem), "",
                [weak, player, problem](bool ok) {
                    auto p = weak.lock();
                    if (!ok || !p || !p->g) return;
                    if (auto st = p->doc->removeSubmission(player, problem); !st) {
                        showError(*p->g, st.error());
                        return;
                    }
                                setStatus(p->g, sfmt(tr("已删除 %s / %s"), player, problem));
                });
}

}  // namespace mrw
