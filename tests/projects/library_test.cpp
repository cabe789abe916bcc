/*
 * Tests two ways of deleting a project: removeMRWData takes the tool's own files and leaves the
 * user's work, while removeProjectFolder deletes the whole folder once it has passed as a project.
 * Both act on a folder named prob inside a temporary one, filled through put and judged by which
 * paths still exist. The folder name matters, because prob.ini and prob.exe are recognised by it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "base/files.hpp"
#include "projects/library.hpp"

namespace fs = std::filesystem;

namespace {
struct softDeleteFixture : ::testing::Test {
    std::string dir, proj;
    void SetUp() override {
        char t[] = "/tmp/mrw-softdel-XXXXXX";
        dir = mkdtemp(t);
        proj = dir + "/prob";
    }
    void TearDown() override { fs::remove_all(dir); }
    // The path is relative to the project folder, and missing parents are created. The content is
    // a dummy, since these tests look at existence alone.
    void put(const std::string& rel) const {
        fs::create_directories(fs::path(proj + "/" + rel).parent_path());
        ASSERT_TRUE(mrw::writeFile(proj + "/" + rel, "x"));
    }
};
}  // namespace

TEST_F(softDeleteFixture, RemovesToolDataKeepsWork) {
    const std::vector<std::string> removed = {".mrw/config", ".mrw/samples", ".mrw/history.json", ".mrw/checker.exe",
                                              ".stress/1.in", ".stress/deep/2.out", "prob.ini", "prob.exe",
                                              "gen.exe", "brute.exe"};
    // Several names are near misses of the removed ones: other.exe is not named after the project,
    // checker.cpp is source rather than a built program, and notes/.mrw is not at the top of the
    // project.
    const std::vector<std::string> kept = {"prob.cpp", "1.in", "1.ans", "problem.md", "checker.cpp", "gen.cpp",
                                           "brute.cpp", "other.exe", "notes/.mrw", "prob.zip"};
    for (const auto& f : removed) put(f);
    for (const auto& f : kept) put(f);
    // A link into elsewhere goes as a link; what it points to stays.
    fs::create_directories(dir + "/elsewhere");
    // The path climbs out of the project through "..", which resolves because earlier put calls
    // have already created the project folder.
    put("../elsewhere/keep.txt");
    fs::create_symlink(dir + "/elsewhere", proj + "/.stress/link");
    // The display name differs from the folder name, so prob.ini and prob.exe can be found only
    // through the folder.
    ASSERT_TRUE(mrw::removeMRWData(mrw::project{"Shown Name", proj}));
    for (const auto& f : removed) EXPECT_FALSE(fs::exists(proj + "/" + f)) << f;
    for (const auto& f : kept) EXPECT_TRUE(fs::exists(proj + "/" + f)) << f;
    EXPECT_FALSE(fs::exists(proj + "/.mrw"));
    EXPECT_FALSE(fs::exists(proj + "/.stress"));
    EXPECT_TRUE(fs::exists(dir + "/elsewhere/keep.txt"));
    // Nothing left to remove is no failure.
    EXPECT_TRUE(mrw::removeMRWData(mrw::project{"prob", proj}));
    EXPECT_TRUE(mrw::removeMRWData(mrw::project{"gone", dir + "/gone"}));
}

TEST_F(softDeleteFixture, StopsAtTheFirstFailure) {
    put(".mrw/config");
    // A folder that is not empty cannot be removed as a single file, so this step fails even when
    // the tests run as root.
    put("prob.ini/inside");  // a folder where the older settings file would be
    put("prob.exe");
    auto r = mrw::removeMRWData(mrw::project{"prob", proj});
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().Message.find("prob.ini"), std::string::npos) << r.error().Message;
    // Together with the next check this fixes the order: .mrw goes first, prob.ini fails, and
    // prob.exe is not reached.
    EXPECT_FALSE(fs::exists(proj + "/.mrw"));
    EXPECT_TRUE(fs::exists(proj + "/prob.exe"));  // after the failure nothing more is deleted
}

TEST_F(softDeleteFixture, HardDeleteTakesOnlyAProjectFolder) {
    put(".mrw/config");
    put("prob.cpp");
    fs::create_directories(dir + "/plain");
    ASSERT_TRUE(mrw::writeFile(dir + "/plain/thesis.tex", "precious"));
    // The link leads to a real project, so its refusal comes from being a link and not from a
    // missing project marker.
    fs::create_directory_symlink(proj, dir + "/link");
    struct tc {
        std::string path, error;
    };
    // The root is no project either, yet it gets its own message, so that check comes before the
    // project check.
    const std::vector<tc> refused = {
        {"/", "拒绝删除根目录或主目录: /"},
        {dir + "/link", "项目目录是符号链接，未删除: " + dir + "/link"},
        {dir + "/plain", "不是项目目录，未删除: " + dir + "/plain"},
        {dir + "/plain/thesis.tex", "不是项目目录，未删除: " + dir + "/plain/thesis.tex"},
    };
    for (const auto& c : refused) {
        auto r = mrw::removeProjectFolder(c.path);
        ASSERT_FALSE(r) << c.path;
        EXPECT_EQ(r.error().Message, c.error);
    }
    EXPECT_TRUE(fs::exists(proj + "/prob.cpp"));
    EXPECT_TRUE(fs::exists(dir + "/plain/thesis.tex"));
    EXPECT_TRUE(mrw::removeProjectFolder(dir + "/never-made"));  // a vanished folder can still be dropped
    ASSERT_TRUE(mrw::removeProjectFolder(proj));
    EXPECT_FALSE(fs::exists(proj));
    // is_symlink looks at the link itself. fs::exists would follow it to the deleted folder and
    // return false.
    EXPECT_TRUE(fs::is_symlink(dir + "/link"));  // the link itself is none of this delete's business
}
