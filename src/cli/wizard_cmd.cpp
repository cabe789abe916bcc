// mrw wizard: a guided tour of init, refresh, status and judge on a throw-away demo project.
#include "cli/wizard_cmd.hpp"

#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/files.hpp"
#include "base/i18n.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "base/version.hpp"
#include "cli/commands.hpp"
#include "cli/term.hpp"
#include "judging/wizard.hpp"
#include "platform/process.hpp"
#include "projects/project.hpp"
#include "projects/registry.hpp"

namespace mrw {

namespace {

using std::chrono::milliseconds;

const char* const demoSource = R"(#include <cstdio>

int main() {
    long long a, b;
    if (scanf("%lld %lld", &a, &b) != 2) return 1;
    printf("%lld\n", a + b);
    return 0;
}
)";

// Fixed for the whole tour.
bool interactive = false;

void pauseFor(milliseconds d) {
    if (interactive) std::this_thread::sleep_for(d);
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    for (size_t i = 0, len = 0; i < line.size(); i += len) {
        char32_t cp = decodeRune(line, i, &len);
        if (isUnicodeSpace(cp)) {
            if (!cur.empty()) out.push_back(std::move(cur));
            cur.clear();
        } else {
            cur.append(line, i, len);
        }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

bool isHan(char32_t c) {
    return (c >= 0x2E80 && c <= 0x2E99) || (c >= 0x2E9B && c <= 0x2EF3) || (c >= 0x2F00 && c <= 0x2FD5) ||
           c == 0x3005 || c == 0x3007 || (c >= 0x3021 && c <= 0x3029) || (c >= 0x3038 && c <= 0x303B) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFA6D) ||
           (c >= 0xFA70 && c <= 0xFAD9) || (c >= 0x16FE2 && c <= 0x16FE3) || (c >= 0x16FF0 && c <= 0x16FF1) ||
           (c >= 0x20000 && c <= 0x2A6DF) || (c >= 0x2A700 && c <= 0x2EBEF) || (c >= 0x2F800 && c <= 0x2FA1D) ||
           (c >= 0x30000 && c <= 0x323AF);
}

// Types a text out character by character.
void typeOut(const std::string& text, bool withRuneDelay) {
    for (size_t i = 0, len = 0; i < text.size(); i += len) {
        char32_t cp = decodeRune(text, i, &len);
        writeOut(std::string_view(text).substr(i, len));
        std::this_thread::sleep_for(withRuneDelay ? runeDelay(cp) : milliseconds(10));
    }
}

void wizardSay(const std::string& text) {
    if (!interactive) {
        writeOut(text + "\n");
        return;
    }
    writeOut(colorCyan + "mrw ›" + colorReset + " ");
    typeOut(text, true);
    writeOut("\n");
    pauseFor(milliseconds(220));
}

void wizardStep(const std::string& title) {
    pauseFor(milliseconds(400));
    writeOut("\n▌ " + colorYellow + title + colorReset + "\n");
}

void wizardHint(const std::string& expected) {
    writeOut("  ");
    typeOut(expected, false);
    writeOut("\n");
}

// One line of standard input without its line end; nullopt at end of input or on a read failure.
std::optional<std::string> readLine() {
    std::string line;
    for (;;) {
        char c;
        ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        if (c == '\n') return line;
        line += c;
    }
}

// The accepted line; nullopt when the user quit.
std::optional<std::string> wizardInput(const std::string& expected) {
    if (!interactive) {
        if (!expected.empty()) writeOut("> " + expected + "\n");
        return expected;
    }
    if (!expected.empty()) wizardHint(expected);
    std::string prompt = colorGreen + (expected.empty() ? tr("按回车继续 > ") : tr("请输入 > ")) + colorReset;
    for (;;) {
        writeOut(prompt);
        auto raw = readLine();
        if (!raw) return std::nullopt;
        std::string line = trimSpace(*raw);
        if (line == "q" || line == "quit") return std::nullopt;
        if (expected.empty() || line.empty() || wizardMatch(line, expected)) {
            pauseFor(milliseconds(300));
            return line;
        }
        writeOut("  " + sfmt(tr("嗯？再输入一次 '%s'（或 q 退出）"), expected) + "\n");
    }
}

void wizardWriteFile(const std::string& path, const std::string& text) {
    if (auto r = writeFile(path, text, 0644); !r) fatal(tr("无法写入 %s: %v"), path, r.error());
}

// How the steps ended: all done, the user quit, or the judge step failed (with its exit code).
struct tourEnd {
    bool done = false;
    int failCode = 0;
};

tourEnd wizardRun() {
    const tourEnd quit{};
    wizardSay(tr("你好，我是 mrw 向导。带你花两分钟，亲手走一遍完整流程。"));

    wizardStep(tr("第 1 步 · 建项目"));
    wizardSay(tr("做题先要有个放代码和样例的目录，题目目录我已经替你建好了。"));
    wizardSay(tr("接下来每一步的命令都要你自己亲手输。先初始化："));
    if (!wizardInput("mrw init demo")) return quit;
    cmdInit({"demo"});
    wizardSay(tr("很好，项目已经登记进项目库了。"));

    wizardStep(tr("第 2 步 · 样例与代码"));
    wizardSay(tr("样例就是目录里的文件对：.in 配 .out 或 .ans。"));
    wizardSay(tr("我替你放好一组，还写了一个 A+B 的解："));
    wizardSay("  sample1.in   1 2");
    wizardSay("  sample1.out  3");
    wizardWriteFile("sample1.in", "1 2\n");
    wizardWriteFile("sample1.out", "3\n");
    auto wd = workingDir();
    wizardWriteFile(baseName(wd ? *wd : std::string("demo")) + ".cpp", demoSource);
    wizardSay(tr("确认放好了，按回车继续："));
    if (!wizardInput("")) return quit;

    wizardStep(tr("第 3 步 · 样例入库"));
    wizardSay(tr("文件放好了，还要登记进样例库，评测才知道有哪些数据："));
    if (!wizardInput("mrw refresh")) return quit;
    const project demo = requireProject();
    cmdRefresh(demo);
    wizardSay(tr("入库完成，样例库里现在有一组数据。"));

    wizardStep(tr("第 4 步 · 看状态"));
    wizardSay(tr("评测之前，先检查项目状态："));
    if (!wizardInput("mrw st")) return quit;
    cmdStatus(demo);
    wizardSay(tr("时限、内存、编译选项、样例数，都在这一行里。"));

    wizardStep(tr("第 5 步 · 编译评测"));
    wizardSay(tr("重头戏来了：编译并评测。这是你以后每天都要敲的命令："));
    if (!wizardInput("mrw j")) return quit;
    // The judge prints its own failure; the tour then ends like a quit, cleaned up, with the judge's code.
    if (int code = judgeCommand(demo, {}); code != 0) return tourEnd{false, code};
    wizardSay(tr("恭喜你 AC 了这道题！"));
    wizardSay(tr("回顾一下：init 建项目、refresh 样例入库、j 评测。"));
    wizardSay(tr("还有很多有用的功能没有在这里展示，可以运行 mrw help 查看完整的帮助文件 。"));
    wizardSay(tr("向导流程完毕，赶紧给我做题去"));
    return tourEnd{true, 0};
}

// What the clean-up removes; the watcher thread reads it too.
struct demoPlace {
    std::string temp;
    std::string demo;
    std::string realDemo;  // as the working folder names it once links in the path are resolved
};
demoPlace place;

std::mutex cleanUpMu;
bool cleanedUp = false;

// Runs once, from whichever way out comes first; a second caller waits until it is done.
void cleanUp() {
    std::lock_guard lk(cleanUpMu);
    if (cleanedUp || place.temp.empty()) return;
    cleanedUp = true;
    // On the way out: a registry that cannot be written keeps the entry, and nothing more can be done.
    (void)registryRemove(place.demo);
    if (!place.realDemo.empty() && place.realDemo != place.demo) (void)registryRemove(place.realDemo);
    std::error_code ec;
    std::filesystem::remove_all(place.temp, ec);
}

// From now on Ctrl+C (and a hang-up or termination) only reaches the watcher, which cleans up and ends
// the process with 128 plus the signal's number: 130 for Ctrl+C.
void startInterruptWatcher() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGHUP, SIGTERM}) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        int sig = 0;
        while (sigwait(&set, &sig) != 0) {
        }
        platform::killRunningJobs();
        writeOut("\n");
        cleanUp();
        writeOut(tr("演示现场已清理。") + "\n");
        mrwExit(128 + sig);
    }).detach();
}

}  // namespace

std::chrono::milliseconds runeDelay(char32_t c) {
    switch (c) {
        case U'、':
        case U'，':
        case U'；': return milliseconds(110);
        case U'。':
        case U'！':
        case U'：':
        case U'？': return milliseconds(160);
        default: return milliseconds(isHan(c) ? 25 : 10);
    }
}

bool wizardMatch(const std::string& typed, const std::string& expected) {
    auto a = words(typed), b = words(expected);
    if (!a.empty() && a.front() == "mrw") a.erase(a.begin());
    if (!b.empty() && b.front() == "mrw") b.erase(b.begin());
    if (a.empty() || a.size() != b.size()) return false;
    if (resolveCmd(a.front()) != resolveCmd(b.front())) return false;
    return joinStrings({a.begin() + 1, a.end()}, " ") == joinStrings({b.begin() + 1, b.end()}, " ");
}

void cmdWizard() {
    if (!platform::lookPath("g++")) fatal("%s", tr("未找到 g++，wizard 需要编译 C++ 代码"));
    interactive = wizardInteractive();

    std::error_code ec;
    std::string tmpRoot = std::filesystem::temp_directory_path(ec).string();
    if (ec) tmpRoot = "/tmp";
    std::string pattern = joinPath(tmpRoot, "mrw-wizard-XXXXXX");
    if (!mkdtemp(pattern.data())) fatal(tr("无法创建临时目录: %v"), Error{osErrorText("mkdir", pattern, errno)});
    place.temp = pattern;
    place.demo = joinPath(pattern, "demo");
    // Every command of the tour that ends the process (a failed init, a failed write) cleans up on its way.
    setExitCleanup(cleanUp);
    if (mkdir(place.demo.c_str(), 0755) != 0)
        fatal(tr("无法创建演示目录: %v"), Error{osErrorText("mkdir", place.demo, errno)});
    if (auto real = std::filesystem::canonical(place.demo, ec); !ec) place.realDemo = real.string();

    startInterruptWatcher();

    auto home = workingDir();
    if (!home) fatal(tr("无法获取当前目录: %v"), Error{osErrorText("getwd", "", errno)});
    if (chdir(place.demo.c_str()) != 0) fatal(tr("无法进入临时目录: %v"), Error{osErrorText("chdir", place.demo, errno)});

    tourEnd end = wizardRun();
    writeOut("\n");
    if (end.done) {
        wizardSay(tr("mrw cd <名称> 可跳到项目库中的项目，mrw help 查看全部命令。"));
        wizardSay(tr("如果觉得好用，欢迎推荐给身边的朋友！") + " " + homeURLFor("source"));
    } else {
        wizardSay(tr("已退出向导。"));
    }
    // A failed return leaves nothing behind either: the clean-up works on absolute paths.
    [[maybe_unused]] int back = chdir(home->c_str());
    cleanUp();
    setExitCleanup(nullptr);
    if (end.failCode != 0) mrwExit(end.failCode);
}

}  // namespace mrw
