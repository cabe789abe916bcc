#include "gui/contests/roster.hpp"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractListModel>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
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
#include "gui/contests/contest_page.hpp"
#include "gui/contests/editor.hpp"
#include "gui/contests/forms.hpp"
#include "gui/kit/file_dialog.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/outside.hpp"
#include "gui/kit/scroll.hpp"
#include "gui/kit/sheet.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"

namespace mrw {

namespace {

// A submission's stored path: only the path is sanitised, the names are kept as they are.
std::string submissionPath(const std::string& player, const std::string& problem) {
    return "source/" + sanitizeFileName(player) + "/" + sanitizeFileName(problem) + ".cpp";
}

std::string onDisk(const std::string& dir, const std::string& rel) { return joinPath(dir, rel); }

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string realPath(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// The file a stored path names, when it lies inside the contest folder once every link on the way
// is followed; empty otherwise.
std::string insideContest(const std::string& dir, const std::string& rel) {
    if (rel.empty() || isAbsPath(rel)) return "";
    std::string clean = cleanPath(rel);
    if (clean == ".." || startsWith(clean, "../")) return "";
    std::string root = realPath(dir);
    std::string folder = realPath(dirName(joinPath(dir, clean)));
    if (root.empty() || folder.empty()) return "";
    if (folder != root && !startsWith(folder, root + "/")) return "";
    return joinPath(folder, baseName(clean));
}

}  // namespace

void contestPage::ensurePlayer(const std::string& name) {
    for (const contestPlayer& p : c.Cfg.Players)
        if (p.Name == name) return;
    c.Cfg.Players.push_back(contestPlayer{name});
}

Status contestPage::addSubmission(const std::string& player, const std::string& problem, const std::string& file) {
    // A contest whose folder is gone gets no stub of one: nothing is written, as with every other edit.
    if (c.Dir.empty() || !dirExists(c.Dir)) return fail(tr("比赛目录已不存在，修改未保存"));
    if (!problemOf(c, problem)) return fail(sfmt(tr("题目 %s 不存在"), problem));
    if (!fileExists(file)) return fail(sfmt(tr("源码文件不存在：%s"), file));
    std::string rel = submissionPath(player, problem);
    std::string target = onDisk(c.Dir, rel);
    // Copying a file onto itself would empty it; and a failed copy must leave the old submission whole.
    if (!sameFile(file, target)) {
        auto bytes = readFile(file);
        Status st = bytes ? makeDirs(dirName(target)) : Status(std::unexpected(bytes.error()));
        if (st) st = writeFileAtomic(target, *bytes, 0666);
        if (!st) return fail(sfmt(tr("复制源码失败：%v"), st.error()));
    }
    bool found = false;
    for (contestSource& s : c.Cfg.Sources) {
        if (s.Player == player && s.Problem == problem) {
            s.Path = rel;
            found = true;
            break;
        }
    }
    if (!found) c.Cfg.Sources.push_back(contestSource{player, problem, rel});
    ensurePlayer(player);
    persist();
    refreshMeta();
    if (editor) editor->reload();
    return {};
}

Status contestPage::removeSubmission(const std::string& player, const std::string& problem) {
    std::vector<contestSource> kept;
    std::string removed;
    for (contestSource& s : c.Cfg.Sources) {
        if (s.Player == player && s.Problem == problem) removed = s.Path;
        else kept.push_back(std::move(s));
    }
    c.Cfg.Sources = std::move(kept);
    // Never outside the contest folder: neither by ".." nor through a linked player folder. A player
    // folder left empty goes with its last file, so that nothing unseen blocks a later rename to it.
    if (std::string path = insideContest(c.Dir, removed); !path.empty() && unlink(path.c_str()) == 0)
        if (std::string folder = dirName(path); dirName(folder) == realPath(sourceDir(c))) (void)rmdir(folder.c_str());
    bool stillThere = std::any_of(c.Cfg.Sources.begin(), c.Cfg.Sources.end(),
                                  [&](const contestSource& s) { return s.Player == player; });
    if (!stillThere)
        std::erase_if(c.Cfg.Players, [&](const contestPlayer& p) { return p.Name == player; });
    persist();
    refreshMeta();
    if (editor) editor->reload();
    return {};
}

Status contestPage::renamePlayer(const std::string& oldName, const std::string& newName) {
    std::string from = trimSpace(oldName), to = trimSpace(newName);
    if (from.empty() || to.empty() || from == to) return {};
    for (const contestPlayer& p : c.Cfg.Players)
        if (p.Name == to) return fail(sfmt(tr("已经存在选手 %s"), to));
    std::string oldDir = joinPath(sourceDir(c), sanitizeFileName(from));
    std::string newDir = joinPath(sourceDir(c), sanitizeFileName(to));
    // Names that sanitise to one folder keep it: the folder that "exists" is the player's own.
    bool moved = false;
    if (oldDir != newDir && dirExists(oldDir)) {
        // An empty folder of that name holds nothing of anyone's: it makes way (a link or a file does not).
        if (struct stat st; lstat(newDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) (void)rmdir(newDir.c_str());
        if (exists(newDir)) return fail(sfmt(tr("目录 %s 已存在，改名前请先清理"), newDir));
        if (rename(oldDir.c_str(), newDir.c_str()) != 0)
            return fail(sfmt(tr("移动目录失败：%v"), osErrorText("rename", oldDir, errno)));
        moved = true;
    }
    std::vector<contestPlayer> players = c.Cfg.Players;
    std::vector<contestSource> sources = c.Cfg.Sources;
    for (contestPlayer& p : c.Cfg.Players)
        if (p.Name == from) p.Name = to;
    for (contestSource& s : c.Cfg.Sources) {
        if (s.Player != from) continue;
        s.Player = to;
        s.Path = submissionPath(to, s.Problem);
    }
    if (auto st = saveFn ? saveFn(c) : save(c); !st) {
        if (moved) (void)rename(newDir.c_str(), oldDir.c_str());
        c.Cfg.Players = std::move(players);
        c.Cfg.Sources = std::move(sources);
        return fail(sfmt(tr("保存配置失败：%v"), st.error()));
    }
    warns = validateContest(c);
    refreshMeta();
    if (editor) editor->reload();
    return {};
}

std::vector<rosterEntry> rosterEntries(const std::string& contestDir, const std::vector<contestSource>& sources) {
    std::vector<rosterEntry> out;
    out.reserve(sources.size());
    for (const contestSource& s : sources)
        out.push_back(rosterEntry{s.Player, s.Problem, s.Path, !fileExists(joinPath(contestDir, s.Path))});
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
    int selected = -1;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || size_t(index.row()) >= rows.size()) return {};
        const rosterEntry& e = rows[size_t(index.row())];
        if (role == Qt::DisplayRole) return qstr(e.Player);
        if (role == Qt::ToolTipRole) return qstr(e.Path);
        return {};
    }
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
        if (selected || (option.state & QStyle::State_MouseOver)) {
            QColor bg = themeColor(selected ? "selection" : "hover");
            p->setPen(Qt::NoPen);
            p->setBrush(bg);
            p->drawRoundedRect(QRectF(option.rect).adjusted(2, 1, -2, -1), themeSize("selectionRadius"),
                               themeSize("selectionRadius"));
        }
        QFont nameFont = themeFont(themeSize("text"), true);
        QFont infoFont = themeFont(themeSize("helperText"));
        QColor nameColor = e.Missing ? themeColor("error") : selected ? themeColor("primary") : themeColor("foreground");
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


}  // namespace

std::shared_ptr<contestRoster> newContestRoster(contestPage* page) {
    auto r = std::make_shared<contestRoster>();
    r->page = page;
    contestRoster* raw = r.get();
    std::weak_ptr<contestPage> weakPage = page->weak_from_this();
    // Every action finds the roster through its page, which owns it and may be gone.
    auto act = [weakPage](void (contestRoster::*fn)()) {
        return [weakPage, fn] {
            auto p = weakPage.lock();
            if (p && p->roster) (p->roster.get()->*fn)();
        };
    };
    float pad = themeSize("padding");

    QPushButton* add = actionButton(tr("补交源码"), "add", importance::medium, act(&contestRoster::addDialog));
    add->setObjectName("rosterAdd");
    QPushButton* rename = actionButton(tr("选手改名"), "account", importance::medium, act(&contestRoster::renameDialog));
    rename->setObjectName("rosterRename");
    QPushButton* del = deleteButton(tr("删除提交"), act(&contestRoster::removeSelected));
    del->setObjectName("rosterDelete");
    QPushButton* folder = actionButton(tr("打开 source 目录"), "folder-open", importance::medium, [weakPage] {
        auto p = weakPage.lock();
        if (!p || !p->g) return;
        if (auto st = openPath(sourceDir(p->c)); !st) showError(*p->g, st.error());
    });
    folder->setObjectName("rosterFolder");
    auto* buttons = rowOf({add, rename, del, folder}, int(pad * 2));
    buttons->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding));

    QLabel* summary = caption("");
    summary->setObjectName("rosterSummary");
    r->summary = summary;

    auto* top = new QWidget;
    auto* tv = new QVBoxLayout(top);
    tv->setContentsMargins(int(pad * 3), int(pad * 3), int(pad * 3), int(pad));
    tv->setSpacing(int(pad * 2));
    tv->addWidget(buttons);
    tv->addWidget(summary);
    tv->addWidget(separatorLine());

    auto* list = new QListView;
    list->setObjectName("rosterList");
    auto* model = new rosterModel;
    model->setParent(list);
    list->setModel(model);
    list->setItemDelegate(new rosterRowDelegate(model, list));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setMouseTracking(true);
    list->setUniformItemSizes(true);
    r->list = list;
    r->model = model;
    QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, list, [weakPage, list] {
        auto p = weakPage.lock();
        if (!p || !p->roster) return;
        QModelIndexList rows = list->selectionModel()->selectedIndexes();
        p->roster->select(rows.isEmpty() ? -1 : rows.first().row());
    });

    QLabel* preview = hint("");
    preview->setObjectName("rosterPreview");
    preview->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    preview->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    r->preview = preview;
    QScrollArea* previewScroll = vScroll(inset(pad * 3, pad * 2, pad * 3, pad * 2, preview));

    QSplitter* split = fractionSplit(Qt::Horizontal, 0.5, list, previewScroll);

    auto* content = new QWidget;
    content->setObjectName("contestRoster");
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(top);
    v->addWidget(split, 1);
    r->content = content;
    raw->reload();
    return r;
}

void contestRoster::reload() {
    entries = rosterEntries(page->c.Dir, page->c.Cfg.Sources);
    showSummary();
    if (model) model->setRows(entries);
    if (list) list->clearSelection();
    selected = -1;
    if (preview) preview->clear();  // it told of a row that may be gone or renamed
}

void contestRoster::showSummary() {
    std::set<std::string> players;
    int missing = 0;
    for (const rosterEntry& e : entries) {
        players.insert(e.Player);
        if (e.Missing) missing++;
    }
    std::string text = sfmt(tr("%d 位选手 · %d 份提交 · %d 道题"), players.size(), entries.size(),
                            page->c.Cfg.Problems.size());
    if (missing > 0) text += sfmt(tr(" · %d 份源码缺失"), missing);
    if (summary) summary->setText(qstr(text));
}

void contestRoster::select(int index) {
    selected = index >= 0 && size_t(index) < entries.size() ? index : -1;
    if (selected >= 0) {
        // The file as it is now: it may have come or gone since the list was built.
        rosterEntry& e = entries[size_t(selected)];
        bool missing = !fileExists(joinPath(page->c.Dir, e.Path));
        if (missing != e.Missing) {
            e.Missing = missing;
            if (model && size_t(selected) < model->rows.size()) model->rows[size_t(selected)].Missing = missing;
            showSummary();
        }
    }
    if (model) {
        model->selected = selected;
        if (list) list->viewport()->update();
    }
    if (!preview) return;
    if (selected < 0) {
        preview->clear();
        return;
    }
    const rosterEntry& e = entries[size_t(selected)];
    preview->setText(qstr(e.Player + " / " + e.Problem + "\n" + joinPath(page->c.Dir, e.Path) + "\n" +
                          tr(e.Missing ? "源码缺失" : "文件存在")));
}

void contestRoster::addDialog() {
    guiApp* g = page->g;
    if (!g) return;
    if (page->c.Cfg.Problems.empty()) {
        showError(*g, Error{tr("这场比赛没有题目，先在“题目配置”里重新扫描测试点")});
        return;
    }
    QPointer<QComboBox> player = new QComboBox;
    player->setObjectName("rosterPlayer");
    player->setEditable(true);
    for (const contestPlayer& p : page->c.Cfg.Players) player->addItem(qstr(p.Name));
    player->setCurrentIndex(-1);
    player->lineEdit()->setPlaceholderText(trq("选手名"));
    QPointer<QComboBox> problem = new QComboBox;
    problem->setObjectName("rosterProblem");
    for (const contestProblem& p : page->c.Cfg.Problems) problem->addItem(qstr(p.Name));
    problem->setCurrentIndex(0);
    QPointer<QLineEdit> file = new QLineEdit;
    file->setObjectName("rosterSource");
    file->setPlaceholderText(trq("选择 .cpp 源码文件"));
    QToolButton* browse = iconButton("file-text", "", importance::medium, [g, file] {
        auto chooser = newLargeFileOpen(
            [file](Result<std::string> r) {
                if (r && !r->empty() && file) file->setText(qstr(*r));
            },
            g->win);
        chooser->show();
    });
    browse->setObjectName("rosterBrowse");
    QFormLayout* form = sheetForm();
    form->addRow(trq("选手"), player);
    form->addRow(trq("题目"), problem);
    form->addRow(trq("源码"), rowOf({file, browse}, 6));
    std::weak_ptr<contestPage> weakPage = page->weak_from_this();
    showFormDialog(*g, {.Title = tr("补交源码"), .Confirm = tr("添加"), .Dismiss = tr("取消"),
                        .Content = formContent(form, caption(tr("同名源码会被覆盖。"))),
                        .OnConfirm = [weakPage, player, problem, file] {
                       auto p = weakPage.lock();
                       if (!p || !p->roster || !p->g) return;
                       std::string who = player ? trimSpace(player->currentText().toStdString()) : "";
                       std::string what = problem ? problem->currentText().toStdString() : "";
                       std::string path = trimmed(file);
                       if (who.empty() || what.empty() || path.empty()) {
                           showError(*p->g, Error{tr("选手、题目与源码都不能为空")});
                           return;
                       }
                       if (auto st = p->addSubmission(who, what, path); !st) {
                           showError(*p->g, st.error());
                           return;
                       }
                       p->roster->reload();
                       setStatus(p->g, sfmt(tr("已添加 %s / %s"), who, what));
                   }});
}

void contestRoster::renameDialog() {
    guiApp* g = page->g;
    if (!g) return;
    std::set<std::string> names;
    for (const contestPlayer& p : page->c.Cfg.Players) names.insert(p.Name);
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
    std::weak_ptr<contestPage> weakPage = page->weak_from_this();
    showFormDialog(*g, {.Title = tr("选手改名"), .Confirm = tr("改名"), .Dismiss = tr("取消"),
                        .Content = formContent(form), .OnConfirm = [weakPage, current, fresh] {
        auto p = weakPage.lock();
        if (!p || !p->roster || !p->g) return;
        std::string from = current ? current->currentText().toStdString() : "";
        std::string to = trimmed(fresh);
        if (to.empty()) {
            showError(*p->g, Error{tr("新名字不能为空")});
            return;
        }
        if (auto st = p->renamePlayer(from, to); !st) {
            showError(*p->g, st.error());
            return;
        }
        p->roster->reload();
        setStatus(p->g, sfmt("%s → %s", from, to));
    }});
}

void contestRoster::removeSelected() {
    guiApp* g = page->g;
    if (!g) return;
    if (selected < 0 || size_t(selected) >= entries.size()) {
        showError(*g, Error{tr("先在上面选中一行")});
        return;
    }
    std::string player = entries[size_t(selected)].Player, problem = entries[size_t(selected)].Problem;
    std::weak_ptr<contestPage> weakPage = page->weak_from_this();
    showConfirm(*g, tr("删除提交"), sfmt(tr("将从比赛中移除 %s / %s（连同源码文件）。"), player, problem), "",
                [weakPage, player, problem](bool ok) {
                    auto p = weakPage.lock();
                    if (!ok || !p || !p->roster) return;
                    if (auto st = p->removeSubmission(player, problem); !st) {
                        showError(*p->g, st.error());
                        return;
                    }
                    p->roster->reload();
                    setStatus(p->g, sfmt(tr("已删除 %s / %s"), player, problem));
                });
}

}  // namespace mrw
