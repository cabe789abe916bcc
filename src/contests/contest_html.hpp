#pragma once
// The standings of a judged contest as one self-contained HTML page: facts, a chart of full-mark
// rates, a histogram of totals, the board, and per problem its subtask scores and test verdicts.
// An embedded style sheet, no scripts, images or outside files; every shown text is HTML-escaped.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "contests/contest.hpp"
#include "contests/contest_rank.hpp"

namespace mrw {

// Renders the page and writes it to path whole or not at all (mode 0644); returns the path written. An empty
// path means the contest folder joined with "<sanitised name>-排名.html". The error is the file
// system's, untranslated.
// The page is written as it is rendered, never whole in memory.
Result<std::string> exportContestHTML(const std::string& path, const contest& c, const contestResult& r);
Result<std::string> exportContestHTML(const std::string& path, const contest& c, const compactResult& r);
// The same with the standings already built from c and r.
Result<std::string> exportContestHTML(const std::string& path, const contest& c, const compactResult& r,
                                      const std::vector<rankRow>& rows);

std::string renderContestHTML(const std::vector<rankRow>& rows, double totalFull, const contest& c,
                              const contestResult& r);
// The page handed to sink in blocks as it is rendered.
void writeContestHTML(const std::function<void(std::string_view)>& sink, const std::vector<rankRow>& rows,
                      double totalFull, const contest& c, const compactResult& r);
// The full-mark rate chart; empty when no column has a player.
std::string htmlPassRateChart(const std::vector<passRate>& stats);
// The histogram of totals in ten 10 % buckets; empty without rows or with a total full score <= 0.
std::string htmlScoreDistChart(const std::vector<rankRow>& rows, double totalFull);

}  // namespace mrw
