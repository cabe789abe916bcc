#pragma once
// A judging result as the standings views read it, in compact records: every distinct text stored
// once and referred to by its index, a test outcome as two indices, a subtask outcome as an index
// and a score. Loaded from result.json in one streaming pass (a result of 10,000 players x 10
// problems x 20 tests takes some 20 MB, the whole records ten times that) or made from a result in
// memory, so that the terminal table and the HTML page read one form.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "contests/contest.hpp"

namespace mrw {

struct compactResult {
    std::string ContestName;
    std::string JudgedAt;
    std::vector<std::string> Problems;  // the standings' columns, in contest order
    // Every distinct player, problem, test id, verdict, subtask name and compile-failure title.
    std::vector<std::string> Names;
    struct outcome {
        uint32_t ID = 0, Verdict = 0;  // into Names
    };
    struct award {
        uint32_t Name = 0;  // into Names
        double Awarded = 0;
    };
    struct entry {
        uint32_t Player = 0, Problem = 0;  // into Names
        double Score = 0;
        bool CompileOK = false;
        uint32_t CETitle = 0;                     // a failed compile's cell title: "CE" or firstLine of its log
        uint32_t FirstTest = 0, TestCount = 0;    // its test outcomes, in Tests
        uint32_t FirstAward = 0, AwardCount = 0;  // its subtask outcomes, in Awards
    };
    std::vector<entry> Results;  // in result order
    std::vector<outcome> Tests;
    std::vector<award> Awards;
};

// Makes a compactResult one result at a time, in result order.
class compactBuilder {
public:
    compactBuilder();
    // Drops the results added so far (a repeated list of results replaces the earlier one).
    void restart();
    void add(const problemResult& r);
    // The record with the results added; the builder is empty afterwards.
    compactResult take(contestResult head);

private:
    uint32_t intern(const std::string& text);
    // intern, trying first the index the same position had in the previous result.
    uint32_t internLike(const std::string& text, std::vector<uint32_t>& previous, size_t position);

    compactResult out_;
    std::unordered_map<std::string, uint32_t> index_;
    std::vector<uint32_t> lastTests_, lastAwards_;
    std::array<uint32_t, 64> recent_ = filled();  // short texts by a hash of their bytes
    static std::array<uint32_t, 64> filled() {
        std::array<uint32_t, 64> a;
        a.fill(UINT32_MAX);
        return a;
    }
    std::string errWord_;  // firstLine's translated word, looked up once
};

compactResult compactOf(const contestResult& r);
// result.json of the contest in one streaming pass; nullopt exactly where loadContestResult gives it.
std::optional<compactResult> loadCompactResult(const contest& c);

// Looks up the index of a text among Names; built once per view.
class compactNames {
public:
    explicit compactNames(const compactResult& r);
    // The index, or -1 when no result holds the text.
    int64_t find(std::string_view text) const;

private:
    std::unordered_map<std::string_view, uint32_t> ids_;
};

}  // namespace mrw
