/*
 * Writes JSON documents by walking the tree recursively, and reads them by parsing into a tree and
 * then pulling out single members. For a scalar read, jsonMember finds the node, jsonValueOf
 * reduces it to a small tagged value, and jsonTake checks the tag and converts; readMember chains
 * the three. Absent and null members count as success, so a caller puts its defaults into the
 * output before reading. The functions keep no state between calls, and parseJSON turns the
 * parser's exceptions into returned errors.
 */
#include "base/json.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/text.hpp"

namespace mrw {

namespace {

const char* const hexDigits = "0123456789abcdef";

// Walks the text one character at a time: len is 1 for ASCII and is set by decodeRune for the
// rest, and the loop advances by it, so a new branch must leave it correct.
void appendQuoted(std::string& out, std::string_view s) {
    out += '"';
    size_t len;
    for (size_t i = 0; i < s.size(); i += len) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        len = 1;
        if (b < 0x80) {
            switch (b) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                default:
                    if (b < 0x20 || b == '<' || b == '>' || b == '&') {
                        out += "\\u00";
                        out += hexDigits[b >> 4];
                        out += hexDigits[b & 0xF];
                    } else {
                        out += static_cast<char>(b);
                    }
            }
            continue;
        }
        char32_t cp = decodeRune(s, i, &len);
        // A genuine U+FFFD takes three bytes in UTF-8, so the length of 1 is what tells an
        // undecodable byte from it; the genuine one is copied through below.
        if (cp == 0xFFFD && len == 1) {
            out += "\\ufffd";
        } else if (cp == 0x2028 || cp == 0x2029) {
            out += cp == 0x2028 ? "\\u2028" : "\\u2029";
        } else {
            out.append(s.substr(i, len));
        }
    }
    out += '"';
}

// Appends v without indentation in front, as the caller has already placed it on its line; depth
// is the level of that line. With {"a":[1]} at depth 0, the 1 gets four blanks, the ] two and the
// } none. After a false, out holds a partly written text that must be dropped. The recursion goes
// as deep as the document nests.
bool appendValue(std::string& out, const json& v, int depth) {
    auto newline = [&](int level) {
        out += '\n';
        out.append(static_cast<size_t>(level) * 2, ' ');
    };
    switch (v.type()) {
        case json::value_t::null: out += "null"; return true;
        case json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return true;
        case json::value_t::number_integer: out += std::to_string(v.get<int64_t>()); return true;
        case json::value_t::number_unsigned: out += std::to_string(v.get<uint64_t>()); return true;
        case json::value_t::number_float: {
            double d = v.get<double>();
            // JSON has no spelling for NaN or infinities; the false passes up through the
            // enclosing containers and ends the writing.
            if (!std::isfinite(d)) return false;
            out += jsonNumberText(d);
            return true;
        }
        case json::value_t::string: appendQuoted(out, v.get_ref<const std::string&>()); return true;
        case json::value_t::array: {
            // Handled first because the general path would put a line break between the brackets.
            if (v.empty()) {
                out += "[]";
                return true;
            }
            out += '[';
            bool first = true;
            for (const auto& el : v) {
                if (!first) out += ',';
                first = false;
                newline(depth + 1);
                if (!appendValue(out, el, depth + 1)) return false;
            }
            newline(depth);
            out += ']';
            return true;
        }
        case json::value_t::object: {
            if (v.empty()) {
                out += "{}";
                return true;
            }
            out += '{';
            bool first = true;
            for (const auto& [key, el] : v.items()) {
                if (!first) out += ',';
                first = false;
                newline(depth + 1);
                appendQuoted(out, key);
                out += ": ";
                if (!appendValue(out, el, depth + 1)) return false;
            }
            newline(depth);
            out += '}';
            return true;
        }
        default:
            return false;  // binary values have no JSON text
    }
}

}  // namespace

std::string jsonNumberText(double value) {
    double a = std::fabs(value);
    // Zero is excluded by hand, since it would otherwise count as smaller than 1e-6 and be written
    // with an exponent.
    bool exponent = a != 0 && (a < 1e-6 || a >= 1e21);
    // Large enough for both notations: plain text below 1e21 has at most 21 digits before the
    // point, and near 1e-6 it is a sign, some zeros and up to 17 digits. That is why the
    // conversion's error code is not consulted.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value,
                           exponent ? std::chars_format::scientific : std::chars_format::fixed);
    std::string s(buf, r.ptr);
    size_t n = s.size();
    // to_chars writes at least two exponent digits, so 1e-7 arrives as "1e-07" and loses the '0'
    // here. "1e-10" has no leading zero to drop, and positive exponents start at 21.
    if (exponent && n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0') s.erase(n - 2, 1);
    return s;
}

std::string jsonQuote(std::string_view text) {
    std::string out;
    appendQuoted(out, text);
    return out;
}

Result<std::string> jsonText(const json& value) {
    std::string out;
    if (!appendValue(out, value, 0)) return fail("json: unsupported value (a number that is not finite)");
    out += '\n';
    return out;
}

Result<json> parseJSON(std::string_view text) {
    try {
        return json::parse(text.begin(), text.end());
    } catch (const json::exception& e) {
        std::string msg = e.what();
        // The library prefixes its own error id in brackets; the reason is what a reader needs.
        if (msg.starts_with("[")) {
            if (size_t close = msg.find("] "); close != std::string::npos) msg = msg.substr(close + 2);
        }
        return fail("json: " + msg);
    }
}

// The scan does not stop at a match, because a later one has to replace it. The pointer leads into
// obj, so it is good only while obj lives and is not changed.
const json* jsonMember(const json& obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    const json* found = nullptr;
    for (const auto& [name, value] : obj.items()) {
        if (jsonSameKey(name, key)) found = &value;
    }
    return found;
}

// Folds only A to Z, independent of the locale; bytes of non-ASCII letters must match exactly.
// Folding never changes a length, so texts of different sizes can be told apart at once.
bool jsonSameKey(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

jsonValue jsonValueOf(const json& node) {
    using k = jsonValue::kind;
    jsonValue v;
    switch (node.type()) {
        case json::value_t::boolean: v.Kind = k::Boolean; v.Bool = node.get<bool>(); break;
        case json::value_t::number_integer: v.Kind = k::Integer; v.Int = node.get<int64_t>(); break;
        case json::value_t::number_unsigned: v.Kind = k::Unsigned; v.Uint = node.get<uint64_t>(); break;
        case json::value_t::number_float: v.Kind = k::Float; v.Float = node.get<double>(); break;
        case json::value_t::string: v.Kind = k::String; v.Text = node.get_ref<const std::string&>(); break;
        case json::value_t::array: v.Kind = k::List; break;
        case json::value_t::object: v.Kind = k::Object; break;
        default: break;  // null; binary values never come from parsing
    }
    return v;
}

std::string jsonTypeName(const jsonValue& value) {
    using k = jsonValue::kind;
    switch (value.Kind) {
        case k::Null: return "null";
        case k::Boolean: return "a boolean";
        case k::Integer:
        case k::Unsigned:
        case k::Float: return "a number";
        case k::String: return "a string";
        case k::List: return "a list";
        case k::Object: return "an object";
    }
    return "null";
}

// Binary is tested first because jsonValueOf would turn it into a Null and the error would then
// say "null".
std::string jsonTypeName(const json& value) {
    if (value.is_binary()) return "binary data";
    return jsonTypeName(jsonValueOf(value));
}

Error jsonTypeError(std::string_view key, std::string_view what, const jsonValue& value) {
    return Error{std::string(key) + ": expected " + std::string(what) + ", found " + jsonTypeName(value)};
}

Error jsonTypeError(std::string_view key, std::string_view what, const json& value) {
    return Error{std::string(key) + ": expected " + std::string(what) + ", found " + jsonTypeName(value)};
}

// Null is tested before the type, here and in the other overloads, so it succeeds and keeps the
// caller's value. The characters are copied, so out does not depend on what v.Text points into.
Status jsonTake(const jsonValue& v, std::string_view key, std::string& out) {
    if (v.Kind == jsonValue::kind::Null) return {};
    if (v.Kind != jsonValue::kind::String) return std::unexpected(jsonTypeError(key, "a string", v));
    out.assign(v.Text);
    return {};
}

Status jsonTake(const jsonValue& v, std::string_view key, bool& out) {
    if (v.Kind == jsonValue::kind::Null) return {};
    if (v.Kind != jsonValue::kind::Boolean) return std::unexpected(jsonTypeError(key, "a boolean", v));
    out = v.Bool;
    return {};
}

Status jsonTake(const jsonValue& v, std::string_view key, int64_t& out) {
    using k = jsonValue::kind;
    switch (v.Kind) {
        case k::Null: return {};
        case k::Integer: out = v.Int; return {};
        case k::Unsigned:
            // Comparing as unsigned comes before the cast: 9223372036854775808 is one above the
            // int64_t maximum and is refused instead of turning negative.
            if (v.Uint > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                return fail(std::string(key) + ": number out of range");
            out = static_cast<int64_t>(v.Uint);
            return {};
        // The upper bound is strict because 2^63 is a double that int64_t cannot hold, while -2^63
        // fits. NaN fails the equality and infinities fail the bounds. What is left over, such as
        // 2.5 or 1e19, drops to the type error below.
        case k::Float:
            // A whole value written with a fraction or exponent ("1000.0", "1e3") still names an integer.
            if (v.Float == std::trunc(v.Float) && v.Float >= -9223372036854775808.0 && v.Float < 9223372036854775808.0) {
                out = static_cast<int64_t>(v.Float);
                return {};
            }
            break;
        default: break;
    }
    return std::unexpected(jsonTypeError(key, "an integer", v));
}

Status jsonTake(const jsonValue& v, std::string_view key, int& out) {
    // Starting from out lets a null pass through the int64_t overload and come back as the same
    // value. A number such as 3000000000 passes that overload and is stopped by the range check,
    // with out untouched.
    int64_t n = out;
    if (auto st = jsonTake(v, key, n); !st) return st;
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        return fail(std::string(key) + ": number out of range");
    out = static_cast<int>(n);
    return {};
}

// Whole numbers are accepted too, but beyond 2^53 they may be rounded: 9007199254740993 becomes
// 9007199254740992.
Status jsonTake(const jsonValue& v, std::string_view key, double& out) {
    using k = jsonValue::kind;
    switch (v.Kind) {
        case k::Null: return {};
        case k::Integer: out = static_cast<double>(v.Int); return {};
        case k::Unsigned: out = static_cast<double>(v.Uint); return {};
        case k::Float: out = v.Float; return {};
        default: return std::unexpected(jsonTypeError(key, "a number", v));
    }
}

namespace {

// The type of out selects the jsonTake overload. Errors name the key as the caller wrote it, not
// in the letter case found in the document.
template <class T>
Status readMember(const json& obj, std::string_view key, T& out) {
    const json* m = jsonMember(obj, key);
    if (!m) return {};
    return jsonTake(jsonValueOf(*m), key, out);
}

}  // namespace

Status jsonRead(const json& obj, std::string_view key, std::string& out) { return readMember(obj, key, out); }
Status jsonRead(const json& obj, std::string_view key, bool& out) { return readMember(obj, key, out); }
Status jsonRead(const json& obj, std::string_view key, int64_t& out) { return readMember(obj, key, out); }
Status jsonRead(const json& obj, std::string_view key, int& out) { return readMember(obj, key, out); }
Status jsonRead(const json& obj, std::string_view key, double& out) { return readMember(obj, key, out); }

// Collects into a separate list and replaces out only at the end, so a wrong element leaves out as
// it was, while an empty list empties it. Given "tags": ["a", null, 3], the error names tags[2].
Status jsonRead(const json& obj, std::string_view key, std::vector<std::string>& out) {
    const json* m = jsonMember(obj, key);
    if (!m || m->is_null()) return {};
    if (!m->is_array()) return std::unexpected(jsonTypeError(key, "a list", *m));
    std::vector<std::string> items;
    items.reserve(m->size());
    for (size_t i = 0; i < m->size(); i++) {
        const json& el = (*m)[i];
        if (el.is_null()) {
            // A null still takes a place, as an empty text, so that later elements keep their
            // index.
            items.emplace_back();
        } else if (el.is_string()) {
            items.push_back(el.get<std::string>());
        } else {
            return std::unexpected(jsonTypeError(std::string(key) + "[" + std::to_string(i) + "]", "a string", el));
        }
    }
    out = std::move(items);
    return {};
}

}  // namespace mrw
