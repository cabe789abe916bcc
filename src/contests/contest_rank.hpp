#pragma once
// Standings of a judged contest and the score rules every view of a contest shares. All of it is
// computed on demand from a contest and its result, never stored, and none of it fails.
#include <string>
#include <vector>

#include "contests/contest.hpp"
#include "contests/contest_compact.hpp"

namespace mrw {

// One standings row.
struct rankRow {
    int Rank = 0;  // from 1; equal totals share the place of the first of them (1, 2, 2, 4)
    std::string Player;
    std::vector<double> Scores;  // one per problem column of the result; 0 without a result
    double Total = 0;            // the sum of Scores in column order
    int Solved = 0;              // columns at full marks
    int Missing = 0;             // columns without any result
};

// The statistics of one problem column.
struct passRate {
    std::string Problem;
    int Solved = 0;   // results of the problem at full marks
    int Tried = 0;    // results of the problem
    int Players = 0;  // distinct players with any result in the whole result, equal for all columns
    // Solved divided by Players; 0 when Players is 0.
    double Rate() const { return Players == 0 ? 0 : static_cast<double>(Solved) / Players; }
};

// The sum of the first problem's subtask scores when it has subtasks, else of its test scores; 0
// when the contest has no problem of that name.
double fullScoreOf(const contest& c, const std::string& problem);
double totalFullScore(const contest& c);
// full > 0 and score >= full - 1e-9.
bool isFullMarks(double score, double full);

// Rows of the roster's players, then of result players not on it, sorted by total (greater first)
// and then by name in byte order.
std::vector<rankRow> buildRanking(const contest& c, const contestResult& r);
std::vector<rankRow> buildRanking(const contest& c, const compactResult& r);
std::vector<passRate> passRates(const contest& c, const contestResult& r);
std::vector<passRate> passRates(const contest& c, const compactResult& r);
// The standings as CSV bytes: UTF-8 byte-order mark, LF line ends, quoted where needed.
std::string rankingCSV(const contest& c, const contestResult& r);
// The standings as a Markdown table, under the contest's name and above the full-score rates.
std::string rankingMarkdown(const contest& c, const contestResult& r);
// Safe inside one Markdown table cell: "|" escaped, line breaks turned into blanks.
std::string mdCell(const std::string& text);
// 0.5 gives "50.0%".
std::string fmtPercent(double fraction);

// Configuration warnings, translated, empty when all is well. A warning that names a missing test id
// contains the translation of "引用了不存在的测试点": the window refuses to judge while one does.
std::vector<std::string> validateContest(const contest& c);

// A whole score without decimals, any other with at most two (12.5, 33.33, 2.999 gives 3).
std::string fmtScore(double score);
// " full", " zero" or " part" of a score in the named problem.
std::string scoreClass(const std::string& problem, double score, const contest& c);
// The same against a full score already looked up, for views that class many cells of one column.
std::string scoreClassFor(double score, double full);
// The label of a scoring mode: "any", "sum", everything else bundled; translated.
std::string subtaskModeLabel(const std::string& mode);
// The most telling line of a compiler log: the first trimmed line holding "error:" (or the translated
// "错误："), else the first non-empty line, else "".
std::string firstLine(const std::string& text);
// The same with the translated word given, for callers that look at many logs.
std::string firstLineWith(const std::string& text, const std::string& errWord);

}  // namespace mrw
