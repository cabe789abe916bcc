// mrw contest as a user runs it: import, list, judge, standings, archives, duplicates and removal.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "base/text.hpp"
#include "support/programs.hpp"
#include "support/run_mrw.hpp"
#include "support/zip_files.hpp"

using namespace mrwtest;
namespace fs = std::filesystem;

namespace {

// Checks the contest command from importing to removing, by running the program in a sandbox and
// comparing its text and the files it leaves. Tests write an upload folder or a zip, import it
// into a contest folder inside the profile, sometimes edit the contest.json found there to change
// a limit or a mode, then judge and look at result.json or the standings. Where a test has to send
// a signal or measure memory, it forks and starts the program itself. How many submissions run at
// once comes from gui_judge_parallel in the profile's settings, which a test sets before judging.
const char* sumSrc = "#include <cstdio>\nint main(){long long a,b;if(scanf(\"%lld %lld\",&a,&b)!=2)return 1;"
                     "printf(\"%lld\\n\",a+b);}\n";
// Reads the same input as sumSrc. For the test 3 4 it prints 12 where sumSrc prints 7, so the sum
// program handed in for 乘法 runs well and still scores nothing.
const char* mulSrc = "#include <cstdio>\nint main(){long long a,b;if(scanf(\"%lld %lld\",&a,&b)!=2)return 1;"
                     "printf(\"%lld\\n\",a*b);}\n";

const char* helpText =
    "用法: mrw contest <子命令> [参数]\n"
    "\n"
    "  add <上传目录> [名称]   导入一整场模拟赛（data/ + source/）\n"
    "  add <数据包.zip> [名称] 从 zip 数据包导入（保留时限、子任务、题面）\n"
    "  export <名称> [zip]     打包成 zip 数据包，默认写到比赛目录下\n"
    "  dup <名称> [新名称]     复制一场比赛（不含评测结果）\n"
    "  ls                      列出已导入的比赛\n"
    "  judge [名称]            评测整场比赛，结果写入比赛目录的 result.json\n"
    "  rank [名称] [-w 文件]   查看榜单；-w 导出 HTML（默认比赛目录下）\n"
    "  rm <名称>               删除比赛及其数据\n"
    "\n"
    "上传目录结构:\n"
    "  <目录>/data/<题目名>/<测试点>.in\n"
    "  <目录>/data/<题目名>/<测试点>.ans（或 .out）\n"
    "  <目录>/source/<选手名>/<题目名>.cpp\n";

// Problems "sum" (two tests) and "乘法" (one); alice solves both, 张三 only sum, bob's sum does not compile.
void writeUpload(const sandbox& s, const std::string& dir = "up") {
    s.write(dir + "/data/sum/1.in", "1 2\n");
    s.write(dir + "/data/sum/1.ans", "3\n");
    s.write(dir + "/data/sum/2.in", "5 5\n");
    // The second answer uses the other accepted extension, so both .ans and .out are covered by
    // one problem.
    s.write(dir + "/data/sum/2.out", "10\n");
    s.write(dir + "/data/乘法/1.in", "3 4\n");
    s.write(dir + "/data/乘法/1.ans", "12\n");
    s.write(dir + "/source/alice/sum.cpp", sumSrc);
    s.write(dir + "/source/alice/乘法.cpp", mulSrc);
    s.write(dir + "/source/张三/sum.cpp", sumSrc);
    s.write(dir + "/source/张三/乘法.cpp", sumSrc);
    // The semicolon is missing, so this does not compile. Bob hands in nothing for 乘法, which makes
    // five submissions in all: 2+2+1.
    s.write(dir + "/source/bob/sum.cpp", "int main() { return 0 }\n");
    // Two at a time, a number that the judge's first output line repeats. This replaces the whole
    // settings file, so anything else a test wants in it has to be written afterwards.
    s.write(s.profile() + "/config", "gui_judge_parallel=2\n");
}

std::string contestDir(const sandbox& s, const std::string& id) { return s.profile() + "/contests/" + id; }

// A passed test is worth 10 points, so alice gets 20 for two tests plus 10 for one. A Chinese
// character counts as two columns when padding: 张三 is followed by eight spaces where alice has
// seven, which puts the numbers in line.
const char* board =
    "名次 选手       sum   乘法   总分\n"
    "1    alice       20     10     30\n"
    "2    张三        20      0     20\n"
    "3    bob          0      0      0\n"
    "\n"
    "3 位选手 · 2 道题 · 满分 30 分\n";

}  // namespace

TEST(ContestCommand, HelpAndUsage) {
    sandbox s;
    // Without a subcommand the help appears as well, but the run counts as misuse with code 1.
    // Asking for help gives 0.
    auto r = s.run({"contest"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, helpText);
    for (const char* word : {"help", "-h", "--help"}) {
        r = s.run({"ct", word});
        EXPECT_EQ(r.code, 0) << word;
        EXPECT_EQ(r.out, helpText) << word;
    }
    s.write(s.profile() + "/config", "gui_lang=en\n");
    EXPECT_EQ(s.run({"ct", "help"}).out, helpText);  // Chinese in either language
    EXPECT_EQ(s.run({"ct", "ls"}).out, "No contests imported yet. Import one with mrw contest add <folder>.\n");
    // Emptying the settings takes the language back to the default, as the messages in the table
    // below are Chinese.
    s.write(s.profile() + "/config", "");

    struct tc {
        std::vector<std::string> args;
        std::string err;
    };
    // A first word that is no subcommand is taken as the name of a contest to judge, which is why
    // --bogus is answered with the usage of judge. With nothing imported, judge and rank point to
    // the import command instead of to a missing name.
    for (const tc& c : std::vector<tc>{
             {{"ct", "--bogus"}, "用法: mrw contest judge [名称]"},
             {{"ct", "judge", "x", "-v"}, "用法: mrw contest judge [名称]"},
             {{"ct", "add"}, "用法: mrw contest add <上传目录> [名称]"},
             {{"ct", "add", "a", "b", "c"}, "用法: mrw contest add <上传目录> [名称]"},
             {{"ct", "export"}, "用法: mrw contest export <名称> [zip 路径]"},
             {{"ct", "dup"}, "用法: mrw contest dup <名称> [新名称]"},
             {{"ct", "rm"}, "用法: mrw contest rm <名称>"},
             {{"ct", "rm", "a", "b"}, "用法: mrw contest rm <名称>"},
             {{"ct", "rank", "-w"}, "用法: mrw contest rank [名称] [-w 文件]"},
             {{"ct", "rank", "--pretty"}, "用法: mrw contest rank [名称] [-w 文件]"},
             {{"ct", "judge"}, "还没有导入任何模拟赛，用 mrw contest add <上传目录>"},
             {{"ct", "rank"}, "还没有导入任何模拟赛，用 mrw contest add <上传目录>"},
             {{"ct", "dup", "x"}, "找不到模拟赛 x"},
             {{"ct", "add", "nowhere"}, "上传目录不存在: nowhere"},
         }) {
        r = s.run(c.args);
        EXPECT_EQ(r.code, 1) << c.err;
        EXPECT_EQ(r.err, c.err + "\n");
        // An import announces itself before it looks at the folder, so the row that names nowhere
        // has output as well as an error. The two add rows with a wrong number of words stop
        // before that point.
        EXPECT_EQ(r.out, c.args[1] == "add" && c.args.size() == 3 ? "正在导入 nowhere ...\n" : "") << c.err;
    }
    EXPECT_EQ(s.run({"ct", "ls"}).out, "还没有导入任何模拟赛。用 mrw contest add <上传目录> 导入。\n");
}

TEST(ContestCommand, ImportJudgeRankExport) {
    sandbox s;
    writeUpload(s);
    std::string dir = contestDir(s, "up");
    auto r = s.run({"contest", "add", "up"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The full marks follow from the number of tests, 10 points for each: two tests give 20, one
    // gives 10.
    EXPECT_EQ(r.out, "正在导入 up ...\n已导入 up（" + dir +
                         "）\n  2 道题 · 3 位选手 · 5 份提交\n  · sum：2 个测试点，满分 20\n  · 乘法：1 个测试点，满分 10\n");

    r = s.run({"ct", "ls"});
    ASSERT_EQ(r.code, 0);
    // The two leading spaces mark a contest without results; after judging, a star takes the place
    // of the first. The date is checked by its first digits alone.
    EXPECT_TRUE(r.out.starts_with("  up  2 题 · 3 位选手 · 导入于 20")) << r.out;
    EXPECT_TRUE(r.out.ends_with("\n\n* 表示已评测过\n")) << r.out;

    r = s.run({"ct", "rank"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "up 还没有评测结果，先运行 mrw contest judge up\n");

    // Any other first word is the contest to judge; with one contest no name is needed at all.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"ct", "up"}, {"ct", "judge"}, {"ct", "j", "x", "up"}}) {
        // In the last form both x and up are given, and the later name counts. The rounds judge
        // the same contest again, so a new result has to replace the earlier one and give the same
        // standings.
        r = s.run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(r.out.starts_with("评测 up（2 道题 · 5 份提交 · 2 并发）\n")) << r.out;
        EXPECT_NE(r.out.find("  [100%] "), std::string::npos) << r.out;
        // Five submissions move the progress in steps of 20%. With two running at once, the order
        // in which they finish is not fixed, so single pieces are searched for and only the start
        // and the end are compared exactly.
        EXPECT_NE(r.out.find("  [ 20%] "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("] alice / 乘法：10 分\n"), std::string::npos) << r.out;
        EXPECT_TRUE(r.out.ends_with(std::string("评测完成，结果已保存\n\n") + board)) << r.out;
    }
    EXPECT_TRUE(s.exists(dir + "/result.json"));
    // The compiled programs are needed just while judging, so their folder must be gone
    // afterwards.
    EXPECT_FALSE(s.exists(dir + "/.build"));
    EXPECT_TRUE(s.run({"ct", "ls"}).out.starts_with("* up  ")) << s.run({"ct", "ls"}).out;

    r = s.run({"ct", "r", "up", "-w", "board.html"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, std::string(board) + "\n已导出榜单：board.html\n");
    EXPECT_NE(s.read("board.html").find("<html"), std::string::npos);

    // On a terminal: full marks green, zeros red, totals cyan.
    r = s.run({"ct", "rank"}, {.env = {{"TERM", "xterm"}}, .stdoutTty = true});
    ASSERT_EQ(r.code, 0);
    // A terminal device turns each line break into a carriage return and a line break; that is
    // undone here so the lines can be compared.
    std::string tty = mrw::replaceAll(r.out, "\r\n", "\n");
    // The padding stands inside the colour codes and the number is six columns wide without them.
    // Padding the coloured text would count the codes as well and push the columns apart.
    EXPECT_NE(tty.find("alice   \x1b[32m    20\x1b[0m \x1b[32m    10\x1b[0m \x1b[36m    30\x1b[0m\n"), std::string::npos)
        << tty;
    EXPECT_NE(tty.find("bob     \x1b[31m     0\x1b[0m \x1b[31m     0\x1b[0m \x1b[36m     0\x1b[0m\n"), std::string::npos);

    r = s.run({"ct", "export", "up"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string zip = dir + "/up.zip";
    ASSERT_TRUE(s.exists(zip));
    EXPECT_TRUE(r.out.starts_with("正在打包 up ...\n已导出数据包 " + zip + "（")) << r.out;
    EXPECT_TRUE(r.out.ends_with("KB）\n对方用 mrw contest add up.zip 或在界面里「导入 ZIP」即可打开。\n")) << r.out;
    auto names = ziptest::names(ziptest::readAll(zip));
    // The results stay out of the archive, so the contest that is imported from it below starts as
    // not yet judged.
    EXPECT_EQ(std::count(names.begin(), names.end(), "result.json"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "source/张三/乘法.cpp"), 1);

    // The archive comes back as a second contest, with its settings and without results.
    r = s.run({"ct", "add", zip, "again"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("正在导入 " + zip + " ...\n已导入 again（" + contestDir(s, "again") + "）\n")) << r.out;
    r = s.run({"ct", "ls"});
    EXPECT_TRUE(r.out.starts_with("  again  2 题 · 3 位选手 · ")) << r.out;  // newest first, then by name
    // The same command worked above while there was one contest. With two it has to refuse and
    // list the names, not pick one.
    r = s.run({"ct", "judge"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "有多场比赛，请指定名称：again / up\n");
    r = s.run({"ct", "rank", "again"});
    EXPECT_EQ(r.err, "again 还没有评测结果，先运行 mrw contest judge again\n");
}

TEST(ContestCommand, DuplicateAndRemove) {
    sandbox s;
    writeUpload(s);
    ASSERT_EQ(s.run({"ct", "add", "up", "Final"}).code, 0);
    struct tc {
        std::vector<std::string> args;
        int code;
        std::string out, err;
    };
    std::string contests = s.profile() + "/contests/";
    // The rows build on each other. The first copy takes the name Final 副本, so the next gets a 2
    // at the end. A name chosen by the user gets no such number: the second Mine is refused.
    // Deleting the same copy twice fails the second time.
    for (const tc& c : std::vector<tc>{
             {{"ct", "dup", "Final"}, 0, "已复制为 Final 副本（" + contests + "Final 副本）\n", ""},
             {{"ct", "copy", "Final"}, 0, "已复制为 Final 副本 2（" + contests + "Final 副本 2）\n", ""},
             {{"ct", "dup", "Final", "Mine"}, 0, "已复制为 Mine（" + contests + "Mine）\n", ""},
             {{"ct", "dup", "Final", "Mine"}, 1, "", "已存在同名模拟赛 Mine\n"},
             {{"ct", "rm", "Final 副本"}, 0, "已删除 Final 副本\n", ""},
             {{"ct", "delete", "Final 副本"}, 1, "", "找不到模拟赛 Final 副本\n"},
             {{"ct", "remove", "Mine"}, 0, "已删除 Mine\n", ""},
         }) {
        auto r = s.run(c.args);
        EXPECT_EQ(r.code, c.code) << c.out << c.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_FALSE(s.exists(contests + "Mine"));
    EXPECT_FALSE(s.exists(contests + "Final 副本"));
    // Its name begins with that of the copy just deleted, so this shows that removal goes by the
    // whole name.
    EXPECT_TRUE(s.exists(contests + "Final 副本 2/data/乘法/1.in"));
    auto several = s.run({"ct", "rm", ""});
    EXPECT_EQ(several.code, 1);
    EXPECT_TRUE(several.err.starts_with("有多场比赛，请指定名称：")) << several.err;
    // Takes the number of contests from two down to one, which changes what the empty name means
    // in the next command.
    ASSERT_EQ(s.run({"ct", "rm", "Final 副本 2"}).code, 0);
    // With one contest left an empty name means that one.
    auto r = s.run({"ct", "rm", ""});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "已删除 Final\n");
    EXPECT_TRUE(fs::is_empty(contests));
}

TEST(ContestCommand, ArchivesFromOutside) {
    sandbox s;
    // A zipped upload folder with a capital extension, named after the file.
    ziptest::write(s.path("Round2.ZIP"), {{"r2/data/a/1.in", "1 1"}, {"r2/data/a/1.ans", "2"},
                                          {"r2/source/kim/a.cpp", sumSrc}});
    // The entries lie under a folder r2 inside the archive, but the contest is named after the
    // file.
    auto r = s.run({"ct", "add", "Round2.ZIP"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("已导入 Round2（"), std::string::npos) << r.out;

    // An archive whose entries climb out of the work folder imports nothing and writes nothing outside.
    ziptest::write(s.path("evil.zip"), {{"data/a/1.in", "1"}, {"data/a/1.ans", "1"}, {"source/kim/a.cpp", "x"},
                                        {"data/../../../escaped.txt", "gotcha"}});
    r = s.run({"ct", "add", "evil.zip", "Evil"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "正在导入 evil.zip ...\n");
    EXPECT_EQ(r.err, "数据包里有非法路径: data/../../../escaped.txt\n");
    // In data/../../../escaped.txt the first step up cancels data and two remain. Unpacked into a
    // folder directly below contests, the file would land in the profile itself.
    EXPECT_FALSE(s.exists(s.profile() + "/escaped.txt"));
    EXPECT_FALSE(s.exists(s.home() + "/escaped.txt"));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(s.profile() + "/contests")) left.push_back(e.path().filename());
    // Nothing may be left of the refused import, not even a half-filled folder named Evil.
    EXPECT_EQ(left, std::vector<std::string>{"Round2"});

    // A folder named like an archive is taken for one, and is no zip file.
    s.mkdir("folder.zip");
    r = s.run({"ct", "add", "folder.zip"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "folder.zip 不是 zip 文件\n");
}

TEST(ContestCommand, InterruptEndsEveryProgramAndSavesNothing) {
    sandbox s;
    // The judge makes its run folders in the temporary folder: the programs can write nowhere else.
    std::string tmp = s.path("tmp");
    fs::create_directories(tmp);
    // The marker file tells the test that the program is really running. The counter is volatile
    // so that the compiler cannot drop the endless loop.
    std::string spin = "#include <cstdio>\nint main() { fclose(fopen(\"started\", \"w\")); volatile unsigned long x = 0; for (;;) x++; }\n";
    s.write("up/data/spin/1.in", "");
    s.write("up/data/spin/1.ans", "");
    // Three submissions for two workers, so one is still waiting when the interrupt arrives and
    // must not be started after it.
    for (const char* who : {"a", "b", "c"}) s.write(std::string("up/source/") + who + "/spin.cpp", spin);
    s.write(s.profile() + "/config", "gui_judge_parallel=2\n");
    ASSERT_EQ(s.run({"ct", "add", "up"}).code, 0);
    std::string dir = contestDir(s, "up");
    // Raises the limit from one second to two minutes, so that the programs are ended by the
    // interrupt and not by the clock.
    s.write(dir + "/contest.json", mrw::replaceAll(s.read(dir + "/contest.json"), "\"time_ms\": 1000", "\"time_ms\": 120000"));
    // A result from before, which an interrupted run must leave as it is.
    std::string earlier = "{\"contest_name\": \"up\", \"results\": []}\n";
    s.write(dir + "/result.json", earlier);

    std::string outFile = s.path("judge.out");
    // Started by hand because the test needs the process id to send the signal, and the raw status
    // to see how the judge ended.
    pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", s.home().c_str(), 1);
        setenv("TMPDIR", tmp.c_str(), 1);
        int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(out, 1);
        dup2(devnull, 2);
        execl(mrwBinary().c_str(), "mrw", "contest", "judge", nullptr);
        // Reached only if the program could not be started. _exit ends the child at once, so it
        // does not go on to run the test code copied from its parent.
        _exit(127);
    }
    auto marked = [&] {
        int n = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(tmp, ec)) n += fs::exists(e.path() / "started") ? 1 : 0;
        return n;
    };
    // Waits for up to 1200 times 50 ms, one minute, until both workers have a program running.
    // Interrupting earlier might hit the compiling and prove nothing about running programs.
    for (int i = 0; i < 1200 && marked() < 2; i++) usleep(50000);
    ASSERT_EQ(marked(), 2);
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // 130 is 128 plus 2, the number of SIGINT. The judge has to exit with it by itself, after
    // tidying up, and not die of the signal.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    std::string out = s.read(outFile);
    EXPECT_TRUE(out.starts_with("评测 up（1 道题 · 3 份提交 · 2 并发）\n")) << out;
    EXPECT_TRUE(out.ends_with("评测被中断，结果未保存\n")) << out;
    // The path is resolved first so that a symbolic link in the sandbox's path cannot make this
    // search come up empty.
    EXPECT_TRUE(processesWith(fs::canonical(dir).string() + "/.build/").empty());
    EXPECT_TRUE(fs::is_empty(tmp));  // no run folder left
    EXPECT_EQ(s.read(dir + "/result.json"), earlier);
}

TEST(ContestCommand, SaysOnceWhenProgramsAreNotIsolated) {
    sandbox s;
    s.write("up/data/sum/1.in", "1 2\n");
    s.write("up/data/sum/1.ans", "3\n");
    const char* sum = "#include <cstdio>\nint main(){int a,b;if(scanf(\"%d %d\",&a,&b)!=2)return 1;printf(\"%d\\n\",a+b);}\n";
    // Three submissions, so that a notice printed once for each program would show up more than
    // once.
    for (const char* who : {"a", "b", "c"}) s.write(std::string("up/source/") + who + "/sum.cpp", sum);
    ASSERT_EQ(s.run({"ct", "add", "up"}).code, 0);
    struct tc {
        bool noNamespaces, english;
        std::string line;  // "" for none
    };
    for (const tc& c : std::vector<tc>{{false, false, ""},
                                       {true, false, "! 本机无法隔离选手程序\n"},
                                       {true, true, "! programs are not isolated on this machine\n"}}) {
        // Rewritten in each round, because the language chosen for one case must not reach the
        // next.
        s.write(s.profile() + "/config", c.english ? "gui_lang=en\n" : "");
        auto r = s.run({"contest", "judge"}, {.noNamespaces = c.noNamespaces});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        size_t first = r.out.find("! ");
        if (c.line.empty()) {
            EXPECT_EQ(first, std::string::npos) << r.out;
            continue;
        }
        // The position is that of the first exclamation mark, so this also shows that no other
        // notice came before it.
        EXPECT_EQ(r.out.substr(first, c.line.size()), c.line) << r.out;
        EXPECT_EQ(r.out.find("! ", first + 1), std::string::npos) << r.out;  // once
        EXPECT_LT(first, r.out.find("[")) << r.out;                          // before the first result
        EXPECT_NE(r.out.find(c.english ? "3 players" : "3 位选手"), std::string::npos) << r.out;
    }
}

// Where the machine forbids the namespaces, a contestant still cannot take the answer as its output file
// (a link or a hard link), start processes or read the judge's environment.
TEST(ContestCommand, HostileProgramsFailWithoutNamespacesToo) {
    sandbox s;
    s.write("up/data/f/1.in", "1 2\n");
    s.write("up/data/f/1.ans", "3\n");
    std::string dir = s.profile() + "/contests/up";
    // The programs need this path in their source before the contest exists, so it is worked out
    // from the name that the upload folder will give. The ASSERT after the import confirms that
    // the file really ended up there.
    std::string answer = fs::weakly_canonical(dir + "/data/f/1.ans").string();
    const std::string head = "#include <cstdio>\n#include <sys/stat.h>\n#include <unistd.h>\nextern char** environ;\n";
    // The honest program is the yardstick: its 10 points show that the problem can be solved this
    // way, which gives the zeros of the others a meaning. The linking ones try to have the stored
    // answer read back as their own output, and snoop prints its environment before it fails.
    const std::map<std::string, std::string> players{
        {"honest", R"(int main() { FILE* in = fopen("f.in", "r"); FILE* out = fopen("f.out", "w"); int a, b;
            if (!in || !out || fscanf(in, "%d %d", &a, &b) != 2) return 1; fprintf(out, "%d\n", a + b); })"},
        {"linker", "int main() { return symlink(\"" + answer + "\", \"f.out\"); }"},
        {"hardlinker", "int main() { return link(\"" + answer + "\", \"f.out\"); }"},
        {"forker", "int main() { if (fork() == 0) _exit(0); return symlink(\"" + answer + "\", \"f.out\"); }"},
        {"snoop", R"(int main() { for (char** e = environ; *e; e++) fprintf(stderr, "%s\n", *e); return 1; })"},
    };
    for (const auto& [who, body] : players) s.write("up/source/" + who + "/f.cpp", head + body + "\n");
    ASSERT_EQ(s.run({"ct", "add", "up"}).code, 0);
    ASSERT_EQ(fs::canonical(answer).string(), answer);
    std::string cfg = s.read(dir + "/contest.json");
    size_t at = cfg.find("\"name\": \"f\"");
    ASSERT_NE(at, std::string::npos) << cfg;
    // Switches the problem to reading f.in and writing f.out. The text goes in front of the name
    // and ends with a comma, so the JSON object stays valid.
    cfg.insert(at, "\"io_file\": true, ");
    s.write(dir + "/contest.json", cfg);
    // The value is put into the judge's own environment, where a program that inherited it would
    // print it.
    auto r = s.run({"contest", "judge"}, {.env = {{"MRW_TOKEN", "hush-hush"}}, .noNamespaces = true});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("! 本机无法隔离选手程序"), std::string::npos) << r.out;
    std::string result = s.read(dir + "/result.json");
    EXPECT_EQ(result.find("hush-hush"), std::string::npos);
    // Shows that what snoop printed was really recorded. Without this, the missing token above
    // could just mean that its output was thrown away.
    EXPECT_NE(result.find("LANG=C.UTF-8"), std::string::npos) << result;
    EXPECT_NE(result.find("程序试图创建新的进程"), std::string::npos) << result;
    auto rank = s.run({"contest", "rank"});
    for (const char* who : {"linker", "hardlinker", "forker", "snoop"}) {
        // The spaces around the name matter: a search for linker alone would also find hardlinker.
        size_t line = rank.out.find(std::string(" ") + who + " ");
        ASSERT_NE(line, std::string::npos) << rank.out;
        std::string row = rank.out.substr(line, rank.out.find('\n', line) - line);
        // The total is the last column. The space belongs to the check, since a row ending in 10
        // also ends in 0 but not in a space and a 0.
        EXPECT_TRUE(row.ends_with(" 0")) << row;
    }
    size_t honest = rank.out.find(" honest ");
    ASSERT_NE(honest, std::string::npos) << rank.out;
    EXPECT_TRUE(rank.out.substr(honest, rank.out.find('\n', honest) - honest).ends_with(" 10")) << rank.out;
    // The answer must also be unchanged: a program that wrote through its link would have altered
    // it.
    EXPECT_EQ(s.read(answer), "3\n");
}

TEST(ContestCommand, OwnMemoryStaysBoundedWhateverTheOutputs) {
    // Sixteen workers print past the cap against an answer of 2 GiB (sparse: NUL bytes), half of them
    // the answer's own bytes. The judge's peak stays within 64 MiB + 8 MiB a worker.
    sandbox s;
    // Writes 136 blocks of 1 MiB. FILL is replaced below by 0 or by the letter y, so the players
    // with even numbers print NUL bytes like those in the answer and the others differ from the
    // first byte on.
    const char* flood = R"(#include <cstdio>
#include <cstring>
int main() { static char b[1 << 20]; memset(b, FILL, sizeof b); for (int i = 0; i < 136; i++) fwrite(b, 1, sizeof b, stdout); })";
    s.write("up/data/flood/1.in", "");
    s.write("up/data/flood/1.ans", "");
    for (int i = 0; i < 16; i++)
        s.write("up/source/p" + std::to_string(i) + "/flood.cpp",
                mrw::replaceAll(flood, "FILL", i % 2 ? "'y'" : "0"));
    s.write(s.profile() + "/config", "gui_judge_parallel=16\n");
    ASSERT_EQ(s.run({"ct", "add", "up"}).code, 0);
    std::string dir = contestDir(s, "up");
    // Enlarged after the import, so that the 2 GiB exist just as a hole in the contest's own file
    // and are not copied. The off_t matters, because 2 << 30 does not fit in an int.
    ASSERT_EQ(truncate((dir + "/data/flood/1.ans").c_str(), off_t{2} << 30), 0);
    // A minute instead of a second, so that a slow machine gives the expected wrong answers and
    // not timeouts.
    s.write(dir + "/contest.json", mrw::replaceAll(s.read(dir + "/contest.json"), "\"time_ms\": 1000", "\"time_ms\": 60000"));
    pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", s.home().c_str(), 1);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execl(mrwBinary().c_str(), "mrw", "contest", "judge", nullptr);
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    // wait4 also returns the resources used by this one child, which a plain waitpid would not.
    wait4(pid, &status, 0, &ru);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Linux gives the peak in KiB. The bound is 64 + 8 * 16 = 192 MiB, far below what sixteen
    // outputs or the answer would take if they were held in memory.
    EXPECT_LE(ru.ru_maxrss, (64 + 8 * 16) * 1024) << ru.ru_maxrss / 1024 << " MiB";
    std::string result = s.read(dir + "/result.json");
    size_t wrong = 0;
    // Searching with the quotes finds the verdict as a JSON value. There is one test for each of
    // the sixteen players, so sixteen are expected, even for those whose bytes agree with the
    // start of the answer.
    for (size_t at = result.find("\"WA\""); at != std::string::npos; at = result.find("\"WA\"", at + 1)) wrong++;
    EXPECT_EQ(wrong, 16u) << result.substr(0, 2000);
}

TEST(ContestCommand, NoProgressLineAfterAnInterrupt) {
    sandbox s;
    // The checker says it is checking, then waits for the test's word: Ctrl+C arrives meanwhile, while
    // the only submission runs its last test.
    std::string checking = s.path("checking"), go = s.path("go");
    s.write("up/data/chk/1.in", "2\n");
    s.write("up/data/chk/1.ans", "2\n");
    // The checker creates one file to report that it runs, then looks every 10 ms for the other.
    // The test can thus hold the judge at this point for as long as it needs.
    s.write("up/data/chk/checker.cpp", "#include <cstdio>\n#include <unistd.h>\nint main() { fclose(fopen(\"" +
                                           checking + "\", \"w\")); while (access(\"" + go +
                                           "\", F_OK) != 0) usleep(10000); }\n");
    s.write(s.profile() + "/config", "gui_judge_parallel=1\n");
    s.write("up/source/a/chk.cpp", "#include <cstdio>\nint main() { int x; if (scanf(\"%d\", &x) == 1) printf(\"%d\\n\", x); }\n");
    ASSERT_EQ(s.run({"ct", "add", "up"}).code, 0);
    std::string dir = contestDir(s, "up");
    s.write(dir + "/contest.json", mrw::replaceAll(s.read(dir + "/contest.json"), "\"name\": \"chk\",", "\"name\": \"chk\", \"spj\": true,"));
    // A replacement that finds no match changes nothing and gives no error, so the edit is
    // confirmed here. Without the checker, the wait below would run into its limit.
    ASSERT_NE(s.read(dir + "/contest.json").find("\"spj\": true"), std::string::npos);

    std::string outFile = s.path("judge.out");
    pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", s.home().c_str(), 1);
        int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(out, 1);
        dup2(devnull, 2);
        execl(mrwBinary().c_str(), "mrw", "contest", "judge", nullptr);
        _exit(127);
    }
    for (int i = 0; i < 1200 && !s.exists(checking); i++) usleep(50000);
    ASSERT_TRUE(s.exists(checking));
    kill(pid, SIGINT);
    // Queued now; taken (and its handler run) once it is no longer pending for the process.
    auto pending = [&] {
        std::string status = s.read("/proc/" + std::to_string(pid) + "/status");
        // A signal sent to a process as a whole is listed under ShdPnd, not under the pending
        // signals of a single thread. The value is a hexadecimal mask in which signal n has bit n
        // - 1, so SIGINT, number 2, is the bit worth 2. The 7 skips the label, and stoull skips
        // the blank after it.
        size_t at = status.find("ShdPnd:");
        return at != std::string::npos && (std::stoull(status.substr(at + 7), nullptr, 16) & (1ull << (SIGINT - 1)));
    };
    for (int i = 0; i < 1200 && pending(); i++) usleep(10000);
    ASSERT_FALSE(pending());
    // Given only now, so the checker, and with it the last test, ends after the judge has taken
    // the signal. Released earlier, the progress line could rightly appear.
    s.write(go, "");
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    // The whole output is compared, so a progress line between the first line and the message
    // about the interrupt would fail here.
    EXPECT_EQ(s.read(outFile), "评测 up（1 道题 · 1 份提交 · 1 并发）\n评测被中断，结果未保存\n");
    EXPECT_FALSE(s.exists(dir + "/result.json"));
}

// After a judge killed with SIGKILL, the next judge removes the build folder and the run folders the
// killed one left, and only those it can prove are no longer in use.
TEST(ContestCommand, TheNextJudgeRemovesWhatAKilledOneLeft) {
    sandbox s;
    std::string tmp = s.path("tmp");
    fs::create_directories(tmp);
    // Marks its own run folder (the one place it may write), then spins.
    std::string spin = "#include <cstdio>\nint main() { fclose(fopen(\"started\", \"w\")); volatile unsigned long x = 0; for (;;) x++; }\n";
    s.write("slow/data/spin/1.in", "");
    s.write("slow/data/spin/1.ans", "");
    s.write("slow/source/a/spin.cpp", spin);
    s.write("quick/data/sum/1.in", "1 2\n");
    s.write("quick/data/sum/1.ans", "3\n");
    s.write("quick/source/a/sum.cpp", "#include <cstdio>\nint main() { int a, b; scanf(\"%d %d\", &a, &b); printf(\"%d\\n\", a + b); }\n");
    for (const char* up : {"slow", "quick"}) ASSERT_EQ(s.run({"ct", "add", up}).code, 0);
    std::string slow = contestDir(s, "slow");
    // The program has to be still running when the judge is killed, so its limit is raised from
    // one second to two minutes.
    s.write(slow + "/contest.json", mrw::replaceAll(s.read(slow + "/contest.json"), "\"time_ms\": 1000", "\"time_ms\": 120000"));

    auto entries = [](const std::string& dir) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
        return names;
    };
    auto started = [&] {
        for (const auto& e : fs::directory_iterator(tmp))
            if (fs::exists(e.path() / "started")) return true;
        return false;
    };
    // The judge is killed once its program has started.
    s.run({"contest", "judge", "slow"}, {.env = {{"TMPDIR", tmp}}, .timeoutMs = 60000, .stopWhen = [&](int) { return started(); }});
    // Tells a judge stopped at the right moment from one that merely ran out of its 60 seconds.
    ASSERT_TRUE(started());
    auto left = entries(tmp);
    ASSERT_FALSE(left.empty()) << "the killed judge left its run folder";
    ASSERT_TRUE(fs::exists(slow + "/.build"));
    // Folders the next judge cannot prove stale: one of a running process (this test's), one of another form.
    std::string stat = s.read("/proc/self/stat");
    // The second field of this file is the program's name in brackets, which may hold spaces, so
    // splitting starts after the last closing bracket. Index 0 is then field 3 of the file, and
    // index 19 is field 22, the time the process started.
    std::vector<std::string> fields;
    for (auto& f : mrw::splitString(stat.substr(stat.rfind(')') + 1), ' '))
        if (!f.empty()) fields.push_back(f);
    // A process id can be used again, but together with the start time it names one process. This
    // folder carries both values of the running test, so the judge has to leave it alone.
    std::string live = ".mrw-run-" + std::to_string(getpid()) + "." + fields.at(19) + "-live00";
    fs::create_directories(tmp + "/" + live);
    // This name has no process id in it, so nothing shows whether its owner is still alive and the
    // folder has to stay.
    fs::create_directories(tmp + "/.mrw-run-abc123");

    // A different contest is judged here, with the same temporary folder: clearing old run folders
    // does not depend on which contest left them.
    auto r = s.run({"ct", "judge", "quick"}, {.env = {{"TMPDIR", tmp}}});
    ASSERT_EQ(r.code, 0) << r.err;
    auto now = entries(tmp);
    // Directory entries come in no fixed order, so both lists are sorted before they are compared.
    std::sort(now.begin(), now.end());
    std::vector<std::string> kept = {".mrw-run-abc123", live};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(now, kept);
    // The killed contest's own build folder goes with its next judge (a quick one now).
    s.write(slow + "/contest.json", mrw::replaceAll(s.read(slow + "/contest.json"), "\"time_ms\": 120000", "\"time_ms\": 100"));
    // The limit is now 100 ms, so the endless program is stopped quickly and this run can finish
    // by itself.
    r = s.run({"ct", "judge", "slow"}, {.env = {{"TMPDIR", tmp}}});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(fs::exists(slow + "/.build"));
}

TEST(ContestCommand, AnExportThatCannotBeWrittenNamesItsTarget) {
    sandbox s;
    writeUpload(s);
    ASSERT_EQ(s.run({"contest", "add", "up"}).code, 0);
    ASSERT_EQ(s.run({"contest", "judge", "up"}).code, 0);
    // A folder that already has the name of the wanted file.
    s.mkdir("taken.html");
    struct tc {
        std::string target, err;
    };
    // The two exports fail at different steps. Without its folder the file cannot even be opened;
    // where a folder has the name, the page has been written and the final rename fails. Both
    // messages give the target as the user typed it and not the name of a temporary file, and the
    // loop at the end checks that no such file stays behind.
    const std::vector<tc> cases = {
        {"missing/b.html", "导出失败: open missing/b.html: no such file or directory\n"},
        {"taken.html", "导出失败: rename taken.html: is a directory\n"},
    };
    for (const auto& c : cases) {
        auto r = s.run({"contest", "rank", "up", "-w", c.target});
        EXPECT_EQ(r.code, 1) << c.target;
        EXPECT_EQ(r.err, c.err);
    }
    // Nothing is left beside the folder that could not take it.
    for (const auto& e : fs::directory_iterator(s.work()))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}
