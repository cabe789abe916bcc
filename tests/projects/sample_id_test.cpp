// The id proposed for a new sample.
#include <gtest/gtest.h>

#include "base/paths.hpp"
#include "projects/sample.hpp"
#include "support/run_mrw.hpp"

namespace {

TEST(SampleID, OnePlusTheLargestLeadingNumber) {
    struct row {
        std::vector<std::string> ids;
        const char* next;
    };
    const row rows[] = {
        {{}, "1"},
        {{"1", "2", "sample7"}, "8"},
        {{"a", "b"}, "1"},
        {{"3x"}, "4"},
        {{"-5", "0"}, "1"},
        {{"+4"}, "5"},
        {{"sample"}, "1"},        // nothing left after the prefix
        {{"samp9"}, "1"},         // no prefix to skip: letters first, no number
        {{"sample 12"}, "13"},    // blanks before the number are skipped
        {{"10", "2"}, "11"},      // order does not matter
        {{"9223372036854775806"}, "9223372036854775807"},
        {{"9223372036854775807"}, "9223372036854775807"},
        {{"123456789012345678901234567890"}, "9223372036854775807"},
        {{"-123456789012345678901234567890", "4"}, "5"},
    };
    for (const row& r : rows) EXPECT_EQ(mrw::nextSampleID(r.ids), r.next) << ::testing::PrintToString(r.ids);
}

TEST(SampleID, AFreeIdPassesOverFilesNotRegistered) {
    mrwtest::sandbox box;
    mrw::project p{"free", box.work()};
    ASSERT_TRUE(mrw::writeSample(p, "1", "1\n", "1\n"));
    ASSERT_TRUE(mrw::writeSample(p, "2", "2\n", "2\n"));
    EXPECT_EQ(mrw::freeSampleID(p), "3");
    box.write("3.in", "stray\n");
    box.write("4.ans", "stray\n");
    box.write("6.out", "stray\n");  // past the first gap: not in the way
    EXPECT_EQ(mrw::freeSampleID(p), "5");
    EXPECT_EQ(box.read("3.in"), "stray\n");
}

}  // namespace
