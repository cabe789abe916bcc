// Project folders from elsewhere: metadata linked out of the project is never written through, special
// files in place of settings, indexes, samples or sources never hang a command, and folder names the
// registry cannot hold are refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "base/text.hpp"

#include "support/programs.hpp"
#include "support/run_mrw.hpp"
#include "support/zip_files.hpp"

namespace fs = std::filesystem;
using namespace mrwtest;

namespace {

const char* const sumSource = "#include <cstdio>\nint main() { int a, b; if (scanf(\"%d %d\", &a, &b) == 2) printf(\"%d\\n\", a + b); }\n";

// A judged project "p" with one sample.
void makeProject(const sandbox& s) {
    s.mkdir("p");
    ASSERT_EQ(s.run({"init"}, {.cwd = "p"}).code, 0);
    s.write("p/p.cpp", sumSource);
    s.write("p/1.in", "1 2\n");
    s.write("p/1.out", "3\n");
    ASSERT_EQ(s.run({"refresh"}, {.cwd = "p"}).code, 0);
}

// A bound on each run: a command that hangs fails the test instead of hanging it.
const runOptions inProject = {.cwd = "p", .timeoutMs = 60000};

}  // namespace

TEST(HostileProject, LinkedMetadataIsNeverWrittenThrough) {
    const std::string dotfile = "alias ll='ls -l'\nexport EDITOR=vi\nHost example\n";
    struct tc {
        const char* name;
        std::string link;    // made a link to "outside" (a file, or a folder holding the project's metadata)
        bool folder;
        std::vector<std::string> args;
        int code;
    };
    const std::vector<tc> cases = {
        {".mrw to a folder, a setter", "p/.mrw", true, {"config", "time", "2"}, 1},
        {".mrw to a folder, judge", "p/.mrw", true, {"judge"}, 0},
        {"config to a file", "p/.mrw/config", false, {"config", "time", "2"}, 1},
        {"sample index to a file", "p/.mrw/samples", false, {"refresh"}, 1},
        {"history to a file", "p/.mrw/history.json", false, {"judge"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sandbox s;
        makeProject(s);
        std::string outside = s.path("outside");
        if (c.folder) {
            fs::rename(s.path(c.link), outside);
            s.write("outside/config", s.read("outside/config") + "Host example\n");
        } else {
            s.write("outside", dotfile);
            fs::remove(s.path(c.link));
        }
        fs::create_symlink(outside, s.path(c.link));
        std::map<std::string, std::string> before;
        for (const auto& e : fs::recursive_directory_iterator(outside.substr(0, outside.rfind('/'))))
            if (e.path().string().starts_with(outside) && !fs::is_directory(e.path()))
                before[e.path().string()] = s.read(e.path().string());
        if (!c.folder) before[outside] = dotfile;

        auto r = s.run(c.args, inProject);
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        EXPECT_NE(r.err.find(s.path(c.link) + " 是符号链接：项目里的文件不会通过链接写入"), std::string::npos) << r.err;
        std::map<std::string, std::string> after;
        for (const auto& e : fs::recursive_directory_iterator(outside.substr(0, outside.rfind('/'))))
            if (e.path().string().starts_with(outside) && !fs::is_directory(e.path()))
                after[e.path().string()] = s.read(e.path().string());
        if (!c.folder) after[outside] = s.read(outside);
        EXPECT_EQ(after, before) << "nothing outside the project changed, no file was added there";
        EXPECT_TRUE(fs::is_symlink(s.path(c.link)));
    }
}

TEST(HostileProject, SpecialFilesNeverHangACommand) {
    struct tc {
        const char* name;
        std::string path;  // replaced by a FIFO, or by a link to /dev/zero
        bool zero;
        std::vector<std::string> args;
        int code;
        std::string out;  // a piece of standard output or error
    };
    const std::vector<tc> cases = {
        {"config FIFO, status", "p/.mrw/config", false, {"status"}, 0, "p  "},
        {"config FIFO, setter", "p/.mrw/config", false, {"config", "time", "2"}, 1, "not a regular file"},
        {"index of zeros", "p/.mrw/samples", true, {"samples"}, 0, ""},
        {"input FIFO", "p/1.in", false, {"judge"}, 1, "缺失"},
        {"answer FIFO", "p/1.out", false, {"judge"}, 1, "缺失"},
        {"solution FIFO", "p/p.cpp", false, {"judge"}, 1, "not a regular file"},
        {"history of zeros", "p/.mrw/history.json", true, {"history"}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sandbox s;
        makeProject(s);
        fs::remove(s.path(c.path));
        if (c.zero) fs::create_symlink("/dev/zero", s.path(c.path));
        else ASSERT_EQ(mkfifo(s.path(c.path).c_str(), 0644), 0);
        auto r = s.run(c.args, inProject);
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        EXPECT_NE((r.out + r.err).find(c.out), std::string::npos) << r.out << r.err;
    }
}

// A compile that never ends or grows without bound is cut off at its limit (lowered here through the
// environment) and is a compile error that says which limit it passed.
TEST(HostileProject, CompilesPastTheirLimitsAreCompileErrors) {
    struct tc {
        const char* name;
        std::map<std::string, std::string> files;  // written into the project
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string said;
    };
    const std::vector<tc> cases = {
        {"judge, endless", {{"p.cpp", selfIncludeSrc}}, {"judge"}, {{"MRW_COMPILE_TIME_LIMIT", "1"}},
         "编译超过时间限制（1s），已终止\n"},
        {"run, endless", {{"p.cpp", selfIncludeSrc}}, {"run"}, {{"MRW_COMPILE_TIME_LIMIT", "1.5"}},
         "编译超过时间限制（1.5s），已终止\n"},
        {"stress, endless generator", {{"gen.cpp", selfIncludeSrc}, {"brute.cpp", sumSource}}, {"stress", "1"},
         {{"MRW_COMPILE_TIME_LIMIT", "1"}}, "编译超过时间限制（1s），已终止\n"},
        {"judge, boundless", {{"p.cpp", macroBombSrc()}}, {"judge"}, {{"MRW_COMPILE_MEMORY_LIMIT", "400"}},
         "编译超过内存限制（400MB），已终止\n"},
        // An ordinary error names no limit, even where the quoted source says what a compiler says.
        {"judge, ordinary error", {{"p.cpp", "int main() { out of memory allocating; }\n"}}, {"judge"}, {},
         "was not declared"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sandbox s;
        makeProject(s);
        for (const auto& [name, text] : c.files) s.write("p/" + name, text);
        auto r = s.run(c.args, {.cwd = "p", .env = c.env, .timeoutMs = 60000});
        EXPECT_EQ(r.code, 1) << r.out;
        std::string all = r.out + r.err;
        EXPECT_NE(all.find(c.said), std::string::npos) << all.substr(all.size() - std::min<size_t>(all.size(), 300));
        if (c.args[0] != "stress") EXPECT_TRUE(r.err.starts_with("[CE] 编译失败\n")) << r.err.substr(0, 300);
        if (!c.said.starts_with("编译超过")) EXPECT_EQ(all.find("编译超过"), std::string::npos) << all;
    }
    // In English as well.
    sandbox s;
    makeProject(s);
    s.write(s.profile() + "/config", "gui_lang=en\n");
    s.write("p/p.cpp", selfIncludeSrc);
    auto r = s.run({"judge"}, {.cwd = "p", .env = {{"MRW_COMPILE_TIME_LIMIT", "1"}}, .timeoutMs = 60000});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("The compile went past its time limit (1s) and was ended\n"), std::string::npos);
}

TEST(HostileProject, RegisteredProjectOfFifosNeverHangsTheLibrary) {
    sandbox s;
    makeProject(s);
    for (const char* f : {"p/.mrw/config", "p/.mrw/samples"}) {
        fs::remove(s.path(f));
        ASSERT_EQ(mkfifo(s.path(f).c_str(), 0644), 0);
    }
    s.write(s.profile() + "/token.key", "");
    fs::remove(s.profile() + "/token.key");
    ASSERT_EQ(mkfifo((s.profile() + "/token.key").c_str(), 0600), 0);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"ls"}, {"se", "p"}, {"config"}}) {
        auto r = s.run(args, {.timeoutMs = 60000});
        EXPECT_EQ(r.code, 0) << args[0] << r.err;
        EXPECT_NE(r.out.find(args[0] == "config" ? "editor=" : "p"), std::string::npos) << r.out;
    }
    // A FIFO is no key: it is moved aside and a key made, so the token can still be set.
    auto r = s.run({"config", "remote_token", "secret"}, {.timeoutMs = 60000});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("token.key 无法使用（不是普通文件）"), std::string::npos) << r.err;
}

TEST(HostileProject, FolderNamesTheRegistryCannotHoldAreRefused) {
    for (const std::string& name : {std::string("two\nlines"), std::string("blank "), std::string("tab\t")}) {
        SCOPED_TRACE(name);
        sandbox s;
        s.mkdir(name);
        auto r = s.run({"init"}, {.cwd = name});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.starts_with("项目目录的路径不能含换行，也不能以空白结尾: ")) << r.err;
        EXPECT_FALSE(s.exists(s.profile() + "/registry"));
        EXPECT_FALSE(s.exists(name + "/.mrw"));
    }
}

TEST(HostileProject, ImportedValuesTheSetterRefusesAreRefused) {
    sandbox s;
    s.write(s.profile() + "/config", "editor=mine\n");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"cr.zip", "editor=vi\rm -rf\n"},
        {"nul.zip", std::string("remote=http://a.example\0b\n", 26)},
    };
    for (const auto& [zip, config] : cases) {
        ziptest::write(s.path(zip), {{"config", config}});
        auto r = s.run({"config", "import", zip, "-f"});
        EXPECT_EQ(r.code, 1) << zip;
        EXPECT_TRUE(r.err.starts_with("配置值不能包含")) << r.err;
    }
    EXPECT_EQ(s.read(s.profile() + "/config"), "editor=mine\n");
}

// A large registry in an archive is one update of the registry file, not one per line (each of which
// read and rewrote the whole file): counted by the renames strace sees.
TEST(HostileProject, ImportOfALargeRegistryWritesItOnce) {
    if (tracer().empty()) GTEST_SKIP() << "strace cannot trace here";
    sandbox s;
    std::string registry;
    for (int i = 0; i < 3000; i++) registry += "/projects/p" + std::to_string(i) + "\n";
    ziptest::write(s.path("big.zip"), {{"registry", registry}});
    std::string trace = s.path("trace");
    auto r = runTraced(s, {"-e", "trace=rename,renameat,renameat2"}, trace, {"config", "import", "big.zip", "-r"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(s.read(s.profile() + "/registry"), registry);
    std::string calls = s.read(trace);
    size_t renames = 0;
    for (size_t at = 0; (at = calls.find("/.mrwprofile/registry\"", at)) != std::string::npos; at++) renames++;
    EXPECT_EQ(renames, 1u);
}

// An unusable token key has a way out: setting the token again replaces the key, after saying that
// tokens sealed with it cannot be read; a key others may read is reported and made private again.
TEST(HostileProject, UnusableTokenKeyIsReplacedWhenATokenIsSet) {
    struct tc {
        const char* name;
        std::function<void(const std::string& key)> make;
        std::string why;
    };
    const std::vector<tc> cases = {
        {"empty", [](const std::string& key) { std::ofstream(key).flush(); }, "长度为 0 字节，密钥应为 32 字节"},
        {"short", [](const std::string& key) { std::ofstream(key) << "12345"; }, "长度为 5 字节，密钥应为 32 字节"},
        {"folder",
         [](const std::string& key) {
             fs::create_directories(key);
             std::ofstream(key + "/mine") << "kept";
         },
         "is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sandbox s;
        std::string key = s.profile() + "/token.key";
        ASSERT_EQ(s.run({"config", "remote", "add", "r", "http://r.example"}).code, 0);
        c.make(key);
        auto r = s.run({"config", "remote", "token", "r", "secret"});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, key + " 无法使用（" + c.why + "），已移到 " + key +
                             ".unusable；用它加密的令牌都无法再读取，请重新设置\n");
        EXPECT_EQ(s.run({"config", "remote", "ls"}).out, "r  http://r.example  有令牌\n");
        struct stat st;
        ASSERT_EQ(stat(key.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_size, 32);
        EXPECT_TRUE(s.exists(key + ".unusable"));
        if (std::string(c.name) == "folder") {
            EXPECT_EQ(s.read(key + ".unusable/mine"), "kept");
        }
    }

    sandbox s;
    ASSERT_EQ(s.run({"config", "remote", "add", "r", "http://r.example"}).code, 0);
    ASSERT_EQ(s.run({"config", "remote", "token", "r", "secret"}).code, 0);
    std::string key = s.profile() + "/token.key";
    ASSERT_EQ(chmod(key.c_str(), 0644), 0);
    auto r = s.run({"config", "remote", "ls"});
    EXPECT_EQ(r.err, key + " 可被其他用户读取，已改回仅本人可读（0600）\n");
    EXPECT_EQ(r.out, "r  http://r.example  有令牌\n");
    struct stat st;
    ASSERT_EQ(stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(s.run({"config", "remote", "ls"}).err, "");  // said once
}

// A store that exists but cannot be read is never replaced by an update that could not see it.
TEST(HostileProject, UnreadableStoresAreNeverReplaced) {
    struct tc {
        const char* name;
        std::string store;
        std::vector<std::string> args;
    };
    const std::vector<tc> cases = {
        {"registry", ".mrwprofile/registry", {"init"}},
        {"sample index", "p/.mrw/samples", {"refresh"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sandbox s;
        makeProject(s);
        std::string store = c.store.starts_with(".mrwprofile") ? s.home() + "/" + c.store : s.path(c.store);
        fs::remove(store);
        ASSERT_EQ(mkfifo(store.c_str(), 0644), 0);
        auto r = s.run(c.args, inProject);
        EXPECT_EQ(r.code, 1) << r.out;
        EXPECT_NE(r.err.find("读取 " + store + " 失败: "), std::string::npos) << r.err;
        struct stat st;
        ASSERT_EQ(lstat(store.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
}

TEST(HostileProject, RefreshNamesTheSpecialFilesItSkips) {
    sandbox s;
    makeProject(s);
    s.write("p/2.in", "2\n");
    ASSERT_EQ(mkfifo(s.path("p/2.ans").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", s.path("p/3.in"));
    s.write("p/3.out", "3\n");
    auto r = s.run({"refresh"}, inProject);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("! 2.ans 不是普通文件，已跳过\n! 3.in 不是普通文件，已跳过\n! 2.in 缺少 .out 或 .ans\n! 3.out 缺少 .in\n"),
              std::string::npos)
        << r.out;
}
