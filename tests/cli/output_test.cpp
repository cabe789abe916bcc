// Standard output that cannot take what a command writes: the command still does its work, then ends
// with code 1 and says why on standard error.
#include <gtest/gtest.h>

#include "support/run_mrw.hpp"

using namespace mrwtest;

namespace {

// mrw with the arguments and its standard output sent to target, as a shell redirection does.
runResult runInto(const sandbox& s, const std::string& target, const std::vector<std::string>& args,
                  const std::string& cwd = "") {
    std::vector<std::string> words = {"-c", "exec \"$0\" \"$@\" > \"$MRW_OUT_TARGET\"", mrwBinary()};
    words.insert(words.end(), args.begin(), args.end());
    return runProgram("/bin/sh", words,
                      {.cwd = s.path(cwd.empty() ? s.work() : cwd),
                       .env = {{"HOME", s.home()}, {"MRW_OUT_TARGET", target}}});
}

}  // namespace

TEST(Output, AFullStandardOutputEndsTheCommandWithCodeOne) {
    sandbox s;
    s.write("sum/sum.cpp", "#include <cstdio>\nint main(){int a,b;scanf(\"%d %d\",&a,&b);printf(\"%d\\n\",a+b);}\n");
    s.write("sum/1.in", "1 2\n");
    s.write("sum/1.out", "3\n");
    ASSERT_EQ(s.run({"init"}, {.cwd = "sum"}).code, 0);
    ASSERT_EQ(s.run({"j"}, {.cwd = "sum"}).code, 0);
    const std::string told = "写入标准输出失败: write stdout: no space left on device\n";
    struct tc {
        std::vector<std::string> args;
        std::string cwd;
    };
    const std::vector<tc> cases = {
        {{"help"}, ""},
        {{"version"}, ""},
        {{"ls"}, ""},
        {{"status"}, "sum"},
        {{"history", "-e", "csv"}, "sum"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        auto full = runInto(s, "/dev/full", c.args, c.cwd);
        EXPECT_EQ(full.code, 1);
        EXPECT_EQ(full.err, told);
        // The same command into a file that takes it.
        auto fine = runInto(s, s.path("out.txt"), c.args, c.cwd);
        EXPECT_EQ(fine.code, 0) << fine.err;
        EXPECT_EQ(fine.err, "");
        EXPECT_FALSE(s.read("out.txt").empty());
    }
    // The export itself was written before its line failed.
    EXPECT_TRUE(s.exists("sum/history-sum.csv"));
}

TEST(Output, TheFailureIsToldInEnglish) {
    sandbox s;
    s.write(s.profile() + "/config", "gui_lang=en\n");
    auto r = runInto(s, "/dev/full", {"help"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Failed to write to standard output: write stdout: no space left on device\n");
}
