// The special checker: when it is on, when it is rebuilt, and how its answers are read.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "judging/checker.hpp"
#include "support/programs.hpp"
#include "support/run_mrw.hpp"

using namespace mrw;

namespace {

// Accepts when the output copy equals the answer; tells what it was given either way.
const char* compareSrc = R"(#include <fstream>
#include <iostream>
#include <sstream>
std::string slurp(const char* p) { std::ifstream f(p); std::stringstream s; s << f.rdbuf(); return s.str(); }
int main(int argc, char** argv) {
    if (argc != 4) return 9;
    std::string in = slurp(argv[1]), out = slurp(argv[2]), ans = slurp(argv[3]);
    std::cout << "  in=" << in << " out=" << out << std::flush;
    std::cerr << " ans=" << ans << "\n\n";
    return out == ans ? 0 : 1;
})";

// Prints nothing, so the message has to fall back to the exit code.
const char* silentSrc = R"(int main() { return 1; })";
// The volatile keeps the compiler from dropping the write. The program dies by a signal and has no
// exit code of its own, which is reported as -1.
const char* crashSrc = R"(int main() { *(volatile int*)nullptr = 1; })";
// Sleeps without using processor time, so only a limit on elapsed time can end it.
const char* hangSrc = R"(#include <unistd.h>
int main() { for (;;) pause(); })";

const char* goodChecker = "#include <cstdio>\nint main() { puts(\"fine\"); return 0; }\n";

void setMtime(const std::string& path, time_t t) {
    // Access and modification time are both set, in whole seconds, so that comparisons are exact.
    timespec ts[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), ts, 0), 0);
}

time_t mtimeOf(const std::string& path) {
    struct stat st;
    // A missing file counts as time 0, which equals none of the times the tests set.
    return stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// Looks only into the folder itself, not below it. The tests pass the folder of the answer file,
// where the output copy is put.
bool leftCopies(const std::string& dir) {
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().starts_with(".mrw-chk-")) return true;
    return false;
}

}  // namespace

TEST(Checker, AnswersAndMessages) {
    struct tc {
        const char* src;
        std::string output;
        bool accepted;
        std::string message;
    };
    // What the checker writes to both streams is joined, with blanks trimmed at the ends only: the
    // leading spaces and the last empty lines go, the line breaks inside stay.
    const std::vector<tc> cases{
        {compareSrc, "42\n", true, "in=6 7\n out=42\n ans=42"},
        {compareSrc, "41\n", false, "in=6 7\n out=41\n ans=42"},
        {silentSrc, "42\n", false, "checker 退出码 1"},
        {crashSrc, "42\n", false, "checker 退出码 -1"},
    };
    for (const tc& c : cases) {
        mrwtest::sandbox box;
        box.write("1.in", "6 7\n");
        box.write("answers/1.ans", "42\n");
        std::string exe = mrwtest::buildProgram(c.src);
        checkResult r = spjRunOnOutput(exe, box.path("1.in"), c.output, box.path("answers/1.ans"));
        EXPECT_EQ(r.Accepted, c.accepted);
        EXPECT_EQ(r.Message, c.message);
        // Expected and Actual are filled beforehand to show that judging by checker empties them
        // and leaves its message in Detail.
        pointResult point{.ID = "1", .Verdict = "", .Expected = "x", .Actual = "y"};
        judgeWithChecker(point, exe, box.path("1.in"), box.path("answers/1.ans"), c.output);
        EXPECT_EQ(point.Verdict, c.accepted ? "AC" : "WA");
        EXPECT_EQ(point.Detail, c.message);
        EXPECT_EQ(point.Expected + point.Actual, "");
        EXPECT_FALSE(leftCopies(box.path("answers")));
    }
}

TEST(Checker, HangingCheckerIsKilledAndRejects) {
    mrwtest::sandbox box;
    box.write("1.in", "");
    box.write("1.ans", "");
    // The limit is cut to 0.3 s to keep the test short. The message names 15s all the same, so the
    // constant is checked below to keep it in step with that text.
    checkResult r = spjRunOnOutput(mrwtest::buildProgram(hangSrc), box.path("1.in"), "x", box.path("1.ans"), 0.3);
    EXPECT_FALSE(r.Accepted);
    EXPECT_EQ(r.Message, "checker 运行超时（15s），请检查 checker.cpp");
    EXPECT_FALSE(leftCopies(box.work()));
    EXPECT_EQ(checkerTimeLimit, 15);
}

TEST(Checker, FailuresToCheckReject) {
    mrwtest::sandbox box;
    box.write("1.in", "");
    box.write("1.ans", "");
    // The input file stands in for the output; the program does not exist, so none of the files is
    // read.
    checkResult missing = runChecker(box.path("none.exe"), box.path("1.in"), box.path("1.in"), box.path("1.ans"));
    EXPECT_FALSE(missing.Accepted);
    EXPECT_TRUE(missing.Message.starts_with("checker 启动失败: ")) << missing.Message;
    // The copy of the output goes beside the answer, and that folder does not exist, so it fails
    // before the checker can run.
    checkResult noFolder = spjRunOnOutput(mrwtest::buildProgram(silentSrc), box.path("1.in"), "x", box.path("gone/1.ans"));
    EXPECT_FALSE(noFolder.Accepted);
    EXPECT_TRUE(noFolder.Message.starts_with("无法写出选手输出供 checker 使用: ")) << noFolder.Message;
}

TEST(Checker, SwitchedBySpjAndTheSource) {
    struct tc {
        bool source;
        std::optional<std::string> spj;
        bool on;
    };
    // Only "off" switches it off, whatever its case and surrounding blanks. Without a source it is
    // off even with "1".
    const std::vector<tc> cases{{true, std::nullopt, true}, {true, "1", true},   {true, " OFF ", false},
                                {true, "off", false},       {true, "on", true},  {false, std::nullopt, false},
                                {false, "1", false}};
    for (const tc& c : cases) {
        mrwtest::sandbox box;
        if (c.source) box.write("checker.cpp", goodChecker);
        settingsTable s;
        if (c.spj) s["spj"] = *c.spj;
        project p{"p", box.work()};
        EXPECT_EQ(spjEnabled(p, s), c.on) << c.spj.value_or("(none)");
        checkerPrep prep = prepareChecker(p, s);
        EXPECT_TRUE(prep.OK);
        // An empty path with OK set means that no checker is in use, which is not a failure. A
        // caller has to look at both.
        EXPECT_EQ(prep.Path.empty(), !c.on);
    }
}

TEST(Checker, RebuiltOnlyWhenMissingOrOlder) {
    mrwtest::sandbox box;
    project p{"p", box.work()};
    box.write("checker.cpp", goodChecker);
    // The flag would break the build if it were passed on, so a successful build proves that it is
    // not.
    settingsTable s{{"compiler", "gcc"}, {"cflags", "-DBROKEN=("}, {"o2", "0"}};  // none of these reach the checker
    std::string exe = checkerExePath(p);

    checkerPrep first = prepareChecker(p, s);
    ASSERT_TRUE(first.OK) << first.Log;
    EXPECT_EQ(first.Path, exe);
    // None of the three files exists; this checker ignores its arguments.
    EXPECT_EQ(runChecker(exe, "a", "b", "c").Message, "fine");

    struct tc {
        time_t source, exe;
        bool rebuilt;
    };
    // Only a strictly newer source rebuilds: 2000 against 2000 does not, 3000 against 2000 does. A
    // rebuild gives the program the current time, so a time other than the one set shows it.
    for (const tc& c : std::vector<tc>{{1000, 2000, false}, {2000, 2000, false}, {3000, 2000, true}}) {
        setMtime(box.path("checker.cpp"), c.source);
        setMtime(exe, c.exe);
        checkerPrep again = prepareChecker(p, s);
        EXPECT_TRUE(again.OK);
        EXPECT_EQ(again.Path, exe);
        EXPECT_EQ(mtimeOf(exe) != c.exe, c.rebuilt) << c.source;
    }

    box.write("checker.cpp", "int main() { return broken; }");
    // The last round has just rebuilt the program, perhaps within the same second as the new
    // source. Removing it forces the compile that has to fail.
    std::filesystem::remove(exe);
    checkerPrep bad = prepareChecker(p, s);
    EXPECT_FALSE(bad.OK);
    // A failed build gives no path, and the log carries the compiler's words, here the unknown
    // name.
    EXPECT_EQ(bad.Path, "");
    EXPECT_NE(bad.Log.find("broken"), std::string::npos) << bad.Log;
}
