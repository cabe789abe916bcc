// The remote judge client against a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "base/files.hpp"
#include "base/http.hpp"
#include "base/paths.hpp"
#include "base/json.hpp"
#include "judging/remote.hpp"
#include "projects/config.hpp"
#include "projects/project.hpp"
#include "projects/remotes.hpp"
#include "projects/sample.hpp"
#include "support/test_judge.hpp"

namespace fs = std::filesystem;
using namespace mrw;
using mrwtest::answerJSON;
using mrwtest::seenRequest;
using mrwtest::testJudge;
using std::chrono::milliseconds;

namespace {

// Sets the flag when the test ends, so a judge answer held back until then lets its server stop.
struct releaseAtEnd {
    // Shared with the handler, which holds its own copy of the pointer and may still be polling
    // the flag on a server thread when the test body returns.
    std::shared_ptr<std::atomic<bool>> flag;
    // A guard local to the test body runs this before TearDown and before the fixture's judge is
    // destroyed, and also when a failed ASSERT returns early. The held handler then ends and no
    // longer blocks the server's shutdown.
    ~releaseAtEnd() { flag->store(true); }
};

// Gives each test its own temporary tree, profile folder and running judge. The token variable,
// the base folder and the remote waits are process-wide, so SetUp and TearDown both set them;
// otherwise one test's values would leak into the next.
class RemoteClient : public ::testing::Test {
protected:
    std::string root;
    // As a fixture member it is built before SetUp and destroyed after TearDown. Handlers that
    // capture a test's locals by reference must therefore have finished by the time the test body
    // returns.
    testJudge judge;

    void SetUp() override {
        // mkdtemp fills in the trailing X characters in place, so the template has to be a
        // writable array and not a string literal.
        char t[] = "/tmp/mrw-remote-XXXXXX";
        root = mkdtemp(t);
        // Must come before baseDir() is used below. Remotes and tokens that a test saves then go
        // to this run's own profile and not to the user's.
        setBaseDir(root + "/profile");
        ASSERT_TRUE(makeDirs(baseDir()));
        ASSERT_TRUE(makeDirs(root + "/work"));
        // A token inherited from the shell would be sent to every remote and break the tests that
        // expect a stored token or no authorization header.
        unsetenv("MRW_TOKEN");
        // Polls follow each other after 5 ms, and a wait for a verdict gives up after 5 s.
        // Exchange is not named here, so it keeps the struct's own default; the time-out tests set
        // it themselves.
        setRemoteWait({.Pause = milliseconds(5), .Limit = milliseconds(5000)});
    }
    void TearDown() override {
        unsetenv("MRW_TOKEN");
        // An empty initialiser brings back the struct's defaults, undoing any short limits the
        // test has set.
        setRemoteWait({});
        setBaseDir("");
        fs::remove_all(root);
    }

    std::string work() const { return root + "/work"; }
    std::string read(const std::string& rel) const { return readFile(work() + "/" + rel).value_or("<missing>"); }

    // A project with a solution and the remote keys set, for submissions.
    project submitProject(const std::string& source = "int main() { return 0; }\n") {
        std::string dir = work() + "/sub";
        // EXPECT is used here since the fatal ASSERT macros return without a value and do not
        // compile in a function that returns a project.
        EXPECT_TRUE(makeDirs(dir));
        EXPECT_TRUE(writeFile(dir + "/sub.cpp", source));
        EXPECT_TRUE(initProjectAt(dir, "sub"));
        // The two extra slashes are deliberate: tests compare Result.Base with judge.base(), so
        // they also prove that trailing slashes are dropped.
        EXPECT_TRUE(setIniValue(projectConfigPathOf(dir), "remote_base", judge.base() + "//"));
        // The space in the id shows that Result.Problem and the JSON body carry it unchanged.
        EXPECT_TRUE(setIniValue(projectConfigPathOf(dir), "remote_id", "P 7"));
        return project{"sub", dir};
    }
};

// Mixes what a client has to tolerate: keys in other letter cases, an unknown member, a fractional
// memory limit, and a title and site name with inner white space. The third sample spells its keys
// differently and has no final line breaks.
const char* const fullProblem = R"({
  "TITLE": "  A  +\n B ", "site_name": " Test\tJudge ", "statement": "# A+B\n\nAdd them.\n",
  "time_limit_ms": 1500, "memory_limit_mb": 128.5, "unknown": [1, 2],
  "samples": [{"input": "1 2\n", "output": "3\n"}, {"input": "5 5\n", "output": "10\n"}, {"Input": "0 0", "OUTPUT": "0"}]
})";

}  // namespace

TEST_F(RemoteClient, CloneWritesTheProjectFromTheAnswer) {
    judge.answer([](const seenRequest&, httplib::Response& res) { answerJSON(res, fullProblem); });
    // Three trailing slashes must neither end up in the stored remote_base nor double the slash in
    // the request's path.
    auto r = cloneProblem(work(), judge.base() + "///", "P1001");
    ASSERT_TRUE(r) << r.error().Message;

    // The folder name is the first label of the host, 127, then a hyphen and the id that was asked
    // for.
    std::string dir = work() + "/127-P1001";
    EXPECT_EQ(r->Project.Dir, dir);
    // White space is trimmed at the ends and each inner run becomes one space, so "  A  +\n B "
    // turns into "A + B".
    EXPECT_EQ(r->Project.Name, "A + B");
    EXPECT_EQ(r->Problem.ID, "P1001");
    EXPECT_EQ(r->Problem.Samples.size(), 3u);
    auto settings = readIni(dir + "/.mrw/config");
    EXPECT_EQ(settings["name"], "A + B");
    // The answer counts in milliseconds and the setting in seconds with two decimals: 1500 becomes
    // 1.50.
    EXPECT_EQ(settings["time_limit"], "1.50");
    EXPECT_EQ(settings["memory_limit"], "128.5");
    EXPECT_EQ(settings["remote_site"], "Test Judge");
    EXPECT_EQ(settings["remote_base"], judge.base());
    EXPECT_EQ(settings["remote_id"], "P1001");
    EXPECT_EQ(read("127-P1001/problem.md"), "# A+B\n\nAdd them.\n");
    EXPECT_EQ(read("127-P1001/1.in"), "1 2\n");
    EXPECT_EQ(read("127-P1001/2.out"), "10\n");
    // Sample texts are stored as they came; no line break is added to this one, which has none.
    EXPECT_EQ(read("127-P1001/3.in"), "0 0");
    EXPECT_EQ(read("127-P1001/3.out"), "0");
    EXPECT_EQ(readIndex(r->Project), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_TRUE(fs::exists(dir + "/127-P1001.cpp"));

    auto seen = judge.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/mrw/v1/problems/P1001");
    EXPECT_EQ(seen[0].header("accept"), "application/json");
    // Nothing but the protocol's headers (and the transport's own Host).
    for (const auto& [name, value] : seen[0].headers) EXPECT_TRUE(name == "host" || name == "accept") << name;

    // The request count stays at 1 afterwards, which shows that an existing folder is noticed
    // before anything is sent. Tests that clone repeatedly therefore need a fresh id or have to
    // remove the folder first.
    auto again = cloneProblem(work(), judge.base(), "P1001");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().Message, "目录 127-P1001 已存在");
    EXPECT_EQ(judge.seen().size(), 1u);
}

TEST_F(RemoteClient, CloneFillsGapsOfSparseAnswers) {
    struct tc {
        std::string id, answer;
        std::string folder, name, timeLimit, memLimit, remoteID, statement, target;
    };
    // A blank title falls back to the id and a blank statement to a heading made from the name;
    // zero or absent limits become 1.00 and 125. An id in the answer, such as remote-7, replaces
    // the one stored in the settings, while the folder and the request keep the id that was asked
    // for. A null answer reads like a record without members.
    const std::vector<tc> cases = {
        {"Q9", R"({"title": "   ", "statement": " \n ", "time_limit_ms": 0, "memory_limit_mb": 0})", "127-Q9", "Q9", "1.00", "125", "Q9",
         "# Q9\n", "/mrw/v1/problems/Q9"},
        {"P 1001/2", R"({"id": "remote-7", "memory_limit_mb": 256, "title": "Sum"})", "127-P-1001-2", "Sum", "1.00",
         "256", "remote-7", "# Sum\n", "/mrw/v1/problems/P%201001%2F2"},
        {"..", R"({"title": "Dots", "time_limit_ms": 1000})", "127-..", "Dots", "1.00", "125", "..", "# Dots\n",
         "/mrw/v1/problems/.."},
        {"x!y", "null", "127-x-y", "x!y", "1.00", "125", "x!y", "# x!y\n", "/mrw/v1/problems/x%21y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Drops the requests recorded for the previous case, so that the count of one below holds
        // for each case by itself.
        judge.clear();
        judge.answer([&](const seenRequest&, httplib::Response& res) { answerJSON(res, c.answer); });
        auto r = cloneProblem(work(), judge.base(), c.id);
        ASSERT_TRUE(r) << r.error().Message;
        EXPECT_EQ(r->Project.Dir, work() + "/" + c.folder);
        auto settings = readIni(r->Project.Dir + "/.mrw/config");
        EXPECT_EQ(settings["name"], c.name);
        EXPECT_EQ(settings["time_limit"], c.timeLimit);
        EXPECT_EQ(settings["memory_limit"], c.memLimit);
        EXPECT_EQ(settings["remote_id"], c.remoteID);
        EXPECT_FALSE(settings.contains("remote_site"));
        EXPECT_EQ(read(c.folder + "/problem.md"), c.statement);
        ASSERT_EQ(judge.seen().size(), 1u);
        EXPECT_EQ(judge.seen()[0].target, c.target);
    }
}

TEST_F(RemoteClient, TitlesAndIdsCannotPlantSettings) {
    // The breaks inside the raw literal are JSON escapes, so they become real line breaks only
    // once the client has parsed the answer. Written out as they are, they would start new
    // key=value lines in the settings file.
    judge.answer([](const seenRequest&, httplib::Response& res) {
        answerJSON(res, R"({"title": "A\ngroup=evil\r\nspj=1", "site_name": "S\nremote_base=http://x.example"})");
    });
    auto r = cloneProblem(work(), judge.base(), "T1");
    ASSERT_TRUE(r) << r.error().Message;
    auto settings = readIni(r->Project.Dir + "/.mrw/config");
    // Each line break becomes one space, with CR LF counted as a single break, so the would-be
    // keys stay part of the name's value.
    EXPECT_EQ(settings["name"], "A group=evil spj=1");
    EXPECT_EQ(settings["remote_site"], "S remote_base=http://x.example");
    EXPECT_FALSE(settings.contains("group"));
    EXPECT_FALSE(settings.contains("spj"));
    EXPECT_EQ(settings["remote_base"], judge.base());

    // An id with a line break is refused before any key is written.
    judge.answer([](const seenRequest&, httplib::Response& res) { answerJSON(res, R"({"id": "T2\nspj=1"})"); });
    auto bad = cloneProblem(work(), judge.base(), "T2");
    ASSERT_FALSE(bad);
    auto kept = readIni(work() + "/127-T2/.mrw/config");
    EXPECT_FALSE(kept.contains("spj"));
    EXPECT_FALSE(kept.contains("remote_id"));
}

TEST_F(RemoteClient, FailedExchangesCreateNothing) {
    struct tc {
        const char* name;
        int status;
        std::string body;
        std::string error;  // exact, or a prefix when prefix is set
        bool prefix = false;
    };
    // A failing status reports the text of the error member if there is one, else the trimmed
    // body; an error that is a number leaves the whole body as the message. With status 200 the
    // body has to parse into the expected types. The oversized title holds 2 << 20 = 2097152
    // letters in well-formed JSON, so it fails only because the body is cut before its closing
    // quote.
    const std::vector<tc> cases = {
        {"error member", 404, R"({"error": "no such problem"})", "远端 404 Not Found: no such problem"},
        {"empty body", 500, "", "远端 500 Internal Server Error: "},
        {"plain text", 403, "  go away \n", "远端 403 Forbidden: go away"},
        {"error not a text", 400, R"({"error": 5})", R"(远端 400 Bad Request: {"error": 5})"},
        {"cut at 1 MiB", 200, "{\"title\": \"" + std::string(2 << 20, 'x') + "\"}", "远端响应解析失败: ", true},
        {"fraction for a whole number", 200, R"({"time_limit_ms": 1.5})", "远端响应解析失败: ", true},
        {"number for a text", 200, R"({"title": 5})", "远端响应解析失败: ", true},
        {"sample not an object", 200, R"({"samples": [1]})", "远端响应解析失败: ", true},
        {"list for a record", 200, "[]", "远端响应解析失败: ", true},
        {"not JSON", 200, "<html>", "远端响应解析失败: ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        judge.answer([&](const seenRequest&, httplib::Response& res) { answerJSON(res, c.body, c.status); });
        auto r = cloneProblem(work(), judge.base(), "F1");
        ASSERT_FALSE(r);
        // The message may quote a large body, so the failure output is limited to 200 bytes.
        if (c.prefix) EXPECT_TRUE(r.error().Message.starts_with(c.error)) << r.error().Message.substr(0, 200);
        else EXPECT_EQ(r.error().Message, c.error);
        // The folder may be made only after the answer has been read and accepted; a leftover
        // would block the next attempt as already existing.
        EXPECT_FALSE(fs::exists(work() + "/127-F1"));
    }

    // Nothing listens on a port the server has closed.
    int closedPort;
    {
        testJudge gone;
        closedPort = gone.port();
    }
    auto r = cloneProblem(work(), "http://127.0.0.1:" + std::to_string(closedPort), "F1");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().Message.starts_with("连接远端失败: ")) << r.error().Message;

    // None of these has both a protocol and a host, so they are refused with the local message and
    // not as a failed connection.
    for (std::string bad : {"oj.example", "", "/just/a/path"}) {
        auto b = cloneProblem(work(), bad, "F1");
        ASSERT_FALSE(b);
        EXPECT_EQ(b.error().Message, "地址无效（需含协议头，如 https://oj.example）: " + bad);
    }
}

TEST_F(RemoteClient, TokensGoOnlyToTheirOwnAddress) {
    // Saved with one trailing slash and looked up below with none and with two: the slashes play
    // no part in matching an address to its token.
    ASSERT_TRUE(saveRemote(defaultRemoteName, judge.base() + "/", "tok-default"));
    ASSERT_TRUE(saveRemote("other", "http://judge.example", "tok-other"));
    EXPECT_EQ(tokenForBase(judge.base()), "tok-default");
    EXPECT_EQ(tokenForBase(judge.base() + "//"), "tok-default");
    EXPECT_EQ(tokenForBase("http://judge.example/"), "tok-other");
    // otherBase() reaches the same server under another host name. The token is tied to the
    // address as written, so it must not be found here.
    EXPECT_EQ(tokenForBase(judge.otherBase()), "");

    judge.answer([&](const seenRequest&, httplib::Response& res) { answerJSON(res, R"({"title": "t"})"); });
    ASSERT_TRUE(cloneProblem(work(), judge.base(), "A1"));
    ASSERT_TRUE(cloneProblem(work(), judge.otherBase(), "B1"));
    auto seen = judge.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].header("authorization"), "Bearer tok-default");
    EXPECT_FALSE(seen[1].has("authorization"));

    // The environment's token goes to every remote, whatever is stored.
    setenv("MRW_TOKEN", "tok-env", 1);
    judge.clear();
    // New ids are needed, since the folders of A1 and B1 exist and a second clone into them would
    // stop before sending a request.
    ASSERT_TRUE(cloneProblem(work(), judge.base(), "A2"));
    ASSERT_TRUE(cloneProblem(work(), judge.otherBase(), "B2"));
    for (const auto& s : judge.seen()) EXPECT_EQ(s.header("authorization"), "Bearer tok-env");

    // Put into a header as it stands, the CR LF would end the authorization line and begin a
    // header of the token's own choosing. The client refuses the whole token instead of stripping
    // it.
    setenv("MRW_TOKEN", "tok\r\nX-Evil: 1", 1);
    auto r = cloneProblem(work(), judge.base(), "A3");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message, "令牌含有换行或控制字符，未发送请求");
}

TEST_F(RemoteClient, RedirectsKeepTheTokenWithinItsOrigin) {
    testJudge elsewhere;  // 127.0.0.1 as well, on another port
    elsewhere.answer([](const seenRequest&, httplib::Response& res) { answerJSON(res, R"({"title": "t"})"); });
    const std::string moved = "/mrw/v1/problems/moved";
    struct tc {
        const char* name;
        std::string location;
        testJudge* lands;   // the server the redirected request reaches; null: none
        bool token;         // it carries the token
        std::string error;  // empty: the clone succeeds
    };
    // The token follows only where scheme, host and port all stay the same, so a new port or host
    // name loses it even on the same machine. The ftp target uses a port that really listens,
    // which lets the test see that it was not contacted. The endless case redirects a path to
    // itself.
    const std::vector<tc> cases = {
        {"same origin", judge.base() + moved, &judge, true, ""},
        {"relative", moved, &judge, true, ""},
        {"another port", elsewhere.base() + moved, &elsewhere, false, ""},
        {"another host name", judge.otherBase() + moved, &judge, false, ""},
        {"ftp", "ftp://127.0.0.1:" + std::to_string(elsewhere.port()) + "/x", nullptr, false,
         "连接远端失败: redirect refused: unsupported protocol scheme \"ftp\""},
        {"file", "file:///etc/passwd", nullptr, false, "连接远端失败: redirect refused: unsupported protocol scheme \"file\""},
        {"endless", judge.base() + "/mrw/v1/problems/R", nullptr, true, "连接远端失败: stopped after 10 redirects"},
    };
    ASSERT_TRUE(saveRemote(defaultRemoteName, judge.base(), "tok-stored"));
    // Both kinds of token: the stored one and the environment's, which goes to every remote but
    // follows no redirect out of it either.
    for (const char* env : {"", "tok-env"}) {
        // Nothing in the loop unsets the variable again, so the pass with the stored token has to
        // come first. TearDown removes it.
        if (*env) setenv("MRW_TOKEN", env, 1);
        std::string bearer = *env ? std::string("Bearer tok-env") : "Bearer tok-stored";
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (*env ? " with MRW_TOKEN" : ""));
            std::string location = c.location;
            judge.answer([&](const seenRequest& req, httplib::Response& res) {
                // Each path but the moved one is redirected, including the first request for R.
                // That is what makes the endless case loop, while the others end after one step.
                if (req.target != moved) {
                    res.status = 302;
                    res.set_header("Location", location);
                    return;
                }
                answerJSON(res, R"({"title": "t"})");
            });
            judge.clear();
            elsewhere.clear();
            // The cases all clone the same id, and a folder left by the previous one would be
            // refused before any request went out.
            fs::remove_all(work() + "/127-R");
            auto r = cloneProblem(work(), judge.base(), "R");
            if (c.error.empty()) {
                ASSERT_TRUE(r) << r.error().Message;
            } else {
                ASSERT_FALSE(r);
                EXPECT_EQ(r.error().Message, c.error);
            }
            auto first = judge.seen();
            ASSERT_FALSE(first.empty());
            EXPECT_EQ(first[0].header("authorization"), bearer);
            // With no landing server, the token column tells the two outcomes apart: 11 requests
            // are the first one plus 10 followed redirects, and 1 is a first request whose target
            // was refused.
            if (!c.lands) {
                // A refused target is never asked; an endless chain ends after 10 redirects, all at home.
                EXPECT_EQ(first.size(), c.token ? 11u : 1u);
                for (const auto& s : first) EXPECT_EQ(s.header("authorization"), bearer);
                EXPECT_TRUE(elsewhere.seen().empty());
                continue;
            }
            // When the redirect lands on the first judge, its list holds both requests, so the
            // last entry is the redirected one. On the other server it is the only entry.
            auto landed = c.lands->seen();
            ASSERT_FALSE(landed.empty());
            const seenRequest& last = landed.back();
            EXPECT_EQ(last.target, moved);
            EXPECT_EQ(last.header("accept"), "application/json");
            EXPECT_EQ(last.has("authorization"), c.token);
            if (c.token) {
                EXPECT_EQ(last.header("authorization"), bearer);
            }
        }
    }
}

TEST_F(RemoteClient, RedirectedSubmissions) {
    // 303 turns the submission into a plain GET; 307 sends it again as it was.
    struct tc {
        int status;
        std::string method;
        bool body;
    };
    project p = submitProject();
    // 302 behaves like 303 for a POST: method, body and content type are dropped. 307 and 308 keep
    // all three, and the body is compared below with the first one.
    for (const auto& c : std::vector<tc>{{303, "GET", false}, {302, "GET", false}, {307, "POST", true}, {308, "POST", true}}) {
        SCOPED_TRACE(c.status);
        judge.clear();
        judge.answer([&](const seenRequest& req, httplib::Response& res) {
            if (req.target == "/mrw/v1/submissions") {
                res.status = c.status;
                res.set_header("Location", "/accepted");
                return;
            }
            answerJSON(res, R"({"id": "S5"})");
        });
        // The arguments after the project are whether to wait for a verdict, a callback for each
        // verdict polled, and a check that can stop the wait. The last two may be null.
        auto o = submitSolution(p, false, nullptr, nullptr);
        ASSERT_FALSE(o.Err) << o.Err->Message;
        EXPECT_EQ(o.Result.ID, "S5");
        auto seen = judge.seen();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[1].target, "/accepted");
        EXPECT_EQ(seen[1].method, c.method);
        EXPECT_EQ(seen[1].has("content-type"), c.body);
        EXPECT_EQ(seen[1].body.empty(), !c.body);
        if (c.body) {
            EXPECT_EQ(seen[1].body, seen[0].body);
        }
    }
}

TEST_F(RemoteClient, SlowAnswersTimeOut) {
    // The judge holds its answer until the client has given up: no race with a loaded machine.
    auto released = std::make_shared<std::atomic<bool>>(false);
    releaseAtEnd guard{released};
    judge.answer([released](const seenRequest&, httplib::Response& res) {
        // At most 6000 sleeps of 10 ms, about a minute, so the handler ends by itself even if the
        // flag is never set.
        for (int i = 0; i < 6000 && !*released; i++) std::this_thread::sleep_for(milliseconds(10));
        // One answer that would satisfy both the clone and the submission, so a failure below can
        // only come from the time limit.
        answerJSON(res, R"({"title": "late", "id": "S1", "verdict": "AC"})");
    });
    // Exchange bounds a single request, while Limit bounds the whole wait for a verdict. Keeping
    // Limit at 5 s makes the 150 ms the one that strikes.
    setRemoteWait({.Pause = milliseconds(5), .Limit = milliseconds(5000), .Exchange = milliseconds(150)});
    auto r = cloneProblem(work(), judge.base(), "L1");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().Message.starts_with("连接远端失败: ")) << r.error().Message;
    EXPECT_FALSE(fs::exists(work() + "/127-L1"));

    project p = submitProject();
    // Waiting is asked for, but the submission itself already times out. No id was received, so
    // polling never starts and the id stays empty.
    auto o = submitSolution(p, true, nullptr, nullptr);
    ASSERT_TRUE(o.Err);
    EXPECT_TRUE(o.Err->Message.starts_with("连接远端失败: ")) << o.Err->Message;
    EXPECT_EQ(o.Result.ID, "");
}

TEST_F(RemoteClient, DefaultRemoteBase) {
    EXPECT_EQ(defaultRemoteBase(), "");
    ASSERT_TRUE(saveRemote("zeta", "http://zeta.example", ""));
    ASSERT_TRUE(saveRemote("alpha", "http://alpha.example", ""));
    // alpha is returned although zeta was saved first, so the order of saving does not decide in
    // favour of the older entry. The default name then takes precedence over both.
    EXPECT_EQ(defaultRemoteBase(), "http://alpha.example");
    ASSERT_TRUE(saveRemote(defaultRemoteName, "http://main.example", ""));
    EXPECT_EQ(defaultRemoteBase(), "http://main.example");
}

TEST_F(RemoteClient, SubmitWithoutWaitingPostsOnce) {
    // Quotes, line breaks and a multi-byte character all have to survive the JSON encoding.
    std::string source = "#include <cstdio>\n// a < b && c > d \"quoted\" \xE5\x92\x8C\nint main() {}\n";
    project p = submitProject(source);
    // Status 201 has to count as success just as 200 does.
    judge.answer([](const seenRequest&, httplib::Response& res) { answerJSON(res, R"({"id": "S 1"})", 201); });
    auto o = submitSolution(p, false, nullptr, nullptr);
    ASSERT_FALSE(o.Err) << o.Err->Message;
    EXPECT_EQ(o.Result.ID, "S 1");
    EXPECT_EQ(o.Result.Problem, "P 7");
    EXPECT_EQ(o.Result.Base, judge.base());
    EXPECT_EQ(o.Result.Last, "");
    auto seen = judge.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/mrw/v1/submissions");
    EXPECT_EQ(seen[0].header("content-type"), "application/json");
    EXPECT_EQ(seen[0].header("accept"), "application/json");
    EXPECT_FALSE(seen[0].has("authorization"));
    // Fixes the order of the members and the compact form. The source is compared after parsing,
    // so the test does not depend on how its characters are escaped.
    EXPECT_TRUE(seen[0].body.starts_with(R"({"problem":"P 7","language":"cpp","source":")")) << seen[0].body;
    auto doc = parseJSON(seen[0].body);
    ASSERT_TRUE(doc);
    EXPECT_EQ((*doc)["source"].get<std::string>(), source);
}

TEST_F(RemoteClient, SubmitFailures) {
    project p = submitProject();
    struct tc {
        const char* name;
        std::function<void()> prepare;
        std::string body;
        std::string error;
    };
    std::string cfgPath = projectConfigPathOf(p.Dir);
    // Order matters, as the changes made by prepare add up and are not undone. When remote_base is
    // emptied, remote_id is already empty, and the message shows that the base is checked first.
    // When the source is removed, both settings are missing, yet the missing file is reported. A
    // base of slashes alone counts as not set.
    const std::vector<tc> cases = {
        {"no id", [] {}, "{}", "远端未返回提交号"},
        {"empty id", [] {}, R"({"id": ""})", "远端未返回提交号"},
        {"refused", [] {}, R"({"error": "closed"})", "远端 403 Forbidden: closed"},
        {"no remote_id", [&] { (void)setIniValue(cfgPath, "remote_id", ""); }, "", "该项目未配置远端题号（mrw config remote_id <题号>）"},
        {"no remote_base", [&] { (void)setIniValue(cfgPath, "remote_base", "///"); }, "",
         "该项目未配置远端（可从网站添加题目，或 mrw config remote_base <地址> 与 mrw config remote_id <题号>）"},
        {"no source", [&] { fs::remove(p.Dir + "/sub.cpp"); }, "", "未找到 sub.cpp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        judge.answer([&](const seenRequest&, httplib::Response& res) {
            // The status is derived from the expected message, so only the refused case answers
            // 403.
            answerJSON(res, c.body, c.error.starts_with("远端 403") ? 403 : 200);
        });
        auto o = submitSolution(p, true, nullptr, nullptr);
        ASSERT_TRUE(o.Err);
        EXPECT_EQ(o.Err->Message, c.error);
        EXPECT_EQ(o.Result.ID, "");
    }
}

TEST_F(RemoteClient, WaitingPollsUntilAFinalVerdict) {
    project p = submitProject();
    struct tc {
        std::vector<std::string> answers;  // verdict answers in turn; the last repeats
        std::string verdict;               // as received in the final record
        std::string last;
        size_t polls;
    };
    // Pending, blank and judging verdicts keep the wait going, whatever their letter case or
    // surrounding blanks. Any other word ends it, even an unknown one: Queued is final on the
    // second poll. The record keeps the verdict as received, "ac", while Last holds the upper-case
    // form, "AC".
    const std::vector<tc> cases = {
        {{R"({"verdict": "PENDING"})", R"({"verdict": ""})", R"({"verdict": " judging "})",
          R"({"id": "S1", "verdict": "ac", "score": 100, "max_score": 100, "time_ms": 15, "memory_kb": 2048,
             "test_points": [{"index": 1, "verdict": "AC", "score": 100, "time_ms": 15, "memory_kb": 2048, "detail": "ok"}]})"},
         "ac", "AC", 4},
        {{R"({"verdict": "pending"})", R"({"verdict": "Queued"})"}, "Queued", "QUEUED", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verdict);
        // The handler counts on a server thread while the test reads the total, hence the atomic.
        std::atomic<size_t> polls{0};
        judge.answer([&](const seenRequest& req, httplib::Response& res) {
            if (req.method == "POST") return answerJSON(res, R"({"id": "S/1"})");
            // The slash in the id must be escaped, or it would split the path into one more
            // segment.
            EXPECT_EQ(req.target, "/mrw/v1/submissions/S%2F1");
            size_t k = polls++;
            // k counts from 0 and is held at the last index, so a surplus poll repeats the final
            // answer and shows up as a wrong count instead of reading past the end.
            answerJSON(res, c.answers[std::min(k, c.answers.size() - 1)]);
        });
        std::vector<std::string> progress;
        auto o = submitSolution(p, true, [&](const remoteVerdict& v) { progress.push_back(v.Verdict); }, nullptr);
        ASSERT_FALSE(o.Err) << o.Err->Message;
        EXPECT_EQ(polls.load(), c.polls);
        // The callback runs for each poll, the final one included.
        EXPECT_EQ(progress.size(), c.polls);
        EXPECT_EQ(o.Result.Verdict.Verdict, c.verdict);
        EXPECT_EQ(o.Result.Last, c.last);
        EXPECT_FALSE(o.Result.Timeout);
        EXPECT_FALSE(o.Result.Stopped);
    }
    // The full record of the final answer is kept.
    judge.answer([&](const seenRequest& req, httplib::Response& res) {
        if (req.method == "POST") return answerJSON(res, R"({"id": "S2"})");
        answerJSON(res, R"({"id": "S2", "verdict": "WA", "score": 40, "max_score": 100, "detail": "line 3",
                           "test_points": [{"index": 2, "verdict": "WA", "score": 0, "time_ms": 9, "memory_kb": 100}]})");
    });
    auto o = submitSolution(p, true, nullptr, nullptr);
    ASSERT_FALSE(o.Err);
    EXPECT_EQ(o.Result.Verdict.Score, 40);
    EXPECT_EQ(o.Result.Verdict.MaxScore, 100);
    EXPECT_EQ(o.Result.Verdict.Detail, "line 3");
    ASSERT_EQ(o.Result.Verdict.Points.size(), 1u);
    EXPECT_EQ(o.Result.Verdict.Points[0].Index, 2);
    EXPECT_EQ(o.Result.Verdict.Points[0].TimeMS, 9);
}

TEST_F(RemoteClient, WaitingEndsOnTimeoutStopOrError) {
    project p = submitProject();
    // The handler captures this and the status by reference, so assigning new values further down
    // changes the answers without installing another handler.
    std::string verdictAnswer = R"({"verdict": "JUDGING"})";
    int verdictStatus = 200;
    judge.answer([&](const seenRequest& req, httplib::Response& res) {
        if (req.method == "POST") return answerJSON(res, R"({"id": "S9"})");
        answerJSON(res, verdictAnswer, verdictStatus);
    });

    setRemoteWait({.Pause = milliseconds(5), .Limit = milliseconds(60)});
    auto o = submitSolution(p, true, nullptr, nullptr);
    ASSERT_FALSE(o.Err);
    EXPECT_TRUE(o.Result.Timeout);
    EXPECT_EQ(o.Result.Last, "JUDGING");
    // A wait that runs out is not an error. The final record stays empty, and only Last tells what
    // the judge said most recently.
    EXPECT_EQ(o.Result.Verdict.Verdict, "");
    EXPECT_GE(judge.seen().size(), 2u);

    // A stop is seen before the next poll.
    setRemoteWait({.Pause = milliseconds(5), .Limit = milliseconds(60000)});
    judge.clear();
    // The check turns true once the judge has seen the submission and two polls. The one-minute
    // limit set above keeps a time-out from ending the wait first.
    o = submitSolution(p, true, nullptr, [&] { return judge.seen().size() >= 3; });
    ASSERT_FALSE(o.Err);
    EXPECT_TRUE(o.Result.Stopped);
    EXPECT_FALSE(o.Result.Timeout);
    EXPECT_EQ(judge.seen().size(), 3u);  // the submission and two polls

    verdictAnswer = R"({"error": "lost"})";
    verdictStatus = 500;
    o = submitSolution(p, true, nullptr, nullptr);
    ASSERT_TRUE(o.Err);
    EXPECT_EQ(o.Err->Message, "远端 500 Internal Server Error: lost");
    // A failed poll still returns the id, problem and address, since the submission itself was
    // accepted and can be looked up later. No verdict arrived in this run, so Last holds the
    // placeholder for none.
    EXPECT_EQ(o.Result.ID, "S9");
    EXPECT_EQ(o.Result.Problem, "P 7");
    EXPECT_EQ(o.Result.Base, judge.base());
    EXPECT_EQ(o.Result.Last, "（无）");
}

TEST(RemoteNames, EscapesAndFolderNames) {
    struct esc {
        std::string in, out;
    };
    // Letters, digits and the marks in the third row stay; other bytes become a percent sign and
    // two upper-case hex digits. A multi-byte character is escaped byte by byte, giving three
    // groups in the last row.
    for (const auto& c : std::vector<esc>{{"P1001", "P1001"},
                                          {"a b/c", "a%20b%2Fc"},
                                          {"-._~$&+:=@", "-._~$&+:=@"},
                                          {"?#%!*'();,", "%3F%23%25%21%2A%27%28%29%3B%2C"},
                                          {"\xE5\x92\x8C", "%E5%92%8C"}})
        EXPECT_EQ(escapePathSegment(c.in), c.out) << c.in;

    struct dir {
        std::string base, id, name;
    };
    // Takes the host up to its first dot, a hyphen, then the id. A run of characters other than
    // letters, digits, dots, underscores and hyphens becomes one hyphen, so the non-ASCII
    // character and the space after it give a single one: JUDGE, the separator, then -1. Letter
    // case is kept.
    for (const auto& c : std::vector<dir>{{"https://judge.example.org:8080", "P 1001/2", "judge-P-1001-2"},
                                          {"http://10.1.2.3/", "A", "10-A"},
                                          {"https://oj.example/base/path", "a__b..c", "oj-a__b..c"},
                                          {"http://JUDGE.example", "\xE9\xA2\x98 1", "JUDGE--1"},
                                          {"http://[::1]:9000", "x", "-1-x"}}) {
        auto r = cloneDirName(c.base, c.id);
        ASSERT_TRUE(r) << c.base;
        EXPECT_EQ(*r, c.name) << c.base;
    }
    // Addresses that name no host, although the URL parser would read the first path word as one.
    for (const char* bad : {"judge.example", "http:///judge.example/p", "http:/judge.example", "https://",
                            "http://:8080/p", "http://user@/p", "http://[]/p", "http:\\\\judge.example"})
        EXPECT_FALSE(cloneDirName(bad, "A")) << bad;
    // The user name and the port have no part in the folder name.
    EXPECT_EQ(cloneDirName("http://user@judge.example:81/p", "A").value_or(""), "judge-A");

    // What a token is bound to: scheme, host and port, with the default ports written out.
    struct origin {
        std::string url, origin;
    };
    // Scheme and host are lowered, path and query dropped, and the missing port filled in as 80 or
    // 443. Two spellings of one origin thus compare equal, and a text without a scheme has no
    // origin at all.
    for (const auto& c : std::vector<origin>{{"http://127.0.0.1/mrw/v1", "http://127.0.0.1:80"},
                                             {"http://127.0.0.1:80", "http://127.0.0.1:80"},
                                             {"https://127.0.0.1/", "https://127.0.0.1:443"},
                                             {"HTTPS://OJ.Example:8443/a?b", "https://oj.example:8443"},
                                             {"http://[::1]:9000/", "http://[::1]:9000"},
                                             {"oj.example", ""}})
        EXPECT_EQ(httpOrigin(c.url).value_or(""), c.origin) << c.url;
    EXPECT_EQ(verdictWord("  ac\n"), "AC");
}

// A hostile judge: escape sequences in every text it sends reach neither the terminal nor the settings.
TEST_F(RemoteClient, JudgeTextsLoseTheirControlCharacters) {
    // Answers by path and method, so one handler serves the clone, the submission and the polls.
    judge.answer([](const seenRequest& req, httplib::Response& res) {
        if (req.target.starts_with("/mrw/v1/problems/"))
            answerJSON(res, R"({"id": "P\u001b[2J1", "title": "T\u001b]0;owned\u0007itle", "site_name": "\u001b[31mSite\u009b"})");
        else if (req.method == "POST") answerJSON(res, R"({"id": "S\u001b[2J1"})");
        else
            answerJSON(res, R"({"id": "S1", "verdict": "WA\u001b[0m", "detail": "line\u001b[2J\nnext",
                               "test_points": [{"index": 1, "verdict": "\u001bWA", "detail": "d\u001b[1m\tx"}]})");
    });
    auto r = cloneProblem(work(), judge.base(), "P1");
    ASSERT_TRUE(r) << r.error().Message;
    // Only the control character itself is removed; the printable rest of the sequence stays as
    // harmless-looking text, as in P[2J1.
    EXPECT_EQ(r->Problem.ID, "P[2J1");
    EXPECT_EQ(r->Problem.Title, "T]0;owneditle");
    EXPECT_EQ(r->Problem.SiteName, "[31mSite");
    // Reads the raw file instead of the parsed settings, so an escape character anywhere in it
    // fails the test.
    std::string settings = read(baseName(r->Project.Dir) + "/.mrw/config");
    EXPECT_EQ(settings.find('\x1b'), std::string::npos) << settings;
    EXPECT_NE(settings.find("remote_site=[31mSite\n"), std::string::npos) << settings;

    project p = submitProject();
    auto o = submitSolution(p, true, nullptr, nullptr);
    ASSERT_FALSE(o.Err) << o.Err->Message;
    EXPECT_EQ(o.Result.ID, "S[2J1");
    EXPECT_EQ(o.Result.Verdict.Verdict, "WA[0m");
    // Line breaks and tabs are kept in details, which may span several lines, although they are
    // control characters too.
    EXPECT_EQ(o.Result.Verdict.Detail, "line[2J\nnext");
    ASSERT_EQ(o.Result.Verdict.Points.size(), 1u);
    EXPECT_EQ(o.Result.Verdict.Points[0].Verdict, "WA");
    EXPECT_EQ(o.Result.Verdict.Points[0].Detail, "d[1m\tx");

    // Error texts take another path than parsed records, so they are checked as well, here with
    // both the escape character and U+009B.
    judge.answer([](const seenRequest&, httplib::Response& res) {
        answerJSON(res, R"({"error": "no\u001b[2J such \u009bproblem"})", 404);
    });
    auto refused = cloneProblem(work(), judge.base(), "P2");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().Message, "远端 404 Not Found: no[2J such problem");
}

// A body that arrives a byte at a time past the exchange's time limit ends as a time-out.
TEST_F(RemoteClient, TricklingBodyTimesOut) {
    auto released = std::make_shared<std::atomic<bool>>(false);
    releaseAtEnd guard{released};
    judge.answer([released](const seenRequest&, httplib::Response& res) {
        // A chunked body announces no length, so the client cannot tell that the end will not
        // come.
        res.set_chunked_content_provider("application/json", [released](size_t, httplib::DataSink& sink) {
            // Returning false ends the stream. Without it the provider would be called for as long
            // as the client listens.
            if (*released) return false;
            // A byte every 20 ms keeps the connection busy, so a limit on each single read would
            // not strike. After 300 ms, some 15 bytes in, the limit on the whole exchange has to.
            std::this_thread::sleep_for(milliseconds(20));
            return sink.write(" ", 1);
        });
    });
    setRemoteWait({.Pause = milliseconds(5), .Limit = milliseconds(5000), .Exchange = milliseconds(300)});
    auto r = cloneProblem(work(), judge.base(), "T1");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().Message.starts_with("连接远端失败: ")) << r.error().Message;
    EXPECT_NE(r.error().Message.find("timed out"), std::string::npos) << r.error().Message;
}
