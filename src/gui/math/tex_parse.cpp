/*
 * Turns a TeX math formula into a list of layout nodes by recursive descent, or returns a message
 * saying why it can't. Source bytes become tokens on demand, and lists, items, arguments and
 * commands call each other to build nested node lists. The calls share one read position, the font
 * switch, the colour, the \left depth and the tags waiting for a place. A list stops in front of
 * its terminator, and whoever asked for the list must consume that token and check it. Errors
 * leave by exception from any depth and become the returned message at the outer entry point, so
 * no partial tree gets out.
 */
#include "gui/math/tex_parse.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace mrw::tex {
namespace {

// Thrown only through fail() and caught only in parseTex, which hands msg to the caller.
struct parseError {
    std::string msg;
};

// Being noreturn, it lets functions with a result end in a fail() call without a return after it.
[[noreturn]] void fail(std::string msg) { throw parseError{std::move(msg)}; }

// The font switch of \mathrm and friends: it applies to letters, digits and upright Greek.
enum class variant : uint8_t { normal, rm, bf, it, bb, cal, sf, tt, boldSymbol };

// A default token is the end of input. For cs, name holds the command without its backslash; for
// chr, c holds the decoded character. The name is a view into the source, so it stays valid only
// as long as that text. An escaped brace is a cs named "{", so isChar('{') can't take it for the
// start of a group.
struct token {
    enum type : uint8_t { end, cs, chr } t = end;
    std::string_view name;
    char32_t c = 0;
    bool isChar(char32_t x) const { return t == chr && c == x; }
    bool isCs(std::string_view n) const { return t == cs && name == n; }
};

// ASCII only and independent of the locale, so bytes of a multibyte character never count as part
// of a command name.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

node symbolNode(font f, char32_t cp, atom cls, uint8_t flags = 0) {
    node n;
    n.kind = nodeKind::symbol;
    n.f = f;
    n.cp = cp;
    n.cls = cls;
    n.flags = flags;
    return n;
}

// Widths are in mu, 18 to the quad. The second width goes to muScript; most callers pass the same
// value twice, but \pmod and \mod give a smaller one there.
node spaceNode(double mu, double muOther) {
    node n;
    n.kind = nodeKind::space;
    n.mu = mu;
    n.muScript = muOther;
    return n;
}

node groupNode(nodeList body, atom cls = atom::ord) {
    node n;
    n.kind = nodeKind::group;
    n.cls = cls;
    n.body = std::move(body);
    return n;
}

// Decides what \limits and \nolimits may follow: an operator symbol, a named function, or a group
// given the op class by \mathop.
bool isOperator(const node& n) {
    return (n.kind == nodeKind::symbol && n.cls == atom::op) || n.kind == nodeKind::function ||
           (n.kind == nodeKind::group && n.cls == atom::op);
}

// Serves one formula: position, depths, colour and pending tags are never reset, so each parse
// needs a new object. The source is held as a view and must outlive the parser.
class parser {
public:
    parser(std::string_view s, const parseLimits& l) : src(s), lim(l) {}

    nodeList parseAll() {
        // Checked before any scanning, so an oversized input costs nothing.
        if (src.size() > lim.maxBytes) fail("formula too long");
        nodeList l = parseList(false);
        // The list stops at a '}', '&', \\, \end or \right that nobody opened as readily as at the
        // end of input. Anything but the end here is therefore a stray terminator.
        token t = next();
        if (t.t != token::end) fail(describe(t) + " is out of place");
        // Tags already set at the end of an array row are gone from the store by now; what remains
        // belongs to the formula as a whole.
        placeTags(l);
        return l;
    }

private:
    std::string_view src;
    parseLimits lim;
    size_t pos = 0;
    // Nesting of items, braced arguments and text commands, counted by depthGuard to bound the
    // recursion.
    int depth = 0;
    // Number of \left still open; \middle is accepted only while it is above 0.
    int leftDepth = 0;
    // Set by \mathrm and its relatives for the length of their argument, then put back, so the
    // innermost switch wins.
    variant var = variant::normal;
    // Zero means no colour. parseColor sets the top byte to FF, so even black (0xFF000000) differs
    // from zero.
    uint32_t color = 0;              // of \color, until the end of the enclosing group
    std::vector<nodeList> tags;      // \tag texts not yet placed at the end of their row or formula

    // Counts one level for as long as it lives. A throw from the constructor skips the destructor
    // and leaves depth one too high, which has no effect because the error ends the whole parse.
    struct depthGuard {
        parser& p;
        explicit depthGuard(parser& pp) : p(pp) {
            if (++p.depth > p.lim.maxDepth) fail("formula nested too deeply");
        }
        ~depthGuard() { --p.depth; }
    };

    static std::string describe(const token& t) {
        if (t.t == token::end) return "end of formula";
        if (t.t == token::cs) return "\\" + std::string(t.name);
        return t.c < 0x80 ? std::string("'") + char(t.c) + "'" : "character";
    }

    // Reads one UTF-8 character at p and moves p past it; on failure p stays put. The bytes E2 88
    // 9E give n = 2, then E2 & 0F = 2, then 0x88 after the second byte and 0x221E after the third.
    char32_t decode(size_t& p) const {
        unsigned char b = src[p];
        if (b < 0x80) {
            ++p;
            return b;
        }
        // n is the number of continuation bytes. A lone continuation byte (80 to BF) or a lead of
        // F8 and above gives -1 and is refused.
        int n = b >= 0xF8 ? -1 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
        // The last byte needed is at p + n, so this test must come before the loop that reads
        // ahead.
        if (n < 0 || p + n >= src.size()) fail("invalid UTF-8");
        // The mask keeps the payload bits of the lead byte: 1F for two-byte, 0F for three-byte and
        // 07 for four-byte characters.
        char32_t c = b & (0x3F >> n);
        for (int i = 1; i <= n; ++i) {
            unsigned char x = src[p + i];
            if ((x & 0xC0) != 0x80) fail("invalid UTF-8");
            c = (c << 6) | (x & 0x3F);
        }
        // Smallest value that needs n continuation bytes. Anything below it is an overlong form,
        // such as C0 AF for '/', and is rejected together with surrogates and values above
        // 0x10FFFF.
        static const char32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) fail("invalid UTF-8");
        p += n + 1;
        return c;
    }

    // A % comment runs up to its newline, which the next round then skips as a blank. Blanks
    // therefore never produce a token in math; text commands scan the bytes themselves because
    // there blanks count.
    void skipSpace() {
        while (pos < src.size()) {
            if (isBlank(src[pos])) {
                ++pos;
            } else if (src[pos] == '%') {
                while (pos < src.size() && src[pos] != '\n') ++pos;
            } else {
                break;
            }
        }
    }

    // Reads one token after any blanks and comments. There is no push-back: a caller that wants to
    // look ahead saves pos and restores it.
    token next() {
        skipSpace();
        token t;
        if (pos >= src.size()) return t;
        if (src[pos] == '\\') {
            ++pos;
            if (pos >= src.size()) fail("stray backslash at the end");
            size_t start = pos;
            if (isLetter(src[pos])) {
                while (pos < src.size() && isLetter(src[pos])) ++pos;
            } else {
                decode(pos);
            }
            t.t = token::cs;
            t.name = src.substr(start, pos - start);
            return t;
        }
        t.t = token::chr;
        t.c = decode(pos);
        return t;
    }

    // Shared by lists, arguments and \not, so that none of them swallows a token that an enclosing
    // construct is waiting for. The \middle case matters to the latter two, since a list handles
    // \middle before it asks.
    bool atTerminator(const token& t, bool stopAtBracket) const {
        if (t.t == token::end) return true;
        if (t.t == token::chr) return t.c == '}' || t.c == '&' || (stopAtBracket && t.c == ']');
        return t.name == "\\" || t.name == "end" || t.name == "right" || (leftDepth > 0 && t.name == "middle");
    }

    // Stops before what ends a list: the end, '}', '&', \\, \end, \right (and ']' when asked). A
    // \color inside holds to its end; an \over, \choose or \atop makes it a fraction of what stands
    // before and after.
    nodeList parseList(bool stopAtBracket) {
        nodeList out;
        // Remembered so that a \color in this list ends with it; an enclosing colour is still in
        // force while the list is read.
        const uint32_t outer = color;
        std::optional<node> infix;
        for (;;) {
            size_t save = pos;
            token t = next();
            // Has to come before the terminator test, which would otherwise end the list at
            // \middle.
            if (t.isCs("middle") && leftDepth > 0) {
                out.push_back(middleNode());
                continue;
            }
            if (atTerminator(t, stopAtBracket)) {
                // Steps back so that the terminator is still there for the caller to consume and
                // check.
                pos = save;
                break;
            }
            // What has been read so far becomes the numerator and out starts again for the
            // denominator, so "a+b \over c" yields one fraction of a+b and c. A second such
            // command in the same list has no clear grouping and fails; braces around one of them
            // give it a list of its own.
            if (t.isCs("over") || t.isCs("choose") || t.isCs("atop")) {
                if (infix) fail("ambiguous " + describe(t));
                node n;
                n.kind = nodeKind::fraction;
                n.cls = atom::inner;
                n.hasRule = t.name == "over";
                if (t.name == "choose") n.delimL = '(', n.delimR = ')';
                n.body = std::move(out);
                out.clear();
                infix = std::move(n);
                continue;
            }
            // Only nodes added by this item take the colour, so what stands before a \color keeps
            // its own. A node that already has one, as from \textcolor, is left alone.
            size_t before = out.size();
            parseItem(t, out);
            if (color)
                for (size_t i = before; i < out.size(); ++i)
                    if (!out[i].color) out[i].color = color;
        }
        color = outer;
        if (infix) {
            infix->body2 = std::move(out);
            out.clear();
            out.push_back(std::move(*infix));
        }
        return out;
    }

    // An optional argument in brackets (\sqrt[3], \xrightarrow[below]); empty when there is none.
    nodeList optionalArgument(const char* missingClose) {
        skipSpace();
        if (pos >= src.size() || src[pos] != '[') return {};
        ++pos;
        nodeList l = parseList(true);
        if (!next().isChar(']')) fail(missingClose);
        return l;
    }

    // The tags seen so far, at the end of the list: two quads on, "(" text ")" or the bare text of \tag*.
    void placeTags(nodeList& l) {
        for (nodeList& t : tags) {
            l.push_back(spaceNode(36, 36));
            for (node& n : t) l.push_back(std::move(n));
        }
        tags.clear();
    }

    // \color's argument: a name, #RGB, #RRGGBB, or after [HTML], [rgb] or [RGB] a value of that model.
    uint32_t parseColor() {
        skipSpace();
        std::string model;
        if (pos < src.size() && src[pos] == '[') {
            size_t close = src.find(']', pos);
            if (close == std::string_view::npos) fail("missing ]");
            model = std::string(src.substr(pos + 1, close - pos - 1));
            pos = close + 1;
        }
        std::string spec = readBracedWord();
        // With all blanks dropped, "1, 0, 0" reads as "1,0,0" and spaces in a colour name don't
        // matter.
        spec.erase(std::remove_if(spec.begin(), spec.end(), [](char c) { return isBlank(c); }), spec.end());
        if (auto c = colorValue(model, spec)) return *c | 0xFF000000u;
        fail("unknown colour " + spec);
    }

    // Takes the digits without '#'. In the three-digit form each digit is entered twice, so F80
    // gives FF8800. Any other length or a non-hex digit yields no value.
    static std::optional<uint32_t> hexColor(std::string_view h) {
        if (h.size() != 3 && h.size() != 6) return std::nullopt;
        uint32_t v = 0;
        for (char c : h) {
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return std::nullopt;
            v = v * 16 + uint32_t(d);
            if (h.size() == 3) v = v * 16 + uint32_t(d);
        }
        return v;
    }

    // Gives the colour as 0xRRGGBB without the top byte, or nothing when the model, number or name
    // is unknown. For model rgb, "1,0.5,0" scales by 255 to 255, 127.5 and 0, which round to 255,
    // 128 and 0, hence FF8000.
    static std::optional<uint32_t> colorValue(const std::string& model, const std::string& spec) {
        if (model == "HTML") return hexColor(spec);
        if (model == "rgb" || model == "RGB") {
            double k = model == "rgb" ? 255 : 1;
            uint32_t v = 0;
            size_t at = 0;
            for (int i = 0; i < 3; ++i) {
                // The last component takes all that is left, so a fourth value leaves a comma in
                // it and fails the number test below.
                size_t comma = i < 2 ? spec.find(',', at) : spec.size();
                if (comma == std::string::npos) return std::nullopt;
                std::string part = spec.substr(at, comma - at);
                char* rest = nullptr;
                double x = std::strtod(part.c_str(), &rest);
                // Written as a negated condition so that NaN, for which every comparison is false,
                // is refused too.
                if (part.empty() || *rest || !(x >= 0 && x * k <= 255.5)) return std::nullopt;
                v = v * 256 + uint32_t(std::lround(x * k));
                at = comma + 1;
            }
            return v;
        }
        if (!model.empty()) return std::nullopt;
        if (!spec.empty() && spec[0] == '#') return hexColor(std::string_view(spec).substr(1));
        static const std::pair<std::string_view, uint32_t> names[] = {
            {"black", 0x000000}, {"white", 0xFFFFFF}, {"red", 0xFF0000}, {"green", 0x008000}, {"blue", 0x0000FF},
            {"cyan", 0x00FFFF}, {"magenta", 0xFF00FF}, {"yellow", 0xFFFF00}, {"gray", 0x808080}, {"grey", 0x808080},
            {"darkgray", 0x404040}, {"lightgray", 0xBFBFBF}, {"brown", 0xBF8040}, {"lime", 0xBFFF00},
            {"olive", 0x808000}, {"orange", 0xFF8000}, {"pink", 0xFFBFBF}, {"purple", 0xBF0040},
            {"teal", 0x008080}, {"violet", 0x800080}, {"navy", 0x000080}, {"maroon", 0x800000},
            {"gold", 0xFFD700}, {"silver", 0xC0C0C0}, {"darkred", 0x8B0000}, {"darkgreen", 0x006400},
            {"darkblue", 0x00008B},
        };
        // Names match in any letter case; the cast to unsigned char keeps tolower defined for
        // bytes above 7F.
        std::string lower = spec;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        for (auto& [n, v] : names)
            if (lower == n) return v;
        return std::nullopt;
    }

    // Expects the opening brace to be consumed already, and consumes the closing one.
    nodeList parseGroupBody() {
        nodeList body = parseList(false);
        token t = next();
        if (!t.isChar('}')) fail("missing } before " + describe(t));
        return body;
    }

    void expectChar(char c) {
        skipSpace();
        if (pos >= src.size() || src[pos] != c) fail(std::string("missing ") + c);
        ++pos;
    }

    // A braced group, or the one atom that follows.
    nodeList parseArgument() {
        token t = next();
        if (t.isChar('{')) {
            depthGuard g(*this);
            return parseGroupBody();
        }
        // A script or terminator can't be an argument: "x^_2" or "\sqrt}" fails here rather than
        // taking a token that belongs to something else.
        if (atTerminator(t, false) || t.isChar('^') || t.isChar('_') || t.isCs("middle"))
            fail("missing argument before " + describe(t));
        nodeList l;
        parseItem(t, l);
        return l;
    }

    // Turns one token into nodes at the end of out. Most items add one node, but scripts and
    // \limits change the last one, \pmod adds several and \color adds none, so callers must not
    // count on exactly one. Terminators have to be sorted out beforehand.
    void parseItem(const token& t, nodeList& out) {
        depthGuard g(*this);
        if (t.t == token::cs) return command(t.name, out);
        switch (t.c) {
            case '{': out.push_back(groupNode(parseGroupBody())); return;
            case '^': case '_': return scripts(t.c == '^', out);
            case '\'': return primes(out);
            case '~': out.push_back(spaceNode(6, 6)); return;
            default: out.push_back(charNode(t.c)); return;
        }
    }

    // Scripts attach to the last node. When there is none, or it is a space or style change, an
    // empty group is added to carry them, so "^2" at the start of a list is valid.
    node& scriptTarget(nodeList& out) {
        if (out.empty() || out.back().kind == nodeKind::space || out.back().kind == nodeKind::styleChange)
            out.push_back(groupNode({}));
        return out.back();
    }

    void scripts(bool sup, nodeList& out) {
        // The comma makes scriptTarget run first, so the index already counts an empty group it
        // may have added. The argument is read into a list of its own, which leaves this index
        // valid.
        size_t at = (scriptTarget(out), out.size() - 1);
        // A node holds one superscript and one subscript, in either order: x_1^2 and x^2_1 are
        // fine, x^2^3 is not.
        if (sup ? out[at].hasSup : out[at].hasSub) fail(sup ? "double superscript" : "double subscript");
        nodeList arg = parseArgument();
        node& n = out[at];
        (sup ? n.hasSup : n.hasSub) = true;
        (sup ? n.sup : n.sub) = std::move(arg);
    }

    // Called with the first prime already consumed. The primes that follow are gathered, and a '^'
    // after them joins the same superscript, so f''^2 has the superscript prime, prime, 2. Left to
    // scripts(), that '^' would fail as a double superscript.
    void primes(nodeList& out) {
        size_t at = (scriptTarget(out), out.size() - 1);
        if (out[at].hasSup) fail("double superscript");
        nodeList sup;
        sup.push_back(symbolNode(font::main, 0x2032, atom::ord));
        for (;;) {
            skipSpace();
            if (pos < src.size() && src[pos] == '\'') {
                ++pos;
                sup.push_back(symbolNode(font::main, 0x2032, atom::ord));
            } else {
                break;
            }
        }
        skipSpace();
        if (pos < src.size() && src[pos] == '^') {
            ++pos;
            nodeList more = parseArgument();
            sup.insert(sup.end(), more.begin(), more.end());
        }
        out[at].hasSup = true;
        out[at].sup = std::move(sup);
    }

    font letterFont(char32_t c) const {
        bool upper = c >= 'A' && c <= 'Z';
        switch (var) {
            case variant::rm: return font::main;
            case variant::bf: return font::mainBold;
            case variant::it: return font::mainItalic;
            // Blackboard and calligraphic apply to capitals only; lowercase letters fall back to
            // upright and to math italic.
            case variant::bb: return upper ? font::ams : font::main;
            case variant::cal: return upper ? font::caligraphic : font::mathItalic;
            case variant::sf: return font::sansSerif;
            case variant::tt: return font::typewriter;
            case variant::boldSymbol: return font::mathBoldItalic;
            default: return font::mathItalic;
        }
    }

    // A symbol in the current font switch: only letters, digits and upright Greek follow \mathbf;
    // \boldsymbol makes everything bold.
    node applyVariant(node n) const {
        // The range 0x391 to 0x3A9 is capital Alpha to Omega, and only when the symbol comes from
        // the main font.
        bool upperGreek = n.f == font::main && n.cp >= 0x391 && n.cp <= 0x3A9;
        if (var == variant::boldSymbol) {
            if (n.f == font::main) n.f = font::mainBold;
            else if (n.f == font::mathItalic) n.f = font::mathBoldItalic;
        } else if (upperGreek && var == variant::bf) {
            n.f = font::mainBold;
        } else if (upperGreek && var == variant::it) {
            n.f = font::mainItalic;
        }
        return n;
    }

    // ASCII is strict: a character that is no letter, digit or table entry is an error. Beyond
    // ASCII an unknown character is still shown.
    node charNode(char32_t c) {
        if (c < 0x80) {
            if (isLetter(char(c))) return symbolNode(letterFont(c), c, atom::ord);
            if (c >= '0' && c <= '9') {
                // Digits stay upright under the switches not named here, so \mathcal{A1} changes
                // the A but not the 1.
                font f = var == variant::bf || var == variant::boldSymbol ? font::mainBold
                         : var == variant::it                             ? font::mainItalic
                         : var == variant::sf                             ? font::sansSerif
                         : var == variant::tt                             ? font::typewriter
                                                                          : font::main;
                return symbolNode(f, c, atom::ord);
            }
            if (const symbolDef* s = findCharSymbol(c)) return applyVariant(symbolNode(s->f, s->cp, s->cls));
            if (c == '$') fail("unexpected $");
            fail(c >= 0x20 && c < 0x7F ? std::string("unexpected '") + char(c) + "'" : "unexpected control character");
        }
        if (const symbolDef* s = findCharSymbol(c)) return applyVariant(symbolNode(s->f, s->cp, s->cls, s->flags));
        // Any other character (Chinese, accented Latin) stands upright as an ordinary symbol.
        return symbolNode(font::main, c, atom::ord);
    }

    // Returns the delimiter's code point, never 0, or fails. '.' is passed on as itself and is
    // TeX's empty delimiter; '<' and '>' become angle brackets.
    char32_t parseDelim() {
        token t = next();
        if (t.t == token::chr) {
            switch (t.c) {
                case '(': case ')': case '[': case ']': case '|': case '/': case '.': return t.c;
                case '<': return 0x27E8;
                case '>': return 0x27E9;
                default:
                    if (t.c >= 0x80 && findDelim(t.c)) return t.c;
            }
        } else if (t.t == token::cs) {
            // A result of 0 means that the command names no delimiter.
            if (char32_t d = delimCommand(t.name)) return d;
        }
        fail("missing delimiter before " + describe(t));
    }

    node middleNode() {
        node n;
        n.kind = nodeKind::middle;
        n.cp = parseDelim();
        return n;
    }

    // Takes the raw text up to the first '}', with no tokens, nesting or comments, as fits
    // environment names, column specifications and colours.
    std::string readBracedWord() {
        expectChar('{');
        size_t start = pos;
        while (pos < src.size() && src[pos] != '}') ++pos;
        if (pos >= src.size()) fail("missing }");
        // The postfix increment measures the word up to the brace and leaves pos just after it.
        return std::string(src.substr(start, pos++ - start));
    }

    // The following byte must not be a letter, so \hline matches but a longer command beginning
    // with it does not. Nothing is consumed.
    bool startsWithWord(std::string_view w) const {
        if (src.substr(pos, w.size()) != w) return false;
        size_t after = pos + w.size();
        return after >= src.size() || !isLetter(src[after]);
    }

    // An optional length after \\ in an array: "[2pt]", in em.
    double parseRowLength() {
        skipSpace();
        if (pos >= src.size() || src[pos] != '[') return 0;
        ++pos;
        size_t start = pos;
        while (pos < src.size() && src[pos] != ']') ++pos;
        if (pos >= src.size()) fail("missing ]");
        std::string length(src.substr(start, pos - start));
        ++pos;
        char* rest = nullptr;
        double v = std::strtod(length.c_str(), &rest);
        std::string unit(rest ? rest : "");
        unit.erase(std::remove_if(unit.begin(), unit.end(), [](char c) { return isBlank(c); }), unit.end());
        // Size of each unit in em, taking an em as 10pt, so an inch of 72.27pt is 7.227.
        static const std::pair<const char*, double> units[] = {
            {"pt", 0.1}, {"bp", 0.1004}, {"mm", 0.2845}, {"cm", 2.845}, {"in", 7.227},
            {"pc", 1.2}, {"em", 1.0}, {"ex", 0.431}, {"mu", 1.0 / 18},
        };
        // A unit alone, without a number, leaves rest at the start and is refused. The clamp keeps
        // a huge length from spoiling the layout.
        for (auto& [name, k] : units)
            if (unit == name && rest != length.c_str() && std::isfinite(v)) return std::clamp(v * k, -100.0, 100.0);
        fail("bad length [" + length + "]");
    }

    // Called after \begin. The name selects kind, column alignment and delimiters, one loop then
    // reads the cells, and \end must repeat the name exactly. Throughout, hlines has an entry for
    // each row plus one for below the table, and rowExtra has one entry per row.
    void environment(nodeList& out) {
        std::string name = readBracedWord();
        auto data = std::make_shared<arrayData>();
        char32_t dl = 0, dr = 0;
        if (name == "equation" || name == "equation*") {
            nodeList body;
            // The display style comes first in the group and so precedes all of the contents; 0 is
            // the number \displaystyle uses.
            body.push_back([] { node n; n.kind = nodeKind::styleChange; n.forcedStyle = 0; return n; }());
            nodeList inner = parseList(false);
            body.insert(body.end(), inner.begin(), inner.end());
            endEnvironment(name);
            out.push_back(groupNode(std::move(body)));
            return;
        }
        if (name == "matrix" || name == "pmatrix" || name == "bmatrix" || name == "Bmatrix" ||
            name == "vmatrix" || name == "Vmatrix") {
            data->kind = arrayData::matrix;
            data->align = "c";
            char k = name[0];
            if (k == 'p') dl = '(', dr = ')';
            if (k == 'b') dl = '[', dr = ']';
            if (k == 'B') dl = '{', dr = '}';
            if (k == 'v') dl = dr = '|';
            if (k == 'V') dl = dr = 0x2225;
        } else if (name == "cases") {
            data->kind = arrayData::cases;
            data->align = "ll";
            dl = '{', dr = '.';
        } else if (name == "array") {
            data->kind = arrayData::plain;
            std::string columns = readBracedWord();
            // One entry per column plus one: the bars before each column and those after the last.
            // "|l|cc|" gives the alignment "lcc" and the counts 1, 1, 0, 1.
            data->vrules.push_back(0);
            for (char c : columns) {
                if (c == 'l' || c == 'c' || c == 'r') {
                    data->align += c;
                    data->vrules.push_back(0);
                } else if (c == '|') {
                    ++data->vrules.back();
                } else if (!isBlank(c)) {
                    fail(std::string("unsupported array column '") + c + "'");
                }
            }
            if (data->align.empty()) fail("array without columns");
        } else if (name == "aligned" || name == "align" || name == "align*" || name == "split") {
            data->kind = arrayData::aligned;
            data->align = "rl";
        } else if (name == "gathered" || name == "gather" || name == "gather*") {
            data->kind = arrayData::gathered;
            data->align = "c";
        } else {
            fail("unknown environment " + name);
        }
        data->rows.emplace_back();
        data->hlines.push_back(0);
        data->rowExtra.push_back(0);
        for (;;) {
            // A row has no cells only before its first one is read, so \hline counts just at the
            // start of a row; each repetition adds a line. Anywhere else it reaches command() and
            // fails.
            if (data->rows.back().empty()) {
                for (;;) {
                    skipSpace();
                    if (!startsWithWord("\\hline")) break;
                    pos += 6;
                    ++data->hlines.back();
                }
            }
            nodeList cell = parseList(false);
            data->rows.back().push_back(std::move(cell));
            token t = next();
            // The cell ended but the row goes on, so pending tags wait for the row's last cell.
            if (t.isChar('&')) continue;
            placeTags(data->rows.back().back());
            // Opens the next row in all three lists at once, which keeps their indices in step.
            if (t.isCs("\\")) {
                data->rowExtra.back() = parseRowLength();
                data->rows.emplace_back();
                data->hlines.push_back(0);
                data->rowExtra.push_back(0);
                continue;
            }
            if (t.isCs("end")) {
                std::string closing = readBracedWord();
                if (closing != name) fail("\\begin{" + name + "} ended by \\end{" + closing + "}");
                break;
            }
            // Reached on '}', \right or the end of the formula, all of which end a cell but can't
            // end the table.
            fail("missing \\end{" + name + "} before " + describe(t));
        }
        // A trailing \\ makes no empty last row; its \hline stays below the table.
        auto& last = data->rows.back();
        if (data->rows.size() > 1 && last.size() == 1 && last[0].empty()) {
            data->rows.pop_back();
            data->rowExtra.pop_back();
        } else {
            data->hlines.push_back(0);
        }
        // Only array declares its columns, so only here can a row be too long. Shorter rows are
        // accepted.
        if (data->kind == arrayData::plain) {
            size_t cols = 0;
            for (auto& r : data->rows) cols = std::max(cols, r.size());
            if (cols > data->align.size()) fail("more cells than array columns");
        }
        node a;
        a.kind = nodeKind::array;
        a.array = std::move(data);
        // dl is 0 for the environments without delimiters; the others are wrapped just as \left
        // and \right would do it.
        if (!dl) {
            out.push_back(std::move(a));
            return;
        }
        node lr;
        lr.kind = nodeKind::leftRight;
        lr.cls = atom::inner;
        lr.delimL = dl;
        lr.delimR = dr;
        lr.body.push_back(std::move(a));
        out.push_back(std::move(lr));
    }

    void endEnvironment(const std::string& name) {
        token t = next();
        if (!t.isCs("end")) fail("missing \\end{" + name + "} before " + describe(t));
        if (readBracedWord() != name) fail("\\begin{" + name + "} ended by another environment");
    }

    // Reads the braced argument of a text command byte by byte, since blanks matter here. Plain
    // characters gather in run; spacing and nested font commands first flush it, so that nodes
    // come out in source order. Math is not available inside.
    void parseText(font f, nodeList& out) {
        // Nested text commands call this function directly, without going through parseItem, so it
        // has to count its own depth.
        depthGuard g(*this);
        skipSpace();
        if (pos >= src.size() || src[pos] != '{') fail("missing { after a text command");
        ++pos;
        std::string run;
        // Inner braces are dropped from the text and only counted, so that the right '}' ends it.
        int braces = 0;
        auto flush = [&] {
            if (run.empty()) return;
            node n;
            n.kind = nodeKind::text;
            n.f = f;
            n.text = std::move(run);
            out.push_back(std::move(n));
            // A moved-from string has an unspecified value, so it is cleared before the next
            // characters are added.
            run.clear();
        };
        for (;;) {
            if (pos >= src.size()) fail("missing } after text");
            char c = src[pos];
            if (c == '}') {
                ++pos;
                if (braces == 0) break;
                --braces;
            } else if (c == '{') {
                ++pos;
                ++braces;
            } else if (isBlank(c) || c == '~') {
                ++pos;
                // Blanks in a row collapse to one space, while each '~' adds its own. A blank at
                // the start of a run is kept, so "a\textbf{b} c" doesn't lose the space before c.
                if (c == '~' || run.empty() || run.back() != ' ') run += ' ';
            } else if (c == '%') {
                while (pos < src.size() && src[pos] != '\n') ++pos;
            } else if (c == '$' || c == '^' || c == '_' || c == '&' || c == '#') {
                fail(std::string("'") + c + "' inside text");
            } else if (c == '\\') {
                ++pos;
                if (pos >= src.size()) fail("stray backslash at the end");
                if (isLetter(src[pos])) {
                    size_t start = pos;
                    while (pos < src.size() && isLetter(src[pos])) ++pos;
                    std::string_view name = src.substr(start, pos - start);
                    while (pos < src.size() && isBlank(src[pos])) ++pos;
                    static const std::pair<std::string_view, double> spaces[] = {
                        {"quad", 18}, {"qquad", 36}, {"enspace", 9}, {"thinspace", 3},
                    };
                    bool done = false;
                    for (auto& [n, mu] : spaces)
                        if (name == n) {
                            flush();
                            out.push_back(spaceNode(mu, mu));
                            done = true;
                        }
                    if (done) continue;
                    if (name == "textbackslash") {
                        // The backslash is added to the run as a plain character and starts no
                        // command.
                        run += '\\';
                    } else if (auto tf = textFont(name, f)) {
                        flush();
                        // The nested call reads its own braces and appends to the same list, then
                        // this loop goes on after them in the outer font.
                        parseText(*tf, out);
                    } else {
                        fail("unknown command \\" + std::string(name) + " inside text");
                    }
                } else {
                    char e = src[pos];
                    if (std::string_view("{}$%&#_").find(e) != std::string_view::npos) {
                        run += e;
                        ++pos;
                    } else if (e == ' ') {
                        run += ' ';
                        ++pos;
                    } else if (e == ',' || e == ';' || e == ':' || e == '!') {
                        flush();
                        out.push_back(spaceNode(e == ',' ? 3 : e == ';' ? 5 : e == ':' ? 4 : -3, 0));
                        // These spaces keep the same width in scripts.
                        out.back().muScript = out.back().mu;
                        ++pos;
                    } else {
                        fail("unknown control symbol inside text");
                    }
                }
            } else {
                size_t start = pos;
                // Decoding checks the character and finds its length; the text keeps the original
                // bytes.
                decode(pos);
                run.append(src.substr(start, pos - start));
            }
        }
        flush();
    }

    // \text and \mbox keep the font around them, so \textbf{a \text{b}} stays bold; the others set
    // their own. From math the surrounding font is passed as main.
    static std::optional<font> textFont(std::string_view name, font current) {
        if (name == "text" || name == "mbox" || name == "hbox" || name == "textnormal") return current;
        if (name == "textrm" || name == "textup") return font::main;
        if (name == "textbf") return font::mainBold;
        if (name == "textit") return font::mainItalic;
        if (name == "texttt") return font::typewriter;
        if (name == "textsf") return font::sansSerif;
        return std::nullopt;
    }

    // \substack{a \\ b}: rows of one centred cell each, in the style around them.
    void substack(nodeList& out) {
        expectChar('{');
        auto data = std::make_shared<arrayData>();
        data->kind = arrayData::substack;
        data->align = "c";
        data->rows.emplace_back();
        data->hlines.push_back(0);
        data->rowExtra.push_back(0);
        for (;;) {
            data->rows.back().push_back(parseList(false));
            token t = next();
            if (t.isChar('}')) break;
            if (!t.isCs("\\")) fail("missing } before " + describe(t));
            data->rows.emplace_back();
            data->hlines.push_back(0);
            data->rowExtra.push_back(0);
        }
        auto& last = data->rows.back();
        if (data->rows.size() > 1 && last.size() == 1 && last[0].empty()) {
            data->rows.pop_back();
            data->rowExtra.pop_back();
        } else {
            data->hlines.push_back(0);
        }
        node a;
        a.kind = nodeKind::array;
        a.array = std::move(data);
        out.push_back(std::move(a));
    }

    // Carries out one command, reading its arguments from the current position. The symbol,
    // function and accent tables are searched first, so a name found there never reaches the
    // branches below. Arguments are read in separate statements because their order in the source
    // is the order of the calls.
    void command(std::string_view name, nodeList& out) {
        if (const symbolDef* s = findSymbol(name)) {
            node n = applyVariant(symbolNode(s->f, s->cp, s->cls, s->flags));
            n.negated = s->flags & negated;
            out.push_back(std::move(n));
            return;
        }
        if (const functionDef* fn = findFunction(name)) {
            node n;
            n.kind = nodeKind::function;
            n.cls = atom::op;
            n.text = std::string(fn->text);
            n.defaultLimits = fn->limits;
            out.push_back(std::move(n));
            return;
        }
        if (const accentDef* a = findAccent(name)) {
            node n;
            n.kind = nodeKind::accent;
            n.cp = a->cp;
            n.flags = a->wide;
            n.body = parseArgument();
            out.push_back(std::move(n));
            return;
        }
        static const std::pair<std::string_view, double> spaces[] = {
            {",", 3}, {":", 4}, {">", 4}, {";", 5}, {"!", -3}, {"quad", 18}, {"qquad", 36}, {" ", 6},
            {"enspace", 9}, {"thinspace", 3}, {"medspace", 4}, {"thickspace", 5}, {"negthinspace", -3},
        };
        for (auto& [n, mu] : spaces)
            if (name == n) return out.push_back(spaceNode(mu, mu));
        // Styles count 0, 2, 4, 6 from display to scriptscript; the fractions below use the same 0
        // and 2.
        static const std::pair<std::string_view, int> styles[] = {
            {"displaystyle", 0}, {"textstyle", 2}, {"scriptstyle", 4}, {"scriptscriptstyle", 6},
        };
        for (auto& [n, st] : styles)
            if (name == n) {
                node s;
                s.kind = nodeKind::styleChange;
                s.forcedStyle = int8_t(st);
                return out.push_back(std::move(s));
            }
        static const std::pair<std::string_view, atom> classes[] = {
            {"mathord", atom::ord}, {"mathop", atom::op}, {"mathbin", atom::bin}, {"mathrel", atom::rel},
            {"mathopen", atom::open}, {"mathclose", atom::close}, {"mathpunct", atom::punct},
            {"mathinner", atom::inner},
        };
        // The group takes the given class for spacing whatever it contains; with \mathop it also
        // becomes a valid target for \limits.
        for (auto& [n, cls] : classes)
            if (name == n) return out.push_back(groupNode(parseArgument(), cls));
        static const std::pair<std::string_view, variant> variants[] = {
            {"mathrm", variant::rm}, {"mathbf", variant::bf}, {"mathit", variant::it},
            {"mathbb", variant::bb}, {"mathcal", variant::cal}, {"boldsymbol", variant::boldSymbol},
            {"bm", variant::boldSymbol}, {"mathsf", variant::sf}, {"mathtt", variant::tt},
            {"mathnormal", variant::normal},
        };
        for (auto& [n, v] : variants)
            if (name == n) {
                // Only the argument sees the new font. Commands inside it save and restore in the
                // same way, so switches nest.
                variant saved = var;
                var = v;
                nodeList arg = parseArgument();
                var = saved;
                return out.push_back(groupNode(std::move(arg)));
            }
        if (auto tf = textFont(name, font::main)) return parseText(*tf, out);

        if (name == "frac" || name == "dfrac" || name == "tfrac" || name == "cfrac" || name == "binom" ||
            name == "dbinom" || name == "tbinom") {
            node n;
            n.kind = nodeKind::fraction;
            n.cls = atom::inner;
            // The first letter is enough, because the names have been narrowed down above: d and c
            // force display style, t text style, and \frac and \binom leave the style open.
            if (name[0] == 'd' || name[0] == 'c') n.forcedStyle = 0;
            if (name[0] == 't') n.forcedStyle = 2;
            n.displayParts = name[0] == 'c';
            if (name.ends_with("binom")) {
                n.hasRule = false;
                n.delimL = '(';
                n.delimR = ')';
            }
            n.body = parseArgument();
            n.body2 = parseArgument();
            return out.push_back(std::move(n));
        }
        if (name == "sqrt") {
            node n;
            n.kind = nodeKind::radical;
            // The index is read first because it stands before the radicand. It goes to body2 and
            // is empty for a plain square root.
            n.body2 = optionalArgument("missing ] after the root's index");
            n.body = parseArgument();
            return out.push_back(std::move(n));
        }
        if (name == "overline" || name == "underline") {
            node n;
            n.kind = name == "overline" ? nodeKind::overline : nodeKind::underline;
            n.body = parseArgument();
            return out.push_back(std::move(n));
        }
        if (name == "operatorname") {
            node n;
            n.kind = nodeKind::function;
            n.cls = atom::op;
            skipSpace();
            if (pos < src.size() && src[pos] == '*') {
                ++pos;
                n.defaultLimits = true;
            }
            // The name is an ordinary math list set upright and kept in body, whereas the built-in
            // functions carry theirs in text.
            variant saved = var;
            var = variant::rm;
            n.body = parseArgument();
            var = saved;
            return out.push_back(std::move(n));
        }
        if (name == "left") {
            node n;
            n.kind = nodeKind::leftRight;
            n.cls = atom::inner;
            n.delimL = parseDelim();
            // Raised only while the contents are read, so that \middle becomes a node of that
            // list. A nested pair counts on top of this one.
            ++leftDepth;
            n.body = parseList(false);
            --leftDepth;
            token t = next();
            if (!t.isCs("right")) fail("missing \\right before " + describe(t));
            n.delimR = parseDelim();
            return out.push_back(std::move(n));
        }
        if (name == "middle") fail("\\middle outside \\left and \\right");
        for (int size = 1; size <= 4; ++size) {
            static const std::string_view bases[] = {"big", "Big", "bigg", "Bigg"};
            std::string_view base = bases[size - 1];
            if (!name.starts_with(base)) continue;
            // "biggl" also starts with "big", but the rest "gl" is too long, so the loop goes on
            // to "bigg" with the rest "l": size 3, opening. For "bigg" itself the rest "g" is
            // turned down in the same way.
            std::string_view rest = name.substr(base.size());
            if (rest.size() > 1 || (rest.size() == 1 && rest != "l" && rest != "r" && rest != "m")) continue;
            node n;
            n.kind = nodeKind::bigDelim;
            n.bigSize = int8_t(size);
            n.cls = rest == "l" ? atom::open : rest == "r" ? atom::close : rest == "m" ? atom::rel : atom::ord;
            n.cp = parseDelim();
            return out.push_back(std::move(n));
        }
        // Negates the item that follows. If a script or terminator comes next, it is put back and
        // a separate symbol of class rel is added, to which a script can then attach. The same
        // symbol is used when the item produced no node.
        if (name == "not") {
            size_t save = pos;
            token t = next();
            nodeList tmp;
            if (!atTerminator(t, false) && !t.isChar('^') && !t.isChar('_')) parseItem(t, tmp);
            else pos = save;
            if (tmp.empty()) tmp.push_back(symbolNode(font::main, 0xE020, atom::rel));
            else tmp.back().negated = true;
            for (auto& n : tmp) out.push_back(std::move(n));
            return;
        }
        if (name == "limits" || name == "nolimits") {
            // Scripts are stored on the operator node itself, so the command is accepted after
            // them as well as before: \sum_a\limits works.
            if (out.empty() || !isOperator(out.back())) fail("\\" + std::string(name) + " must follow an operator");
            out.back().limits = name == "limits" ? 1 : -1;
            return;
        }
        if (name == "bmod") {
            out.push_back(spaceNode(5, 5));
            out.push_back(modWord());
            out.push_back(spaceNode(5, 5));
            return;
        }
        if (name == "pmod" || name == "mod") {
            bool paren = name == "pmod";
            nodeList arg = parseArgument();
            // The second number is the narrower gap stored for scripts.
            out.push_back(paren ? spaceNode(18, 8) : spaceNode(18, 12));
            if (paren) out.push_back(symbolNode(font::main, '(', atom::open));
            out.push_back(modWord());
            out.push_back(spaceNode(6, 6));
            out.push_back(groupNode(std::move(arg)));
            if (paren) out.push_back(symbolNode(font::main, ')', atom::close));
            return;
        }
        if (name == "overset" || name == "underset" || name == "stackrel") {
            node n;
            n.kind = nodeKind::stack;
            n.over = name != "underset";
            n.body2 = parseArgument();
            n.body = parseArgument();
            n.cls = atom::rel;
            if (name != "stackrel") {
                bool single = n.body.size() == 1 && n.body[0].kind == nodeKind::symbol;
                atom c = single ? n.body[0].cls : atom::ord;
                n.cls = c == atom::rel || c == atom::bin ? c : atom::ord;
            }
            return out.push_back(std::move(n));
        }
        if (name == "color") {
            // Adds no node; the enclosing parseList colours what follows and drops the colour at
            // its end.
            color = parseColor();
            return;
        }
        if (name == "textcolor") {
            uint32_t outer = color;
            // The colour is in force while the argument is read, so nested lists take it, and the
            // group gets it too. Restoring the outer one afterwards limits it to the argument.
            color = parseColor();
            node g = groupNode(parseArgument());
            g.color = color;
            color = outer;
            return out.push_back(std::move(g));
        }
        if (name == "tag") {
            skipSpace();
            bool bare = pos < src.size() && src[pos] == '*';
            if (bare) ++pos;
            nodeList t;
            // The tag adds nothing at its own place. It waits in tags until the row or the formula
            // ends, wherever in it the command stood.
            parseText(font::main, t);
            auto paren = [](const char* s) { node n; n.kind = nodeKind::text; n.text = s; return n; };
            if (!bare) t.insert(t.begin(), paren("("));
            if (!bare) t.push_back(paren(")"));
            tags.push_back(std::move(t));
            return;
        }
        if (name == "notag" || name == "nonumber") return;
        if (name == "boxed") {
            node n;
            n.kind = nodeKind::boxed;
            n.body = parseArgument();
            return out.push_back(std::move(n));
        }
        if (name == "overbrace" || name == "underbrace") {
            node n;
            n.kind = nodeKind::hbrace;
            n.over = name == "overbrace";
            n.body = parseArgument();
            return out.push_back(std::move(n));
        }
        static const std::pair<std::string_view, char32_t> overArrows[] = {
            {"overrightarrow", 0x2192}, {"overleftarrow", 0x2190}, {"overleftrightarrow", 0x2194},
        };
        for (auto& [n, cp] : overArrows)
            if (name == n) {
                node a;
                a.kind = nodeKind::overArrow;
                a.cp = cp;
                a.body = parseArgument();
                return out.push_back(std::move(a));
            }
        if (name == "xrightarrow" || name == "xleftarrow") {
            node a;
            a.kind = nodeKind::extArrow;
            a.cls = atom::rel;
            a.cp = name == "xrightarrow" ? 0x2192 : 0x2190;
            // The optional lower label comes first in the source and goes to body2; the required
            // upper label is the body.
            a.body2 = optionalArgument("missing ] after the arrow's lower label");
            a.body = parseArgument();
            return out.push_back(std::move(a));
        }
        if (name == "substack") return substack(out);
        if (name == "begin") return environment(out);
        if (name == "hline") fail("\\hline outside an array");
        fail("unknown command \\" + std::string(name));
    }

    // Class ord rather than op, since \bmod, \pmod and \mod put explicit spaces around the word.
    static node modWord() {
        node n;
        n.kind = nodeKind::function;
        n.cls = atom::ord;
        n.text = "mod";
        return n;
    }
};

}  // namespace

// Only parse errors become the returned message; other exceptions, such as running out of memory,
// pass through to the caller.
std::expected<nodeList, std::string> parseTex(std::string_view tex, const parseLimits& lim) {
    try {
        parser p(tex, lim);
        return p.parseAll();
    } catch (const parseError& e) {
        return std::unexpected(e.msg);
    }
}

}  // namespace mrw::tex
