// Contests and archives from elsewhere: submissions whose compile never ends, names that would steer the
// terminal, archives that are no files and a contest.json that does not load.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/programs.hpp"
#include "support/run_mrw.hpp"

namespace fs = std::filesystem;
using namespace mrwtest;

namespace {

const char* const sumSrc = "#include <cstdio>\nint main() { int a, b; if (scanf(\"%d %d\", &a, &b) == 2) printf(\"%d\\n\", a + b); }\n";

// An upload "up" with one problem of the given name (one test, 10 points) and a submission per player.
void writeUpload(const sandbox& s, const std::string& problem, const std::vector<std::pair<std::string, std::string>>& players) {
    s.write("up/data/" + problem + "/1.in", "1 2\n");
    s.write("up/data/" + problem + "/1.ans", "3\n");
    for (const auto& [player, source] : players) s.write("up/source/" + player + "/" + problem + ".cpp", source);
    s.write(s.profile() + "/config", "gui_judge_parallel=2\n");
}

// The first byte a terminal would take as a control: C0 but the line end, DEL, or a C1 control
// (as a UTF-8 character or as a stray byte); npos when there is none.
size_t firstControl(const std::string& text) {
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n') || c == 0x7f) return i;
        if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9f)
            return i;
    }
    return std::string::npos;
}

}  // namespace

// A submission whose compile never ends is a compile error at the compile's time limit (lowered here),
// and the other players are judged as ever: in a sandbox and where the machine allows none.
TEST(HostileInput, EndlessCompileInAContestIsACompileError) {
    for (bool noNamespaces : {false, true}) {
        SCOPED_TRACE(noNamespaces ? "namespaces forbidden" : "namespaces allowed");
        sandbox s;
        writeUpload(s, "sum", {{"alice", sumSrc}, {"mallory", selfIncludeSrc}});
        ASSERT_EQ(s.run({"contest", "add", "up"}).code, 0);
        auto r = s.run({"contest", "judge", "up"},
                       {.env = {{"MRW_COMPILE_TIME_LIMIT", "5"}}, .timeoutMs = 120000, .noNamespaces = noNamespaces});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find("] alice / sum：10 分\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("] mallory / sum：0 分\n"), std::string::npos) << r.out;
        EXPECT_TRUE(r.out.ends_with("1    alice         10     10\n2    mallory        0      0\n\n2 位选手 · 1 道题 · 满分 10 分\n"))
            << r.out;
        std::string result = s.read(s.profile() + "/contests/up/result.json");
        EXPECT_NE(result.find("编译超过时间限制（5s），已终止\\n\""), std::string::npos);
    }
}

// Player and problem names holding terminal controls reach the terminal without them, and a
// bidirectional override shows as an escape; the stored result keeps the names as they are.
TEST(HostileInput, ContestNamesCannotSteerTheTerminal) {
    sandbox s;
    const std::string problem = "\x1b[2Jsum", title = "\x1b]0;pwn\x07" "eve", flipped = "\u202e" "evil";
    writeUpload(s, problem, {{title, sumSrc}, {flipped, sumSrc}, {"bob\xc2\x9b" "31m", "int main() { return 0 }\n"}});
    auto add = s.run({"contest", "add", "up"});
    ASSERT_EQ(add.code, 0) << add.err;
    auto judge = s.run({"contest", "judge", "up"});
    ASSERT_EQ(judge.code, 0) << judge.err;
    auto rank = s.run({"contest", "rank", "up", "-w", "board.html"});
    ASSERT_EQ(rank.code, 0) << rank.err;
    auto list = s.run({"contest", "ls"});
    for (const auto* r : {&add, &judge, &rank, &list}) {
        EXPECT_EQ(firstControl(r->out), std::string::npos) << r->out;
        EXPECT_EQ(firstControl(r->err), std::string::npos) << r->err;
    }
    EXPECT_NE(add.out.find("  · [2Jsum：1 个测试点，满分 10\n"), std::string::npos) << add.out;
    EXPECT_NE(judge.out.find("] ]0;pwneve / [2Jsum：10 分\n"), std::string::npos) << judge.out;
    EXPECT_NE(judge.out.find("] \\u202eevil / [2Jsum：10 分\n"), std::string::npos) << judge.out;
    // The columns line up on what is shown.
    EXPECT_NE(rank.out.find("名次 选手         [2Jsum   总分\n"), std::string::npos) << rank.out;
    EXPECT_NE(rank.out.find("1    \\u202eevil       10     10\n"), std::string::npos) << rank.out;
    EXPECT_NE(rank.out.find("1    ]0;pwneve        10     10\n"), std::string::npos) << rank.out;
    EXPECT_NE(rank.out.find("3    bob31m            0      0\n"), std::string::npos) << rank.out;
    EXPECT_NE(s.read(s.profile() + "/contests/up/result.json").find("\"player\": \"\\u001b]0;pwn\\u0007eve\""),
              std::string::npos);
    EXPECT_NE(s.read("board.html").find("]0;pwn"), std::string::npos);
}

// A FIFO (which nobody writes to) or a folder given as an archive is said to be no zip file, at once.
TEST(HostileInput, ArchivesThatAreNoFilesAreRefused) {
    sandbox s;
    ASSERT_EQ(mkfifo(s.path("pipe.zip").c_str(), 0644), 0);
    s.mkdir("folder.zip");
    for (const std::string& archive : {"pipe.zip", "folder.zip"}) {
        for (const std::vector<std::string>& args : {std::vector<std::string>{"config", "import", archive},
                                                     {"contest", "add", archive}}) {
            SCOPED_TRACE(args[0] + " " + archive);
            auto r = s.run(args, {.timeoutMs = 60000});
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.err, archive + " 不是 zip 文件\n");
        }
    }
    s.write(s.profile() + "/config", "gui_lang=en\n");
    EXPECT_EQ(s.run({"config", "import", "pipe.zip"}, {.timeoutMs = 60000}).err, "pipe.zip is not a zip file\n");
    EXPECT_FALSE(s.exists(s.profile() + "/contests/folder"));
}

// A contest whose contest.json does not load is left out of the list, and naming it says why.
TEST(HostileInput, InvalidContestJsonIsSaid) {
    sandbox s;
    writeUpload(s, "sum", {{"alice", sumSrc}});
    ASSERT_EQ(s.run({"contest", "add", "up"}).code, 0);
    std::string cfg = s.profile() + "/contests/up/contest.json";
    std::string text = s.read(cfg);
    size_t at = text.find("\"time_ms\": 1000");
    ASSERT_NE(at, std::string::npos) << text;
    s.write(cfg, text.replace(at, 15, "\"time_ms\": 1e300"));
    const std::string said =
        "模拟赛 up 的 contest.json 无效: 比赛配置格式错误: problems[0].time_ms: expected an integer, found a number\n";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"contest", "rank", "up"},
                                                 {"contest", "judge", "up"}, {"contest", "dup", "up"}}) {
        SCOPED_TRACE(args[1]);
        auto r = s.run(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, said);
    }
    EXPECT_EQ(s.run({"contest", "rank", "other"}).err, "找不到模拟赛 other\n");
    EXPECT_EQ(s.run({"contest", "ls"}).out, "还没有导入任何模拟赛。用 mrw contest add <上传目录> 导入。\n");
}
