/*
 * Talks to a remote judge over HTTP and JSON: it clones a problem into a new project folder and
 * submits a project's source, then polls for the verdict. Both paths go through remoteDo, which
 * sends one request and hands the parsed answer to a decoder that fills a plain record and strips
 * control characters from chosen fields. Cloning writes the base address and problem id into the
 * project's settings, and submitting later reads them from there. Base addresses are trimmed of
 * trailing slashes before a path is appended or a token is looked up. The wait timing is the one
 * piece of changeable shared state here, and a mutex guards it.
 */
#include "judging/remote.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <thread>

#include <re2/re2.h>

#include "base/files.hpp"
#include "base/fmt.hpp"
#include "base/http.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "projects/config.hpp"
#include "projects/remotes.hpp"
#include "projects/sample.hpp"

namespace mrw {

namespace {

// Cleans the folder names of cloned problems; built once, before any command runs.
const RE2 cloneNamePattern("[^A-Za-z0-9._-]+");

// Follows a base that trimBase has cleaned, so this leading slash is the only one at the joint.
const char* const apiPath = "/mrw/v1";
// 1 MiB, or 1048576 bytes. The error text in remoteDo names this size in words, so change the two
// together.
constexpr size_t answerCap = size_t{1} << 20;

// Held whenever timing is read or replaced, so a reader gets one whole set of values and not a mix
// of two.
std::mutex timingMu;
remoteWaitTiming timing;

// Null passes just as an object does; an array, string, number or boolean gives an error that
// names its type.
Status notObject(const json& doc) {
    if (doc.is_null() || doc.is_object()) return {};
    return fail("json: cannot decode " + jsonTypeName(doc) + " into a record");
}

// The steps in order, up to the first that fails.
Status firstError(std::initializer_list<std::function<Status()>> steps) {
    // The steps are callables, not finished results, so nothing after the failing one runs. Fields
    // read before it keep their new values.
    for (const auto& step : steps)
        if (auto st = step(); !st) return st;
    return {};
}

// Fixed notation without a precision gives the fewest digits that read back as the same double,
// and no exponent: 256.0 becomes "256" and 0.5 becomes "0.5". The buffer is large because a value
// such as 1e300 takes 301 digits.
std::string shortestNumber(double v) {
    char buf[512];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : jsonNumberText(v);
}

// Appends the value without any blanks, calling itself for nested values. On false, out is left
// with the text written up to that point, so the caller has to drop it.
bool appendCompact(std::string& out, const json& v) {
    switch (v.type()) {
        case json::value_t::null: out += "null"; return true;
        case json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return true;
        case json::value_t::number_integer: out += std::to_string(v.get<int64_t>()); return true;
        case json::value_t::number_unsigned: out += std::to_string(v.get<uint64_t>()); return true;
        case json::value_t::number_float:
            // JSON has no spelling for NaN or infinity. One such number at any depth makes the
            // whole document fail.
            if (!std::isfinite(v.get<double>())) return false;
            out += jsonNumberText(v.get<double>());
            return true;
        case json::value_t::string: out += jsonQuote(v.get_ref<const std::string&>()); return true;
        case json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& el : v) {
                if (!first) out += ',';
                first = false;
                if (!appendCompact(out, el)) return false;
            }
            out += ']';
            return true;
        }
        case json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& [k, el] : v.items()) {
                if (!first) out += ',';
                first = false;
                out += jsonQuote(k);
                out += ':';
                if (!appendCompact(out, el)) return false;
            }
            out += '}';
            return true;
        }
        // Binary and discarded values have no JSON text.
        default: return false;
    }
}

// Only ASCII letters pass, so a blank or line break cannot end the method early in the request
// line. An empty method is refused too.
bool validMethod(const std::string& m) {
    if (m.empty()) return false;
    for (char c : m)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    return true;
}

// Refuses every byte below 0x20, tab included, and 0x7f. The loop variable is unsigned on purpose:
// as signed chars, bytes from 0x80 up would be negative and fail the first test, while here UTF-8
// text passes. An empty value passes.
bool safeHeaderValue(const std::string& v) {
    for (unsigned char c : v)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace

// Fields are read in the listed order up to the first error. The stripping runs even after an
// error, so a partly filled record is filtered as well. Statement and samples are left as they
// came.
Status decodeRemoteProblem(const json& doc, remoteProblem& out) {
    auto sample = [](const json& el, remoteSample& s) {
        return firstError({[&] { return jsonRead(el, "input", s.Input); },
                           [&] { return jsonRead(el, "output", s.Output); }});
    };
    auto st = firstError({[&] { return notObject(doc); },
                          [&] { return jsonRead(doc, "id", out.ID); },
                          [&] { return jsonRead(doc, "title", out.Title); },
                          [&] { return jsonRead(doc, "site_name", out.SiteName); },
                          [&] { return jsonRead(doc, "statement", out.Statement); },
                          [&] { return jsonRead(doc, "time_limit_ms", out.TimeLimitMS); },
                          [&] { return jsonRead(doc, "memory_limit_mb", out.MemoryLimitMB); },
                          [&] { return jsonReadList(doc, "samples", out.Samples, sample); }});
    // Texts that are printed and stored in settings carry no control characters from the judge (their
    // line breaks are collapsed into blanks, or refused in an id, further on).
    for (std::string* text : {&out.ID, &out.Title, &out.SiteName}) *text = stripControlChars(*text, true);
    return st;
}

Status decodeRemoteSubmissionID(const json& doc, remoteSubmissionID& out) {
    auto st = firstError({[&] { return notObject(doc); }, [&] { return jsonRead(doc, "id", out.ID); }});
    // Done here, before the caller tests for an empty id, so that the test sees the id as it will
    // be used.
    out.ID = stripControlChars(out.ID, false);
    return st;
}

// The verdict's own fields are read before the test points, so they are already set when a point
// cannot be read.
Status decodeRemoteVerdict(const json& doc, remoteVerdict& out) {
    auto point = [](const json& el, remoteTestPoint& p) {
        return firstError({[&] { return jsonRead(el, "index", p.Index); },
                           [&] { return jsonRead(el, "verdict", p.Verdict); },
                           [&] { return jsonRead(el, "score", p.Score); },
                           [&] { return jsonRead(el, "time_ms", p.TimeMS); },
                           [&] { return jsonRead(el, "memory_kb", p.MemoryKB); },
                           [&] { return jsonRead(el, "detail", p.Detail); }});
    };
    auto st = firstError({[&] { return notObject(doc); },
                          [&] { return jsonRead(doc, "id", out.ID); },
                          [&] { return jsonRead(doc, "verdict", out.Verdict); },
                          [&] { return jsonRead(doc, "score", out.Score); },
                          [&] { return jsonRead(doc, "max_score", out.MaxScore); },
                          [&] { return jsonRead(doc, "time_ms", out.TimeMS); },
                          [&] { return jsonRead(doc, "memory_kb", out.MemoryKB); },
                          [&] { return jsonRead(doc, "detail", out.Detail); },
                          [&] { return jsonReadList(doc, "test_points", out.Points, point); }});
    out.ID = stripControlChars(out.ID, false);
    out.Verdict = stripControlChars(out.Verdict, false);
    out.Detail = stripControlChars(out.Detail, true);
    for (auto& p : out.Points) {
        p.Verdict = stripControlChars(p.Verdict, false);
        p.Detail = stripControlChars(p.Detail, true);
    }
    return st;
}

json encodeRemoteSubmission(const remoteSubmission& s) {
    json doc = json::object();
    doc["problem"] = s.Problem;
    doc["language"] = s.Language;
    doc["source"] = s.Source;
    return doc;
}

// Turns appendCompact's false into an error and discards the partial text.
Result<std::string> compactJSON(const json& value) {
    std::string out;
    if (!appendCompact(out, value)) return fail("json: unsupported value (a number that is not finite)");
    return out;
}

// Percent-encodes every byte outside the kept set, so an id stays one path segment: "a/b c"
// becomes "a%2Fb%20c". The slash is 0x2F, whose high half picks '2' and low half 'F'. A percent
// sign is itself encoded, as "%25", so an id that looks already escaped is escaped again. Text
// beyond ASCII is encoded byte by byte.
std::string escapePathSegment(const std::string& s) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    std::string_view("-._~$&+:=@").find(static_cast<char>(c)) != std::string_view::npos;
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

// Trims and raises ASCII letters only, independent of the locale, so " Judging" compares equal to
// "JUDGING" in the polling loop.
std::string verdictWord(std::string_view verdict) {
    std::string out = trimSpace(verdict);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// A run of white space, line breaks included, only sets gap. The blank is written when a further
// character follows and out already has text, which also trims both ends: "  A \n B " becomes "A
// B".
std::string collapseSpace(std::string_view s) {
    std::string out;
    bool gap = false;
    for (size_t i = 0, len = 0; i < s.size(); i += len) {
        // decodeRune sets len, which the loop then uses as its step. The original bytes are
        // copied, not an encoding of cp.
        char32_t cp = decodeRune(s, i, &len);
        if (isUnicodeSpace(cp)) {
            gap = true;
            continue;
        }
        if (gap && !out.empty()) out += ' ';
        gap = false;
        out.append(s.substr(i, len));
    }
    return out;
}

// Removes all trailing slashes, not just one, so that differently typed forms of a base compare
// equal.
std::string trimBase(std::string base) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

// The global "remote" setting wins if it is not empty, then the first listed remote; with neither,
// the result is empty.
std::string defaultRemoteBase() {
    auto global = readIni(globalConfigPath());
    if (auto it = global.find("remote"); it != global.end() && !it->second.empty()) return it->second;
    auto remotes = listRemotes();
    return remotes.empty() ? std::string() : remotes.front().Base;
}

// A non-empty MRW_TOKEN comes before the stored tokens. Otherwise both sides are trimmed before
// comparing, and a matching entry without a token is passed over, so a later one for the same base
// can still supply it. An empty result makes remoteDo leave out the Authorization header.
std::string tokenForBase(const std::string& base) {
    if (const char* env = getenv("MRW_TOKEN"); env && *env) return env;
    std::string want = trimBase(base);
    for (const auto& r : listRemotes())
        if (trimBase(r.Base) == want && !r.Token.empty()) return r.Token;
    return {};
}

// Everything that can be refused locally is checked before the request is sent. A null body sends
// none, and an empty out means that a 2xx status alone is success.
Status remoteDo(const std::string& method, const std::string& url, const std::string& token, const json* body,
                const remoteDecoder& out) {
    httpRequest req;
    if (body) {
        auto text = compactJSON(*body);
        if (!text) return fail(sfmt(tr("请求序列化失败: %v"), text.error()));
        req.Body = std::move(*text);
    }
    if (!validMethod(method)) return fail(sfmt(tr("请求地址无效: %v"), Error{"invalid method " + quoteText(method)}));
    if (auto st = httpCheckURL(url); !st) return fail(sfmt(tr("请求地址无效: %v"), st.error()));
    // A line break in the token would let it add request headers of its own.
    if (!safeHeaderValue(token)) return fail(tr("令牌含有换行或控制字符，未发送请求"));
    req.Method = method;
    req.URL = url;
    req.BodyCap = answerCap;
    req.Headers.push_back({"Accept", "application/json"});
    if (req.Body) req.Headers.push_back({"Content-Type", "application/json"});
    if (!token.empty()) req.OriginHeaders.push_back({"Authorization", "Bearer " + token});
    // Read afresh for each request, so a change through setRemoteWait reaches the next poll of a
    // wait already running.
    req.TimeoutMS = static_cast<long>(remoteWait().Exchange.count());

    auto resp = httpDo(req);
    if (!resp) return fail(sfmt(tr("连接远端失败: %v"), resp.error()));
    // An answer that stopped coming (a body trickling past the time limit, a cut connection) failed as
    // an exchange, whatever part of it arrived.
    if (!resp->BodyError.empty()) return fail(sfmt(tr("连接远端失败: %v"), Error{resp->BodyError}));
    if (resp->Code >= 200 && resp->Code <= 299) {
        if (!out) return {};
        // Tested before parsing, since a cut document would otherwise be reported as a syntax
        // error. Without a decoder the size does not matter.
        if (resp->Truncated)
            return fail(sfmt(tr("远端响应解析失败: %v"), Error{"json: the answer is larger than 1 MiB"}));
        auto doc = parseJSON(resp->Body);
        if (!doc) return fail(sfmt(tr("远端响应解析失败: %v"), doc.error()));
        if (auto st = out(*doc); !st) return fail(sfmt(tr("远端响应解析失败: %v"), st.error()));
        return {};
    }
    // The raw body is the fallback message. A JSON object with a non-empty "error" text replaces
    // it, so {"error":"closed"} is shown as just closed.
    std::string msg = trimSpace(resp->Body);
    if (auto doc = parseJSON(resp->Body); doc && doc->is_object()) {
        std::string e;
        if (jsonRead(*doc, "error", e) && !e.empty()) msg = e;
    }
    return fail(sfmt(tr("远端 %s: %s"), stripControlChars(resp->Status, false), stripControlChars(msg, true)));
}

// Joins the host's first label and the id, then turns each run of other characters into one dash:
// host oj.example with id "A/12 b" gives "oj-A-12-b". Slashes are replaced too, so the result is a
// single folder name, and the dash in the middle keeps it from being "." or "..".
Result<std::string> cloneDirName(const std::string& base, const std::string& id) {
    auto host = httpURLHost(base);
    if (!host) return fail(sfmt(tr("地址无效（需含协议头，如 https://oj.example）: %s"), base));
    std::string label = splitString(*host, '.').front();
    std::string name = label + "-" + id;
    RE2::GlobalReplace(&name, cloneNamePattern, "-");
    return name;
}

Result<cloneResult> cloneProblem(const std::string& parent, const std::string& rawBase, const std::string& id) {
    std::string base = trimBase(rawBase);
    auto dirName = cloneDirName(base, id);
    if (!dirName) return std::unexpected(dirName.error());
    std::string dir = joinPath(parent, *dirName);
    struct stat st;
    // lstat does not follow links, so a symbolic link whose target is gone also counts as
    // existing. The fetch comes after this test but before any folder is made, so a failed fetch
    // leaves nothing on disk.
    if (lstat(dir.c_str(), &st) == 0) return fail(sfmt(tr("目录 %s 已存在"), *dirName));

    remoteProblem prob;
    std::string url = base + apiPath + "/problems/" + escapePathSegment(id);
    if (auto r = remoteDo("GET", url, tokenForBase(base), nullptr,
                          [&](const json& doc) { return decodeRemoteProblem(doc, prob); });
        !r)
        return std::unexpected(r.error());
    // The judge may leave out the id; the requested one then goes into remote_id, which
    // submitSolution needs.
    if (prob.ID.empty()) prob.ID = id;

    // The last step is a plain mkdir, so a folder that appeared meanwhile is never written into.
    if (auto r = makeDirs(parent); !r) return fail(sfmt(tr("创建目录失败: %v"), r.error()));
    if (mkdir(dir.c_str(), 0755) != 0) return fail(sfmt(tr("创建目录失败: %v"), Error{osErrorText("mkdir", dir, errno)}));
    auto init = initProjectAt(dir, *dirName);
    if (!init) return std::unexpected(init.error());

    // Collapsing turns line breaks in a title into blanks, so they do not reach the settings. A
    // blank title falls back to the id, then to the folder name.
    std::string name = collapseSpace(prob.Title);
    if (name.empty()) name = prob.ID;
    if (name.empty()) name = *dirName;
    std::vector<std::pair<std::string, std::string>> keys = {{"name", name}};
    // Milliseconds become seconds with two decimals: 1500 is stored as "1.50". A limit of zero or
    // less writes no key, as with the memory limit below.
    if (prob.TimeLimitMS > 0) keys.push_back({"time_limit", sfmt("%.2f", static_cast<double>(prob.TimeLimitMS) / 1000.0)});
    if (prob.MemoryLimitMB > 0) keys.push_back({"memory_limit", shortestNumber(prob.MemoryLimitMB)});
    if (std::string site = collapseSpace(prob.SiteName); !site.empty()) keys.push_back({"remote_site", site});
    keys.push_back({"remote_base", base});
    keys.push_back({"remote_id", prob.ID});
    // Every value is checked before any is written: an id with a line break must not leave half the keys.
    for (const auto& [k, v] : keys)
        if (auto r = checkSettingValue(v); !r) return std::unexpected(r.error());
    // All keys go in through one update; it overwrites these keys and leaves other settings in the
    // table alone.
    auto saved = updateIni(projectConfigPathOf(dir), [&](settingsTable& t) -> Status {
        for (const auto& [k, v] : keys) t[k] = v;
        return {};
    });
    if (!saved) return std::unexpected(saved.error());

    std::string statement = trimSpace(prob.Statement).empty() ? "# " + name + "\n" : prob.Statement;
    // Holds pointers into prob and statement, so the files must be written before prob is moved
    // into the result.
    std::vector<std::pair<std::string, const std::string*>> files = {{joinPath(dir, "problem.md"), &statement}};
    for (size_t i = 0; i < prob.Samples.size(); i++) {
        // Samples are numbered from 1: the first becomes 1.in and 1.out.
        std::string n = std::to_string(i + 1);
        files.push_back({joinPath(dir, n + ".in"), &prob.Samples[i].Input});
        files.push_back({joinPath(dir, n + ".out"), &prob.Samples[i].Output});
    }
    for (const auto& [path, text] : files)
        if (auto r = writeFile(path, *text); !r) return fail(sfmt(tr("写入 %s 失败: %v"), path, r.error()));

    cloneResult res;
    res.Project = project{name, dir};
    auto sync = syncSamples(res.Project, true);
    if (!sync) return std::unexpected(sync.error());
    res.Samples = std::move(*sync);
    res.Problem = std::move(prob);
    return res;
}

// How often a pause between verdict polls looks at the stop.
constexpr std::chrono::milliseconds pauseStep{50};

remoteWaitTiming remoteWait() {
    std::lock_guard lk(timingMu);
    return timing;
}

// A running wait keeps the Limit and Pause it copied at its start; only Exchange takes effect
// within it.
void setRemoteWait(remoteWaitTiming t) {
    std::lock_guard lk(timingMu);
    timing = t;
}

// Err is set only for failures. A stop or a timeout is a normal outcome, marked by a flag in
// Result. Empty callbacks are replaced by ones that do nothing, so the loop can call them
// untested.
submitOutcome submitSolution(const project& p, bool wait, const verdictCallback& progressIn, const remoteStop& stopIn) {
    verdictCallback progress = progressIn ? progressIn : [](const remoteVerdict&) {};
    remoteStop stop = stopIn ? stopIn : [] { return false; };
    submitOutcome o;
    submitResult& res = o.Result;
    // Returns o with whatever Result holds by then, so a poll that fails after the submission
    // still reports the base, problem and submission id.
    auto failWith = [&](std::string msg) {
        o.Err = Error{std::move(msg)};
        return o;
    };

    std::string src = sourcePath(p);
    if (!fileExists(src)) return failWith(sfmt(tr("未找到 %s"), baseName(src)));
    auto settings = cfg(p);
    std::string base = trimBase(propsOr(settings, "remote_base", ""));
    if (base.empty())
        return failWith(tr("该项目未配置远端（可从网站添加题目，或 mrw config remote_base <地址> 与 mrw config remote_id <题号>）"));
    std::string problem = propsOr(settings, "remote_id", "");
    if (problem.empty()) return failWith(tr("该项目未配置远端题号（mrw config remote_id <题号>）"));
    auto source = readFile(src);
    if (!source) return failWith(sfmt(tr("读取源码失败: %v"), source.error()));
    res.Base = base;
    res.Problem = problem;

    remoteSubmissionID sid;
    json body = encodeRemoteSubmission({problem, "cpp", *source});
    if (auto r = remoteDo("POST", base + apiPath + "/submissions", tokenForBase(base), &body,
                          [&](const json& doc) { return decodeRemoteSubmissionID(doc, sid); });
        !r)
        return failWith(r.error().Message);
    if (sid.ID.empty()) return failWith(tr("远端未返回提交号"));
    res.ID = sid.ID;
    if (!wait) return o;

    // Copied once, so the deadline and the pause stay fixed for the whole wait. The steady clock
    // keeps changes of the system time out of it.
    remoteWaitTiming t = remoteWait();
    auto deadline = std::chrono::steady_clock::now() + t.Limit;
    // Stands until a poll brings a non-empty word, so a timeout or stop before that still has
    // something to show.
    res.Last = tr("（无）");
    std::string url = base + apiPath + "/submissions/" + escapePathSegment(res.ID);
    for (;;) {
        // The pause in short steps, and the stop asked last just before the poll: a stop during the
        // pause is never followed by one more poll.
        auto resume = std::chrono::steady_clock::now() + t.Pause;
        bool halted = stop();
        for (auto now = std::chrono::steady_clock::now(); !halted && now < resume; now = std::chrono::steady_clock::now()) {
            // Sleeps for what is left, but at most one step: 120 ms left means about 50, 50 and
            // 20, with the stop asked after each.
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(resume - now, pauseStep));
            halted = stop();
        }
        if (halted) {
            res.Stopped = true;
            break;
        }
        remoteVerdict v;
        // One failed poll ends the wait with an error; there is no retry.
        if (auto r = remoteDo("GET", url, tokenForBase(base), nullptr,
                              [&](const json& doc) { return decodeRemoteVerdict(doc, v); });
            !r)
            return failWith(r.error().Message);
        // Called for each decoded verdict, the final one included, and before v is moved into the
        // result.
        progress(v);
        std::string word = verdictWord(v.Verdict);
        if (!word.empty()) res.Last = word;
        // Only an empty word, JUDGING and PENDING keep the loop going; any other word, even an
        // unfamiliar one, is final.
        if (!word.empty() && word != "JUDGING" && word != "PENDING") {
            res.Verdict = std::move(v);
            break;
        }
        // Checked after the poll, so a verdict that arrives past the deadline still counts, and a
        // Limit shorter than the Pause still allows one poll.
        if (std::chrono::steady_clock::now() > deadline) {
            res.Timeout = true;
            break;
        }
    }
    return o;
}

}  // namespace mrw
