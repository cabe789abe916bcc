// Removing trees: links are removed as links, wherever they are, and what they point to stays.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/files.hpp"
#include "support/run_mrw.hpp"

namespace fs = std::filesystem;

namespace {

// Each case links into or next to a folder named outside, which lies directly under the sandbox
// root, then removes something and calls outsideIntact. Its two files, one at the top and one a
// level down, would show a removal that followed a link to either depth.
struct treeFixture : ::testing::Test {
    mrwtest::sandbox box;
    std::string outside() const { return box.root() + "/outside"; }
    void SetUp() override {
        box.write(outside() + "/keep.txt", "precious");
        box.write(outside() + "/sub/deep.txt", "precious");
    }
    void TearDown() override {
        // Give back whatever a case locked, so the sandbox can go.
        std::error_code ec;
        // The iterator does not descend through links by default. Rights are added before
        // increment opens the folder, so one locked with mode 0 can still be entered. The link
        // test comes first because is_directory follows a link and chmod would then reach its
        // target.
        for (auto it = fs::recursive_directory_iterator(box.root(), ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (!it->is_symlink(ec) && it->is_directory(ec))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    void outsideIntact() const {
        EXPECT_EQ(box.read(outside() + "/keep.txt"), "precious");
        EXPECT_EQ(box.read(outside() + "/sub/deep.txt"), "precious");
    }
};

}  // namespace

TEST_F(treeFixture, LinksInsideGoAsLinks) {
    std::string tree = box.path("tree");
    box.write("tree/a.txt", "x");
    box.write("tree/nested/b/c.txt", "x");
    fs::create_directory_symlink(outside(), tree + "/to-folder");
    fs::create_directory_symlink(outside() + "/sub", tree + "/nested/b/to-sub");
    fs::create_symlink(outside() + "/keep.txt", tree + "/nested/to-file");
    fs::create_symlink(box.root() + "/nowhere", tree + "/dangling");
    ASSERT_TRUE(mrw::removeTreeNoFollow(tree));
    // symlink_status looks at the entry itself. Plain exists would follow a link and report a
    // dangling one as gone although it is still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    outsideIntact();
}

TEST_F(treeFixture, TopLevelLinkAndPlainFiles) {
    struct tc {
        std::string name;
        std::function<void(const std::string&)> make;
    };
    // Here the path itself is the link or file, not something inside a tree. The name with a
    // trailing slash gets a file inside it, so a full folder is removed by that spelling, and the
    // last case makes nothing: removing a missing path counts as success.
    const std::vector<tc> cases = {
        {"link-to-folder", [&](const std::string& p) { fs::create_directory_symlink(outside(), p); }},
        {"link-to-file", [&](const std::string& p) { fs::create_symlink(outside() + "/keep.txt", p); }},
        {"file", [&](const std::string& p) { box.write(p, "x"); }},
        {"empty-folder", [&](const std::string& p) { box.mkdir(p); }},
        {"trailing-slash/", [&](const std::string& p) { box.write(p + "inside", "x"); }},
        {"never-made", [](const std::string&) {}},
    };
    for (const auto& c : cases) {
        std::string p = box.path(c.name);
        c.make(p);
        auto r = mrw::removeTreeNoFollow(p);
        // The streamed text is evaluated only when the check fails, so error() is not called on a
        // successful result.
        EXPECT_TRUE(r) << c.name << ": " << r.error().Message;
        // Asked again without the slash, since a path ending in one is resolved as a folder and
        // could miss another kind of entry left under that name.
        EXPECT_FALSE(fs::exists(fs::symlink_status(box.path("trailing-slash")))) << c.name;
        EXPECT_FALSE(fs::exists(fs::symlink_status(p))) << c.name;
        outsideIntact();
    }
}

TEST_F(treeFixture, LockedFoldersOnlyWhenAsked) {
    std::string tree = box.path("locked");
    box.write("locked/inner/file", "x");
    fs::create_directory_symlink(outside(), tree + "/inner/link");
    // With mode 0 the folder can be neither listed nor emptied by an ordinary user, so removal has
    // to change its mode first, which the second argument permits.
    chmod((tree + "/inner").c_str(), 0);
    chmod(outside().c_str(), 0500);  // a link to it must never lead to a chmod of it
    if (geteuid() != 0) {  // permissions bind everyone but root
        EXPECT_FALSE(mrw::removeTreeNoFollow(tree));
        EXPECT_TRUE(fs::exists(tree));
    }
    ASSERT_TRUE(mrw::removeTreeNoFollow(tree, true));
    EXPECT_FALSE(fs::exists(tree));
    struct stat st;
    ASSERT_EQ(stat(outside().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0500u);
    chmod(outside().c_str(), 0755);
    outsideIntact();
}

TEST_F(treeFixture, RefusesNamesThatAreNoEntry) {
    box.write("work-file", "x");
    // The last two end in a dot name and so mean the work folder or something reached through it.
    // Refusal has to come before anything is deleted, which the surviving work-file shows.
    for (const std::string& p : {std::string("/"), std::string(""), std::string("."), std::string(".."),
                                 box.path("x/.."), box.path(".")}) {
        EXPECT_FALSE(mrw::removeTreeNoFollow(p)) << p;
    }
    EXPECT_EQ(box.read("work-file"), "x");
    outsideIntact();
}
