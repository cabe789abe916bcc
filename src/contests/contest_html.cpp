#include "contests/contest_html.hpp"

#include <algorithm>
#include <cmath>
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

// The last entry of each name, as the detail tables take it when several share one.
template <class T, class F>
std::unordered_map<std::string, const T*> lastByName(const std::vector<T>& items, F nameOf) {
    std::unordered_map<std::string, const T*> out;
    for (const auto& item : items) out.insert_or_assign(nameOf(item), &item);
    return out;
}

template <class T>
const T* lookUp(const std::unordered_map<std::string, const T*>& m, const std::string& name) {
    auto it = m.find(name);
    return it == m.end() ? nullptr : it->second;
}

std::string verdictCell(const problemResult* res, const std::unordered_map<std::string, const testOutcome*>& byID,
                        const std::string& id) {
    const std::string none = "<td class=\"vc-none\">\u2014</td>";
    if (!res) return none;
    std::string verdict, title;
    if (!res->CompileOK) {
        verdict = "CE";
        title = trimSpace(res->CompileLog).empty() ? "CE" : firstLine(res->CompileLog);
    } else {
        const testOutcome* found = lookUp(byID, id);
        if (!found) return none;
        verdict = found->Verdict;
        title = verdict;
    }
    // The class is escaped too: a verdict is text read from a file.
    return sfmt("<td class=\"vc-%s\" title=\"%s\">%s</td>", htmlEscape(asciiLower(verdict)), htmlEscape(title),
                htmlEscape(verdict));
}

void problemDetails(std::string& out, const contestProblem& p, const std::vector<rankRow>& rows, const contest& c,
                    const resultIndex& ix) {
    out += sfmt("<h3>%s <span class=\"muted\">满分 %.0f 分 · %d 个测试点</span></h3>\n", htmlEscape(p.Name),
                fullScoreOf(c, p.Name), p.Tests.size());
    // Each row's result for this problem, looked up once for both tables.
    std::vector<const problemResult*> results;
    results.reserve(rows.size());
    for (const auto& row : rows) results.push_back(resultOf(ix, row.Player, p.Name));
    if (!p.Subtasks.empty()) {
        out += "<table class=\"sub\">\n<thead><tr><th>" + tr("子任务") + "</th><th>" + tr("判定") + "</th><th>" +
               tr("分值") + "</th>";
        for (const auto& row : rows) out += "<th>" + htmlEscape(row.Player) + "</th>";
        out += "</tr></thead>\n<tbody>\n";
        std::vector<std::unordered_map<std::string, const subtaskOutcome*>> byName;
        byName.reserve(results.size());
        for (const problemResult* res : results)
            byName.push_back(res ? lastByName(res->Subtasks, [](const subtaskOutcome& s) { return s.Name; })
                                 : std::unordered_map<std::string, const subtaskOutcome*>{});
        for (const auto& s : p.Subtasks) {
            out += sfmt("<tr><td>%s</td><td>%s</td><td>%.0f</td>", htmlEscape(s.Name),
                        htmlEscape(subtaskModeLabel(s.Mode)), s.Score);
            for (const auto& outcomes : byName) {
                const subtaskOutcome* so = lookUp(outcomes, s.Name);
                double score = so ? so->Awarded : 0;
                const char* cls = (s.Score > 0 && score >= s.Score - 1e-9) ? "full" : score <= 1e-9 ? "zero" : "part";
                out += sfmt("<td class=\"%s\">%s</td>", cls, fmtScore(score));
            }
            out += "</tr>\n";
        }
        out += "</tbody>\n</table>\n";
    }
    if (!p.Tests.empty()) {
        out += "<table class=\"sub compact\">\n<thead><tr><th>" + tr("测试点") + "</th><th>" + tr("分值") + "</th>";
        for (const auto& row : rows) out += "<th>" + htmlEscape(row.Player) + "</th>";
        out += "</tr></thead>\n<tbody>\n";
        std::vector<std::unordered_map<std::string, const testOutcome*>> byID;
        byID.reserve(results.size());
        for (const problemResult* res : results)
            byID.push_back(res ? lastByName(res->Tests, [](const testOutcome& t) { return t.ID; })
                               : std::unordered_map<std::string, const testOutcome*>{});
        for (const auto& t : p.Tests) {
            out += sfmt("<tr><td>%s</td><td>%.0f</td>", htmlEscape(t.ID), t.Score);
            for (size_t i = 0; i < rows.size(); i++) out += verdictCell(results[i], byID[i], t.ID);
            out += "</tr>\n";
        }
        out += "</tbody>\n</table>\n";
    }
}

}  // namespace

std::string htmlPassRateChart(const std::vector<passRate>& stats) {
    long long players = 0;
    for (const auto& s : stats) players += s.Players;
    if (players == 0) return "";
    std::string out = tr("<h2>通过率</h2>\n") + "<div class=\"chart\">\n";
    for (const auto& s : stats) {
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
    if (!(totalFull > 0) || rows.empty()) return "";
    int counts[10] = {};
    for (const auto& row : rows) {
        double b = std::trunc(row.Total / totalFull * 10);
        int bucket = b < 0 ? 0 : b > 9 ? 9 : static_cast<int>(b);
        counts[bucket]++;
    }
    int most = *std::max_element(counts, counts + 10);
    std::string out = tr("<h2>分数分布</h2>\n") + "<div class=\"hist\">\n";
    for (int i = 0; i < 10; i++) {
        double height = 0;
        if (counts[i] > 0) height = std::max(4.0, static_cast<double>(counts[i]) / most * 100);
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

std::string renderContestHTML(const std::vector<rankRow>& rows, double totalFull, const contest& c,
                              const contestResult& r) {
    std::string name = htmlEscape(c.Cfg.Name);
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out += sfmt(tr("<title>%s · 排名</title>\n"), name);
    out += std::string("<style>\n") + styleSheet + "</style>\n</head>\n<body>\n";
    out += "<div class=\"wrap\">\n<h1>" + name + "</h1>\n";
    out += "<p class=\"meta\">" +
           sfmt(tr("共 %d 位选手 · %d 道题 · 满分 %.0f 分 · 评测于 %s"), rows.size(), r.Problems.size(), totalFull,
                htmlEscape(r.JudgedAt)) +
           "</p>\n";
    out += htmlPassRateChart(passRates(c, r));
    out += htmlScoreDistChart(rows, totalFull);

    out += "<table class=\"board\">\n<thead><tr>" + tr("<th class=\"rank\">#</th><th class=\"name\">选手</th>");
    std::vector<double> full;
    for (const auto& prob : r.Problems) {
        full.push_back(fullScoreOf(c, prob));
        out += sfmt(tr("<th class=\"prob\" title=\"满分 %.0f\">%s</th>"), full.back(), htmlEscape(prob));
    }
    out += tr("<th class=\"total\">总分</th></tr></thead>\n<tbody>\n");
    for (const auto& row : rows) {
        std::string cls = row.Rank <= 3 ? sfmt("row top%d", row.Rank) : "row";
        out += sfmt("<tr class=\"%s\"><td class=\"rank\">%d</td><td class=\"name\">%s</td>", cls, row.Rank,
                    htmlEscape(row.Player));
        for (size_t i = 0; i < row.Scores.size() && i < r.Problems.size(); i++)
            out += sfmt("<td class=\"score%s\">%s</td>", scoreClassFor(row.Scores[i], full[i]),
                        fmtScore(row.Scores[i]));
        out += sfmt("<td class=\"total\">%s</td></tr>\n", fmtScore(row.Total));
    }
    out += "</tbody>\n</table>\n";

    out += tr("<h2>题目明细</h2>\n");
    resultIndex ix = indexResults(r);
    for (const auto& prob : r.Problems) {
        if (const contestProblem* p = problemOf(c, prob)) problemDetails(out, *p, rows, c, ix);
    }
    out += tr("<p class=\"foot\">由 Marrow ") + htmlEscape(reportVersion) + tr("生成") + "</p>\n";
    out += "</div>\n</body>\n</html>\n";
    return out;
}

Result<std::string> exportContestHTML(const std::string& path, const contest& c, const contestResult& r) {
    std::string target = path.empty() ? joinPath(c.Dir, sanitizeFileName(c.Cfg.Name) + tr("-排名.html")) : path;
    auto rows = buildRanking(c, r);
    std::string page = renderContestHTML(rows, totalFullScore(c), c, r);
    if (auto st = writeFileAtomic(target, page, 0644); !st) return std::unexpected(st.error());
    return target;
}

}  // namespace mrw
