// The compiler driver with the real g++ and gcc.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "base/files.hpp"
#include "cli/compile_report.hpp"
#include "judging/compile.hpp"
#include "judging/measure.hpp"
#include "support/programs.hpp"
#include "support/run_mrw.hpp"

using namespace mrw;

namespace {

// Sets PATH for one scope.
struct pathAs {
    // PATH as it was before this scope.
    std::string old;
    // An unset PATH is remembered as an empty string, so the destructor then leaves PATH set but
    // empty.
    explicit pathAs(const std::string& value) : old(getenv("PATH") ? getenv("PATH") : "") {
        setenv("PATH", value.c_str(), 1);
    }
    ~pathAs() { setenv("PATH", old.c_str(), 1); }
};

// Runs a freshly built program on an empty input file, without a stop predicate, within 30 seconds
// and with a memory limit of 0, which means none. A failed run is only recorded, so the caller
// still compares whatever was printed.
std::string runOutput(const std::string& exe, const mrwtest::sandbox& box) {
    box.write("empty.in", "");
    measuredRun r = runMeasuredStopped(exe, box.path("empty.in"), box.work(), nullptr, std::nullopt, 30, 0);
    EXPECT_FALSE(r.Err) << r.Err->Message;
    return r.Stdout;
}

}  // namespace

TEST(CompileArgs, FollowTheSettings) {
    struct tc {
        settingsTable settings;
        std::vector<std::string> args;
    };
    // The C driver keeps C versions only: gcc with c++20 falls back to c17, while c11 is taken as
    // given. The name is matched by case, so GCC takes the other branch and gets no -lm. For o2
    // the values 0, off and true all drop -O2, while an empty value counts as unset.
    const std::vector<tc> cases{
        {{}, {"-std=c++17", "-O2", "s.cpp", "-o", "p.exe", "-g"}},
        {{{"compiler", "gcc"}}, {"-std=c17", "-O2", "s.cpp", "-o", "p.exe", "-g", "-lm"}},
        {{{"compiler", "gcc"}, {"version", "c++20"}}, {"-std=c17", "-O2", "s.cpp", "-o", "p.exe", "-g", "-lm"}},
        {{{"compiler", "gcc"}, {"version", "c11"}}, {"-std=c11", "-O2", "s.cpp", "-o", "p.exe", "-g", "-lm"}},
        {{{"compiler", "GCC"}, {"version", "c99"}}, {"-std=c99", "-O2", "s.cpp", "-o", "p.exe", "-g"}},
        {{{"compiler", "clang"}}, {"-std=c++17", "-O2", "s.cpp", "-o", "p.exe", "-g"}},
        {{{"o2", "0"}}, {"-std=c++17", "s.cpp", "-o", "p.exe", "-g"}},
        {{{"o2", "off"}}, {"-std=c++17", "s.cpp", "-o", "p.exe", "-g"}},
        {{{"o2", "true"}}, {"-std=c++17", "s.cpp", "-o", "p.exe", "-g"}},
        {{{"o2", ""}, {"version", ""}}, {"-std=c++17", "-O2", "s.cpp", "-o", "p.exe", "-g"}},
        {{{"cflags", "  -Wall -DLOCAL \"-I my dir\"  "}},
         {"-std=c++17", "-O2", "-Wall", "-DLOCAL", "-I my dir", "s.cpp", "-o", "p.exe", "-g"}},
        {{{"cflags", "'; rm -rf x' $(id)"}}, {"-std=c++17", "-O2", "; rm -rf x", "$(id)", "s.cpp", "-o", "p.exe", "-g"}},
    };
    // The whole vector is compared, so order counts too: -lm must come after the source for the
    // linker to use it. Quotes in cflags group words, but $(id) stays plain text because no shell
    // sees it.
    for (const tc& c : cases) EXPECT_EQ(compileArgs("s.cpp", "p.exe", c.settings), c.args);
}

TEST(CompileProject, BuildsWithTheProjectSettings) {
    // The program reports how it was built. XS passes through S so that PHRASE is expanded before
    // it is turned into a string; S(PHRASE) alone would print the macro's name.
    const char* cppSrc = R"(#include <cstdio>
#define S(x) #x
#define XS(x) S(x)
int main() {
#ifdef __OPTIMIZE__
    const char* opt = "O2";
#else
    const char* opt = "plain";
#endif
#ifdef PHRASE
    printf("%d %s ", WORD, XS(PHRASE));
#endif
    printf("%s %ld\n", opt, (long)__cplusplus);
})";
    // Started without arguments, argc is 1, so the result is sqrt(2), 1.414. Taking argc from the
    // run keeps the call from being folded away, so the maths library is really needed.
    const char* cSrc = R"(#include <math.h>
#include <stdio.h>
int main(int argc, char** argv) { (void)argv; printf("%ld %.3f\n", (long)__STDC_VERSION__, sqrt(argc + 1.0)); return 0; })";
    struct tc {
        const char* src;
        const char* ext;
        settingsTable settings;
        std::string output;
    };
    // The quoted flag holds two blanks, but turning macro text into a string reduces them to one,
    // hence "two words" in the output.
    const std::vector<tc> cases{
        {cppSrc, ".cpp", {{"cflags", " -DWORD=7 \"-DPHRASE=two  words\" "}}, "7 two words O2 201703\n"},
        {cppSrc, ".cpp", {{"o2", "0"}, {"version", "c++20"}}, "plain 202002\n"},
        {cSrc, ".c", {{"compiler", "gcc"}}, "201710 1.414\n"},
    };
    for (const tc& c : cases) {
        mrwtest::sandbox box;
        std::string src = box.path(std::string("my prog") + c.ext);  // a blank in the path stays one argument
        box.write(src, c.src);
        compileResult r = compileProjectTo(src, box.path("my prog.exe"), c.settings);
        // Fatal, since without a program the run below would only add a misleading second failure.
        ASSERT_TRUE(r.OK) << r.Log;
        EXPECT_FALSE(r.Stopped || r.Truncated);
        EXPECT_EQ(runOutput(box.path("my prog.exe"), box), c.output);
    }
}

TEST(CompileProject, ReportsErrorsAndWarningsInTheLog) {
    struct tc {
        const char* src;
        settingsTable settings;
        bool ok;
        const char* logHas;
    };
    // The second source compiles, yet its warning must still reach the log: the log is filled on
    // success as well as on failure.
    const std::vector<tc> cases{
        {"int main() { return undeclared; }", {}, false, "error"},
        {"int main() { int unused = 0; return 0; }", {{"cflags", "-Wall"}}, true, ": warning:"},
    };
    for (const tc& c : cases) {
        mrwtest::sandbox box;
        box.write("a.cpp", c.src);
        compileResult r = compileProjectStopped(box.path("a.cpp"), box.path("a.exe"), c.settings, [] { return false; });
        EXPECT_EQ(r.OK, c.ok) << r.Log;
        EXPECT_FALSE(r.Stopped);
        EXPECT_NE(r.Log.find(c.logHas), std::string::npos) << r.Log;
        EXPECT_NE(r.Log.find("a.cpp"), std::string::npos) << r.Log;
    }
}

TEST(CompileProject, AFailedCompileLeavesNoOlderProgram) {
    mrwtest::sandbox box;
    box.write("a.cpp", "int main() { return 0; }");
    // The first build has to succeed and leave a file, or the last check would hold without
    // proving that the failed build removed anything.
    ASSERT_TRUE(compileProjectTo(box.path("a.cpp"), box.path("a.exe"), {}).OK);
    ASSERT_TRUE(fileExists(box.path("a.exe")));
    box.write("a.cpp", "int main( {");
    compileResult r = compileProjectTo(box.path("a.cpp"), box.path("a.exe"), {});
    EXPECT_FALSE(r.OK);
    EXPECT_NE(r.Log.find("error"), std::string::npos) << r.Log;
    EXPECT_FALSE(fileExists(box.path("a.exe")));
}

TEST(CompileProject, CompilerThatCannotRunOrSaysNothing) {
    mrwtest::sandbox box;
    box.write("a.cpp", "int main() {}");
    box.write("bin/g++", "#!/bin/sh\nexit 4\n");
    chmod(box.path("bin/g++").c_str(), 0755);
    struct tc {
        std::string path;
        const char* log;
    };
    // The first PATH names a folder that does not exist, so the lookup itself fails; the second
    // finds only the silent script.
    for (const tc& c : std::vector<tc>{{box.path("nothing-here"), "exec: \"g++\": executable file not found in $PATH"},
                                       {box.path("bin"), "exit status 4"}}) {
        // PATH is put back at the end of each turn of the loop, before the next value is set.
        pathAs p(c.path);
        compileResult r = compileProjectTo(box.path("a.cpp"), box.path("a.exe"), {});
        EXPECT_FALSE(r.OK);
        EXPECT_FALSE(r.Stopped);
        // An exact match: with no compiler output, the log consists of the reason alone.
        EXPECT_EQ(r.Log, c.log);
    }
}

TEST(CompileProject, StopEndsTheCompilerAndItsChildren) {
    mrwtest::sandbox box;
    // Constant evaluation that would take hours.
    box.write("slow.cpp", R"(constexpr long long f() { long long s = 0; for (long long i = 0; i < (1LL << 50); i++) s += i ^ (s >> 3); return s; }
constexpr long long v = f();
int main() { return (int)v; })");
    // With its usual limits g++ would give up on the loop with an error, and the run would end by
    // itself instead of by the stop.
    settingsTable s{{"cflags", "-fconstexpr-loop-limit=2147483647 -fconstexpr-ops-limit=9223372036854775807"}};
    std::atomic<int> asked{0};
    // The predicate answers no once and then yes. A final count of 2 shows that the compiler was
    // under way at the first question and that nobody asks again after a yes.
    compileResult r = compileProjectStopped(box.path("slow.cpp"), box.path("slow.exe"), s, [&] { return ++asked >= 2; });
    EXPECT_TRUE(r.Stopped);
    EXPECT_FALSE(r.OK);
    EXPECT_EQ(asked.load(), 2);
    EXPECT_TRUE(mrwtest::processesWith(box.path("slow.cpp")).empty());  // cc1plus went with the driver
}

TEST(CompileProject, PrintingFormShowsTheFailure) {
    mrwtest::sandbox box;
    box.write("a.cpp", "int main() { return undeclared; }");
    box.write("good.cpp", "int main() { return 0; }");
    // Standard error of this process goes to a file for the duration of the calls.
    int saved = dup(2);
    int file = open(box.path("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // From here to the restoring dup2 nothing may leave the test early, so both results are kept
    // in variables and checked afterwards.
    dup2(file, 2);
    bool good = compileProject(box.path("good.cpp"), box.path("good.exe"), {});
    bool bad = compileProject(box.path("a.cpp"), box.path("a.exe"), {});
    // Descriptor 2 must point back to the saved stream before the two spare descriptors are
    // closed.
    dup2(saved, 2);
    close(saved);
    close(file);
    EXPECT_TRUE(good);
    EXPECT_FALSE(bad);
    std::string err = box.read("stderr.txt");
    // The good program was compiled first, so a file that begins with the failure heading also
    // shows that a success prints nothing.
    EXPECT_TRUE(err.starts_with("[CE] 编译失败\n")) << err;
    EXPECT_NE(err.find("undeclared"), std::string::npos) << err;
}
