// Contest archives on real zip files: what export packs, packages and zipped upload folders imported
// back, the root prefix, and archives crafted to escape, lie about sizes or overflow the limits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "base/json.hpp"
#include "contests/contest.hpp"
#include "contests/contest_json.hpp"
#include "contests/contest_registry.hpp"
#include "contests/contest_zip.hpp"
#include "home.hpp"
#include "support/zip_files.hpp"

namespace fs = std::filesystem;
using namespace mrw;

namespace {

// Zip files written byte by byte, so that sizes, checksums and modes can say what the test wants.
struct rawEntry {
    // The name goes into the headers byte for byte, so it may hold "..", a drive letter or
    // backslashes. Data is stored as is, without compression.
    std::string Name, Data;
    // It changes only the claimed uncompressed size; the compressed size still comes from Data.
    // UINT64_MAX marks "not set" and so cannot itself be declared.
    uint64_t Declared = UINT64_MAX;  // the uncompressed size the headers claim; default: the data's
    bool BadCRC = false;
    // The type bits count as well as the permissions: 0100644 is a regular file, 040755 a folder,
    // 0120777 a symbolic link.
    uint32_t Mode = 0100644;  // Unix mode in the external attributes
};

// CRC-32 as zip uses it, bit by bit: start from all ones, feed the low bit first, invert at the
// end. Bytes are read as unsigned char because a sign-extended byte of 0x80 or more would disturb
// the upper bits of c.
uint32_t crc32Of(const std::string& s) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : s) {
        c ^= b;
        // The subtraction gives all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Low byte first, as zip headers want it. Bits above the lowest 16 are dropped. The 32 and 64 bit
// writers are built on this one, low half first.
void put16(std::string& b, unsigned v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
void put64(std::string& b, uint64_t v) {
    put32(b, static_cast<uint32_t>(v));
    put32(b, static_cast<uint32_t>(v >> 32));
}

// Stored entries; a declared size beyond 32 bits goes into a zip64 field of the central directory.
void writeRawZip(const std::string& path, const std::vector<rawEntry>& entries) {
    // Both parts grow in the same loop, because each central record repeats its local header and
    // points back to it. The file is then body, central directory and end records, in that order.
    std::string body, central;
    for (const auto& e : entries) {
        uint64_t declared = e.Declared == UINT64_MAX ? e.Data.size() : e.Declared;
        // The 9 GiB of TooLargeInAll, 9663676416 bytes, is above 4294967295 and takes this path;
        // the small sizes of the other tests do not.
        bool big = declared > 0xFFFFFFFFu;
        // Flipping one bit is enough for a mismatch, and both headers get the same wrong value, so
        // they still agree with each other.
        uint32_t crc = crc32Of(e.Data) ^ (e.BadCRC ? 1u : 0u);
        // Must be read before the local header is appended, since the central record needs the
        // position where that header starts.
        uint32_t offset = static_cast<uint32_t>(body.size());
        put32(body, 0x04034b50);
        put16(body, 20);
        // Flag bit 11 marks the name as UTF-8.
        put16(body, 0x0800);
        put16(body, 0);  // stored
        put16(body, 0);
        // A DOS date holds the day in the low five bits and the month above them: 0x21 is 1 + (1
        // << 5), the first of January 1980.
        put16(body, 0x21);
        put32(body, crc);
        // The compressed size stays true even when the declared size lies. Ten bytes declared as 4
        // give 10 here and 4 in the next field, so the following entry is still found where it
        // should be.
        put32(body, static_cast<uint32_t>(e.Data.size()));
        put32(body, big ? 0xFFFFFFFFu : static_cast<uint32_t>(declared));
        put16(body, static_cast<unsigned>(e.Name.size()));
        put16(body, 0);
        body += e.Name + e.Data;

        put32(central, 0x02014b50);
        // The high byte 3 means Unix. It tells readers to take the upper half of the external
        // attributes as a file mode; without it the link and folder modes could be ignored.
        put16(central, 0x0300 | 20);  // made on Unix
        put16(central, 20);
        put16(central, 0x0800);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, static_cast<uint32_t>(e.Data.size()));
        put32(central, big ? 0xFFFFFFFFu : static_cast<uint32_t>(declared));
        put16(central, static_cast<unsigned>(e.Name.size()));
        // Twelve bytes of extra field: 2 for the id, 2 for the length and 8 for the size. The
        // local header gets none, so the real size of a big entry stands only in the central
        // directory.
        put16(central, big ? 12 : 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        // The mode fills the upper 16 bits; the DOS attributes below stay zero.
        put32(central, e.Mode << 16);
        put32(central, offset);
        central += e.Name;
        if (big) {
            // Field 1 is the zip64 field. It carries just the uncompressed size, because that is
            // the one value written as 0xFFFFFFFF above.
            put16(central, 0x0001);
            put16(central, 8);
            put64(central, declared);
        }
    }
    std::string end;
    // The plain end record counts in 16 bits, and 0xFFFF there means "look in the zip64 record",
    // so 65534 is the largest count written directly.
    bool many = entries.size() > 0xFFFE;
    if (many) {  // the zip64 end record and its locator carry the entry count
        put32(end, 0x06064b50);
        // The length of the rest of this record: two 2-byte versions, two 4-byte disk numbers and
        // four 8-byte values, 4 + 8 + 32 = 44.
        put64(end, 44);
        put16(end, 45);
        put16(end, 45);
        put32(end, 0);
        put32(end, 0);
        put64(end, entries.size());
        put64(end, entries.size());
        put64(end, central.size());
        put64(end, body.size());
        put32(end, 0x07064b50);
        put32(end, 0);
        // The zip64 end record starts right after the body and the central directory, and the
        // locator has to name that position.
        put64(end, body.size() + central.size());
        put32(end, 1);
    }
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, many ? 0xFFFF : static_cast<unsigned>(entries.size()));
    put16(end, many ? 0xFFFF : static_cast<unsigned>(entries.size()));
    put32(end, static_cast<uint32_t>(central.size()));
    put32(end, static_cast<uint32_t>(body.size()));
    put16(end, 0);
    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // function returns.
    std::ofstream(path, std::ios::binary) << body << central << end;
}

// An upload folder with two problems, a checker and two players, imported as a contest.
struct ContestArchiveFiles : ::testing::Test {
    contesttest::home h;
    std::string up;

    void SetUp() override {
        up = h.box.path("up");
        // Each file contains its own relative path, so a test can tell from the content which file
        // it got back. Problem p mixes .ans and .out answers, and the two .txt files are neither
        // tests nor sources.
        for (const char* f : {"data/p/1.in", "data/p/1.ans", "data/p/2.in", "data/p/2.out", "data/p/checker.cpp",
                              "data/q/a.in", "data/q/a.ans", "data/q/notes.txt", "source/al/p.cpp", "source/al/q.cpp",
                              "source/bo/p.cpp", "source/bo/draft.txt"})
            h.box.write("up/" + std::string(f), std::string("content of ") + f);
    }
    contest imported(const std::string& name = "Round 1") {
        auto c = importContest(up, name);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile
        // in a function that returns a contest. After a failure the caller goes on with an empty
        // contest.
        EXPECT_TRUE(c) << c.error().Message;
        return c ? *c : contest{};
    }
    // The contests folder holds exactly these folders (no work folders left behind).
    std::vector<std::string> contestFolders() const {
        // With the error code overload a missing contests folder gives an empty list instead of an
        // exception, so tests can call this before anything was imported. Directory order is
        // unspecified, hence the sort.
        std::vector<std::string> v;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(h.contests(), ec)) v.push_back(e.path().filename());
        std::sort(v.begin(), v.end());
        return v;
    }
    std::string zipPath(const std::string& name) const { return h.box.path(name); }
};

// The name, import time and source differ between a contest and its copy by design, so they are
// blanked before two configurations are compared. The parameter is a copy, and the caller's
// contest stays as it was.
std::string configText(contestConfig cfg) {
    cfg.Name.clear();
    cfg.ImportedAt.clear();
    cfg.SourceDir.clear();
    return jsonText(contestConfigJSON(cfg)).value_or("");
}

}  // namespace

TEST_F(ContestArchiveFiles, ExportPacksTheContestAndNothingElse) {
    contest c = imported();
    // Some decoys are left out and some are packed. result.json and .build are skipped at the
    // contest root but kept deeper down, as data/result.json and source/.build/keep show, while
    // .zip and .part files are skipped in subfolders too.
    for (const char* f : {"result.json", ".build/al__p.exe", "old.zip", "half.part", "data/p/x.zip", "data/q/y.part",
                          "report.html", "data/result.json", "source/.build/keep"})
        h.box.write(c.Dir + "/" + f, "x");
    // The target is a regular file that is packed under its own name; the link must not appear as
    // a 3.in entry.
    fs::create_symlink(c.Dir + "/data/p/1.in", c.Dir + "/data/p/3.in");
    // An even second, because the DOS times in a zip advance in steps of two.
    struct timeval times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(utimes((c.Dir + "/data/q/a.in").c_str(), times), 0);

    // An empty target means the contest's own folder, with the contest's name plus .zip as the
    // file name.
    auto written = exportContestArchive("", c);
    ASSERT_TRUE(written) << written.error().Message;
    EXPECT_EQ(*written, c.Dir + "/Round 1.zip");
    auto entries = ziptest::readAll(*written);
    EXPECT_EQ(ziptest::names(entries),
              (std::vector<std::string>{"contest.json", "data/p/1.ans", "data/p/1.in", "data/p/2.in", "data/p/2.out",
                                        "data/p/checker.cpp", "data/q/a.ans", "data/q/a.in", "data/q/notes.txt",
                                        "data/result.json", "report.html", "source/.build/keep", "source/al/p.cpp",
                                        "source/al/q.cpp", "source/bo/draft.txt", "source/bo/p.cpp"}));
    for (const auto& e : entries) {
        // Method 8 is Deflate, expected even for files of a single byte.
        EXPECT_EQ(e.Method, 8) << e.Name;
        if (e.Name == "data/q/a.in") {
            EXPECT_EQ(e.MTime, 1700000000);
            EXPECT_EQ(e.Data, "content of data/q/a.in");
        }
    }
    // Exported again to the default place: the first archive is replaced, not packed.
    auto again = exportContestArchive("", c);
    ASSERT_TRUE(again);
    // The first archive lies in the folder being packed, so an equal count shows that it did not
    // become an entry of the second.
    EXPECT_EQ(ziptest::readAll(*again).size(), entries.size());
    EXPECT_FALSE(fs::exists(*again + ".part"));
}

TEST_F(ContestArchiveFiles, ExportTargets) {
    contest c = imported();
    // A folder at the very path that "out/taken" becomes once .zip is added. The error therefore
    // names the completed path, not the one passed in.
    h.box.mkdir("out/taken.zip");
    struct tc {
        std::string out, written, error;
    };
    // An existing .zip ending counts in any case, another ending such as .tar is kept and
    // extended, and missing parent folders are created.
    for (const tc& t : std::vector<tc>{
             {"out/plain", "out/plain.zip", ""},
             {"out/caps.ZIP", "out/caps.ZIP", ""},
             {"out/name.tar", "out/name.tar.zip", ""},
             {"out/new/deeper/x.zip", "out/new/deeper/x.zip", ""},
             {"out/taken", "", "导出路径是个目录: "},
         }) {
        SCOPED_TRACE(t.out);
        auto r = exportContestArchive(h.box.path(t.out), c);
        if (!t.error.empty()) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().Message, t.error + h.box.path("out/taken.zip"));
            continue;
        }
        ASSERT_TRUE(r) << r.error().Message;
        EXPECT_EQ(*r, h.box.path(t.written));
        EXPECT_EQ(contesttest::home::mode(*r), 0644u);
        EXPECT_FALSE(fs::exists(*r + ".part"));
    }
}

TEST_F(ContestArchiveFiles, PackageRoundTripKeepsEverySetting) {
    contest c = imported();
    // A reference into the contest, so the assignments below change c itself. It would dangle if
    // the problem list were to grow.
    contestProblem& p = c.Cfg.Problems[0];
    p.Title = "Plus <one>";
    p.TimeMS = 2500;
    // The fraction matters: a limit cut to a whole number on the way would show in the comparison.
    p.MemMB = 64.5;
    p.IOFile = true;
    p.IOIn = "p.in";
    p.IOOut = "p.out";
    p.SPJ = true;
    p.Compiler = "gcc";
    p.Statement = "# P\n\n$a+b$";
    p.Tests[0].Score = 40;
    p.Tests[1].TimeMS = 3000;
    p.Tests[1].MemMB = 32;
    // Subtasks refer to tests by id, and test "1" is in both, so shared tests have to survive the
    // trip too.
    p.Subtasks = {{"easy", 40, "any", {"1"}}, {"hard", 60, "sum", {"1", "2"}}};
    // A player without any source file, who cannot be found again by looking through source/ and
    // must come from the configuration.
    c.Cfg.Players.push_back({"late"});
    ASSERT_TRUE(save(c));
    // With a result stored before the export, the later check that the imported contest has none
    // means something.
    ASSERT_TRUE(saveContestResult(c, contestResult{"Round 1", "2024-01-01 00:00:00", {"p", "q"}, {}}));
    auto written = exportContestArchive(h.box.path("r1.zip"), c);
    ASSERT_TRUE(written) << written.error().Message;

    auto back = importContestArchive(*written, "Round 1 again");
    ASSERT_TRUE(back) << back.error().Message;
    EXPECT_EQ(back->Cfg.Name, "Round 1 again");
    EXPECT_EQ(back->Cfg.SourceDir, *written);
    EXPECT_FALSE(back->Cfg.ImportedAt.empty());
    EXPECT_EQ(configText(back->Cfg), configText(c.Cfg));
    // Loaded again from disk, since the returned object could be right while the saved
    // configuration is not.
    auto stored = loadContest(back->Dir);
    ASSERT_TRUE(stored);
    EXPECT_EQ(configText(stored->Cfg), configText(c.Cfg));
    EXPECT_EQ(h.box.read(back->Dir + "/data/p/checker.cpp"), "content of data/p/checker.cpp");
    EXPECT_EQ(h.box.read(back->Dir + "/source/bo/draft.txt"), "content of source/bo/draft.txt");
    EXPECT_FALSE(fs::exists(back->Dir + "/result.json"));
    EXPECT_FALSE(loadContestResult(*back));

    // Without a name the package's own name is taken, and that one is in use.
    auto twice = importContestArchive(*written, "");
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error().Message, "已存在同名模拟赛 Round 1（" + c.Dir + "）");
    // The refused import must not leave a folder behind either.
    EXPECT_EQ(contestFolders(), (std::vector<std::string>{"Round 1", "Round 1 again"}));
}

TEST_F(ContestArchiveFiles, ZippedUploadFolders) {
    // The contest lies one folder down, so "round1/" has to be found and stripped. readme.txt is
    // inside that root but outside data/ and source/; stray/ is outside the root altogether.
    std::vector<std::pair<std::string, std::string>> files{
        {"round1/data/p/1.in", "1"}, {"round1/data/p/1.ans", "1"}, {"round1/source/al/p.cpp", "int main(){}"},
        {"round1/readme.txt", "ignored"}, {"stray/contest.txt", "ignored"}};
    ziptest::write(zipPath("upload.ZIP"), files);
    auto c = importContestArchive(zipPath("upload.ZIP"), "");
    ASSERT_TRUE(c) << c.error().Message;
    // Without a given name or a contest.json, the name comes from the file name, less its
    // extension in whatever case.
    EXPECT_EQ(c->Cfg.Name, "upload");
    EXPECT_EQ(c->Cfg.SourceDir, zipPath("upload.ZIP"));
    EXPECT_EQ(loadContest(c->Dir)->Cfg.SourceDir, zipPath("upload.ZIP"));
    ASSERT_EQ(c->Cfg.Sources.size(), 1u);
    EXPECT_EQ(c->Cfg.Sources[0].Path, "source/al/p.cpp");
    EXPECT_FALSE(fs::exists(c->Dir + "/readme.txt"));

    // The same archive can be imported twice as long as the names differ.
    auto named = importContestArchive(zipPath("upload.ZIP"), "Named");
    ASSERT_TRUE(named) << named.error().Message;
    EXPECT_EQ(named->Cfg.Name, "Named");
    EXPECT_EQ(contestFolders(), (std::vector<std::string>{"Named", "upload"}));

    // Import messages of the upload layout pass through unchanged.
    ziptest::write(zipPath("nosource.zip"), {{"data/p/1.in", "1"}, {"data/p/1.ans", "1"}});
    auto bad = importContestArchive(zipPath("nosource.zip"), "");
    ASSERT_FALSE(bad);
    // The message contains the work folder, whose name goes on after ".unzip-", so only the start
    // is compared. The next check shows that this folder is gone again.
    EXPECT_TRUE(bad.error().Message.starts_with("上传目录里没有 source/ 文件夹: " + h.contests() + "/.unzip-"))
        << bad.error().Message;
    EXPECT_EQ(contestFolders(), (std::vector<std::string>{"Named", "upload"}));
}

TEST(ContestArchive, RootPrefix) {
    struct tc {
        std::vector<std::string> names;
        std::string prefix;
    };
    // The shortest prefix wins: "pkg/" beats "pkg/sub/" although it comes later, and "z/" beats
    // "x/y/". Backslashes count as separators and a leading "./" is dropped. "database/" is not
    // "data/", and without a candidate the prefix is empty.
    for (const tc& c : std::vector<tc>{
             {{"contest.json", "data/p/1.in"}, ""},
             {{"pkg/sub/contest.json", "pkg/contest.json", "pkg/data/p/1.in"}, "pkg/"},
             {{"b/contest.json", "a/contest.json"}, "b/"},  // equal lengths: the first
             {{"old/data/p/1.in", "data/p/1.in"}, ""},      // a root data/ wins whatever the order
             {{"x/y/data/p/1.in", "z/data/q/1.in", "z/source/a/q.cpp"}, "z/"},
             {{"./w\\data\\p\\1.in"}, "w/"},
             {{"../contest.json", "up/data/p/1.in"}, "up/"},  // rejected names propose nothing
             {{"notes/readme.txt", "database/x"}, ""},
             {{}, ""},
         }) {
        EXPECT_EQ(archiveRootPrefix(c.names), c.prefix) << testing::PrintToString(c.names);
    }
}

TEST_F(ContestArchiveFiles, EscapingEntriesFailTheImport) {
    // Parent steps at the start and in the middle, an absolute path, drive letters with and
    // without a slash, and backslashes as separators. The message has to quote the name exactly as
    // it stands in the archive.
    for (const std::string bad : {"../evil.txt", "data/../../evil.txt", "/tmp/evil.txt", "C:/evil.txt",
                                   "c:evil.txt", "notes/..\\..\\evil.txt"}) {
        SCOPED_TRACE(bad);
        // The bad entry lies outside the contest parts and comes last: it still fails the import.
        ziptest::write(zipPath("evil.zip"), {{"data/p/1.in", "1"}, {"data/p/1.ans", "1"},
                                             {"source/al/p.cpp", "x"}, {bad, "gotcha"}});
        auto c = importContestArchive(zipPath("evil.zip"), "");
        ASSERT_FALSE(c);
        EXPECT_EQ(c.error().Message, "数据包里有非法路径: " + bad);
        EXPECT_TRUE(contestFolders().empty());
    }
    // The places where a leading or nested parent step could plausibly have put the file.
    EXPECT_FALSE(fs::exists(h.box.root() + "/evil.txt"));
    EXPECT_FALSE(fs::exists(h.box.work() + "/evil.txt"));
}

TEST_F(ContestArchiveFiles, EscapingNamesInsideAPackageCreateNothing) {
    contest c = imported();
    // Serves as a check that the contest exports properly; the altered packages below are built
    // from the contest.json in its folder.
    ASSERT_TRUE(exportContestArchive(zipPath("good.zip"), c));
    std::string original = h.box.read(c.Dir + "/contest.json");
    struct tc {
        std::string from, to, bad;
    };
    // Each row replaces the first match of a piece of contest.json, so the text must match the
    // writer's spacing exactly. In the last row the doubled backslash is JSON escaping: the parsed
    // name, and the one in the message, is C:\x.in.
    for (const tc& t : std::vector<tc>{
             {R"("name": "p")", R"("name": "../p")", "../p"},
             {R"("id": "1")", R"("id": "../../1")", "../../1"},
             {R"("name": "bo")", R"("name": "..")", ".."},
             {R"("player": "bo")", R"("player": "/bo")", "/bo"},
             {R"("path": "source/bo/p.cpp")", R"("path": "source/../../bo.cpp")", "source/../../bo.cpp"},
             {R"("time_ms": 1000,)", R"("time_ms": 1000, "io_in": "C:\\x.in",)", "C:\\x.in"},
         }) {
        SCOPED_TRACE(t.bad);
        std::string text = original;
        size_t at = text.find(t.from);
        // Stops the test if the written format changes, instead of importing an unaltered package.
        ASSERT_NE(at, std::string::npos);
        text.replace(at, t.from.size(), t.to);
        // The entry names themselves are harmless, so the rejection has to come from the names
        // inside the configuration.
        ziptest::write(zipPath("bad.zip"), {{"contest.json", text}, {"data/p/1.in", "1"}, {"data/p/1.ans", "1"}});
        auto r = importContestArchive(zipPath("bad.zip"), "other");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().Message, "数据包里有非法路径: " + t.bad);
        EXPECT_EQ(contestFolders(), std::vector<std::string>{"Round 1"});
    }
}

TEST_F(ContestArchiveFiles, EntriesThatLieAboutTheirContent) {
    // Ten bytes, so a declared 4 is too few and a declared 20 too many.
    const std::string data = "0123456789";
    struct tc {
        const char* name;
        rawEntry entry;
        std::string message;  // its start
    };
    for (const tc& t : std::vector<tc>{
             {"longer than declared", {"data/p/1.in", data, 4}, "数据包内容与声明大小不符: data/p/1.in"},
             {"shorter than declared", {"data/p/1.in", data, 20}, "解压失败: "},
             {"checksum wrong", {"data/p/1.in", data, UINT64_MAX, true}, "解压失败: "},
         }) {
        SCOPED_TRACE(t.name);
        // The lying entry comes last, after valid ones, and still no folder may remain.
        writeRawZip(zipPath("lie.zip"),
                    {{"data/p/1.ans", "1"}, {"source/al/p.cpp", "x"}, t.entry});
        auto r = importContestArchive(zipPath("lie.zip"), "");
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().Message.starts_with(t.message)) << r.error().Message;
        EXPECT_TRUE(contestFolders().empty());
    }
    // The same archive with honest headers imports.
    writeRawZip(zipPath("honest.zip"), {{"data/p/1.ans", "1"}, {"source/al/p.cpp", "x"}, {"data/p/1.in", data}});
    auto ok = importContestArchive(zipPath("honest.zip"), "");
    ASSERT_TRUE(ok) << ok.error().Message;
    EXPECT_EQ(h.box.read(ok->Dir + "/data/p/1.in"), data);
}

TEST_F(ContestArchiveFiles, CompressedEntriesThatLie) {
    // A Deflate entry, as zip tools write them, with its checksum or its size changed in both headers.
    std::string data;
    // The numbers 0 to 1999, one per line, make 20 + 270 + 3600 + 5000 = 8890 bytes, so the
    // patched sizes are 4445 and 17780.
    for (int i = 0; i < 2000; i++) data += std::to_string(i) + "\n";
    ziptest::write(zipPath("deflated.zip"), {{"data/p/1.ans", "1"}, {"source/al/p.cpp", "x"}, {"data/p/1.in", data}});
    const std::string good = ziptest::slurp(zipPath("deflated.zip"));
    const std::string name = "data/p/1.in";
    // The name first appears in the local header, 30 bytes after its start, and next in the
    // central directory, 46 bytes after the start of its record. The second search begins behind
    // the first match; the signature checks below confirm the arithmetic.
    size_t local = good.find(name) - 30, central = good.find(name, local + 30 + name.size()) - 46;
    ASSERT_EQ(ziptest::le32(good, local), 0x04034b50u);
    ASSERT_EQ(ziptest::le32(good, central), 0x02014b50u);
    ASSERT_EQ(ziptest::le16(good, central + 10), 8u) << "Deflate";
    // Offsets of the CRC-32 and the uncompressed size in the local header; the central record has them 2 later.
    auto patched = [&](size_t field, uint32_t value) {
        // Works on a copy, so each case differs from the good archive in one field only.
        std::string b = good;
        // For the checksum this gives offsets 14 and 16, for the size 22 and 24. Changing both
        // headers keeps them consistent, so the lie shows only against the content.
        for (size_t at : {local + field, central + field + 2})
            for (int k = 0; k < 4; k++) b[at + k] = static_cast<char>((value >> (8 * k)) & 0xFF);
        return b;
    };
    struct tc {
        const char* name;
        std::string bytes;
    };
    for (const tc& t : std::vector<tc>{
             {"checksum wrong", patched(14, ziptest::le32(good, local + 14) ^ 1u)},
             {"shorter than its content", patched(22, static_cast<uint32_t>(data.size() / 2))},
             {"longer than its content", patched(22, static_cast<uint32_t>(data.size() * 2))},
         }) {
        SCOPED_TRACE(t.name);
        std::ofstream(zipPath("lie.zip"), std::ios::binary | std::ios::trunc) << t.bytes;
        auto r = importContestArchive(zipPath("lie.zip"), "");
        ASSERT_FALSE(r);
        // Either the unpacking or the size comparison may notice first, and both messages are
        // accepted.
        EXPECT_TRUE(r.error().Message.starts_with("解压失败: ") ||
                    r.error().Message == "数据包内容与声明大小不符: data/p/1.in")
            << r.error().Message;
        EXPECT_TRUE(contestFolders().empty());
    }
    auto ok = importContestArchive(zipPath("deflated.zip"), "");
    ASSERT_TRUE(ok) << ok.error().Message;
    EXPECT_EQ(h.box.read(ok->Dir + "/data/p/1.in"), data);
}

TEST_F(ContestArchiveFiles, LinksAreNeverMadeAndFoldersAreKept) {
    // The entry with mode 0120777 is a symbolic link, and its data is the target. The two entries
    // with mode 040755 are folders, one of them with nothing in it.
    writeRawZip(zipPath("links.zip"), {{"data/", "", UINT64_MAX, false, 040755},
                                       {"data/p/1.in", "1"},
                                       {"data/p/1.ans", "1"},
                                       {"data/p/2.in", "/etc/passwd", UINT64_MAX, false, 0120777},
                                       {"data/p/2.ans", "x"},
                                       {"data/p/empty", "", UINT64_MAX, false, 040755},
                                       {"source/al/p.cpp", "x"}});
    auto c = importContestArchive(zipPath("links.zip"), "");
    ASSERT_TRUE(c) << c.error().Message;
    ASSERT_EQ(c->Cfg.Problems.size(), 1u);
    // Test 2 still has its answer file, but without an input it is no test.
    ASSERT_EQ(c->Cfg.Problems[0].Tests.size(), 1u);  // the link entry made no input
    // symlink_status looks at the link itself; a plain exists would follow it and miss a link
    // whose target is absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(c->Dir + "/data/p/2.in")));
    EXPECT_TRUE(fs::is_directory(c->Dir + "/data/p/empty"));
}

TEST_F(ContestArchiveFiles, TooLargeInAll) {
    // The entry holds one byte and claims 9 GiB, so the refusal has to rest on the declared size.
    writeRawZip(zipPath("big.zip"), {{"data/p/1.ans", "1"}, {"data/p/1.in", "1", uint64_t{9} << 30}});
    auto r = importContestArchive(zipPath("big.zip"), "");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message, "数据包过大（解压后超过 8 GB）");
    EXPECT_TRUE(contestFolders().empty());
}

TEST_F(ContestArchiveFiles, TooManyFiles) {
    // Folders and entries outside the contest parts do not count; the 200,001st file does.
    std::vector<rawEntry> entries{{"data/", "", UINT64_MAX, false, 040755}, {"elsewhere/x", "x"}};
    // The files are empty, which keeps the size limit out of play. With the two entries above
    // there are 200003, so the writer uses the zip64 end record.
    for (int i = 0; i < 200001; i++) entries.push_back({"data/p/" + std::to_string(i) + ".in", ""});
    writeRawZip(zipPath("many.zip"), entries);
    auto r = importContestArchive(zipPath("many.zip"), "");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message, "数据包条目过多，已中止导入");
    EXPECT_TRUE(contestFolders().empty());
}

TEST_F(ContestArchiveFiles, ImportFailures) {
    h.box.mkdir("folder.zip");
    // It has a contest.json and a source, so the missing data/ is what gets reported.
    ziptest::write(zipPath("nodata.zip"), {{"contest.json", "{\"name\": \"x\"}"}, {"source/al/p.cpp", "x"}});
    ziptest::write(zipPath("damaged.zip"), {{"contest.json", "[1, 2"}, {"data/p/1.in", "1"}});
    h.box.write("notazip.zip", "hello");
    struct tc {
        // Only the start is compared, because some messages go on with details of the failure.
        std::string file, prefix;
    };
    for (const tc& t : std::vector<tc>{
             {"missing.zip", "打不开数据包: "},
             {"folder.zip", zipPath("folder.zip") + " 不是 zip 文件"},
             {"notazip.zip", "打不开数据包: "},
             {"nodata.zip", "数据包里没有 data/ 文件夹"},
             {"damaged.zip", "数据包里的比赛配置损坏: "},
         }) {
        auto r = importContestArchive(zipPath(t.file), "");
        ASSERT_FALSE(r) << t.file;
        EXPECT_TRUE(r.error().Message.starts_with(t.prefix)) << t.file << ": " << r.error().Message;
        EXPECT_TRUE(contestFolders().empty()) << t.file;
    }
    // Switched on after the table, whose expected messages are the Chinese ones.
    h.english(true);
    auto r = importContestArchive(zipPath("nodata.zip"), "");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message, "The archive has no data/ folder");
}
