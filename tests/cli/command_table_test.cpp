// The one command table that the dispatch, the alias lookup, the usage text and the completion scripts
// are made from.
#include <gtest/gtest.h>

#include <set>

#include "cli/command_table.hpp"
#include "support/run_mrw.hpp"

TEST(CommandTable, NamesWordsAndPlacesAreDistinct) {
    std::set<std::string> words;
    std::set<int> helpPlaces, wordPlaces;
    size_t shortForms = 0;
    for (const auto& c : mrw::commandTable()) {
        EXPECT_TRUE(words.insert(c.Name).second) << c.Name;
        for (const auto& s : c.Short) {
            EXPECT_TRUE(words.insert(s.Word).second) << s.Word;
            EXPECT_EQ(mrw::resolveCmd(s.Word), c.Name);
            shortForms++;
        }
        EXPECT_EQ(mrw::findCommand(c.Name), &c);
        EXPECT_TRUE(helpPlaces.insert(c.HelpPlace).second) << c.Name;
        EXPECT_TRUE(wordPlaces.insert(c.WordPlace).second) << c.Name;
        ASSERT_FALSE(c.Help.empty()) << c.Name;
        // Each usage line shows the command, by name or by short form.
        for (const auto& l : c.Help) {
            std::string word = std::string(l.En).substr(4);
            word = word.substr(0, word.find(' '));
            EXPECT_EQ(mrw::resolveCmd(word), c.Name) << l.En;
        }
        EXPECT_NE(c.Run, nullptr) << c.Name;
        EXPECT_TRUE(c.ArgWords.empty() || c.ZshLabel) << c.Name;
    }
    EXPECT_EQ(mrw::commandTable().size(), 27u);
    EXPECT_EQ(shortForms, 15u);
    EXPECT_EQ(mrw::resolveCmd("J"), "J");  // exact and case-sensitive
    EXPECT_EQ(mrw::findCommand("st"), nullptr);
}

// The rows that need a project are refused outside one by the dispatcher, with the message that
// names the folder, before their handler runs; a row that takes no arguments refuses them first.
TEST(CommandTable, RowsThatNeedAProjectAreRefusedOutsideOne) {
    std::set<std::string> needing;
    for (const auto& c : mrw::commandTable())
        if (c.NeedsProject) needing.insert(c.Name);
    EXPECT_EQ(needing, (std::set<std::string>{"debug", "edit", "history", "judge", "refresh", "run", "samples",
                                              "status", "stress", "submit"}));
    mrwtest::sandbox s;
    const std::string outside = "当前目录不属于任何项目: " + s.work() + "\n用 'mrw init' 在此创建项目。\n";
    for (const auto& name : needing) {
        auto r = s.run({name});
        EXPECT_EQ(r.code, 1) << name;
        EXPECT_EQ(r.err, outside) << name;
        EXPECT_EQ(r.out, "") << name;
    }
    auto r = s.run({"status", "x"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "mrw status 不接受参数\n");
}
