#include "contests/contest_json.hpp"

#include <cerrno>
#include <cstdio>

#include "base/files.hpp"
#include "base/json_stream.hpp"
#include "base/paths.hpp"

namespace mrw {

namespace {

// A list with no elements is written as null: such lists were never filled.
template <class T, class F>
json listOrNull(const std::vector<T>& items, F encode) {
    if (items.empty()) return nullptr;
    json a = json::array();
    for (const auto& item : items) a.push_back(encode(item));
    return a;
}

json stringsOrNull(const std::vector<std::string>& items) {
    return listOrNull(items, [](const std::string& s) { return json(s); });
}

json testPointJSON(const testPoint& t) {
    json j = json::object();
    j["id"] = t.ID;
    j["subtask"] = t.Subtask;
    j["score"] = t.Score;
    if (t.TimeMS != 0) j["time_ms"] = t.TimeMS;
    if (t.MemMB != 0) j["mem_mb"] = t.MemMB;
    return j;
}

json subtaskJSON(const contestSubtask& s) {
    json j = json::object();
    j["name"] = s.Name;
    j["score"] = s.Score;
    j["mode"] = s.Mode;
    j["tests"] = stringsOrNull(s.Tests);
    return j;
}

json problemJSON(const contestProblem& p) {
    json j = json::object();
    j["name"] = p.Name;
    j["title"] = p.Title;
    j["time_ms"] = p.TimeMS;
    j["mem_mb"] = p.MemMB;
    if (p.IOFile) j["io_file"] = true;
    if (!p.IOIn.empty()) j["io_in"] = p.IOIn;
    if (!p.IOOut.empty()) j["io_out"] = p.IOOut;
    if (p.SPJ) j["spj"] = true;
    if (!p.Compiler.empty()) j["compiler"] = p.Compiler;
    if (!p.Statement.empty()) j["statement"] = p.Statement;
    j["tests"] = listOrNull(p.Tests, testPointJSON);
    j["subtasks"] = listOrNull(p.Subtasks, subtaskJSON);
    return j;
}

json testOutcomeJSON(const testOutcome& t) {
    json j = json::object();
    j["id"] = t.ID;
    j["verdict"] = t.Verdict;
    j["time_ms"] = t.TimeMS;
    j["mem_mb"] = t.MemMB;
    if (!t.Message.empty()) j["message"] = t.Message;
    return j;
}

json subtaskOutcomeJSON(const subtaskOutcome& s) {
    json j = json::object();
    j["name"] = s.Name;
    j["score"] = s.Score;
    j["awarded"] = s.Awarded;
    j["mode"] = s.Mode;
    j["passed"] = s.Passed;
    j["tests"] = listOrNull(s.Tests, testOutcomeJSON);
    return j;
}

json problemResultJSON(const problemResult& r) {
    json j = json::object();
    j["player"] = r.Player;
    j["problem"] = r.Problem;
    j["score"] = r.Score;
    if (!r.CompileLog.empty()) j["compile_log"] = r.CompileLog;
    j["compile_ok"] = r.CompileOK;
    j["subtasks"] = listOrNull(r.Subtasks, subtaskOutcomeJSON);
    if (!r.Tests.empty()) j["tests"] = listOrNull(r.Tests, testOutcomeJSON);
    return j;
}

// The frames that read contest.json, built once per read.
struct configFrames {
    jsonRecordFrame<testPoint> test;
    jsonListFrame<testPoint> tests{"tests", &test};
    jsonListFrame<std::string> subtaskTests{"tests"};
    jsonRecordFrame<contestSubtask> subtask;
    jsonListFrame<contestSubtask> subtasks{"subtasks", &subtask};
    jsonRecordFrame<contestProblem> problem;
    jsonListFrame<contestProblem> problems{"problems", &problem};
    jsonRecordFrame<contestPlayer> player;
    jsonListFrame<contestPlayer> players{"players", &player};
    jsonRecordFrame<contestSource> source;
    jsonListFrame<contestSource> sources{"sources", &source};
    jsonRecordFrame<contestConfig> root;

    explicit configFrames(contestConfig& target) {
        test.field("id", &testPoint::ID)
            .field("subtask", &testPoint::Subtask)
            .field("score", &testPoint::Score)
            .field("time_ms", &testPoint::TimeMS)
            .field("mem_mb", &testPoint::MemMB);
        subtask.field("name", &contestSubtask::Name)
            .field("score", &contestSubtask::Score)
            .field("mode", &contestSubtask::Mode)
            .list("tests", &contestSubtask::Tests, subtaskTests);
        problem.field("name", &contestProblem::Name)
            .field("title", &contestProblem::Title)
            .field("time_ms", &contestProblem::TimeMS)
            .field("mem_mb", &contestProblem::MemMB)
            .field("io_file", &contestProblem::IOFile)
            .field("io_in", &contestProblem::IOIn)
            .field("io_out", &contestProblem::IOOut)
            .field("spj", &contestProblem::SPJ)
            .field("compiler", &contestProblem::Compiler)
            .field("statement", &contestProblem::Statement)
            .list("tests", &contestProblem::Tests, tests)
            .list("subtasks", &contestProblem::Subtasks, subtasks);
        player.field("name", &contestPlayer::Name);
        source.field("player", &contestSource::Player)
            .field("problem", &contestSource::Problem)
            .field("path", &contestSource::Path);
        root.field("name", &contestConfig::Name)
            .field("imported_at", &contestConfig::ImportedAt)
            .field("source_dir", &contestConfig::SourceDir)
            .list("problems", &contestConfig::Problems, problems)
            .list("players", &contestConfig::Players, players)
            .list("sources", &contestConfig::Sources, sources);
        root.bind(target);
    }
    configFrames(const configFrames&) = delete;
    configFrames& operator=(const configFrames&) = delete;
};

// The frames that read result.json; the results go into the record, or to a consumer when one is given.
struct resultFrames {
    jsonRecordFrame<testOutcome> outcome;
    jsonListFrame<testOutcome> tests{"tests", &outcome};
    jsonListFrame<testOutcome> subtaskTests{"tests", &outcome};
    jsonRecordFrame<subtaskOutcome> subtask;
    jsonListFrame<subtaskOutcome> subtasks{"subtasks", &subtask};
    jsonRecordFrame<problemResult> result;
    jsonListFrame<problemResult> results{"results", &result};
    jsonListFrame<std::string> problems{"problems"};
    jsonRecordFrame<contestResult> root;

    resultFrames(contestResult& target, const resultConsumer* consumer) {
        const bool standings = consumer && consumer->StandingsOnly;
        outcome.field("id", &testOutcome::ID).field("verdict", &testOutcome::Verdict);
        if (standings) outcome.check<int64_t>("time_ms").check<double>("mem_mb").check<std::string>("message");
        else outcome.field("time_ms", &testOutcome::TimeMS).field("mem_mb", &testOutcome::MemMB).field("message", &testOutcome::Message);
        subtask.field("name", &subtaskOutcome::Name);
        if (standings) {
            // A subtask's own list of outcomes: checked and dropped.
            subtaskTests.streamTo([] {}, [](testOutcome&&) {});
            subtask.check<double>("score")
                .field("awarded", &subtaskOutcome::Awarded)
                .check<std::string>("mode")
                .check<bool>("passed");
        } else {
            subtask.field("score", &subtaskOutcome::Score)
                .field("awarded", &subtaskOutcome::Awarded)
                .field("mode", &subtaskOutcome::Mode)
                .field("passed", &subtaskOutcome::Passed);
        }
        subtask.list("tests", &subtaskOutcome::Tests, subtaskTests);
        result.field("player", &problemResult::Player)
            .field("problem", &problemResult::Problem)
            .field("score", &problemResult::Score)
            .field("compile_log", &problemResult::CompileLog)
            .field("compile_ok", &problemResult::CompileOK)
            .list("subtasks", &problemResult::Subtasks, subtasks)
            .list("tests", &problemResult::Tests, tests);
        root.field("contest_name", &contestResult::ContestName)
            .field("judged_at", &contestResult::JudgedAt)
            .list("problems", &contestResult::Problems, problems)
            .list("results", &contestResult::Results, results);
        if (consumer) results.streamTo(consumer->Restart, consumer->Take);
        root.bind(target);
    }
    resultFrames(const resultFrames&) = delete;
    resultFrames& operator=(const resultFrames&) = delete;
};

// Reads the root's members up to its "name" and stops there.
class nameReader final : public jsonEvents {
public:
    bool null() override { return value(std::string_view(), true); }
    bool boolean(bool) override { return value({}, false); }
    bool negative(int64_t) override { return value({}, false); }
    bool whole(uint64_t) override { return value({}, false); }
    bool number(double) override { return value({}, false); }
    bool text(std::string_view s) override { return value(s, true); }
    bool key(std::string_view name) override {
        pending_ = depth_ == 1 && jsonSameKey(name, "name");
        return true;
    }
    bool open(bool object) override {
        if (depth_ == 0 && !object) return false;  // no object: not known here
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
    bool value(std::string_view s, bool isText) {
        if (!pending_) return true;
        if (isText) Name = std::string(s);
        return false;
    }
    int depth_ = 0;
    bool pending_ = false;
};

}  // namespace

std::optional<std::string> readContestName(const std::string& path) {
    nameReader r;
    jsonEventsEnd end = jsonEventsFile(path, r);
    if (end == jsonEventsEnd::stopped) return r.Name;
    // Read to its end without a name: the name is empty.
    if (end == jsonEventsEnd::done) return std::string();
    return std::nullopt;
}

json contestConfigJSON(const contestConfig& cfg) {
    json j = json::object();
    j["name"] = cfg.Name;
    j["imported_at"] = cfg.ImportedAt;
    j["source_dir"] = cfg.SourceDir;
    j["problems"] = listOrNull(cfg.Problems, problemJSON);
    j["players"] = listOrNull(cfg.Players, [](const contestPlayer& p) {
        json o = json::object();
        o["name"] = p.Name;
        return o;
    });
    j["sources"] = listOrNull(cfg.Sources, [](const contestSource& s) {
        json o = json::object();
        o["player"] = s.Player;
        o["problem"] = s.Problem;
        o["path"] = s.Path;
        return o;
    });
    return j;
}

json contestResultJSON(const contestResult& result) {
    json j = json::object();
    j["contest_name"] = result.ContestName;
    j["judged_at"] = result.JudgedAt;
    j["problems"] = stringsOrNull(result.Problems);
    json results = json::array();
    for (const auto& r : result.Results) results.push_back(problemResultJSON(r));
    j["results"] = std::move(results);
    return j;
}

Result<contestConfig> parseContestConfig(std::string_view text) {
    contestConfig cfg;
    configFrames frames(cfg);
    if (auto st = jsonStreamText(text, frames.root); !st) return std::unexpected(st.error());
    return cfg;
}

Result<contestResult> parseContestResult(std::string_view text) {
    contestResult r;
    resultFrames frames(r, nullptr);
    if (auto st = jsonStreamText(text, frames.root); !st) return std::unexpected(st.error());
    return r;
}

Status writeJSON(const std::string& path, const json& value) {
    auto text = jsonText(value);
    if (!text) return std::unexpected(text.error());
    if (auto st = makeDirs(dirName(path)); !st) return st;
    return withStoreLock(path, [&] { return writeFileAtomic(path, *text, 0644); });
}

Status readJSON(const std::string& path, contestConfig& target, bool* readFailed) {
    contestConfig cfg;
    configFrames frames(cfg);
    if (auto st = jsonStreamFile(path, frames.root, readFailed); !st) return st;
    target = std::move(cfg);
    return {};
}

Status readJSON(const std::string& path, contestResult& target) {
    contestResult r;
    resultFrames frames(r, nullptr);
    if (auto st = jsonStreamFile(path, frames.root); !st) return st;
    target = std::move(r);
    return {};
}

Status streamContestResult(const std::string& path, contestResult& head, const resultConsumer& consumer) {
    resultFrames frames(head, &consumer);
    return jsonStreamFile(path, frames.root);
}

Status saveContestResult(const contest& c, const contestResult& result) {
    return writeJSON(resultPath(c), contestResultJSON(result));
}

std::optional<contestResult> loadContestResult(const contest& c) {
    contestResult r;
    if (!readJSON(resultPath(c), r)) return std::nullopt;
    return r;
}

}  // namespace mrw
