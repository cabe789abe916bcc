// The id proposed for a new sample.
#include <gtest/gtest.h>

#include "projects/sample.hpp"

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

}  // namespace
