/*
 * Builds the compact form of a judging result, from memory or from result.json. Both ways feed
 * problemResult records to compactBuilder, which replaces texts by indices into Names and appends
 * outcomes to shared flat lists. For a file, writtenFormReader first turns the parser's events
 * into such records; when it meets a form it does not accept, its builder is dropped and
 * streamContestResult reads the file again into a fresh one. Indices mean something only together
 * with the Names they were made for, so the builder resets its caches whenever it gives Names
 * away.
 */
#include "contests/contest_compact.hpp"

#include <cstdint>

#include "base/i18n.hpp"
#include "base/json_stream.hpp"
#include "base/text.hpp"
#include "contests/contest_json.hpp"
#include "contests/contest_rank.hpp"

namespace mrw {

compactBuilder::compactBuilder() : errWord_(tr("错误：")) {}

uint32_t compactBuilder::intern(const std::string& text) {
    // The proposed index is the count of names so far, so indices run from 0 in order of first
    // appearance: with two names stored, a new text gets 2, while a known one keeps its old index.
    auto [it, added] = index_.try_emplace(text, static_cast<uint32_t>(out_.Names.size()));
    if (added) out_.Names.push_back(text);
    return it->second;
}

namespace {

// Equal texts, compared without a call: they are short.
bool sameShortText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace

uint32_t compactBuilder::internLike(const std::string& text, std::vector<uint32_t>& previous, size_t position) {
    // The remembered index is only a guess, so its text is compared before it is returned; a hit
    // avoids hashing altogether.
    if (position < previous.size() && sameShortText(out_.Names[previous[position]], text)) return previous[position];
    // Few short texts take turns at one place (the verdicts): a small table by their bytes is tried
    // before the index.
    uint32_t id = UINT32_MAX;
    // recent_.size() stands for "no slot": a text longer than 8 bytes keeps it, skips the table
    // and is not stored there below.
    size_t slot = recent_.size();
    if (text.size() <= 8) {
        // The length seeds the hash and the bytes are mixed in one by one. After the
        // multiplication the shift by 58 leaves the top six of 64 bits, a number from 0 to 63,
        // which fits the 64 places of recent_.
        uint64_t h = text.size();
        for (char c : text) h = h * 131 + static_cast<unsigned char>(c);
        slot = static_cast<size_t>((h * 0x9E3779B97F4A7C15ULL) >> 58) % recent_.size();
        uint32_t r = recent_[slot];
        // Different texts can share a slot, so the text itself decides; on a mismatch the newer
        // one takes the slot over below.
        if (r != UINT32_MAX && sameShortText(out_.Names[r], text)) id = r;
    }
    if (id == UINT32_MAX) {
        id = intern(text);
        if (slot < recent_.size()) recent_[slot] = id;
    }
    // Positions within a result rise one by one, so the list grows by single entries. A shorter
    // result leaves the later entries in place for the next longer one.
    if (position >= previous.size()) previous.resize(position + 1);
    previous[position] = id;
    return id;
}

// Names, index_ and the remembered indices stay, so they still agree with each other. The three
// lists must go together, since the entries hold ranges into the other two.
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
    // CETitle is set only for a failed compile. Otherwise it stays 0, which is also a valid index
    // into Names, so a reader of the entry must look at CompileOK first.
    if (!r.CompileOK) {
        std::string title = firstLineWith(r.CompileLog, errWord_);
        e.CETitle = intern(title.empty() ? "CE" : title);
    }
    // The range starts where Tests ends now, so it must be noted before the outcomes are appended:
    // with 40 stored and 20 to come, FirstTest is 40 and TestCount 20, and the next result starts
    // at 60.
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
    // Names leaves with the record, so index_, the recent table and the remembered positions must
    // be emptied too; an old index would point past the end of the new, empty Names.
    compactResult r = std::move(out_);
    r.ContestName = std::move(head.ContestName);
    r.JudgedAt = std::move(head.JudgedAt);
    r.Problems = std::move(head.Problems);
    out_ = {};
    index_.clear();
    recent_.fill(UINT32_MAX);
    lastTests_.clear();
    lastAwards_.clear();
    return r;
}

compactResult compactOf(const contestResult& r) {
    compactBuilder b;
    for (const auto& x : r.Results) b.add(x);
    // Results is passed empty because take reads only the other three fields.
    return b.take(contestResult{r.ContestName, r.JudgedAt, r.Problems, {}});
}

namespace {

bool asciiText(std::string_view s) {
    // OR-ing the bytes gathers their high bits, so the sum stays below 0x80 only if no byte has
    // that bit set. This lets plain ASCII, and an empty text, skip the costlier UTF-8 check.
    unsigned char any = 0;
    for (char c : s) any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

// result.json as this program writes it, read straight into a compactBuilder: every key in its written
// form and at most once, every value of its written type, texts in UTF-8. Whatever else it meets, it
// gives up (gaveUp), and the general reader, which knows every other form too, reads the file instead.
// Where it reads to the end, it makes what the general reader makes. It opens at most the seven levels
// of that form, so that the reader's recursion stays that shallow.
class writtenFormReader final : public jsonEvents {
public:
    // Both references are filled while reading and must outlive the reader. After giving up they
    // may hold part of a result, which the caller has to discard.
    writtenFormReader(compactBuilder& b, contestResult& head) : b_(b), head_(head) {}

    bool null() override {
        // Only the lists that are written as null when empty.
        if (!inObject() || (pending_ != kSubtasks && pending_ != kTests)) return giveUp();
        // For the result's own lists the counters are still 0 from its opening, so a null list
        // ends as an empty one.
        return settle();
    }
    bool boolean(bool v) override {
        if (!inObject()) return giveUp();
        switch (top().Kind) {
            case result:
                if (pending_ != kCompileOK) return giveUp();
                r_.CompileOK = v;
                return settle();
            case subtask:
                if (pending_ != kPassed) return giveUp();
                // A subtask's passed flag has no place in compactResult, so only its type is
                // checked and the value is dropped.
                return settle();
            default: return giveUp();
        }
    }
    bool negative(int64_t v) override { return numeric(static_cast<double>(v), true); }
    bool whole(uint64_t v) override {
        // A value above INT64_MAX still passes as a score or as memory, but not as time_ms.
        return numeric(static_cast<double>(v), v <= static_cast<uint64_t>(INT64_MAX));
    }
    bool number(double v) override { return numeric(v, false); }
    bool text(std::string_view v) override {
        if (!asciiText(v) && !validUtf8(v)) return giveUp();
        if (frames_.empty()) return giveUp();
        frame& f = top();
        if (f.Kind == problems) {
            // Elements of this list have no key, so pending_ plays no part here.
            head_.Problems.emplace_back(v);
            return true;
        }
        switch (f.Kind) {
            case root:
                if (pending_ == kContestName) head_.ContestName.assign(v);
                else if (pending_ == kJudgedAt) head_.JudgedAt.assign(v);
                else return giveUp();
                return settle();
            case result:
                if (pending_ == kPlayer) r_.Player.assign(v);
                else if (pending_ == kProblem) r_.Problem.assign(v);
                else if (pending_ == kCompileLog) r_.CompileLog.assign(v);
                else return giveUp();
                return settle();
            case subtask:
                if (pending_ == kName) r_.Subtasks[subtasks_].Name.assign(v);
                else if (pending_ != kMode) return giveUp();
                return settle();
            case outcome:
                if (pending_ == kID || pending_ == kVerdict) {
                    // Outcomes inside a subtask are checked but not stored; without this test they
                    // would write to an entry of r_.Tests that was not prepared for them.
                    if (f.Kept) {
                        testOutcome& t = r_.Tests[tests_];
                        (pending_ == kID ? t.ID : t.Verdict).assign(v);
                    }
                } else if (pending_ != kMessage) {
                    return giveUp();
                }
                return settle();
            default: return giveUp();
        }
    }
    bool key(std::string_view name) override {
        if (!inObject()) return giveUp();
        static constexpr std::string_view rootKeys[] = {"contest_name", "judged_at", "problems", "results"};
        static constexpr std::string_view resultKeys[] = {"player", "problem", "score", "compile_log",
                                                          "compile_ok", "subtasks", "tests"};
        static constexpr std::string_view subtaskKeys[] = {"name", "score", "awarded", "mode", "passed", "tests"};
        static constexpr std::string_view outcomeKeys[] = {"id", "verdict", "time_ms", "mem_mb", "message"};
        static constexpr member rootIDs[] = {kContestName, kJudgedAt, kProblems, kResults};
        static constexpr member resultIDs[] = {kPlayer, kProblem, kScore, kCompileLog, kCompileOK, kSubtasks, kTests};
        static constexpr member subtaskIDs[] = {kName, kScore, kAwarded, kMode, kPassed, kTests};
        static constexpr member outcomeIDs[] = {kID, kVerdict, kTimeMS, kMemMB, kMessage};
        frame& f = top();
        // Searches from f.Next onwards and wraps at the end, so in written order a name matches at
        // the first try: after "id", Next is 1, where "verdict" lies. An unknown name gives false
        // just as a repeated one does, and key then gives up.
        auto find = [&](const std::string_view* keys, const member* ids, size_t n) {
            // Members come in the written order: the one after the last, first.
            for (size_t k = 0, i = f.Next; k < n; k++, i = i + 1 == n ? 0 : i + 1) {
                if (!sameShortText(keys[i], name)) continue;
                if (f.Seen & (1u << i)) return false;  // a repeated member: the last one would count
                f.Seen |= 1u << i;
                f.Next = static_cast<unsigned char>(i + 1 == n ? 0 : i + 1);
                pending_ = ids[i];
                return true;
            }
            return false;
        };
        bool known = false;
        switch (f.Kind) {
            case root: known = find(rootKeys, rootIDs, 4); break;
            case result: known = find(resultKeys, resultIDs, 7); break;
            case subtask: known = find(subtaskKeys, subtaskIDs, 6); break;
            case outcome: known = find(outcomeKeys, outcomeIDs, 5); break;
            default: break;
        }
        return known || giveUp();
    }
    bool open(bool object) override {
        if (frames_.empty()) {
            if (!object) return giveUp();
            frames_.push_back({root});
            return true;
        }
        frame& f = top();
        if (object) {
            switch (f.Kind) {
                case results:
                    // r_ is reused, so its fields go back to their defaults here: a member absent
                    // from the file must not inherit the previous result's value.
                    r_.Player.clear();
                    r_.Problem.clear();
                    r_.Score = 0;
                    r_.CompileLog.clear();
                    r_.CompileOK = false;
                    subtasks_ = tests_ = 0;
                    frames_.push_back({result});
                    return true;
                case subtaskList:
                    // subtasks_ counts the entries in use, while the vector may still hold more
                    // from an earlier result. It grows only when no old entry is left to
                    // overwrite.
                    if (subtasks_ == r_.Subtasks.size()) r_.Subtasks.emplace_back();
                    r_.Subtasks[subtasks_].Name.clear();
                    r_.Subtasks[subtasks_].Awarded = 0;
                    frames_.push_back({subtask});
                    return true;
                case testList:
                    if (f.Kept) {
                        if (tests_ == r_.Tests.size()) r_.Tests.emplace_back();
                        r_.Tests[tests_].ID.clear();
                        r_.Tests[tests_].Verdict.clear();
                    }
                    // f refers into frames_, whose storage may move in push_back, so f must not be
                    // used after it.
                    frames_.push_back({outcome, 0, f.Kept});
                    return true;
                default: return giveUp();
            }
        }
        if (!inObject()) return giveUp();
        member m = pending_;
        // Opening the list uses up the key; once the list is closed, another key must come before
        // the next value.
        pending_ = kNone;
        if (f.Kind == root && m == kProblems) {
            head_.Problems.clear();
            frames_.push_back({problems});
        } else if (f.Kind == root && m == kResults) {
            // The builder needs no restart here, because key refuses a second "results" member.
            frames_.push_back({results});
        } else if (f.Kind == result && m == kSubtasks) {
            frames_.push_back({subtaskList});
        } else if (f.Kind == result && m == kTests) {
            frames_.push_back({testList, 0, true});
        } else if (f.Kind == subtask && m == kTests) {
            frames_.push_back({testList, 0, false});
        } else {
            return giveUp();
        }
        return true;
    }
    bool close() override {
        // Taken as a copy, since pop_back ends the life of the frame that top() refers to.
        frame f = top();
        frames_.pop_back();
        switch (f.Kind) {
            case result:
                // Cuts off entries left from a larger earlier result before add sees them: after a
                // result with 20 tests, one with 5 would otherwise be added with 20.
                r_.Tests.resize(tests_);
                r_.Subtasks.resize(subtasks_);
                b_.add(r_);
                break;
            // Counted only at the close, so while a subtask is being read its entry is
            // r_.Subtasks[subtasks_]; tests_ works the same way.
            case subtask: subtasks_++; break;
            case outcome:
                if (f.Kept) tests_++;
                break;
            default: break;
        }
        return true;
    }

    bool gaveUp() const { return gaveUp_; }

private:
    enum kind : unsigned char { root, problems, results, result, subtaskList, subtask, testList, outcome };
    enum member : unsigned char {
        kNone, kContestName, kJudgedAt, kProblems, kResults, kPlayer, kProblem, kScore, kCompileLog, kCompileOK,
        kSubtasks, kTests, kName, kAwarded, kMode, kPassed, kID, kVerdict, kTimeMS, kMemMB, kMessage
    };
    // One object or list that is still open. Frames are initialised by position as Kind, Seen,
    // Kept, so the order of these fields matters.
    struct frame {
        kind Kind;
        unsigned Seen = 0;   // the members met so far, one bit each in key order
        bool Kept = false;   // test outcomes of the result itself, not of a subtask
        unsigned char Next = 0;  // the member expected next
    };

    frame& top() { return frames_.back(); }
    bool inObject() const {
        if (frames_.empty()) return false;
        kind k = frames_.back().Kind;
        return k == root || k == result || k == subtask || k == outcome;
    }
    // The flag lets loadCompactResult tell a form this reader refuses, worth a second reading,
    // from a file that fails as JSON.
    bool giveUp() {
        gaveUp_ = true;
        return false;
    }
    bool settle() {
        pending_ = kNone;
        return true;
    }
    // int64 is whether the number reads as a whole one in range for an integer member.
    bool numeric(double v, bool int64) {
        if (!inObject()) return giveUp();
        switch (top().Kind) {
            case result:
                if (pending_ != kScore) return giveUp();
                r_.Score = v;
                return settle();
            case subtask:
                if (pending_ == kAwarded) r_.Subtasks[subtasks_].Awarded = v;
                else if (pending_ != kScore) return giveUp();
                return settle();
            case outcome:
                // time_ms must be whole while mem_mb need not be: 12.5 makes the reader give up as
                // a time but passes as memory. Neither value is kept.
                if (pending_ == kTimeMS ? !int64 : pending_ != kMemMB) return giveUp();
                return settle();
            default: return giveUp();
        }
    }

    compactBuilder& b_;
    contestResult& head_;
    std::vector<frame> frames_;
    // The member whose key was read and whose value is still to come; settle and the opening of a
    // list reset it.
    member pending_ = kNone;
    problemResult r_;  // the result being read; its lists keep their room from one result to the next
    size_t subtasks_ = 0, tests_ = 0;
    bool gaveUp_ = false;
};

}  // namespace

std::optional<compactResult> loadCompactResult(const contest& c) {
    {
        // This builder and head live only in this block, so whatever a reading that gave up has
        // added is gone before the general reader starts.
        compactBuilder b;
        contestResult head;
        writtenFormReader fast(b, head);
        jsonEventsEnd end = jsonEventsFile(resultPath(c), fast);
        if (end == jsonEventsEnd::done) return b.take(std::move(head));
        // A file that cannot be read, or is no JSON, fails in the general reader just as well.
        if (end == jsonEventsEnd::failed && !fast.gaveUp()) return std::nullopt;
    }
    compactBuilder b;
    contestResult head;
    // The first callback drops the results of an earlier list, the second adds one record to the
    // builder.
    resultConsumer take{[&] { b.restart(); }, [&](problemResult&& x) { b.add(x); }, true};
    if (!streamContestResult(resultPath(c), head, take)) return std::nullopt;
    return b.take(std::move(head));
}

compactNames::compactNames(const compactResult& r) {
    // The map's keys are views into r.Names, so r must outlive this object and its Names must stay
    // unchanged.
    ids_.reserve(r.Names.size());
    for (size_t i = 0; i < r.Names.size(); i++) ids_.emplace(r.Names[i], static_cast<uint32_t>(i));
}

int64_t compactNames::find(std::string_view text) const {
    auto it = ids_.find(text);
    return it == ids_.end() ? -1 : it->second;
}

}  // namespace mrw
