// The sandbox of other people's programs, tried with a real program that probes what it can reach.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

#include "base/text.hpp"
#include "judging/measure.hpp"
#include "platform/process.hpp"
#include "support/programs.hpp"
#include "support/run_mrw.hpp"

using namespace mrw;

namespace {

// Reads commands, one a line, and answers each on a line of its own: "r PATH" and "w PATH" (can it read,
// can it write), "ls PATH" (the entries, sorted), "tcp PORT" (a connection to 127.0.0.1), "unix NAME" (to
// an abstract socket), "who" (its uid).
const char* probeSrc = R"(#include <algorithm>
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>
int main() {
    std::string cmd, arg;
    while (std::cin >> cmd >> arg) {
        std::string answer;
        if (cmd == "r") {
            int fd = open(arg.c_str(), O_RDONLY);
            char c;
            answer = fd >= 0 && read(fd, &c, 1) >= 0 ? "yes" : "no";
        } else if (cmd == "w") {
            int fd = open(arg.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            answer = fd >= 0 && write(fd, "x", 1) == 1 ? "yes" : "no";
        } else if (cmd == "ls") {
            std::vector<std::string> names;
            if (DIR* d = opendir(arg.c_str())) {
                while (dirent* e = readdir(d))
                    if (e->d_name[0] != '.') names.push_back(e->d_name);
                closedir(d);
            }
            std::sort(names.begin(), names.end());
            for (auto& n : names) answer += n + ",";
        } else if (cmd == "tcp") {
            int s = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons((unsigned short)std::stoi(arg));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            answer = s >= 0 && connect(s, (sockaddr*)&a, sizeof a) == 0 ? "yes" : "no";
        } else if (cmd == "unix") {
            int s = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            arg.copy(a.sun_path + 1, sizeof a.sun_path - 2);
            socklen_t len = (socklen_t)(offsetof(sockaddr_un, sun_path) + 1 + arg.size());
            answer = s >= 0 && connect(s, (sockaddr*)&a, len) == 0 ? "yes" : "no";
        } else if (cmd == "who") {
            answer = std::to_string(getuid());
        }
        std::cout << cmd << " " << arg << ": " << answer << "\n";
    }
}
)";

std::string answerOf(const std::string& out, const std::string& question) {
    for (const auto& line : splitString(out, '\n'))
        if (startsWith(line, question + ": ")) return line.substr(question.size() + 2);
    return "(no answer)";
}

}  // namespace

TEST(Sandbox, ProgramsSeeOnlyTheLibrariesAndTheirFolder) {
    mrwtest::sandbox box;
    box.write("secret.txt", "answers");
    box.write(box.home() + "/.profile", "home");
    std::string folder = box.path("run");
    box.mkdir("run");
    auto made = platform::sandbox::open(folder);
    ASSERT_TRUE(made) << made.error().Message;
    platform::sandbox& sb = **made;
    EXPECT_EQ(sb.folder(), std::filesystem::canonical(folder).string());

    // A listening TCP socket and an abstract unix socket outside.
    int tcp = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(tcp, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(tcp, 4), 0);
    socklen_t alen = sizeof a;
    getsockname(tcp, reinterpret_cast<sockaddr*>(&a), &alen);
    std::string port = std::to_string(ntohs(a.sin_port));
    std::string abstractName = "mrw-sandbox-test-" + std::to_string(getpid());
    int ux = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un u{};
    u.sun_family = AF_UNIX;
    abstractName.copy(u.sun_path + 1, sizeof u.sun_path - 2);
    ASSERT_EQ(bind(ux, reinterpret_cast<sockaddr*>(&u),
                   static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + abstractName.size())),
              0);
    ASSERT_EQ(listen(ux, 4), 0);

    struct tc {
        std::string question, outside, inside;  // the answer without and with the sandbox; "" not asked
    };
    std::string libc = "/usr/lib/x86_64-linux-gnu/libc.so.6";
    // Writes outside the folder only ever create new files, so a fault here harms nothing.
    std::string stray = "/usr/lib/mrw-probe-" + std::to_string(getpid());
    const std::vector<tc> cases{
        {"r " + box.path("secret.txt"), "yes", "no"},
        {"r " + box.home() + "/.profile", "yes", "no"},
        {"r /etc/passwd", "yes", "no"},
        {"r /proc/self/status", "yes", "no"},
        {"w " + box.path("written.txt"), "yes", "no"},
        {"r " + libc, "yes", "yes"},
        {"w " + stray, "", "no"},
        {"w " + folder + "/mine.txt", "yes", "yes"},
        {"w /dev/null", "yes", "yes"},
        {"ls /", "", "?"},
        {"ls /etc", "", "ld.so.cache,"},
        {"ls " + box.root(), "", "work,"},
        {"tcp " + port, "yes", "no"},
        {"unix " + abstractName, "yes", "no"},
        {"who -", std::to_string(getuid()), std::to_string(getuid())},
    };
    std::string exe = mrwtest::buildProgram(probeSrc);

    for (bool inside : {false, true}) {
        SCOPED_TRACE(inside ? "in the sandbox" : "outside");
        std::string script;
        for (const auto& c : cases)
            if (!(inside ? c.inside : c.outside).empty()) script += c.question + "\n";
        box.write("script.txt", script);
        runSettings how{.TimeLimit = 30, .MemLimitMB = 256, .Box = inside ? &sb : nullptr};
        measuredRun r = runMeasured(exe, box.path("script.txt"), inside ? sb.folder() : folder, how);
        ASSERT_FALSE(r.Err) << r.Err->Message << r.Stderr;
        for (const auto& c : cases) {
            std::string want = inside ? c.inside : c.outside;
            if (!want.empty() && want != "?") {
                EXPECT_EQ(answerOf(r.Stdout, c.question), want) << c.question;
            }
        }
        // Nothing but libraries, devices and the way to the folder at the root.
        if (inside) {
            for (const auto& name : splitString(answerOf(r.Stdout, "ls /"), ',')) {
                if (name.empty()) continue;
                EXPECT_TRUE(name == "dev" || name == "etc" || name == "usr" || startsWith(name, "lib") ||
                            startsWith(sb.folder(), "/" + name + "/"))
                    << name;
            }
        }
    }
    std::error_code ec;
    EXPECT_FALSE(std::filesystem::remove(stray, ec));
    EXPECT_EQ(box.read("written.txt"), "x");  // from outside only
    struct stat st;
    ASSERT_EQ(stat((folder + "/mine.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, getuid());  // what a program writes in its folder is the user's
    close(tcp);
    close(ux);
}

TEST(Sandbox, RunsOneAfterAnotherAndLeavesNothing) {
    // Leaves a sleeper in a session of its own and a System V shared memory segment behind.
    const char* src = R"(#include <cstdio>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
int main() {
    int before = shmget(IPC_PRIVATE, 1 << 20, IPC_CREAT | 0600) >= 0 ? 1 : 0;
    struct shm_info si;
    int used = shmctl(0, SHM_INFO, (struct shmid_ds*)&si) >= 0 ? si.used_ids : -1;
    if (fork() == 0) { setsid(); sleep(1000); return 0; }
    printf("%d %d\n", before, used);
})";
    mrwtest::sandbox box;
    box.mkdir("run");
    auto made = platform::sandbox::open(box.path("run"));
    ASSERT_TRUE(made) << made.error().Message;
    std::string exe = mrwtest::buildProgram(src);
    for (int i = 0; i < 3; i++) {
        measuredRun r = runMeasured(exe, "", (*made)->folder(), {.TimeLimit = 30, .Box = made->get()});
        ASSERT_FALSE(r.Err) << r.Err->Message;
        EXPECT_EQ(r.Stdout, "1 1\n");  // its own segment alone: the previous run's is gone
        EXPECT_TRUE(mrwtest::processesWith(exe).empty());
    }
}
