// The streamed comparison of an output with an answer file against the whole-text normalisation.
#include <gtest/gtest.h>

#include <random>

#include "judging/judge.hpp"
#include "judging/output_match.hpp"
#include "support/run_mrw.hpp"

using namespace mrw;

namespace {

struct verdict {
    bool equal;
    std::string expected, actual;
};

// Feeds the output in pieces of the given sizes (cycled).
verdict streamed(const mrwtest::sandbox& box, const std::string& output, const std::string& answer, size_t keep,
                 const std::vector<size_t>& pieces, bool cut = false) {
    // A new file each time: rewriting one would wait for its last write to reach the disk.
    static int serial = 0;
    std::string name = "answer" + std::to_string(serial++) + ".txt";
    box.write(name, answer);
    outputMatch m(box.path(name), keep);
    size_t i = 0, k = 0;
    while (i < output.size()) {
        size_t n = std::min(pieces[k++ % pieces.size()], output.size() - i);
        m.feed(std::string_view(output).substr(i, n));
        i += n;
    }
    m.finish(cut);
    return {m.equal(), m.expected(), m.actual()};
}

verdict whole(const std::string& output, const std::string& answer, size_t keep) {
    std::string e = normalizeOutput(answer), a = normalizeOutput(output);
    return {e == a, e.substr(0, keep + 1), a.substr(0, keep + 1)};
}

}  // namespace

TEST(OutputMatch, AgreesWithTheWholeTextNormalisation) {
    mrwtest::sandbox box;
    struct tc {
        std::string output, answer;
    };
    const std::vector<tc> cases{
        {"1\r\n2\r\n3\r\n\r\n", "1\n2\n3"},  // CR LF line ends and an empty last line
        {"1\r\n2 \r\n3\r\n", "1\n2\n3"},     // a blank at an inner line's end
        {"  x y \n", "x y"},
        {"x  y", "x y"},
        {"x\r\ry", "x\ry"},
        {"x\r\r\ny", "x\r\ny"},
        {"x\ry", "x\ny"},
        {"", " \n\t "},
        {" \n", "x"},
        {"x", ""},
        {"\xe3\x80\x80x\xe3\x80\x80", "x"},          // U+3000 is white space at both ends
        {"x\xc2\xa0", "x"},                          // and U+00A0
        {"x\xc2", "x"},                              // a stray lead byte is not
        {"\xe3\x80x", "x"},                          // nor a cut sequence
        {"x\xed\xa0\x80", "x"},                      // nor an encoded surrogate
        {"1 2\n3", "1 2\n3\n\n\n   "},
        {"1 2\n3\n\n\n   ", "1 2\n3"},
        {"1 2 \t\n3", "1 2 \t\n3"},
        {"1 2 \t\n3", "1 2 \t \n3"},
    };
    for (const auto& c : cases) {
        for (size_t keep : {size_t{0}, size_t{2}, size_t{1000}}) {
            for (const auto& pieces : std::vector<std::vector<size_t>>{{1}, {2, 1}, {4096}}) {
                verdict s = streamed(box, c.output, c.answer, keep, pieces);
                verdict w = whole(c.output, c.answer, keep);
                SCOPED_TRACE(::testing::Message() << "output " << ::testing::PrintToString(c.output) << " answer "
                                                  << ::testing::PrintToString(c.answer) << " keep " << keep);
                EXPECT_EQ(s.equal, w.equal);
                EXPECT_EQ(s.expected, w.expected);
                EXPECT_EQ(s.actual, w.actual);
            }
        }
    }
    // Random texts from pieces that matter to the rules, most of them near one another.
    const std::vector<std::string> parts{"a", "b", " ", "\t", "\n", "\r", "\r\n", "\xe3\x80\x80", "\xc2\xa0",
                                         "\xe3", "\xc2", "\x80", "\xf0\x9f\x98\x80", "\v"};
    std::mt19937 rng(12345);
    auto text = [&](size_t n) {
        std::string t;
        for (size_t i = 0; i < n; i++) t += parts[rng() % parts.size()];
        return t;
    };
    for (int round = 0; round < 3000; round++) {
        std::string answer = text(rng() % 12);
        std::string output = answer;
        switch (rng() % 4) {
            case 0: output = text(rng() % 12); break;
            case 1: output = text(rng() % 3) + answer + text(rng() % 3); break;
            case 2:
                if (!output.empty()) output.insert(rng() % output.size(), parts[rng() % parts.size()]);
                break;
            default: break;
        }
        size_t keep = rng() % 8;
        std::vector<size_t> pieces{1 + rng() % 3, 1 + rng() % 5};
        verdict s = streamed(box, output, answer, keep, pieces);
        verdict w = whole(output, answer, keep);
        SCOPED_TRACE(::testing::Message() << "output " << ::testing::PrintToString(output) << " answer "
                                          << ::testing::PrintToString(answer) << " keep " << keep);
        ASSERT_EQ(s.equal, w.equal);
        ASSERT_EQ(s.expected, w.expected);
        ASSERT_EQ(s.actual, w.actual);
    }
}

TEST(OutputMatch, LongPlainStretchesAgreeWithTheWholeTextNormalisation) {
    // Long equal ASCII stretches are compared in bulk: a difference, a CR, a non-ASCII byte or white
    // space at any place of such a stretch, and kept texts ending inside one, still read as the rules say.
    mrwtest::sandbox box;
    std::mt19937 rng(777);
    std::string line;
    for (int i = 0; i < 40; i++) line += static_cast<char>('a' + i % 26);
    const std::vector<std::string> odd{"X", "\r", "\r\n", "\xc2\xa0", "\xe3\x80\x80", "\xc3\xa9", " ", "  \n", "\t", ""};
    for (int round = 0; round < 400; round++) {
        std::string answer;
        for (int i = 0, n = 1 + static_cast<int>(rng() % 30); i < n; i++) answer += line.substr(0, 1 + rng() % 40) + "\n";
        std::string output = answer;
        // Often at the end, where white space is trimmed.
        size_t at = rng() % 4 == 0 ? output.size() - rng() % 2 : rng() % (output.size() + 1);
        const std::string& insert = odd[rng() % odd.size()];
        switch (rng() % 3) {
            case 0: output.insert(at, insert); break;
            case 1: answer.insert(at, insert); break;
            default:
                output.insert(at, insert);
                answer.insert(at, insert);
        }
        size_t keep = std::vector<size_t>{0, 7, 8, 9, 63, 200, 5000}[rng() % 7];
        std::vector<size_t> pieces{1 + rng() % 100, 4096};
        verdict s = streamed(box, output, answer, keep, pieces);
        verdict w = whole(output, answer, keep);
        SCOPED_TRACE(::testing::Message() << "round " << round << " at " << at << " keep " << keep);
        ASSERT_EQ(s.equal, w.equal);
        ASSERT_EQ(s.expected, w.expected);
        ASSERT_EQ(s.actual, w.actual);
    }
}

TEST(OutputMatch, ACutOutputNeverMatchesAndOddAnswersReadAsEmpty) {
    mrwtest::sandbox box;
    EXPECT_FALSE(streamed(box, "42", "42", 10, {4096}, true).equal);
    EXPECT_TRUE(streamed(box, "42", "42", 10, {4096}, false).equal);
    // A missing answer, a folder and a device read as empty.
    for (const std::string& path : {box.path("none"), box.path(""), std::string("/dev/zero")}) {
        for (const std::string& output : {std::string(""), std::string("x")}) {
            outputMatch m(path, 10);
            m.feed(output);
            m.finish(false);
            EXPECT_EQ(m.equal(), output.empty()) << path;
            EXPECT_EQ(m.expected(), "");
        }
    }
}
