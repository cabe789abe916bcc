/*
 * Lists the rounds found in a project's .stress folder, previews the chosen one, and saves it as a
 * sample or deletes it. counterexampleManager builds the widgets and hands them to a
 * counterexampleList parented to the dialog, so the state, its timer and its connections end with
 * the dialog. A row change goes to choose, which records the round by name; saveChosen and
 * deleteChosen then work from that name. refresh compares a new listing with the last one and
 * rebuilds the rows when they differ.
 */
#include "gui/projects/counterexamples.hpp"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"
#include "gui/projects/project_tab.hpp"
#include "gui/projects/stress.hpp"
#include "projects/sample.hpp"

namespace mrw {

namespace {

constexpr size_t previewCut = 4000;
constexpr int refreshMs = 1000;

// One section of the preview, the file read only as far as the cut needs.
std::string previewSection(const std::string& path, const char* heading) {
    // One byte more than the cut is read so that clip can tell a file of exactly 4000 bytes from a
    // longer one. A file that can't be read gives an empty section, heading included.
    auto text = readFileHead(path, previewCut + 1);
    return text ? sfmt(tr(heading), clip(*text, previewCut)) : "";
}

}  // namespace

// folder is computed from the member p, which is declared before it and so already initialised;
// proj has been moved from by then. owner stays empty here, so saveChosen has no samples page to
// relist.
counterexampleList::counterexampleList(guiApp& app, project proj, QObject* parent)
    : QObject(parent), g(&app), p(std::move(proj)), folder(stressDir(p)) {}

counterexampleList::counterexampleList(projectPage& pg, QObject* parent)
    : counterexampleList(*pg.g, pg.p, parent) {
    // Held weakly so that the dialog does not keep a closed tab alive; saveChosen locks it before
    // use.
    owner = pg.weak_from_this();
}

void counterexampleList::refresh() {
    std::vector<std::string> now = stressRounds(folder);
    if (now == rounds || !list) return;
    rounds = std::move(now);
    // Refilling the list would emit currentRowChanged. Blocked, neither that nor setCurrentRow
    // below reaches choose, so the files are not read again and the preview stays as it is.
    QSignalBlocker block(list);
    list->clear();
    // Qualified because plain tr inside a QObject subclass would find QObject::tr.
    for (const std::string& r : rounds) list->addItem(qstr(sfmt(mrw::tr("第 %s 轮"), r)));
    // Found by name, since the row can shift: the round at row 2 is at row 1 once an earlier one
    // is gone.
    auto it = std::find(rounds.begin(), rounds.end(), chosen);
    if (!chosen.empty() && it != rounds.end()) list->setCurrentRow(static_cast<int>(it - rounds.begin()));
}

void counterexampleList::choose(int row) {
    // Row -1 is what the list reports when it has no current item; chosen and the preview then
    // stay.
    if (row < 0 || row >= static_cast<int>(rounds.size())) return;
    chosen = rounds[size_t(row)];
    std::string base = joinPath(folder, chosen);
    if (preview)
        preview->setText(previewSection(base + ".in", "输入：\n%s\n") + previewSection(base + ".ans", "期望输出：\n%s\n") +
                         previewSection(base + ".out", "实际输出：\n%s\n"));
    if (saveBtn) saveBtn->setEnabled(true);
    if (deleteBtn) deleteBtn->setEnabled(true);
}

void counterexampleList::saveChosen() {
    if (chosen.empty()) return;
    std::string base = joinPath(folder, chosen);
    if (!fileExists(base + ".in")) return;
    std::string input = readFile(base + ".in").value_or("");
    std::string expected = readFile(base + ".ans").value_or("");
    std::string id = freeSampleID(p);
    if (auto st = writeSample(p, id, input, expected); !st) {
        showError(*g, st);
        return;
    }
    if (auto page = owner.lock(); page && page->alive() && page->samples) page->samples->relist();
    setStatus(*g, sfmt(mrw::tr("已把第 %s 轮反例存为样例 #%s"), chosen, id));
}

void counterexampleList::deleteChosen() {
    if (chosen.empty()) return;
    std::string round = chosen;
    // The answer comes through a callback, when the manager may have closed or another row may be
    // chosen. self detects the first, and the copied round keeps the deletion to the round named
    // in the question.
    QPointer<counterexampleList> self(this);
    showConfirm(*g, mrw::tr("删除反例"), sfmt(mrw::tr("将删除第 %s 轮的 .in/.ans/.out 文件，确定吗？"), round), "",
                [self, round](bool yes) {
                    if (!yes || !self) return;
                    std::string base = joinPath(self->folder, round);
                    Status failed;
                    // failed starts as success and takes the first failure; the loop goes on after
                    // it, so the remaining files are still tried.
                    for (const char* ext : {".in", ".ans", ".out"})
                        if (auto st = removeFileIfExists(base + ext); !st && failed) failed = st;
                    // The choice is dropped even when a removal failed; refresh then lists what
                    // the folder still holds.
                    self->chosen.clear();
                    if (self->preview) self->preview->setText("");
                    if (self->saveBtn) self->saveBtn->setEnabled(false);
                    if (self->deleteBtn) self->deleteBtn->setEnabled(false);
                    self->refresh();
                    if (!failed) {
                        showError(*self->g, Error{sfmt(mrw::tr("删除失败: %v"), failed.error())});
                        return;
                    }
                    setStatus(*self->g, sfmt(mrw::tr("已删除第 %s 轮反例"), round));
                });
}

void counterexampleManager(projectPage& pg) {
    guiApp& g = *pg.g;
    std::string folder = stressDir(pg.p);
    float pad = themeSize("innerPadding") * 2;
    // An empty folder gets a dialog without list or timer, so rounds added meanwhile appear when
    // it is opened again.
    if (stressRounds(folder).empty()) {
        auto* content = new QWidget;
        auto* v = new QVBoxLayout(content);
        v->addWidget(inset(pad, pad, pad, pad, caption(tr("还没有反例。"))));
        v->addStretch(1);
        QDialog* d = showCustomDialog(g, tr("管理反例"), tr("关闭"), content);
        if (!d) return;
        d->setObjectName("counterexampleManager");
        d->resize(680, 460);
        return;
    }
    auto* list = new QListWidget;
    list->setObjectName("counterexampleRounds");
    list->setUniformItemSizes(true);
    plainViewer* preview = newPlainViewer(true);
    preview->setObjectName("counterexamplePreview");
    QPushButton* save = actionButton(tr("存为样例"), "add", importance::medium, {});
    QPushButton* del = actionButton(tr("删除本轮"), "delete", importance::medium, {});
    save->setObjectName("counterexampleSave");
    del->setObjectName("counterexampleDelete");
    auto* right = new QWidget;
    column(right, styleSpacing, {{preview, 1}, separatorLine(), row(nullptr, styleSpacing, {save, del, stretch()})})
        ->setContentsMargins(int(pad), int(pad), int(pad), int(pad));
    QWidget* content = fractionSplit(Qt::Horizontal, 0.22, list, right);

    QDialog* d = showCustomDialog(g, tr("管理反例（.stress）"), tr("关闭"), content);
    if (!d) return;
    d->setObjectName("counterexampleManager");
    d->resize(680, 460);
    auto* state = new counterexampleList(pg, d);
    state->setObjectName("counterexampleList");
    state->list = list;
    state->preview = preview;
    state->saveBtn = save;
    state->deleteBtn = del;
    state->refresh();
    QObject::connect(list, &QListWidget::currentRowChanged, state, [state](int row) { state->choose(row); });
    QObject::connect(save, &QPushButton::clicked, state, [state] { state->saveChosen(); });
    QObject::connect(del, &QPushButton::clicked, state, [state] { state->deleteChosen(); });
    // A run may add rounds while the dialog is open.
    auto* timer = new QTimer(state);
    timer->setInterval(refreshMs);
    QObject::connect(timer, &QTimer::timeout, state, [state] { state->refresh(); });
    timer->start();
    // Focus on the list would choose its first round by itself; nothing is chosen until the user does.
    if (auto* dismiss = d->findChild<QPushButton*>("dialogDismiss")) dismiss->setFocus();
}

}  // namespace mrw
