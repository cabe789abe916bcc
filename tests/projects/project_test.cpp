/*
 * Covers finding a project's statement and settings file, reading numbers from settings, and
 * storing samples. A sample is an .in file plus an .ans or .out file in the project folder, and
 * its id is listed in .mrw/samples, so the tests check both the files and that index after a
 * change. Each test works directly in its own temporary folder and needs no profile or registry.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/files.hpp"
#include "projects/project.hpp"
#include "projects/sample.hpp"

namespace fs = std::filesystem;

namespace {
struct projectDir : ::testing::Test {
    std::string dir;
    void SetUp() override {
        char t[] = "/tmp/mrw-project-XXXXXX";
        dir = mkdtemp(t);
    }
    void TearDown() override { fs::remove_all(dir); }
    // The write result is dropped, so a failed write shows up later, in the expectation that needs
    // the file.
    void put(const std::string& rel, const std::string& text = "") const {
        fs::create_directories(fs::path(dir + "/" + rel).parent_path());
        (void)mrw::writeFile(dir + "/" + rel, text);
    }
};
}  // namespace

TEST_F(projectDir, StatementLookup) {
    EXPECT_EQ(mrw::findStatement(dir), "");
    fs::create_directories(dir + "/problem.md");  // a folder is skipped
    put("README.md");
    put("statement.md");
    EXPECT_EQ(mrw::findStatement(dir), dir + "/statement.md");
    put("题面.md");
    fs::remove(dir + "/statement.md");
    // README.md is still present here, so the Chinese name wins over it.
    EXPECT_EQ(mrw::findStatement(dir), dir + "/题面.md");
}

TEST_F(projectDir, RootsAndProps) {
    EXPECT_FALSE(mrw::isProjectRoot(dir));
    fs::create_directories(dir + "/.mrw/config");  // a folder named config is no settings file
    EXPECT_FALSE(mrw::isProjectRoot(dir));
    // The older settings file is named after its folder, and mkdtemp picked that name at random,
    // so it has to be read back from the path.
    std::string code = fs::path(dir).filename();
    put(code + ".ini", "name=old\n");
    EXPECT_TRUE(mrw::isProjectRoot(dir));
    EXPECT_EQ(mrw::projectConfigPathOf(dir), dir + "/" + code + ".ini");
    EXPECT_EQ(mrw::projectNameOf(dir), "old");
    mrw::settingsTable t{{"a", "1.5"}, {"b", ""}, {"c", "x"}, {"d", "-2"}, {"e", "1e3"}, {"f", "0x10"}};
    // An empty value counts as unset, so b gives the default although the key is present.
    EXPECT_EQ(mrw::propsOr(t, "b", "dflt"), "dflt");
    EXPECT_EQ(mrw::floatProp(t, "a", 9), 1.5);
    EXPECT_EQ(mrw::floatProp(t, "c", 9), 9);
    EXPECT_EQ(mrw::floatProp(t, "d", 9), -2);
    EXPECT_EQ(mrw::floatProp(t, "e", 9), 1000);
    // Exponents are accepted but hexadecimal is not: 1e3 gives 1000, while 0x10 gives the default
    // 9 and not 16.
    EXPECT_EQ(mrw::floatProp(t, "f", 9), 9);
    EXPECT_EQ(mrw::floatProp(t, "none", 9), 9);
    // Written by hand, a value that is not finite reads as the default.
    for (const char* v : {"inf", "-inf", "nan", "Infinity", "1e999"})
        EXPECT_EQ(mrw::floatProp({{"k", v}}, "k", 7), 7) << v;
}

TEST_F(projectDir, SampleReadWriteDelete) {
    mrw::project p{"x", dir};
    ASSERT_TRUE(mrw::writeSample(p, " 7 ", "in", "out"));
    // Ids are trimmed, so " 7 " and "7" are one sample: its files are overwritten and the index
    // keeps a single entry.
    ASSERT_TRUE(mrw::writeSample(p, "7", "in2", "out2"));
    EXPECT_EQ(mrw::readIndex(p), std::vector<std::string>{"7"});
    EXPECT_EQ(*mrw::readFile(dir + "/7.out"), "out2");
    put("7.ans", "old");
    // Once 7.ans exists the answer goes there and 7.out keeps out2. Reading prefers .ans in the
    // same way.
    ASSERT_TRUE(mrw::writeSample(p, "7", "in3", "ans3"));
    EXPECT_EQ(*mrw::readFile(dir + "/7.ans"), "ans3");
    EXPECT_EQ(*mrw::readFile(dir + "/7.out"), "out2");
    auto s = mrw::readSample(p, "7");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Input, "in3");
    EXPECT_EQ(s->Expected, "ans3");
    // The id becomes part of a file name, so blanks, dot names and both kinds of separator are
    // refused. Comparing rfind(prefix, 0) with 0 tests for a leading prefix.
    for (std::string bad : {"", " ", ".", "..", "a/b", "a\\b"})
        EXPECT_EQ(mrw::writeSample(p, bad, "", "").error().Message.rfind("非法的样例编号: ", 0), 0u) << bad;
    // Sample 9 has no answer file and was not written through writeSample, yet deleting it
    // succeeds.
    put("9.in");
    ASSERT_TRUE(mrw::deleteSample(p, "9"));
    ASSERT_TRUE(mrw::deleteSample(p, "7"));
    EXPECT_FALSE(fs::exists(dir + "/7.in") || fs::exists(dir + "/7.ans") || fs::exists(dir + "/7.out"));
    EXPECT_FALSE(fs::exists(dir + "/.mrw/samples"));
    EXPECT_EQ(mrw::readSample(p, "7").error().Message.rfind("读取 7.in 失败: ", 0), 0u);
}

TEST_F(projectDir, SyncKeepsIndexWhenFolderCannotBeListed) {
    mrw::project p{"x", dir + "/gone"};
    put("gone/.keep");
    put("gone/1.in");
    put("gone/1.out");
    ASSERT_TRUE(mrw::syncSamples(p, true));
    // With the sample files gone, a sync able to list the folder would have no samples to record,
    // so an unchanged index below really comes from the failed listing.
    fs::remove(dir + "/gone/1.in");
    fs::remove(dir + "/gone/1.out");
    fs::remove(dir + "/gone/.keep");
    // Replace the folder by a file named like it: listing fails, the index stays.
    std::string saved = *mrw::readFile(dir + "/gone/.mrw/samples");
    fs::rename(dir + "/gone", dir + "/moved");
    // The project still points at gone, which the rename took away, so there is nothing to list.
    EXPECT_FALSE(mrw::syncSamples(p, true));
    EXPECT_EQ(*mrw::readFile(dir + "/moved/.mrw/samples"), saved);
}
