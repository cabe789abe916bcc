#pragma once
// JSON documents of our own files: one exact written form, and lenient reading into records.
//
// Writing (jsonText): members in the order they were inserted (ordered_json keeps it), two blanks of
// indentation per level, ": " after a key, "{}" and "[]" for empty containers, a final newline.
// Texts are escaped so that the file is safe to paste into HTML: `"` and `\` get a backslash; LF,
// CR, TAB, BS and FF their short escapes; other control characters, "<", ">", "&", U+2028 and U+2029
// become \u00XX / \u2028 forms (lower-case hex); invalid UTF-8 bytes become \ufffd. Numbers take their
// shortest form that reads back exactly: integers in decimal, floats as the fewest digits that round
// trip, in plain notation when 1e-6 <= |x| < 1e21 (so 256.0 is written "256" and 2.5 "2.5"), else in
// exponent notation with at least one exponent digit ("1e+21", "1e-7").
//
// Reading (parseJSON, jsonMember, jsonRead*): members are found regardless of ASCII letter case (the
// last matching member wins, as a later duplicate does), unknown members are ignored, an absent or
// null member leaves the field as it was. A member of the wrong type is an error naming its path,
// such as "problems[1].time_ms: expected an integer, found a string". Errors are not translated.
// jsonTake holds the rules for one value, so that base/json_stream.hpp reads streamed documents by
// the very same ones.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace mrw {

using json = nlohmann::ordered_json;

// One value as the reading rules see it: a scalar with its content, or only the kind of a container.
// Text is valid as long as what it was read from.
struct jsonValue {
    enum class kind { Null, Boolean, Integer, Unsigned, Float, String, List, Object };
    kind Kind = kind::Null;
    bool Bool = false;
    int64_t Int = 0;    // Integer: a signed whole number (parsers give only negative ones)
    uint64_t Uint = 0;  // Unsigned: a whole number of 0 or more
    double Float = 0;
    std::string_view Text;
};
// The value of a parsed document's node; containers keep only their kind.
jsonValue jsonValueOf(const json& node);

// Each stores v in out by the reading rules; null leaves out as it was; a wrong type is an error
// naming key.
Status jsonTake(const jsonValue& v, std::string_view key, std::string& out);
Status jsonTake(const jsonValue& v, std::string_view key, bool& out);
Status jsonTake(const jsonValue& v, std::string_view key, int64_t& out);  // whole numbers only
Status jsonTake(const jsonValue& v, std::string_view key, int& out);      // whole numbers in int range
Status jsonTake(const jsonValue& v, std::string_view key, double& out);
// ASCII letters compared without case, as member names are matched.
bool jsonSameKey(std::string_view a, std::string_view b);

// The written form of a document; fails only for a number that is not finite (NaN, infinities).
Result<std::string> jsonText(const json& value);
// The shortest exact text of one float, as jsonText writes it; finite values only.
std::string jsonNumberText(double value);
// A text as a quoted JSON string with the escapes above.
std::string jsonQuote(std::string_view text);

// Parses a whole document; the error carries the parser's position and reason.
Result<json> parseJSON(std::string_view text);

// The member of an object named key in any letter case; nullptr when absent or obj is no object.
const json* jsonMember(const json& obj, std::string_view key);

// Each reads obj's member key into out when it is present and not null.
Status jsonRead(const json& obj, std::string_view key, std::string& out);
Status jsonRead(const json& obj, std::string_view key, bool& out);
Status jsonRead(const json& obj, std::string_view key, int64_t& out);  // whole numbers only
Status jsonRead(const json& obj, std::string_view key, int& out);      // whole numbers in int range
Status jsonRead(const json& obj, std::string_view key, double& out);
Status jsonRead(const json& obj, std::string_view key, std::vector<std::string>& out);

// Reads a list of records: null elements stay default records, every other element must be an object
// and goes through decode(element, record) -> Status. An error of element i comes back prefixed with
// "key[i].".
template <class T, class Decode>
Status jsonReadList(const json& obj, std::string_view key, std::vector<T>& out, Decode decode);

// The name of a value's JSON type as errors show it ("a string", "an object", ...).
std::string jsonTypeName(const json& value);
std::string jsonTypeName(const jsonValue& value);
// The error "<key>: expected <what>, found <type of value>".
Error jsonTypeError(std::string_view key, std::string_view what, const json& value);
Error jsonTypeError(std::string_view key, std::string_view what, const jsonValue& value);

template <class T, class Decode>
Status jsonReadList(const json& obj, std::string_view key, std::vector<T>& out, Decode decode) {
    const json* m = jsonMember(obj, key);
    if (!m || m->is_null()) return {};
    if (!m->is_array()) return std::unexpected(jsonTypeError(key, "a list", *m));
    out.clear();
    out.reserve(m->size());
    for (size_t i = 0; i < m->size(); i++) {
        T item{};
        const json& el = (*m)[i];
        if (!el.is_null()) {
            if (!el.is_object())
                return std::unexpected(jsonTypeError(std::string(key) + "[" + std::to_string(i) + "]", "an object", el));
            if (auto st = decode(el, item); !st)
                return fail(std::string(key) + "[" + std::to_string(i) + "]." + st.error().Message);
        }
        out.push_back(std::move(item));
    }
    return {};
}

}  // namespace mrw
