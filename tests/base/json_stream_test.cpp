// Streamed reading gives what decoding the parsed document gives, without the document.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "base/json.hpp"
#include "base/json_stream.hpp"
#include "support/run_mrw.hpp"

using namespace mrw;

namespace {

struct item {
    std::string ID;
    int Count = 0;
    std::vector<std::string> Tags;
};

struct doc {
    std::string Name;
    bool On = false;
    int64_t Big = 0;
    double Score = 0;
    std::vector<item> Items;
};

// The same record read from the parsed document, by the rules the stream must follow.
Status decodeItem(const json& j, item& it) {
    if (auto st = jsonRead(j, "id", it.ID); !st) return st;
    if (auto st = jsonRead(j, "count", it.Count); !st) return st;
    return jsonRead(j, "tags", it.Tags);
}

Result<doc> fromParsed(const std::string& text) {
    auto parsed = parseJSON(text);
    if (!parsed) return std::unexpected(parsed.error());
    if (!parsed->is_object()) return fail("json: expected an object, found " + jsonTypeName(*parsed));
    doc d;
    for (auto st : {jsonRead(*parsed, "name", d.Name), jsonRead(*parsed, "on", d.On), jsonRead(*parsed, "big", d.Big),
                    jsonRead(*parsed, "score", d.Score), jsonReadList(*parsed, "items", d.Items, decodeItem)})
        if (!st) return std::unexpected(st.error());
    return d;
}

struct frames {
    jsonListFrame<std::string> tags{"tags"};
    jsonRecordFrame<item> element;
    jsonListFrame<item> items{"items", &element};
    jsonRecordFrame<doc> root;
    explicit frames(doc& d) {
        element.field("id", &item::ID).field("count", &item::Count).list("tags", &item::Tags, tags);
        root.field("name", &doc::Name)
            .field("on", &doc::On)
            .field("big", &doc::Big)
            .field("score", &doc::Score)
            .list("items", &doc::Items, items);
        root.bind(d);
    }
};

Result<doc> streamed(const std::string& text) {
    doc d;
    frames f(d);
    if (auto st = jsonStreamText(text, f.root); !st) return std::unexpected(st.error());
    return d;
}

std::string describe(const Result<doc>& r) {
    if (!r) return "error: " + r.error().Message;
    std::string s = r->Name + "|" + (r->On ? "on" : "off") + "|" + std::to_string(r->Big) + "|" +
                    jsonNumberText(r->Score);
    for (const auto& it : r->Items) {
        s += "|" + it.ID + ":" + std::to_string(it.Count);
        for (const auto& t : it.Tags) s += "," + t;
    }
    return s;
}

}  // namespace

TEST(JsonStream, ReadsAsTheParsedDocumentIsRead) {
    struct tc {
        const char* text;
        std::string want;  // "" when it must only agree with the parsed document
    };
    const std::vector<tc> cases = {
        {R"({"name": "x", "on": true, "big": -5, "score": 2.5, "items": [{"id": "a", "count": 1, "tags": ["t", null]}]})",
         "x|on|-5|2.5|a:1,t,"},
        // Any letter case, unknown members (nested however deep) skipped, null elements default records.
        {R"({"NAME": "loud", "future": {"a": [1, {"b": [[]]}]}, "Items": [null, {"ID": "b", "extra": [1]}]})",
         "loud|off|0|0|:0|b:0"},
        // The last occurrence counts: a later null sets back the default, a later valid value mends.
        {R"({"name": "a", "Name": "b"})", "b|off|0|0"},
        {R"({"name": "a", "name": null})", "|off|0|0"},
        {R"({"name": 1, "name": "ok"})", "ok|off|0|0"},
        {R"({"name": "ok", "name": 1})", "error: name: expected a string, found a number"},
        {R"({"items": [{"id": "a"}], "items": [{"id": "b"}]})", "|off|0|0|b:0"},
        {R"({"items": [{"id": "a"}], "items": null})", "|off|0|0"},
        {R"({"items": [3], "items": []})", "|off|0|0"},
        // Errors carry their path; a record reports its first failing field in field order, a list its
        // first failing element.
        {R"({"items": [{"id": "a"}, 3]})", "error: items[1]: expected an object, found a number"},
        {R"({"items": [{"count": "x"}, {"id": 4}]})", "error: items[0].count: expected an integer, found a string"},
        {R"({"items": [{"tags": ["a", {}]}]})", "error: items[0].tags[1]: expected a string, found an object"},
        {R"({"score": "x", "name": 5})", "error: name: expected a string, found a number"},
        {R"({"items": {}})", "error: items: expected a list, found an object"},
        {R"({"name": []})", "error: name: expected a string, found a list"},
        // Whole numbers: a whole float is one, a fraction is not, and each type keeps its range.
        {R"({"big": 1000.0, "score": 3})", "|off|1000|3"},
        {R"({"big": 1.5})", "error: big: expected an integer, found a number"},
        {R"({"big": 18446744073709551615})", "error: big: number out of range"},
        {R"({"big": 9223372036854775807, "score": -0.0})", "|off|9223372036854775807|-0"},
        {R"({"items": [{"count": 3000000000}]})", "error: items[0].count: number out of range"},
        {R"({"on": "yes"})", "error: on: expected a boolean, found a string"},
        // The root must be an object; a syntax error anywhere wins over every other error.
        {"[]", "error: json: expected an object, found a list"},
        {"null", "error: json: expected an object, found null"},
        {"3", "error: json: expected an object, found a number"},
        {R"({"name": 5, "items": [})", ""},
        {"{\"name\": \"a\xff\"}", ""},
        {"{\"name\": \"\\ud800\"}", ""},
        {"{} {}", ""},
        {"", ""},
        // A byte-order mark in front is no error; escapes come back as their characters.
        {"\xEF\xBB\xBF{\"name\": \"\\u00e9\\ud83d\\ude00\\n\\\"\"}", "\u00e9\U0001F600\n\"|off|0|0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto got = streamed(c.text);
        auto parsed = fromParsed(c.text);
        if (!c.want.empty()) {
            EXPECT_EQ(describe(got), c.want);
        }
        if (parsed) {
            EXPECT_EQ(describe(got), describe(parsed));
        } else {
            ASSERT_FALSE(got) << describe(got);
            bool syntax = parsed.error().Message.starts_with("json: parse error");
            EXPECT_EQ(got.error().Message.starts_with("json: parse error at line 1, column "), syntax)
                << got.error().Message;
            if (!syntax) {
                EXPECT_EQ(got.error().Message, parsed.error().Message);
            }
        }
    }
}

TEST(JsonStream, NumbersReadBackExactly) {
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> scores(0, 1000);
    std::vector<double> values = {0.1, 20.0 / 3, 100.0 / 3, 1e-7, 4.9e-324, 1.7976931348623157e308, 123456789.125};
    for (int i = 0; i < 20000; i++) {
        uint64_t bits = gen();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        if (std::isfinite(any)) values.push_back(any);
        values.push_back(scores(gen) / 7);
    }
    for (double v : values) {
        auto got = streamed("{\"score\": " + jsonNumberText(v) + "}");
        ASSERT_TRUE(got);
        ASSERT_EQ(std::memcmp(&got->Score, &v, sizeof v), 0) << jsonNumberText(v);
    }
}

TEST(JsonStream, FilesAreReadInBlocksAndTheirErrorsTold) {
    mrwtest::sandbox box;
    // Far more than one block, with texts and numbers across the block boundaries; the larger file is read
    // ahead on a thread of its own.
    for (int count : {30000, 80000}) {
        SCOPED_TRACE(count);
        std::string text = "{\"name\": \"big\", \"items\": [";
        for (int i = 0; i < count; i++) {
            if (i) text += ",\n      ";
            text += "{\"id\": \"" + std::string(static_cast<size_t>(i % 37), 'x') + std::to_string(i) +
                    "\", \"count\": " + std::to_string(i) + ", \"tags\": [\"\\u00e9" + std::to_string(i) + "\"]}";
        }
        text += "]}";
        box.write("big.json", text);
        doc d;
        frames f(d);
        bool readFailed = true;
        ASSERT_TRUE(jsonStreamFile(box.path("big.json"), f.root, &readFailed));
        EXPECT_FALSE(readFailed);
        EXPECT_EQ(describe(d), describe(streamed(text)));
        ASSERT_EQ(d.Items.size(), static_cast<size_t>(count));
        EXPECT_EQ(d.Items.back().Tags[0], "\u00e9" + std::to_string(count - 1));

        // A syntax error deep in the file is placed by line and column; one near the start of a large file
        // ends the reading there.
        for (size_t at : {text.size() - 100, size_t{1000}}) {
            size_t cut = text.rfind(",\n", at) + 1;  // a list's end right after a comma
            std::string bad = text.substr(0, cut) + "\n  ]" + (at < 5000 ? text.substr(cut) : "");
            box.write("broken.json", bad);
            doc broken;
            frames g(broken);
            auto st = jsonStreamFile(box.path("broken.json"), g.root, &readFailed);
            ASSERT_FALSE(st);
            EXPECT_FALSE(readFailed);
            EXPECT_TRUE(st.error().Message.starts_with("json: parse error at line ")) << st.error().Message;
            EXPECT_NE(st.error().Message.find("column 3"), std::string::npos) << st.error().Message;
        }
    }

    struct tc {
        std::string path;
        std::string error;
    };
    bool readFailed = false;
    box.mkdir("folder.json");
    for (const tc& c : {tc{box.path("missing.json"), "open " + box.path("missing.json") + ": no such file or directory"},
                        tc{box.path("folder.json"), "read " + box.path("folder.json") + ": is a directory"}}) {
        doc none;
        frames h(none);
        auto failed = jsonStreamFile(c.path, h.root, &readFailed);
        ASSERT_FALSE(failed);
        EXPECT_TRUE(readFailed);
        EXPECT_EQ(failed.error().Message, c.error);
    }
}

TEST(JsonStream, DeepNestingIsSkippedAndListsCanBeHandedOn) {
    std::string deep = "{\"unknown\": " + std::string(100000, '[') + std::string(100000, ']') + ", \"name\": \"kept\"}";
    EXPECT_EQ(describe(streamed(deep)), "kept|off|0|0");

    // Elements handed to a consumer as they are read; a repeated list starts again.
    doc d;
    frames f(d);
    std::vector<std::string> seen;
    f.items.streamTo([&] { seen.push_back("restart"); }, [&](item&& it) { seen.push_back(it.ID); });
    ASSERT_TRUE(jsonStreamText(R"({"items": [{"id": "a"}, null, {"id": "b"}], "items": [{"id": "c"}]})", f.root));
    EXPECT_EQ(seen, (std::vector<std::string>{"restart", "a", "", "b", "restart", "c"}));
    EXPECT_TRUE(d.Items.empty());
}
