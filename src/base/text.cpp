/*
 * Handles text as UTF-8 bytes, with decodeRune as the base of the counting, trimming, width,
 * quoting and filtering functions. Each of these walks forward by the length decodeRune reports,
 * which is at least 1 even for broken input, so the loops always end. Splitting, joining and
 * replacing work on plain bytes. The functions keep no state between calls.
 */
#include "base/text.hpp"

#include <ctime>

#include "base/fmt.hpp"

namespace mrw {

// pos must lie inside s. The length is set to 1 before any check, so every failure return steps
// over just one byte. For E4 B8 AD the lead byte gives 4, the next makes it 0x138 and the last
// 0x4E2D, with length 3.
char32_t decodeRune(std::string_view s, size_t pos, size_t* len) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[pos + k]); };
    unsigned char c = b(0);
    *len = 1;
    if (c < 0x80) return c;
    size_t n;
    char32_t cp, min;
    // C0 and C1 could only start overlong forms and F5 upwards only values above U+10FFFF, so they
    // are refused as lead bytes.
    if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; min = 0x80; }
    else if (c >= 0xE0 && c <= 0xEF) { n = 3; cp = c & 0x0F; min = 0x800; }
    else if (c >= 0xF0 && c <= 0xF4) { n = 4; cp = c & 0x07; min = 0x10000; }
    else return 0xFFFD;
    if (pos + n > s.size()) return 0xFFFD;
    for (size_t k = 1; k < n; k++) {
        if ((b(k) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    // Refuses overlong forms (E0 80 80 gives 0, below the minimum 0x800), values above U+10FFFF
    // and surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    *len = n;
    return cp;
}

// The inverse of decodeRune. cp is not checked, so it has to be a valid code point already.
void appendRune(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Each invalid byte counts as one.
size_t runeCount(std::string_view s) {
    size_t n = 0, len;
    for (size_t i = 0; i < s.size(); i += len, n++) decodeRune(s, i, &len);
    return n;
}

bool validUtf8(std::string_view s) {
    size_t len;
    for (size_t i = 0; i < s.size(); i += len) {
        // A U+FFFD really present in the text has length 3; only a failed decode gives it with
        // length 1.
        if (decodeRune(s, i, &len) == 0xFFFD && len == 1) return false;
    }
    return true;
}

bool isUnicodeSpace(char32_t c) {
    switch (c) {
        case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            // The run of typographic spaces U+2000 to U+200A; the zero width space U+200B is
            // outside it.
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::string trimSpace(std::string_view s) {
    size_t start = 0, len;
    while (start < s.size()) {
        char32_t c = decodeRune(s, start, &len);
        if (!isUnicodeSpace(c)) break;
        start += len;
    }
    // Decoding only goes forward, so end moves past each non-blank code point, and blanks after
    // the last one stay out. For " a b " start is 1 and end 4, which leaves "a b".
    size_t end = start, i = start;
    while (i < s.size()) {
        char32_t c = decodeRune(s, i, &len);
        i += len;
        if (!isUnicodeSpace(c)) end = i;
    }
    return std::string(s.substr(start, end - start));
}

std::string trimChars(std::string_view s, std::string_view chars) {
    size_t a = s.find_first_not_of(chars);
    if (a == std::string_view::npos) return {};
    size_t b = s.find_last_not_of(chars);
    return std::string(s.substr(a, b - a + 1));
}

// NUL takes no column, and whatever no range below names counts one, so "中a" is 3 columns wide.
int runeWidth(char32_t c) {
    if (c == 0) return 0;
    if (c >= 0x300 && c <= 0x36F) return 0;  // combining marks
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
        (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
        (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
        (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
        (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD))
        return 2;
    return 1;
}

int displayWidth(std::string_view s) {
    int w = 0;
    size_t len;
    for (size_t i = 0; i < s.size(); i += len) w += runeWidth(decodeRune(s, i, &len));
    return w;
}

// Bytes of multi-byte characters are all 0x80 or above, so they pass unchanged, whatever the
// locale.
std::string asciiLower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool endsWith(std::string_view s, std::string_view p) {
    // The size test comes first, since the unsigned subtraction would wrap for a text shorter than
    // p.
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// Gives one part more than there are separators: "a,,b" makes three parts, the middle one empty,
// and an empty text makes one empty part.
std::vector<std::string> splitString(std::string_view s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t k = s.find(sep, start);
        if (k == std::string_view::npos) {
            parts.emplace_back(s.substr(start));
            return parts;
        }
        parts.emplace_back(s.substr(start, k - start));
        start = k + 1;
    }
}

std::string joinStrings(const std::vector<std::string>& parts, std::string_view sep) {
    std::string r;
    for (size_t i = 0; i < parts.size(); i++) {
        if (i) r += sep;
        r += parts[i];
    }
    return r;
}

std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
    // An empty pattern matches everywhere, so the loop would not end.
    if (from.empty()) return s;
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        // Continues after the inserted text, so replacing "a" by "aa" does not match its own
        // output again.
        pos += to.size();
    }
    return s;
}

std::string nowStamp() {
    time_t t = time(nullptr);
    struct tm tmv;
    localtime_r(&t, &tmv);
    char buf[32];
    strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tmv);
    return buf;
}


// For "中文" (6 bytes) and n = 4, s[4] is a continuation byte, so the cut moves back to 3.
size_t utf8Cut(std::string_view s, size_t n) {
    if (n >= s.size()) return s.size();
    // Back over continuation bytes to the start of the code point that the cut would split.
    size_t end = n;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) end--;
    return end;
}

std::string clip(const std::string& text, size_t n) {
    if (text.size() <= n) return text;
    return text.substr(0, utf8Cut(text, n)) + "\n...（已截断）";
}

// 1023 gives "1023B" and 1536 gives "1.5KB"; 1048575 is still below the MB limit and rounds to
// "1024.0KB".
std::string humanSize(long long n) {
    if (n >= 1048576) return sfmt("%.1fMB", static_cast<double>(n) / 1048576.0);
    if (n < 1024) return sfmt("%dB", n);
    return sfmt("%.1fKB", static_cast<double>(n) / 1024.0);
}

// Quotes only switch the splitting off and may stand inside a word: a"b c"d is the single word ab
// cd. An empty pair of quotes adds no word, and an unclosed quote runs to the end.
std::vector<std::string> splitQuoted(const std::string& line) {
    std::vector<std::string> words;
    std::string cur;
    bool sq = false, dq = false;
    size_t len;
    for (size_t i = 0; i < line.size(); i += len) {
        char32_t c = decodeRune(line, i, &len);
        if (c == '\'' && !dq) {
            sq = !sq;
        } else if (c == '"' && !sq) {
            dq = !dq;
        } else if (c == ' ' && !sq && !dq) {
            if (!cur.empty()) words.push_back(std::move(cur));
            // A moved-from string has an unspecified value, so it is cleared before the next word.
            cur.clear();
        } else {
            appendRune(cur, c);
        }
    }
    if (!cur.empty()) words.push_back(std::move(cur));
    return words;
}

std::string stripControlChars(std::string_view s, bool keepLines) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0, len = 0; i < s.size(); i += len) {
        char32_t cp = decodeRune(s, i, &len);
        bool line = cp == '\n' || cp == '\t';
        bool invalid = cp == 0xFFFD && len == 1;  // a stray byte such as 0x9B, a C1 control to some terminals
        // A carriage return goes even with keepLines, which spares only line feed and tab.
        if ((cp < 0x20 && !(keepLines && line)) || (cp >= 0x7F && cp <= 0x9F) || invalid) continue;
        out.append(s.substr(i, len));
    }
    return out;
}

std::string terminalText(std::string_view s, bool keepLines) {
    // Stripping first leaves only whole, valid code points, so the second pass meets no broken
    // bytes.
    std::string kept = stripControlChars(s, keepLines);
    std::string out;
    out.reserve(kept.size());
    for (size_t i = 0, len = 0; i < kept.size(); i += len) {
        char32_t cp = decodeRune(kept, i, &len);
        if ((cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069)) out += sfmt("\\u%04x", static_cast<unsigned>(cp));
        else out.append(kept, i, len);
    }
    return out;
}

}  // namespace mrw
