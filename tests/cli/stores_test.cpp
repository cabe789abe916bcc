// The stores under concurrent writers: processes that change the global settings, the registry, a
// project's settings, its sample index and its history at once lose none of each other's changes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "base/files.hpp"
#include "base/settings.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "judging/history.hpp"
#include "judging/remote.hpp"
#include "projects/project.hpp"
#include "projects/sample.hpp"
#include "support/run_mrw.hpp"
#include "support/test_judge.hpp"

using namespace mrwtest;

namespace {

// Runs job(0) .. job(n - 1) at once, each in a thread of its own that starts mrw processes.
void atOnce(int n, const std::function<void(int)>& job) {
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < n; i++)
        threads.emplace_back([&, i] {
            ready++;
            while (ready.load() < n) std::this_thread::yield();
            job(i);
        });
    for (auto& t : threads) t.join();
}

// Runs child(i) in n forked processes released together; true when every child exited with 0.
bool forkedAtOnce(int n, const std::function<bool(int)>& child) {
    int gate[2];
    if (pipe(gate) != 0) return false;
    std::vector<pid_t> pids;
    for (int i = 0; i < n; i++) {
        pid_t pid = fork();
        if (pid == 0) {
            close(gate[1]);
            char c;
            (void)!read(gate[0], &c, 1);  // returns at end of file, when the parent closes the gate
            _exit(child(i) ? 0 : 1);
        }
        pids.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);
    bool ok = true;
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return ok;
}

// Files may grow to limit bytes while it lasts: a write beyond fails as on a full disk.
struct fileSizeLimit {
    struct rlimit was {};
    explicit fileSizeLimit(rlim_t limit) {
        signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &was);
        struct rlimit small = was;
        small.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~fileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &was);
        signal(SIGXFSZ, SIG_DFL);
    }
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    for (auto& l : mrw::splitString(text, '\n'))
        if (!l.empty()) out.push_back(l);
    return out;
}

}  // namespace

TEST(Stores, ConcurrentGlobalSettersLoseNothing) {
    sandbox s;
    const int writers = 4, rounds = 40;
    std::atomic<int> failed{0};
    atOnce(writers, [&](int w) {
        for (int i = 0; i < rounds; i++) {
            std::string name = "r" + std::to_string(w) + "_" + std::to_string(i);
            if (s.run({"config", "remote", "add", name, "http://" + name + ".example"}).code != 0) failed++;
        }
    });
    EXPECT_EQ(failed.load(), 0);
    auto t = mrw::parseIni(s.read(s.profile() + "/config"));
    int kept = 0;
    for (const auto& [k, v] : t) kept += k.starts_with("remote.");
    EXPECT_EQ(kept, writers * rounds);
}

TEST(Stores, ConcurrentGroupsAndInitsLoseNothing) {
    sandbox s;
    const int n = 40;
    atOnce(n, [&](int i) {
        EXPECT_EQ(s.run({"groups", "add", "g" + std::to_string(i)}).code, 0);
    });
    EXPECT_EQ(lines(s.run({"groups"}).out).size(), static_cast<size_t>(n));

    for (int i = 0; i < n; i++) s.mkdir("p" + std::to_string(i));
    atOnce(n, [&](int i) { EXPECT_EQ(s.run({"init"}, {.cwd = "p" + std::to_string(i)}).code, 0); });
    auto registered = lines(s.read(s.profile() + "/registry"));
    EXPECT_EQ(std::set<std::string>(registered.begin(), registered.end()).size(), static_cast<size_t>(n));
    EXPECT_EQ(registered.size(), static_cast<size_t>(n));
}

TEST(Stores, ConcurrentProjectSettersLoseNothing) {
    sandbox s;
    s.mkdir("p");
    ASSERT_EQ(s.run({"init"}, {.cwd = "p"}).code, 0);
    const std::vector<std::pair<std::string, std::string>> sets = {
        {"name", "Named"},   {"time", "2.5"},       {"memory", "300"},       {"version", "c++20"},
        {"compiler", "gcc"}, {"o2", "off"},         {"threads", "3"},        {"io", "file"},
        {"io_in", "a.in"},   {"io_out", "a.out"},   {"cflags", "-DLOCAL"},   {"spj", "on"},
        {"group", "G"},      {"remote_base", "http://oj.example"},           {"remote_id", "P1"},
    };
    const std::map<std::string, std::string> stored = {
        {"name", "Named"},   {"time_limit", "2.5"}, {"memory_limit", "300"}, {"version", "c++20"},
        {"compiler", "gcc"}, {"o2", "0"},           {"threads", "3"},        {"io_mode", "file"},
        {"io_in", "a.in"},   {"io_out", "a.out"},   {"cflags", "-DLOCAL"},   {"spj", "1"},
        {"group", "G"},      {"remote_base", "http://oj.example"},           {"remote_id", "P1"},
    };
    atOnce(static_cast<int>(sets.size()), [&](int i) {
        EXPECT_EQ(s.run({"config", sets[i].first, sets[i].second}, {.cwd = "p"}).code, 0);
    });
    auto t = mrw::parseIni(s.read("p/.mrw/config"));
    for (const auto& [k, v] : stored) EXPECT_EQ(t[k], v) << k;
}

// The sample index and the history are written by the window's engines: forked processes call them.
TEST(Stores, ConcurrentSampleAndHistoryWritersLoseNothing) {
    sandbox s;
    s.mkdir("p");
    ASSERT_EQ(s.run({"init"}, {.cwd = "p"}).code, 0);
    mrw::project p{"p", s.path("p")};
    const int n = 30;
    EXPECT_TRUE(forkedAtOnce(n, [&](int i) {
        return mrw::writeSample(p, "s" + std::to_string(i), "in\n", "out\n").has_value();
    }));
    EXPECT_EQ(mrw::readIndex(p).size(), static_cast<size_t>(n));

    EXPECT_TRUE(forkedAtOnce(n, [&](int i) {
        mrw::judgeReport report;
        report.Points.push_back({});
        report.Points.back().ID = std::to_string(i);
        report.Points.back().Verdict = "AC";
        // Half of them add their run with a draft made before, while the others write.
        if (i % 2 == 0) return mrw::appendHistory(p, report).has_value();
        mrw::historyDraft draft(p);
        return mrw::appendHistory(p, report, &draft).has_value();
    }));
    EXPECT_EQ(mrw::readHistory(p, 0).size(), static_cast<size_t>(n));
}

// A store that cannot be written fails the command with its error, exit code 1.
TEST(Stores, FailedWritesAreReported) {
    struct tc {
        const char* name;
        std::function<void(const sandbox&)> setup;  // makes the write fail: a folder where a file is expected
        std::vector<std::string> args;
        std::string cwd, err;
    };
    const std::vector<tc> cases = {
        {"registry", [](const sandbox& s) { s.mkdir(s.profile() + "/registry/x"); }, {"init"}, "p", "/.mrwprofile/registry 失败: "},
        {"sample index",
         [](const sandbox& s) {
             ASSERT_EQ(s.run({"init"}, {.cwd = "p"}).code, 0);
             s.write("p/1.in", "1\n");
             s.write("p/1.out", "1\n");
             s.mkdir("p/.mrw/samples/x");
         },
         {"refresh"}, "p", "/p/.mrw/samples 失败: "},
        {"sample index at init",
         [](const sandbox& s) {
             s.write("p/1.in", "1\n");
             s.write("p/1.out", "1\n");
             s.mkdir("p/.mrw/samples/x");
         },
         {"init"}, "p", "/p/.mrw/samples 失败: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sandbox s;
        s.mkdir(c.cwd);
        c.setup(s);
        auto r = s.run(c.args, {.cwd = c.cwd});
        EXPECT_EQ(r.code, 1) << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

TEST(Stores, FailedCounterexampleWriteIsReported) {
    sandbox s;
    s.write("t/gen.cpp", "#include <cstdio>\nint main() { puts(\"1\"); }\n");
    s.write("t/brute.cpp", "#include <cstdio>\nint main() { puts(\"1\"); }\n");
    s.write("t/t.cpp", "#include <cstdio>\nint main() { puts(\"2\"); }\n");
    ASSERT_EQ(s.run({"init"}, {.cwd = "t"}).code, 0);
    s.mkdir("t/.stress/1.in");  // a folder where the counterexample's input goes
    auto r = s.run({"stress", "3"}, {.cwd = "t"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("无法写入 " + s.path("t/.stress/1.in") + ": "), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.out.find("已保存"), std::string::npos) << r.out;
}

// Samples replace their files whole: one that cannot be written leaves the old text, not half the new.
TEST(Stores, SamplesAreReplacedWhole) {
    sandbox s;
    s.mkdir("p");
    ASSERT_EQ(s.run({"init"}, {.cwd = "p"}).code, 0);
    mrw::project p{"p", s.path("p")};
    ASSERT_TRUE(mrw::writeSample(p, "1", "old input\n", "old answer\n"));
    std::string big(1 << 20, 'x');
    {
        fileSizeLimit limit(64 * 1024);
        auto st = mrw::writeSample(p, "1", big, big);
        ASSERT_FALSE(st);
        EXPECT_NE(st.error().Message.find(s.path("p/1.in")), std::string::npos) << st.error().Message;
    }
    EXPECT_EQ(s.read("p/1.in"), "old input\n");
    EXPECT_EQ(s.read("p/1.out"), "old answer\n");
    for (const auto& e : std::filesystem::directory_iterator(s.path("p")))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// The cloned statement and samples: a write that fails is the clone's error.
TEST(Stores, FailedCloneWritesAreReported) {
    sandbox s;
    mrw::setBaseDir(s.profile());
    testJudge judge;
    std::string big(256 * 1024, '1');
    judge.answer([&](const seenRequest&, httplib::Response& res) {
        answerJSON(res, R"({"id": "P1", "title": "t", "samples": [{"input": ")" + big + R"(", "output": "1"}]})");
    });
    mrw::Result<mrw::cloneResult> r = mrw::fail("not run");
    {
        fileSizeLimit limit(64 * 1024);
        r = mrw::cloneProblem(s.work(), judge.base(), "P1");
    }
    mrw::setBaseDir("");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().Message.find("/1.in"), std::string::npos) << r.error().Message;
}

// A replaced store reaches the disk before its rename, and the rename with its folder: traced with
// strace, every rename of a temporary file over a store follows a sync of that file and precedes a sync
// of the folder.
TEST(Stores, ReplacementsAreSyncedAroundTheRename) {
    if (tracer().empty()) GTEST_SKIP() << "strace cannot trace here";
    sandbox s;
    s.mkdir("p");
    std::string trace = s.path("trace");
    const std::vector<std::vector<std::string>> commands = {{"init"}, {"config", "editor", "vim"}, {"config", "time", "2"}};
    for (const auto& args : commands) {
        auto r = runTraced(s, {"-y", "-e", "trace=fsync,rename,renameat,renameat2"}, trace, args, {.cwd = "p"});
        ASSERT_EQ(r.code, 0) << r.err;
        auto calls = lines(s.read(trace));
        int renames = 0;
        for (size_t i = 0; i < calls.size(); i++) {
            size_t at = calls[i].find("rename(\"");
            if (at == std::string::npos) continue;
            renames++;
            std::string from = calls[i].substr(at + 8, calls[i].find('"', at + 8) - at - 8);
            size_t to0 = calls[i].find(", \"", at) + 3;
            std::string to = calls[i].substr(to0, calls[i].find('"', to0) - to0);
            bool fileSynced = false, folderSynced = false;
            for (size_t j = 0; j < i; j++) fileSynced |= calls[j].find("fsync(") != std::string::npos &&
                                                         calls[j].find("<" + from + ">") != std::string::npos;
            for (size_t j = i + 1; j < calls.size(); j++)
                folderSynced |= calls[j].find("fsync(") != std::string::npos &&
                                calls[j].find("<" + mrw::dirName(to) + ">") != std::string::npos;
            EXPECT_TRUE(fileSynced) << calls[i];
            EXPECT_TRUE(folderSynced) << calls[i];
        }
        EXPECT_GT(renames, 0) << args[0];
    }
}

// A writer killed before its rename leaves its temporary beside the store. The next write of that store
// removes the temporaries whose writer no longer runs; one named for a running process stays, and so do
// other stores' temporaries and names of another form.
TEST(Stores, TemporariesOfEndedWritersGoWithTheNextWrite) {
    sandbox s;
    s.mkdir("p");
    ASSERT_EQ(s.run({"init"}, {.cwd = "p"}).code, 0);
    s.write("p/1.in", "1 2\n");
    s.write("p/1.out", "3\n");
    s.write("up/data/sum/1.in", "1\n");
    s.write("up/data/sum/1.ans", "1\n");
    s.write("up/source/a/sum.cpp", "int main() {}\n");
    ASSERT_EQ(s.run({"contest", "add", "up"}).code, 0);
    // No process ever has the id pid_max: ids stay below it.
    std::string gone = mrw::trimSpace(s.read("/proc/sys/kernel/pid_max")), running = std::to_string(getpid());
    struct tc {
        const char* name;
        std::string store;
        std::vector<std::string> args;
        std::string cwd;
    };
    const std::vector<tc> cases = {
        {"global settings", s.profile() + "/config", {"config", "editor", "vim"}, ""},
        {"project settings", s.path("p/.mrw/config"), {"config", "time", "2"}, "p"},
        {"sample index", s.path("p/.mrw/samples"), {"refresh"}, "p"},
        {"contest result", s.profile() + "/contests/up/result.json", {"contest", "judge", "up"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string prefix = mrw::dirName(c.store) + "/." + mrw::baseName(c.store) + ".tmp-";
        std::string stale = prefix + gone + "-0", live = prefix + running + "-3", odd = prefix + gone;
        std::string other = mrw::dirName(c.store) + "/.other.tmp-" + gone + "-0";
        for (const auto& f : {stale, live, odd, other}) s.write(f, "half");
        auto r = s.run(c.args, {.cwd = c.cwd});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_FALSE(s.exists(stale));
        EXPECT_TRUE(s.exists(live));
        EXPECT_TRUE(s.exists(odd));
        EXPECT_TRUE(s.exists(other));
    }
}
