// The board's problem details (header, statement, subtask and test matrices over the players) and the
// point dialog of one player's submission.
#include <QDialog>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>
#include <unordered_map>

#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/text.hpp"
#include "gui/contests/board.hpp"
#include "gui/contests/contest_document.hpp"
#include "gui/contests/forms.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/markdown_math.hpp"
#include "gui/kit/scroll.hpp"
#include "gui/kit/statement_resources.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"

namespace mrw {

namespace {

// A matrix grid: the leading columns, then one 78-wide column per player of the board's rows, the
// header centred. The players' titles and the cells are worked out as they are painted.
cellGrid* newMatrix(std::vector<int> leading, const std::vector<std::string>& titles,
                    const std::shared_ptr<const boardData>& data) {
    size_t lead = leading.size();
    std::vector<int> widths = std::move(leading);
    widths.insert(widths.end(), data->rows.size(), 78);
    auto* grid = new cellGrid(widths);
    for (const std::string& t : titles) grid->header.push_back(qstr(t));
    grid->headerOf = [data, lead](size_t col) {
        return col >= lead && col - lead < data->rows.size() ? qstr(data->rows[col - lead].Player) : QString();
    };
    return grid;
}

// The last entry of outcomes whose key is key; null for none.
template <class T, class K>
const T* lastOf(const std::vector<T>& outcomes, K key, const std::string& wanted) {
    for (auto it = outcomes.rbegin(); it != outcomes.rend(); ++it)
        if ((*it).*key == wanted) return &*it;
    return nullptr;
}

// A player's result for the detail's problem, by the player's row; null for none.
using resultOfRow = std::function<const problemResult*(size_t row)>;

// The subtasks over the players: each subtask's mode and score, then what each player was awarded.
cellGrid* subtaskMatrix(const contestProblem& problem, const std::shared_ptr<const boardData>& data,
                        const resultOfRow& resultFor) {
    cellGrid* grid = newMatrix({150, 84, 56}, {tr("子任务"), tr("判定"), tr("分值")}, data);
    grid->setObjectName("subtaskMatrix");
    struct row {
        QString name, mode, score;
        std::string key;
        double full;
    };
    std::vector<row> rows;
    for (const contestSubtask& s : problem.Subtasks)
        rows.push_back({qstr(s.Name), qstr(subtaskModeLabel(s.Mode)), qstr(fmtScore(s.Score)), s.Name, s.Score});
    grid->sourceRows = rows.size();
    grid->cellOf = [rows = std::move(rows), resultFor](uint32_t j, size_t col) -> cellGrid::shownCell {
        const row& s = rows[j];
        if (col == 0) return {s.name, cellTone::text};
        if (col == 1) return {s.mode, cellTone::text};
        if (col == 2) return {s.score, cellTone::text};
        // The last outcome of a subtask's name gives its awarded score.
        double awarded = 0;
        if (const problemResult* r = resultFor(col - 3))
            if (const subtaskOutcome* o = lastOf(r->Subtasks, &subtaskOutcome::Name, s.key)) awarded = o->Awarded;
        return {qstr(fmtScore(awarded)), toneOfScore(scoreToneAgainst(awarded, s.full))};
    };
    grid->showAllRows();
    grid->refresh();
    return grid;
}

// The tests over the players: each test's score, then each player's verdict.
cellGrid* testMatrix(const contestProblem& problem, const std::shared_ptr<const boardData>& data,
                     const resultOfRow& resultFor) {
    cellGrid* grid = newMatrix({120, 56}, {tr("测试点"), tr("分值")}, data);
    grid->setObjectName("testMatrix");
    struct row {
        QString id, score;
        std::string key;
    };
    std::vector<row> rows;
    for (const testPoint& t : problem.Tests) rows.push_back({qstr(t.ID), qstr(fmtScore(t.Score)), t.ID});
    grid->sourceRows = rows.size();
    grid->cellOf = [rows = std::move(rows), resultFor](uint32_t j, size_t col) -> cellGrid::shownCell {
        const row& t = rows[j];
        if (col == 0) return {t.id, cellTone::text};
        if (col == 1) return {t.score, cellTone::text};
        const problemResult* r = resultFor(col - 2);
        if (!r) return {QStringLiteral("—"), cellTone::text};
        if (!r->CompileOK) return {QStringLiteral("CE"), toneOfVerdict("CE")};
        // The last outcome of an id is the one shown.
        if (const testOutcome* o = lastOf(r->Tests, &testOutcome::ID, t.key))
            return {qstr(o->Verdict), toneOfVerdict(o->Verdict)};
        return {QStringLiteral("—"), cellTone::text};
    };
    grid->showAllRows();
    grid->refresh();
    return grid;
}

}  // namespace

QWidget* contestBoard::problemDetail(const std::shared_ptr<const boardData>& data, size_t column,
                                     const contestProblem& problem, const std::function<void(QWidget*)>& cap) {
    const contest& c = doc->c;
    float pad = themeSize("padding");
    auto* w = new QWidget;
    w->setObjectName("problemDetail");
    w->setProperty("problem", qstr(problem.Name));
    QVBoxLayout* v = mrw::column(w, int(pad), {});

    double full = fullScoreOf(c, problem.Name);
    QLabel* head = strong(sfmt(tr("%s  满分 %s 分 · %d 个测试点"), problem.Name, fmtScore(full), problem.Tests.size()));
    head->setObjectName("problemHead");
    v->addWidget(inset(pad, pad, pad, pad, head));

    if (!trimSpace(problem.Statement).empty()) {
        auto* md = new fittedMathBrowser("problemStatement");
        setStatementFolder(md, c.Dir);
        renderMarkdown(md, problem.Statement);
        QWidget* box = inset(pad, pad, pad, pad, md);
        if (cap) cap(box);
        v->addWidget(box);
        v->addWidget(separatorLine());
    }

    // A player's result for this problem, from the result the board shows while its tab is open.
    std::weak_ptr<contestBoard> weak = weak_from_this();
    auto resultFor = [weak, data, column](size_t player) -> const problemResult* {
        auto p = weak.lock();
        return p ? data->resultAt(p->doc->res, player, column) : nullptr;
    };

    if (!problem.Subtasks.empty())
        v->addWidget(inset(pad, pad, pad, pad, subtaskMatrix(problem, data, resultFor)));
    if (!problem.Tests.empty())
        v->addWidget(inset(pad, pad, pad, pad, testMatrix(problem, data, resultFor)));
    return w;
}

std::vector<QWidget*> pointRows(const std::vector<testOutcome>& tests, const std::string& indent) {
    std::vector<QWidget*> out;
    if (tests.empty()) {
        out.push_back(caption(indent + tr("（没有测试点记录）")));
        return out;
    }
    std::string word = tr("测试点");
    for (const testOutcome& t : tests) {
        out.push_back(monoLabel(sfmt("%s%s · %s · %dms · %.1fMB", indent, word + " " + t.ID, t.Verdict, t.TimeMS, t.MemMB)));
        if (!t.Message.empty()) out.push_back(breakingCaption(indent + "  " + shorten(t.Message, 120)));
    }
    return out;
}

void contestBoard::showPointDetail(const std::string& player, const std::string& problem) {
    if (!g) return;
    const problemResult* r = resultOf(doc->res, player, problem);
    if (!r) {
        showInfo(g, tr("评测明细"), tr("该选手此题没有评测记录。"));
        return;
    }
    float pad = themeSize("padding");
    auto* box = new QWidget;
    box->setObjectName("pointDetail");
    QVBoxLayout* v = column(box, int(pad), {});
    QLabel* score = strong(sfmt(tr("得分 %s / %s"), fmtScore(r->Score), fmtScore(fullScoreOf(doc->c, problem))));
    score->setObjectName("pointScore");
    v->addWidget(inset(pad, pad, pad, pad, score));

    QWidget* shown = nullptr;
    if (r->CompileOK) {
        auto add = [v](const std::vector<QWidget*>& lines) {
            for (QWidget* l : lines) v->addWidget(l);
        };
        if (!r->Subtasks.empty()) {
            for (const subtaskOutcome& s : r->Subtasks) {
                v->addWidget(strong(sfmt(tr("子任务 %s · %s / %s 分 · %s"), s.Name, fmtScore(s.Awarded), fmtScore(s.Score),
                                         s.Passed ? tr("通过") : tr("未通过"))));
                add(pointRows(s.Tests, "  "));
            }
        } else {
            add(pointRows(r->Tests, ""));
        }
        v->addStretch(1);
        QScrollArea* scroll = scrollWithWheel(box);
        scroll->setMinimumSize(520, 380);
        shown = scroll;
    } else {
        // A log can be large: it goes in the plain viewer, which scrolls itself.
        v->addWidget(inset(pad, pad, pad, pad, caption(tr("编译失败："))));
        plainViewer* log = newPlainViewer(true);
        log->setObjectName("pointCompileLog");
        log->setLineWrapMode(QPlainTextEdit::NoWrap);
        log->setText(trimSpace(r->CompileLog));
        v->addWidget(log, 1);
        box->setMinimumSize(520, 380);
        shown = box;
    }
    if (QDialog* d = showCustomDialog(*g, tr("评测明细"), tr("关闭"), shown)) {
        d->setObjectName("pointDialog");
        d->resize(560, 430);
    }
}

}  // namespace mrw
