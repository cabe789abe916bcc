// mrw pack: which project, where the archive goes, and the errors.
#include <gtest/gtest.h>

#include "support/run_mrw.hpp"
#include "support/zip_files.hpp"

using namespace mrwtest;

// Runs mrw pack from inside and outside project folders and checks the message, the exit code and
// the archive's place on disk. Where the contents matter, the archive is read back and its entry
// names are compared with a full list, so a file too many fails as well as a file too few. The
// refusals must say why, and the project with nothing to pack must leave no archive.
TEST(PackCmd, FromASubFolderPacksTheWholeProject) {
    sandbox s;
    s.mkdir("prob");
    ASSERT_EQ(s.run({"init", "Two Sum?"}, {.cwd = "prob"}).code, 0);
    s.write("prob/1.in", "1\n");
    s.write("prob/1.out", "1\n");
    s.write("prob/deep/notes.txt", "n");
    s.write("prob/prob.exe", "binary");
    // In the second round the first archive already lies in the project folder. The same list of
    // names is expected again, so an archive must not pack its predecessor.
    for (const char* word : {"pack", "pk"}) {
        auto r = s.run({word}, {.cwd = "prob/deep"});
        ASSERT_EQ(r.code, 0) << r.err;
        // The stored name "Two Sum?" holds a character that is replaced in the file name, which
        // gives "Two Sum_.zip". The archive goes to the project's top folder, not to deep, where
        // the command ran.
        EXPECT_EQ(r.out, "项目数据包已写入: " + s.path("prob/Two Sum_.zip") + "\n");
        auto names = ziptest::names(ziptest::readAll(s.path("prob/Two Sum_.zip")));
        EXPECT_EQ(names, (std::vector<std::string>{".mrw/config", "1.in", "1.out", "deep/notes.txt", "prob.cpp"}));
    }
}

TEST(PackCmd, ArgumentsAndTargets) {
    sandbox s;
    s.mkdir("p");
    ASSERT_EQ(s.run({"init"}, {.cwd = "p"}).code, 0);
    s.write("old/old.ini", "name=Legacy\n");
    s.write("old/old.cpp", "int main(){}\n");
    struct tc {
        std::vector<std::string> args;
        int code;
        std::string out, err;
    };
    // An output path is repeated as typed, with .zip added unless it ends so in either case.
    // Without one, the archive takes the stored name, Legacy, and goes into the project. The first
    // cases create the folder out, so "pack out" meets an existing folder that is no project,
    // while nowhere does not exist; both get the same message.
    const std::vector<tc> cases = {
        {{"pack", "p", "out/prob"}, 0, "项目数据包已写入: out/prob.zip\n", ""},
        {{"pack", "p", "out/B.ZIP"}, 0, "项目数据包已写入: out/B.ZIP\n", ""},
        {{"pack", "old"}, 0, "项目数据包已写入: " + s.path("old/Legacy.zip") + "\n", ""},
        {{"pack", "a", "b", "c"}, 1, "", "用法: mrw pack [项目目录] [输出.zip]\n"},
        {{"pack", "out"}, 1, "", s.path("out") + " 不是项目目录（缺少 .mrw/ 标记）\n"},
        {{"pack"}, 1, "", "当前位置不是项目目录（找不到 .mrw/ 标记）\n"},
        {{"pack", "nowhere"}, 1, "", s.path("nowhere") + " 不是项目目录（缺少 .mrw/ 标记）\n"},
    };
    for (const auto& c : cases) {
        auto r = s.run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.back();
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(ziptest::names(ziptest::readAll(s.path("old/Legacy.zip"))),
              (std::vector<std::string>{"old.cpp", "old.ini"}));
    EXPECT_TRUE(s.exists("out/B.ZIP"));
    EXPECT_FALSE(s.exists("out/B.ZIP.zip"));
}

TEST(PackCmd, NothingToPack) {
    sandbox s;
    s.mkdir("x/x.ini");  // a folder named like the older settings file makes a project too
    // Programs are left out of an archive, so this single file leaves nothing to put in.
    s.write("x/x.exe", "program");
    auto r = s.run({"pack", "x"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "这个项目没有可打包的文件\n");
    EXPECT_FALSE(s.exists("x/x.zip"));
    // No partly written archive may stay behind either.
    EXPECT_FALSE(s.exists("x/x.zip.part"));
}
