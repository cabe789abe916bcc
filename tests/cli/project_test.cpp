// init, status, refresh and samples as a user runs them.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_mrw.hpp"

using namespace mrwtest;
namespace fs = std::filesystem;

namespace {
// Runs init, status, refresh and samples and compares their output and the files they write, often
// byte for byte. init creates .mrw/config, a source file and a registry line; refresh brings the
// index .mrw/samples in line with the files in the folder; samples prints that index with file
// sizes. The tests change files between commands to see how each one copes with a state that has
// moved on. The string here is the source init writes when no template is asked for.
const std::string defaultSource =
    "#include<iostream>\nusing namespace std;\n\nint main(){\n    \n    return 0;\n}\n";
}

TEST(Init, NewProject) {
    sandbox s;
    s.mkdir("abc");
    // The pair is there before init runs, so init itself has to register it as #1.
    s.write("abc/1.in", "1");
    s.write("abc/1.out", "1");
    auto r = s.run({"init"}, {.cwd = "abc"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "已初始化项目 abc (" + s.path("abc") + ")\n已登记样例: #1\n");
    EXPECT_EQ(s.read("abc/.mrw/config"),
              "# updated by mrw\nmemory_limit=125\nname=abc\no2=1\ntime_limit=1.00\nversion=c++17\n");
    EXPECT_EQ(s.read("abc/abc.cpp"), defaultSource);
    EXPECT_EQ(s.read(s.profile() + "/registry"), s.path("abc") + "\n");
    EXPECT_EQ(s.read("abc/.mrw/samples"), "1\n");

    // Adopting keeps the stored name and settings, but writes a missing source again.
    fs::remove(s.path("abc/abc.cpp"));
    // The name given here is ignored because the project already has one.
    r = s.run({"init", "other"}, {.cwd = "abc"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "项目 abc 已初始化\n");
    EXPECT_NE(s.read("abc/.mrw/config").find("name=abc\n"), std::string::npos);
    EXPECT_TRUE(s.exists("abc/abc.cpp"));
    // Still a single line: running init again must not register the folder twice.
    EXPECT_EQ(s.read(s.profile() + "/registry"), s.path("abc") + "\n");
}

TEST(Init, OlderSettingsFile) {
    sandbox s;
    // The stored name foo gives way to the folder's name, so foo.cpp has to become abc.cpp with
    // its text intact. The limit is carried over as written, 3 and not 3.00, while settings that
    // were absent get their defaults.
    s.write("abc/abc.ini", "name=foo\ntime_limit=3\n");
    s.write("abc/foo.cpp", "// mine\n");
    auto r = s.run({"init"}, {.cwd = "abc"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(s.read("abc/.mrw/config"),
              "# updated by mrw\nmemory_limit=125\nname=abc\no2=1\ntime_limit=3\nversion=c++17\n");
    EXPECT_FALSE(s.exists("abc/abc.ini"));
    EXPECT_FALSE(s.exists("abc/foo.cpp"));
    EXPECT_EQ(s.read("abc/abc.cpp"), "// mine\n");

    s.write("xyz/xyz.ini", "time_limit=3\n");
    // A name other than the folder's makes a fresh project: the limit of 3 in xyz.ini is not taken
    // over, the default 1.00 is written, and the old file stays where it is.
    r = s.run({"init", "bar"}, {.cwd = "xyz"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(s.read("xyz/.mrw/config").find("name=bar\n"), std::string::npos);
    EXPECT_NE(s.read("xyz/.mrw/config").find("time_limit=1.00\n"), std::string::npos);
    EXPECT_TRUE(s.exists("xyz/xyz.ini"));
}

TEST(Init, ArgumentsAndNames) {
    struct tc {
        std::vector<std::string> args;
        int code;
        std::string err;
    };
    const std::string usage = "用法: mrw init [-t 模板] [名称]\n";
    // A name may not be . or .. or contain either kind of slash, since it also becomes a file
    // name. Blanks and characters outside ASCII are fine.
    const tc cases[] = {
        {{"-x"}, 1, usage},
        {{"a", "b"}, 1, usage},
        {{"-t"}, 1, usage},
        {{"."}, 1, "非法的项目名称: .\n"},
        {{".."}, 1, "非法的项目名称: ..\n"},
        {{"a/b"}, 1, "非法的项目名称: a/b\n"},
        {{"a\\b"}, 1, "非法的项目名称: a\\b\n"},
        {{"-t", "nope"}, 1, "没有这个模板：nope（可用：空白 / 读入输出 / 多测 / 文件读写 / 对拍三件套）\n"},
        {{"名字 with blanks"}, 0, ""},
    };
    for (const auto& c : cases) {
        // A new sandbox for each case, so that a project made by one cannot change what the next
        // one meets.
        sandbox s;
        std::vector<std::string> args{"init"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = s.run(args);
        EXPECT_EQ(r.code, c.code) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
        // A refused init must not leave a .mrw folder behind, since that would mark the place as a
        // project.
        EXPECT_EQ(s.exists(".mrw"), c.code == 0) << c.args[0];
    }
}

TEST(Init, Templates) {
    // A template is found by its key in any case or by its displayed title, and the option may be
    // joined to its value with an equals sign.
    for (std::string key : {"FILEIO", "文件读写", "-t=fileio", "--template=fileio"}) {
        sandbox s;
        s.mkdir("prob");
        // The joined forms give no project name and the others give P. Both must yield prob.in
        // below, so the data files are named after the folder and not after the project.
        std::vector<std::string> args = key.starts_with("-") ? std::vector<std::string>{"init", key}
                                                              : std::vector<std::string>{"init", "-t", key, "P"};
        auto r = s.run(args, {.cwd = "prob"});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find("模板：文件读写（已有文件不会被覆盖）\n"), std::string::npos) << r.out;
        std::string cfg = s.read("prob/.mrw/config");
        EXPECT_NE(cfg.find("io_in=prob.in\n"), std::string::npos);
        EXPECT_NE(cfg.find("io_mode=file\n"), std::string::npos);
        // The template's own limit replaces the default of 125.
        EXPECT_NE(cfg.find("memory_limit=256\n"), std::string::npos);
        EXPECT_NE(s.read("prob/prob.cpp").find("freopen(\"prob.in\""), std::string::npos);
    }
    sandbox s;
    // The user's input is kept, yet the template still adds the missing 1.out, and the mixed pair
    // is registered as a sample.
    s.write("1.in", "mine\n");
    s.mkdir(".");
    auto r = s.run({"init", "-t", "io"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(s.read("1.in"), "mine\n");
    EXPECT_EQ(s.read("1.out"), "3\n");
    EXPECT_NE(r.out.find("已登记样例: #1\n"), std::string::npos);
    s.write(s.profile() + "/config", "gui_lang=en\n");
    sandbox t;
    t.write(t.profile() + "/config", "gui_lang=en\n");
    // The title is one argument with a blank in it, matched without regard to case.
    r = t.run({"init", "-t", "stress kit"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(t.exists("gen.cpp"));
    EXPECT_TRUE(t.exists("brute.cpp"));
    EXPECT_NE(r.out.find("Template: Stress Kit (existing files are left alone)\n"), std::string::npos) << r.out;
}

TEST(Status, Lines) {
    struct tc {
        std::string config;
        std::string line;
    };
    // A missing or empty setting shows its default, so "o2=" reads as O2, but "o2=true" reads as
    // off. A limit that is no number is shown as it stands: x becomes xs. The source is named
    // after the folder w, not after the project name Sum.
    const tc cases[] = {
        {"name=Sum\n", "  w.cpp · 1.00s / 125MB · c++17 O2 · 样例 0\n"},
        {"name=Sum\no2=true\ntime_limit=x\nmemory_limit=64\nversion=c++20\n", "  w.cpp · xs / 64MB · c++20 off · 样例 0\n"},
        {"name=Sum\no2=\n", "  w.cpp · 1.00s / 125MB · c++17 O2 · 样例 0\n"},
    };
    for (const auto& c : cases) {
        sandbox s;
        s.write("w/.mrw/config", c.config);
        // status is run two levels down, so it has to find the project by walking up.
        s.mkdir("w/sub/deeper");
        auto r = s.run({"st"}, {.cwd = "w/sub/deeper"});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "Sum  " + s.path("w") + "\n" + c.line);
    }
    sandbox s;
    s.write(s.profile() + "/config", "gui_lang=en\n");
    s.write("w/w.ini/keep", "");  // a folder named like the older settings file marks a project
    s.write("w/1.in", "");
    s.write("w/1.ans", "");
    s.write("w/.mrw/samples", "1\n");
    auto r = s.run({"status"}, {.cwd = "w"});
    EXPECT_EQ(r.out, "w  " + s.path("w") + "\n  w.cpp · 1.00s / 125MB · c++17 O2 · 1 samples\n");
    r = s.run({"status"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "The current folder is not part of any project: " + s.work() +
                         "\nUse 'mrw init' to create one here.\n");
}

TEST(Samples, RefreshPairsFiles) {
    sandbox s;
    ASSERT_EQ(s.run({"init"}).code, 0);
    // Only the last suffix is cut off, so a.b.in and a.b.out form the sample a.b. An answer may
    // end in .out or .ans. 2.in and 3.out lack their partners and are reported, while the pair in
    // capitals is neither registered nor mentioned.
    for (const char* f : {"1.in", "1.ans", "2.in", "3.out", "10.in", "10.out", "a.b.in", "a.b.out", "X.IN", "X.OUT"})
        s.write(f, "x");
    // A folder is no input file, so 4.out counts as an answer without one.
    s.mkdir("4.in");
    s.write("4.out", "x");
    auto r = s.run({"rf"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "+ #1\n+ #10\n+ #a.b\n! 2.in 缺少 .out 或 .ans\n! 3.out 缺少 .in\n! 4.out 缺少 .in\n");
    EXPECT_EQ(s.read(".mrw/samples"), "1\n10\na.b\n");

    // An input that vanishes drops its id; the survivors keep their order.
    s.write(".mrw/samples", "a.b\r\n\r\n1\n10\n");
    // The index was just written with a blank line and mixed line ends. Dropping 1 from a.b, 1, 10
    // must leave a.b and 10 in that order, with plain line ends, and 1.ans is now reported as
    // lacking its input.
    fs::remove(s.path("1.in"));
    r = s.run({"refresh"});
    EXPECT_EQ(r.out, "- #1\n! 2.in 缺少 .out 或 .ans\n! 1.ans 缺少 .in\n! 3.out 缺少 .in\n! 4.out 缺少 .in\n");
    EXPECT_EQ(s.read(".mrw/samples"), "a.b\n10\n");
    r = s.run({"refresh"});
    // Lines about added or dropped samples carry a #, warnings do not, so a second run may repeat
    // warnings but must change nothing.
    EXPECT_EQ(r.out.find("#"), std::string::npos);
}

TEST(Samples, CraftedIndexCannotReachOutside) {
    sandbox s;
    ASSERT_EQ(s.run({"init"}).code, 0);
    s.write("ok.in", "1");
    s.write("ok.out", "1");
    // Four entries go in and only ok is listed: a parent path, a bare .. and an absolute path are
    // not accepted as sample ids.
    s.write(".mrw/samples", "../../etc/passwd\n..\n/abs\nok\n");
    auto r = s.run({"samples"});
    EXPECT_EQ(r.out, "#ok  in 1B  out 1B\n");
}

TEST(Samples, Listing) {
    sandbox s;
    ASSERT_EQ(s.run({"init"}).code, 0);
    auto r = s.run({"samples"});
    EXPECT_EQ(r.out, "（无样例，放入 .in 与 .out/.ans 后运行 mrw refresh）\n");
    s.write("1.in", std::string(12, 'x'));
    s.write("1.ans", "abcd");
    s.write("abcdefg.in", "");
    s.write("abcdefg.out", "");
    ASSERT_EQ(s.run({"refresh"}).code, 0);
    // Removed after the refresh, so the index still names it. The missing input is shown as such,
    // while the empty output file counts as present with 0B. The id 1 is padded to the seven
    // characters of abcdefg.
    fs::remove(s.path("abcdefg.in"));
    r = s.run({"samples"});
    EXPECT_EQ(r.out, "#1       in 12B  ans 4B\n#abcdefg in 缺失  out 0B\n");
    s.write(s.profile() + "/config", "gui_lang=en\n");
    r = s.run({"samples"});
    EXPECT_EQ(r.out, "#1       in 12B  ans 4B\n#abcdefg in missing  out 0B\n");
    EXPECT_EQ(s.run({"samples", "x"}).err, "mrw samples takes no arguments\n");
}
