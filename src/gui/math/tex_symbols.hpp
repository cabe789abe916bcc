#pragma once
// The commands and characters of math mode: symbols with their atom classes, named functions,
// delimiters and accents.
#include <string>
#include <string_view>
#include <vector>

#include "gui/math/tex_fonts.hpp"

namespace mrw::tex {

// TeX's atom classes, which decide the spacing between neighbours.
enum class atom : uint8_t { ord, op, bin, rel, open, close, punct, inner };

enum symbolFlags : uint8_t {
    largeOp = 1,      // a big operator: Size1 in text style, Size2 in display style
    limitsOp = 2,     // puts its scripts above and below in display style
    negated = 4,      // drawn with the negation slash over it (\ne, \notin)
    thickPad = 8,     // stands between thick spaces (\iff, \implies)
};

struct symbolDef {
    std::string_view name;
    font f;
    char32_t cp;
    atom cls;
    uint8_t flags = 0;
};

// A control word of math mode that stands for one symbol (\alpha, \le, \sum), or nullptr.
const symbolDef* findSymbol(std::string_view name);
// A character typed in math mode (+, =, (, ≤, α), or nullptr when it has no meaning of its own.
const symbolDef* findCharSymbol(char32_t c);
// The names of every symbol command, for tests.
std::vector<std::string_view> symbolNames();

struct functionDef {
    std::string_view name;
    std::string_view text;   // set upright, a thin space where the name has a blank
    bool limits;
};
const functionDef* findFunction(std::string_view name);
std::vector<std::string_view> functionNames();

// A delimiter that grows: its glyph in the main font and the Size fonts, then, when it has one, an
// extensible form of a top, a middle, a bottom and a repeated piece (0 for none) from Size4 or Size1.
struct delimDef {
    char32_t cp;
    int sizes;              // how many of Size1..Size4 hold a larger glyph of cp
    font extFont;
    char32_t top, mid, bot, rep;
    bool doubleBar;         // the repeated piece is two strokes (‖)
};
// By the character a delimiter is written with ('(' '[' '|' ...) or the code point a command stands for.
const delimDef* findDelim(char32_t cp);
// The character for a delimiter command (\langle, \lfloor, \{ ...), 0 when it is none; '.' is the null one.
char32_t delimCommand(std::string_view name);

struct accentDef {
    std::string_view name;
    char32_t cp;
    bool wide;     // grows with its base from the Size fonts
};
const accentDef* findAccent(std::string_view name);
std::vector<std::string_view> accentNames();

}  // namespace mrw::tex
