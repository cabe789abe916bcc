#pragma once
// UTF-8 and text helpers shared by every module.
#include <string>
#include <string_view>
#include <vector>

namespace mrw {

// Decodes one code point at s[pos]; an invalid byte gives U+FFFD and length 1.
char32_t decodeRune(std::string_view s, size_t pos, size_t* len);
void appendRune(std::string& out, char32_t cp);
size_t runeCount(std::string_view s);
bool validUtf8(std::string_view s);

bool isUnicodeSpace(char32_t cp);
// The text without control characters (C0 but line breaks and tabs when keepLines, DEL, C1) and without
// bytes that are no UTF-8: what an outside party sends can then neither steer the terminal nor plant
// lines in a file.
std::string stripControlChars(std::string_view s, bool keepLines);
// A text from a file or from another party as a terminal gets it: stripControlChars, and each
// bidirectional embedding, override or isolate (U+202A to U+202E, U+2066 to U+2069) shown as an escape
// such as "\u202e", so that it can neither steer the terminal nor reorder what is printed around it.
std::string terminalText(std::string_view s, bool keepLines = false);
// Trims Unicode white space at both ends.
std::string trimSpace(std::string_view s);
// Trims the given ASCII characters at both ends.
std::string trimChars(std::string_view s, std::string_view chars);

// Display columns: East Asian wide and full-width characters count two.
int runeWidth(char32_t cp);
int displayWidth(std::string_view s);

std::string asciiLower(std::string_view s);
bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
std::vector<std::string> splitString(std::string_view s, char sep);
std::string joinStrings(const std::vector<std::string>& parts, std::string_view sep);
std::string replaceAll(std::string s, std::string_view from, std::string_view to);

// The current local time as "YYYY-MM-DD HH:MM:SS".
std::string nowStamp();

// The longest start of s of at most n bytes that ends on a code point boundary.
size_t utf8Cut(std::string_view s, size_t n);
// A text longer than n bytes cut to at most n bytes on a code point boundary, followed by a line break
// and "...（已截断）" (shown as it stands in every language); a shorter text unchanged.
std::string clip(const std::string& text, size_t n);

std::string humanSize(long long bytes);
// Splits a command line at blanks, honouring single and double quotes (no escapes).
std::vector<std::string> splitQuoted(const std::string& line);

}  // namespace mrw
