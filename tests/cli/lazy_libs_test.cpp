// libcurl, libzip and libcrypto are loaded by the commands that use them, and only by those; without
// them those commands fail with a message and everything else works.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/run_mrw.hpp"
#include "support/test_judge.hpp"

using namespace mrwtest;

namespace {

// Runs mrw as a child process and judges it by exit code, output and the dynamic loader's own
// trace. One test looks up each library name in that trace and compares the result with what the
// command is expected to load. The other puts unusable files of the same names first on the search
// path and expects the commands to name the broken one and leave nothing half done. Both skip
// themselves unless MRW_LAZY_LIBS is defined, and each works in a sandbox of its own.
const std::vector<std::string> lazyLibs = {"libcurl.so", "libzip.so", "libcrypto.so"};

// The dynamic loader's own account of the libraries a run loaded.
std::string loadedLibraries(const sandbox& s, const std::vector<std::string>& args) {
    // With LD_DEBUG=libs the loader writes its trace to standard error, so the account comes from
    // r.err. The exit code is checked here because a command that failed early might not have
    // reached its libraries.
    auto r = s.run(args, {.env = {{"LD_DEBUG", "libs"}}});
    EXPECT_EQ(r.code, 0) << r.err;
    return r.err;
}

}  // namespace

TEST(LazyLibraries, LoadedOnlyByCommandsThatUseThem) {
#ifndef MRW_LAZY_LIBS
    GTEST_SKIP() << "linked in this build";
#endif
    sandbox s;
    s.write(s.profile() + "/config", "editor=vim %s\n");
    struct tc {
        std::vector<std::string> args;
        std::vector<std::string> loads;
    };
    const std::vector<tc> cases = {
        {{"version"}, {}},
        {{"config", "export", "b"}, {"libzip.so", "libcrypto.so"}},  // libzip needs libcrypto itself
        {{"config", "remote_token", "t-1"}, {"libcrypto.so"}},
    };
    for (const auto& c : cases) {
        std::string seen = loadedLibraries(s, c.args);
        // A control: without a trace the searches below would find nothing, and the version case,
        // which expects no library, would pass without proving anything.
        ASSERT_NE(seen.find("libstdc++.so"), std::string::npos) << "no loader account:\n" << seen;
        for (const auto& lib : lazyLibs) {
            // Both directions are tested. For the export, libzip.so and libcrypto.so must appear
            // and libcurl.so must not. The names are matched as substrings, so libcurl.so.4 in the
            // trace counts as libcurl.so.
            bool want = std::find(c.loads.begin(), c.loads.end(), lib) != c.loads.end();
            EXPECT_EQ(seen.find(lib) != std::string::npos, want) << c.args[0] << " " << lib;
        }
    }
}

TEST(LazyLibraries, BrokenLibrariesFailCleanly) {
#ifndef MRW_LAZY_LIBS
    GTEST_SKIP() << "linked in this build";
#endif
    sandbox s;
    testJudge judge;
    judge.answer([](const seenRequest&, httplib::Response& res) { answerJSON(res, R"({"id": "P1", "title": "t"})"); });
    // Cloning and adding the remote run with working libraries, because the submit below needs the
    // folder 127-P1 and a remote to send to.
    ASSERT_EQ(s.run({"clone", judge.base(), "P1"}).code, 0);
    ASSERT_EQ(s.run({"config", "remote", "add", "oj", judge.base()}).code, 0);
    // Drops the requests the clone made, so that an empty judge.seen() later shows that the submit
    // sent nothing.
    judge.clear();

    // A damaged installation: each library's name found first is no library at all.
    const std::string dir = s.root() + "/lib";
    // The loader looks for exact file names, so these carry the version suffix that the error
    // messages are expected to repeat.
    for (const char* name : {"libcurl.so.4", "libzip.so.4", "libcrypto.so.3"})
        s.write(dir + "/" + name, "not a library\n");
    const runOptions broken{.env = {{"LD_LIBRARY_PATH", dir}}};
    auto cannot = [&](const std::string& name) { return "无法加载程序库 " + dir + "/" + name; };

    auto r = s.run({"version"}, broken);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("Marrow v")) << r.out;

    r = s.run({"submit", "-q"}, {.cwd = "127-P1", .env = broken.env});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(cannot("libcurl.so.4")), std::string::npos) << r.err;
    EXPECT_TRUE(judge.seen().empty());

    r = s.run({"config", "export", "b"}, broken);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(cannot("libzip.so.4")), std::string::npos) << r.err;
    EXPECT_FALSE(s.exists("b.zip"));

    // The token is refused, never stored in the clear.
    r = s.run({"config", "remote", "token", "oj", "sekrit-1"}, broken);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.starts_with("无法加密保存令牌")) << r.err;
    EXPECT_EQ(s.read(s.profile() + "/config").find("sekrit-1"), std::string::npos);

    // Made with working libraries, so the import below has a real archive to open and can fail on
    // the library alone.
    ASSERT_EQ(s.run({"config", "export", "good"}).code, 0);
    r = s.run({"config", "import", "good.zip"}, broken);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(cannot("libzip.so.4")), std::string::npos) << r.err;

    ASSERT_EQ(s.run({"config", "lang", "en"}).code, 0);
    r = s.run({"config", "export", "b"}, broken);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Cannot load the library " + dir + "/libzip.so.4"), std::string::npos) << r.err;
}
