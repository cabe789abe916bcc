/*
 * Checks the project registry, a text file in the profile with one project folder per line. Tests
 * add, remove and look up paths, then compare the file or the list read from it. Two of the three
 * folders made before each test share the name one, so a lookup by name has both a unique and an
 * ambiguous case.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/files.hpp"
#include "projects/config.hpp"
#include "projects/registry.hpp"

namespace fs = std::filesystem;

namespace {
struct registryFixture : ::testing::Test {
    std::string dir;
    void SetUp() override {
        char t[] = "/tmp/mrw-registry-XXXXXX";
        dir = mkdtemp(t);
        mrw::setBaseDir(dir + "/profile");
        fs::create_directories(dir + "/p/one");
        fs::create_directories(dir + "/q/one");
        fs::create_directories(dir + "/p/two");
    }
    void TearDown() override {
        mrw::setBaseDir("");
        fs::remove_all(dir);
    }
};
}  // namespace

TEST_F(registryFixture, AddRemoveAndFile) {
    // The bool inside the result says whether the registry changed. Adding a known path is
    // therefore a success holding false, not an error.
    EXPECT_TRUE(*mrw::registryAdd(dir + "/p/one"));
    EXPECT_FALSE(*mrw::registryAdd(dir + "/p/one"));
    // The trailing slash is removed before the path is stored, as the file text below shows.
    EXPECT_TRUE(*mrw::registryAdd(dir + "/p/two/"));
    EXPECT_EQ(*mrw::readFile(mrw::registryPath()), dir + "/p/one\n" + dir + "/p/two\n");
    EXPECT_TRUE(mrw::registryContains(dir + "/p/./one"));
    EXPECT_TRUE(*mrw::registryRemove(dir + "/p/one"));
    EXPECT_FALSE(*mrw::registryRemove(dir + "/p/one"));
    EXPECT_TRUE(*mrw::registryRemove(dir + "/p/two"));
    EXPECT_FALSE(fs::exists(mrw::registryPath()));  // the last entry deletes the file
}

TEST_F(registryFixture, HandWrittenEntries) {
    fs::create_directories(mrw::baseDir());
    (void)mrw::writeFile(mrw::registryPath(), "\n  " + dir + "/p/one/  \r\n\n" + dir + "//p//two\n");
    // Blank lines are skipped, and surrounding blanks and the carriage return are trimmed. The
    // paths themselves are not cleaned when read.
    EXPECT_EQ(mrw::registryRead().size(), 2u);
    EXPECT_TRUE(mrw::registryContains(dir + "/p/one"));
    // Adding compares exactly, so the cleaned form is a second entry; removing compares cleaned.
    EXPECT_TRUE(*mrw::registryAdd(dir + "/p/one"));
    // One call removes both spellings, with and without the trailing slash, since they are equal
    // once cleaned.
    EXPECT_TRUE(*mrw::registryRemove(dir + "/p/one"));
    EXPECT_EQ(mrw::registryRead(), std::vector<std::string>{dir + "//p//two"});
}

TEST_F(registryFixture, FindByName) {
    (void)mrw::registryAdd(dir + "/p/one");
    (void)mrw::registryAdd(dir + "/q/one");
    (void)mrw::registryAdd(dir + "/p/two");
    EXPECT_EQ(*mrw::registryFindUnique("two"), dir + "/p/two");
    auto many = mrw::registryFindUnique("one");
    ASSERT_FALSE(many);
    EXPECT_EQ(many.error().Message, "'one' 匹配多个项目:\n  " + dir + "/p/one\n  " + dir + "/q/one");
    EXPECT_EQ(mrw::registryFindUnique("nope").error().Message, "项目库中没有 'nope'");
    // The entry stays registered after its folder is gone, so the name still resolves and the
    // error is about the missing folder.
    fs::remove_all(dir + "/p/two");
    EXPECT_EQ(mrw::resolveRegistry("two").error().Message, "目录不存在: " + dir + "/p/two");
}
