// Self-update against a real HTTP server on 127.0.0.1: the version check and its sources, the signed
// download, extraction, the checks of the running executable, and update.sh replacing a fake install.
#include "update/update.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "base/files.hpp"
#include "base/http.hpp"
#include "base/version.hpp"
#include "projects/config.hpp"
#include "support/programs.hpp"
#include "support/update_release.hpp"

using namespace mrwtest;

namespace {

namespace fs = std::filesystem;

// Shared ground for the tests that need a server: each test gets its own temporary folder and its
// own release server. The update settings are global to the process, so a test installs them
// through use() and TearDown takes them away again.
class updateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // English off: the messages below are the Chinese texts.
        mrw::setBaseDir(dir / "profile");
        ASSERT_TRUE(mrw::makeDirs(dir / "profile"));
    }
    // Without this reset a later test would still hold the addresses of a server that has already
    // stopped. An empty optional brings back the build's own settings, which
    // BuildSettingsArePlaceholdersWithoutKey relies on too.
    void TearDown() override { mrw::setUpdateConfigForTests(std::nullopt); }
    // Works on its own copy of the settings. A test that changes its config afterwards must call
    // this again before the change counts.
    void use(mrw::updateConfig c) { mrw::setUpdateConfigForTests(std::move(c)); }

    // Declared before the server and before the members of derived fixtures, so it is built first
    // and removed last. The key folder of updateDownloadTest depends on that order.
    tempFolder dir;
    releaseServer server;
};

// Permission bits with the file type masked off. The zeroed struct makes a failed stat show up as
// mode 0, which matches none of the modes expected here.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(UpdateVersions, ParseAndCompare) {
    struct tc {
        const char* text;
        bool valid;
        uint64_t major, minor, patch;
    };
    // The text is trimmed, one lower-case "v" is dropped, and absent parts count as 0, so "1.3" is
    // 1.3.0. Dots split before dashes cut: "1-rc.2-x.3" becomes "1-rc", "2-x" and "3", which gives
    // 1, 2, 3. "-1.0.0" fails because nothing stands before its dash. A part may go up to 2^63 -
    // 1, and one more is refused although the field is unsigned.
    const std::vector<tc> parsed = {
        {"v1.4.0", true, 1, 4, 0},       {" v1.3.9\n", true, 1, 3, 9},   {"1.3", true, 1, 3, 0},
        {"v1.3.10-beta", true, 1, 3, 10}, {"2", true, 2, 0, 0},          {"+1.+2.+3", true, 1, 2, 3},
        {"1-rc.2-x.3", true, 1, 2, 3},    {"V1.4.0", false, 0, 0, 0},    {"1.2.3.4", false, 0, 0, 0},
        {"", false, 0, 0, 0},             {"v", false, 0, 0, 0},         {"vv1.0.0", false, 0, 0, 0},
        {"1..2", false, 0, 0, 0},         {"1.x.0", false, 0, 0, 0},     {"-1.0.0", false, 0, 0, 0},
        {"9223372036854775807", true, 9223372036854775807ull, 0, 0},      {"9223372036854775808", false, 0, 0, 0},
        {"nightly", false, 0, 0, 0},
    };
    for (const auto& c : parsed) {
        mrw::semver v = mrw::parseSemver(c.text);
        EXPECT_EQ(v.Valid, c.valid) << c.text;
        // The numbers of a refused text are left unchecked; the zeros in the table only fill the
        // columns.
        if (c.valid) {
            EXPECT_EQ(std::vector<uint64_t>({v.Major, v.Minor, v.Patch}), std::vector<uint64_t>({c.major, c.minor, c.patch}))
                << c.text;
        }
    }
    struct cmp {
        const char *candidate, *current;
        bool newer;
    };
    // Parts compare as numbers, so 1.3.10 is above 1.3.9. A suffix carries no weight: "1.3.9-rc"
    // equals "v1.3.9", and neither would replace the other. If either side does not parse, the
    // answer is no, as with "v9.0.0" against "bad".
    const std::vector<cmp> compared = {
        {"v1.4.0", "v1.3.9", true},  {"1.3", "v1.3.9", false},      {"v1.3.10-beta", "v1.3.9", true},
        {"V1.4.0", "v1.3.9", false}, {"1.2.3.4", "v1.0.0", false},  {"v1.3.9", "v1.3.9", false},
        {"v1.3.9", "1.3.9-rc", false}, {"v2.0.0", "v1.99.99", true}, {"v1.3.8", "v1.3.9", false},
        {"v9.0.0", "bad", false},
    };
    for (const auto& c : compared) EXPECT_EQ(mrw::isNewerVersion(c.candidate, c.current), c.newer) << c.candidate << " vs " << c.current;
}

// Runs without the fixture, so it has to clear the test settings itself before asking about the
// build's own addresses.
TEST(UpdateVersions, BuildSettingsArePlaceholdersWithoutKey) {
    mrw::updateConfig c = mrw::buildUpdateConfig();
    for (const std::string& url : {c.ReleaseAPI, c.VersionFile, c.MirrorPrefix, c.ReleaseDownload, mrw::releasesPageURL()})
        EXPECT_TRUE(url.starts_with("https://") && url.find(".example") != std::string::npos) << url;
    EXPECT_EQ(c.PublicKey, "");
    EXPECT_FALSE(c.AllowLoopbackHTTP);
    EXPECT_EQ(c.CheckTimeoutMS, 5000);
    EXPECT_EQ(c.DownloadTimeoutMS, 600000);
    // Loopback http is refused unless a test allows it; the placeholders are never asked at all, so a
    // build without real addresses never reaches the network.
    mrw::setUpdateConfigForTests(std::nullopt);
    EXPECT_FALSE(mrw::updateAddressAllowed("http://127.0.0.1:1/x"));
    // The loopback switch concerns plain http; https to the same host passes while the switch is
    // off.
    EXPECT_TRUE(mrw::updateAddressAllowed("https://127.0.0.1:1/x"));
    // The last address shows that the placeholder check ignores letter case and a trailing dot in
    // the host name.
    for (const std::string& url : {c.ReleaseAPI, c.VersionFile, c.MirrorPrefix + c.ReleaseAPI, c.ReleaseDownload,
                                   std::string("https://EXAMPLE./x")})
        EXPECT_FALSE(mrw::updateAddressAllowed(url)) << url;
    EXPECT_EQ(mrw::fetchLatestUpdate().Version, "");
    // Building the addresses does not filter out placeholders: both come back, the mirrored one
    // first and the direct one second. The refusal happens at download time.
    auto urls = mrw::updateAssetURLs("v9.9.9");
    ASSERT_EQ(urls.size(), 2u);
    // The target folder does not exist, yet the error is about the address, so the address is
    // judged before the output file can matter.
    auto st = mrw::downloadOneUpdate(urls[1], "/nonexistent/x", nullptr);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message, "不可用的更新地址（须为 https 且不是占位地址）：" + urls[1]);
}

// Walks down the order of sources by spoiling one more at each step: the mirrored release record,
// then the version document, then the direct release record.
TEST_F(updateTest, SourcesAreAskedInOrderAndTheFirstVersionWins) {
    use(server.config(""));
    const std::string api = "/api/latest", mirroredAPI = server.mirrored(api);

    // The mirrored release record answers: nothing else is asked.
    server.json(mirroredAPI, R"({"tag_name": " v1.4.0 ", "name": "ignored"})");
    // The lower sources offer higher versions on purpose. The result then tells which source
    // answered, and shows that position decides and not the highest number.
    server.json("/version.json", R"({"version": "v7.0.0", "github": "https://releases.marrow.example/r"})");
    server.json(api, R"({"tag_name": "v8.0.0"})");
    mrw::updateCheck got = mrw::fetchLatestUpdate();
    EXPECT_EQ(got.Version, "v1.4.0");
    EXPECT_EQ(got.Link, "");
    // Comparing the full list checks the order and also that no further request was made.
    EXPECT_EQ(server.paths(), std::vector<std::string>({mirroredAPI}));
    ASSERT_EQ(server.http.seen().size(), 1u);
    EXPECT_EQ(server.http.seen()[0].header("accept"), "application/vnd.github+json");

    // A tag that is no version: the version document is next, with its link and a fresh "t".
    server.http.clear();
    // Only the record of requests was emptied above, through server.http; the routes for the
    // version document and the direct record stay in place.
    server.json(mirroredAPI, R"({"tag_name": "nightly"})");
    got = mrw::fetchLatestUpdate();
    EXPECT_EQ(got.Version, "v7.0.0");
    EXPECT_EQ(got.Link, "https://releases.marrow.example/r");
    auto seen = server.http.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[1].target.starts_with("/version.json?t=")) << seen[1].target;
    std::string t = seen[1].target.substr(std::string("/version.json?t=").size());
    EXPECT_GE(t.size(), 19u);
    EXPECT_EQ(t.find_first_not_of("0123456789"), std::string::npos) << t;
    EXPECT_EQ(seen[1].header("accept"), "application/json");

    // The document fails too: the direct record is taken whatever it says, and is not newer.
    server.http.clear();
    server.json("/version.json", "{not json");
    server.json(api, R"({"tag_name": "latest-build"})");
    got = mrw::fetchLatestUpdate();
    // As the last source, the direct record is not required to parse as a version. That does no
    // harm, because isNewerVersion refuses a candidate it cannot parse.
    EXPECT_EQ(got.Version, "latest-build");
    EXPECT_EQ(got.Link, "");
    EXPECT_EQ(server.paths(), std::vector<std::string>({mirroredAPI, "/version.json", api}));
    EXPECT_FALSE(mrw::isNewerVersion(got.Version, "v0.1.0"));

    // Every source fails (a status other than 200, a record of the wrong shape, nothing there).
    server.json(mirroredAPI, R"({"tag_name": "v9.0.0"})", 500);
    // The mirrored record now has a valid body under status 500, so the status alone must rule it
    // out. Here the version is a number instead of a string, and the direct record below is an
    // array instead of an object.
    server.json("/version.json", R"({"version": 9})");
    server.json(api, R"(["v9.0.0"])");
    got = mrw::fetchLatestUpdate();
    EXPECT_EQ(got.Version, "");
    EXPECT_EQ(got.Link, "");
}

// The limit is 300 ms while the server holds its answer for up to 20 s. Without a working timeout
// the first source would win in the end with v5.0.0, and the check below would fail.
TEST_F(updateTest, ASlowSourceTimesOutAndTheNextIsAsked) {
    mrw::updateConfig c = server.config("");
    c.CheckTimeoutMS = 300;
    use(c);
    // The last two values are chunked = false and hang = true: the request is accepted, but no
    // answer comes before release().
    server.set(server.mirrored("/api/latest"), {200, R"({"tag_name": "v5.0.0"})", "application/json", false, true});
    server.json("/version.json", R"({"version": "v1.5.0"})");
    mrw::updateCheck got = mrw::fetchLatestUpdate();
    // The first request's handler is still sleeping on the server's side, and this lets it finish.
    // The flag stays set, so a hanging route added to this server later would answer at once.
    server.release();
    EXPECT_EQ(got.Version, "v1.5.0");
}

TEST_F(updateTest, OnlyHttpsOrAllowedLoopbackIsAsked) {
    mrw::updateConfig c = server.config("");
    c.AllowLoopbackHTTP = false;
    use(c);
    // All three sources would give a good answer if asked. An empty version together with an empty
    // request list therefore means that the address check stopped the requests beforehand.
    server.json(server.mirrored("/api/latest"), R"({"tag_name": "v1.4.0"})");
    server.json("/api/latest", R"({"tag_name": "v1.4.0"})");
    server.json("/version.json", R"({"version": "v1.4.0"})");
    EXPECT_EQ(mrw::fetchLatestUpdate().Version, "");
    EXPECT_TRUE(server.paths().empty());
    EXPECT_FALSE(mrw::updateAddressAllowed("http://192.0.2.1/x"));
    EXPECT_FALSE(mrw::updateAddressAllowed("ftp://127.0.0.1/x"));
}

// The client's two hooks that downloads use: a redirect filter and a body streamed past memory.
TEST(UpdateHttp, RedirectFilterAndBodySink) {
    testJudge judge;
    judge.answer([](const seenRequest& req, httplib::Response& res) {
        if (req.target == "/to-blocked") res.set_redirect("/blocked");
        else if (req.target == "/to-final") {
            // The redirect carries a body of its own, to show below that the sink receives only
            // the final answer's bytes.
            res.set_redirect("/final");
            res.set_content("the redirect's own page", "text/plain");
        } else if (req.target == "/final") res.set_content("xyz", "text/plain");
        else res.status = 404;
    });
    // One request object serves all three calls, so each step has to change or clear what the step
    // before left in it.
    mrw::httpRequest req;
    req.URL = judge.base() + "/to-blocked";
    req.AllowRedirect = [](const std::string& url) { return url.find("/blocked") == std::string::npos; };
    auto r = mrw::httpDo(req);
    // A refused redirect is an error of the whole call and not a 302 handed back to the caller.
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().Message.find("redirect refused"), std::string::npos);
    // The filter must act before the next request goes out; a refusal after contact would leave
    // "/blocked" in the record.
    for (const auto& s : judge.seen()) EXPECT_NE(s.target, "/blocked");

    std::vector<std::tuple<int, int64_t, std::string>> pieces;
    req.URL = judge.base() + "/to-final";
    req.AllowRedirect = nullptr;
    // The sink gets the status and the declared length along with each piece, so it can judge an
    // answer before keeping its bytes. Returning true asks for more.
    req.BodySink = [&](int code, int64_t declared, std::string_view piece) {
        pieces.emplace_back(code, declared, std::string(piece));
        return true;
    };
    r = mrw::httpDo(req);
    ASSERT_TRUE(r) << r.error().Message;
    EXPECT_EQ(r->Code, 200);
    // The bytes went to the sink, so the response's own body stays empty.
    EXPECT_EQ(r->Body, "");
    EXPECT_EQ(r->BodyError, "");
    EXPECT_EQ(pieces, (std::vector<std::tuple<int, int64_t, std::string>>{{200, 3, "xyz"}}));

    // A cap below the body stops it and says so.
    req.BodyCap = 2;
    pieces.clear();
    r = mrw::httpDo(req);
    ASSERT_TRUE(r) << r.error().Message;
    // The call itself still succeeds, and a caller that sets a cap must look at Truncated. The
    // 3-byte piece goes over the cap of 2, and not even its first two bytes reach the sink.
    EXPECT_TRUE(r->Truncated);
    EXPECT_TRUE(pieces.empty());
}

TEST_F(updateTest, AssetAddressesKeepTheVersionInOneSegment) {
    use(server.config(""));
    // "/" becomes %2F, "?" becomes %3F and the blank %20. Left as they are, they would split the
    // version into two segments, start a query or break the address.
    const std::string direct = server.base() + "/download/v1%2F2%3Fx%20y/mrw-linux-amd64.zip";
    // The mirrored address is the prefix followed by the complete direct address, which is not
    // escaped a second time.
    EXPECT_EQ(mrw::updateAssetURLs("v1/2?x y"), std::vector<std::string>({server.base() + "/mirror/" + direct, direct}));
    // Two bare dots as a path segment would mean the parent folder, so the dots are escaped as
    // well.
    EXPECT_EQ(mrw::updateAssetURLs("..")[1], server.base() + "/download/%2E%2E/mrw-linux-amd64.zip");
    EXPECT_TRUE(mrw::updateAssetURLs("").empty());
    mrw::updateConfig noMirror = server.config("");
    noMirror.MirrorPrefix = "";
    use(noMirror);
    EXPECT_EQ(mrw::updateAssetURLs("v1.0.0").size(), 1u);

    // The server sees the escaped segment.
    releaseSigner signer(dir / "keys");
    noMirror.PublicKey = signer.publicKey;
    noMirror.TempDir = dir / "tmp";
    fs::create_directories(noMirror.TempDir);
    use(noMirror);
    std::string zip = signer.archive({{"mrw", "new"}});
    std::string sig = signer.sign(zip);
    // The route is published under the escaped form because the server compares raw targets, while
    // the download below is given the plain version.
    server.publish("v2.0.0-a%2Fb", zip, &sig);
    auto pkg = mrw::downloadAndExtractUpdate("v2.0.0-a/b", nullptr);
    ASSERT_TRUE(pkg) << pkg.error().Message;
    EXPECT_TRUE(server.asked("/download/v2.0.0-a%2Fb/mrw-linux-amd64.zip"));
    // After a successful download the package folder belongs to the caller, who has to remove it.
    pkg->cleanup();
}

TEST_F(updateTest, ExtractionTakesTheExecutablesByBaseName) {
    std::string zip = dir / "a.zip", out = dir / "out";
    fs::create_directories(out);
    // Each entry stands for one rule. Folder entries are skipped, even one named "mrw-gui/". A
    // backslash separates folders like a slash. "MRW-RUN" is recognised despite its case and keeps
    // its spelling. Names outside the set, such as "mrw.exe", are left out.
    ziptest::write(zip, {{"bin/", ""},
                         {"bin/mrw", "first mrw"},
                         {"README.txt", "read me"},
                         {"release/mrw-gui", "gui"},
                         {"share\\libmrw_gui.so", "module"},
                         {"MRW-RUN", "runner"},
                         {"mrw-gui/", ""},
                         {"other/mrw", "second mrw"},
                         {"mrw.exe", "windows"}});
    auto files = mrw::extractUpdateZip(zip, out);
    ASSERT_TRUE(files) << files.error().Message;
    // Four files come out of nine entries, keyed by base name as spelled in the archive; the
    // folders they were stored under are dropped.
    std::map<std::string, std::string> want = {
        {"mrw", out + "/mrw"}, {"mrw-gui", out + "/mrw-gui"}, {"libmrw_gui.so", out + "/libmrw_gui.so"}, {"MRW-RUN", out + "/MRW-RUN"}};
    EXPECT_EQ(*files, want);
    EXPECT_EQ(slurpFile(out + "/mrw"), "second mrw");  // a later entry of the same name wins
    EXPECT_EQ(slurpFile(out + "/mrw-gui"), "gui");
    // ziptest::write sets no permissions on its entries, so the executable bit has to come from
    // the extraction.
    EXPECT_EQ(modeOf(out + "/mrw"), 0755u);
    EXPECT_FALSE(fs::exists(out + "/README.txt"));
    EXPECT_FALSE(fs::exists(out + "/bin"));
    EXPECT_FALSE(fs::exists(out + "/mrw.exe"));

    spitFile(dir / "broken.zip", "not a zip");
    EXPECT_FALSE(mrw::extractUpdateArchive(dir / "broken.zip", out));
}

TEST_F(updateTest, TheRunningExecutableMustBeAReleaseEntry) {
    fs::create_directories(dir / "tmp");
    auto at = [&](const std::string& rel) {
        std::string p = dir / rel;
        spitFile(p, "x", fs::perms(0755));
        return p;
    };
    // This marker makes tree/build a CMake build tree. The file may lie several levels above the
    // program, as the case with src/deep shows.
    spitFile(dir / "tree/build/CMakeCache.txt", "");
    std::string release = at("opt/marrow/mrw-gui");
    fs::create_directories(dir / "links");
    fs::create_symlink(at("opt/marrow/mrw"), dir / "links/mrw-gui");
    const std::string dev = "当前运行的是开发构建，无法在软件内更新，请使用发布版。";
    const std::string notEntry = "当前程序不是发布版入口，无法在软件内更新。";
    struct tc {
        std::string exe, error, name;
    };
    // The name must be a release entry in any letter case, and the place must be neither the
    // temporary folder nor a build tree. The last case has no CMakeCache.txt above it, so a folder
    // named CMakeFiles is enough by itself.
    const std::vector<tc> cases = {
        {release, "", "mrw-gui"},
        {at("opt/marrow/MRW"), "", "MRW"},
        {dir / "links/mrw-gui", "", "mrw"},  // the link is followed to the file itself
        {at("opt/marrow/mrw_tests"), notEntry, ""},
        {at("opt/marrow/mrw.exe"), notEntry, ""},
        {at("tmp/unpacked/mrw"), dev, ""},
        {at("tree/build/mrw"), dev, ""},
        {at("tree/build/src/deep/mrw-gui"), dev, ""},
        {at("tree/out/CMakeFiles/mrw"), dev, ""},
    };
    for (const auto& c : cases) {
        mrw::updateConfig cfg;
        cfg.Executable = c.exe;
        // The test's own folder lies under /tmp. Without this narrower temporary folder the good
        // cases would be taken for programs unpacked there and refused too.
        cfg.TempDir = dir / "tmp";
        use(cfg);
        auto exe = mrw::currentUpdateExecutable();
        if (c.error.empty()) {
            ASSERT_TRUE(exe) << c.exe << ": " << exe.error().Message;
            EXPECT_EQ(exe->Name, c.name);
            EXPECT_EQ(exe->Folder, dir / "opt/marrow");
            EXPECT_EQ(exe->Path, exe->Folder + "/" + c.name);
        } else {
            ASSERT_FALSE(exe) << c.exe;
            EXPECT_EQ(exe.error().Message, c.error) << c.exe;
        }
    }
    // The system temporary folder itself, as this machine has it.
    mrw::updateConfig cfg;
    cfg.Executable = "/tmp/x/mrw";
    // The expected "/tmp" holds only where TMPDIR is unset, so the check is skipped on machines
    // that set it.
    if (!getenv("TMPDIR")) {
        use(cfg);
        EXPECT_EQ(mrw::updateTempDir(), "/tmp");
        auto exe = mrw::currentUpdateExecutable();
        ASSERT_FALSE(exe);
        EXPECT_EQ(exe.error().Message, dev);
    }
    // This test binary lies in a CMake build tree.
    use({});
    // The message is the one about the name, not the one about a development build, so the name is
    // judged before the location.
    auto self = mrw::currentUpdateExecutable();
    ASSERT_FALSE(self);
    EXPECT_EQ(self.error().Message, notEntry);
}

// Adds what a full download needs: a fresh signing key and a fake install with a live child
// process. The base class members exist before these, so the key folder can be placed inside dir.
class updateDownloadTest : public updateTest {
protected:
    void SetUp() override {
        updateTest::SetUp();
        // The server's settings come first, and the install then adds the executable, the process
        // to wait for and the temporary folder. Tests edit cfg and pass it to use() again.
        cfg = install.config(server.config(signer.publicKey));
        use(cfg);
    }
    releaseSigner signer{dir / "keys"};
    fakeInstall install;
    mrw::updateConfig cfg;
};

TEST_F(updateDownloadTest, OnlyAnArchiveWhoseSignatureVerifiesIsExtracted) {
    std::string good = signer.archive({{"mrw", "new mrw"}, {"mrw-gui", "new gui"}});
    std::string goodSig = signer.sign(good);
    std::string other = signer.archive({{"mrw", "evil"}});
    // A second key pair makes a signature that is well formed and fits the archive, but does not
    // belong to the built-in public key.
    releaseSigner stranger(dir / "other-keys");
    std::string strangerSig = stranger.sign(good);
    // An Ed25519 signature has 64 bytes, so 63 are too few.
    std::string truncatedSig = goodSig.substr(0, 63);

    struct tc {
        std::string name, archive;
        const std::string* sig;
        std::string error;
        bool archiveAsked;
    };
    // The last column says whether the direct address was asked for the archive. "unsigned" has
    // false because the signature is fetched first and its absence ends the attempt. "good" has
    // false because the mirror was enough. A bad signature from the mirror leads on to the direct
    // address, hence true.
    const std::vector<tc> cases = {
        {"unsigned", good, nullptr, "无法下载更新包签名：HTTP 404 Not Found", false},
        {"signature of another archive", other, &goodSig, "更新包签名无效。", true},
        {"signed with another key", good, &strangerSig, "更新包签名无效。", true},
        {"short signature", good, &truncatedSig, "更新包签名无效。", true},
        {"good", good, &goodSig, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.http.clear();
        // Drops the routes as well, so that a signature published for one case cannot serve a
        // later case that has none.
        server.clear();
        server.publish("v9.0.0", c.archive, c.sig);
        // With an empty path, mirrored() gives just the prefix, which puts the same archive and
        // signature behind the mirror too.
        server.publish("v9.0.0", c.archive, c.sig, server.mirrored(""));
        auto pkg = mrw::downloadAndExtractUpdate("v9.0.0", nullptr);
        const std::string zipPath = "/download/v9.0.0/mrw-linux-amd64.zip";
        EXPECT_EQ(server.asked(zipPath), c.archiveAsked);
        if (!c.error.empty()) {
            ASSERT_FALSE(pkg);
            EXPECT_EQ(pkg.error().Message, c.error);
            // Both addresses were tried; nothing is left behind.
            EXPECT_TRUE(server.asked(zipPath + ".sig"));
            // A failed download cleans up after itself; the caller has no package to clean.
            EXPECT_TRUE(install.tmpEntries().empty());
            continue;
        }
        ASSERT_TRUE(pkg) << pkg.error().Message;
        EXPECT_TRUE(fs::path(pkg->dir).filename().string().starts_with("mrw-update-"));
        EXPECT_EQ(fs::path(pkg->dir).parent_path().string(), install.tmp);
        // Other users must not be able to look into the folder or change files there between the
        // check and the install.
        EXPECT_EQ(modeOf(pkg->dir), 0700u);
        EXPECT_EQ(pkg->files.size(), 2u);
        EXPECT_EQ(slurpFile(pkg->files.at("mrw-gui")), "new gui");
        // The mirror answered: the direct address was never needed.
        auto seen = server.http.seen();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().header("user-agent"), std::string("Marrow/") + MRW_VERSION);
        pkg->cleanup();
        EXPECT_FALSE(fs::exists(pkg->dir));
    }
}

TEST_F(updateDownloadTest, AFailedMirrorFallsBackToTheDirectAddress) {
    std::string zip = signer.archive({{"mrw-gui", "new gui"}});
    std::string sig = signer.sign(zip);
    server.publish("v9.0.0", zip, &sig);
    const std::string mirroredZip = server.mirrored("/download/v9.0.0/mrw-linux-amd64.zip");
    // The mirror's signature is good and only its archive fails, so the switch to the direct
    // address happens in the middle of an attempt.
    server.set(mirroredZip + ".sig", {200, sig});
    server.set(mirroredZip, {502, "bad gateway"});
    std::vector<std::pair<int64_t, int64_t>> reports;
    auto pkg = mrw::downloadAndExtractUpdate("v9.0.0", [&](int64_t done, int64_t total) { reports.push_back({done, total}); });
    ASSERT_TRUE(pkg) << pkg.error().Message;
    EXPECT_TRUE(server.asked(mirroredZip));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), std::make_pair(int64_t(zip.size()), int64_t(zip.size())));
    // The done count rises with each report across the whole call, so a progress display does not
    // jump back when the second address takes over.
    for (size_t i = 1; i < reports.size(); i++) EXPECT_GT(reports[i].first, reports[i - 1].first);
    pkg->cleanup();

    // Both fail: the direct address's failure is the one reported.
    server.set("/download/v9.0.0/mrw-linux-amd64.zip", {404, "gone"});
    // The signatures can still be fetched from both places. The mirror's 502 gives way to the 404
    // of the address tried last.
    auto failed = mrw::downloadAndExtractUpdate("v9.0.0", nullptr);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().Message, "HTTP 404 Not Found");
    EXPECT_TRUE(install.tmpEntries().empty());
}

TEST_F(updateDownloadTest, ADownloadWithoutDeclaredLengthReportsTotalMinusOne) {
    std::string zip = signer.archive({{"mrw-gui", std::string(100000, 'g')}});
    std::string sig = signer.sign(zip);
    cfg.MirrorPrefix = "";
    use(cfg);
    server.publish("v9.0.0", zip, &sig);
    // Replaces the route that publish() made for the archive and keeps the signature's. The fourth
    // value turns on chunked sending, which leaves out the length.
    server.set("/download/v9.0.0/mrw-linux-amd64.zip", {200, zip, "application/zip", true});
    int64_t lastDone = 0, lastTotal = 0;
    auto pkg = mrw::downloadAndExtractUpdate("v9.0.0", [&](int64_t done, int64_t total) {
        lastDone = done;
        lastTotal = total;
    });
    ASSERT_TRUE(pkg) << pkg.error().Message;
    // The count is of the archive's bytes as transferred, not of the 100000 bytes packed inside.
    EXPECT_EQ(lastDone, int64_t(zip.size()));
    EXPECT_EQ(lastTotal, -1);
    pkg->cleanup();
}

TEST_F(updateDownloadTest, ASlowDownloadTimesOut) {
    cfg.MirrorPrefix = "";
    cfg.DownloadTimeoutMS = 300;
    use(cfg);
    std::string zip = signer.archive({{"mrw-gui", "x"}});
    std::string sig = signer.sign(zip);
    server.publish("v9.0.0", zip, &sig);
    // Only the archive hangs; its signature is answered at once, so the time limit is met during
    // the archive's download.
    server.set("/download/v9.0.0/mrw-linux-amd64.zip", {200, zip, "application/zip", false, true});
    auto pkg = mrw::downloadAndExtractUpdate("v9.0.0", nullptr);
    server.release();
    ASSERT_FALSE(pkg);
    EXPECT_NE(pkg.error().Message.find("timed out"), std::string::npos) << pkg.error().Message;
    EXPECT_TRUE(install.tmpEntries().empty());
}

TEST_F(updateDownloadTest, WithoutABuiltInKeyNothingIsDownloaded) {
    // An empty key counts as missing, the other two as invalid. "AAAA" is proper base64 but
    // decodes to 3 bytes, while an Ed25519 public key has 32.
    for (const std::string key : {"", "not base64!", "AAAA"}) {
        cfg.PublicKey = key;
        use(cfg);
        auto pkg = mrw::downloadAndExtractUpdate("v9.0.0", nullptr);
        ASSERT_FALSE(pkg);
        EXPECT_EQ(pkg.error().Message, key.empty() ? "此版本没有内置发布签名公钥，无法验证更新包。"
                                                   : "内置的发布签名公钥无效，无法验证更新包。");
    }
    // The key is examined before any request, so a build that could not verify a package does not
    // contact the server.
    EXPECT_TRUE(server.paths().empty());
    EXPECT_TRUE(install.tmpEntries().empty());
    // The DER form that openssl writes is taken as well as the raw key.
    std::string der = commandOutput("openssl pkey -in " + shQuote(signer.keyFile) + " -pubout -outform DER | base64 -w0");
    cfg.PublicKey = der;
    use(cfg);
    std::string zip = signer.archive({{"mrw-gui", "x"}});
    std::string sig = signer.sign(zip);
    server.publish("v9.0.0", zip, &sig, server.mirrored(""));
    auto pkg = mrw::downloadAndExtractUpdate("v9.0.0", nullptr);
    ASSERT_TRUE(pkg) << pkg.error().Message;
    pkg->cleanup();
}

TEST_F(updateDownloadTest, UpdateScriptReplacesTheInstallAfterTheProcessEnded) {
    std::string zip = signer.archive({{"bin/mrw", "new mrw"}, {"bin/mrw-gui", recordingGui()}, {"bin/libmrw_gui.so", "new module"}});
    std::string sig = signer.sign(zip);
    server.publish("v9.0.0", zip, &sig, server.mirrored(""));
    auto pkg = mrw::downloadAndExtractUpdate("v9.0.0", nullptr);
    ASSERT_TRUE(pkg) << pkg.error().Message;
    // Returns while the old program is still running. The replacement is left to a separate helper
    // process, which is why the steps below wait for its effects.
    ASSERT_TRUE(mrw::installUpdatePackage(*pkg));
    std::string script = pkg->dir + "/update.sh";
    EXPECT_EQ(slurpFile(script), mrw::updateScriptText());

    // The helper runs and waits while the program does.
    ASSERT_TRUE(eventually([&] { return !processesWith(script).empty(); }));
    // The sleep child is still alive here, so nothing in the install folder may have changed yet.
    EXPECT_EQ(install.read("mrw"), "old mrw");
    EXPECT_FALSE(fs::exists(install.install + "/gui-started"));

    // The child is killed and also reaped; a zombie would keep its process number in use.
    install.end();
    // The restart and the removal of the package folder are two separate steps of the helper, so
    // both are awaited before the files are read.
    ASSERT_TRUE(eventually([&] { return fs::exists(install.install + "/gui-started") && !fs::exists(pkg->dir); }));
    // The blank before the line end is what "started $*" leaves when there are no arguments, so
    // the new program was started without any.
    EXPECT_EQ(install.read("gui-started"), "started \n");
    EXPECT_EQ(install.read("mrw"), "new mrw");
    EXPECT_EQ(install.read("mrw-gui"), recordingGui());
    EXPECT_EQ(install.read("libmrw_gui.so"), "new module");
    EXPECT_EQ(install.read("mrw-run"), "old mrw-run");  // not in the package: kept
    for (const char* name : {"mrw", "mrw-gui", "libmrw_gui.so"}) EXPECT_EQ(modeOf(install.install + "/" + name), 0755u) << name;
    // Nothing but the executables and the record is left in the install folder.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(install.install)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // An exact list, so a backup or half-copied file left by the helper would fail here.
    EXPECT_EQ(names, std::vector<std::string>({"gui-started", "libmrw_gui.so", "mrw", "mrw-gui", "mrw-run"}));
}

TEST_F(updateDownloadTest, APackageWithoutTheRunningEntryIsRefused) {
    // The upper-case name passes extraction, but the install needs the running entry in its exact
    // spelling. The package is therefore good up to the install step.
    std::string zip = signer.archive({{"mrw", "new mrw"}, {"MRW-GUI", "upper case"}});
    std::string sig = signer.sign(zip);
    server.publish("v9.0.0", zip, &sig, server.mirrored(""));
    auto pkg = mrw::downloadAndExtractUpdate("v9.0.0", nullptr);
    ASSERT_TRUE(pkg) << pkg.error().Message;
    auto st = mrw::installUpdatePackage(*pkg);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message, "更新包缺少当前入口 mrw-gui。");
    EXPECT_FALSE(fs::exists(pkg->dir + "/update.sh"));
    pkg->cleanup();

    // Running from the temporary folder is refused again at install time.
    cfg.Executable = install.tmp + "/mrw";
    use(cfg);
    // The package is made up by hand and its file does not exist. It does list the running entry
    // "mrw", so the refusal can only come from where the program lies.
    st = mrw::installUpdatePackage(mrw::updatePackage{dir / "none", {{"mrw", dir / "none/mrw"}}});
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message, "当前运行的是开发构建，无法在软件内更新，请使用发布版。");
}

TEST_F(updateDownloadTest, ThePathsReachTheScriptAsWholeArguments) {
    // A package folder and an install folder with blanks, quotes and shell characters.
    fs::path odd = fs::path(install.root.path) / "it's $(touch pwned) `x` \"q\" ;&";
    fs::create_directories(odd / "pkg");
    fs::create_directories(odd / "inst");
    spitFile((odd / "pkg/mrw-gui").string(), recordingGui(), fs::perms(0755));
    // The settings still hold the number of the child that has just ended, so the helper finds no
    // process to wait for.
    install.end();  // nothing to wait for
    // The install folder comes first and the package folder second; swapped, the helper would work
    // in the wrong direction.
    ASSERT_TRUE(mrw::finishUpdateInstall((odd / "inst").string(), (odd / "pkg").string()));
    ASSERT_TRUE(eventually([&] { return fs::exists(odd / "inst/gui-started") && !fs::exists(odd / "pkg"); }));
    // If a shell expanded the folder name, "touch pwned" would leave a file in whatever folder
    // that shell was in. The install root, the test's own folder and the home folder are therefore
    // all checked.
    EXPECT_FALSE(fs::exists(fs::path(install.root.path) / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
    if (const char* home = getenv("HOME")) {
        EXPECT_FALSE(fs::exists(std::string(home) + "/pwned"));
    }
}

}  // namespace
