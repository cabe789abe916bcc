#pragma once
// contest.json and result.json: the documents of a contest's records, and their files.
//
// Members are written in record order in the form of base/json.hpp. Keys noted "omitted when empty"
// are left out when false, 0 or empty:
//   problem: io_file, io_in, io_out, spj, compiler, statement    test: time_ms, mem_mb
//   result: compile_log, tests                                   test outcome: message
// Any other list without elements is written as null, except a result's "results", always a list.
// Reading follows base/json.hpp (any letter case, unknown keys ignored, absent or null leaves zero)
// and goes through base/json_stream.hpp: one streaming pass, never the whole document in memory.
#include <functional>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "base/json.hpp"
#include "contests/contest.hpp"

namespace mrw {

json contestConfigJSON(const contestConfig& cfg);
json contestResultJSON(const contestResult& result);
// Decodes a whole document, which must be an object; errors are untranslated.
Result<contestConfig> parseContestConfig(std::string_view text);
Result<contestResult> parseContestResult(std::string_view text);

// Writes value's text to path + ".tmp" (mode 0644), creating the parent folders, and renames it over
// path. The first error comes back untranslated; after a failed rename the ".tmp" file stays.
Status writeJSON(const std::string& path, const json& value);
// Reads the whole file and decodes it; the read or decode error comes back untranslated (readFailed,
// when given, tells which).
Status readJSON(const std::string& path, contestConfig& target, bool* readFailed = nullptr);
Status readJSON(const std::string& path, contestResult& target);

// The name of the contest.json at path, read only as far as its first root-level "name" (any letter
// case; null reads as ""), which is written first: a look-up by name reads no whole file of another
// contest. Nullopt when that is not known so: the file cannot be read, is no JSON object, or the name
// is of another type (reading the whole file tells what the contest is then).
std::optional<std::string> readContestName(const std::string& path);

// Where the results of a streamed result.json go, each as soon as it is read. Restart: the results
// begin again (a repeated "results" member wins over an earlier one); Take: the next result.
struct resultConsumer {
    std::function<void()> Restart;
    std::function<void(problemResult&&)> Take;
    // The consumer reads only what the standings show (player, problem, score, compile log and outcome,
    // subtask names and awards, test ids and verdicts): the rest is checked as ever but not kept.
    bool StandingsOnly = false;
};
// Reads the result file at path in one pass: its name, time and columns into head, its results to
// consumer. The read or decode error comes back untranslated; the consumer may have taken results
// by then.
Status streamContestResult(const std::string& path, contestResult& head, const resultConsumer& consumer);

// The stored judging result: result.json of the contest folder, written through writeJSON.
Status saveContestResult(const contest& c, const contestResult& result);
// The stored result, or nullopt when result.json is missing, unreadable or malformed. A contest with
// a stored result counts as judged.
std::optional<contestResult> loadContestResult(const contest& c);

}  // namespace mrw
