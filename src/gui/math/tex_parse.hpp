#pragma once
// TeX math into a tree of atoms: the subset of plain TeX, LaTeX and amsmath that statements use.
// Anything outside it is an error; the parser never crashes and bounds its nesting.
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gui/math/tex_symbols.hpp"

namespace mrw::tex {

enum class nodeKind : uint8_t {
    symbol,       // one glyph
    group,        // a sub-formula acting as one atom of class cls
    fraction,     // body over body2, with or without the rule, between optional delimiters
    radical,      // body under the surd, body2 the index
    accent,       // cp over body
    overline,
    underline,
    leftRight,    // body between delimL and delimR that grow with it
    middle,       // a \middle delimiter inside leftRight
    bigDelim,     // a delimiter of a fixed size (\big ... \Bigg)
    space,        // mu of glue; muScript in script styles
    styleChange,  // \displaystyle ...
    text,         // \text: text in textFont
    function,     // \log, \operatorname: text, or body when set by \operatorname
    array,        // rows of cells
    stack,        // body with body2 set above (over) or below it
    boxed,        // body in display style inside a framed box
    hbrace,       // a horizontal brace over (over) or under body; its script is the label beyond it
    overArrow,    // an arrow cp as wide as body, over it
    extArrow,     // an arrow cp stretched under body (its upper label) and over body2 (its lower label)
};

enum class mathStyle : uint8_t { display = 0, text = 2, script = 4, scriptScript = 6 };

struct node;
using nodeList = std::vector<node>;
struct arrayData;

struct node {
    nodeKind kind = nodeKind::symbol;
    atom cls = atom::ord;
    font f = font::main;
    char32_t cp = 0;
    uint8_t flags = 0;           // symbolFlags
    int8_t limits = 0;           // 1 \limits, -1 \nolimits, 0 the operator's default
    bool defaultLimits = false;  // function: \lim-like
    bool negated = false;        // \not over it
    bool hasRule = true;         // fraction
    bool over = true;            // stack: body2 above
    int8_t forcedStyle = -1;     // fraction: \dfrac, \tfrac; styleChange: the style
    int8_t bigSize = 0;          // bigDelim: 1..4
    bool displayParts = false;   // fraction: numerator and denominator in display style (\cfrac)
    uint32_t color = 0;          // 0xAARRGGBB set by \color, 0 for the text colour
    char32_t delimL = 0, delimR = 0;
    double mu = 0, muScript = 0;
    std::string text;
    nodeList body, body2;
    bool hasSup = false, hasSub = false;
    nodeList sup, sub;
    std::shared_ptr<arrayData> array;
};

struct arrayData {
    enum kindType : uint8_t { matrix, cases, plain, aligned, gathered, substack } kind = matrix;
    std::vector<std::vector<nodeList>> rows;
    std::string align;              // per column: 'l', 'c' or 'r'; later columns repeat the pattern
    std::vector<int> vrules;        // rules at each column boundary (array only)
    std::vector<int> hlines;        // \hline count above each row, and below the last
    std::vector<double> rowExtra;   // extra space after each row, in em (\\[2pt])
};

struct parseLimits {
    size_t maxBytes = 10000;
    int maxDepth = 40;
};

std::expected<nodeList, std::string> parseTex(std::string_view tex, const parseLimits& lim = {});

}  // namespace mrw::tex
