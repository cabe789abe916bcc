#include "contests/contest_json.hpp"

#include <cerrno>
#include <cstdio>

#include "base/files.hpp"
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

Status decodeTestPoint(const json& j, testPoint& t) {
    if (auto st = jsonRead(j, "id", t.ID); !st) return st;
    if (auto st = jsonRead(j, "subtask", t.Subtask); !st) return st;
    if (auto st = jsonRead(j, "score", t.Score); !st) return st;
    if (auto st = jsonRead(j, "time_ms", t.TimeMS); !st) return st;
    return jsonRead(j, "mem_mb", t.MemMB);
}

Status decodeSubtask(const json& j, contestSubtask& s) {
    if (auto st = jsonRead(j, "name", s.Name); !st) return st;
    if (auto st = jsonRead(j, "score", s.Score); !st) return st;
    if (auto st = jsonRead(j, "mode", s.Mode); !st) return st;
    return jsonRead(j, "tests", s.Tests);
}

Status decodeProblem(const json& j, contestProblem& p) {
    if (auto st = jsonRead(j, "name", p.Name); !st) return st;
    if (auto st = jsonRead(j, "title", p.Title); !st) return st;
    if (auto st = jsonRead(j, "time_ms", p.TimeMS); !st) return st;
    if (auto st = jsonRead(j, "mem_mb", p.MemMB); !st) return st;
    if (auto st = jsonRead(j, "io_file", p.IOFile); !st) return st;
    if (auto st = jsonRead(j, "io_in", p.IOIn); !st) return st;
    if (auto st = jsonRead(j, "io_out", p.IOOut); !st) return st;
    if (auto st = jsonRead(j, "spj", p.SPJ); !st) return st;
    if (auto st = jsonRead(j, "compiler", p.Compiler); !st) return st;
    if (auto st = jsonRead(j, "statement", p.Statement); !st) return st;
    if (auto st = jsonReadList(j, "tests", p.Tests, decodeTestPoint); !st) return st;
    return jsonReadList(j, "subtasks", p.Subtasks, decodeSubtask);
}

Status decodePlayer(const json& j, contestPlayer& p) { return jsonRead(j, "name", p.Name); }

Status decodeSource(const json& j, contestSource& s) {
    if (auto st = jsonRead(j, "player", s.Player); !st) return st;
    if (auto st = jsonRead(j, "problem", s.Problem); !st) return st;
    return jsonRead(j, "path", s.Path);
}

Status decodeTestOutcome(const json& j, testOutcome& t) {
    if (auto st = jsonRead(j, "id", t.ID); !st) return st;
    if (auto st = jsonRead(j, "verdict", t.Verdict); !st) return st;
    if (auto st = jsonRead(j, "time_ms", t.TimeMS); !st) return st;
    if (auto st = jsonRead(j, "mem_mb", t.MemMB); !st) return st;
    return jsonRead(j, "message", t.Message);
}

Status decodeSubtaskOutcome(const json& j, subtaskOutcome& s) {
    if (auto st = jsonRead(j, "name", s.Name); !st) return st;
    if (auto st = jsonRead(j, "score", s.Score); !st) return st;
    if (auto st = jsonRead(j, "awarded", s.Awarded); !st) return st;
    if (auto st = jsonRead(j, "mode", s.Mode); !st) return st;
    if (auto st = jsonRead(j, "passed", s.Passed); !st) return st;
    return jsonReadList(j, "tests", s.Tests, decodeTestOutcome);
}

Status decodeProblemResult(const json& j, problemResult& r) {
    if (auto st = jsonRead(j, "player", r.Player); !st) return st;
    if (auto st = jsonRead(j, "problem", r.Problem); !st) return st;
    if (auto st = jsonRead(j, "score", r.Score); !st) return st;
    if (auto st = jsonRead(j, "compile_log", r.CompileLog); !st) return st;
    if (auto st = jsonRead(j, "compile_ok", r.CompileOK); !st) return st;
    if (auto st = jsonReadList(j, "subtasks", r.Subtasks, decodeSubtaskOutcome); !st) return st;
    return jsonReadList(j, "tests", r.Tests, decodeTestOutcome);
}

Status requireObject(const json& doc) {
    if (doc.is_object()) return {};
    return fail("json: expected an object, found " + jsonTypeName(doc));
}

}  // namespace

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

Result<contestConfig> decodeContestConfig(const json& doc) {
    if (auto st = requireObject(doc); !st) return std::unexpected(st.error());
    contestConfig cfg;
    if (auto st = jsonRead(doc, "name", cfg.Name); !st) return std::unexpected(st.error());
    if (auto st = jsonRead(doc, "imported_at", cfg.ImportedAt); !st) return std::unexpected(st.error());
    if (auto st = jsonRead(doc, "source_dir", cfg.SourceDir); !st) return std::unexpected(st.error());
    if (auto st = jsonReadList(doc, "problems", cfg.Problems, decodeProblem); !st)
        return std::unexpected(st.error());
    if (auto st = jsonReadList(doc, "players", cfg.Players, decodePlayer); !st) return std::unexpected(st.error());
    if (auto st = jsonReadList(doc, "sources", cfg.Sources, decodeSource); !st) return std::unexpected(st.error());
    return cfg;
}

Result<contestResult> decodeContestResult(const json& doc) {
    if (auto st = requireObject(doc); !st) return std::unexpected(st.error());
    contestResult r;
    if (auto st = jsonRead(doc, "contest_name", r.ContestName); !st) return std::unexpected(st.error());
    if (auto st = jsonRead(doc, "judged_at", r.JudgedAt); !st) return std::unexpected(st.error());
    if (auto st = jsonRead(doc, "problems", r.Problems); !st) return std::unexpected(st.error());
    if (auto st = jsonReadList(doc, "results", r.Results, decodeProblemResult); !st)
        return std::unexpected(st.error());
    return r;
}

Result<contestConfig> parseContestConfig(std::string_view text) {
    auto doc = parseJSON(text);
    if (!doc) return std::unexpected(doc.error());
    return decodeContestConfig(*doc);
}

Result<contestResult> parseContestResult(std::string_view text) {
    auto doc = parseJSON(text);
    if (!doc) return std::unexpected(doc.error());
    return decodeContestResult(*doc);
}

Status writeJSON(const std::string& path, const json& value) {
    auto text = jsonText(value);
    if (!text) return std::unexpected(text.error());
    if (auto st = makeDirs(dirName(path)); !st) return st;
    return withStoreLock(path, [&] { return writeFileAtomic(path, *text, 0644); });
}

Status readJSON(const std::string& path, contestConfig& target) {
    auto text = readFile(path);
    if (!text) return std::unexpected(text.error());
    auto cfg = parseContestConfig(*text);
    if (!cfg) return std::unexpected(cfg.error());
    target = std::move(*cfg);
    return {};
}

Status readJSON(const std::string& path, contestResult& target) {
    auto text = readFile(path);
    if (!text) return std::unexpected(text.error());
    auto r = parseContestResult(*text);
    if (!r) return std::unexpected(r.error());
    target = std::move(*r);
    return {};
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
