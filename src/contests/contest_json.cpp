/*
 * Converts contest configurations and results between records and JSON, in memory and on disk. One
 * table per record type lists its members; encoding walks the table to build a JSON value, and
 * decoding walks it to set up a tree of frames that the streaming parser fills. The frames must be
 * bound to a target record before parsing starts. Results can also pass one by one to a consumer,
 * and the contest's name can be read alone by an event reader that stops early.
 */
#include "contests/contest_json.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <type_traits>

#include "base/files.hpp"
#include "base/json_stream.hpp"
#include "base/paths.hpp"

namespace mrw {

namespace {

// How a member is written and read beyond its key:
constexpr unsigned omitEmpty = 1;      // left out when false, 0 or empty
// Affects writing alone, as omitEmpty does; notStandings affects reading alone, so the flags can
// be combined freely.
constexpr unsigned alwaysList = 2;     // a list written as [] when empty (other empty lists are null)
constexpr unsigned notStandings = 4;   // checked but not kept when only the standings are read

template <class T>
struct recordDecoder;

// The members of one record type, in written order: the one table its encoder and its decoder are
// made from.
template <class T>
class recordTable {
public:
    // Adds a plain member as a pair of functions, one writing it and one registering it with a
    // frame. The key is kept as a view, so it must outlive the table; the tables below pass
    // literals.
    template <class V>
    recordTable& field(std::string_view key, V T::*member, unsigned rules = 0) {
        members_.push_back({[key, member, rules](const T& rec, json& j) {
                                // Empty means equal to V{}: with omitEmpty, a number 0, a false or
                                // an empty text leaves no key behind.
                                if ((rules & omitEmpty) && rec.*member == V{}) return;
                                j[std::string(key)] = rec.*member;
                            },
                            [key, member, rules](recordDecoder<T>& d, bool standings) {
                                // The value's type is still checked against V here, although it is
                                // not stored.
                                if (standings && (rules & notStandings)) d.frame.template check<V>(key);
                                else d.frame.field(key, member);
                            }});
        return *this;
    }
    // A list of texts (elements null) or of records read and written by their own table.
    template <class E>
    recordTable& list(std::string_view key, std::vector<E> T::*member, const recordTable<E>* elements,
                      unsigned rules = 0) {
        // The pointer to the element table is stored, not a copy of the table, so that table must
        // live as long as this one. It may be null for lists of texts, and must not be for
        // records, where encoding and decoding dereference it.
        members_.push_back({[key, member, elements, rules](const T& rec, json& j) {
                                const std::vector<E>& items = rec.*member;
                                if (items.empty() && (rules & omitEmpty)) return;
                                // Without a flag an empty list becomes null, with alwaysList it
                                // becomes [], and with omitEmpty the line above has already left.
                                json a = items.empty() && !(rules & alwaysList) ? json(nullptr) : json::array();
                                for (const E& item : items) {
                                    if constexpr (std::is_same_v<E, std::string>) a.push_back(item);
                                    else a.push_back(elements->encode(item));
                                }
                                j[std::string(key)] = std::move(a);
                            },
                            [key, member, elements, rules](recordDecoder<T>& d, bool standings) {
                                // The list's frame has to exist before the record's frame can
                                // refer to it, so it is created and stored first, then registered
                                // under the key.
                                auto& l = d.template addList<E>(key, elements, standings);
                                // A list the standings do not show: checked and dropped.
                                if (standings && (rules & notStandings)) l.streamTo([] {}, [](E&&) {});
                                d.frame.list(key, member, l);
                            }});
        return *this;
    }

    // Nested records are encoded through their own tables by the list members, so one call on the
    // root builds the whole tree.
    json encode(const T& rec) const {
        json j = json::object();
        for (const auto& m : members_) m.Encode(rec, j);
        return j;
    }
    // Called once per decoder, from its constructor; it registers members and reads no data.
    void describe(recordDecoder<T>& d, bool standings) const {
        for (const auto& m : members_) m.Decode(d, standings);
    }

private:
    struct codec {
        std::function<void(const T&, json&)> Encode;
        std::function<void(recordDecoder<T>&, bool)> Decode;
    };
    std::vector<codec> members_;
};

// The frames that read one record type and, below it, its lists and their elements; built once per
// read, each frame at a fixed place.
struct listHolder {
    // Virtual because the lists are owned and deleted through this base, whatever their element
    // type.
    virtual ~listHolder() = default;
    std::string_view Key;
};

template <class T>
struct recordDecoder {
    jsonRecordFrame<T> frame;
    std::vector<std::unique_ptr<listHolder>> lists;

    // The frame and the list store are already constructed when this body runs, so the table can
    // fill them. Each list of records builds a decoder for its elements the same way, down to
    // records without such lists.
    recordDecoder(const recordTable<T>& table, bool standings) { table.describe(*this, standings); }
    // Not copyable: the frames hold references to one another, and those in a copy would still
    // lead to the original.
    recordDecoder(const recordDecoder&) = delete;
    recordDecoder& operator=(const recordDecoder&) = delete;

    template <class E>
    struct listOf final : listHolder {
        // Declared before Frame, so the list frame is destroyed before the element frame it was
        // given.
        std::unique_ptr<recordDecoder<E>> Elements;
        std::optional<jsonListFrame<E>> Frame;
    };
    template <class E>
    jsonListFrame<E>& addList(std::string_view key, const recordTable<E>* elements, bool standings) {
        auto l = std::make_unique<listOf<E>>();
        l->Key = key;
        jsonRecordFrame<E>* elementFrame = nullptr;
        // Texts have no members and need no decoder; their list frame gets a null element frame.
        if constexpr (!std::is_same_v<E, std::string>) {
            l->Elements = std::make_unique<recordDecoder<E>>(*elements, standings);
            elementFrame = &l->Elements->frame;
        }
        // The frame is an optional because it can be built only once the element frame is known.
        l->Frame.emplace(key, elementFrame);
        // Moving the owning pointer into lists does not move the object it points to, so this
        // reference stays good, also when the vector grows later.
        jsonListFrame<E>& added = *l->Frame;
        lists.push_back(std::move(l));
        return added;
    }
    // The frame of this record's list member key.
    template <class E>
    jsonListFrame<E>& listFrame(std::string_view key) {
        // The cast is not checked at run time: E must be the element type the key was registered
        // with.
        for (auto& l : lists)
            if (l->Key == key) return *static_cast<listOf<E>&>(*l).Frame;
        // Reached when the caller asks for a key the table has no list for, a mistake in the code
        // and not in the input.
        std::abort();
    }
};

// contest.json
const recordTable<testPoint> testPointTable = recordTable<testPoint>()
                                                  .field("id", &testPoint::ID)
                                                  .field("subtask", &testPoint::Subtask)
                                                  .field("score", &testPoint::Score)
                                                  .field("time_ms", &testPoint::TimeMS, omitEmpty)
                                                  .field("mem_mb", &testPoint::MemMB, omitEmpty);
// The element type is spelled out for lists of texts because it cannot be deduced from nullptr.
const recordTable<contestSubtask> subtaskTable = recordTable<contestSubtask>()
                                                     .field("name", &contestSubtask::Name)
                                                     .field("score", &contestSubtask::Score)
                                                     .field("mode", &contestSubtask::Mode)
                                                     .list<std::string>("tests", &contestSubtask::Tests, nullptr);
// Tables stand after those of their elements, whose addresses they take. A problem without
// subtasks is written with "subtasks": null, while an empty io_file is left out.
const recordTable<contestProblem> problemTable = recordTable<contestProblem>()
                                                     .field("name", &contestProblem::Name)
                                                     .field("title", &contestProblem::Title)
                                                     .field("time_ms", &contestProblem::TimeMS)
                                                     .field("mem_mb", &contestProblem::MemMB)
                                                     .field("io_file", &contestProblem::IOFile, omitEmpty)
                                                     .field("io_in", &contestProblem::IOIn, omitEmpty)
                                                     .field("io_out", &contestProblem::IOOut, omitEmpty)
                                                     .field("spj", &contestProblem::SPJ, omitEmpty)
                                                     .field("compiler", &contestProblem::Compiler, omitEmpty)
                                                     .field("statement", &contestProblem::Statement, omitEmpty)
                                                     .list("tests", &contestProblem::Tests, &testPointTable)
                                                     .list("subtasks", &contestProblem::Subtasks, &subtaskTable);
const recordTable<contestPlayer> playerTable = recordTable<contestPlayer>().field("name", &contestPlayer::Name);
const recordTable<contestSource> sourceTable = recordTable<contestSource>()
                                                   .field("player", &contestSource::Player)
                                                   .field("problem", &contestSource::Problem)
                                                   .field("path", &contestSource::Path);
// The name comes first in the written file, which lets readContestName stop after very little of
// it.
const recordTable<contestConfig> configTable = recordTable<contestConfig>()
                                                   .field("name", &contestConfig::Name)
                                                   .field("imported_at", &contestConfig::ImportedAt)
                                                   .field("source_dir", &contestConfig::SourceDir)
                                                   .list("problems", &contestConfig::Problems, &problemTable)
                                                   .list("players", &contestConfig::Players, &playerTable)
                                                   .list("sources", &contestConfig::Sources, &sourceTable);

// result.json
const recordTable<testOutcome> outcomeTable = recordTable<testOutcome>()
                                                  .field("id", &testOutcome::ID)
                                                  .field("verdict", &testOutcome::Verdict)
                                                  .field("time_ms", &testOutcome::TimeMS, notStandings)
                                                  .field("mem_mb", &testOutcome::MemMB, notStandings)
                                                  .field("message", &testOutcome::Message, omitEmpty | notStandings);
// For the standings a subtask keeps its name and awarded score. Its own tests are dropped; the
// tests listed directly under a problem result are kept, with id and verdict.
const recordTable<subtaskOutcome> subtaskOutcomeTable =
    recordTable<subtaskOutcome>()
        .field("name", &subtaskOutcome::Name)
        .field("score", &subtaskOutcome::Score, notStandings)
        .field("awarded", &subtaskOutcome::Awarded)
        .field("mode", &subtaskOutcome::Mode, notStandings)
        .field("passed", &subtaskOutcome::Passed, notStandings)
        .list("tests", &subtaskOutcome::Tests, &outcomeTable, notStandings);
// compile_ok has no omitEmpty, so a failed compilation is written as an explicit false. The log is
// kept for the standings too.
const recordTable<problemResult> problemResultTable =
    recordTable<problemResult>()
        .field("player", &problemResult::Player)
        .field("problem", &problemResult::Problem)
        .field("score", &problemResult::Score)
        .field("compile_log", &problemResult::CompileLog, omitEmpty)
        .field("compile_ok", &problemResult::CompileOK)
        .list("subtasks", &problemResult::Subtasks, &subtaskOutcomeTable)
        .list("tests", &problemResult::Tests, &outcomeTable, omitEmpty);
// A result file without results holds "results": [], whereas an empty problem list is null.
const recordTable<contestResult> resultTable = recordTable<contestResult>()
                                                   .field("contest_name", &contestResult::ContestName)
                                                   .field("judged_at", &contestResult::JudgedAt)
                                                   .list<std::string>("problems", &contestResult::Problems, nullptr)
                                                   .list("results", &contestResult::Results, &problemResultTable,
                                                         alwaysList);

// The frames that read contest.json.
struct configFrames {
    recordDecoder<contestConfig> root{configTable, false};
    // The target is filled while the parser runs, so it has to outlive the reading.
    explicit configFrames(contestConfig& target) { root.frame.bind(target); }
};

// The frames that read result.json; the results go into the record, or to a consumer when one is given.
struct resultFrames {
    // A null consumer means a full reading; the standings flag is looked at only when there is
    // one.
    recordDecoder<contestResult> root;
    resultFrames(contestResult& target, const resultConsumer* consumer)
        : root(resultTable, consumer && consumer->StandingsOnly) {
        // The key and element type must match the "results" entry of resultTable, or listFrame
        // aborts.
        if (consumer) root.listFrame<problemResult>("results").streamTo(consumer->Restart, consumer->Take);
        root.frame.bind(target);
    }
};

// Reads the root's members up to its "name" and stops there.
class nameReader final : public jsonEvents {
public:
    // A null name counts as an empty text: Name is set to "" and the reading stops.
    bool null() override { return value(std::string_view(), true); }
    bool boolean(bool) override { return value({}, false); }
    bool negative(int64_t) override { return value({}, false); }
    bool whole(uint64_t) override { return value({}, false); }
    bool number(double) override { return value({}, false); }
    bool text(std::string_view s) override { return value(s, true); }
    bool key(std::string_view name) override {
        // Depth 1 is inside the root object, so the name of a problem or player, at depth 3, does
        // not match. The next key clears the mark again.
        pending_ = depth_ == 1 && jsonSameKey(name, "name");
        return true;
    }
    bool open(bool object) override {
        if (depth_ == 0 && !object) return false;  // no object: not known here
        // Stops with Name unset, which readContestName passes on as no answer.
        if (pending_) return false;                // a name of another type
        // The reader recurses: deeper than contest.json goes is left to the whole reading.
        return ++depth_ <= 16;
    }
    bool close() override {
        depth_--;
        return true;
    }
    std::optional<std::string> Name;

private:
    // Returning false stops the parser. A value under another key passes by; the one under "name"
    // ends the reading whatever its type, but sets Name only for a text or null.
    bool value(std::string_view s, bool isText) {
        if (!pending_) return true;
        if (isText) Name = std::string(s);
        return false;
    }
    // The number of objects and arrays now open. The tables above reach 6: root, problems, one
    // problem, subtasks, one subtask, its tests.
    int depth_ = 0;
    bool pending_ = false;
};

}  // namespace

// Whatever follows the name is not read, so an answer does not mean that the rest of the file is
// well formed. No value means the name could not be settled here and the full reading has to
// decide.
std::optional<std::string> readContestName(const std::string& path) {
    nameReader r;
    jsonEventsEnd end = jsonEventsFile(path, r);
    if (end == jsonEventsEnd::stopped) return r.Name;
    // Read to its end without a name: the name is empty.
    if (end == jsonEventsEnd::done) return std::string();
    return std::nullopt;
}

json contestConfigJSON(const contestConfig& cfg) { return configTable.encode(cfg); }

json contestResultJSON(const contestResult& result) { return resultTable.encode(result); }

// The frames fill cfg in place. On an error the partly filled record is dropped and only the error
// comes back.
Result<contestConfig> parseContestConfig(std::string_view text) {
    contestConfig cfg;
    configFrames frames(cfg);
    if (auto st = jsonStreamText(text, frames.root.frame); !st) return std::unexpected(st.error());
    return cfg;
}

Result<contestResult> parseContestResult(std::string_view text) {
    contestResult r;
    resultFrames frames(r, nullptr);
    if (auto st = jsonStreamText(text, frames.root.frame); !st) return std::unexpected(st.error());
    return r;
}

Status writeJSON(const std::string& path, const json& value) {
    // The text is made before the disk is touched, so a value that cannot be written as JSON
    // leaves the old file and the folders as they were.
    auto text = jsonText(value);
    if (!text) return std::unexpected(text.error());
    // The folder has to exist before the locked write puts a file into it.
    if (auto st = makeDirs(dirName(path)); !st) return st;
    return withStoreLock(path, [&] { return writeFileAtomic(path, *text, 0644); });
}

// Reads into a local record and moves it over at the end, so target keeps its old content when the
// reading fails.
Status readJSON(const std::string& path, contestConfig& target, bool* readFailed) {
    contestConfig cfg;
    configFrames frames(cfg);
    if (auto st = jsonStreamFile(path, frames.root.frame, readFailed); !st) return st;
    target = std::move(cfg);
    return {};
}

Status readJSON(const std::string& path, contestResult& target) {
    contestResult r;
    resultFrames frames(r, nullptr);
    if (auto st = jsonStreamFile(path, frames.root.frame); !st) return st;
    target = std::move(r);
    return {};
}

// Fills head directly, without a local copy, and passes results on as they are read. After an
// error head may be partly filled and the consumer may already have taken results, so the caller
// must discard both.
Status streamContestResult(const std::string& path, contestResult& head, const resultConsumer& consumer) {
    resultFrames frames(head, &consumer);
    return jsonStreamFile(path, frames.root.frame);
}

Status saveContestResult(const contest& c, const contestResult& result) {
    return writeJSON(resultPath(c), contestResultJSON(result));
}

// A failed reading of any kind gives nullopt, and its reason is dropped; callers who need the
// reason use readJSON.
std::optional<contestResult> loadContestResult(const contest& c) {
    contestResult r;
    if (!readJSON(resultPath(c), r)) return std::nullopt;
    return r;
}

}  // namespace mrw
