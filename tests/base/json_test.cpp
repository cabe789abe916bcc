// The written form of our JSON files and the lenient reading rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/json.hpp"

using mrw::json;

// Plain digits are used up to 1e20 and down to 0.000001; from 1e21 and at 1e-7 the exponent form
// takes over, without padding the exponent to two digits. jsonText ends the document with a
// newline, which jsonNumberText does not.
TEST(Json, NumbersTakeTheirShortestExactForm) {
    struct tc {
        double value;
        const char* text;
    };
    for (tc c : {tc{0, "0"}, tc{1, "1"}, tc{1.5, "1.5"}, tc{256, "256"}, tc{-2.25, "-2.25"}, tc{0.1, "0.1"},
                 tc{20.0 / 3, "6.666666666666667"}, tc{123456789.125, "123456789.125"}, tc{0.000001, "0.000001"},
                 tc{1e20, "100000000000000000000"}, tc{1e21, "1e+21"}, tc{1e-7, "1e-7"}, tc{1.5e-10, "1.5e-10"},
                 tc{-3e25, "-3e+25"}}) {
        EXPECT_EQ(mrw::jsonNumberText(c.value), c.text) << c.text;
        json doc = c.value;
        EXPECT_EQ(*mrw::jsonText(doc), std::string(c.text) + "\n");
        // What is written reads back as the very same number.
        EXPECT_EQ(mrw::parseJSON(c.text)->get<double>(), c.value) << c.text;
    }
    // The 64-bit limits must keep all their digits, which a detour through double would lose. The
    // smallest value is written as a subtraction because 9223372036854775808 does not fit a signed
    // literal.
    json ints = json::array({int64_t{-9223372036854775807LL - 1}, uint64_t{18446744073709551615ULL}, 1000});
    EXPECT_EQ(*mrw::jsonText(ints), "[\n  -9223372036854775808,\n  18446744073709551615,\n  1000\n]\n");
}

TEST(Json, TextsAreEscapedSafeForHtml) {
    struct tc {
        std::string text;
        std::string quoted;
    };
    // Besides the HTML characters, U+2028 and U+2029 are escaped, while the byte 0x7f passes
    // unchanged. Texts holding a zero byte need the explicit length, or the string would end at
    // that byte.
    for (const tc& c : std::vector<tc>{
             {"<b>&amp;</b>", R"("\u003cb\u003e\u0026amp;\u003c/b\u003e")"},
             {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
             {"a\nb\rc\td\be\ff", R"("a\nb\rc\td\be\ff")"},
             {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
             {"题目 ✓ 😀", "\"题目 ✓ 😀\""},
             {"bad\xff\xfe!", R"("bad\ufffd\ufffd!")"},
             {"\u2028\u2029", R"("\u2028\u2029")"},
             {std::string("nul\0x", 5), R"("nul\u0000x")"},
         }) {
        EXPECT_EQ(mrw::jsonQuote(c.text), c.quoted);
        // The parser reads every escape back (invalid bytes excepted, which become U+FFFD).
        if (c.text.find('\xff') == std::string::npos) {
            // The row with invalid bytes is left out because each of them was replaced when
            // written, so the original text cannot come back.
            EXPECT_EQ(mrw::parseJSON(c.quoted)->get<std::string>(), c.text);
        }
    }
}

// Members come out in the order they were added, not sorted: zeta stays before alpha. Empty lists
// and objects stay on one line, and keys are escaped by the same rules as values.
TEST(Json, LayoutIndentsTwoBlanksAndKeepsMemberOrder) {
    json doc = json::object();
    doc["zeta"] = json::array();
    doc["alpha"] = json::object();
    doc["mid"] = json::array({1, json::object({{"d", nullptr}, {"b", true}}), "x"});
    doc["<key>"] = false;
    EXPECT_EQ(*mrw::jsonText(doc),
              "{\n"
              "  \"zeta\": [],\n"
              "  \"alpha\": {},\n"
              "  \"mid\": [\n"
              "    1,\n"
              "    {\n"
              "      \"d\": null,\n"
              "      \"b\": true\n"
              "    },\n"
              "    \"x\"\n"
              "  ],\n"
              "  \"\\u003ckey\\u003e\": false\n"
              "}\n");
    // JSON has no form for NaN or infinity, so writing fails as a whole instead of producing a
    // file that cannot be read back.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        json j = json::object({{"score", bad}});
        EXPECT_FALSE(mrw::jsonText(j).has_value());
    }
}

TEST(Json, MembersAreFoundInAnyCaseAndWrongTypesNamed) {
    auto doc = *mrw::parseJSON(R"({"Name": "first", "NAME": "last", "Count": 3.0, "big": 1.5, "Flag": null,
                                   "tags": ["a", null, "c"], "bad": [1], "ok": true})");
    std::string name;
    ASSERT_TRUE(mrw::jsonRead(doc, "name", name));
    EXPECT_EQ(name, "last");  // a later duplicate wins, whatever its case

    int64_t count = 0;
    // 3.0 was written as a float but is whole, so it is accepted as an integer.
    ASSERT_TRUE(mrw::jsonRead(doc, "count", count));
    EXPECT_EQ(count, 3);
    int64_t big = 7;
    auto st = mrw::jsonRead(doc, "big", big);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message, "big: expected an integer, found a number");
    // A failed read leaves the target as it was, so a default set beforehand survives.
    EXPECT_EQ(big, 7);

    bool flag = true;
    ASSERT_TRUE(mrw::jsonRead(doc, "flag", flag));  // null leaves the value
    EXPECT_TRUE(flag);
    std::string absent = "kept";
    ASSERT_TRUE(mrw::jsonRead(doc, "nothing", absent));
    EXPECT_EQ(absent, "kept");

    std::vector<std::string> tags;
    ASSERT_TRUE(mrw::jsonRead(doc, "TAGS", tags));
    // Inside a list a null becomes a default element, here an empty text, so later elements keep
    // their positions. This differs from a null member, which changes nothing.
    EXPECT_EQ(tags, (std::vector<std::string>{"a", "", "c"}));
    std::vector<std::string> bad;
    auto st2 = mrw::jsonRead(doc, "bad", bad);
    ASSERT_FALSE(st2);
    // The message carries the index of the failing element after the member name, so the spot can
    // be found in a long list.
    EXPECT_EQ(st2.error().Message, "bad[0]: expected a string, found a number");
    auto st3 = mrw::jsonRead(doc, "ok", name);
    ASSERT_FALSE(st3);
    EXPECT_EQ(st3.error().Message, "ok: expected a string, found a boolean");

    // Text that breaks off after a colon is a syntax error, reported with its line by the parser
    // before any member is read.
    auto broken = mrw::parseJSON("{\"a\": ");
    ASSERT_FALSE(broken.has_value());
    EXPECT_TRUE(broken.error().Message.starts_with("json: parse error at line 1")) << broken.error().Message;
}
