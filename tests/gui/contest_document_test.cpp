// The contest tab's document and its views: every edit says once what it changed, a refused edit says
// nothing, and the board, the roster, the editor and the header follow the document on their own.
#include <QLabel>
#include <QPushButton>
#include <functional>
#include <utility>
#include <vector>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "contests/contest.hpp"
#include "gui/contest_fixture.hpp"
#include "gui/contests/board.hpp"
#include "gui/contests/contest_document.hpp"
#include "gui/contests/contest_page.hpp"
#include "gui/contests/editor.hpp"
#include "gui/contests/roster.hpp"

namespace guitest {
namespace {

using doc = mrw::contestDocument;

class contestDocumentTest : public contestTest {
protected:
    std::shared_ptr<mrw::contestPage> open() {
        auto page = openSampleContest(c, "Document");
        if (page)
            QObject::connect(page->doc.get(), &doc::changed, page->content,
                             [this](unsigned what) { said.push_back(what); });
        return page;
    }
    // What the document said since the last call.
    std::vector<unsigned> heard() { return std::exchange(said, {}); }
    mrw::contest c;
    std::vector<unsigned> said;
};

TEST_F(contestDocumentTest, everyEditSaysOnceWhatItChanged) {
    auto page = open();
    ASSERT_TRUE(page);
    mrw::contestDocument& d = *page->doc;
    std::string file = mrw::joinPath(home, "late.cpp");
    ASSERT_TRUE(mrw::writeFile(file, sumSolution));
    mrw::contestResult judged;
    judged.Problems = {"A", "B"};
    struct row {
        const char* edit;
        std::function<void()> run;
        std::vector<unsigned> want;
    };
    std::vector<row> rows = {
        {"field", [&] { d.updateProblem(0, [](mrw::contestProblem& p) { p.Title = "Sums"; }); }, {doc::problemFields}},
        {"statement",
         [&] {
             d.updateProblem(0, [](mrw::contestProblem& p) { p.Statement = "x"; }, doc::problemFields | doc::statement);
         },
         {doc::problemFields | doc::statement}},
        {"add subtask", [&] { d.addSubtask(0); }, {doc::subtasks}},
        {"remove subtask", [&] { d.removeSubtask(0, 0); }, {doc::subtasks}},
        {"rescan", [&] { d.rescan(); }, {doc::problems}},
        {"auto subtasks", [&] { d.autoSubtasks(); }, {doc::problems}},
        {"fill scores", [&] { d.fillScores(); }, {doc::problems}},
        {"add submission", [&] { EXPECT_TRUE(d.addSubmission("carol", "A", file)); }, {doc::roster}},
        {"rename", [&] { EXPECT_TRUE(d.renamePlayer("carol", "dave")); }, {doc::roster}},
        {"remove submission", [&] { EXPECT_TRUE(d.removeSubmission("dave", "A")); }, {doc::roster}},
        {"result", [&] { d.setResult(judged); }, {doc::result}},
        // Refused or out of range: nothing changed, nothing said.
        {"no problem", [&] { d.updateProblem(5, [](mrw::contestProblem& p) { p.Title = "x"; }); }, {}},
        {"no subtask", [&] { d.removeSubtask(0, 99); }, {}},
        {"taken name", [&] { EXPECT_FALSE(d.renamePlayer("alice", "bob")); }, {}},
        {"unknown problem", [&] { EXPECT_FALSE(d.addSubmission("carol", "Z", file)); }, {}},
    };
    for (const row& r : rows) {
        r.run();
        EXPECT_EQ(heard(), r.want) << r.edit;
    }
}

TEST_F(contestDocumentTest, theViewsFollowTheDocument) {
    auto page = open();
    ASSERT_TRUE(page);
    mrw::contestDocument& d = *page->doc;

    // A new result: the board draws its standings and turns its exports on.
    mrw::contestResult r;
    r.Problems = {"A", "B"};
    r.Results.push_back({"alice", "A", 100, "", true, {}, {}});
    d.setResult(r);
    settle();
    EXPECT_NE(page->board->boardHolder->findChild<mrw::cellGrid*>("rankingGrid"), nullptr);
    EXPECT_TRUE(page->board->exportBtn->isEnabled());
    EXPECT_TRUE(page->board->copyBtn->isEnabled());

    // A new subtask: the editor shows it and the header's full score counts it.
    page->editor->select(0);
    std::string metaBefore = page->meta->text().toStdString();
    d.addSubtask(0);
    EXPECT_EQ(page->editor->subtaskRows.size(), 1u);
    EXPECT_NE(page->meta->text().toStdString(), metaBefore);

    // A submission removed: the roster lists what is left.
    ASSERT_EQ(page->roster->entries.size(), 3u);
    EXPECT_TRUE(d.removeSubmission("bob", "A"));
    EXPECT_EQ(page->roster->entries.size(), 2u);

    // A third problem found by a rescan: the roster's summary counts it.
    std::string third = mrw::joinPath(mrw::dataDir(c), "C");
    ASSERT_TRUE(mrw::makeDirs(third));
    ASSERT_TRUE(mrw::writeFile(mrw::joinPath(third, "1.in"), "1\n"));
    ASSERT_TRUE(mrw::writeFile(mrw::joinPath(third, "1.ans"), "1\n"));
    d.rescan();
    ASSERT_EQ(d.c.Cfg.Problems.size(), 3u);
    EXPECT_NE(page->roster->summary->text().toStdString().find("3 道题"), std::string::npos)
        << page->roster->summary->text().toStdString();
}

}  // namespace
}  // namespace guitest
