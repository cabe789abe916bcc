// Project archives: what goes in, in which order and form, the target name, and failures.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>

#include "projects/project_zip.hpp"
#include "support/run_mrw.hpp"
#include "support/zip_files.hpp"

namespace fs = std::filesystem;

namespace {

// Packs a project whose folder name, prob, differs from its display name, so a test can tell which
// of the two a rule uses.
struct packDir : ::testing::Test {
    mrwtest::sandbox box;
    std::string dir;  // the project folder, code name "prob"
    void SetUp() override {
        // Fixes the permission bits of new files, so they do not depend on the mask of the shell
        // that started the tests.
        umask(022);
        dir = box.path("prob");
        box.write("prob/.mrw/config", "name=Prob: One?\n");
    }
    void put(const std::string& rel, const std::string& text = "x") const { box.write("prob/" + rel, text); }
    // Packs the project and lists the entry names in archive order. It opens the path that the
    // export returned, so it also works when out is empty and the export picks the target. A
    // failed export is recorded as a test failure and gives an empty list.
    std::vector<std::string> packedNames(const std::string& out = "") const {
        auto r = mrw::exportProjectArchive("Prob: One?", dir, out);
        EXPECT_TRUE(r) << r.error().Message;
        return r ? ziptest::names(ziptest::readAll(*r)) : std::vector<std::string>{};
    }
    // Files beside the target that a failed or finished run might leave.
    std::vector<std::string> leftovers(const std::string& folder) const {
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(folder)) {
            std::string n = e.path().filename();
            // Searching anywhere in the name also finds a partial file with something added after
            // .part. The unrelated half.part does not match.
            if (n.find(".zip.part") != std::string::npos) v.push_back(n);
        }
        return v;
    }
};

}  // namespace

TEST_F(packDir, WhatIsKeptAndInWhichOrder) {
    // Many names test where a rule stops. .git and .build are dropped at the top but kept under
    // sub, and prob.exe is dropped beside its source but kept under sub. Archives are dropped at
    // either depth, also when spelled .ZIP. checker.exe is kept in the project folder but dropped
    // inside .mrw.
    for (const char* rel : {"prob.cpp", "prob.exe", ".mrw/checker.exe", ".mrw/samples", ".mrw/history.json", "1.in",
                            "1.ans", "B.txt", "a.txt", ".stress/3.in", ".stress/10.in", "gen.exe", "brute.exe",
                            ".git/HEAD", ".svn/x", ".hg/x", ".build/x", "sub/.git/HEAD", "sub/.build/x", "old.ZIP",
                            "sub/inner.zip", "half.part", ".DS_Store", "Thumbs.db", "sub/thumbs.db", "sub/prob.exe",
                            "checker.exe", "z/deep/file", "名字.txt", "raw\xff.txt"})
        put(rel);
    fs::create_symlink(dir + "/prob.cpp", dir + "/link.cpp");
    fs::create_directory_symlink(dir + "/sub", dir + "/linkdir");
    // Opening a pipe that has no writer would block, so an export that tried to read this one
    // would hang instead of failing. Links are left out as well.
    ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0644), 0);

    // Entries are sorted by the bytes of the whole relative path: .stress/10.in precedes
    // .stress/3.in because 1 is less than 3, and B.txt precedes a.txt. The name holding the byte
    // ff is not valid UTF-8 and must come through unchanged.
    EXPECT_EQ(packedNames(), (std::vector<std::string>{
                                 ".mrw/config", ".mrw/history.json", ".mrw/samples", ".stress/10.in", ".stress/3.in",
                                 "1.ans", "1.in", "B.txt", "a.txt", "brute.exe", "checker.exe", "gen.exe", "prob.cpp",
                                 "raw\xff.txt", "sub/.build/x", "sub/.git/HEAD", "sub/prob.exe", "sub/thumbs.db",
                                 "z/deep/file", "名字.txt"}));
    // The default target: the display name made safe, inside the project folder.
    EXPECT_TRUE(fs::exists(dir + "/Prob_ One_.zip"));
    // The target lies inside the folder being packed, so a partial file left here would sit among
    // the project's own files.
    EXPECT_TRUE(leftovers(dir).empty());
}

TEST_F(packDir, EntryForm) {
    put("prob.cpp", "int main() { return 0; }\n");
    std::string big(100000, 'a');
    put("1.in", big);
    // An even second: DOS times count in steps of two seconds.
    struct timeval times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(utimes((dir + "/1.in").c_str(), times), 0);
    // The target is outside the project, leaving exactly three files to pack: the config, 1.in and
    // prob.cpp, in that order.
    auto written = mrw::exportProjectArchive("p", dir, box.path("out.zip"));
    ASSERT_TRUE(written);
    auto entries = ziptest::readAll(box.path("out.zip"));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].Name, ".mrw/config");
    EXPECT_EQ(entries[1].Name, "1.in");
    EXPECT_EQ(entries[1].Data, big);
    EXPECT_EQ(entries[1].MTime, 1700000000);
    EXPECT_EQ(entries[2].Data, "int main() { return 0; }\n");
    // Method 8 is deflate in the zip format, so even the tiny config is compressed and not merely
    // stored.
    for (const auto& e : entries) EXPECT_EQ(e.Method, 8) << e.Name;
    EXPECT_LT(fs::file_size(box.path("out.zip")), 10000u);  // the repeated bytes were compressed
}

TEST_F(packDir, TargetNames) {
    put("prob.cpp");
    struct tc {
        std::string out;      // relative to the sandbox's work folder ("" for the default)
        std::string written;  // relative to the same folder
    };
    // .zip is appended unless the name already ends in it, in either case. It is added and does
    // not replace an extension, so v1.2 becomes v1.2.zip, and the dot in the folder out.d plays no
    // part. Missing target folders are created.
    const std::vector<tc> cases = {
        {"", "prob/Prob_ One_.zip"},
        {"out/prob", "out/prob.zip"},
        {"out/UPPER.ZIP", "out/UPPER.ZIP"},
        {"out/v1.2", "out/v1.2.zip"},
        {"out.d/plain", "out.d/plain.zip"},
        {"new/dirs/here.zip", "new/dirs/here.zip"},
    };
    for (const auto& c : cases) {
        // An empty out has to reach the export as an empty string, because that is what selects
        // the default target.
        auto r = mrw::exportProjectArchive("Prob: One?", dir, c.out.empty() ? "" : box.path(c.out));
        ASSERT_TRUE(r) << c.out << r.error().Message;
        EXPECT_EQ(*r, box.path(c.written));
        EXPECT_TRUE(fs::is_regular_file(box.path(c.written))) << c.written;
    }
    // Packing twice into the default place: the earlier archive is never packed into the new one.
    EXPECT_EQ(packedNames(), (std::vector<std::string>{".mrw/config", "prob.cpp"}));
}

TEST_F(packDir, Failures) {
    box.write("prob.zip", "earlier archive");
    struct tc {
        std::string dir, out, error;
    };
    box.mkdir("folder.zip");
    // A plain file used as the parent folder of below.zip makes creating that folder fail.
    box.write("file", "x");
    // Messages are compared by their beginning, since the one about creating the folder continues
    // after the part given here.
    const std::vector<tc> cases = {
        {box.path("nowhere"), "", "项目目录不存在: " + box.path("nowhere")},
        {dir, box.path("folder.zip"), "导出路径是个目录: " + box.path("folder.zip")},
        {dir, box.path("file/below.zip"), "创建导出目录失败: "},
        {dir, box.path("prob.zip"), "这个项目没有可打包的文件"},  // only the skipped program
    };
    // Without the config, prob.exe is the one file left, and it is skipped, so the project has
    // nothing to pack. The two rows with an unusable target still report the target, which shows
    // that it is checked before the contents.
    fs::remove(dir + "/.mrw/config");
    put("prob.exe");
    for (const auto& c : cases) {
        auto r = mrw::exportProjectArchive("n", c.dir, c.out);
        ASSERT_FALSE(r) << c.out;
        EXPECT_TRUE(r.error().Message.starts_with(c.error)) << r.error().Message;
    }
    // An export that fails must leave an archive already at the target as it was.
    EXPECT_EQ(box.read("prob.zip"), "earlier archive");
    EXPECT_TRUE(leftovers(box.work()).empty());
    EXPECT_TRUE(leftovers(dir).empty());
}

TEST_F(packDir, PartialFileNotCreatable) {
    put("prob.cpp");
    box.write("t.zip", "old");
    // The archive is first built under the target name plus .part. A folder that is not empty
    // takes that name, so the build cannot start and the old t.zip is untouched.
    box.mkdir("t.zip.part/x");
    auto r = mrw::exportProjectArchive("n", dir, box.path("t.zip"));
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().Message.starts_with("创建压缩包失败: ")) << r.error().Message;
    EXPECT_EQ(box.read("t.zip"), "old");
}

TEST_F(packDir, ProjectAtAndRelativePaths) {
    box.mkdir("plain");
    box.write("legacy/legacy.ini", "name=Old\n");
    struct tc {
        std::string path;
        std::string name, dir, error;
    };
    // A trailing slash and a detour through .mrw/.. both reduce to the plain folder path. The
    // legacy folder counts as a project through legacy.ini alone, and the name comes from
    // whichever settings file is found.
    const std::vector<tc> cases = {
        {box.path("prob"), "Prob: One?", box.path("prob"), ""},
        {box.path("prob/"), "Prob: One?", box.path("prob"), ""},
        {box.path("prob/.mrw/.."), "Prob: One?", box.path("prob"), ""},
        {box.path("legacy"), "Old", box.path("legacy"), ""},
        {box.path("plain"), "", "", box.path("plain") + " 不是项目目录（缺少 .mrw/ 标记）"},
    };
    for (const auto& c : cases) {
        auto r = mrw::projectAt(c.path);
        // A row with an empty error is one that must succeed. Its name and dir are compared only
        // then.
        if (c.error.empty()) {
            ASSERT_TRUE(r) << c.path;
            EXPECT_EQ(r->Name, c.name);
            EXPECT_EQ(r->Dir, c.dir);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().Message, c.error);
        }
    }
    // These folders need not exist, because the answer is worked out from the path text: redundant
    // parts are dropped and .. leads out of the base folder.
    EXPECT_EQ(mrw::relOfDir("/a/b", "/a/b/c/d.exe"), "c/d.exe");
    EXPECT_EQ(mrw::relOfDir("/a/b/", "/a/b/./x"), "x");
    EXPECT_EQ(mrw::relOfDir("/a/b", "/a/c"), "../c");
    // A relative path is returned as given and is not measured against the absolute folder.
    EXPECT_EQ(mrw::relOfDir("/a/b", "rel/x"), "rel/x");
}
