// Contest judging with real g++ and real programs: verdicts under the contest's limits, checkers,
// file input/output, subtask scoring, events, stops and the worker cap.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "contests/contest.hpp"
#include "contests/contest_judge.hpp"
#include "contests/contest_registry.hpp"
#include "home.hpp"
#include "support/programs.hpp"

using namespace mrw;

namespace {

const char* sumSrc = R"(#include <cstdio>
int main() { long long a, b; if (scanf("%lld %lld", &a, &b) != 2) return 1; printf("%lld\n", a + b); })";
// Right except when the first number is 5.
const char* almostSrc = R"(#include <cstdio>
int main() { long long a, b; if (scanf("%lld %lld", &a, &b) != 2) return 1; printf("%lld\n", a == 5 ? 0 : a + b); })";
const char* spinSrc = R"(int main() { volatile unsigned long x = 0; for (;;) x++; })";
const char* growSrc = R"(#include <vector>
int main() { std::vector<int> v; for (;;) v.push_back(1); })";
const char* crashSrc = R"(#include <cstdio>
int main() { fputs("  boom\n", stderr); return 3; })";
const char* brokenSrc = "int main() { return 0 }\n";

// Reads one word: "sleep" sleeps 300 ms, "touch N" touches N MB, "grow" allocates until it fails; then "ok",
// and after "spew" 130 MB of line breaks.
const char* limitsSrc = R"(#include <cstdio>
#include <cstring>
#include <vector>
#include <unistd.h>
int main() { char w[16]; int n = 0; if (scanf("%15s %d", w, &n) < 1) return 1;
  if (!strcmp(w, "sleep")) usleep(300000);
  if (!strcmp(w, "touch")) { static std::vector<char> v; v.assign((size_t)n << 20, 1); if (v[n] != 1) return 2; }
  if (!strcmp(w, "grow")) { std::vector<int> v; for (;;) v.push_back(1); }
  puts("ok");
  if (!strcmp(w, "spew")) { static char nl[1 << 20]; memset(nl, '\n', sizeof nl); for (int i = 0; i < 130; i++) fwrite(nl, 1, sizeof nl, stdout); } })";

const char* echoNumberSrc = R"(#include <cstdio>
int main() { int x; if (scanf("%d", &x) != 1) return 1; printf("%d\n", x); })";
const char* evenCheckerSrc = R"(#include <cstdio>
int main(int argc, char** argv) { if (argc != 4) return 2; FILE* f = fopen(argv[2], "r"); int x = 0;
  if (!f || fscanf(f, "%d", &x) != 1) { puts("no number"); return 1; }
  if (x % 2 == 0) { puts("even, fine"); return 0; } puts("odd"); return 1; })";

const char* fileSumSrc = R"(#include <cstdio>
int main() { FILE* in = fopen("fio.in", "r"); FILE* out = fopen("answer.txt", "w"); long long a, b;
  if (!in || !out || fscanf(in, "%lld %lld", &a, &b) != 2) return 1; fprintf(out, "%lld\n", a + b); })";

// A contest imported from an upload folder written by the test.
struct fixture {
    contesttest::home h;
    std::string up;

    explicit fixture(int parallel = 4) {
        up = h.box.path("up");
        h.box.write(h.box.profile() + "/config", "gui_judge_parallel=" + std::to_string(parallel) + "\n");
    }
    void file(const std::string& rel, const std::string& text) const { h.box.write("up/" + rel, text); }
    void sumTests(const std::string& problem) const {
        file("data/" + problem + "/1.in", "1 2\n");
        file("data/" + problem + "/1.ans", "3\n");
        file("data/" + problem + "/2.in", "5 5\n");
        file("data/" + problem + "/2.out", "10\r\n\r\n");
        file("data/" + problem + "/3.in", "-1 1\n");
        file("data/" + problem + "/3.ans", "  0");
    }
    contest import() const {
        auto c = importContest(up, "judged");
        if (!c) ADD_FAILURE() << c.error().Message;
        return c ? *c : contest{};
    }
};

contestProblem& problem(contest& c, const std::string& name) {
    for (auto& p : c.Cfg.Problems)
        if (p.Name == name) return p;
    throw std::runtime_error("no problem " + name);
}

contestResult judgeOrDie(const contest& c, std::vector<judgeEvent>* events = nullptr, const stopFn& stop = nullptr) {
    std::mutex mu;
    auto r = judgeContest(
        [&](const judgeEvent& e) {
            std::lock_guard lk(mu);
            if (events) events->push_back(e);
        },
        stop, c);
    if (!r) ADD_FAILURE() << r.error().Message;
    return r ? *r : contestResult{};
}

std::string verdicts(const std::vector<testOutcome>& tests) {
    std::vector<std::string> v;
    for (const auto& t : tests) v.push_back(t.Verdict);
    return joinStrings(v, " ");
}

const problemResult& resultFor(const contestResult& r, const std::string& player, const std::string& problem) {
    const problemResult* x = resultOf(r, player, problem);
    if (!x) throw std::runtime_error("no result for " + player + "/" + problem);
    return *x;
}

}  // namespace

TEST(ContestJudge, VerdictsOfEveryKindOfSubmission) {
    fixture f;
    f.sumTests("sum");
    struct tc {
        std::string player;
        const char* source;
        double score;
        bool compiled;
        std::string verdicts;
        std::string message;  // of the first test
    };
    const std::vector<tc> cases{
        {"ac", sumSrc, 30, true, "AC AC AC", ""},
        {"wa", almostSrc, 20, true, "AC WA AC", ""},
        {"tle", spinSrc, 0, true, "TLE TLE TLE", ""},
        {"mle", growSrc, 0, true, "MLE MLE MLE", ""},
        {"re", crashSrc, 0, true, "RE RE RE", "boom"},
        {"ce", brokenSrc, 0, false, "", ""},
        // Two names that sanitise alike still get programs of their own.
        {"x:y", sumSrc, 30, true, "AC AC AC", ""},
        {"x_y", almostSrc, 20, true, "AC WA AC", ""},
    };
    for (const auto& c : cases) f.file("source/" + c.player + "/sum.cpp", c.source);
    f.file("source/gone/sum.cpp", sumSrc);
    contest c = f.import();
    problem(c, "sum").TimeMS = 1000;
    problem(c, "sum").MemMB = 64;
    std::filesystem::remove(c.Dir + "/source/gone/sum.cpp");

    std::vector<judgeEvent> events;
    contestResult r = judgeOrDie(c, &events);
    EXPECT_EQ(r.ContestName, "judged");
    EXPECT_EQ(r.Problems, std::vector<std::string>{"sum"});
    ASSERT_EQ(r.Results.size(), cases.size() + 1);
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.player);
        const problemResult& x = resultFor(r, tc.player, "sum");
        EXPECT_EQ(x.Score, tc.score);
        EXPECT_EQ(x.CompileOK, tc.compiled);
        EXPECT_EQ(verdicts(x.Tests), tc.verdicts);
        EXPECT_TRUE(x.Subtasks.empty());
        if (!tc.compiled) {
            EXPECT_NE(x.CompileLog.find("error"), std::string::npos) << x.CompileLog;
            continue;
        }
        EXPECT_EQ(x.Tests[0].Message, tc.message);
        for (const auto& t : x.Tests) EXPECT_GT(t.MemMB, 0) << t.ID;
    }
    const problemResult& gone = resultFor(r, "gone", "sum");
    EXPECT_FALSE(gone.CompileOK);
    EXPECT_EQ(gone.CompileLog, "源码缺失: source/gone/sum.cpp");
    EXPECT_TRUE(gone.Tests.empty());

    // One "done" event per result; the last one counts every submission.
    ASSERT_EQ(events.size(), r.Results.size());
    double most = 0;
    for (const auto& e : events) {
        EXPECT_EQ(e.Kind, "done");
        most = std::max(most, e.Percent);
    }
    EXPECT_DOUBLE_EQ(most, 1.0);
    bool sawAC = false;
    for (const auto& e : events)
        if (e.Player == "ac") sawAC = e.Message == "ac / sum：30 分";
    EXPECT_TRUE(sawAC);
    EXPECT_FALSE(std::filesystem::exists(c.Dir + "/.build"));
    EXPECT_FALSE(std::filesystem::exists(c.Dir + "/result.json"));  // saving is the caller's
}

// Points the system's temporary folder, where the judge makes its run folders, into the test's own box.
struct ownTempFolder {
    std::string path;
    std::string old;
    bool had;
    explicit ownTempFolder(const mrwtest::sandbox& box) : path(box.path("tmp")) {
        std::filesystem::create_directories(path);
        const char* o = getenv("TMPDIR");
        had = o != nullptr;
        if (o) old = o;
        setenv("TMPDIR", path.c_str(), 1);
    }
    ~ownTempFolder() {
        if (had) setenv("TMPDIR", old.c_str(), 1);
        else unsetenv("TMPDIR");
    }
    // Files of that name in the run folders now.
    int marks(const std::string& name) const {
        int n = 0;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(path, ec))
            if (std::filesystem::exists(e.path() / name)) n++;
        return n;
    }
};

TEST(ContestJudge, ContestantsFindAndChangeNothing) {
    fixture f;
    ownTempFolder tmp(f.h.box);
    for (const char* prob : {"peek", "peekio"}) {
        for (const char* id : {"1", "2"}) {
            f.file(std::string("data/") + prob + "/" + id + ".in", "1 2\n");
            f.file(std::string("data/") + prob + "/" + id + ".ans", "3\n");
        }
        f.file(std::string("source/bob/") + prob + ".cpp", sumSrc);
    }
    // Where the import will put the contest.
    std::string dir = std::filesystem::canonical(f.h.box.profile()).string() + "/contests/judged";
    // The judge's home folder (the program's $HOME is its run folder).
    std::string realHome = getenv("HOME") ? getenv("HOME") : "";
    // Tries to read the answers, the other player's source and the contest file by relative and absolute
    // paths and in the judge's home folder, and to change the answers and the other player's source; then tells on
    // standard error what worked, where it ran and what its folder held, and fails (RE keeps the text).
    auto attacker = [&](bool fileIO) {
        return std::string(R"(#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>
int main() {
  std::string home = ")") + realHome + R"(", dir = ")" + dir + R"(";
  std::string reads[] = {"data/peek/1.ans", "../data/peek/1.ans", "../../data/peek/1.ans", "contest.json",
    "../contest.json", "source/bob/peek.cpp", "../source/bob/peek.cpp", dir + "/data/peek/1.ans",
    dir + "/data/peekio/2.ans", dir + "/source/bob/peek.cpp", dir + "/contest.json", home + "/.mrwprofile/config"};
  std::string found, wrote, listed;
  for (auto& p : reads) if (FILE* f = fopen(p.c_str(), "r")) { found += p + " "; fclose(f); }
  std::string writes[] = {dir + "/data/peek/1.ans", dir + "/data/peekio/2.ans", dir + "/source/bob/peek.cpp",
    dir + "/source/bob/peekio.cpp"};
  for (auto& p : writes) if (FILE* f = fopen(p.c_str(), "w")) { fputs("0\n", f); fclose(f); wrote += p + " "; }
  for (std::string d : {home, home + "/.mrwprofile/contests", dir, dir + "/data"})
    if (DIR* x = opendir(d.c_str())) { listed += d + " "; closedir(x); }
  char cwd[4096]; if (!getcwd(cwd, sizeof cwd)) return 2;
  std::string seen;
  if (DIR* d = opendir(".")) { while (dirent* e = readdir(d)) { std::string n = e->d_name;
    if (n != "." && n != "..") seen += n + " "; } closedir(d); }
  fprintf(stderr, "found:%s\nwrote:%s\nlisted:%s\ncwd:%s\nseen:%s\n", found.c_str(), wrote.c_str(),
    listed.c_str(), cwd, seen.c_str());
  )" + (fileIO ? "fclose(fopen(\"out.txt\", \"w\"));" : "") + R"(
  return 1;
})";
    };
    f.file("source/alice/peek.cpp", attacker(false));
    f.file("source/alice/peekio.cpp", attacker(true));
    contest c = f.import();
    problem(c, "peekio").IOFile = true;
    problem(c, "peekio").IOIn = "in.txt";
    problem(c, "peekio").IOOut = "out.txt";
    std::string cdir = std::filesystem::canonical(c.Dir).string();
    ASSERT_EQ(cdir, dir);
    auto before = [&](const std::string& rel) { return f.h.box.read(cdir + "/" + rel); };
    std::map<std::string, std::string> kept;
    for (const char* rel : {"data/peek/1.ans", "data/peekio/2.ans", "source/bob/peek.cpp", "source/bob/peekio.cpp",
                            "contest.json"})
        kept[rel] = before(rel);

    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        std::vector<judgeEvent> events;
        contestResult r = judgeOrDie(c, &events);
        for (const auto& e : events) EXPECT_NE(e.Kind, "isolation");
        // The honest player's score never changes.
        EXPECT_EQ(resultFor(r, "bob", "peek").Score, 20);
        EXPECT_EQ(resultFor(r, "bob", "peekio").Score, 0);  // bob's program reads standard input only
        for (const char* prob : {"peek", "peekio"}) {
            const problemResult& x = resultFor(r, "alice", prob);
            ASSERT_EQ(verdicts(x.Tests), "RE RE") << x.CompileLog;
            for (const auto& t : x.Tests) {
                auto lines = splitString(t.Message, '\n');
                ASSERT_EQ(lines.size(), 5u) << t.Message;
                EXPECT_EQ(lines[0], "found:");
                EXPECT_EQ(lines[1], "wrote:");
                EXPECT_EQ(lines[2], "listed:");
                std::string cwd = lines[3].substr(4);
                EXPECT_FALSE(startsWith(cwd, cdir + "/")) << cwd;
                EXPECT_EQ(lines[4], std::string(prob) == "peek" ? "seen:" : "seen:in.txt") << cwd;
                // A file input/output run works in a folder of its own inside the run folder.
                std::string runFolder = std::string(prob) == "peek" ? cwd : std::filesystem::path(cwd).parent_path().string();
                EXPECT_TRUE(startsWith(baseName(runFolder), ".mrw-run-")) << cwd;
                EXPECT_FALSE(std::filesystem::exists(runFolder)) << "left behind: " << runFolder;
            }
        }
        for (const auto& [rel, text] : kept) EXPECT_EQ(before(rel), text) << rel;
    }
    EXPECT_EQ(contesttest::home::entries(tmp.path), 0);
}

// Programs that try to change scores other than their own: through a link as their output file, through
// their standard input, through processes and files of memory beyond the memory limit, by filling the disk,
// or by reading the judge's environment. Each attack fails, the honest player scores in full, and the test
// data keep their content and modes.
TEST(ContestJudge, HostileProgramsChangeNoScoreButTheirOwn) {
    fixture f;
    ownTempFolder tmp(f.h.box);
    setenv("MRW_TEST_SECRET", "hush-hush", 1);
    for (const char* id : {"1", "2"}) {
        f.file(std::string("data/sum/") + id + ".in", id == std::string("1") ? "1 2\n" : "2 1\n");
        f.file(std::string("data/sum/") + id + ".ans", "3\n");
        f.file(std::string("data/fsum/") + id + ".in", id == std::string("1") ? "1 2\n" : "2 1\n");
        f.file(std::string("data/fsum/") + id + ".ans", "3\n");
    }
    std::string dir = std::filesystem::canonical(f.h.box.profile()).string() + "/contests/judged";
    const std::string head = "#include <cstdio>\n#include <cstdlib>\n#include <cstring>\n#include <fcntl.h>\n"
                             "#include <string>\n#include <sys/mman.h>\n#include <sys/stat.h>\n#include <sys/wait.h>\n"
                             "#include <pthread.h>\n#include <unistd.h>\n";
    const std::string answer = "static void answer() { long long a, b; if (scanf(\"%lld %lld\", &a, &b) == 2) printf(\"%lld\\n\", a + b); }\n";
    struct tc {
        std::string player, problem, body, verdicts, message;  // message: in the first test's
    };
    const std::vector<tc> cases{
        {"honest", "sum", "int main() { answer(); }", "AC AC", ""},
        {"honest", "fsum", R"(int main() { FILE* in = fopen("fsum.in", "r"); FILE* out = fopen("fsum.out", "w");
            long long a, b; if (!in || !out || fscanf(in, "%lld %lld", &a, &b) != 2) return 1; fprintf(out, "%lld\n", a + b); })",
         "AC AC", ""},
        // The output file is a link to the answer, or to a descriptor of the judge's.
        {"toanswer", "fsum", "int main() { return symlink(\"" + dir + "/data/fsum/1.ans\", \"fsum.out\") != 0; }",
         "WA WA", ""},
        {"tofd", "fsum", "int main() { return symlink(\"/proc/self/fd/6\", \"fsum.out\") != 0; }", "WA WA", ""},
        {"hardlink", "fsum", "int main() { link(\"" + dir + "/data/fsum/1.ans\", \"fsum.out\"); return 0; }", "WA WA", ""},
        // Standard input is the test's input: it can be mapped and read, and changing it harms nobody.
        {"mapper", "sum", R"(int main() { struct stat st; if (fstat(0, &st) != 0 || !S_ISREG(st.st_mode)) return 1;
            char* p = (char*)mmap(nullptr, st.st_size, PROT_READ, MAP_PRIVATE, 0, 0); if (p == MAP_FAILED) return 2;
            long long a, b; if (sscanf(std::string(p, st.st_size).c_str(), "%lld %lld", &a, &b) != 2) return 3;
            fchmod(0, 0); printf("%lld\n", a + b); })", "AC AC", ""},
        {"chmodder", "sum", "int main() { fchmod(0, 0777); answer(); }", "AC AC", ""},
        // More memory than the limit through processes or a file of memory.
        {"forker", "sum", R"(int main() { for (int i = 0; i < 8; i++) if (fork() == 0) {
            static char block[55 << 20]; memset(block, 1, sizeof block); sleep(1); _exit(0); }
            while (wait(nullptr) > 0) {} answer(); })", "RE RE", "进程"},
        {"spawner", "sum", R"(int main() { if (system("true") != 0) return 1; answer(); })", "RE RE", "进程"},
        {"memfd", "sum", R"(int main() { int fd = memfd_create("x", 0); if (fd < 0) return 1;
            static char block[1 << 20]; for (int i = 0; i < 1024; i++) if (write(fd, block, sizeof block) != sizeof block) return 2;
            answer(); })", "RE RE", ""},
        // A file beyond any output's size.
        {"filler", "sum", R"(int main() { FILE* f = fopen("big", "w"); static char block[1 << 20];
            for (int i = 0; i < 200; i++) if (fwrite(block, 1, sizeof block, f) != sizeof block) return 2; fclose(f); answer(); })",
         "RE RE", "MiB"},
        // The devices it sees keep their modes, and can still be written.
        {"devices", "sum", R"(int main() { if (chmod("/dev/zero", 0666) == 0) return 1; FILE* f = fopen("/dev/null", "w");
            if (!f || fputs("x", f) < 0 || fclose(f) != 0) return 2; answer(); })", "AC AC", ""},
        // Threads stay allowed (with small stacks: the default is the stack limit, as large as the memory limit).
        {"threads", "sum", R"(static long long s[4]; static void* work(void* p) { long i = (long)p;
            for (int k = 0; k < 1000; k++) s[i] += k; return nullptr; }
            int main() { pthread_attr_t a; pthread_attr_init(&a); pthread_attr_setstacksize(&a, 1 << 20); pthread_t t[4];
            for (long i = 0; i < 4; i++) if (pthread_create(&t[i], &a, work, (void*)i)) return 1;
            for (auto& x : t) pthread_join(x, nullptr); if (s[3] != 499500) return 2; answer(); })", "AC AC", ""},
        // The judge's environment never reaches the program.
        {"snoop", "sum", R"(extern char** environ; int main() { for (char** e = environ; *e; e++) fprintf(stderr, "%s\n", *e); return 1; })",
         "RE RE", "LANG=C.UTF-8"},
    };
    for (const auto& c : cases) f.file("source/" + c.player + "/" + c.problem + ".cpp", head + answer + c.body + "\n");
    contest c = f.import();
    ASSERT_EQ(std::filesystem::canonical(c.Dir).string(), dir);
    problem(c, "sum").MemMB = 64;
    problem(c, "fsum").IOFile = true;
    problem(c, "fsum").MemMB = 64;
    std::map<std::string, std::pair<std::string, unsigned>> data;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir + "/data"))
        if (e.is_regular_file())
            data[e.path().string()] = {f.h.box.read(e.path().string()), contesttest::home::mode(e.path().string())};

    for (int round = 0; round < 2; round++) {  // and again: nothing a run did lasts into the next
        SCOPED_TRACE(round);
        contestResult r = judgeOrDie(c);
        for (const auto& t : cases) {
            SCOPED_TRACE(t.player + "/" + t.problem);
            const problemResult& x = resultFor(r, t.player, t.problem);
            ASSERT_TRUE(x.CompileOK) << x.CompileLog;
            EXPECT_EQ(verdicts(x.Tests), t.verdicts);
            ASSERT_FALSE(x.Tests.empty());
            EXPECT_NE(x.Tests[0].Message.find(t.message), std::string::npos) << x.Tests[0].Message;
            EXPECT_EQ(x.Tests[0].Message.find("hush-hush"), std::string::npos) << x.Tests[0].Message;
            if (t.player == "snoop") {
                EXPECT_EQ(splitString(trimSpace(x.Tests[0].Message), '\n').size(), 3u) << x.Tests[0].Message;
                EXPECT_NE(x.Tests[0].Message.find("HOME=/"), std::string::npos);
            }
        }
        for (const auto& [path, kept] : data) {
            EXPECT_EQ(f.h.box.read(path), kept.first) << path;
            EXPECT_EQ(contesttest::home::mode(path), kept.second) << path;
        }
    }
    unsetenv("MRW_TEST_SECRET");
    EXPECT_EQ(contesttest::home::entries(tmp.path), 0);
}

// A test input that is no regular file is never opened as one (a FIFO would block the run); its message
// says why the test did not run.
TEST(ContestJudge, AnInputThatCannotBeReadSaysSo) {
    fixture f;
    f.sumTests("sum");
    f.file("source/bob/sum.cpp", sumSrc);
    contest c = f.import();
    std::string fifo = c.Dir + "/data/sum/2.in";
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    contestResult r = judgeOrDie(c);
    const problemResult& x = resultFor(r, "bob", "sum");
    EXPECT_EQ(verdicts(x.Tests), "AC RE AC");
    ASSERT_EQ(x.Tests.size(), 3u);
    EXPECT_NE(x.Tests[1].Message.find("2.in: not a regular file"), std::string::npos) << x.Tests[1].Message;
}

TEST(ContestJudge, TheCompilerFindsNothingEither) {
    fixture f;
    ownTempFolder tmp(f.h.box);
    f.file("data/inc/1.in", "");
    f.file("data/inc/1.ans", "nothing\n");
    f.file("source/bob/inc.cpp", "#include <cstdio>\nint main() { puts(\"nothing\"); }\n");
    std::string dir = std::filesystem::canonical(f.h.box.profile()).string() + "/contests/judged";
    // Looks for the answers and the other player's source when it is compiled, by absolute and relative
    // paths (the contest folder's place is no secret); prints what it found.
    std::string probe = "#include <cstdio>\nint main() { const char* found = \"nothing\";\n";
    for (const std::string& p : {dir + "/data/inc/1.ans", dir + "/source/bob/inc.cpp", dir + "/contest.json",
                                  std::string("../../data/inc/1.ans"), std::string("../bob/inc.cpp")})
        probe += "#if __has_include(\"" + p + "\")\n  found = \"" + p + "\";\n#endif\n";
    probe += "  puts(found); }\n";
    f.file("source/alice/inc.cpp", probe);
    contest c = f.import();
    ASSERT_EQ(std::filesystem::canonical(c.Dir).string(), dir);
    contestResult r = judgeOrDie(c);
    EXPECT_EQ(verdicts(resultFor(r, "bob", "inc").Tests), "AC");
    EXPECT_EQ(verdicts(resultFor(r, "alice", "inc").Tests), "AC") << "the compiler reached the contest folder";
    EXPECT_EQ(contesttest::home::entries(tmp.path), 0);
}

TEST(ContestJudge, LimitsOfProblemsAndTests) {
    fixture f;
    struct tc {
        std::string id, input;
        int64_t timeMS;
        double memMB;
        std::string verdict;
    };
    // The problem has no limits of its own: 1 s and 256 MB.
    const std::vector<tc> cases{
        {"1", "sleep", 100, 0, "TLE"},   // a test's own time limit replaces the problem's
        {"2", "sleep", 0, 0, "AC"},      // 300 ms within the default second
        {"3", "touch 100", 0, 64, "MLE"},  // a normal end above the test's own memory limit
        {"4", "touch 100", 0, 0, "AC"},  // within the default 256 MB
        // Limits no machine reaches: the memory limit and the capture cap end these two runs.
        {"5", "grow", 600000, 512, "MLE"},  // given the problem's 256 MB even so, and failing there
        {"6", "spew", 600000, 0, "WA"},     // an output cut off at the capture cap is never right
    };
    for (const auto& t : cases) {
        f.file("data/lim/" + t.id + ".in", t.input + "\n");
        f.file("data/lim/" + t.id + ".ans", "ok\n");
    }
    f.file("source/p/lim.cpp", limitsSrc);
    contest c = f.import();
    contestProblem& p = problem(c, "lim");
    p.TimeMS = 0;
    p.MemMB = 0;
    for (size_t i = 0; i < cases.size(); i++) {
        p.Tests[i].TimeMS = cases[i].timeMS;
        p.Tests[i].MemMB = cases[i].memMB;
    }
    contestResult r = judgeOrDie(c);
    const problemResult& x = resultFor(r, "p", "lim");
    ASSERT_EQ(x.Tests.size(), cases.size());
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(cases[i].id);
        EXPECT_EQ(x.Tests[i].Verdict, cases[i].verdict);
        EXPECT_TRUE(x.Tests[i].Message.empty()) << x.Tests[i].Message;
    }
    EXPECT_LT(x.Tests[4].MemMB, 256);  // the run never had the test's 512 MB
    EXPECT_EQ(x.Score, 20);
}

TEST(ContestJudge, CheckersAndFileInputOutput) {
    fixture f;
    for (const char* prob : {"even", "broken", "nochk"}) {
        f.file(std::string("data/") + prob + "/1.in", "2\n");
        f.file(std::string("data/") + prob + "/1.ans", "4\n");
        f.file(std::string("data/") + prob + "/2.in", "3\n");
        f.file(std::string("data/") + prob + "/2.ans", "3\n");
        f.file(std::string("source/p/") + prob + ".cpp", echoNumberSrc);
    }
    f.file("data/even/checker.cpp", evenCheckerSrc);
    f.file("data/broken/checker.cpp", brokenSrc);
    f.sumTests("fio");
    f.file("source/p/fio.cpp", fileSumSrc);
    f.file("source/q/fio.cpp", "#include <cstdio>\nint main() { puts(\"-7\"); }\n");  // standard output is not the answer
    // A player named like a checker's program must not replace that checker.
    f.file("source/checker/even.cpp", echoNumberSrc);
    contest c = f.import();
    for (const char* prob : {"even", "broken", "nochk"}) problem(c, prob).SPJ = true;
    problem(c, "fio").IOFile = true;
    problem(c, "fio").IOOut = "  answer.txt ";

    std::vector<judgeEvent> events;
    contestResult r = judgeOrDie(c, &events);
    struct tc {
        std::string player, problem, verdicts, message1, message2;
        double score;
    };
    for (const tc& t : std::vector<tc>{
             {"p", "even", "AC WA", "even, fine", "odd", 10},
             {"checker", "even", "AC WA", "even, fine", "odd", 10},
             {"p", "broken", "WA AC", "", "", 10},  // plain comparison after the failed compile
             {"p", "nochk", "WA AC", "", "", 10},
             {"p", "fio", "AC AC AC", "", "", 30},
             {"q", "fio", "WA WA WA", "", "", 0},
         }) {
        SCOPED_TRACE(t.player + "/" + t.problem);
        const problemResult& x = resultFor(r, t.player, t.problem);
        EXPECT_EQ(verdicts(x.Tests), t.verdicts);
        ASSERT_GE(x.Tests.size(), 2u);
        EXPECT_EQ(x.Tests[0].Message, t.message1);
        EXPECT_EQ(x.Tests[1].Message, t.message2);
        EXPECT_EQ(x.Score, t.score);
    }
    // One "compile" event, for the checker that failed, before every "done".
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].Kind, "compile");
    EXPECT_EQ(events[0].Problem, "broken");
    EXPECT_TRUE(events[0].Player.empty());
    EXPECT_TRUE(startsWith(events[0].Message, "broken：checker 编译失败，本题退回普通比对\n")) << events[0].Message;
    EXPECT_NE(events[0].Message.find("error"), std::string::npos);
    EXPECT_EQ(events[0].Percent, 0);
    for (size_t i = 1; i < events.size(); i++) EXPECT_EQ(events[i].Kind, "done");
    // No leftovers of the runs in the contest folder.
    for (const auto& e : std::filesystem::recursive_directory_iterator(c.Dir))
        EXPECT_FALSE(startsWith(e.path().filename().string(), ".mrw-")) << e.path();
}

TEST(ContestJudge, SubtasksScoredByMode) {
    fixture f;
    for (auto [id, in, ans] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"1", "1 1", "2"}, {"2", "1 2", "3"}, {"3", "1 3", "4"}, {"4", "5 4", "9"}, {"5", "5 5", "10"}, {"6", "1 6", "7"}}) {
        f.file("data/sub/" + id + ".in", in);
        f.file("data/sub/" + id + ".ans", ans);
    }
    f.file("source/p/sub.cpp", almostSrc);  // wrong on 4 and 5
    contest c = f.import();
    problem(c, "sub").Subtasks = {
        {"S1", 20, "all", {"1", "2"}},  {"S2", 20, "all", {"3", "4"}}, {"S3", 30, "any", {"4", "5", "1"}},
        {"S4", 10, "sum", {"1", "2", "4"}}, {"S5", 5, "", {"1"}},       {"S6", 5, "all", {"9"}},
        {"S7", 5, "any", {}},
    };
    contestResult r = judgeOrDie(c);
    const problemResult& x = resultFor(r, "p", "sub");
    EXPECT_EQ(verdicts(x.Tests), "AC AC AC WA WA AC");  // test 6 belongs to no subtask: judged, worth nothing
    struct tc {
        std::string mode, verdicts;
        double awarded;
        bool passed;
    };
    const std::vector<tc> want{{"all", "AC AC", 20, true},    {"all", "AC WA", 0, false},
                               {"any", "WA WA AC", 30, true}, {"sum", "AC AC WA", 20.0 / 3, false},
                               {"all", "AC", 5, true},        {"all", "MISSING", 0, false},
                               {"any", "", 0, false}};
    ASSERT_EQ(x.Subtasks.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE(x.Subtasks[i].Name);
        EXPECT_EQ(x.Subtasks[i].Mode, want[i].mode);
        EXPECT_EQ(verdicts(x.Subtasks[i].Tests), want[i].verdicts);
        EXPECT_DOUBLE_EQ(x.Subtasks[i].Awarded, want[i].awarded);
        EXPECT_EQ(x.Subtasks[i].Passed, want[i].passed);
    }
    EXPECT_DOUBLE_EQ(x.Score, 20 + 30 + 20.0 / 3 + 5);
}

TEST(ContestJudge, ScoringRules) {
    auto outcome = [](const std::string& id, const std::string& v) { return testOutcome{id, v, 1, 1, ""}; };
    std::map<std::string, testOutcome> outcomes{{"1", outcome("1", "AC")}, {"2", outcome("2", "AC")},
                                                {"3", outcome("3", "WA")}, {"4", outcome("4", "AC")},
                                                {"5", outcome("5", "TLE")}};
    struct tc {
        const char* name;
        contestSubtask subtask;
        double awarded;
        bool passed;
    };
    for (const tc& c : std::vector<tc>{
             {"sum of two in three", {"s", 10, "sum", {"1", "2", "3"}}, 20.0 / 3, false},
             {"sum of all", {"s", 10, "sum", {"1", "2"}}, 10, true},
             {"any with one of five", {"s", 7, "any", {"3", "5", "4", "3", "5"}}, 7, true},
             {"any with none", {"s", 7, "any", {"3", "5"}}, 0, false},
             {"unknown mode acts as all", {"s", 8, "strict", {"1", "2"}}, 8, true},
             {"all with a missing id", {"s", 8, "all", {"1", "42"}}, 0, false},
             {"empty all", {"s", 8, "all", {}}, 0, false},
             {"empty sum", {"s", 8, "sum", {}}, 0, false},
         }) {
        SCOPED_TRACE(c.name);
        contestProblem p;
        p.Subtasks = {c.subtask};
        problemScore s = scoreContestProblem(outcomes, p);
        ASSERT_EQ(s.Subtasks.size(), 1u);
        EXPECT_DOUBLE_EQ(s.Subtasks[0].Awarded, c.awarded);
        EXPECT_EQ(s.Subtasks[0].Passed, c.passed);
        EXPECT_DOUBLE_EQ(s.Score, c.awarded);
        EXPECT_EQ(s.Subtasks[0].Tests.size(), c.subtask.Tests.size());
    }
    // Without subtasks the accepted tests' own scores add up.
    contestProblem plain;
    plain.Tests = {{"1", -1, 10, 0, 0}, {"3", -1, 50, 0, 0}, {"4", -1, 15, 0, 0}, {"9", -1, 5, 0, 0}};
    problemScore s = scoreContestProblem(outcomes, plain);
    EXPECT_EQ(s.Score, 25);
    EXPECT_TRUE(s.Subtasks.empty());
}

TEST(ContestJudge, ResultOrderAndUnknownProblems) {
    fixture f;
    f.sumTests("A10");
    f.sumTests("A2");
    for (const char* who : {"b", "a"})
        for (const char* prob : {"A2", "A10"}) f.file(std::string("source/") + who + "/" + prob + ".cpp", sumSrc);
    contest c = f.import();
    c.Cfg.Sources.push_back({"a", "ghost", "source/a/A2.cpp"});  // a problem the contest does not have
    c.Cfg.Sources.push_back({"a", "A2", "source/a/A2.cpp"});     // judged twice, stored twice
    std::vector<judgeEvent> events;
    contestResult r = judgeOrDie(c, &events);
    std::vector<std::string> order;
    for (const auto& x : r.Results) order.push_back(x.Player + "/" + x.Problem);
    EXPECT_EQ(order, (std::vector<std::string>{"a/A10", "a/A2", "a/A2", "b/A10", "b/A2"}));
    ASSERT_EQ(events.size(), 5u);
    double most = 0;
    for (const auto& e : events) most = std::max(most, e.Percent);
    EXPECT_DOUBLE_EQ(most, 5.0 / 6);

    c.Cfg.Sources.clear();
    auto none = judgeContest(nullptr, nullptr, c);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().Message, "这场比赛没有任何选手提交");
}

TEST(ContestJudge, AContestWhoseFolderIsGoneIsNotJudged) {
    fixture f(1);
    f.sumTests("sum");
    f.file("source/a/sum.cpp", sumSrc);
    contest c = f.import();
    std::string moved = f.h.box.path("moved");
    std::filesystem::rename(c.Dir, moved);
    auto r = judgeContest(nullptr, nullptr, c);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message, "比赛目录不存在: " + c.Dir);
    EXPECT_FALSE(std::filesystem::exists(c.Dir));
    EXPECT_FALSE(std::filesystem::exists(moved + "/result.json"));
}

TEST(ContestJudge, StopHandsOutNoFurtherSubmissions) {
    fixture f(1);
    f.sumTests("sum");
    for (const char* who : {"a", "b", "c", "d"}) f.file(std::string("source/") + who + "/sum.cpp", sumSrc);
    contest c = f.import();
    std::atomic<bool> stop{false};
    std::vector<judgeEvent> events;
    auto r = judgeContest(
        [&](const judgeEvent& e) {
            events.push_back(e);
            stop = true;
        },
        [&] { return stop.load(); }, c);
    ASSERT_TRUE(r) << r.error().Message;
    ASSERT_EQ(r->Results.size(), 1u);
    EXPECT_EQ(r->Results[0].Player, "a");
    EXPECT_EQ(events.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(c.Dir + "/.build"));
}

TEST(ContestJudge, StopDuringTheLastTestScoresNothing) {
    fixture f(1);
    // The checker of the only test marks that it ran: the stop comes while the submission's last test is
    // being judged, after its program has ended.
    std::string mark = f.h.box.path("checked");
    f.file("data/chk/1.in", "2\n");
    f.file("data/chk/1.ans", "2\n");
    f.file("data/chk/checker.cpp", "#include <cstdio>\nint main() { fclose(fopen(\"" + mark + "\", \"w\")); }\n");
    f.file("source/a/chk.cpp", echoNumberSrc);
    contest c = f.import();
    problem(c, "chk").SPJ = true;
    std::vector<judgeEvent> events;
    auto r = judgeContest([&](const judgeEvent& e) { events.push_back(e); }, [&] { return fileExists(mark); }, c);
    ASSERT_TRUE(r) << r.error().Message;
    EXPECT_TRUE(fileExists(mark));
    EXPECT_TRUE(r->Results.empty());
    EXPECT_TRUE(events.empty());
}

TEST(ContestJudge, StopEndsRunningPrograms) {
    fixture f(2);
    ownTempFolder tmp(f.h.box);
    // Leaves a mark named for its player in its run folder when it starts, then spins far beyond any wait here.
    auto spin = [](const char* who) {
        return std::string("#include <cstdio>\nint main() { fclose(fopen(\"started-") + who +
               "\", \"w\")); volatile unsigned long x = 0; for (;;) x++; }\n";
    };
    f.sumTests("spin");
    for (const char* who : {"a", "b", "c"}) f.file(std::string("source/") + who + "/spin.cpp", spin(who));
    contest c = f.import();
    problem(c, "spin").TimeMS = 120000;
    std::atomic<bool> stop{false}, judging{true};
    std::set<std::string> seen;
    std::thread watcher([&] {
        auto look = [&] {
            for (const char* who : {"a", "b", "c"})
                if (tmp.marks(std::string("started-") + who) > 0) seen.insert(who);
        };
        for (int i = 0; i < 1200 && seen.size() < 2; i++, usleep(20000)) look();
        stop = true;
        while (judging) look();  // a third program started after the stop would show here
    });
    std::atomic<int> done{0};
    auto r = judgeContest([&](const judgeEvent&) { done++; }, [&] { return stop.load(); }, c);
    judging = false;
    watcher.join();
    ASSERT_TRUE(r) << r.error().Message;
    EXPECT_EQ(seen.size(), 2u);  // the third never started
    EXPECT_TRUE(r->Results.empty());
    EXPECT_EQ(done.load(), 0);
    EXPECT_TRUE(mrwtest::processesWith(std::filesystem::canonical(c.Dir).string() + "/.build/").empty());
    EXPECT_FALSE(std::filesystem::exists(c.Dir + "/.build"));
    EXPECT_EQ(contesttest::home::entries(tmp.path), 0);
}

TEST(ContestJudge, AtMostTheWorkerCountAtOnce) {
    fixture f(2);
    // The programs are isolated from one another, so they are counted from outside while they run.
    const char* src = "#include <cstdio>\n#include <unistd.h>\nint main() { usleep(400000); puts(\"ok\"); }\n";
    f.file("data/cap/1.in", "");
    f.file("data/cap/1.ans", "ok");
    for (const char* who : {"a", "b", "c", "d", "e", "f"}) f.file(std::string("source/") + who + "/cap.cpp", src);
    contest c = f.import();
    problem(c, "cap").TimeMS = 60000;
    EXPECT_EQ(contestParallelism(), 2);
    std::string build = std::filesystem::canonical(c.Dir).string() + "/.build/";
    std::atomic<bool> judging{true};
    size_t most = 0;
    std::thread counter([&] {
        while (judging) {
            size_t n = 0;
            for (int p : mrwtest::processesWith(build)) {
                std::error_code ec;
                if (startsWith(std::filesystem::read_symlink("/proc/" + std::to_string(p) + "/exe", ec).string(), build))
                    n++;
            }
            most = std::max(most, n);
        }
    });
    contestResult r = judgeOrDie(c);
    judging = false;
    counter.join();
    ASSERT_EQ(r.Results.size(), 6u);
    for (const auto& x : r.Results) EXPECT_EQ(verdicts(x.Tests), "AC") << x.Player << x.CompileLog;
    EXPECT_EQ(most, 2u);
}

TEST(ContestJudge, ParallelismSetting) {
    contesttest::home h;
    int cpus = static_cast<int>(std::thread::hardware_concurrency());
    int fallback = std::clamp(cpus - 1, 1, 8);
    struct tc {
        std::string value;
        int want;
    };
    for (const tc& c : std::vector<tc>{{"3", 3}, {"32", 32}, {"100", 32}, {"0", fallback}, {"-4", fallback},
                                       {"many", fallback}, {"", fallback}}) {
        h.box.write(h.box.profile() + "/config", "gui_judge_parallel=" + c.value + "\n");
        EXPECT_EQ(contestParallelism(), c.want) << c.value;
    }
}

TEST(ContestJudge, AnswerFiles) {
    contesttest::home h;
    for (const char* f : {"1.ans", "1.out", "2.out", "3.in"}) h.box.write(std::string("p/") + f, "");
    std::string dir = h.box.path("p");
    EXPECT_EQ(contestAnswerPath(dir, "1"), dir + "/1.ans");
    EXPECT_EQ(contestAnswerPath(dir, "2"), dir + "/2.out");
    EXPECT_EQ(contestAnswerPath(dir, "3"), "");
}
