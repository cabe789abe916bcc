#include "contests/contest_compact.hpp"

#include "base/i18n.hpp"
#include "contests/contest_json.hpp"
#include "contests/contest_rank.hpp"

namespace mrw {

compactBuilder::compactBuilder() : errWord_(tr("错误：")) {}

uint32_t compactBuilder::intern(const std::string& text) {
    auto [it, added] = index_.try_emplace(text, static_cast<uint32_t>(out_.Names.size()));
    if (added) out_.Names.push_back(text);
    return it->second;
}

uint32_t compactBuilder::internLike(const std::string& text, std::vector<uint32_t>& previous, size_t position) {
    if (position < previous.size() && out_.Names[previous[position]] == text) return previous[position];
    uint32_t id = intern(text);
    if (position >= previous.size()) previous.resize(position + 1);
    previous[position] = id;
    return id;
}

void compactBuilder::restart() {
    out_.Results.clear();
    out_.Tests.clear();
    out_.Awards.clear();
}

void compactBuilder::add(const problemResult& r) {
    compactResult::entry e;
    e.Player = intern(r.Player);
    e.Problem = intern(r.Problem);
    e.Score = r.Score;
    e.CompileOK = r.CompileOK;
    if (!r.CompileOK) {
        std::string title = firstLineWith(r.CompileLog, errWord_);
        e.CETitle = intern(title.empty() ? "CE" : title);
    }
    e.FirstTest = static_cast<uint32_t>(out_.Tests.size());
    e.TestCount = static_cast<uint32_t>(r.Tests.size());
    for (size_t i = 0; i < r.Tests.size(); i++) {
        const testOutcome& t = r.Tests[i];
        // Outcomes come in the problem's test order, result after result: the same ids at the same places.
        out_.Tests.push_back({internLike(t.ID, lastTests_, 2 * i), internLike(t.Verdict, lastTests_, 2 * i + 1)});
    }
    e.FirstAward = static_cast<uint32_t>(out_.Awards.size());
    e.AwardCount = static_cast<uint32_t>(r.Subtasks.size());
    for (size_t i = 0; i < r.Subtasks.size(); i++)
        out_.Awards.push_back({internLike(r.Subtasks[i].Name, lastAwards_, i), r.Subtasks[i].Awarded});
    out_.Results.push_back(e);
}

compactResult compactBuilder::take(contestResult head) {
    compactResult r = std::move(out_);
    r.ContestName = std::move(head.ContestName);
    r.JudgedAt = std::move(head.JudgedAt);
    r.Problems = std::move(head.Problems);
    out_ = {};
    index_.clear();
    lastTests_.clear();
    lastAwards_.clear();
    return r;
}

compactResult compactOf(const contestResult& r) {
    compactBuilder b;
    for (const auto& x : r.Results) b.add(x);
    return b.take(contestResult{r.ContestName, r.JudgedAt, r.Problems, {}});
}

std::optional<compactResult> loadCompactResult(const contest& c) {
    compactBuilder b;
    contestResult head;
    resultConsumer take{[&] { b.restart(); }, [&](problemResult&& x) { b.add(x); }, true};
    if (!streamContestResult(resultPath(c), head, take)) return std::nullopt;
    return b.take(std::move(head));
}

compactNames::compactNames(const compactResult& r) {
    ids_.reserve(r.Names.size());
    for (size_t i = 0; i < r.Names.size(); i++) ids_.emplace(r.Names[i], static_cast<uint32_t>(i));
}

int64_t compactNames::find(std::string_view text) const {
    auto it = ids_.find(text);
    return it == ids_.end() ? -1 : it->second;
}

}  // namespace mrw
