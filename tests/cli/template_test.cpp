// init -t: choosing built-in and custom templates, and what the built-in programs do when compiled.
#include <gtest/gtest.h>

#include <sstream>

#include "support/run_mrw.hpp"

using namespace mrwtest;

namespace {

// Compiles dir/<name>.cpp with the real compiler into dir/<name>.bin.
void compile(const sandbox& s, const std::string& dir, const std::string& name) {
    auto r = runProgram("/usr/bin/g++", {"-std=c++17", "-O2", "-o", name + ".bin", name + ".cpp"},
                        {.cwd = s.path(dir)});
    ASSERT_EQ(r.code, 0) << name << ": " << r.err;
}

runResult runIn(const sandbox& s, const std::string& dir, const std::string& name, const std::string& input) {
    return runProgram(s.path(dir + "/" + name + ".bin"), {}, {.cwd = s.path(dir), .input = input});
}

}  // namespace

TEST(InitTemplate, KeysChooseTheFileTemplate) {
    struct tc {
        std::string key;
        bool english;
    };
    const std::vector<tc> cases = {{"FILEIO", false}, {"文件读写", false}, {"File I/O", true}, {" fileio ", false}};
    for (const auto& c : cases) {
        sandbox s;
        if (c.english) s.write(s.profile() + "/config", "gui_lang=en\n");
        s.mkdir("abc");
        auto r = s.run({"init", "-t", c.key}, {.cwd = "abc"});
        ASSERT_EQ(r.code, 0) << c.key << r.err;
        std::string config = s.read("abc/.mrw/config");
        EXPECT_NE(config.find("io_mode=file\n"), std::string::npos) << c.key;
        EXPECT_NE(config.find("io_in=abc.in\n"), std::string::npos) << config;
        EXPECT_NE(config.find("io_out=abc.out\n"), std::string::npos) << config;
        EXPECT_NE(s.read("abc/abc.cpp").find("freopen(\"abc.in\", \"r\", stdin)"), std::string::npos);
    }
}

TEST(InitTemplate, CustomTemplates) {
    sandbox s;
    s.write(s.profile() + "/templates/dp/template.json",
            R"({"name":"DP Kit","source":"// {{name}}\n","props":{"time_limit":"3","io_in":"{{name}}.txt"},)"
            R"("files":{"notes.md":"# {{name}}\n"},"samples":[{"in":"{{name}}\n","out":"5\n"}]})");
    s.write(s.profile() + "/templates/fake/template.json", R"({"name":"空白","source":"hidden"})");
    s.mkdir("knap");
    // Found by its name in any case; the placeholder is filled in the source, settings and files.
    auto r = s.run({"init", "-t", "dp kit"}, {.cwd = "knap"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("模板：DP Kit（已有文件不会被覆盖）\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("已登记样例: #1\n"), std::string::npos) << r.out;
    EXPECT_EQ(s.read("knap/knap.cpp"), "// knap\n");
    EXPECT_EQ(s.read("knap/notes.md"), "# knap\n");
    EXPECT_EQ(s.read("knap/1.in"), "{{name}}\n");  // sample texts are literal
    std::string config = s.read("knap/.mrw/config");
    EXPECT_NE(config.find("time_limit=3\n"), std::string::npos) << config;
    EXPECT_NE(config.find("io_in=knap.txt\n"), std::string::npos) << config;
    // By its folder id too.
    s.mkdir("other");
    EXPECT_EQ(s.run({"init", "-t", "DP"}, {.cwd = "other"}).code, 0);
    // A custom template named like a built-in one never replaces it.
    s.mkdir("b");
    ASSERT_EQ(s.run({"init", "-t", "空白"}, {.cwd = "b"}).code, 0);
    EXPECT_NE(s.read("b/b.cpp"), "hidden");
    r = s.run({"init", "-t", "none"}, {.cwd = "b"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "没有这个模板：none（可用：空白 / 读入输出 / 多测 / 文件读写 / 对拍三件套 / DP Kit）\n");
}

TEST(InitTemplate, TheIdInTheTemplateFileNamesIt) {
    sandbox s;
    s.write(s.profile() + "/templates/t1/template.json", R"({"id":"myid","name":"Mine","source":"// {{name}} mine\n"})");
    s.write(s.profile() + "/templates/t2/template.json", R"({"id":"blank","name":"Other","source":"hidden"})");
    s.mkdir("a");
    auto r = s.run({"init", "-t", "myid"}, {.cwd = "a"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(s.read("a/a.cpp"), "// a mine\n");
    // A built-in id claimed in the file hides the template, as a built-in name does.
    s.mkdir("b");
    r = s.run({"init", "-t", "nothing"}, {.cwd = "b"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "没有这个模板：nothing（可用：空白 / 读入输出 / 多测 / 文件读写 / 对拍三件套 / Mine）\n");
    ASSERT_EQ(s.run({"init", "-t", "blank"}, {.cwd = "b"}).code, 0);
    EXPECT_NE(s.read("b/b.cpp"), "hidden");
}

TEST(InitTemplate, BuiltinProgramsDoWhatTheySay) {
    sandbox s;
    struct tc {
        std::string tpl, input, output;
    };
    const std::vector<tc> cases = {
        {"blank", "", ""},
        {"io", "3\n", "3\n"},
        {"multi", "3\n7\n-2\n40\n", "7\n-2\n40\n"},
        {"stress", "4\n1 2 3 1000000000\n", "1000000006\n"},
    };
    for (const auto& c : cases) {
        s.mkdir(c.tpl);
        ASSERT_EQ(s.run({"init", "-t", c.tpl}, {.cwd = c.tpl}).code, 0);
        compile(s, c.tpl, c.tpl);
        auto r = runIn(s, c.tpl, c.tpl, c.input);
        EXPECT_EQ(r.code, 0) << c.tpl;
        EXPECT_EQ(r.out, c.output) << c.tpl;
    }
    // The io template's own sample is the one it answers.
    EXPECT_EQ(runIn(s, "io", "io", s.read("io/1.in")).out, s.read("io/1.out"));

    // fileio reads <code>.in and writes <code>.out in its working folder, not the standard streams.
    s.mkdir("fio");
    ASSERT_EQ(s.run({"init", "-t", "fileio"}, {.cwd = "fio"}).code, 0);
    compile(s, "fio", "fio");
    s.write("fio/fio.in", "42\n");
    auto r = runIn(s, "fio", "fio", "7\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(s.read("fio/fio.out"), "42\n");
}

TEST(InitTemplate, StressKitAgrees) {
    sandbox s;
    s.mkdir("sum");
    ASSERT_EQ(s.run({"init", "-t", "stress"}, {.cwd = "sum"}).code, 0);
    for (const char* name : {"sum", "gen", "brute"}) compile(s, "sum", name);
    for (int round = 0; round < 30; round++) {
        auto gen = runIn(s, "sum", "gen", "");
        ASSERT_EQ(gen.code, 0);
        // n in 1..10 on the first line, then n numbers in 1..100 separated by blanks, ended by a line feed.
        ASSERT_TRUE(gen.out.ends_with("\n")) << gen.out;
        std::istringstream in(gen.out);
        long long n = 0, sum = 0, x;
        in >> n;
        ASSERT_GE(n, 1);
        ASSERT_LE(n, 10);
        std::string firstLine = gen.out.substr(0, gen.out.find('\n'));
        EXPECT_EQ(firstLine, std::to_string(n));
        int count = 0;
        while (in >> x) {
            EXPECT_GE(x, 1);
            EXPECT_LE(x, 100);
            sum += x;
            count++;
        }
        ASSERT_EQ(count, n) << gen.out;
        auto fast = runIn(s, "sum", "sum", gen.out);
        auto slow = runIn(s, "sum", "brute", gen.out);
        EXPECT_EQ(fast.out, std::to_string(sum) + "\n") << gen.out;
        EXPECT_EQ(slow.out, fast.out) << gen.out;
    }
    // Both read nothing gracefully.
    EXPECT_EQ(runIn(s, "sum", "brute", "").code, 0);
}
