/*
 * Scans a source text line by line with a small state machine that tells code from strings,
 * character literals and comments, and turns the tallies into a report. codeStatsOf does the
 * counting and also words the issues, already translated; statsSummary only formats what it is
 * given. Only an open block comment carries over to the next line. Nothing is kept between calls.
 */
#include "gui/projects/stats.hpp"

#include "base/fmt.hpp"
#include "base/i18n.hpp"
#include "base/text.hpp"

namespace mrw {

namespace {

// Takes code points, not bytes: the full-width semicolon U+FF1B is listed and U+300B lies in the
// range, while the ASCII semicolon gives false.
bool fullWidth(char32_t c) {
    switch (c) {
        case 0x2018: case 0x2019: case 0x201C: case 0x201D: case 0x3002:
        case 0xFF01: case 0xFF08: case 0xFF09: case 0xFF0C: case 0xFF1A: case 0xFF1B: case 0xFF1F:
            return true;
        default: return c >= 0x300A && c <= 0x3011;
    }
}

// Strings and character literals are separate states so that each closes only on its own quote:
// the double quote in '"' opens no string. The line state lasts to the end of the line.
enum class scan { code, block, str, chr, line };

}  // namespace

codeStats codeStatsOf(std::string_view text) {
    codeStats s;
    s.Bytes = int(text.size());
    s.Chars = int(runeCount(text));
    // Blank text keeps zero lines and no issues, but its bytes and characters are already counted.
    if (trimSpace(text).empty()) return s;

    size_t feeds = 0;
    for (char c : text) feeds += c == '\n';
    // A final line feed ends the last line and starts no new one: "a\nb\n" has two feeds, drops to
    // one and gives 2 lines, the same as "a\nb".
    if (text.ends_with('\n')) --feeds;
    s.Lines = int(feeds) + 1;

    bool inBlock = false;
    std::vector<int> marked;
    size_t start = 0;
    for (int number = 1;; ++number) {
        size_t end = text.find('\n', start);
        std::string_view piece = text.substr(start, end == std::string_view::npos ? text.size() - start : end - start);
        // The empty piece after a final line feed is no line: it counts for nothing.
        bool last = end == std::string_view::npos;
        if (last && piece.empty()) break;

        std::string t = trimSpace(piece);
        if (!t.empty()) ++s.NonEmpty;
        // Judged by how the trimmed line begins, with inBlock still holding the state from the end
        // of the line before. Code followed by a trailing // comment is not counted.
        if (inBlock || t.starts_with("//") || t.starts_with("/*") || t.starts_with("*")) ++s.Comments;

        scan state = inBlock ? scan::block : scan::code;
        bool fullHere = false;
        size_t len = 0;
        for (size_t i = 0; i < piece.size(); i += len) {
            char32_t c = decodeRune(piece, i, &len);
            // A raw byte is enough for looking ahead: it is compared only with / and *, and no
            // byte of a multi-byte UTF-8 character equals an ASCII one.
            char32_t next = i + len < piece.size() ? char32_t(static_cast<unsigned char>(piece[i + len])) : 0;
            switch (state) {
                case scan::block:
                    if (c == '*' && next == '/') {
                        state = scan::code;
                        len += 1;
                    }
                    break;
                case scan::str:
                case scan::chr:
                    if (c == '\\') {
                        // Skips the whole escaped character, so the quote in \" does not end the
                        // string. A backslash at the end of the line has nothing to skip.
                        if (i + len < piece.size()) {
                            size_t skip = 0;
                            decodeRune(piece, i + len, &skip);
                            len += skip;
                        }
                    } else if (c == (state == scan::str ? U'"' : U'\'')) {
                        state = scan::code;
                    }
                    break;
                case scan::line: break;
                case scan::code:
                    if (c == '/' && next == '/') {
                        state = scan::line;
                        len += 1;
                    } else if (c == '/' && next == '*') {
                        state = scan::block;
                        len += 1;
                    } else if (c == '"') {
                        state = scan::str;
                    } else if (c == '\'') {
                        state = scan::chr;
                    } else if (c == '{') {
                        // The three tallies are opening minus closing, so a negative value means
                        // surplus closers: }}{ gives -1.
                        ++s.Braces;
                    } else if (c == '}') {
                        --s.Braces;
                    } else if (c == '(') {
                        ++s.Parens;
                    } else if (c == ')') {
                        --s.Parens;
                    } else if (c == '[') {
                        ++s.Brackets;
                    } else if (c == ']') {
                        --s.Brackets;
                    }
                    break;
            }
            // Tested after the state change, so full-width punctuation inside strings and comments
            // is ignored.
            if (state == scan::code && fullWidth(c)) fullHere = true;
        }
        inBlock = state == scan::block;
        if (fullHere) marked.push_back(number);
        if (last) break;
        start = end + 1;
    }

    std::vector<std::string> numbers;
    for (int n : marked) numbers.push_back(std::to_string(n));
    s.FullWidthLines = joinStrings(numbers, ", ");
    // Any nonzero balance is reported with its sign, so -1 shows as -1.
    if (s.Braces) s.Issues.push_back(sfmt(tr("大括号不配对（差 %d 个）"), s.Braces));
    if (s.Parens) s.Issues.push_back(sfmt(tr("圆括号不配对（差 %d 个）"), s.Parens));
    if (s.Brackets) s.Issues.push_back(sfmt(tr("方括号不配对（差 %d 个）"), s.Brackets));
    if (!s.FullWidthLines.empty())
        s.Issues.push_back(sfmt(tr("第 %s 行疑似出现全角标点/汉字（常见于中文输入法），会导致编译错误"), s.FullWidthLines));
    return s;
}

// Issues go one per line below the totals; with none, a single sentence says so.
std::string statsSummary(const codeStats& s) {
    std::string out = sfmt(tr("行数 %d（非空 %d，注释 %d）    字符 %d / %d 字节\n\n"), s.Lines, s.NonEmpty, s.Comments,
                           s.Chars, s.Bytes);
    out += sfmt(tr("括号配对  { %d    ( %d    [ %d\n"), s.Braces, s.Parens, s.Brackets);
    if (s.Issues.empty()) return out + tr("\n没有发现问题。");
    out += tr("\n⚠ 检查结果：");
    for (const std::string& issue : s.Issues) out += "\n  · " + issue;
    return out;
}

}  // namespace mrw
