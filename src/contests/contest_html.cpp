/*
 * Turns a contest's standings and the compact form of its results into HTML text, pushed through a
 * buffering writer to a sink. The export calls open an atomic file write and hand its sink to
 * writeContestHTML, which prints the head, the charts and the board, then the detail tables
 * problem by problem. The board loop also gathers the players' column heads, and the detail tables
 * look up results in the same row order, so heads and cells line up; the board must therefore come
 * first. Players, problems, subtasks and tests are matched by their number in one name index, not
 * by text.
 */
#include "contests/contest_html.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/html.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"

namespace mrw {

namespace {

// The build fixes the version text (MRW_VERSION) for the whole core; the engines do not reach up
// into the command line for it.
const char* const reportVersion = MRW_VERSION;

// Copied into the page as it stands, not through sfmt, so its percent signs are written once. The
// vc- rules are reached through the lower-cased verdict, "WA" giving vc-wa; a verdict without a
// rule here keeps the plain text colour.
const char* const styleSheet = R"css(:root{--text:#1f2328;--muted:#656d76;--line:#d0d7de;--bg:#fff;--panel:#f6f8fa;--full:#1a7f37;--zero:#cf222e;--part:#9a6700;--accent:#0969da}
*{box-sizing:border-box}
body{margin:0;background:var(--bg);color:var(--text);font-size:15px;line-height:1.5;font-family:system-ui,"Segoe UI","Noto Sans SC","Microsoft YaHei",sans-serif}
.wrap{max-width:1100px;margin:0 auto;padding:32px 20px 60px}
h1{font-size:26px;margin:0 0 4px}
h2{font-size:20px;margin:36px 0 12px;padding-bottom:6px;border-bottom:1px solid var(--line)}
h3{font-size:16px;margin:24px 0 8px}
.meta,.muted,.foot{color:var(--muted);font-size:13px}
.foot{text-align:center;margin-top:40px}
table{width:100%;border-collapse:collapse;font-variant-numeric:tabular-nums;border:1px solid var(--line);border-radius:8px}
th,td{padding:8px 10px;text-align:center;border-bottom:1px solid var(--line)}
tr:last-child td{border-bottom:none}
th{background:var(--panel);font-size:13px;font-weight:600;color:var(--muted)}
tbody tr:hover{background:var(--panel)}
th.name,td.name{text-align:left;font-weight:600}
th.prob{font-family:ui-monospace,"Cascadia Mono",Consolas,monospace}
td.total{font-weight:700}
td.full{color:var(--full);font-weight:600}
td.zero{color:var(--zero)}
td.part{color:var(--part)}
tr.top1 td.rank{color:#bf8700;font-weight:700}
tr.top2 td.rank{color:#6e7781;font-weight:700}
tr.top3 td.rank{color:#a1571a;font-weight:700}
table.sub{font-size:13px;margin:6px 0 18px}
table.compact th,table.compact td{padding:5px 6px}
.vc-ac{color:var(--full);font-weight:600}
.vc-wa{color:var(--zero)}
.vc-ce{color:#8250df;font-weight:600}
.vc-tle,.vc-mle,.vc-re{color:var(--zero);font-weight:600}
.vc-missing{color:var(--muted)}
.vc-none{color:#d0d7de}
.chart{margin:8px 0 4px}
.crow{display:flex;align-items:center;gap:10px;margin:6px 0}
.clabel{width:64px;text-align:center;font-weight:600}
.cbar{flex:1;height:14px;background:var(--panel);border-radius:7px;overflow:hidden}
.cfill{display:block;height:100%;background:var(--accent);border-radius:7px}
.cval{width:120px;text-align:right;color:var(--muted);font-size:13px}
.hist{display:flex;align-items:flex-end;gap:6px;height:150px;border-bottom:1px solid var(--line)}
.hbar{flex:1;height:100%;display:flex;flex-direction:column;justify-content:flex-end;align-items:center}
.hnum{font-size:12px;color:var(--muted)}
.hfill{width:100%;min-height:2px;background:var(--accent);border-radius:4px 4px 0 0}
.hfill.hi{background:var(--full)}
.hfill.lo{background:var(--zero)}
.hfill.empty{visibility:hidden;min-height:0}
.hlab{display:flex;gap:6px;margin-top:4px}
.hlab span{flex:1;text-align:center;font-size:12px;color:var(--muted)}
@media print{body{font-size:12px}.wrap{max-width:none;padding:0}tr{break-inside:avoid;page-break-inside:avoid}}
)css";

// The page's text in blocks: what is written collects in a buffer handed on whenever it grows past
// a block, so a page of any size never lies whole in memory.
class pageWriter {
public:
    // The sink is kept by reference and must outlive the writer. The spare 4096 bytes let a small
    // piece overshoot the block without making the buffer grow.
    explicit pageWriter(const std::function<void(std::string_view)>& sink) : sink_(sink) { buf_.reserve(block + 4096); }
    // Hands on the last, partly filled block; without it the end of the page would be lost.
    ~pageWriter() { flush(); }
    // The text is copied into the buffer, so a temporary string may be passed. A piece is not
    // split: a block can exceed the limit by the length of its last piece.
    pageWriter& operator<<(std::string_view text) {
        buf_.append(text);
        if (buf_.size() >= block) flush();
        return *this;
    }
    // The sink sees the buffer itself, which is cleared right after the call, so it has to use or
    // copy the bytes before returning. An empty buffer makes no call.
    void flush() {
        if (buf_.empty()) return;
        sink_(buf_);
        buf_.clear();
    }

private:
    // 262144 bytes, compared with the buffer's size after each append.
    static constexpr size_t block = size_t{1} << 18;
    const std::function<void(std::string_view)>& sink_;
    std::string buf_;
};

// The detail tables of one problem: per standings row its first result, and the cells that repeat.
class problemTables {
public:
    // Resolves the problem and the standings rows to result pointers once, so both tables can walk
    // the columns by index. A row gets null when its player or the problem has no number in the
    // name index, or when the pair has no result. The pointers lead into r.Results, so r must stay
    // unchanged while the tables are in use.
    problemTables(const compactResult& r, const compactNames& names, const std::vector<int64_t>& rowPlayers,
                  const std::unordered_map<uint64_t, uint32_t>& firstResult, const std::string& problem)
        : r_(r), names_(names) {
        int64_t pid = names.find(problem);
        results_.reserve(rowPlayers.size());
        for (int64_t player : rowPlayers) {
            const compactResult::entry* e = nullptr;
            if (player >= 0 && pid >= 0) {
                auto it = firstResult.find(pairKey(static_cast<uint32_t>(player), static_cast<uint32_t>(pid)));
                if (it != firstResult.end()) e = &r.Results[it->second];
            }
            results_.push_back(e);
        }
    }
    // The player fills the high 32 bits and the problem the low 32, so two different pairs cannot
    // share a key: player 2 with problem 5 gives 2 * 4294967296 + 5 = 8589934597. The player is
    // widened before the shift, which would otherwise push its bits out.
    static uint64_t pairKey(uint32_t player, uint32_t problem) { return uint64_t{player} << 32 | problem; }

    // One table row per subtask and one cell per standings row. A player without a result, or
    // without an outcome of that name, still gets a cell, with score 0.
    void subtaskRows(pageWriter& out, const contestProblem& p) const {
        for (const auto& s : p.Subtasks) {
            out << sfmt("<tr><td>%s</td><td>%s</td><td>%.0f</td>", htmlEscape(s.Name), htmlEscape(subtaskModeLabel(s.Mode)),
                        s.Score);
            int64_t sid = names_.find(s.Name);
            for (const compactResult::entry* e : results_) {
                double score = 0;
                // The last outcome of that name counts.
                for (uint32_t k = e && sid >= 0 ? e->AwardCount : 0; k > 0; k--) {
                    const auto& a = r_.Awards[e->FirstAward + k - 1];
                    if (a.Name == static_cast<uint32_t>(sid)) {
                        score = a.Awarded;
                        break;
                    }
                }
                // The 1e-9 margin absorbs rounding in summed scores. For a subtask worth 30, an
                // award of 30 is full, 12.5 is part and 0 is zero. A subtask worth 0 fails the
                // first test, so an award of 0 there counts as zero, not full.
                const char* cls = (s.Score > 0 && score >= s.Score - 1e-9) ? "full" : score <= 1e-9 ? "zero" : "part";
                out << "<td class=\"" << cls << "\">" << fmtScore(score) << "</td>";
            }
            out << "</tr>\n";
        }
    }

    // Outcomes are stored by player but the table is printed by test, so the verdicts are first
    // laid out in a grid and then read across it. Not const, because verdictCell adds to its
    // cache.
    void testRows(pageWriter& out, const contestProblem& p) {
        // Each test point's place among the problem's ids (the first of a repeated id), and per row the
        // verdict of the last outcome of each id.
        const size_t tests = p.Tests.size();
        std::unordered_map<uint32_t, size_t> placeOf;
        std::vector<size_t> place(tests);
        for (size_t t = 0; t < tests; t++) {
            int64_t id = names_.find(p.Tests[t].ID);
            // SIZE_MAX marks a test whose id is not in the name index, so no outcome can carry it.
            // Ids a, b, a give the places 0, 1, 0: the third test shows the same verdict as the
            // first.
            place[t] = id < 0 ? SIZE_MAX : placeOf.try_emplace(static_cast<uint32_t>(id), t).first->second;
        }
        const uint32_t none = UINT32_MAX;
        // A flat grid of standings rows by tests. With 3 tests, row 2 and place 1 meet at 2 * 3 +
        // 1 = 7.
        std::vector<uint32_t> verdicts(results_.size() * tests, none);
        // Outcomes come with the same ids at the same places result after result: the place found for
        // an id at one position is tried first at that position.
        const size_t unknown = SIZE_MAX - 1;
        std::vector<std::pair<uint32_t, size_t>> seenAt;  // per position: an id and its place (or SIZE_MAX)
        for (size_t row = 0; row < results_.size(); row++) {
            const compactResult::entry* e = results_[row];
            // A failed compilation leaves its grid row untouched; the printing loop shows CE there
            // before it looks at the grid.
            if (!e || !e->CompileOK) continue;
            // Positions added here start as unknown, which differs from SIZE_MAX: unknown means
            // not looked up yet, SIZE_MAX means looked up and not among this problem's tests. The
            // list only grows, so what shorter results found is kept.
            if (seenAt.size() < e->TestCount) seenAt.resize(e->TestCount, {0, unknown});
            for (uint32_t k = 0; k < e->TestCount; k++) {
                const auto& o = r_.Tests[e->FirstTest + k];
                auto& seen = seenAt[k];
                if (seen.second == unknown || seen.first != o.ID) {
                    auto it = placeOf.find(o.ID);
                    seen = {o.ID, it == placeOf.end() ? SIZE_MAX : it->second};
                }
                // A later outcome with the same id overwrites the earlier one, which makes the
                // last one count.
                if (seen.second != SIZE_MAX) verdicts[row * tests + seen.second] = o.Verdict;
            }
        }
        // A player's CE cell is the same in every test row, so it is built once, with the text
        // numbered by CETitle as its tooltip.
        std::vector<std::string> ceCells(results_.size());
        for (size_t row = 0; row < results_.size(); row++)
            if (results_[row] && !results_[row]->CompileOK) ceCells[row] = cell("CE", r_.Names[results_[row]->CETitle]);
        for (size_t t = 0; t < tests; t++) {
            out << sfmt("<tr><td>%s</td><td>%.0f</td>", htmlEscape(p.Tests[t].ID), p.Tests[t].Score);
            for (size_t row = 0; row < results_.size(); row++) {
                const compactResult::entry* e = results_[row];
                if (!e) out << noneCell;
                else if (!e->CompileOK) out << ceCells[row];
                else if (place[t] == SIZE_MAX || verdicts[row * tests + place[t]] == none) out << noneCell;
                else out << verdictCell(verdicts[row * tests + place[t]]);
            }
            out << "</tr>\n";
        }
    }

private:
    static constexpr std::string_view noneCell = "<td class=\"vc-none\">\u2014</td>";
    // The class is escaped too: a verdict is text read from a file.
    static std::string cell(const std::string& verdict, const std::string& title) {
        // "WA" becomes class vc-wa with the text WA. The verdict is lower-cased for the class name
        // alone.
        return "<td class=\"vc-" + htmlEscape(asciiLower(verdict)) + "\" title=\"" + htmlEscape(title) + "\">" +
               htmlEscape(verdict) + "</td>";
    }
    // Few verdicts fill a table: looked up among those made so far, most recent first.
    const std::string& verdictCell(uint32_t verdict) {
        // The size check comes first because lastVerdict_ is 0 while the cache is still empty.
        if (lastVerdict_ < verdictCells_.size() && verdictCells_[lastVerdict_].first == verdict)
            return verdictCells_[lastVerdict_].second;
        for (size_t i = 0; i < verdictCells_.size(); i++) {
            if (verdictCells_[i].first == verdict) {
                lastVerdict_ = i;
                return verdictCells_[i].second;
            }
        }
        // Adding can move the cached strings, so a reference returned earlier is good only until
        // the next call; testRows copies it into the page at once.
        verdictCells_.emplace_back(verdict, cell(r_.Names[verdict], r_.Names[verdict]));
        lastVerdict_ = verdictCells_.size() - 1;
        return verdictCells_.back().second;
    }

    const compactResult& r_;
    const compactNames& names_;
    std::vector<const compactResult::entry*> results_;  // per standings row
    std::vector<std::pair<uint32_t, std::string>> verdictCells_;
    size_t lastVerdict_ = 0;
};

// playerHeads is finished HTML with the names already escaped, in standings order like the cells
// of both tables. A problem without subtasks or without tests gets no empty table for them.
void problemDetails(pageWriter& out, const contestProblem& p, const std::string& playerHeads, const contest& c,
                    problemTables& tables) {
    out << sfmt("<h3>%s <span class=\"muted\">满分 %.0f 分 · %d 个测试点</span></h3>\n", htmlEscape(p.Name),
                fullScoreOf(c, p.Name), p.Tests.size());
    if (!p.Subtasks.empty()) {
        out << "<table class=\"sub\">\n<thead><tr><th>" << tr("子任务") << "</th><th>" << tr("判定") << "</th><th>"
            << tr("分值") << "</th>" << playerHeads << "</tr></thead>\n<tbody>\n";
        tables.subtaskRows(out, p);
        out << "</tbody>\n</table>\n";
    }
    if (!p.Tests.empty()) {
        out << "<table class=\"sub compact\">\n<thead><tr><th>" << tr("测试点") << "</th><th>" << tr("分值")
            << "</th>" << playerHeads << "</tr></thead>\n<tbody>\n";
        tables.testRows(out, p);
        out << "</tbody>\n</table>\n";
    }
}

}  // namespace

std::string htmlPassRateChart(const std::vector<passRate>& stats) {
    long long players = 0;
    for (const auto& s : stats) players += s.Players;
    // The sum over all columns decides: one column with players is enough to draw the chart,
    // including the columns that have none.
    if (players == 0) return "";
    std::string out = tr("<h2>通过率</h2>\n") + "<div class=\"chart\">\n";
    for (const auto& s : stats) {
        // A rate of 0.75 gives a bar 75.0% wide and the label 75%.
        double pct = s.Rate() * 100;
        out += sfmt(
            "<div class=\"crow\"><span class=\"clabel\">%s</span><span class=\"cbar\"><span class=\"cfill\" "
            "style=\"width:%.1f%%\"></span></span><span class=\"cval\">%d / %d · %.0f%%</span></div>\n",
            htmlEscape(s.Problem), pct, s.Solved, s.Players, pct);
    }
    out += "</div>\n";
    return out;
}

std::string htmlScoreDistChart(const std::vector<rankRow>& rows, double totalFull) {
    // Written as a negation so that a full score that is not a number is refused along with zero
    // and negative ones.
    if (!(totalFull > 0) || rows.empty()) return "";
    int counts[10] = {};
    for (const auto& row : rows) {
        // With a full score of 100, a total of 57 gives 5.7 and lands in bucket 5. A total of 100
        // gives 10 and is pulled back to bucket 9, so the last bucket includes full marks.
        double b = std::trunc(row.Total / totalFull * 10);
        // The limits are applied to the double, before the cast, since a value too large for int
        // could not be converted.
        int bucket = b < 0 ? 0 : b > 9 ? 9 : static_cast<int>(b);
        counts[bucket]++;
    }
    // At least 1, because rows is not empty here, so it can serve as a divisor.
    int most = *std::max_element(counts, counts + 10);
    std::string out = tr("<h2>分数分布</h2>\n") + "<div class=\"hist\">\n";
    for (int i = 0; i < 10; i++) {
        double height = 0;
        // Heights are relative to the fullest bucket. If that holds 50 players, a bucket of 1
        // would be 2% high and is raised to 4% to stay visible.
        if (counts[i] > 0) height = std::max(4.0, static_cast<double>(counts[i]) / most * 100);
        // The leading space separates the extra class from "hfill" in the text below.
        std::string cls = i <= 1 ? " lo" : i >= 8 ? " hi" : "";
        if (counts[i] == 0) cls += " empty";
        out += sfmt("<div class=\"hbar\"><span class=\"hnum\">%d</span><div class=\"hfill%s\" "
                    "style=\"height:%.0f%%\"></div></div>\n",
                    counts[i], cls, height);
    }
    out += "</div>\n<div class=\"hlab\">";
    for (int i = 0; i < 10; i++) out += sfmt("<span>%d%%\u2013%d%%</span>", i * 10, i * 10 + 10);
    out += "</div>\n";
    return out;
}

void writeContestHTML(const std::function<void(std::string_view)>& sink, const std::vector<rankRow>& rows,
                      double totalFull, const contest& c, const compactResult& r) {
    // Declared first and so destroyed last: the rest of the page reaches the sink when this
    // function returns.
    pageWriter out(sink);
    std::string name = htmlEscape(c.Cfg.Name);
    out << "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out << sfmt(tr("<title>%s · 排名</title>\n"), name);
    out << "<style>\n" << styleSheet << "</style>\n</head>\n<body>\n";
    out << "<div class=\"wrap\">\n<h1>" << name << "</h1>\n";
    out << "<p class=\"meta\">"
        << sfmt(tr("共 %d 位选手 · %d 道题 · 满分 %.0f 分 · 评测于 %s"), rows.size(), r.Problems.size(), totalFull,
                htmlEscape(r.JudgedAt))
        << "</p>\n";
    out << htmlPassRateChart(passRates(c, r));
    out << htmlScoreDistChart(rows, totalFull);

    out << "<table class=\"board\">\n<thead><tr>" << tr("<th class=\"rank\">#</th><th class=\"name\">选手</th>");
    // Filled in the order of r.Problems, so full[i] belongs to the board's problem column i.
    std::vector<double> full;
    for (const auto& prob : r.Problems) {
        full.push_back(fullScoreOf(c, prob));
        out << sfmt(tr("<th class=\"prob\" title=\"满分 %.0f\">%s</th>"), full.back(), htmlEscape(prob));
    }
    out << tr("<th class=\"total\">总分</th></tr></thead>\n<tbody>\n");
    std::string playerHeads;  // the players' column heads of every detail table
    for (const auto& row : rows) {
        std::string player = htmlEscape(row.Player);
        playerHeads.append("<th>").append(player).append("</th>");
        // Players who share a rank share its highlight, so top1 may appear on several rows.
        out << "<tr class=\"" << (row.Rank <= 3 ? sfmt("row top%d", row.Rank) : "row") << "\"><td class=\"rank\">"
            << std::to_string(row.Rank) << "</td><td class=\"name\">" << player << "</td>";
        // Scores are matched to problems by position. The second bound keeps full[i] within range
        // when a row has more scores than there are problems.
        for (size_t i = 0; i < row.Scores.size() && i < r.Problems.size(); i++)
            out << "<td class=\"score" << scoreClassFor(row.Scores[i], full[i]) << "\">" << fmtScore(row.Scores[i])
                << "</td>";
        out << "<td class=\"total\">" << fmtScore(row.Total) << "</td></tr>\n";
    }
    out << "</tbody>\n</table>\n";

    out << tr("<h2>题目明细</h2>\n");
    compactNames names(r);
    // try_emplace keeps the entry already there, so a repeated pair stays with its earliest
    // result.
    std::unordered_map<uint64_t, uint32_t> firstResult;  // (player, problem) -> the first result of the pair
    firstResult.reserve(r.Results.size());
    for (size_t i = 0; i < r.Results.size(); i++)
        firstResult.try_emplace(problemTables::pairKey(r.Results[i].Player, r.Results[i].Problem),
                                static_cast<uint32_t>(i));
    std::vector<int64_t> rowPlayers;
    rowPlayers.reserve(rows.size());
    // A player the index does not know gets a negative number and an empty column, keeping the
    // later columns in place.
    for (const auto& row : rows) rowPlayers.push_back(names.find(row.Player));
    for (const auto& prob : r.Problems) {
        const contestProblem* p = problemOf(c, prob);
        // A problem named in the results but absent from the contest's configuration keeps its
        // board column and gets no details.
        if (!p) continue;
        problemTables tables(r, names, rowPlayers, firstResult, p->Name);
        problemDetails(out, *p, playerHeads, c, tables);
    }
    out << tr("<p class=\"foot\">由 Marrow ") << htmlEscape(reportVersion) << tr("生成") << "</p>\n";
    out << "</div>\n</body>\n</html>\n";
}

// Collects the blocks into one string, so here the whole page does lie in memory. The compact copy
// of r lives until the call ends.
std::string renderContestHTML(const std::vector<rankRow>& rows, double totalFull, const contest& c,
                              const contestResult& r) {
    std::string page;
    writeContestHTML([&](std::string_view block) { page.append(block); }, rows, totalFull, c, compactOf(r));
    return page;
}

namespace {

// The error of a replacement with the target in place of the hidden file written beside it, which the
// user never asked for and never sees.
std::string namingTarget(std::string message, const std::string& target) {
    // The hidden file's name is built from the path behind the links, while the message is to show
    // the path as the caller gave it.
    std::string resolved = resolveLinks(target);
    std::string hidden = joinPath(dirName(resolved), "." + baseName(resolved) + ".tmp-");
    // The search resumes behind the inserted target, so the loop ends even if the target itself
    // contains the hidden prefix.
    for (size_t at = message.find(hidden); at != std::string::npos; at = message.find(hidden, at + target.size())) {
        // The digits and dashes after the prefix go too: "out/.a.html.tmp-12-3: denied" becomes
        // "out/a.html: denied".
        size_t end = at + hidden.size();
        while (end < message.size() && ((message[end] >= '0' && message[end] <= '9') || message[end] == '-')) end++;
        message.replace(at, end - at, target);
    }
    return message;
}

}  // namespace

// Builds the standings here, then joins the overload that takes them ready-made.
Result<std::string> exportContestHTML(const std::string& path, const contest& c, const compactResult& r) {
    return exportContestHTML(path, c, r, buildRanking(c, r));
}

Result<std::string> exportContestHTML(const std::string& path, const contest& c, const compactResult& r,
                                      const std::vector<rankRow>& rows) {
    // The contest's name is free text, so it is sanitised before it becomes part of a file name. A
    // path given by the caller is used unchanged.
    std::string target = path.empty() ? joinPath(c.Dir, sanitizeFileName(c.Cfg.Name) + tr("-排名.html")) : path;
    // Streamed into a file beside the target and renamed over it: whole or not at all.
    Status st = writeFileAtomicWith(target, 0644, [&](const byteSink& sink) {
        writeContestHTML(sink, rows, totalFullScore(c), c, r);
    });
    if (!st) return fail(namingTarget(st.error().Message, target));
    return target;
}

// Converts to the compact form first; the temporary lasts for the whole export.
Result<std::string> exportContestHTML(const std::string& path, const contest& c, const contestResult& r) {
    return exportContestHTML(path, c, compactOf(r));
}

}  // namespace mrw
