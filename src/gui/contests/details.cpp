// The board's problem details (header, statement, subtask and test matrices over the players) and the
// point dialog of one player's submission.
#include <QDialog>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <unordered_map>

#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/text.hpp"
#include "gui/contests/board.hpp"
#include "gui/contests/contest_page.hpp"
#include "gui/contests/forms.hpp"
#include "gui/kit/gui.hpp"
#include "gui/kit/markdown_math.hpp"
#include "gui/kit/scroll.hpp"
#include "gui/kit/statement_resources.hpp"
#include "gui/kit/theme.hpp"
#include "gui/kit/widgets.hpp"

namespace mrw {

namespace {

// Stores each distinct text of a grid once.
class interner {
public:
    explicit interner(cellGrid* g) : grid(g) {}
    uint32_t operator()(const std::string& s) {
        auto [it, fresh] = ids.try_emplace(s, 0);
        if (fresh) {
            grid->texts.push_back(qstr(s));
            it->second = uint32_t(grid->texts.size() - 1);
        }
        return it->second;
    }

private:
    cellGrid* grid;
    std::unordered_map<std::string, uint32_t> ids;
};

// A matrix grid: the leading columns, then one 78-wide column per player, the header centred.
cellGrid* newMatrix(std::vector<int> leading, const std::vector<std::string>& titles,
                    const std::vector<rankRow>& players) {
    std::vector<int> widths = std::move(leading);
    widths.insert(widths.end(), players.size(), 78);
    auto* grid = new cellGrid(widths);
    for (const std::string& t : titles) grid->header.push_back(qstr(t));
    for (const rankRow& r : players) grid->header.push_back(qstr(r.Player));
    return grid;
}

}  // namespace

QWidget* contestPage::problemDetail(const std::vector<rankRow>& rows, const contestProblem& problem,
                                    const resultIndex& ix, const std::function<void(QWidget*)>& cap) {
    float pad = themeSize("padding");
    QWidget* w = columnOf({}, int(pad));
    w->setObjectName("problemDetail");
    w->setProperty("problem", qstr(problem.Name));
    auto* v = static_cast<QBoxLayout*>(w->layout());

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

    // The players' results for this problem, looked up once.
    std::vector<const problemResult*> results;
    results.reserve(rows.size());
    for (const rankRow& r : rows) results.push_back(resultOf(ix, r.Player, problem.Name));

    if (!problem.Subtasks.empty()) {
        cellGrid* grid = newMatrix({150, 84, 56}, {tr("子任务"), tr("判定"), tr("分值")}, rows);
        grid->setObjectName("subtaskMatrix");
        interner text(grid);
        size_t cols = grid->widths.size(), n = problem.Subtasks.size();
        grid->cells.assign(n * cols, cellGrid::cell{});
        std::unordered_map<std::string, std::vector<size_t>> byName;
        for (size_t j = 0; j < n; ++j) {
            const contestSubtask& s = problem.Subtasks[j];
            byName[s.Name].push_back(j);
            grid->cells[j * cols + 0] = {text(s.Name), cellTone::text};
            grid->cells[j * cols + 1] = {text(subtaskModeLabel(s.Mode)), cellTone::text};
            grid->cells[j * cols + 2] = {text(fmtScore(s.Score)), cellTone::text};
        }
        std::vector<double> awarded(n);
        for (size_t k = 0; k < results.size(); ++k) {
            std::fill(awarded.begin(), awarded.end(), 0.0);
            // The last outcome of a subtask's name gives its awarded score.
            if (const problemResult* r = results[k])
                for (const subtaskOutcome& o : r->Subtasks)
                    if (auto it = byName.find(o.Name); it != byName.end())
                        for (size_t j : it->second) awarded[j] = o.Awarded;
            for (size_t j = 0; j < n; ++j)
                grid->cells[j * cols + 3 + k] = {text(fmtScore(awarded[j])),
                                                 toneOfScore(scoreToneAgainst(awarded[j], problem.Subtasks[j].Score))};
        }
        grid->showAllRows();
        grid->refresh();
        v->addWidget(inset(pad, pad, pad, pad, grid));
    }

    if (!problem.Tests.empty()) {
        cellGrid* grid = newMatrix({120, 56}, {tr("测试点"), tr("分值")}, rows);
        grid->setObjectName("testMatrix");
        interner text(grid);
        size_t cols = grid->widths.size(), n = problem.Tests.size();
        grid->cells.assign(n * cols, cellGrid::cell{});
        std::unordered_map<std::string, std::vector<size_t>> byID;
        for (size_t j = 0; j < n; ++j) {
            const testPoint& t = problem.Tests[j];
            byID[t.ID].push_back(j);
            grid->cells[j * cols + 0] = {text(t.ID), cellTone::text};
            grid->cells[j * cols + 1] = {text(fmtScore(t.Score)), cellTone::text};
        }
        const cellGrid::cell none{text("—"), cellTone::text}, ce{text("CE"), toneOfVerdict("CE")};
        for (size_t k = 0; k < results.size(); ++k) {
            const problemResult* r = results[k];
            cellGrid::cell fill = r && !r->CompileOK ? ce : none;
            for (size_t j = 0; j < n; ++j) grid->cells[j * cols + 2 + k] = fill;
            if (!r || !r->CompileOK) continue;
            // Outcomes in order, so the last one of an id is the one shown.
            for (const testOutcome& o : r->Tests)
                if (auto it = byID.find(o.ID); it != byID.end())
                    for (size_t j : it->second) grid->cells[j * cols + 2 + k] = {text(o.Verdict), toneOfVerdict(o.Verdict)};
        }
        grid->showAllRows();
        grid->refresh();
        v->addWidget(inset(pad, pad, pad, pad, grid));
    }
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

void contestPage::showPointDetail(const std::string& player, const std::string& problem) {
    if (!g) return;
    const problemResult* r = resultOf(res, player, problem);
    if (!r) {
        showInfo(g, tr("评测明细"), tr("该选手此题没有评测记录。"));
        return;
    }
    float pad = themeSize("padding");
    QWidget* box = columnOf({}, int(pad));
    box->setObjectName("pointDetail");
    auto* v = static_cast<QBoxLayout*>(box->layout());
    QLabel* score = strong(sfmt(tr("得分 %s / %s"), fmtScore(r->Score), fmtScore(fullScoreOf(c, problem))));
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
