#include "judging/history.hpp"

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <rapidjson/reader.h>
#include <system_error>
#include <utility>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"

namespace mrw {

using ojson = nlohmann::ordered_json;

namespace {

// Whole numbers are written without a fraction ("1", not "1.0"), as the shortest decimal form asks.
ojson number(double v) {
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.007199254740992e15)
        return static_cast<int64_t>(v);
    return v;
}

double asNumber(const ojson& j) { return j.is_number() ? j.get<double>() : 0.0; }

// Where each entry of a history file's text lies, from its "{" to its "}"; nullopt when the text is no
// JSON list of objects (readHistory then reads it as empty). One pass, no document built.
std::optional<std::vector<std::pair<size_t, size_t>>> entrySpans(const std::string& text) {
    struct spans : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, spans> {
        rapidjson::StringStream* in = nullptr;
        int depth = 0;
        size_t start = 0;
        std::vector<std::pair<size_t, size_t>> found;
        bool Default() { return depth > 1; }  // a scalar as the root or as an entry
        bool StartObject() {
            if (depth == 0) return false;
            if (depth == 1) start = in->Tell() - 1;
            depth++;
            return true;
        }
        bool EndObject(rapidjson::SizeType) {
            if (--depth == 1) found.emplace_back(start, in->Tell());
            return true;
        }
        bool StartArray() {
            if (depth == 1) return false;  // a list as an entry
            depth++;
            return true;
        }
        bool EndArray(rapidjson::SizeType) {
            depth--;
            return true;
        }
    } h;
    rapidjson::StringStream in(text.c_str());
    h.in = &in;
    rapidjson::Reader reader;
    if (reader.Parse<rapidjson::kParseValidateEncodingFlag>(in, h).IsError()) return std::nullopt;
    return std::move(h.found);
}
std::string asString(const ojson& j) { return j.is_string() ? j.get<std::string>() : std::string(); }

}  // namespace

std::string capText(const std::string& text, size_t cap) {
    static const std::string mark = "\n…";
    if (text.size() <= cap) return text;
    // Cut here already: what it keeps is at most cap bytes, then the mark.
    if (text.size() <= cap + mark.size() && text.ends_with(mark)) return text;
    return text.substr(0, utf8Cut(text, cap)) + mark;
}

std::string historyPath(const project& p) { return joinPath(metaDir(p), "history.json"); }

Result<std::string> historyJSON(const std::vector<historyEntry>& entries) {
    ojson arr = ojson::array();
    for (const auto& e : entries) {
        ojson o;
        o["time"] = e.Time;
        o["passed"] = e.Passed;
        o["total"] = e.Total;
        o["time_limit"] = number(e.TimeLimit);
        o["mem_limit"] = number(e.MemLimit);
        if (!e.Points.empty()) {
            ojson pts = ojson::array();
            for (const auto& p : e.Points) {
                ojson q;
                q["ID"] = p.ID;
                q["Verdict"] = p.Verdict;
                q["WallMS"] = p.WallMS;
                q["MemMB"] = number(p.MemMB);
                q["MemOK"] = p.MemOK;
                q["Detail"] = p.Detail;
                q["Expected"] = p.Expected;
                q["Actual"] = p.Actual;
                pts.push_back(std::move(q));
            }
            o["points"] = std::move(pts);
        }
        arr.push_back(std::move(o));
    }
    try {
        return arr.dump(2, ' ', false, ojson::error_handler_t::replace);
    } catch (const std::exception& ex) {
        return fail(ex.what());
    }
}

std::vector<historyEntry> readHistory(const project& p, int n) {
    std::vector<historyEntry> out;
    auto data = readFile(historyPath(p), historyFileCap);
    if (!data) return out;
    ojson arr = ojson::parse(*data, nullptr, false);
    if (!arr.is_array()) return out;
    for (const auto& o : arr) {
        if (!o.is_object()) return {};
        historyEntry e;
        e.Time = asString(o.value("time", ojson()));
        e.Passed = static_cast<int>(asNumber(o.value("passed", ojson())));
        e.Total = static_cast<int>(asNumber(o.value("total", ojson())));
        e.TimeLimit = asNumber(o.value("time_limit", ojson()));
        e.MemLimit = asNumber(o.value("mem_limit", ojson()));
        if (auto it = o.find("points"); it != o.end() && it->is_array()) {
            for (const auto& q : *it) {
                if (!q.is_object()) continue;
                pointResult r;
                r.ID = asString(q.value("ID", ojson()));
                r.Verdict = asString(q.value("Verdict", ojson()));
                r.WallMS = static_cast<int64_t>(asNumber(q.value("WallMS", ojson())));
                r.MemMB = asNumber(q.value("MemMB", ojson()));
                r.MemOK = q.value("MemOK", ojson()).is_boolean() && q["MemOK"].get<bool>();
                r.Detail = asString(q.value("Detail", ojson()));
                r.Expected = asString(q.value("Expected", ojson()));
                r.Actual = asString(q.value("Actual", ojson()));
                e.Points.push_back(std::move(r));
            }
        }
        out.push_back(std::move(e));
    }
    if (n > 0 && out.size() > static_cast<size_t>(n)) out.erase(out.begin(), out.end() - n);
    return out;
}

namespace {

// What the history file holds before a new entry: "[\n" and the newest historyMaxEntries - 1 entries of
// the old text, each followed by ",\n". The entries are kept as their text stands (a history read and
// written anew costs tens of milliseconds a judging when it holds many runs of many samples); a text
// that is no list of entries is started afresh.
std::string historyHead(const Result<std::string>& old) {
    auto spans = old ? entrySpans(*old) : std::nullopt;
    std::string out;
    out.reserve((spans ? old->size() : 0) + 8);
    out = "[\n";
    if (!spans || spans->empty()) return out;
    size_t first = spans->size() - std::min(spans->size(), historyMaxEntries - 1);
    // Entries as this file writes them are taken in one piece, anything else entry by entry.
    bool ours = true;
    for (size_t i = first + 1; i < spans->size() && ours; i++)
        ours = std::string_view(*old).substr((*spans)[i - 1].second, (*spans)[i].first - (*spans)[i - 1].second) ==
               ",\n  ";
    if (ours) {
        out.append("  ").append(*old, (*spans)[first].first, spans->back().second - (*spans)[first].first).append(",\n");
    } else {
        for (size_t i = first; i < spans->size(); i++) {
            auto [from, to] = (*spans)[i];
            out.append("  ").append(*old, from, to - from).append(",\n");
        }
    }
    return out;
}

}  // namespace

struct historyDraft::ready {
    std::optional<fileStamp> stamp;      // of the history the head was made from
    std::optional<pendingReplace> file;  // the head written and synced; nullopt when there is no draft
};

historyDraft::historyDraft(const project& p) : ready_(std::make_unique<ready>()) {
    std::string path = historyPath(p), dir = p.Dir;
    try {
        worker_ = std::thread([r = ready_.get(), path, dir] {
            if (!refuseLinksBelow(dir, path) || !dirExists(dirName(path))) return;
            auto before = stampOf(path);
            auto old = readFile(path, historyFileCap);
            if (stampOf(path) != before) return;  // replaced while it was read
            auto file = pendingReplace::open(path);
            if (!file || !file->write(historyHead(old)) || !file->syncSoFar()) return;
            r->stamp = before;
            r->file.emplace(std::move(*file));
        });
    } catch (const std::system_error&) {
        // no thread to spare: the run is added the usual way
    }
}

historyDraft::~historyDraft() {
    if (worker_.joinable()) worker_.join();
}

Status appendHistory(const project& p, const judgeReport& report, historyDraft* draft) {
    if (report.Points.empty()) return {};
    historyEntry e;
    e.Time = nowStamp();
    e.Passed = passed(report);
    e.Total = static_cast<int>(report.Points.size());
    e.TimeLimit = report.TimeLimit;
    e.MemLimit = report.MemLimit;
    e.Points = report.Points;
    for (auto& pt : e.Points) {
        pt.Expected = capText(pt.Expected, historyTextCap);
        pt.Actual = capText(pt.Actual, historyTextCap);
    }
    auto added = historyJSON({e});  // "[\n  {...}\n]": the entry as the file's list holds it
    if (!added) return std::unexpected(added.error());
    std::string tail = added->substr(2);  // the entry and the list's end
    if (auto r = refuseLinksBelow(p.Dir, historyPath(p)); !r) return r;
    if (auto r = makeDirs(metaDir(p)); !r) return r;
    return withStoreLock(historyPath(p), [&]() -> Status {
        if (draft && draft->worker_.joinable()) draft->worker_.join();
        // The draft stands while the history is the one it was made from; else (or when it cannot be
        // finished) the history is read now.
        if (draft && draft->ready_->file && stampOf(historyPath(p)) == draft->ready_->stamp) {
            pendingReplace file = std::move(*draft->ready_->file);
            draft->ready_->file.reset();
            if (file.write(tail) && file.commit()) return {};
        }
        std::string out = historyHead(readFile(historyPath(p), historyFileCap));  // as readHistory reads it
        out.append(tail);
        return writeFileAtomic(historyPath(p), out);
    });
}

Status clearHistory(const project& p) { return removeFileIfExists(historyPath(p)); }

int64_t slowestPoint(const historyEntry& e) {
    int64_t m = 0;
    for (const auto& p : e.Points) m = std::max(m, p.WallMS);
    return m;
}

std::string historyCSV(const std::vector<historyEntry>& entries) {
    std::string out = tr("时间,通过,总数,时限(s),内存限制(MB),最慢点(ms)\n");
    for (const auto& e : entries)
        out += sfmt("%s,%d,%d,%.2f,%.0f,%s\n", e.Time, e.Passed, e.Total, e.TimeLimit, e.MemLimit,
                    e.Points.empty() ? std::string() : std::to_string(slowestPoint(e)));
    return out;
}

std::string sparkline(const std::vector<int64_t>& values) {
    int64_t greatest = 0;
    for (auto v : values) greatest = std::max(greatest, v);
    if (values.empty() || greatest <= 0) return {};
    std::string out;
    for (auto v : values) {
        int i = static_cast<int>(static_cast<double>(v) / static_cast<double>(greatest) * 7);
        if (i < 0) i = 0;
        appendRune(out, static_cast<char32_t>(0x2581 + i));
    }
    return out;
}

}  // namespace mrw
