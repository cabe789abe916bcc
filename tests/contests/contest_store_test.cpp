// The contest store on real folders: import from an upload folder, listing, finding, duplicating.
#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include "base/json.hpp"
#include "contests/contest.hpp"
#include "contests/contest_dup.hpp"
#include "contests/contest_json.hpp"
#include "contests/contest_registry.hpp"
#include "home.hpp"

using namespace mrw;

namespace {

// Keeps the order of the tests, so comparing the lists also checks how they were sorted.
std::vector<std::string> ids(const std::vector<testPoint>& tests) {
    std::vector<std::string> out;
    for (const auto& t : tests) out.push_back(t.ID);
    return out;
}

// Reads the names inside the contests and not their folders, which differ in the listing test.
std::vector<std::string> names(const std::vector<contest>& list) {
    std::vector<std::string> out;
    for (const auto& c : list) out.push_back(c.Cfg.Name);
    return out;
}

// An upload folder with the cases a scan must tell apart.
std::string writeUpload(const mrwtest::sandbox& box, const std::string& rel) {
    // In apple only 1 and 10 are tests: 2 has no answer, 3 has no input, and 4 has its input
    // ending in upper case. Test 1 has two answer files and must still be one test. The files of
    // cat share no name, so cat is no problem. Each file holds its own path, which shows later
    // whether the right one was copied.
    for (const char* f : {"data/apple/1.in", "data/apple/1.ans", "data/apple/1.out", "data/apple/10.in",
                          "data/apple/10.out", "data/apple/2.in", "data/apple/3.out", "data/apple/4.IN",
                          "data/apple/4.ans", "data/apple/checker.cpp", "data/apple/notes.txt", "data/bridge/a.in",
                          "data/bridge/a.ans", "data/cat/x.in", "data/cat/y.ans", "data/readme.txt",
                          "source/alice/apple.cpp", "source/alice/bridge.CPP", "source/alice/cat.cpp",
                          "source/bob/bridge.cpp", "source/dave/notes.txt", "source/stray.cpp"})
        box.write(rel + "/" + f, std::string("content of ") + f);
    box.mkdir(rel + "/data/apple/5.in");  // a folder named like a test is no test
    box.write(rel + "/data/apple/5.ans", "");
    // A player's folder without any file, which still makes a player.
    box.mkdir(rel + "/source/carol");
    return box.path(rel);
}

// A fatal assertion cannot be used in a function that returns a value, so a failure is recorded
// and an empty contest returned. The calling test goes on with it.
contest importOrDie(const std::string& dir, const std::string& name) {
    auto c = importContest(dir, name);
    if (!c) ADD_FAILURE() << c.error().Message;
    return c ? *c : contest{};
}

}  // namespace

TEST(ContestStore, TestPointsPairInputsWithAnswers) {
    contesttest::home h;
    struct tc {
        std::vector<const char*> files;
        std::vector<std::string> ids;
    };
    // Endings count only in lower case, which leaves just c in the fourth row. Ids are sorted as
    // text and not as numbers, so "10" comes right after "1".
    for (const tc& c : std::vector<tc>{
             {{"1.in", "1.ans", "1.out"}, {"1"}},
             {{"2.in"}, {}},
             {{"3.out"}, {}},
             {{"a.IN", "a.ans", "b.in", "b.ANS", "c.in", "c.out"}, {"c"}},
             {{"1.in", "1.out", "2.in", "2.out", "3.in", "3.out", "4.in", "4.out", "5.in", "5.out", "6.in",
               "6.out", "7.in", "7.out", "8.in", "8.out", "9.in", "9.out", "10.in", "10.out"},
              {"1", "10", "2", "3", "4", "5", "6", "7", "8", "9"}},
         }) {
        std::string dir = h.box.path("p");
        // The rows share one folder, and files left by the previous row would add tests to this
        // one.
        std::filesystem::remove_all(dir);
        h.box.mkdir(dir);
        for (const char* f : c.files) h.box.write(dir + "/" + f, "x");
        auto tests = scanTestPoints(dir);
        ASSERT_TRUE(tests);
        EXPECT_EQ(ids(*tests), c.ids);
        for (const auto& t : *tests) {
            // A scanned test belongs to no subtask, is worth 10 points and has no limits of its
            // own.
            EXPECT_EQ(t.Subtask, -1);
            EXPECT_EQ(t.Score, 10);
            EXPECT_EQ(t.TimeMS, 0);
            EXPECT_EQ(t.MemMB, 0);
        }
    }
    // A folder that cannot be read is an error and must not look like one without tests. Only the
    // start of the message is compared, so the reason that follows is left open.
    auto missing = scanTestPoints(h.box.path("nowhere"));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().Message.starts_with("读取 " + h.box.path("nowhere") + " 失败: open "))
        << missing.error().Message;
}

TEST(ContestStore, ImportCopiesTheUploadFolder) {
    contesttest::home h;
    std::string up = writeUpload(h.box, "upload");
    // An empty name asks for the folder's own name. The slash at the end must not turn that into
    // an empty text.
    auto c = importContest(up + "/", "");
    ASSERT_TRUE(c) << c.error().Message;

    EXPECT_EQ(c->Dir, h.contests() + "/upload");
    EXPECT_EQ(c->Cfg.Name, "upload");  // the cleaned folder's base name
    EXPECT_EQ(c->Cfg.SourceDir, up + "/") << "kept as passed";
    // The length of a time such as "2024-01-02 00:00:00".
    EXPECT_EQ(c->Cfg.ImportedAt.size(), 19u);
    ASSERT_EQ(c->Cfg.Problems.size(), 2u);
    const auto& apple = c->Cfg.Problems[0];
    EXPECT_EQ(apple.Name, "apple");
    EXPECT_EQ(apple.Title, "apple");
    // A problem starts with 1000 and 256 as its limits, while its tests keep 0.
    EXPECT_EQ(apple.TimeMS, 1000);
    EXPECT_EQ(apple.MemMB, 256);
    EXPECT_EQ(ids(apple.Tests), (std::vector<std::string>{"1", "10"}));
    EXPECT_TRUE(apple.Subtasks.empty());
    EXPECT_FALSE(apple.SPJ) << "the checker's source is copied, the switch stays off";
    EXPECT_EQ(c->Cfg.Problems[1].Name, "bridge");

    std::vector<std::string> players;
    for (const auto& p : c->Cfg.Players) players.push_back(p.Name);
    // Every real folder below source/ makes a player, also carol's empty one and dave's without a
    // program. The loose file stray.cpp makes none.
    EXPECT_EQ(players, (std::vector<std::string>{"alice", "bob", "carol", "dave"}));
    // Alice's bridge.CPP has the wrong letter case, and cat.cpp belongs to no accepted problem.
    // Both are copied but not listed as sources.
    ASSERT_EQ(c->Cfg.Sources.size(), 2u);
    EXPECT_EQ(c->Cfg.Sources[0].Path, "source/alice/apple.cpp");
    EXPECT_EQ(c->Cfg.Sources[1].Player, "bob");
    EXPECT_EQ(c->Cfg.Sources[1].Problem, "bridge");
    EXPECT_EQ(c->Cfg.Sources[1].Path, "source/bob/bridge.cpp");

    // Both trees are copied whole, extra files included, with the copies' and folders' modes.
    for (const char* f : {"data/apple/checker.cpp", "data/apple/notes.txt", "data/readme.txt", "data/cat/x.in",
                          "source/alice/bridge.CPP", "source/stray.cpp", "source/dave/notes.txt"}) {
        EXPECT_EQ(h.box.read(c->Dir + "/" + f), std::string("content of ") + f) << f;
    }
    EXPECT_TRUE(std::filesystem::is_directory(c->Dir + "/source/carol"));
    // The two modes hold under a umask of 022, which also turns 0777 into 0755 for the folder
    // below.
    EXPECT_EQ(contesttest::home::mode(c->Dir + "/data/apple/1.in"), 0644u);  // 0666 under the umask
    EXPECT_EQ(contesttest::home::mode(c->Dir + "/data/apple"), 0755u);

    auto loaded = loadContest(c->Dir);
    ASSERT_TRUE(loaded);
    // Comparing the JSON texts covers every setting that is saved, without naming the fields one
    // by one.
    EXPECT_EQ(*jsonText(contestConfigJSON(loaded->Cfg)), *jsonText(contestConfigJSON(c->Cfg)));
    EXPECT_TRUE(std::filesystem::exists(up + "/data/apple/1.in")) << "the upload folder is only read";
}

TEST(ContestStore, FailedImportsLeaveNothingBehind) {
    contesttest::home h;
    std::string full = writeUpload(h.box, "full");
    // Each of the next folders gets exactly as far as one check. "noprob" has an input without an
    // answer. "nosub" has a real problem p, but other.cpp matches no problem and P.cpp differs in
    // letter case.
    h.box.mkdir("empty");
    h.box.mkdir("nodata/source");
    h.box.mkdir("nosource/data");
    h.box.write("noprob/data/p/1.in", "");
    h.box.mkdir("noprob/source/alice");
    h.box.write("nosub/data/p/1.in", "");
    h.box.write("nosub/data/p/1.ans", "");
    h.box.write("nosub/source/alice/other.cpp", "");
    h.box.write("nosub/source/alice/P.cpp", "");
    h.box.write("file", "");
    // These two imports take the names "full" and "taken" and are the two entries the loop counts.
    // Any failed import that left a folder would raise that count.
    ASSERT_TRUE(importContest(full, ""));
    ASSERT_TRUE(importContest(full, "taken"));

    struct tc {
        std::string dir, name, message;
    };
    std::string p = h.box.work();
    // The last row shows that the folder is found with the spaces removed, while the message
    // repeats the name as it was typed.
    for (const tc& c : std::vector<tc>{
             {p + "/missing", "", "上传目录不存在: " + p + "/missing"},
             {p + "/file", "", "上传目录不存在: " + p + "/file"},
             {p + "/empty", "", "上传目录里没有 data/ 文件夹: " + p + "/empty/data"},
             {p + "/nodata", "", "上传目录里没有 data/ 文件夹: " + p + "/nodata/data"},
             {p + "/nosource", "", "上传目录里没有 source/ 文件夹: " + p + "/nosource/source"},
             {p + "/noprob", "", "data/ 里没有任何题目（应形如 data/<题目名>/*.in）"},
             {p + "/nosub", "", "source/ 里没有任何选手提交（应形如 source/<选手名>/<题目名>.cpp）"},
             {full, "", "已存在同名模拟赛 full（" + h.contests() + "/full）"},
             {full, " taken ", "已存在同名模拟赛  taken （" + h.contests() + "/taken）"},
         }) {
        auto got = importContest(c.dir, c.name);
        ASSERT_FALSE(got) << c.dir;
        EXPECT_EQ(got.error().Message, c.message);
        EXPECT_EQ(contesttest::home::entries(h.contests()), 2) << c.dir;
    }

    // Names that differ only in characters the folder name replaces share a folder.
    ASSERT_TRUE(importContest(full, "a/b"));
    auto clash = importContest(full, "a_b");
    ASSERT_FALSE(clash);
    EXPECT_EQ(clash.error().Message, "已存在同名模拟赛 a_b（" + h.contests() + "/a_b）");

    h.english(true);
    auto english = importContest(p + "/nosub", "");
    EXPECT_EQ(english.error().Message, "No submissions in source/ (expected source/<player>/<problem>.cpp)");
}

TEST(ContestStore, SymbolicLinksAreNeitherFollowedNorCopied) {
    contesttest::home h;
    // All targets hold the same word, so a single search of the copied files shows whether any
    // link was followed.
    h.box.write("outside/secret.in", "SECRET");
    h.box.write("outside/secret.ans", "SECRET");
    h.box.write("outside/linked/1.in", "SECRET");
    h.box.write("outside/linked/1.ans", "SECRET");
    h.box.write("outside/apple.cpp", "SECRET");
    h.box.write("up/data/apple/1.in", "1");
    h.box.write("up/data/apple/1.ans", "1");
    h.box.write("up/data/apple/2.ans", "2");
    h.box.write("up/source/alice/apple.cpp", "int main(){}");
    h.box.mkdir("up/source/bob");
    // A full path, because the target of a relative link would be looked up from the folder that
    // holds the link.
    std::string o = h.box.path("outside");
    // Test 2 has a linked input beside a real answer, and test 3 is linked on both sides. Neither
    // may become a test.
    ASSERT_EQ(symlink((o + "/secret.in").c_str(), h.box.path("up/data/apple/2.in").c_str()), 0);
    ASSERT_EQ(symlink((o + "/secret.in").c_str(), h.box.path("up/data/apple/3.in").c_str()), 0);
    ASSERT_EQ(symlink((o + "/secret.ans").c_str(), h.box.path("up/data/apple/3.ans").c_str()), 0);
    ASSERT_EQ(symlink((o + "/linked").c_str(), h.box.path("up/data/linked").c_str()), 0);
    ASSERT_EQ(symlink((o + "/apple.cpp").c_str(), h.box.path("up/source/bob/apple.cpp").c_str()), 0);
    ASSERT_EQ(symlink(o.c_str(), h.box.path("up/source/eve").c_str()), 0);
    // A link without a target must be passed over too and must not make the whole import fail.
    ASSERT_EQ(symlink("/nonexistent/dangling", h.box.path("up/data/apple/dangling.in").c_str()), 0);

    auto c = importContest(h.box.path("up"), "");
    ASSERT_TRUE(c) << c.error().Message;
    ASSERT_EQ(c->Cfg.Problems.size(), 1u) << "a linked folder is no problem";
    EXPECT_EQ(ids(c->Cfg.Problems[0].Tests), std::vector<std::string>{"1"});
    std::vector<std::string> players;
    for (const auto& p : c->Cfg.Players) players.push_back(p.Name);
    // Bob's folder is real, so he stays a player although his only program is a link. Eve's folder
    // is itself a link, so she is none.
    EXPECT_EQ(players, (std::vector<std::string>{"alice", "bob"}));
    ASSERT_EQ(c->Cfg.Sources.size(), 1u);
    EXPECT_EQ(c->Cfg.Sources[0].Player, "alice");

    // Nothing of the link targets reached the contest folder, and no link was made there.
    std::error_code ec;
    int files = 0;
    // The iterator does not enter linked folders by default. The error code keeps it from
    // throwing, and a walk that could not start would end with 0 files and fail the count below.
    for (auto it = std::filesystem::recursive_directory_iterator(c->Dir, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        EXPECT_FALSE(it->is_symlink()) << it->path();
        // Lock files are left out of the count, which is about the contest's own files.
        if (it->is_regular_file() && !it->path().filename().string().ends_with(".lock")) {
            files++;
            EXPECT_NE(h.box.read(it->path().string()), "SECRET") << it->path();
        }
    }
    // 2.ans is a real file and is copied, even though it belongs to no test.
    EXPECT_EQ(files, 5);  // contest.json, 1.in, 1.ans, 2.ans, alice's source
}

TEST(ContestStore, ListingIsNewestFirstAndFindsByNameOrFolder) {
    contesttest::home h;
    EXPECT_TRUE(contestEntries().empty()) << "no contests folder at all";
    auto none = findContest("x");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().Message, "找不到模拟赛 x");

    struct entry {
        const char* folder;
        const char* name;
        const char* stamp;
    };
    // Alpha and Beta share a time, so a second order has to decide between them. "x" is the name
    // of one contest and the folder of another. The folder that starts with a dot has the newest
    // time and would come first if it were listed.
    for (entry e : {entry{"b", "Beta", "2024-01-02 00:00:00"}, entry{"a", "Alpha", "2024-01-02 00:00:00"},
                    entry{"g", "Gamma", "2024-01-03 08:00:00"}, entry{"old", "x", "2023-12-31 23:59:59"},
                    entry{"x", "Newer", "2024-01-01 00:00:00"}, entry{".unzip-123", "Work", "2030-01-01 00:00:00"}}) {
        contest c;
        c.Dir = h.contests() + "/" + e.folder;
        c.Cfg.Name = e.name;
        c.Cfg.ImportedAt = e.stamp;
        h.box.mkdir(c.Dir);
        ASSERT_TRUE(save(c));
    }
    // Broken JSON, a folder without contest.json and a loose file are passed over, so one bad
    // entry does not spoil the listing.
    h.box.write(h.contests() + "/broken/contest.json", "{");
    h.box.mkdir(h.contests() + "/bare");
    h.box.write(h.contests() + "/stray.json", "{}");

    EXPECT_EQ(names(contestEntries()), (std::vector<std::string>{"Gamma", "Alpha", "Beta", "Newer", "x"}));
    struct tc {
        const char* query;
        const char* folder;
    };
    // "x" fits the folder x (named Newer) and the contest named x in folder old. The folder x is
    // the one found, and the other can still be reached as "old".
    for (tc c : {tc{"Beta", "b"}, tc{"b", "b"}, tc{"g", "g"}, tc{"x", "x"}, tc{"old", "old"}}) {
        auto got = findContest(c.query);
        ASSERT_TRUE(got) << c.query;
        EXPECT_EQ(got->Dir, h.contests() + "/" + c.folder) << c.query;
    }
    // Names must match in letter case and spaces, and what the listing leaves out cannot be found
    // by name or by folder either.
    for (const char* missing : {"beta", "Work", ".unzip-123", "broken", " Beta"}) EXPECT_FALSE(findContest(missing));
    h.english(true);
    EXPECT_EQ(findContest("nope").error().Message, "not foundContest nope");
}

namespace {

// Bytes this process has read so far.
long long bytesRead() {
    // Linux keeps these counters for the process. "rchar" counts what read calls returned, also
    // when it came from the page cache, so a file read a second time still shows.
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    // Reached when the file cannot be opened or lacks the counter. The caller checks for this,
    // since a difference of two such values would be 0 and pass.
    return -1;
}

}  // namespace

TEST(ContestStore, ALookUpReadsNoWholeContestOfAnother) {
    contesttest::home h;
    contest big;
    big.Dir = h.contests() + "/big";
    big.Cfg.Name = "Big";
    big.Cfg.ImportedAt = "2024-01-02 00:00:00";
    // The long player list makes the file big enough for a whole read to stand out clearly from
    // the other reads of a look-up.
    for (int i = 0; i < 40000; i++) big.Cfg.Players.push_back({"player" + std::to_string(i)});
    h.box.mkdir(big.Dir);
    ASSERT_TRUE(save(big));
    const auto bigSize = std::filesystem::file_size(cfgPath(big));
    contest small;
    small.Dir = h.contests() + "/small";
    small.Cfg.Name = "Small";
    h.box.mkdir(small.Dir);
    ASSERT_TRUE(save(small));
    // Names written after the lists, or in another letter case, are found all the same.
    h.box.write(h.contests() + "/late/contest.json", R"({"players": [{"name": "p"}], "NAME": "Late"})");

    // The counter covers the whole process, so nothing else may read between the two calls.
    long long before = bytesRead();
    ASSERT_GE(before, 0);
    auto got = findContest("Small");
    long long read = bytesRead() - before;
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Dir, small.Dir);
    // A quarter leaves room for Small's own file and the start of the others, but not for all of
    // Big.
    EXPECT_LT(read, static_cast<long long>(bigSize) / 4) << "the other contest's contest.json was read whole";

    auto late = findContest("Late");
    ASSERT_TRUE(late);
    EXPECT_EQ(late->Dir, h.contests() + "/late");
    // The contest that was asked for is loaded in full, with all its players.
    auto found = findContest("Big");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Cfg.Players.size(), 40000u);
}

TEST(ContestStore, DuplicatesCountUpTheirNames) {
    contesttest::home h;
    std::string up = writeUpload(h.box, "up");
    contest orig = importOrDie(up, "Spring");
    // The result, the build folder and the archive belong to the original only. The loop below
    // checks that none of them reaches a copy.
    h.box.write(resultPath(orig), "{}");
    h.box.write(orig.Dir + "/.build/x.exe", "");
    h.box.write(orig.Dir + "/Spring.zip", "");
    orig.Cfg.Problems[0].TimeMS = 2500;  // settings of the original travel with the copy
    ASSERT_TRUE(save(orig));

    struct tc {
        std::string newName, name;  // an empty name: must fail with message
        std::string message;
    };
    // The order of the rows matters: each copy takes a name that the next row then finds in use.
    // Only an empty or blank name is counted up. A name that was given is trimmed and refused if
    // it is taken.
    for (const tc& c : std::vector<tc>{
             {"", "Spring 副本", ""},
             {"", "Spring 副本 2", ""},
             {"  ", "Spring 副本 3", ""},
             {" Spring 副本 ", "", "已存在同名模拟赛 Spring 副本"},
             {"Spring", "", "已存在同名模拟赛 Spring"},
             {" Autumn ", "Autumn", ""},
         }) {
        auto got = duplicateContest(c.newName, orig);
        if (c.name.empty()) {
            ASSERT_FALSE(got) << c.newName;
            EXPECT_EQ(got.error().Message, c.message);
            continue;
        }
        ASSERT_TRUE(got) << got.error().Message;
        EXPECT_EQ(got->Cfg.Name, c.name);
        EXPECT_EQ(got->Dir, h.contests() + "/" + c.name);
        EXPECT_EQ(got->Cfg.SourceDir, orig.Cfg.SourceDir);
        EXPECT_EQ(got->Cfg.Problems[0].TimeMS, 2500);
        EXPECT_EQ(h.box.read(got->Dir + "/data/apple/notes.txt"), "content of data/apple/notes.txt");
        EXPECT_TRUE(h.box.exists(got->Dir + "/source/alice/apple.cpp"));
        for (const char* left : {"result.json", ".build", "Spring.zip"})
            EXPECT_FALSE(h.box.exists(got->Dir + "/" + left)) << left;
        // Loads the copy again to show that the new name was written to its contest.json and not
        // just returned.
        auto loaded = loadContest(got->Dir);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->Cfg.Name, c.name);
    }
    // Spring, its three copies and Autumn. The two refused rows left no folder.
    EXPECT_EQ(contesttest::home::entries(h.contests()), 5);

    h.english(true);
    auto english = duplicateContest("", orig);
    ASSERT_TRUE(english);
    // The ending depends on the language, so counting starts afresh: the Chinese copies do not
    // occupy "Spring copy".
    EXPECT_EQ(english->Cfg.Name, "Spring copy");

    // A contest without a name is named after its folder; one without data/ cannot be copied.
    contest unnamed = orig;
    // A blank name counts as none. The folder is called Spring and "Spring copy" was just taken,
    // so the result is "Spring copy 2".
    unnamed.Cfg.Name = " ";
    EXPECT_EQ(duplicateContest("", unnamed)->Cfg.Name, "Spring copy 2");
    std::filesystem::remove_all(orig.Dir + "/data");
    EXPECT_EQ(duplicateContest("", orig).error().Message, "No data/ inside the contest folder");
    // This folder does not exist at all, and the message says so instead of speaking of data/.
    contest gone{h.box.path("gone"), {}};
    EXPECT_EQ(duplicateContest("", gone).error().Message, "Contest folder not found: " + gone.Dir);
}

TEST(ContestStore, CopyDirSkipsLinksAndReportsErrors) {
    contesttest::home h;
    h.box.write("src/a/b/c.txt", "c");
    h.box.write("src/top.txt", "t");
    h.box.mkdir("src/empty");
    ASSERT_EQ(symlink(h.box.path("src/top.txt").c_str(), h.box.path("src/a/link.txt").c_str()), 0);
    // This link leads to a folder inside the source itself. Following it would copy the contents
    // of "a" a second time.
    ASSERT_EQ(symlink(h.box.path("src/a").c_str(), h.box.path("src/loop").c_str()), 0);
    ASSERT_TRUE(copyDir(h.box.path("src"), h.box.path("dst")));
    EXPECT_EQ(h.box.read("dst/a/b/c.txt"), "c");
    EXPECT_EQ(h.box.read("dst/top.txt"), "t");
    EXPECT_TRUE(std::filesystem::is_directory(h.box.path("dst/empty")));
    // symlink_status looks at the link itself. A plain exists would follow it and could miss a
    // copied link whose target is gone.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(h.box.path("dst/a/link.txt"))));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(h.box.path("dst/loop"))));

    // A missing source must be reported and not taken for an empty folder.
    auto st = copyDir(h.box.path("nowhere"), h.box.path("dst2"));
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().Message.find("no such file or directory"), std::string::npos);
}
