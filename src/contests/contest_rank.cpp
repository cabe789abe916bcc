#include "contests/contest_rank.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/text.hpp"

namespace mrw {

double fullScoreOf(const contest& c, const std::string& problem) {
    const contestProblem* p = problemOf(c, problem);
    if (!p) return 0;
    double sum = 0;
    if (!p->Subtasks.empty()) {
        for (const auto& s : p->Subtasks) sum += s.Score;
    } else {
        for (const auto& t : p->Tests) sum += t.Score;
    }
    return sum;
}

double totalFullScore(const contest& c) {
    double sum = 0;
    for (const auto& p : c.Cfg.Problems) sum += fullScoreOf(c, p.Name);
    return sum;
}

bool isFullMarks(double score, double full) { return full > 0 && score >= full - 1e-9; }

std::vector<rankRow> buildRanking(const contest& c, const contestResult& r) {
    std::vector<std::string> players;
    std::set<std::string> seen;
    for (const auto& p : c.Cfg.Players) {
        if (seen.insert(p.Name).second) players.push_back(p.Name);
    }
    for (const auto& x : r.Results) {
        if (seen.insert(x.Player).second) players.push_back(x.Player);
    }
    std::vector<double> full;
    for (const auto& prob : r.Problems) full.push_back(fullScoreOf(c, prob));

    resultIndex ix = indexResults(r);
    std::vector<rankRow> rows;
    rows.reserve(players.size());
    for (const auto& player : players) {
        rankRow row;
        row.Player = player;
        row.Scores.reserve(r.Problems.size());
        for (size_t i = 0; i < r.Problems.size(); i++) {
            const problemResult* res = resultOf(ix, player, r.Problems[i]);
            double score = res ? res->Score : 0;
            row.Scores.push_back(score);
            row.Total += score;
            if (isFullMarks(score, full[i])) row.Solved++;
            if (!res) row.Missing++;
        }
        rows.push_back(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const rankRow& a, const rankRow& b) {
        if (a.Total != b.Total) return a.Total > b.Total;
        return a.Player < b.Player;
    });
    for (size_t i = 0; i < rows.size(); i++) {
        rows[i].Rank = (i > 0 && rows[i].Total == rows[i - 1].Total) ? rows[i - 1].Rank : static_cast<int>(i) + 1;
    }
    return rows;
}

std::vector<passRate> passRates(const contest& c, const contestResult& r) {
    // One pass over the results, counted per problem name; a column named twice gets the same counts.
    struct counts {
        double Full = 0;
        int Solved = 0, Tried = 0;
    };
    std::unordered_map<std::string, counts> byProblem;
    for (const auto& prob : r.Problems) byProblem.try_emplace(prob, counts{fullScoreOf(c, prob)});
    std::unordered_set<std::string> players;
    for (const auto& x : r.Results) {
        players.insert(x.Player);
        auto it = byProblem.find(x.Problem);
        if (it == byProblem.end()) continue;
        it->second.Tried++;
        if (isFullMarks(x.Score, it->second.Full)) it->second.Solved++;
    }
    std::vector<passRate> out;
    for (const auto& prob : r.Problems) {
        const counts& n = byProblem[prob];
        out.push_back({prob, n.Solved, n.Tried, static_cast<int>(players.size())});
    }
    return out;
}

namespace {

std::string csvField(const std::string& f) {
    bool quote = f.find_first_of(",\"\r\n") != std::string::npos;
    if (!quote && !f.empty()) {
        size_t len;
        quote = isUnicodeSpace(decodeRune(f, 0, &len));
    }
    if (!quote) return f;
    return std::string("\"").append(replaceAll(f, "\"", "\"\"")).append("\"");
}

void csvRecord(std::string& out, const std::vector<std::string>& fields) {
    for (size_t i = 0; i < fields.size(); i++) {
        if (i > 0) out += ',';
        out += csvField(fields[i]);
    }
    out += '\n';
}

void mdLine(std::string& out, const std::vector<std::string>& cells) {
    out += "| " + joinStrings(cells, " | ") + " |\n";
}

}  // namespace

std::string rankingCSV(const contest& c, const contestResult& r) {
    std::string out = "\xEF\xBB\xBF";
    std::vector<std::string> header = {tr("名次"), tr("选手")};
    for (const auto& p : r.Problems) header.push_back(p);
    header.push_back(tr("总分"));
    header.push_back(tr("满分题数"));
    csvRecord(out, header);
    for (const auto& row : buildRanking(c, r)) {
        std::vector<std::string> f = {std::to_string(row.Rank), row.Player};
        for (double s : row.Scores) f.push_back(fmtScore(s));
        f.push_back(fmtScore(row.Total));
        f.push_back(std::to_string(row.Solved));
        csvRecord(out, f);
    }
    return out;
}

std::string mdCell(const std::string& text) {
    std::string s = replaceAll(text, "|", "\\|");
    s = replaceAll(std::move(s), "\r\n", " ");
    return replaceAll(std::move(s), "\n", " ");
}

std::string fmtPercent(double fraction) { return sfmt("%.1f%%", fraction * 100); }

std::string rankingMarkdown(const contest& c, const contestResult& r) {
    std::string out;
    std::string name = trimSpace(c.Cfg.Name);
    if (!name.empty()) out += "## " + name + "\n\n";
    std::vector<std::string> header = {tr("名次"), tr("选手")};
    std::vector<std::string> align = {"---:", ":---"};
    for (const auto& p : r.Problems) {
        header.push_back(mdCell(p));
        align.push_back("---:");
    }
    header.push_back(tr("总分"));
    header.push_back(tr("满分题数"));
    align.push_back("---:");
    align.push_back("---:");
    mdLine(out, header);
    mdLine(out, align);
    for (const auto& row : buildRanking(c, r)) {
        std::vector<std::string> cells = {std::to_string(row.Rank), mdCell(row.Player)};
        for (double s : row.Scores) cells.push_back(fmtScore(s));
        cells.push_back(fmtScore(row.Total));
        cells.push_back(std::to_string(row.Solved));
        mdLine(out, cells);
    }
    std::vector<std::string> rates;
    for (const auto& pr : passRates(c, r)) {
        if (pr.Players == 0) continue;
        rates.push_back(sfmt("%s %s（%d/%d）", mdCell(pr.Problem), fmtPercent(pr.Rate()), pr.Solved, pr.Players));
    }
    if (!rates.empty()) out.append("\n").append(tr("满分率：")).append(joinStrings(rates, " · ")).append("\n");
    return out;
}

std::vector<std::string> validateContest(const contest& c) {
    std::vector<std::string> warnings;
    if (c.Cfg.Problems.empty()) warnings.push_back(tr("比赛里没有任何题目"));
    for (const auto& p : c.Cfg.Problems) {
        std::set<std::string> ids;
        for (const auto& t : p.Tests) ids.insert(t.ID);
        for (const auto& s : p.Subtasks) {
            std::string lead = p.Name + tr("的子任务") + " " + s.Name + " ";
            if (s.Tests.empty()) warnings.push_back(lead + tr("没有测试点"));
            for (const auto& id : s.Tests) {
                if (!ids.count(id)) warnings.push_back(lead + tr("引用了不存在的测试点") + " " + id);
            }
        }
        if (p.Subtasks.empty()) {
            double sum = 0;
            for (const auto& t : p.Tests) sum += t.Score;
            if (sum == 0) warnings.push_back(p.Name + tr(" 的测试点总分为 0"));
        }
    }
    if (c.Cfg.Sources.empty()) warnings.push_back(tr("没有任何选手提交"));
    return warnings;
}

std::string fmtScore(double score) {
    char buf[512];
    if (score == std::trunc(score)) {
        std::snprintf(buf, sizeof buf, "%.0f", score);
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%.2f", score);
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

std::string scoreClass(const std::string& problem, double score, const contest& c) {
    return scoreClassFor(score, fullScoreOf(c, problem));
}

std::string scoreClassFor(double score, double full) {
    if (isFullMarks(score, full)) return " full";
    if (score <= 1e-9) return " zero";
    return " part";
}

std::string subtaskModeLabel(const std::string& mode) {
    if (mode == "any") return tr("任意通过");
    if (mode == "sum") return tr("按比例");
    return tr("捆绑");
}

std::string firstLine(const std::string& text) {
    std::string errWord = tr("错误：");
    std::string first;
    for (const auto& raw : splitString(text, '\n')) {
        std::string line = trimSpace(raw);
        if (line.empty()) continue;
        if (line.find("error:") != std::string::npos || line.find(errWord) != std::string::npos) return line;
        if (first.empty()) first = line;
    }
    return first;
}

}  // namespace mrw
