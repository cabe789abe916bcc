// The one command table that the dispatch, the alias lookup, the usage text and the completion scripts
// are made from.
#include <gtest/gtest.h>

#include <set>

#include "cli/command_table.hpp"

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
