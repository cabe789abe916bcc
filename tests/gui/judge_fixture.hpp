#pragma once
// Projects with real sources and samples for the judge, stress and batch tests.
#include <QLabel>
#include <QPointer>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "gui/gui_fixture.hpp"
#include "projects/config.hpp"
#include "projects/project.hpp"
#include "projects/sample.hpp"
#include "support/programs.hpp"

namespace guitest {

// Adds two numbers; a negative first number spins for ever, 99 ends with an error.
inline const char* const sumSource = R"(#include <cstdio>
int main() {
    long long a, b;
    if (scanf("%lld %lld", &a, &b) != 2) return 1;
    if (a < 0) { volatile unsigned long x = 0; for (;;) x++; }
    if (a == 99) { fprintf(stderr, "boom\n"); return 3; }
    printf("%lld\n", a + b);
})";

// Sleeps the milliseconds it reads, then prints them.
inline const char* const sleepSource = R"(#include <cstdio>
#include <ctime>
int main() {
    long ms;
    if (scanf("%ld", &ms) != 1) return 1;
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
    printf("%ld\n", ms);
})";

// A generator that counts its runs in counter.txt and prints the count: round r gets r.
inline const char* const countingGen = R"(#include <cstdio>
int main() {
    long n = 0;
    if (FILE* f = fopen("counter.txt", "r")) { if (fscanf(f, "%ld", &n) != 1) n = 0; fclose(f); }
    n++;
    if (FILE* f = fopen("counter.txt", "w")) { fprintf(f, "%ld\n", n); fclose(f); }
    printf("%ld\n", n);
})";
// Doubles its input; the solution below is wrong on multiples of 5.
inline const char* const doublingBrute = R"(#include <cstdio>
int main() { long n; if (scanf("%ld", &n) != 1) return 1; printf("%ld\n", 2 * n); })";
inline const char* const doublingWrong = R"(#include <cstdio>
int main() { long n; if (scanf("%ld", &n) != 1) return 1; printf("%ld\n", 2 * n + (n % 5 == 0)); })";

class judgeTestBase : public guiTest {
protected:
    // A registered project with the source and the samples (id, input, expected output), paired.
    std::string projectWith(const std::string& folder, const std::string& source,
                            const std::vector<std::vector<std::string>>& samples,
                            const std::map<std::string, std::string>& settings = {}) {
        std::string dir = makeProject(folder);
        mrw::project p{mrw::baseName(dir), dir};
        EXPECT_TRUE(mrw::writeFile(mrw::sourcePath(p), source));
        for (const auto& s : samples) {
            EXPECT_TRUE(mrw::writeFile(mrw::joinPath(dir, s[0] + ".in"), s[1]));
            EXPECT_TRUE(mrw::writeFile(mrw::joinPath(dir, s[0] + ".out"), s[2]));
        }
        EXPECT_TRUE(mrw::syncSamples(p, true));
        for (const auto& [k, v] : settings) EXPECT_TRUE(mrw::setIniValue(mrw::projectConfigPathOf(dir), k, v));
        return dir;
    }
    // A project for stress runs: the counting generator, the doubling brute force and a solution.
    std::string stressProject(const std::string& folder, const std::string& solution = doublingWrong) {
        std::string dir = projectWith(folder, solution, {});
        EXPECT_TRUE(mrw::writeFile(mrw::joinPath(dir, "gen.cpp"), countingGen));
        EXPECT_TRUE(mrw::writeFile(mrw::joinPath(dir, "brute.cpp"), doublingBrute));
        return dir;
    }
    // Waits until the page's run has ended.
    template <class Page>
    bool finished(Page& page) {
        return waitUntil([&] { return !page.running.load(); });
    }
    static std::string text(const QPointer<QLabel>& l) { return l ? l->text().toStdString() : ""; }
    // Whether a program built from the project runs now (its own process, not the compiler writing it).
    static bool programRuns(const std::string& dir) {
        std::string exe = mrw::exePath(projectOf(dir));
        for (int pid : mrwtest::processesWith(exe)) {
            std::string argv0 = mrw::readFile("/proc/" + std::to_string(pid) + "/cmdline").value_or("");
            if (argv0.c_str() == exe) return true;
        }
        return false;
    }
    static mrw::project projectOf(const std::string& dir) { return mrw::project{mrw::baseName(dir), dir}; }
};

}  // namespace guitest
