/*
 * Static tables of math-mode symbols, functions, growing delimiters and accents, with the lookups
 * that turn a name or a code point into a row. The lookups by name and findCharSymbol index their
 * table in a hash map on first use and keep it; findDelim scans its table, and delimCommand has a
 * map of its own. Results point into the tables, which live as long as the program, so callers own
 * nothing and may keep the pointers. A miss gives nullptr, or 0 from delimCommand. A delimiter
 * command takes two steps: delimCommand gives its character, and findDelim gives the row for that
 * character.
 */
#include "gui/math/tex_symbols.hpp"

#include <algorithm>
#include <unordered_map>

namespace mrw::tex {
namespace {

using enum atom;
// Big operators name S1, their text-style font; the larger display form is asked for by the
// largeOp flag, not by a second row.
constexpr font M = font::main, I = font::mathItalic, A = font::ams, S1 = font::size1;

// Row order matters where several commands share a code point, because findCharSymbol takes the
// first row that qualifies. A typed U+22A5 is the relation of \perp, not the ordinary \bot, and a
// typed U+27FA is \Longleftrightarrow without the thickPad of \iff. Moving such a row changes how
// typed text is spaced. A negated row holds the code point of the plain symbol: \ne is '=' plus
// the flag. Integrals carry largeOp without limitsOp, so unlike \sum they keep their scripts at
// the side in display style.
const symbolDef symbols[] = {
    // Greek: lower case italic, upper case upright.
    {"alpha", I, 0x3B1, ord}, {"beta", I, 0x3B2, ord}, {"gamma", I, 0x3B3, ord},
    {"delta", I, 0x3B4, ord}, {"epsilon", I, 0x3F5, ord}, {"varepsilon", I, 0x3B5, ord},
    {"zeta", I, 0x3B6, ord}, {"eta", I, 0x3B7, ord}, {"theta", I, 0x3B8, ord},
    {"vartheta", I, 0x3D1, ord}, {"iota", I, 0x3B9, ord}, {"kappa", I, 0x3BA, ord},
    {"lambda", I, 0x3BB, ord}, {"mu", I, 0x3BC, ord}, {"nu", I, 0x3BD, ord}, {"xi", I, 0x3BE, ord},
    {"omicron", I, 0x3BF, ord}, {"pi", I, 0x3C0, ord}, {"varpi", I, 0x3D6, ord}, {"rho", I, 0x3C1, ord},
    {"varrho", I, 0x3F1, ord}, {"sigma", I, 0x3C3, ord}, {"varsigma", I, 0x3C2, ord},
    {"tau", I, 0x3C4, ord}, {"upsilon", I, 0x3C5, ord}, {"phi", I, 0x3D5, ord},
    {"varphi", I, 0x3C6, ord}, {"chi", I, 0x3C7, ord}, {"psi", I, 0x3C8, ord},
    {"omega", I, 0x3C9, ord},
    {"Gamma", M, 0x393, ord}, {"Delta", M, 0x394, ord}, {"Theta", M, 0x398, ord},
    {"Lambda", M, 0x39B, ord}, {"Xi", M, 0x39E, ord}, {"Pi", M, 0x3A0, ord}, {"Sigma", M, 0x3A3, ord},
    {"Upsilon", M, 0x3A5, ord}, {"Phi", M, 0x3A6, ord}, {"Psi", M, 0x3A8, ord},
    {"Omega", M, 0x3A9, ord},

    // Relations.
    {"le", M, 0x2264, rel}, {"leq", M, 0x2264, rel}, {"ge", M, 0x2265, rel}, {"geq", M, 0x2265, rel},
    {"leqslant", A, 0x2A7D, rel}, {"geqslant", A, 0x2A7E, rel},
    {"nleq", A, 0x2270, rel}, {"ngeq", A, 0x2271, rel},
    {"ne", M, '=', rel, negated}, {"neq", M, '=', rel, negated},
    {"lt", M, '<', rel}, {"gt", M, '>', rel},
    {"equiv", M, 0x2261, rel}, {"approx", M, 0x2248, rel}, {"sim", M, 0x223C, rel},
    {"simeq", M, 0x2243, rel}, {"cong", M, 0x2245, rel}, {"asymp", M, 0x224D, rel},
    {"doteq", M, 0x2250, rel}, {"propto", M, 0x221D, rel},
    {"in", M, 0x2208, rel}, {"notin", M, 0x2208, rel, negated}, {"ni", M, 0x220B, rel},
    {"subset", M, 0x2282, rel}, {"supset", M, 0x2283, rel}, {"subseteq", M, 0x2286, rel},
    {"supseteq", M, 0x2287, rel}, {"subsetneq", A, 0x228A, rel}, {"supsetneq", A, 0x228B, rel},
    {"nsubseteq", A, 0x2288, rel},
    {"mid", M, 0x2223, rel}, {"nmid", A, 0x2224, rel}, {"parallel", M, 0x2225, rel},
    {"perp", M, 0x22A5, rel}, {"ll", M, 0x226A, rel}, {"gg", M, 0x226B, rel},
    {"prec", M, 0x227A, rel}, {"succ", M, 0x227B, rel}, {"preceq", M, 0x2AAF, rel},
    {"succeq", M, 0x2AB0, rel}, {"models", M, 0x22A8, rel}, {"vdash", M, 0x22A2, rel},
    {"dashv", M, 0x22A3, rel},
    {"because", A, 0x2235, rel}, {"therefore", A, 0x2234, rel},
    {"to", M, 0x2192, rel}, {"rightarrow", M, 0x2192, rel}, {"gets", M, 0x2190, rel},
    {"leftarrow", M, 0x2190, rel}, {"leftrightarrow", M, 0x2194, rel},
    {"Rightarrow", M, 0x21D2, rel}, {"Leftarrow", M, 0x21D0, rel}, {"Leftrightarrow", M, 0x21D4, rel},
    {"longrightarrow", M, 0x27F6, rel}, {"longleftarrow", M, 0x27F5, rel},
    {"longleftrightarrow", M, 0x27F7, rel}, {"Longrightarrow", M, 0x27F9, rel},
    {"Longleftarrow", M, 0x27F8, rel}, {"Longleftrightarrow", M, 0x27FA, rel},
    {"iff", M, 0x27FA, rel, thickPad}, {"implies", M, 0x27F9, rel, thickPad},
    {"impliedby", M, 0x27F8, rel, thickPad},
    {"mapsto", M, 0x21A6, rel}, {"uparrow", M, 0x2191, rel}, {"downarrow", M, 0x2193, rel},
    {"Uparrow", M, 0x21D1, rel}, {"Downarrow", M, 0x21D3, rel},

    // Binary operators.
    {"pm", M, 0xB1, bin}, {"mp", M, 0x2213, bin}, {"times", M, 0xD7, bin}, {"div", M, 0xF7, bin},
    {"cdot", M, 0x22C5, bin}, {"ast", M, 0x2217, bin}, {"star", M, 0x22C6, bin},
    {"circ", M, 0x2218, bin}, {"bullet", M, 0x2219, bin}, {"cup", M, 0x222A, bin},
    {"cap", M, 0x2229, bin}, {"setminus", M, 0x2216, bin}, {"wedge", M, 0x2227, bin},
    {"land", M, 0x2227, bin}, {"vee", M, 0x2228, bin}, {"lor", M, 0x2228, bin},
    {"oplus", M, 0x2295, bin}, {"ominus", M, 0x2296, bin}, {"otimes", M, 0x2297, bin},
    {"oslash", M, 0x2298, bin}, {"odot", M, 0x2299, bin}, {"sqcup", M, 0x2294, bin},
    {"sqcap", M, 0x2293, bin}, {"uplus", M, 0x228E, bin}, {"amalg", M, 0x2A3F, bin},
    {"diamond", M, 0x22C4, bin}, {"triangleleft", M, 0x25C3, bin}, {"triangleright", M, 0x25B9, bin},
    {"wr", M, 0x2240, bin}, {"dagger", M, 0x2020, bin}, {"ddagger", M, 0x2021, bin},

    // Big operators.
    {"sum", S1, 0x2211, op, largeOp | limitsOp}, {"prod", S1, 0x220F, op, largeOp | limitsOp},
    {"coprod", S1, 0x2210, op, largeOp | limitsOp}, {"int", S1, 0x222B, op, largeOp},
    {"iint", S1, 0x222C, op, largeOp}, {"iiint", S1, 0x222D, op, largeOp},
    {"oint", S1, 0x222E, op, largeOp},
    {"bigcup", S1, 0x22C3, op, largeOp | limitsOp}, {"bigcap", S1, 0x22C2, op, largeOp | limitsOp},
    {"bigvee", S1, 0x22C1, op, largeOp | limitsOp}, {"bigwedge", S1, 0x22C0, op, largeOp | limitsOp},
    {"bigoplus", S1, 0x2A01, op, largeOp | limitsOp}, {"bigotimes", S1, 0x2A02, op, largeOp | limitsOp},
    {"bigodot", S1, 0x2A00, op, largeOp | limitsOp}, {"biguplus", S1, 0x2A04, op, largeOp | limitsOp},
    {"bigsqcup", S1, 0x2A06, op, largeOp | limitsOp},

    // Ordinary symbols.
    {"infty", M, 0x221E, ord}, {"partial", M, 0x2202, ord}, {"forall", M, 0x2200, ord},
    {"exists", M, 0x2203, ord}, {"nexists", A, 0x2204, ord}, {"emptyset", M, 0x2205, ord},
    {"varnothing", A, 0x2205, ord}, {"nabla", M, 0x2207, ord}, {"neg", M, 0xAC, ord},
    {"lnot", M, 0xAC, ord}, {"prime", M, 0x2032, ord}, {"ell", M, 0x2113, ord},
    {"hbar", M, 0x210F, ord}, {"Re", M, 0x211C, ord}, {"Im", M, 0x2111, ord}, {"wp", M, 0x2118, ord},
    {"aleph", M, 0x2135, ord}, {"angle", M, 0x2220, ord}, {"triangle", M, 0x25B3, ord},
    {"top", M, 0x22A4, ord}, {"bot", M, 0x22A5, ord}, {"surd", M, 0x221A, ord},
    {"square", A, 0x25A1, ord}, {"checkmark", A, 0x2713, ord},
    {"clubsuit", M, 0x2663, ord}, {"diamondsuit", M, 0x2662, ord}, {"heartsuit", M, 0x2661, ord},
    {"spadesuit", M, 0x2660, ord},
    {"backslash", M, '\\', ord}, {"vert", M, '|', ord}, {"Vert", M, 0x2225, ord}, {"|", M, 0x2225, ord},
    {"lvert", M, '|', open}, {"rvert", M, '|', close}, {"lVert", M, 0x2225, open},
    {"rVert", M, 0x2225, close},
    {"langle", M, 0x27E8, open}, {"rangle", M, 0x27E9, close}, {"lfloor", M, 0x230A, open},
    {"rfloor", M, 0x230B, close}, {"lceil", M, 0x2308, open}, {"rceil", M, 0x2309, close},
    {"{", M, '{', open}, {"}", M, '}', close}, {"lbrace", M, '{', open}, {"rbrace", M, '}', close},
    {"lbrack", M, '[', open}, {"rbrack", M, ']', close},
    {"#", M, '#', ord}, {"$", M, '$', ord}, {"%", M, '%', ord}, {"&", M, '&', ord}, {"_", M, '_', ord},

    // Dots and punctuation.
    {"ldots", M, 0x2026, inner}, {"dots", M, 0x2026, inner}, {"cdots", M, 0x22EF, inner},
    {"vdots", M, 0x22EE, ord}, {"ddots", M, 0x22F1, inner}, {"colon", M, ':', punct},
    {"ldotp", M, '.', punct}, {"cdotp", M, 0x22C5, punct},
};

// ASCII characters with a meaning of their own; letters, digits and characters such as { ^ _ &
// have no row, so findCharSymbol gives nullptr for them. The code point may differ from the key: a
// typed - becomes the minus sign U+2212 and * becomes U+2217. The class may differ from that of a
// similar command: a typed : is a relation, while \colon is punctuation.
const symbolDef chars[] = {
    {"+", M, '+', bin}, {"-", M, 0x2212, bin}, {"*", M, 0x2217, bin}, {"/", M, '/', ord},
    {"=", M, '=', rel}, {"<", M, '<', rel}, {">", M, '>', rel}, {":", M, ':', rel},
    {"(", M, '(', open}, {")", M, ')', close}, {"[", M, '[', open}, {"]", M, ']', close},
    {"|", M, '|', ord}, {",", M, ',', punct}, {";", M, ';', punct}, {".", M, '.', ord},
    {"!", M, '!', close}, {"?", M, '?', close}, {"@", M, '@', ord}, {"\"", M, '"', ord},
};

// The text differs from the name only for \liminf and \limsup, where the blank becomes a thin
// space. The last field is true for the functions that take limits as \lim does, such as \max,
// \det and \Pr.
const functionDef functions[] = {
    {"arccos", "arccos", false}, {"arcsin", "arcsin", false}, {"arctan", "arctan", false},
    {"arg", "arg", false}, {"cos", "cos", false}, {"cosh", "cosh", false}, {"cot", "cot", false},
    {"coth", "coth", false}, {"csc", "csc", false}, {"deg", "deg", false}, {"det", "det", true},
    {"dim", "dim", false}, {"exp", "exp", false}, {"gcd", "gcd", true}, {"hom", "hom", false},
    {"inf", "inf", true}, {"ker", "ker", false}, {"lg", "lg", false}, {"lim", "lim", true},
    {"liminf", "lim inf", true}, {"limsup", "lim sup", true}, {"ln", "ln", false},
    {"log", "log", false}, {"max", "max", true}, {"min", "min", true}, {"Pr", "Pr", true},
    {"sec", "sec", false}, {"sin", "sin", false}, {"sinh", "sinh", false}, {"sup", "sup", true},
    {"tan", "tan", false}, {"tanh", "tanh", false},
};

// After the character come the count of larger glyphs, the font of the pieces, then top, middle,
// bottom and repeated piece. Floors and ceilings are brackets with one end left out: U+230A uses
// the bottom and repeated piece of '[' but has no top. Bars have no larger glyph and grow from the
// repeated piece alone. Angle brackets have four larger glyphs but no pieces, so their height is
// bounded; the slashes have neither and stay at the main font's glyph.
const delimDef delims[] = {
    {'(', 4, font::size4, 0x239B, 0, 0x239D, 0x239C, false},
    {')', 4, font::size4, 0x239E, 0, 0x23A0, 0x239F, false},
    {'[', 4, font::size4, 0x23A1, 0, 0x23A3, 0x23A2, false},
    {']', 4, font::size4, 0x23A4, 0, 0x23A6, 0x23A5, false},
    {'{', 4, font::size4, 0x23A7, 0x23A8, 0x23A9, 0x23AA, false},
    {'}', 4, font::size4, 0x23AB, 0x23AC, 0x23AD, 0x23AA, false},
    {0x230A, 4, font::size4, 0, 0, 0x23A3, 0x23A2, false},
    {0x230B, 4, font::size4, 0, 0, 0x23A6, 0x23A5, false},
    {0x2308, 4, font::size4, 0x23A1, 0, 0, 0x23A2, false},
    {0x2309, 4, font::size4, 0x23A4, 0, 0, 0x23A5, false},
    {'|', 0, font::size1, 0, 0, 0, 0x2223, false},
    {0x2223, 0, font::size1, 0, 0, 0, 0x2223, false},
    {0x2225, 0, font::size1, 0, 0, 0, 0x2223, true},
    {0x27E8, 4, font::main, 0, 0, 0, 0, false},
    {0x27E9, 4, font::main, 0, 0, 0, 0, false},
    {'/', 0, font::main, 0, 0, 0, 0, false},
    {'\\', 0, font::main, 0, 0, 0, 0, false},
};

// \hat and \widehat share a code point, as do \tilde and \widetilde; only the last field tells
// them apart. A search by code point would therefore be ambiguous, and findAccent goes by name.
const accentDef accents[] = {
    {"hat", 0x2C6, false}, {"check", 0x2C7, false}, {"tilde", 0x2DC, false}, {"acute", 0x2CA, false},
    {"grave", 0x2CB, false}, {"dot", 0x2D9, false}, {"ddot", 0xA8, false}, {"breve", 0x2D8, false},
    {"bar", 0x2C9, false}, {"vec", 0x20D7, false}, {"mathring", 0x2DA, false},
    {"widehat", 0x2C6, true}, {"widetilde", 0x2DC, true},
};

// Works for any table whose rows have a name. The keys view the names and the values point at the
// rows, so nothing is copied and the table must outlive the map; the tables here are static.
template <class T, size_t N>
std::unordered_map<std::string_view, const T*> indexOf(const T (&table)[N]) {
    std::unordered_map<std::string_view, const T*> m;
    // emplace keeps the first row when a name occurs twice, so a later duplicate would never be
    // found, though namesOf would still list it.
    for (const T& e : table) m.emplace(e.name, &e);
    return m;
}

// Uses find rather than operator[], so a miss adds nothing and the shared index stays constant
// after it is built.
template <class T>
const T* lookup(const std::unordered_map<std::string_view, const T*>& index, std::string_view name) {
    auto it = index.find(name);
    return it == index.end() ? nullptr : it->second;
}

// Lists the names in table order, in a new vector on each call; the views stay valid because the
// names are string literals.
template <class T, size_t N>
std::vector<std::string_view> namesOf(const T (&table)[N]) {
    std::vector<std::string_view> v;
    for (const T& e : table) v.push_back(e.name);
    return v;
}

}  // namespace

// The name comes without its backslash: "alpha", or "|" for the double bar. The comparison is
// exact and case counts, so "gamma" and "Gamma" are different rows.
const symbolDef* findSymbol(std::string_view name) {
    // A local static is built once, on the first call, and the language guards that step when
    // several threads arrive together. Later calls only read it.
    static const auto index = indexOf(symbols);
    return lookup(index, name);
}
std::vector<std::string_view> symbolNames() { return namesOf(symbols); }

// ASCII goes through chars, everything else through the symbols table by code point. The split
// keeps a typed character from picking up a command's row: '|' must not become whichever of \vert,
// \lvert or \rvert comes first.
const symbolDef* findCharSymbol(char32_t c) {
    if (c < 0x80) {
        static const auto index = indexOf(chars);
        // c is below 0x80 here, so the cast loses nothing. The view on this local lasts just for
        // the search; the row returned belongs to the table.
        char s = char(c);
        return lookup(index, std::string_view(&s, 1));
    }
    // A symbol typed as itself (≤, ×, α) means what its command means; negated forms have no glyph.
    static const auto byCode = [] {
        // Flags other than negated do not keep a row out, so a typed U+2211 is the same big
        // operator as \sum, with its limits.
        std::unordered_map<char32_t, const symbolDef*> m;
        // The first row for a code point wins, as emplace ignores later ones: U+2264 gives \le,
        // and \leq is passed over. Skipping negated rows keeps a typed U+2208 from ever meaning
        // \notin, whatever the row order.
        for (const symbolDef& e : symbols)
            if (!(e.flags & negated) && e.cp >= 0x80) m.emplace(e.cp, &e);
        return m;
    }();
    auto it = byCode.find(c);
    return it == byCode.end() ? nullptr : it->second;
}

// Covers the fixed names only; \operatorname, which takes its text from the input, has no row
// here.
const functionDef* findFunction(std::string_view name) {
    static const auto index = indexOf(functions);
    return lookup(index, name);
}
std::vector<std::string_view> functionNames() { return namesOf(functions); }

// Expects a code point in the form the table uses, such as '(' or what delimCommand returns. The
// null delimiter '.' has no row and gives nullptr, so a caller has to handle it apart.
const delimDef* findDelim(char32_t cp) {
    // A plain scan is enough for fewer than twenty rows.
    for (const delimDef& d : delims)
        if (d.cp == cp) return &d;
    return nullptr;
}

// Left, right and neutral forms fall together here: \vert, \lvert and \rvert all give '|'. Their
// open or close class exists only in the symbols table. Each value in this map has a row in
// delims, so a nonzero result can go straight to findDelim; a command added here needs a row there
// too.
char32_t delimCommand(std::string_view name) {
    static const std::unordered_map<std::string_view, char32_t> m = {
        {"langle", 0x27E8}, {"rangle", 0x27E9}, {"lfloor", 0x230A}, {"rfloor", 0x230B},
        {"lceil", 0x2308}, {"rceil", 0x2309}, {"{", '{'}, {"}", '}'}, {"lbrace", '{'},
        {"rbrace", '}'}, {"lbrack", '['}, {"rbrack", ']'}, {"vert", '|'}, {"lvert", '|'},
        {"rvert", '|'}, {"|", 0x2225}, {"Vert", 0x2225}, {"lVert", 0x2225}, {"rVert", 0x2225},
        {"backslash", '\\'},
    };
    auto it = m.find(name);
    // 0 can stand for a miss because no command maps to it.
    return it == m.end() ? 0 : it->second;
}

// The row's code point is the mark alone; what it sits on comes from the formula.
const accentDef* findAccent(std::string_view name) {
    static const auto index = indexOf(accents);
    return lookup(index, name);
}
std::vector<std::string_view> accentNames() { return namesOf(accents); }

}  // namespace mrw::tex
