#pragma once
// A small judged-for-real contest for the window's contest tests, imported with the real importContest
// from an upload folder under HOME: problem A (two tests, sum of two numbers) and problem B (three tests,
// double a number, two subtasks); alice is right on A and wrong on B, bob's A does not compile.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "contests/contest.hpp"
#include "contests/contest_registry.hpp"
#include "gui/app/workspace.hpp"
#include "gui/contests/board.hpp"
#include "gui/contests/contest_page.hpp"
#include "gui/contests/judge_log.hpp"
#include "gui/gui_fixture.hpp"

namespace guitest {

inline const char* const sumSolution = R"(#include <cstdio>
int main() { long long a, b; if (scanf("%lld %lld", &a, &b) != 2) return 1; printf("%lld\n", a + b); })";
inline const char* const wrongDouble = R"(#include <cstdio>
int main() { long long x; if (scanf("%lld", &x) != 1) return 1; printf("%lld\n", x); })";
inline const char* const brokenSolution = "int main() { return 0 }\n";

inline void writeUploadFile(const std::string& up, const std::string& rel, const std::string& text) {
    std::string path = mrw::joinPath(up, rel);
    ASSERT_TRUE(mrw::makeDirs(mrw::dirName(path)));
    ASSERT_TRUE(mrw::writeFile(path, text));
}

// Writes the upload folder up (data/ and source/) and returns it.
inline std::string writeUploadFolder(const std::string& up) {
    writeUploadFile(up, "data/A/1.in", "1 2\n");
    writeUploadFile(up, "data/A/1.ans", "3\n");
    writeUploadFile(up, "data/A/2.in", "20 22\n");
    writeUploadFile(up, "data/A/2.ans", "42\n");
    writeUploadFile(up, "data/B/1.in", "0\n");
    writeUploadFile(up, "data/B/1.ans", "0\n");
    writeUploadFile(up, "data/B/2.in", "2\n");
    writeUploadFile(up, "data/B/2.ans", "4\n");
    writeUploadFile(up, "data/B/3.in", "5\n");
    writeUploadFile(up, "data/B/3.ans", "10\n");
    writeUploadFile(up, "source/alice/A.cpp", sumSolution);
    writeUploadFile(up, "source/alice/B.cpp", wrongDouble);
    writeUploadFile(up, "source/bob/A.cpp", brokenSolution);
    return up;
}

// Imports the sample contest under the name and gives B its subtasks: "S1" (test 1, 40 points) and
// "S2" (tests 2 and 3, 60 points). The profile folder must be set.
inline mrw::contest importSampleContest(const std::string& home, const std::string& name) {
    std::string up = writeUploadFolder(mrw::joinPath(home, "upload-" + name));
    auto c = mrw::importContest(up, name);
    EXPECT_TRUE(c) << (c ? "" : c.error().Message);
    if (!c) return {};
    for (mrw::contestProblem& p : c->Cfg.Problems) {
        if (p.Name != "B") continue;
        p.Subtasks = {{"S1", 40, "all", {"1"}}, {"S2", 60, "all", {"2", "3"}}};
        p.Tests[0].Subtask = 0;
        p.Tests[1].Subtask = 1;
        p.Tests[2].Subtask = 1;
    }
    EXPECT_TRUE(mrw::save(*c));
    return *c;
}

// contest.json made a folder (the file kept aside), so that its replacement fails, also as root.
inline void blockConfig(const mrw::contest& c) {
    std::filesystem::rename(mrw::cfgPath(c), mrw::cfgPath(c) + ".kept");
    ASSERT_TRUE(mrw::makeDirs(mrw::cfgPath(c) + "/x"));
}
inline void unblockConfig(const mrw::contest& c) {
    std::filesystem::remove_all(mrw::cfgPath(c));
    std::filesystem::rename(mrw::cfgPath(c) + ".kept", mrw::cfgPath(c));
}

// The window's helpers the contest tests share.
class contestTest : public guiTest {
protected:
    // The text of the message box on the window, which is then closed; empty when none is shown.
    std::string boxText() {
        QMessageBox* b = box();
        if (!b) return "";
        std::string t = b->text().toStdString();
        b->done(0);
        settle();
        return t;
    }
    // Answers the message box on the window: its confirm button, or the other one.
    void answerBox(bool yes) { guiTest::answerBox(box(), yes); }
    // Opens the tab of a contest on disk, in a window opened first when none is; its delayed save
    // runs only when a test fires it by hand.
    std::shared_ptr<mrw::contestPage> openContestTab(const mrw::contest& c) {
        if (!g) openWindow();
        mrw::showContest(*g, c.Dir);
        auto page = g->contest;
        EXPECT_TRUE(page);
        if (page) page->doc->saveTimer->setInterval(24 * 3600 * 1000);
        return page;
    }
    // The sample contest imported under the name into c, and its tab opened as openContestTab does.
    std::shared_ptr<mrw::contestPage> openSampleContest(mrw::contest& c, const std::string& name) {
        if (!g) openWindow();
        c = importSampleContest(home, name);
        return openContestTab(c);
    }
};

}  // namespace guitest
