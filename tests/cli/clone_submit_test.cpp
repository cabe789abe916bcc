// mrw clone and mrw submit against a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include "support/run_mrw.hpp"
#include "support/test_judge.hpp"

using namespace mrwtest;

namespace {

// The two blanks inside site_name come out as one in the clone report, and 1500 ms is printed as
// 1.50s.
const char* const aplusb = R"({"id": "P1", "title": "A+B", "site_name": "Test  Judge", "time_limit_ms": 1500,
  "memory_limit_mb": 256, "samples": [{"input": "1 2\n", "output": "3\n"}, {"input": "2 2\n", "output": "4\n"}]})";

// Answers every problem request with the given body.
void serveProblem(testJudge& judge, std::string body) {
    // The body is captured by value because the handler answers requests that arrive after this
    // function has returned.
    judge.answer([body](const seenRequest&, httplib::Response& res) { answerJSON(res, body); });
}

}  // namespace

TEST(CloneCommand, WritesTheProjectAndReports) {
    sandbox s;
    testJudge judge;
    serveProblem(judge, aplusb);
    // The address is given with a closing slash here and without one in the second clone below;
    // both lead to the folder 127-P1, made from the start of the judge's host and the problem id.
    auto r = s.run({"clone", judge.base() + "/", "P1"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "题目 P1 A+B\n时限 1.50s  内存 256MB\n样例 2 组，远端 Test Judge\n");
    EXPECT_EQ(s.read("127-P1/1.in"), "1 2\n");
    EXPECT_EQ(s.read("127-P1/2.out"), "4\n");
    EXPECT_EQ(s.read("127-P1/problem.md"), "# A+B\n");
    // Running status inside the new folder shows that clone left a working project behind, with
    // the title, limits and samples stored where other commands find them.
    auto st = s.run({"status"}, {.cwd = "127-P1"});
    EXPECT_EQ(st.code, 0);
    EXPECT_TRUE(st.out.starts_with("A+B  ")) << st.out;
    EXPECT_NE(st.out.find("1.50s / 256MB"), std::string::npos) << st.out;
    EXPECT_NE(st.out.find("样例 2"), std::string::npos) << st.out;
    EXPECT_NE(s.read(s.profile() + "/registry").find(s.path("127-P1")), std::string::npos);

    // A folder that is already there is refused, so a second clone cannot overwrite work done in
    // the first.
    r = s.run({"clone", judge.base(), "P1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "目录 127-P1 已存在\n");
}

TEST(CloneCommand, LimitLineAndSiteFallback) {
    sandbox s;
    testJudge judge;
    struct tc {
        std::string id, body, out;
    };
    // Each row leaves fields out. A missing limit drops its part of the line, and a missing or
    // blank site name falls back to the address. The id in the answer wins over the typed one (T1
    // becomes T-1), and a sample with empty input and output still counts as one.
    const std::vector<tc> cases = {
        {"M1", R"({"memory_limit_mb": 64})", "题目 M1\n内存 64MB\n样例 0 组，远端 " + judge.base() + "\n"},
        {"N1", R"({"title": "N", "samples": [{"input": "", "output": ""}]})",
         "题目 N1 N\n样例 1 组，远端 " + judge.base() + "\n"},
        {"T1", R"({"id": "T-1", "time_limit_ms": 2000, "site_name": " \t "})",
         "题目 T-1\n时限 2.00s\n样例 0 组，远端 " + judge.base() + "\n"},
    };
    for (const auto& c : cases) {
        serveProblem(judge, c.body);
        auto r = s.run({"clone", judge.base(), c.id});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(CloneCommand, ChoosingTheRemote) {
    sandbox s;
    testJudge judge;
    serveProblem(judge, R"({"title": "x"})");
    // This address belongs to a range reserved for documentation, so a clone that succeeds with it
    // on the command line must have used the named remote instead.
    std::string unreachable = "http://192.0.2.1:9";
    struct tc {
        const char* name;
        std::vector<std::vector<std::string>> setup;  // config commands run first
        std::vector<std::string> args;
        int code;
        std::string err;
        std::string target;  // the request the judge saw; empty for none
    };
    const std::vector<tc> cases = {
        {"nothing configured", {}, {"clone", "A1"}, 1,
         "未配置远程地址：mrw config remote <地址>，或直接 mrw clone <地址> <题号>\n", ""},
        {"first named remote", {{"config", "remote", "add", "judge", judge.base()}}, {"clone", "A2"}, 0, "",
         "/mrw/v1/problems/A2"},
        {"default by its name", {{"config", "remote", judge.base()}}, {"clone", "-r", "默认", "A3"}, 0, "",
         "/mrw/v1/problems/A3"},
        {"named remote wins over the typed address", {{"config", "remote", "add", "judge", judge.base()}},
         {"clone", "--remote", "judge", unreachable, "A4"}, 0, "", "/mrw/v1/problems/A4"},
        {"option not first", {{"config", "remote", "add", "judge", judge.base()}}, {"clone", "A5", "-r", "judge"}, 1,
         "用法: mrw clone [-r 远端名] [<地址>] <题号>\n", ""},
        {"no arguments", {}, {"clone"}, 1, "用法: mrw clone [-r 远端名] [<地址>] <题号>\n", ""},
        {"unknown remote", {{"config", "remote", "add", "judge", judge.base()}}, {"clone", "-r", "nope", "A6"}, 1,
         "没有名为 'nope' 的远端（mrw config remote ls 查看）\n", ""},
        // The URL parser would take the judge's address for the host of these two: nothing may be sent.
        {"address with an empty host", {}, {"clone", "http:///" + judge.base().substr(7), "A7"}, 1,
         "地址无效（需含协议头，如 https://oj.example）: http:///" + judge.base().substr(7) + "\n", ""},
        {"address without the two slashes", {}, {"clone", "http:/" + judge.base().substr(7), "A8"}, 1,
         "地址无效（需含协议头，如 https://oj.example）: http:/" + judge.base().substr(7) + "\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The remotes set up by one case must not be there for the next, so each case gets its own
        // sandbox. The judge is shared, and its request log is emptied instead.
        sandbox fresh;
        for (const auto& cmd : c.setup) ASSERT_EQ(fresh.run(cmd).code, 0);
        judge.clear();
        auto r = fresh.run(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(r.err, c.err);
        auto seen = judge.seen();
        if (c.target.empty()) {
            EXPECT_TRUE(seen.empty());
        } else {
            // This has to be an ASSERT: with an empty list the next line would read past its end.
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].target, c.target);
        }
    }
}

namespace {

// A project "sub" cloned from the judge, ready to submit.
void clonedProject(const sandbox& s, testJudge& judge) {
    // The folder is named after the id, not the title, so the submit tests run in 127-P1. They
    // then give the judge a new answer, since this one only suits the clone.
    serveProblem(judge, R"({"id": "P1", "title": "sub"})");
    // A failed ASSERT in a helper returns from the helper only; the calling test goes on and then
    // fails at its own first check.
    ASSERT_EQ(s.run({"clone", judge.base(), "P1"}).code, 0);
}

}  // namespace

// With -q, submit posts the solution and ends without asking for the verdict, so the judge sees a
// single request. Giving the option twice is accepted.
TEST(SubmitCommand, QuietSubmitsOnce) {
    sandbox s;
    testJudge judge;
    clonedProject(s, judge);
    judge.answer([](const seenRequest&, httplib::Response& res) { answerJSON(res, R"({"id": "S1"})"); });
    for (const auto& args : std::vector<std::vector<std::string>>{{"submit", "-q"}, {"sub", "-q", "--quiet"}}) {
        // Without this the log would still hold the clone's request, or the one from the round
        // before, and the count of one would fail.
        judge.clear();
        auto r = s.run(args, {.cwd = "127-P1"});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "已提交 S1（P1 @ " + judge.base() + "）\n");
        auto seen = judge.seen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].method, "POST");
        EXPECT_EQ(seen[0].target, "/mrw/v1/submissions");
    }
    auto r = s.run({"submit", "-x"}, {.cwd = "127-P1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "用法: mrw submit [-q]\n");

    // The token stored for this address goes along; MRW_TOKEN replaces it.
    ASSERT_EQ(s.run({"config", "remote", "add", "oj", judge.base()}).code, 0);
    // The remote is named only after the project was cloned from the bare address, so submit has
    // to find the token by comparing addresses, not by a name kept in the project.
    ASSERT_EQ(s.run({"config", "remote", "token", "oj", "secret-1"}).code, 0);
    judge.clear();
    ASSERT_EQ(s.run({"sub", "-q"}, {.cwd = "127-P1"}).code, 0);
    ASSERT_EQ(s.run({"sub", "-q"}, {.cwd = "127-P1", .env = {{"MRW_TOKEN", "env-2"}}}).code, 0);
    auto seen = judge.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].header("authorization"), "Bearer secret-1");
    EXPECT_EQ(seen[1].header("authorization"), "Bearer env-2");
}

TEST(SubmitCommand, WaitsAndPrintsTheVerdict) {
    sandbox s;
    testJudge judge;
    clonedProject(s, judge);
    std::string points;
    // Eleven points of 8 give the 88 in the second case; the twelfth fails with 0 and a detail.
    // Twelve are needed to reach two-digit numbers, which makes the column wider: "#1" is padded
    // to the width of "#10". The \n in the raw literal stays a JSON escape until the program
    // parses it.
    for (int i = 1; i <= 12; i++)
        points += std::string(i > 1 ? "," : "") + R"({"index": )" + std::to_string(i) + R"(, "verdict": ")" +
                  (i == 12 ? "wa" : "AC") + R"(", "score": )" + (i == 12 ? "0" : "8") + R"(, "time_ms": )" +
                  std::to_string(i) + R"(, "memory_kb": 100)" + (i == 12 ? R"(, "detail": "expected 3\ngot 4")" : "") + "}";
    struct tc {
        const char* name;
        std::string verdict;
        int code;
        std::string out;  // after the submitted line
    };
    // Verdicts are trimmed and put in capitals (" ac " becomes AC), and AC alone gives exit code 0
    // here. Absent totals are left out of the verdict line, but a test point without time and
    // memory shows 0ms 0KB. A point's detail is indented by four blanks, the detail of the whole
    // by two.
    const std::vector<tc> cases = {
        {"accepted with scores", R"({"verdict": " ac ", "score": 100, "max_score": 100, "time_ms": 31, "memory_kb": 2048})",
         0, "AC  100/100分  31ms 2048KB\n"},
        {"wrong with points and detail",
         R"({"verdict": "wa", "score": 88, "max_score": 100, "detail": "l1\nl2", "test_points": [)" + points + "]}", 1,
         "WA  88/100分\n"
         "  #1  AC   1ms 100KB  8分\n  #2  AC   2ms 100KB  8分\n  #3  AC   3ms 100KB  8分\n  #4  AC   4ms 100KB  8分\n"
         "  #5  AC   5ms 100KB  8分\n  #6  AC   6ms 100KB  8分\n  #7  AC   7ms 100KB  8分\n  #8  AC   8ms 100KB  8分\n"
         "  #9  AC   9ms 100KB  8分\n  #10 AC   10ms 100KB  8分\n  #11 AC   11ms 100KB  8分\n"
         "  #12 WA   12ms 100KB  0分\n    expected 3\n    got 4\n  l1\n  l2\n"},
        {"bare verdict", R"({"verdict": "CE", "test_points": [{"index": 1, "verdict": "CE"}]})", 1,
         "CE\n  #1 CE   0ms 0KB\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The POST gets an id and the requests that follow get the finished verdict at once, so
        // waiting ends on the first answer. c is held by reference, which works because every
        // round installs a new handler before it submits.
        judge.answer([&](const seenRequest& req, httplib::Response& res) {
            if (req.method == "POST") return answerJSON(res, R"({"id": "S7"})");
            answerJSON(res, c.verdict);
        });
        auto r = s.run({"submit"}, {.cwd = "127-P1"});
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(r.out, "已提交 S7（P1 @ " + judge.base() + "）\n" + c.out);
    }

    // On a terminal the verdict is coloured: green only for AC.
    judge.answer([&](const seenRequest& req, httplib::Response& res) {
        if (req.method == "POST") return answerJSON(res, R"({"id": "S8"})");
        answerJSON(res, R"({"verdict": "tle"})");
    });
    // 31 is the terminal code for red. The runs above had no terminal, and their exact comparisons
    // show that no colour codes are written then.
    auto r = s.run({"submit"}, {.cwd = "127-P1", .stdoutTty = true});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("\x1b[31mTLE\x1b[0m"), std::string::npos) << r.out;
}

TEST(SubmitCommand, Failures) {
    sandbox s;
    testJudge judge;
    clonedProject(s, judge);
    // The message joins the HTTP status with the error text from the body. The submitted line is
    // printed only once the judge has accepted, so standard output stays empty.
    judge.answer([](const seenRequest&, httplib::Response& res) { answerJSON(res, R"({"error": "queue full"})", 503); });
    auto r = s.run({"submit"}, {.cwd = "127-P1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "远端 503 Service Unavailable: queue full\n");
    EXPECT_EQ(r.out, "");

    // An empty value clears the project's address, which leaves submit with nowhere to send to.
    ASSERT_EQ(s.run({"config", "remote_base", ""}, {.cwd = "127-P1"}).code, 0);
    r = s.run({"submit"}, {.cwd = "127-P1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err,
              "该项目未配置远端（可从网站添加题目，或 mrw config remote_base <地址> 与 mrw config remote_id <题号>）\n");
    // Without a cwd the command runs outside the project folder, so this refusal comes before any
    // question about the remote.
    r = s.run({"submit"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.starts_with("当前目录不属于任何项目")) << r.err;
}
