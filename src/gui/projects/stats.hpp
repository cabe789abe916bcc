#pragma once
// Code statistics of a C or C++ source: lines, characters, comment lines, the balance of braces,
// parentheses and brackets outside strings and comments, and full-width punctuation in code.
#include <string>
#include <string_view>
#include <vector>

namespace mrw {

struct codeStats {
    int Lines = 0;
    int NonEmpty = 0;
    int Chars = 0;  // code points; each byte of an invalid sequence counts as one
    int Bytes = 0;
    int Comments = 0;
    int Braces = 0;
    int Parens = 0;
    int Brackets = 0;
    std::string FullWidthLines;  // line numbers joined by ", "
    std::vector<std::string> Issues;
};

codeStats codeStatsOf(std::string_view text);
std::string statsSummary(const codeStats& s);

}  // namespace mrw
