// A program on a pseudo-terminal of its own: its output, its input from another thread, its size, its
// end, and a hang-up that reaches a program that ignores it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <future>
#include <mutex>
#include <thread>

#include "platform/process.hpp"
#include "platform/pty.hpp"

using mrw::platform::ptySession;
using mrw::platform::ptySpec;

namespace {

// Runs the session on a thread and collects what the program writes.
struct ptyRun {
    ptySession session;
    std::mutex mu;
    std::string out;
    std::promise<void> startedP;
    std::future<mrw::Result<int>> end;

    explicit ptyRun(ptySpec spec, int cols = 0, int rows = 0) {
        if (cols > 0) session.resize(cols, rows);
        end = std::async(std::launch::async, [this, spec] {
            return session.run(
                spec, [this] { startedP.set_value(); },
                [this](std::string_view bytes) {
                    std::lock_guard lock(mu);
                    out.append(bytes);
                });
        });
    }
    ~ptyRun() {
        session.hangup();
        if (end.valid()) end.wait();
    }
    std::string output() {
        std::lock_guard lock(mu);
        return out;
    }
};

TEST(Pty, OutputInputSizeAndTheEnd) {
    ptyRun r({"/bin/sh", {"-c", "stty size; read line; echo got:$line $MRW_PTY_TEST; exit 4"}, "/tmp", {{"MRW_PTY_TEST", "set"}}},
             90, 33);
    r.startedP.get_future().wait();
    // Input from another thread, held until the program reads.
    std::thread typer([&] { EXPECT_TRUE(r.session.write("hello\n")); });
    typer.join();
    auto status = r.end.get();
    ASSERT_TRUE(status) << status.error().Message;
    EXPECT_EQ(mrw::platform::exitErrorText(*status), "exit status 4");
    std::string out = r.output();
    EXPECT_NE(out.find("33 90"), std::string::npos) << out;
    EXPECT_NE(out.find("got:hello set"), std::string::npos) << out;
    EXPECT_FALSE(r.session.running());
    EXPECT_FALSE(r.session.write("late\n"));
}

TEST(Pty, StartFailuresAreErrors) {
    {
        ptyRun r({"/no/such/program", {}, "/tmp", {}});
        auto status = r.end.get();
        ASSERT_FALSE(status);
        EXPECT_NE(status.error().Message.find("/no/such/program"), std::string::npos) << status.error().Message;
    }
    {
        ptyRun r({"/bin/sh", {"-c", "exit 0"}, "/no/such/folder", {}});
        auto status = r.end.get();
        ASSERT_FALSE(status);
        EXPECT_NE(status.error().Message.find("/no/such/folder"), std::string::npos) << status.error().Message;
    }
    {
        // Hung up before it started: it never starts.
        ptySession s;
        s.hangup();
        auto status = s.run({"/bin/sh", {"-c", "exit 0"}, "", {}}, nullptr, nullptr);
        EXPECT_FALSE(status);
    }
}

TEST(Pty, HangupEndsEvenAProgramThatIgnoresIt) {
    ptyRun r({"/bin/sh", {"-c", "trap '' HUP; echo ready; while :; do sleep 1; done"}, "", {}});
    r.startedP.get_future().wait();
    for (int i = 0; i < 3000 && r.output().find("ready") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    r.session.hangup();
    auto status = r.end.get();
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), SIGKILL);
}

}  // namespace
