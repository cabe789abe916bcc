#include "base/json.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/text.hpp"

namespace mrw {

namespace {

const char* const hexDigits = "0123456789abcdef";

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
            if (!std::isfinite(d)) return false;
            out += jsonNumberText(d);
            return true;
        }
        case json::value_t::string: appendQuoted(out, v.get_ref<const std::string&>()); return true;
        case json::value_t::array: {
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

bool sameKey(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::string jsonNumberText(double value) {
    double a = std::fabs(value);
    bool exponent = a != 0 && (a < 1e-6 || a >= 1e21);
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value,
                           exponent ? std::chars_format::scientific : std::chars_format::fixed);
    std::string s(buf, r.ptr);
    size_t n = s.size();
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

const json* jsonMember(const json& obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    const json* found = nullptr;
    for (const auto& [name, value] : obj.items()) {
        if (sameKey(name, key)) found = &value;
    }
    return found;
}

std::string jsonTypeName(const json& value) {
    switch (value.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float: return "a number";
        case json::value_t::string: return "a string";
        case json::value_t::array: return "a list";
        case json::value_t::object: return "an object";
        default: return "binary data";
    }
}

Error jsonTypeError(std::string_view key, std::string_view what, const json& value) {
    return Error{std::string(key) + ": expected " + std::string(what) + ", found " + jsonTypeName(value)};
}

Status jsonRead(const json& obj, std::string_view key, std::string& out) {
    const json* m = jsonMember(obj, key);
    if (!m || m->is_null()) return {};
    if (!m->is_string()) return std::unexpected(jsonTypeError(key, "a string", *m));
    out = m->get<std::string>();
    return {};
}

Status jsonRead(const json& obj, std::string_view key, bool& out) {
    const json* m = jsonMember(obj, key);
    if (!m || m->is_null()) return {};
    if (!m->is_boolean()) return std::unexpected(jsonTypeError(key, "a boolean", *m));
    out = m->get<bool>();
    return {};
}

Status jsonRead(const json& obj, std::string_view key, int64_t& out) {
    const json* m = jsonMember(obj, key);
    if (!m || m->is_null()) return {};
    if (m->is_number_integer() && !m->is_number_unsigned()) {
        out = m->get<int64_t>();
        return {};
    }
    if (m->is_number_unsigned()) {
        uint64_t u = m->get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return fail(std::string(key) + ": number out of range");
        out = static_cast<int64_t>(u);
        return {};
    }
    if (m->is_number_float()) {
        // A whole value written with a fraction or exponent ("1000.0", "1e3") still names an integer.
        double d = m->get<double>();
        if (d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
            out = static_cast<int64_t>(d);
            return {};
        }
    }
    return std::unexpected(jsonTypeError(key, "an integer", *m));
}

Status jsonRead(const json& obj, std::string_view key, int& out) {
    int64_t v = out;
    if (auto st = jsonRead(obj, key, v); !st) return st;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return fail(std::string(key) + ": number out of range");
    out = static_cast<int>(v);
    return {};
}

Status jsonRead(const json& obj, std::string_view key, double& out) {
    const json* m = jsonMember(obj, key);
    if (!m || m->is_null()) return {};
    if (!m->is_number()) return std::unexpected(jsonTypeError(key, "a number", *m));
    out = m->get<double>();
    return {};
}

Status jsonRead(const json& obj, std::string_view key, std::vector<std::string>& out) {
    const json* m = jsonMember(obj, key);
    if (!m || m->is_null()) return {};
    if (!m->is_array()) return std::unexpected(jsonTypeError(key, "a list", *m));
    std::vector<std::string> items;
    items.reserve(m->size());
    for (size_t i = 0; i < m->size(); i++) {
        const json& el = (*m)[i];
        if (el.is_null()) {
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
