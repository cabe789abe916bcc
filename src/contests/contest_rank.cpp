/*
 * Turns a contest's results into standings, pass rates and their CSV and Markdown exports, and
 * also holds the configuration warnings and the formatting of scores and log lines. The ranking
 * and the pass rates are each written once, as templates over two thin views, so full and compact
 * results go through the same logic. Columns come from the result's own problem list, while full
 * scores come from the contest's configuration; a column whose problem the configuration lacks
 * stays in the table with a full score of 0. Nothing is cached: each export builds its ranking
 * again from its arguments.
 */
#include "contests/contest_rank.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/text.hpp"

namespace mrw {

// Follows the choice scoreContestProblem makes: once a problem has subtasks, the scores of its
// tests no longer count. With subtasks of 30 and 70 the full score is 100, whatever the tests add
// up to. An unknown problem gives 0, which isFullMarks never accepts.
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

// The tolerance absorbs rounding from summed fractional awards: 99.9999999999 of 100 is full,
// 99.99 is not. Requiring full > 0 keeps a score of 0 on a problem worth nothing from counting as
// solved.
bool isFullMarks(double score, double full) { return full > 0 && score >= full - 1e-9; }

namespace {

// The results of a contestResult and of a compactResult, read alike.
struct fullResults {
    // Borrowed, as are the string views handed out below, so the result must outlive the view and
    // the tables keyed by those names.
    const contestResult& r;
    size_t size() const { return r.Results.size(); }
    std::string_view player(size_t i) const { return r.Results[i].Player; }
    std::string_view problem(size_t i) const { return r.Results[i].Problem; }
    double score(size_t i) const { return r.Results[i].Score; }
};

struct compactResults {
    const compactResult& r;
    size_t size() const { return r.Results.size(); }
    // Player and Problem are indexes into Names here and are used without a range check.
    std::string_view player(size_t i) const { return r.Names[r.Results[i].Player]; }
    std::string_view problem(size_t i) const { return r.Names[r.Results[i].Problem]; }
    double score(size_t i) const { return r.Results[i].Score; }
};

template <class Results>
std::vector<rankRow> rankingOf(const contest& c, const std::vector<std::string>& columns, const Results& results) {
    // The rows: the roster in its order, then the players of the results not on it, each name once.
    std::vector<rankRow> rows;
    // The keys view the strings of the contest and the results, not rows[].Player: rows moves its
    // elements as it grows, which could leave such views dangling.
    std::unordered_map<std::string_view, size_t> rowOf;
    auto rowFor = [&](std::string_view player) {
        // rows.size() is read before the row is added, so it is the index the new row is about to
        // get.
        auto [it, added] = rowOf.try_emplace(player, rows.size());
        if (added) {
            rows.emplace_back();
            rows.back().Player = std::string(player);
        }
        return it->second;
    };
    for (const auto& p : c.Cfg.Players) rowFor(p.Name);
    // Each result goes to the columns of its problem (a name may head two columns); the first result
    // of a player and a problem is the one that counts.
    std::unordered_map<std::string_view, std::vector<size_t>> columnsOf;
    for (size_t i = 0; i < columns.size(); i++) columnsOf[columns[i]].push_back(i);
    const size_t none = SIZE_MAX;
    std::vector<size_t> first;  // rows x columns: the first result, or none
    for (size_t i = 0; i < results.size(); i++) {
        size_t row = rowFor(results.player(i));
        // Cells are stored row by row, so a new player only appends cells and earlier indexes stay
        // valid: with 3 columns, row 2 and column 1 is cell 2 * 3 + 1 = 7.
        first.resize(rows.size() * columns.size(), none);
        auto cols = columnsOf.find(results.problem(i));
        // The player already has a row by now, so someone with results only for problems outside
        // the columns is still listed.
        if (cols == columnsOf.end()) continue;
        for (size_t col : cols->second)
            if (first[row * columns.size() + col] == none) first[row * columns.size() + col] = i;
    }
    // Covers a contest without results, where the loop never sized the table for the roster's
    // rows.
    first.resize(rows.size() * columns.size(), none);

    std::vector<double> full;
    for (const auto& prob : columns) full.push_back(fullScoreOf(c, prob));
    for (size_t row = 0; row < rows.size(); row++) {
        rankRow& out = rows[row];
        out.Scores.reserve(columns.size());
        for (size_t col = 0; col < columns.size(); col++) {
            size_t at = first[row * columns.size() + col];
            // A missing result scores 0 like a failed one; only Missing tells the two apart.
            double score = at == none ? 0 : results.score(at);
            out.Scores.push_back(score);
            out.Total += score;
            if (isFullMarks(score, full[col])) out.Solved++;
            if (at == none) out.Missing++;
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const rankRow& a, const rankRow& b) {
        if (a.Total != b.Total) return a.Total > b.Total;
        return a.Player < b.Player;
    });
    // Equal totals share a rank and the next one skips ahead: 300, 200, 200, 100 give 1, 2, 2, 4.
    // Looking only at the row before works because the rows are already sorted by total.
    for (size_t i = 0; i < rows.size(); i++) {
        rows[i].Rank = (i > 0 && rows[i].Total == rows[i - 1].Total) ? rows[i - 1].Rank : static_cast<int>(i) + 1;
    }
    return rows;
}

template <class Results>
std::vector<passRate> passRatesOf(const contest& c, const std::vector<std::string>& columns, const Results& results) {
    // One pass over the results, counted per problem name; a column named twice gets the same counts.
    struct counts {
        double Full = 0;
        int Solved = 0, Tried = 0;
    };
    std::unordered_map<std::string_view, counts> byProblem;
    for (const auto& prob : columns) byProblem.try_emplace(prob, counts{fullScoreOf(c, prob)});
    std::unordered_set<std::string_view> players;
    for (size_t i = 0; i < results.size(); i++) {
        // Taken before the column check, so the player count covers everyone with a result for
        // whatever problem, but not roster players without one.
        players.insert(results.player(i));
        auto it = byProblem.find(results.problem(i));
        if (it == byProblem.end()) continue;
        it->second.Tried++;
        if (isFullMarks(results.score(i), it->second.Full)) it->second.Solved++;
    }
    std::vector<passRate> out;
    for (const auto& prob : columns) {
        const counts& n = byProblem[prob];
        out.push_back({prob, n.Solved, n.Tried, static_cast<int>(players.size())});
    }
    return out;
}

}  // namespace

std::vector<rankRow> buildRanking(const contest& c, const contestResult& r) {
    return rankingOf(c, r.Problems, fullResults{r});
}

std::vector<rankRow> buildRanking(const contest& c, const compactResult& r) {
    return rankingOf(c, r.Problems, compactResults{r});
}

std::vector<passRate> passRates(const contest& c, const contestResult& r) {
    return passRatesOf(c, r.Problems, fullResults{r});
}

std::vector<passRate> passRates(const contest& c, const compactResult& r) {
    return passRatesOf(c, r.Problems, compactResults{r});
}

namespace {

// Quotes a field that holds a comma, quote or line break, or that starts with a space of some
// kind, and doubles the quotes inside: a"b,c becomes "a""b,c". An empty field stays bare, and that
// test also keeps decodeRune off an empty string.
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

// Cells are joined as they are, so free text has to pass through mdCell first.
void mdLine(std::string& out, const std::vector<std::string>& cells) {
    out += "| " + joinStrings(cells, " | ") + " |\n";
}

}  // namespace

std::string rankingCSV(const contest& c, const contestResult& r) {
    // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding of the
    // non-ASCII headers and names.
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
    // Goes before the lone "\n", otherwise a Windows line break would leave its "\r" in the cell.
    s = replaceAll(std::move(s), "\r\n", " ");
    return replaceAll(std::move(s), "\n", " ");
}

std::string fmtPercent(double fraction) { return sfmt("%.1f%%", fraction * 100); }

std::string rankingMarkdown(const contest& c, const contestResult& r) {
    std::string out;
    std::string name = trimSpace(c.Cfg.Name);
    if (!name.empty()) out += "## " + name + "\n\n";
    std::vector<std::string> header = {tr("名次"), tr("选手")};
    // Needs one entry per header cell, so each column added to the header adds one here too.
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
        // Players is the same for all columns and is 0 only without results; the whole rate line
        // is then left out.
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
            // Such a subtask can never award points: each scoring mode needs at least one accepted
            // test.
            if (s.Tests.empty()) warnings.push_back(lead + tr("没有测试点"));
            for (const auto& id : s.Tests) {
                // Scoring treats an unknown id as "MISSING", so an "all" subtask that names one
                // can never pass.
                if (!ids.count(id)) warnings.push_back(lead + tr("引用了不存在的测试点") + " " + id);
            }
        }
        // Test scores matter only without subtasks. A problem with no tests at all also sums to 0
        // and is warned about.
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
    // Roomy enough for the largest double, which "%.0f" writes with 309 digits.
    char buf[512];
    // Infinity also enters here, but the 1e15 bound sends it to snprintf and keeps the cast to
    // long long in range. Negative zero goes the same way, to keep its sign.
    if (score == std::trunc(score)) {
        // Whole scores are nearly all of them: written as integers, as "%.0f" writes them.
        if (std::fabs(score) < 1e15 && !(score == 0 && std::signbit(score))) {
            auto end = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(score)).ptr;
            return std::string(buf, end);
        }
        std::snprintf(buf, sizeof buf, "%.0f", score);
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%.2f", score);
    std::string s = buf;
    // 37.50 becomes "37.5" and 99.999, rounded to "100.00", becomes "100": the point stops the
    // loop before the zeros of the whole part. Text without a point, such as "nan", is left alone.
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

std::string scoreClass(const std::string& problem, double score, const contest& c) {
    return scoreClassFor(score, fullScoreOf(c, problem));
}

// Full marks are tested first. With a full score of 0 that test fails, so a score of 0 gives "
// zero" and a higher one " part".
std::string scoreClassFor(double score, double full) {
    if (isFullMarks(score, full)) return " full";
    if (score <= 1e-9) return " zero";
    return " part";
}

// An empty or unknown mode gets the last label, just as scoreContestProblem scores it like "all".
std::string subtaskModeLabel(const std::string& mode) {
    if (mode == "any") return tr("任意通过");
    if (mode == "sum") return tr("按比例");
    return tr("捆绑");
}

std::string firstLine(const std::string& text) { return firstLineWith(text, tr("错误：")); }

// Prefers the first line that reports an error over earlier context: from "In function f" followed
// by "a.cpp:3: error: x" it returns the second. Without an error line the first line that is not
// blank is returned, and for blank text "".
std::string firstLineWith(const std::string& text, const std::string& errWord) {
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
