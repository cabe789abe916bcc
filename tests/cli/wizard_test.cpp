// The guided tour: plain runs with redirected input, typed runs on a terminal, Ctrl+C.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "base/text.hpp"
#include "base/version.hpp"
#include "cli/wizard_cmd.hpp"
#include "judging/wizard.hpp"
#include "support/run_mrw.hpp"

namespace fs = std::filesystem;
using namespace mrwtest;
using std::chrono::milliseconds;

namespace {

// The tour's temporary folders go into a folder of the sandbox, so the clean-up can be checked.
std::string tourTemp(const sandbox& s) {
    // The folder exists before the tour starts, because the tests hand its path to the tour as
    // TMPDIR and later look into it.
    s.mkdir("tmp");
    return s.path("tmp");
}

// is_empty throws when the folder does not exist, so a tour that removed TMPDIR itself instead of
// only its own folder in it would fail the test as well.
bool emptyFolder(const std::string& dir) { return fs::is_empty(dir); }

// The search is for "/demo" with its slash, so it matches the end of a recorded project path
// wherever the tour's temporary folder was.
bool registryNamesDemo(const sandbox& s) { return s.read(s.profile() + "/registry").find("/demo") != std::string::npos; }

// mrw wizard with standard input and output on one terminal, as a user starts it.
class terminalTour {
public:
    // The parent keeps the master side and plays the user's keyboard and screen; the child makes
    // the slave side its terminal and becomes mrw.
    terminalTour(const sandbox& s, const std::string& tmp) {
        int slave = -1;
        if (openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
        pid_ = fork();
        if (pid_ == 0) {
            // A process can only take a controlling terminal as leader of a session that has none,
            // so setsid has to come before TIOCSCTTY.
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            dup2(slave, 0);
            dup2(slave, 1);
            // Standard error goes to the same terminal, so error texts land in screen() along with
            // normal output.
            dup2(slave, 2);
            close(master_);
            setenv("HOME", s.home().c_str(), 1);
            setenv("TMPDIR", tmp.c_str(), 1);
            // _exit leaves without running the exit handlers or flushing the stream buffers the
            // child copied from the test program. Code 127 marks a start that failed.
            if (chdir(s.work().c_str()) != 0) _exit(127);
            execl(mrwBinary().c_str(), "mrw", "wizard", nullptr);
            _exit(127);
        }
        // The parent must give up its copy of the slave side. While it stays open, reading the
        // master reports no end after the tour exits, and finish() would sit out the full poll
        // timeout.
        close(slave);
    }
    // A failed ASSERT leaves the test before finish() is called, with the tour still running. It
    // is killed and waited for here; after finish() the pid may belong to another process, so
    // reaped_ guards the kill.
    ~terminalTour() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
    }

    // The text goes into the terminal's input queue, so several answers can be typed before the
    // tour asks for them. A partial write counts as an error, since a cut-off answer would leave
    // the tour waiting.
    void type(const std::string& text) {
        if (write(master_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) throw std::runtime_error("write");
    }
    // Reads the screen until the text has appeared (or the tour ended).
    bool waitFor(const std::string& text) {
        // The search covers everything shown since the start, so a text that is already on the
        // screen returns at once without reading.
        while (out_.find(text) == std::string::npos)
            if (!readSome()) return false;
        return true;
    }
    // The output is drained before the wait: a tour blocked on a full terminal buffer would never
    // exit. The result follows the shell's convention, so exiting with 130 and being killed by
    // SIGINT (2) both give 130.
    int finish() {
        while (readSome()) {
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Signals the process directly instead of typing a control key, which also covers signals that
    // no key produces.
    void signal(int sig) { kill(pid_, sig); }
    const std::string& screen() const { return out_; }

private:
    // Takes one chunk of at most 4096 bytes. The limit of 120 seconds applies to each wait, not to
    // the whole tour, and a timeout, an error and the end of output all return false.
    bool readSome() {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 120000) <= 0) return false;
        char buf[4096];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) return false;  // EIO once the tour's side of the terminal is closed
        out_.append(buf, static_cast<size_t>(n));
        return true;
    }

    int master_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    // Holds the raw terminal output: the echo of typed text is part of it, and lines end in \r\n.
    std::string out_;
};

}  // namespace

TEST(WizardCommand, PlainRunWithRedirectedInput) {
    sandbox s;
    std::string tmp = tourTemp(s);
    // Without a terminal the two q lines do not quit: the run must still get through every step to
    // the closing lines.
    auto r = s.run({"wizard"}, {.env = {{"TMPDIR", tmp}}, .input = "q\nq\n"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // Each piece is searched on its own, so this checks that the steps show up, not their order.
    for (const char* line : {"你好，我是 mrw 向导。带你花两分钟，亲手走一遍完整流程。\n\n▌ 第 1 步 · 建项目\n",
                             "> mrw init demo\n已初始化项目 demo (", "  sample1.in   1 2\n  sample1.out  3\n确认放好了，按回车继续：\n\n",
                             "> mrw refresh\n+ #sample1\n", "> mrw st\ndemo  ", "> mrw j\n编译 demo.cpp ... ok\n",
                             "  #sample1 AC ", "恭喜你 AC 了这道题！\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_TRUE(r.out.ends_with("向导流程完毕，赶紧给我做题去\n\nmrw cd <名称> 可跳到项目库中的项目，mrw help 查看全部命令。\n"
                                "如果觉得好用，欢迎推荐给身边的朋友！ " + mrw::homeURLFor("source") + "\n"))
        << r.out;
    // The prompt for a typed command belongs to the interactive tour and must not appear in a
    // plain run.
    EXPECT_EQ(r.out.find("请输入"), std::string::npos);
    EXPECT_TRUE(emptyFolder(tmp));
    EXPECT_FALSE(registryNamesDemo(s));

    // The language is stored in the sandbox's profile, so the next run of mrw picks it up.
    ASSERT_EQ(s.run({"config", "lang", "en"}).code, 0);
    auto en = s.run({"wizard"}, {.env = {{"TMPDIR", tmp}}});
    EXPECT_EQ(en.code, 0);
    EXPECT_TRUE(en.out.ends_with("If it helps, please recommend Marrow to your friends! " + mrw::homeURLFor("source") + "\n"))
        << en.out;
    EXPECT_NE(en.out.find("You type each command yourself. First, initialize:\n> mrw init demo\n"), std::string::npos)
        << en.out;
    // The tour's own lines end where their text ends, in both languages.
    for (const auto& out : {r.out, en.out})
        for (const auto& line : mrw::splitString(out, '\n'))
            EXPECT_FALSE(line.ends_with(" ") && !line.starts_with("  ")) << "[" << line << "]";
}

TEST(WizardCommand, FailedStepsCleanUp) {
    struct tc {
        const char* name;
        bool noFileWrites;   // started with a file-size limit of 0: the first file write of init fails
        std::string err;     // a part of standard error
        std::string outEnd;  // how standard output ends
    };
    const std::vector<tc> cases = {
        // Real g++ fails on the demo: a header of that name that stops the compile comes first.
        {"judge step", false, "[CE] 编译失败", "> mrw j\n编译 demo.cpp ... \n已退出向导。\n"},
        // init ends the process through fatal; the clean-up still runs on that way out.
        {"init step", true, "", "> mrw init demo\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own sandbox, so one failed tour cannot leave a registry or folder
        // that changes the next.
        sandbox s;
        std::string tmp = tourTemp(s);
        // Both cases go through runProgram directly, so the working folder and HOME are set here
        // to keep the tour inside the sandbox.
        runOptions opt{.cwd = s.work(), .env = {{"TMPDIR", tmp}, {"HOME", s.home()}}};
        runResult r;
        if (c.noFileWrites) {
            // A write past the limit normally kills the process with SIGXFSZ. With the signal
            // ignored, which exec preserves, the write fails with an error that mrw can handle.
            // The argument after the script becomes $0, and exec makes the exit code that of mrw
            // itself.
            r = runProgram("/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 0; exec \"$0\" wizard", mrwBinary()}, opt);
        } else {
            s.write("inc/cstdio", "#error the demo cannot be built here\n");
            // g++ searches the folders of this variable before its own standard ones, so the
            // demo's include of cstdio finds the #error line.
            opt.env["CPLUS_INCLUDE_PATH"] = s.path("inc");
            r = runProgram(mrwBinary(), {"wizard"}, opt);
        }
        EXPECT_EQ(r.code, 1) << r.out << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // A failed judge step returns to the tour, which says goodbye; a failed init leaves the
        // process at once, so the output stops after the echoed command.
        EXPECT_TRUE(r.out.ends_with(c.outEnd)) << r.out;
        EXPECT_EQ(r.out.find("恭喜你 AC 了这道题！"), std::string::npos) << r.out;
        EXPECT_TRUE(emptyFolder(tmp));
        EXPECT_FALSE(registryNamesDemo(s));
    }
}

TEST(WizardCommand, RefusedStarts) {
    sandbox s;
    std::string tmp = tourTemp(s);
    auto r = s.run({"wizard", "now"}, {.env = {{"TMPDIR", tmp}}});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "mrw wizard 不接受参数\n");
    // PATH names only the empty temporary folder, so the lookup of g++ fails.
    r = s.run({"wizard"}, {.env = {{"TMPDIR", tmp}, {"PATH", s.path("tmp")}}});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "未找到 g++，wizard 需要编译 C++ 代码\n");
    // The check for the compiler comes before the greeting, so a refused start prints nothing on
    // standard output.
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(emptyFolder(tmp));
}

TEST(WizardCommand, TypedTourOnATerminal) {
    sandbox s;
    std::string tmp = tourTemp(s);
    // All answers are typed ahead and the terminal holds them until a prompt reads one. The empty
    // line among them is the Enter that confirms the samples.
    terminalTour tour(s, tmp);
    // A wrong name first, then the step's own words with and without "mrw" and short forms.
    tour.type("mrw init Demo\nmrw init demo\n\nrf\nmrw status\nmrw   j\n");
    int code = tour.finish();
    const std::string& out = tour.screen();
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("  嗯？再输入一次 'mrw init demo'（或 q 退出）"), std::string::npos) << out;
    EXPECT_NE(out.find("mrw ›"), std::string::npos);
    // The terminal turns the tour's line feed into \r\n, so the search has to include both
    // characters.
    EXPECT_NE(out.find("  mrw init demo\r\n"), std::string::npos) << out;  // the hint, typed out
    EXPECT_NE(out.find("按回车继续 > "), std::string::npos);
    EXPECT_NE(out.find("恭喜你 AC 了这道题！"), std::string::npos) << out;
    EXPECT_NE(out.find("如果觉得好用，欢迎推荐给身边的朋友！ " + mrw::homeURLFor("source")), std::string::npos);
    EXPECT_TRUE(emptyFolder(tmp));
    EXPECT_FALSE(registryNamesDemo(s));
}

TEST(WizardCommand, QuittingAtAPrompt) {
    struct tc {
        const char* name;
        std::string typed;  // ends at the prompt of step 3
    };
    // \x04 is Ctrl+D. On an empty line the terminal reports it as end of input, so it has to
    // follow a line feed. The empty line before each way of quitting confirms the samples of step
    // 2.
    for (const auto& c : std::vector<tc>{{"q", "mrw init demo\n\nq\n"}, {"end of input", "init demo\n\n\x04"}}) {
        SCOPED_TRACE(c.name);
        sandbox s;
        std::string tmp = tourTemp(s);
        terminalTour tour(s, tmp);
        tour.type(c.typed);
        int code = tour.finish();
        const std::string& out = tour.screen();
        // Leaving by choice is a success, unlike a failed step, which ends with code 1.
        EXPECT_EQ(code, 0) << out;
        EXPECT_NE(out.find("▌ "), std::string::npos);
        EXPECT_NE(out.find("第 3 步 · 样例入库"), std::string::npos) << out;
        // The heading of step 3 without that of step 4 pins the place where the tour stopped.
        EXPECT_EQ(out.find("第 4 步"), std::string::npos) << out;
        EXPECT_NE(out.find("已退出向导。"), std::string::npos) << out;
        EXPECT_TRUE(emptyFolder(tmp));
        EXPECT_FALSE(registryNamesDemo(s));
    }
}

TEST(WizardCommand, InterruptCleansUp) {
    // Ctrl+C, a closed terminal and a plain kill all clean up; the code is 128 plus the signal.
    struct tc {
        int sig;
        bool registered;  // signalled once the demo is in the registry, else at the first prompt
    };
    for (const auto& c : std::vector<tc>{{SIGINT, true}, {SIGHUP, false}, {SIGTERM, false}}) {
        int sig = c.sig;
        SCOPED_TRACE(sig);
        sandbox s;
        std::string tmp = tourTemp(s);
        terminalTour tour(s, tmp);
        if (c.registered) tour.type("mrw init demo\n");
        // Waiting for a prompt makes sure the tour has got as far as creating its demo; a signal
        // sent right after the start could arrive before there is anything to clean up.
        ASSERT_TRUE(tour.waitFor(c.registered ? "按回车继续 > " : "请输入 > ")) << tour.screen();
        // This and the next check show that there is something to remove, so the same checks after
        // the signal prove a clean-up.
        EXPECT_EQ(registryNamesDemo(s), c.registered);
        EXPECT_FALSE(emptyFolder(tmp));
        tour.signal(sig);
        int code = tour.finish();
        // For example SIGINT (2) gives 130 and SIGTERM (15) gives 143. finish() reports the same
        // number for a process killed outright, so the message below is what shows that the
        // clean-up ran.
        EXPECT_EQ(code, 128 + sig) << tour.screen();
        EXPECT_NE(tour.screen().find("演示现场已清理。"), std::string::npos) << tour.screen();
        EXPECT_TRUE(emptyFolder(tmp));
        EXPECT_FALSE(registryNamesDemo(s));
    }
}

TEST(WizardTour, InteractiveOnlyWithTwoTerminals) {
    // The test swaps its own standard input and output, so copies are kept to restore them.
    int saved0 = dup(0), saved1 = dup(1);
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    struct tc {
        int in, out;
        bool interactive;
    };
    // Each negative case replaces just one side with a pipe end, so neither side alone can make
    // the tour interactive.
    for (const auto& c : std::vector<tc>{{slave, slave, true}, {p[0], slave, false}, {slave, p[1], false}}) {
        dup2(c.in, 0);
        dup2(c.out, 1);
        bool got = mrw::wizardInteractive();
        // The streams are restored before the EXPECT, so a failure message goes to the real output
        // and not into the terminal pair or the pipe.
        dup2(saved0, 0);
        dup2(saved1, 1);
        EXPECT_EQ(got, c.interactive) << c.in << " " << c.out;
    }
    for (int fd : {saved0, saved1, master, slave, p[0], p[1]}) close(fd);
}

TEST(WizardTour, MatchingAndTypingRhythm) {
    struct match {
        const char* typed;
        const char* expected;
        bool ok;
    };
    // The leading "mrw" is optional but may stand only once, runs of blanks or tabs count as one
    // blank, and short and long command names are equal. Letter case matters, and an argument such
    // as demo cannot be left out.
    for (const auto& c : std::vector<match>{{"j", "mrw j", true},
                                            {"judge", "mrw j", true},
                                            {"mrw judge", "mrw j", true},
                                            {"mrw   j", "mrw j", true},
                                            {"mrw\tst", "mrw st", true},
                                            {"status", "mrw st", true},
                                            {"rf", "mrw refresh", true},
                                            {"init  demo", "mrw init demo", true},
                                            {"mrw init Demo", "mrw init demo", false},
                                            {"mrw init", "mrw init demo", false},
                                            {"mrw J", "mrw j", false},
                                            {"mrw", "mrw j", false},
                                            {"mrw run", "mrw j", false},
                                            {"mrw mrw j", "mrw j", false}})
        EXPECT_EQ(mrw::wizardMatch(c.typed, c.expected), c.ok) << c.typed;

    struct pause {
        char32_t c;
        int ms;
    };
    // Pauses within a sentence take 110 ms, stronger stops 160, Chinese characters 25 and the rest
    // 10. U'𠀀' lies above U+FFFF, so the check needs whole code points; the kana U'あ' does not
    // count as a Chinese character.
    for (const auto& c : std::vector<pause>{{U'，', 110}, {U'、', 110}, {U'；', 110}, {U'。', 160}, {U'！', 160},
                                            {U'：', 160}, {U'？', 160}, {U'中', 25}, {U'〇', 25}, {U'𠀀', 25},
                                            {U'a', 10}, {U' ', 10}, {U'·', 10}, {U'あ', 10}})
        EXPECT_EQ(mrw::runeDelay(c.c), milliseconds(c.ms)) << static_cast<uint32_t>(c.c);
}
