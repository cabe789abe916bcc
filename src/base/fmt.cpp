/*
 * Builds messages from a printf-style format and a list of typed arguments, following Go's output
 * conventions rather than C's. vformat walks the format once, parses each directive into a Spec
 * and hands it with the next argument to formatOne, which makes the text and sends it through pad
 * for the width. Mistakes in a format never throw here: they show up in the output as "%!"
 * markers. quoteText serves %q and also stands alone, and osErrorText words system errors in the
 * same Go style. No state is kept between calls.
 */
#include "base/fmt.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/text.hpp"

namespace mrw {

// Gives "open /x: no such file or directory" for op "open", path "/x" and ENOENT. With an empty op
// the path is left out too and just the system's message comes back.
std::string osErrorText(const std::string& op, const std::string& path, int err) {
    std::string msg = strerror(err);
    // The first letter is made small so that the message reads on after the colon. Two capitals at
    // the start are taken for an abbreviation and stay.
    if (!msg.empty() && msg[0] >= 'A' && msg[0] <= 'Z' && !(msg.size() > 1 && msg[1] >= 'A' && msg[1] <= 'Z'))
        msg[0] = static_cast<char>(msg[0] - 'A' + 'a');
    if (op.empty()) return msg;
    return op + " " + path + ": " + msg;
}

namespace {

// Decides what quoteText may copy as it is. Besides control characters it rejects what a reader
// could not see or tell apart in a message: unusual blanks, the soft hyphen, zero-width
// characters, direction marks and the byte order mark. The plain blank 0x20 is printable.
bool isPrintable(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD) return false;
    if (c == 0x1680 || (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
        (c >= 0x205F && c <= 0x206F) || c == 0x3000 || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB))
        return false;
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    return c <= 0x10FFFF;
}

// Writes exactly the given number of digits, highest first, with leading zeros: v = 10 with two
// digits gives "0a". Bits above those digits are dropped.
void appendHex(std::string& out, unsigned long long v, int digits) {
    static const char* hx = "0123456789abcdef";
    for (int k = digits - 1; k >= 0; k--) out += hx[(v >> (4 * k)) & 0xF];
}

// One parsed directive. A width or precision of -1 means that none was given, which differs from
// 0: "%.0f" prints no decimals, while "%f" falls back to six.
struct Spec {
    bool minus = false, plus = false, sharp = false, zero = false, space = false;
    int width = -1, prec = -1;
};

// Go's %v and %g without precision: shortest digits, exponent form outside [1e-4, 1e21).
std::string goDefaultFloat(double v, bool gVerb) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
    // Zero must leave before the logarithm below, which has no finite value for it. The sign of a
    // negative zero is kept.
    if (v == 0) return std::signbit(v) ? "-0" : "0";
    double a = std::fabs(v);
    int exp10 = static_cast<int>(std::floor(std::log10(a)));
    char buf[64];
    if (exp10 < -4 || exp10 >= (gVerb ? 21 : 21)) {
        // to_chars without a precision gives the fewest digits that read back as the same double,
        // so 0.1 stays "0.1".
        auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
        std::string s(buf, r.ptr);
        // Go writes at least two exponent digits: 1e+21, 1e-05.
        size_t e = s.find('e');
        std::string mant = s.substr(0, e), ex = s.substr(e + 1);
        char sign = ex[0] == '-' ? '-' : '+';
        if (ex[0] == '-' || ex[0] == '+') ex = ex.substr(1);
        if (ex.size() < 2) ex = "0" + ex;
        return mant + "e" + sign + ex;
    }
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

// Leaves the work to snprintf with a format built here, such as "%.2f". A negative precision
// becomes 6, C's default. NaN and infinities are written by hand, to get Go's spelling.
std::string cFormatFloat(double v, char verb, int prec) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
    char f[16];
    snprintf(f, sizeof f, "%%.%d%c", prec < 0 ? 6 : prec, verb);
    char buf[512];
    int n = snprintf(buf, sizeof buf, f, v);
    // snprintf returns the length the full text needs, even when it was cut. A large number with a
    // large precision gets past 512 characters: 1e300 with "%.300f" needs 602. It is then printed
    // again into a buffer of the right size.
    if (n >= static_cast<int>(sizeof buf)) {
        std::vector<char> big(n + 1);
        snprintf(big.data(), big.size(), f, v);
        return std::string(big.data(), n);
    }
    return std::string(buf, n);
}

// Returns the digits of the magnitude alone and reports the sign through negative, so that callers
// can put a sign, a prefix or zeros between the two. A Float loses its fraction: -2.7 gives "2"
// with negative set.
std::string intText(const FmtArg& a, int base, bool upper, bool* negative) {
    unsigned long long mag;
    *negative = false;
    if (a.kind == FmtArg::Kind::Int || a.kind == FmtArg::Kind::Bool) {
        *negative = a.i < 0;
        // Negated as unsigned, since the smallest long long has no positive counterpart and
        // negating it as signed would overflow.
        mag = *negative ? 0ULL - static_cast<unsigned long long>(a.i) : static_cast<unsigned long long>(a.i);
    } else if (a.kind == FmtArg::Kind::Uint) {
        mag = a.u;
    } else {
        *negative = a.f < 0;
        mag = static_cast<unsigned long long>(std::fabs(a.f));
    }
    // Large enough for 64 binary digits, the longest text a 64-bit value can have in any base.
    char buf[72];
    auto r = std::to_chars(buf, buf + sizeof buf, mag, base);
    std::string s(buf, r.ptr);
    if (upper)
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Fills body up to the width, counted in code points, and never shortens it. The minus flag wins
// over the zero flag, because zeros after a number would change its value. Callers pass numeric =
// false where zeros must not be used as filling.
void pad(std::string& out, const std::string& body, const Spec& sp, bool numeric) {
    int n = static_cast<int>(runeCount(body));
    if (sp.width <= n) {
        out += body;
        return;
    }
    int fill = sp.width - n;
    if (sp.minus) {
        out += body;
        out.append(fill, ' ');
    } else if (sp.zero && numeric) {
        // Zeros go after the sign: "-5" with width 4 becomes "-005", not "00-5".
        size_t signLen = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
        out += body.substr(0, signLen);
        out.append(fill, '0');
        out += body.substr(signLen);
    } else {
        out.append(fill, ' ');
        out += body;
    }
}

// Go's names for the kinds, used in the markers for wrong and surplus arguments.
std::string typeName(const FmtArg& a) {
    switch (a.kind) {
        case FmtArg::Kind::Int: return "int";
        case FmtArg::Kind::Uint: return "uint";
        case FmtArg::Kind::Float: return "float64";
        case FmtArg::Kind::Str: return "string";
        case FmtArg::Kind::Bool: return "bool";
        case FmtArg::Kind::Err: return "error";
    }
    return "?";
}

// The plain text of any argument, for %s and %v and for the value inside the markers. Flags and
// precision are left to the caller.
std::string defaultText(const FmtArg& a) {
    bool neg;
    switch (a.kind) {
        case FmtArg::Kind::Int:
        case FmtArg::Kind::Uint: {
            std::string s = intText(a, 10, false, &neg);
            return neg ? "-" + s : s;
        }
        case FmtArg::Kind::Float: return goDefaultFloat(a.f, false);
        case FmtArg::Kind::Bool: return a.i ? "true" : "false";
        case FmtArg::Kind::Str:
        case FmtArg::Kind::Err: return std::string(a.s);
    }
    return {};
}

// Each verb that suits the argument's kind appends its text and returns. A break means that the
// two do not fit and leads to the marker at the end, so a new case must return once it has
// written.
void formatOne(std::string& out, char verb, const Spec& sp, const FmtArg& a) {
    using K = FmtArg::Kind;
    bool isNum = a.kind == K::Int || a.kind == K::Uint || a.kind == K::Float;
    bool neg = false;
    switch (verb) {
        case 'd': {
            if (!isNum) break;
            std::string digits = intText(a, 10, false, &neg);
            // For integers the precision is the least number of digits. It also turns zero filling
            // off: "%06.3d" of 5 gives three blanks and "005".
            if (sp.prec >= 0 && static_cast<int>(digits.size()) < sp.prec)
                digits.insert(0, sp.prec - digits.size(), '0');
            std::string sign = neg ? "-" : sp.plus ? "+" : sp.space ? " " : "";
            pad(out, sign + digits, sp, sp.prec < 0);
            return;
        }
        case 'x': case 'X': {
            // Texts are dumped byte by byte, so "hi" gives "6869"; the width then counts hex
            // digits.
            if (a.kind == K::Str || a.kind == K::Err) {
                std::string h;
                for (unsigned char c : a.s) appendHex(h, c, 2);
                if (verb == 'X')
                    for (char& c : h) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                pad(out, h, sp, false);
                return;
            }
            if (a.kind == K::Float) break;
            std::string digits = intText(a, 16, verb == 'X', &neg);
            std::string prefix = sp.sharp ? (verb == 'X' ? "0X" : "0x") : "";
            pad(out, (neg ? "-" : sp.plus ? "+" : "") + prefix + digits, sp, true);
            return;
        }
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': {
            if (!isNum) break;
            // Integers are accepted for the float verbs and converted first, so "%.1f" of 3 gives
            // "3.0".
            double v = a.kind == K::Float ? a.f : a.kind == K::Int ? static_cast<double>(a.i) : static_cast<double>(a.u);
            std::string body;
            if ((verb == 'g' || verb == 'G') && sp.prec < 0) body = goDefaultFloat(v, true);
            else body = cFormatFloat(v, verb == 'F' ? 'f' : verb, sp.prec);
            if (sp.plus && !body.empty() && body[0] != '-' && body[0] != '+') body = "+" + body;
            else if (sp.space && !body.empty() && body[0] != '-') body = " " + body;
            pad(out, body, sp, true);
            return;
        }
        case 's': case 'v': {
            std::string body = defaultText(a);
            if (sp.prec >= 0 && (a.kind == K::Str || a.kind == K::Err)) {
                size_t i = 0, len;
                // The precision of a text counts code points, not bytes, so a cut never splits a
                // character: "%.2s" of "héllo" keeps "hé", which is three bytes.
                for (int k = 0; k < sp.prec && i < body.size(); k++) {
                    decodeRune(body, i, &len);
                    i += len;
                }
                body.resize(i);
            }
            if (verb == 'v' && sp.plus && isNum && body[0] != '-') body = "+" + body;
            pad(out, body, sp, isNum);
            return;
        }
        case 'q': {
            if (a.kind != K::Str && a.kind != K::Err) break;
            pad(out, quoteText(a.s), sp, false);
            return;
        }
        case 't': {
            if (a.kind != K::Bool) break;
            pad(out, a.i ? "true" : "false", sp, false);
            return;
        }
        case 'c': {
            if (a.kind != K::Int && a.kind != K::Uint) break;
            std::string body;
            appendRune(body, static_cast<char32_t>(a.kind == K::Int ? a.i : a.u));
            pad(out, body, sp, false);
            return;
        }
        default:
            break;
    }
    // The verb did not suit the argument: "%d" with the text "hi" gives "%!d(string=hi)".
    out += "%!";
    out += verb;
    out += '(';
    out += typeName(a);
    out += '=';
    out += defaultText(a);
    out += ')';
}

}  // namespace

std::string quoteText(std::string_view s) {
    std::string out = "\"";
    size_t len;
    for (size_t i = 0; i < s.size(); i += len) {
        char32_t c = decodeRune(s, i, &len);
        // Length 1 tells a byte that is not valid UTF-8 from a real U+FFFD in the text, which
        // takes three bytes. The raw byte is shown, so nothing of the input is lost.
        if (c == 0xFFFD && len == 1) {
            out += "\\x";
            appendHex(out, static_cast<unsigned char>(s[i]), 2);
            continue;
        }
        // Each continue here belongs to the for loop, whose step still moves i on by len.
        switch (c) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\a': out += "\\a"; continue;
            case '\b': out += "\\b"; continue;
            case '\f': out += "\\f"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case '\v': out += "\\v"; continue;
            default: break;
        }
        if (isPrintable(c)) {
            out.append(s.substr(i, len));
        } else if (c < 0x80) {
            out += "\\x";
            appendHex(out, c, 2);
        } else if (c < 0x10000) {
            out += "\\u";
            appendHex(out, c, 4);
        } else {
            out += "\\U";
            appendHex(out, c, 8);
        }
    }
    return out + "\"";
}

// The arguments hold views of the caller's texts, so those must live until this returns. next is
// the first argument not used yet; widths and precisions given as "*" take from the same row as
// the verbs.
std::string vformat(std::string_view f, std::initializer_list<FmtArg> list) {
    std::vector<FmtArg> args(list);
    std::string out;
    out.reserve(f.size() + 16);
    size_t next = 0;
    auto takeInt = [&](int* dst) {
        if (next < args.size() && (args[next].kind == FmtArg::Kind::Int || args[next].kind == FmtArg::Kind::Uint)) {
            *dst = static_cast<int>(args[next].kind == FmtArg::Kind::Int ? args[next].i : static_cast<long long>(args[next].u));
            next++;
            return true;
        }
        // An argument of the wrong kind is used up as well, so that the following verbs keep their
        // own arguments.
        next++;
        return false;
    };
    for (size_t i = 0; i < f.size();) {
        char c = f[i];
        if (c != '%') {
            size_t k = f.find('%', i);
            if (k == std::string_view::npos) k = f.size();
            out.append(f.substr(i, k - i));
            i = k;
            continue;
        }
        i++;
        if (i >= f.size()) {
            out += "%!(NOVERB)";
            break;
        }
        Spec sp;
        // Flags come first, in any order, and may repeat. A leading 0 is therefore taken as a flag
        // before the width is read: "%05d" means zero filling and width 5.
        for (; i < f.size(); i++) {
            char fl = f[i];
            if (fl == '-') sp.minus = true;
            else if (fl == '+') sp.plus = true;
            else if (fl == '#') sp.sharp = true;
            else if (fl == '0') sp.zero = true;
            else if (fl == ' ') sp.space = true;
            else break;
        }
        if (i < f.size() && f[i] == '*') {
            i++;
            if (!takeInt(&sp.width)) out += "%!(BADWIDTH)";
            // As in C, a negative width from "*" means left alignment: -8 acts like "%-8".
            if (sp.width < 0) {
                sp.minus = true;
                sp.width = -sp.width;
            }
        } else {
            while (i < f.size() && f[i] >= '0' && f[i] <= '9') sp.width = (sp.width < 0 ? 0 : sp.width * 10) + (f[i++] - '0');
        }
        if (i < f.size() && f[i] == '.') {
            i++;
            // A point without digits means precision 0. A negative one from "*" counts as not
            // given.
            sp.prec = 0;
            if (i < f.size() && f[i] == '*') {
                i++;
                if (!takeInt(&sp.prec)) out += "%!(BADPREC)";
            } else {
                while (i < f.size() && f[i] >= '0' && f[i] <= '9') sp.prec = sp.prec * 10 + (f[i++] - '0');
            }
        }
        if (i >= f.size()) {
            out += "%!(NOVERB)";
            break;
        }
        char verb = f[i++];
        if (verb == '%') {
            out += '%';
            continue;
        }
        // "%d %d" with the single argument 7 gives "7 %!d(MISSING)".
        if (next >= args.size()) {
            out += "%!";
            out += verb;
            out += "(MISSING)";
            continue;
        }
        formatOne(out, verb, sp, args[next++]);
    }
    // Arguments that no verb used are listed at the end: "%d" with 1 and "a" gives "1%!(EXTRA
    // string=a)".
    if (next < args.size()) {
        out += "%!(EXTRA ";
        for (size_t k = next; k < args.size(); k++) {
            if (k > next) out += ", ";
            out += typeName(args[k]) + "=" + defaultText(args[k]);
        }
        out += ")";
    }
    return out;
}

}  // namespace mrw
