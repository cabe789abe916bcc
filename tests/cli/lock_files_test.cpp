// The stores' lock files as a user meets them: none is left among the files of a project or a contest.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/run_mrw.hpp"

using namespace mrwtest;
namespace fs = std::filesystem;

namespace {

// The names of lock files anywhere below dir.
std::vector<std::string> locksBelow(const std::string& dir) {
    // A missing or unreadable folder gives an empty list here, not an exception. An empty result
    // therefore proves something only when the test also shows that the folder exists.
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code forms keep the walk from throwing; an error at the start or on a later step
    // ends the loop with what was found so far.
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->path().filename().string().ends_with(".lock")) out.push_back(fs::relative(it->path(), dir).string());
    return out;
}

std::vector<std::string> namesIn(const std::string& dir) {
    // Lists direct entries only, dot files included, and throws if dir is missing. The sort is
    // needed because directory_iterator promises no order.
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Prints the sum of two numbers and returns 1 when it cannot read both.
const char* sumSrc = "#include <cstdio>\nint main(){long long a,b;if(scanf(\"%lld %lld\",&a,&b)!=2)return 1;"
                     "printf(\"%lld\\n\",a+b);}\n";

}  // namespace

TEST(LockFiles, AProjectWithTheOlderSettingsFileKeepsItsFolderClean) {
    sandbox s;
    s.write("old/old.ini", "name=old\ntime_limit=1\n");
    s.write("old/old.cpp", sumSrc);
    s.write(s.profile() + "/registry", s.path("old") + "\n");
    // The new limit has to go into old.ini itself. The exact list of names below also shows that
    // the change created no .mrw folder.
    auto r = s.run({"config", "time", "2"}, {.cwd = "old"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(s.read("old/old.ini").find("time_limit=2\n"), std::string::npos);
    EXPECT_EQ(namesIn(s.path("old")), (std::vector<std::string>{"old.cpp", "old.ini"}));
    EXPECT_EQ(locksBelow(s.profile() + "/locks").size(), 1u);
    // The soft delete takes the tool's data, an earlier version's lock file beside the settings included.
    s.write("old/.old.ini.lock", "");
    r = s.run({"rm", "--soft"}, {.cwd = "old"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(namesIn(s.path("old")), std::vector<std::string>{"old.cpp"});
}

TEST(LockFiles, AContestFolderHoldsNoLockFile) {
    sandbox s;
    s.write("up/data/sum/1.in", "1 2\n");
    s.write("up/data/sum/1.ans", "3\n");
    s.write("up/source/alice/sum.cpp", sumSrc);
    // The missing semicolon keeps bob's program from compiling, and judging the contest must still
    // end with code 0.
    s.write("up/source/bob/sum.cpp", "int main() { return 0 }\n");
    // The order matters: the contest is added before it is judged, ranked after that, and copied
    // before the copy is judged under its own name.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"contest", "add", "up"}, {"contest", "judge", "up"},
          {"contest", "rank", "up", "-w", "b.html"}, {"contest", "dup", "up", "copy"}, {"contest", "judge", "copy"}}) {
        auto r = s.run(args);
        ASSERT_EQ(r.code, 0) << args[1] << ": " << r.err;
    }
    const std::string contests = s.profile() + "/contests";
    // The result files show that both judgings wrote into these folders, so the empty lock lists
    // below are not merely the result of a missing folder.
    EXPECT_TRUE(s.exists(contests + "/up/result.json"));
    EXPECT_TRUE(s.exists(contests + "/copy/result.json"));
    EXPECT_EQ(locksBelow(contests), std::vector<std::string>{});
    EXPECT_EQ(locksBelow(s.work()), std::vector<std::string>{});
    // The locks are the profile's own.
    EXPECT_FALSE(locksBelow(s.profile() + "/locks").empty());
}
