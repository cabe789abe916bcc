/*
 * Turns a parsed formula into a flat list of glyphs, rectangles and outlines, following TeX's
 * rules for setting mathematics. The nodes of a list become atoms, and each construct lays out its
 * own parts by calling the list step again, so sizes are settled from the inside out. Boxes know
 * positions only relative to their own baseline until the finished tree is flattened and the
 * offsets are added up. A style number handed down the calls selects size and crampedness, while
 * two fields of the layouter carry the height of middle delimiters and the place to record line
 * breaks. Any layoutError ends the run and becomes the error result.
 */
#include "gui/math/tex_layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include <QPainterPathStroker>

namespace mrw::tex {
namespace {

struct box;
using boxPtr = std::shared_ptr<const box>;

struct placed {
    boxPtr b;
    double x = 0, y = 0;  // y: the child's baseline below this box's baseline
};

// A box draws at most one thing itself: flatten looks for a glyph, then a shape, then a rule, and
// goes on to the children only if it finds none. Finished boxes are shared as const, so a later
// change has to be made on a copy.
struct box {
    double width = 0, height = 0, depth = 0;
    // Borrowed from the glyph store, whose entries last as long as the process.
    const glyphInfo* glyph = nullptr;
    double scale = 1;
    bool rule = false;  // filled over its whole extent
    bool snap = false;  // a free-standing rule that may move to whole pixels
    uint32_t color = 0;  // of \color, for everything inside that has none of its own
    std::shared_ptr<const QPainterPath> shape;  // an outline in ems, y downwards from the baseline
    std::vector<placed> kids;
};

struct layoutError {
    std::string msg;
};

// The font dimensions of TeX's symbol and extension fonts at text, script and scriptscript size,
// each in the ems of its own size.
struct fontParams {
    double xHeight, quad, num1, num2, num3, denom1, denom2, sup1, sup2, sup3, sub1, sub2, supDrop, subDrop,
        delim1, delim2, axisHeight, ruleThickness, bigOpSpacing1, bigOpSpacing2, bigOpSpacing3, bigOpSpacing4,
        bigOpSpacing5;
};
constexpr fontParams paramsBySize[3] = {
    {0.431, 1.000, 0.677, 0.394, 0.444, 0.686, 0.345, 0.413, 0.363, 0.289, 0.150, 0.247, 0.386, 0.050,
     2.390, 1.010, 0.250, 0.040, 0.111, 0.166, 0.200, 0.600, 0.100},
    {0.431, 1.171, 0.732, 0.384, 0.471, 0.752, 0.344, 0.503, 0.431, 0.286, 0.143, 0.286, 0.353, 0.071,
     1.700, 1.157, 0.250, 0.049, 0.111, 0.166, 0.200, 0.611, 0.143},
    {0.431, 1.472, 0.925, 0.387, 0.504, 1.025, 0.532, 0.504, 0.404, 0.294, 0.200, 0.400, 0.494, 0.100,
     1.980, 1.420, 0.250, 0.049, 0.111, 0.166, 0.200, 0.611, 0.143},
};
constexpr double sizeScale[3] = {1.0, 0.7, 0.5};
// The width left where a delimiter is absent, at the sides of a plain fraction or for the
// delimiter '.'.
constexpr double nullDelimiterSpace = 0.12;
constexpr double scriptSpace = 0.05;
constexpr double sqrtRule = 0.04;
constexpr size_t maxItems = 200000;

// Styles D D' T T' S S' SS SS' as 0..7: level times two, plus one when cramped.
int level(int s) { return s / 2; }
bool cramped(int s) { return s & 1; }
// Display and text share the full size, so levels 0 and 1 both give 0; script gives 1 and
// scriptscript 2.
int sizeOf(int s) { return level(s) <= 1 ? 0 : level(s) - 1; }
// Scripts of display and text are set in script style, all deeper ones in scriptscript, and
// crampedness is inherited: T' (3) gives S' (5), S (4) gives SS (6). A subscript is cramped in any
// case.
int supStyle(int s) { return (level(s) <= 1 ? 4 : 6) | (s & 1); }
int subStyle(int s) { return (level(s) <= 1 ? 4 : 6) | 1; }
// A numerator goes one level down and stops at scriptscript: D (0) gives T (2), T (2) gives S (4).
// The denominator takes the same level but is cramped.
int numStyle(int s) { return (level(s) == 0 ? 2 : level(s) == 1 ? 4 : 6) | (s & 1); }
int denomStyle(int s) { return numStyle(s) | 1; }
int crampStyle(int s) { return s | 1; }
double mult(int s) { return sizeScale[sizeOf(s)]; }
// A font dimension for a style, converted from the ems of its own size to ems of the full size.
// The script quad is 1.171 * 0.7 = 0.82. Lengths added to boxes need this scaling, because the
// boxes are measured in full-size ems.
double pm(int s, double fontParams::*f) { return paramsBySize[sizeOf(s)].*f * mult(s); }
double muOf(int s) { return pm(s, &fontParams::quad) / 18; }
double axis(int s) { return pm(s, &fontParams::axisHeight); }

// Spacing between neighbouring atoms in mu: 3 thin, 4 medium, 5 thick; negative only in D and T.
constexpr int8_t spacing[8][8] = {
    //        ord  op  bin  rel open close punct inner
    /*ord*/ {0, 3, -4, -5, 0, 0, 0, -3},
    /*op*/ {3, 3, 0, -5, 0, 0, 0, -3},
    /*bin*/ {-4, -4, 0, 0, -4, 0, 0, -4},
    /*rel*/ {-5, -5, 0, 0, -5, 0, 0, -5},
    /*open*/ {0, 0, 0, 0, 0, 0, 0, 0},
    /*close*/ {0, 3, -4, -5, 0, 0, 0, -3},
    /*punct*/ {-3, -3, 0, -3, -3, -3, -3, -3},
    /*inner*/ {-3, 3, -4, -5, -3, 0, -3, -3},
};

// The left atom picks the row, the right one the column. A relation followed by an ordinary atom
// reads -5, which is 5 mu or 5/18 = 0.278 em in text style and nothing in script style. A positive
// entry, such as 3 between an operator and an ordinary atom, holds in all styles.
double spaceBetween(atom a, atom b, int style) {
    int v = spacing[int(a)][int(b)];
    if (v < 0) v = level(style) <= 1 ? -v : 0;
    return v * muOf(style);
}

// Keeps a pointer to g, not a copy, so g has to outlive the box; references from glyphOf do.
boxPtr glyphBox(const glyphInfo& g, double s) {
    auto b = std::make_shared<box>();
    b->width = g.advance * s;
    b->height = g.height * s;
    b->depth = g.depth * s;
    b->glyph = &g;
    b->scale = s;
    return b;
}

// The rectangle spans h above and d below its baseline, and callers choose the split that makes
// placing easy. Rules that meet a glyph, such as arrow shafts, root bars and delimiter stems, are
// made without snap, because moving them alone would break the join.
boxPtr ruleBox(double w, double h, double d, bool snap = false) {
    auto b = std::make_shared<box>();
    b->width = w;
    b->height = h;
    b->depth = d;
    b->rule = true;
    b->snap = snap;
    return b;
}

boxPtr kernBox(double w) {
    auto b = std::make_shared<box>();
    b->width = w;
    return b;
}

// A horizontal list being packed: children left to right, each shifted down by its own amount.
struct hlist {
    std::vector<placed> kids;
    double x = 0, h = 0, d = 0;
    // The shift is downwards: a box of height 0.7 and depth 0.2 shifted by 0.1 adds 0.6 above and
    // 0.3 below. Both extents start at 0, so a packed list never has a negative height or depth.
    void add(const boxPtr& b, double shift = 0) {
        kids.push_back({b, x, shift});
        x += b->width;
        h = std::max(h, b->height - shift);
        d = std::max(d, b->depth + shift);
    }
    void kern(double w) { x += w; }
    // Moves the children out, so the list is finished with after this call.
    boxPtr pack() {
        auto b = std::make_shared<box>();
        b->width = x;
        b->height = h;
        b->depth = d;
        b->kids = std::move(kids);
        return b;
    }
};

// The lead byte tells how many bytes follow and which of its own bits count: 0xE4 has n = 2 and
// keeps 0xE4 & 0x0F = 4, and with 0xB8 and 0xAD after it the result is U+4E2D. The bound on i + k
// stops a sequence cut short at the end from reading beyond the view.
void decodeUtf8(std::string_view s, std::vector<char32_t>& out) {
    for (size_t i = 0; i < s.size();) {
        unsigned char b = s[i];
        int n = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
        char32_t c = n == 0 ? b : b & (0x3F >> n);
        for (int k = 1; k <= n && i + k < s.size(); ++k) c = (c << 6) | (s[i + k] & 0x3F);
        out.push_back(c);
        i += n + 1;
    }
}

// Falls back to the main font and then to cjk, so the caller gets a glyph that exists or the
// layout ends in an error. Code that tries out larger sizes calls glyphOf instead, since here a
// missing size would quietly turn into the main font's glyph.
const glyphInfo& glyphFor(font f, char32_t c) {
    const glyphInfo* g = &glyphOf(f, c);
    if (!g->exists) g = &glyphOf(font::main, c);
    if (!g->exists) g = &glyphOf(font::cjk, c);
    if (!g->exists) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "no glyph for U+%04X", unsigned(c));
        throw layoutError{buf};
    }
    return *g;
}

// One entry of a list before packing. Explicit spaces have isAtom false and are passed over when
// classes are compared. The style is the one in force at the atom, which also decides the space in
// front of it.
struct atomItem {
    boxPtr b;
    atom type = atom::ord;
    bool isAtom = true;
    bool isMiddle = false;  // seen as a closing delimiter from the left and an opening one from the right
    int style = 0;
    atom inType() const { return isMiddle ? atom::close : type; }
    atom outType() const { return isMiddle ? atom::open : type; }
};

// Holds the methods that build boxes, most of them one per construct, each taking the style it is
// to be set in. An object serves a single formula, because its two fields change while the layout
// runs.
class layouter {
public:
    // Works in three passes: build a box for each node, correct the classes of binary operators,
    // then pack with the spacing between classes. The classes before and after stand for
    // neighbours outside the list, as when leftRight passes open and close; without them the ends
    // get no space.
    boxPtr list(const nodeList& nodes, int style, std::optional<atom> before = {}, std::optional<atom> after = {}) {
        // Only the outer list records its breaks.
        std::vector<double>* record = breaks;
        // Cleared before makeAtom can reach a nested list. Positions inside a script or a fraction
        // are relative to another box and would be meaningless among the outer breaks.
        breaks = nullptr;
        std::vector<atomItem> items;
        int cur = style;
        for (const node& n : nodes) {
            if (n.kind == nodeKind::styleChange) {
                // The new style lasts to the end of this list and no further, since cur is local
                // to the call.
                cur = n.forcedStyle;
                continue;
            }
            if (n.kind == nodeKind::space) {
                atomItem k;
                k.isAtom = false;
                k.b = kernBox((level(cur) == 0 ? n.mu : n.muScript) * muOf(cur));
                items.push_back(std::move(k));
                continue;
            }
            items.push_back(makeAtom(n, cur));
        }
        // A binary operator with nothing to operate on becomes ordinary.
        atomItem* prev = nullptr;
        std::optional<atom> prevOut = before;
        for (auto& it : items) {
            if (!it.isAtom) continue;
            // This looks to the left: in "-x" the sign has nothing before it, and in "a = -b" it
            // follows a relation, so it loses its medium spaces. An operator corrected here counts
            // as ordinary for the atom after it.
            if (it.type == atom::bin && (!prevOut || *prevOut == atom::bin || *prevOut == atom::op ||
                                         *prevOut == atom::rel || *prevOut == atom::open || *prevOut == atom::punct))
                it.type = atom::ord;
            atom in = it.inType();
            // The same check from the right: an operator directly before a relation, a closing
            // delimiter or punctuation has no right operand, as the plus in "(a+)".
            if (prev && prev->type == atom::bin && (in == atom::rel || in == atom::close || in == atom::punct))
                prev->type = atom::ord;
            prev = &it;
            // After a middle delimiter this is open, so a sign that follows it becomes ordinary
            // just as after a bracket.
            prevOut = it.outType();
        }
        if (prev && prev->type == atom::bin) prev->type = atom::ord;

        hlist h;
        std::optional<atom> left = before;
        std::optional<double> breakAfter;  // where the operator before ended
        for (auto& it : items) {
            if (!it.isAtom) {
                // An explicit space leaves the left class alone, so it is added to the automatic
                // spacing and doesn't replace it.
                h.add(it.b);
                continue;
            }
            if (left) h.kern(spaceBetween(*left, it.inType(), it.style));
            atom in = it.inType();
            // A line may break after an outer binary operator or relation, halfway across the gap
            // to the next atom: an operator ending at 2.0 with the next atom at 2.28 gives 2.14.
            // No break is offered when a relation, punctuation or a closing delimiter comes next.
            if (record && breakAfter && in != atom::rel && in != atom::punct && in != atom::close)
                record->push_back((*breakAfter + h.x) / 2);
            h.add(it.b);
            left = it.outType();
            breakAfter.reset();
            if (it.type == atom::bin || it.type == atom::rel) breakAfter = h.x;
        }
        if (after && left && !items.empty()) h.kern(spaceBetween(*left, *after, cur));
        return h.pack();
    }

    // The height for middle delimiters, set by leftRight for its second pass. Negative means not
    // known yet, and makeAtom then asks for size 0, which gives the main font's glyph.
    double middleSize = -1;
    std::vector<double>* breaks = nullptr;  // set for the outer list of an inline formula

private:
    // Builds the nucleus of a node and, for most kinds, passes it to scripts or operatorAtom to
    // attach the node's superscript and subscript. symbolAtom and hbrace attach theirs themselves,
    // and a middle delimiter gets none.
    atomItem makeAtom(const node& n, int style) {
        atomItem it;
        it.style = style;
        it.type = n.cls;
        switch (n.kind) {
            case nodeKind::symbol: it.b = symbolAtom(n, style); break;
            case nodeKind::group:
                it.b = n.cls == atom::op ? operatorAtom(list(n.body, style), 0, n, style, true)
                                         : scripts(list(n.body, style), false, 0, n, style);
                break;
            case nodeKind::function: {
                boxPtr word = n.body.empty() ? wordBox(n.text, style) : list(n.body, style);
                it.b = n.cls == atom::op ? operatorAtom(word, 0, n, style, n.defaultLimits)
                                         : scripts(word, false, 0, n, style);
                break;
            }
            case nodeKind::fraction: it.b = scripts(fraction(n, style), false, 0, n, style); break;
            case nodeKind::radical: it.b = scripts(radical(n, style), false, 0, n, style); break;
            case nodeKind::accent: it.b = scripts(accent(n, style), false, 0, n, style); break;
            case nodeKind::overline: it.b = scripts(overline(n, style), false, 0, n, style); break;
            case nodeKind::underline: it.b = scripts(underline(n, style), false, 0, n, style); break;
            case nodeKind::leftRight: it.b = scripts(leftRight(n, style), false, 0, n, style); break;
            case nodeKind::middle:
                it.isMiddle = true;
                it.b = delimiter(n.cp, middleSize < 0 ? 0 : middleSize, style);
                break;
            case nodeKind::bigDelim: {
                // Total heights for the four fixed sizes, so bigSize must lie in 1..4. The factor
                // 0.99 accepts a glyph that falls a hair short: for the first size 1.188 is
                // enough, not 1.2.
                static const double totals[] = {1.2, 1.8, 2.4, 3.0};
                it.b = scripts(delimiter(n.cp, totals[n.bigSize - 1] * mult(style) * 0.99, style), false, 0, n, style);
                break;
            }
            case nodeKind::text: it.b = scripts(textBox(n, style), false, 0, n, style); break;
            case nodeKind::array: it.b = scripts(array(*n.array, style), false, 0, n, style); break;
            case nodeKind::stack: {
                boxPtr base = list(n.body, style);
                // The second body is set as a limit above or below the first. The node's own
                // scripts then go beside the whole stack.
                boxPtr stacked = limits(base, 0, n.over ? &n.body2 : nullptr, n.over ? nullptr : &n.body2, style);
                it.b = scripts(stacked, false, 0, n, style);
                break;
            }
            case nodeKind::boxed: it.b = scripts(boxed(n, style), false, 0, n, style); break;
            case nodeKind::hbrace: it.b = hbrace(n, style); break;
            case nodeKind::overArrow: it.b = scripts(overArrow(n, style), false, 0, n, style); break;
            case nodeKind::extArrow: it.b = scripts(extArrow(n, style), false, 0, n, style); break;
            case nodeKind::space: case nodeKind::styleChange: break;
        }
        // Everything after this point may rely on a box being there.
        if (!it.b) it.b = kernBox(0);
        if (n.color) {
            // The colour goes on a copy that keeps the measurements and has the original box as
            // its single child. Glyph, rule and shape are cleared because flatten would stop at
            // them and never reach the child. A colour set deeper inside still wins, since flatten
            // replaces the inherited one on its way down.
            auto tinted = std::make_shared<box>(*it.b);
            tinted->glyph = nullptr;
            tinted->rule = false;
            tinted->shape.reset();
            tinted->kids = {{it.b, 0, 0}};
            tinted->color = n.color;
            it.b = tinted;
        }
        return it;
    }

    boxPtr boxed(const node& n, int style) {
        double s = mult(style), pad = 0.3 * s, t = 0.04 * s;
        // The content is set in display style whatever surrounds it, while padding and frame scale
        // with the outer style.
        boxPtr x = list(n.body, 0);
        auto b = std::make_shared<box>();
        b->width = x->width + 2 * (pad + t);
        b->height = x->height + pad + t;
        b->depth = x->depth + pad + t;
        b->kids.push_back({x, pad + t, 0});
        // The top rule rises from its baseline, so the baseline goes one thickness below the upper
        // edge: at height 1 the rule covers 0.96 to 1. The bottom rule hangs from its baseline and
        // is placed the other way round.
        b->kids.push_back({ruleBox(b->width, t, 0, true), 0, -(b->height - t)});
        b->kids.push_back({ruleBox(b->width, 0, t, true), 0, b->depth - t});
        b->kids.push_back({ruleBox(t, b->height, b->depth, true), 0, 0});
        b->kids.push_back({ruleBox(t, b->height, b->depth, true), b->width - t, 0});
        return b;
    }

    // A horizontal curly brace `width` wide, its tip in the middle pointing up (over) or down.
    static boxPtr braceShape(double width, double s, bool over) {
        double h = 0.45 * s, t = 0.055 * s;
        double top = -h + t / 2, bottom = -t / 2, mid = (top + bottom) / 2;
        double tip = over ? top : bottom, ends = over ? bottom : top;
        double l = t / 2, r = width - t / 2, c = width / 2;
        // The horizontal run of each of the four curves. The cap of a quarter keeps them from
        // crossing: at full size and width 1 the run is 0.945 / 4 = 0.236 instead of 0.36, and the
        // straight parts shrink to nothing.
        double q = std::min(h * 0.8, (r - l) / 4);
        QPainterPath line;
        line.moveTo(l, ends);
        line.quadTo(l, mid, l + q, mid);
        line.lineTo(c - q, mid);
        line.quadTo(c, mid, c, tip);
        line.quadTo(c, mid, c + q, mid);
        line.lineTo(r - q, mid);
        line.quadTo(r, mid, r, ends);
        QPainterPathStroker stroker;
        stroker.setWidth(t);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        // The centre line becomes a closed outline that can be filled like a glyph. It was drawn
        // half a stroke inside the box, so the pen stays within the box's height. The coordinates
        // already include the style's scale, which is why flatten gives shapes a scale of 1.
        QPainterPath outline = stroker.createStroke(line).simplified();
        auto b = std::make_shared<box>();
        b->width = width;
        b->height = h;
        b->shape = std::make_shared<const QPainterPath>(std::move(outline));
        return b;
    }

    // \overbrace and \underbrace: the brace beside the body, the label beyond it as a limit.
    boxPtr hbrace(const node& n, int style) {
        double s = mult(style), gap = 0.1 * s;
        boxPtr x = list(n.body, n.over ? crampStyle(style) : style);
        boxPtr brace = braceShape(std::max(x->width, 0.5 * s), s, n.over);
        auto b = std::make_shared<box>();
        b->width = std::max(x->width, brace->width);
        b->kids.push_back({x, (b->width - x->width) / 2, 0});
        if (n.over) {
            // The brace has no depth, so above the body its baseline goes right at the gap. In the
            // other branch it must also go down by its own height, or it would run into the body.
            b->kids.push_back({brace, (b->width - brace->width) / 2, -(x->height + gap)});
            b->height = x->height + gap + brace->height;
            b->depth = x->depth;
        } else {
            b->kids.push_back({brace, (b->width - brace->width) / 2, x->depth + gap + brace->height});
            b->height = x->height;
            b->depth = x->depth + gap + brace->height;
        }
        return limits(b, 0, n.hasSup ? &n.sup : nullptr, n.hasSub ? &n.sub : nullptr, style);
    }

    // An arrow of the main font drawn `width` wide: its head (or heads) as the glyph, the shaft lengthened
    // by a rule on the glyph's middle.
    boxPtr stretchedArrow(char32_t cp, double width, int style) {
        double s = mult(style), t = 0.04 * s;
        const glyphInfo& g = glyphFor(font::main, cp);
        double ink = (g.inkRight - g.inkLeft) * s;
        auto b = std::make_shared<box>();
        b->height = std::max(0.0, g.inkTop * s);
        b->depth = std::max(0.0, g.inkBottom * s);
        // The glyph is long enough as it is. Its ink is moved to start at 0, and the box may come
        // out wider than asked for, so callers centre by the box's own width.
        if (width <= ink) {
            b->width = ink;
            b->kids.push_back({glyphBox(g, s), -g.inkLeft * s, 0});
            return b;
        }
        b->width = width;
        // The middle of the ink above the baseline. inkBottom counts downwards, hence the minus:
        // 0.51 up and 0.01 down give 0.25.
        double axisUp = (g.inkTop - g.inkBottom) / 2 * s;
        // U+2190 has no right head and U+2192 no left one. The double arrow U+2194 borrows both
        // single arrows, since its own glyph at each end would leave extra heads in the middle of
        // the shaft.
        bool right = cp != 0x2190, left = cp != 0x2192;
        const glyphInfo& head = cp == 0x2194 ? glyphFor(font::main, 0x2192) : g;
        const glyphInfo& tail = cp == 0x2194 ? glyphFor(font::main, 0x2190) : g;
        double from = 0, to = width;
        if (right) {
            double hx = width - head.inkRight * s;
            b->kids.push_back({glyphBox(head, s), hx, 0});
            // The shaft reaches to the middle of the head's glyph, and likewise at the tail, so it
            // overlaps the shafts already drawn there and leaves no gap. If the two glyphs overlap
            // by themselves, no rule is added.
            to = hx + (head.inkLeft + head.inkRight) / 2 * s;
        }
        if (left) {
            double tx = -tail.inkLeft * s;
            b->kids.push_back({glyphBox(tail, s), tx, 0});
            from = tx + (tail.inkLeft + tail.inkRight) / 2 * s;
        }
        if (to > from) b->kids.push_back({ruleBox(to - from, t / 2, t / 2), from, -axisUp});
        return b;
    }

    boxPtr overArrow(const node& n, int style) {
        double gap = 0.08 * mult(style);
        boxPtr x = list(n.body, crampStyle(style));
        boxPtr a = stretchedArrow(n.cp, x->width, style);
        auto b = std::make_shared<box>();
        b->width = std::max(x->width, a->width);
        b->kids.push_back({x, (b->width - x->width) / 2, 0});
        // What gets placed is the arrow's baseline, so its depth is added to keep the gap below
        // its lowest ink.
        double base = x->height + gap + a->depth;
        b->kids.push_back({a, (b->width - a->width) / 2, -base});
        b->height = base + a->height;
        b->depth = x->depth;
        return b;
    }

    // \xrightarrow[below]{above}: an arrow on the baseline as long as its labels, with room at both ends.
    boxPtr extArrow(const node& n, int style) {
        double s = mult(style), gap = 0.111 * s;
        boxPtr up = list(n.body, supStyle(style));
        boxPtr down = n.body2.empty() ? nullptr : list(n.body2, subStyle(style));
        // Leaves 0.4 em at each end of the wider label, with a minimum of 1.2 em: at full size a
        // label 1.0 wide gets an arrow of 1.8, while one of 0.3 would need 1.1 and gets 1.2.
        double w = std::max(up->width, down ? down->width : 0.0) + 0.8 * s;
        boxPtr a = stretchedArrow(n.cp, std::max(w, 1.2 * s), style);
        auto b = std::make_shared<box>();
        b->width = a->width;
        b->kids.push_back({a, 0, 0});
        double upBase = a->height + gap + up->depth;
        b->kids.push_back({up, (b->width - up->width) / 2, -upBase});
        b->height = upBase + up->height;
        b->depth = a->depth;
        if (down) {
            double downBase = a->depth + gap + down->height;
            b->kids.push_back({down, (b->width - down->width) / 2, downBase});
            b->depth = downBase + down->depth;
        }
        return b;
    }

    // Large operators and plain characters part ways here. The first are taken from a size font,
    // centred on the axis and may carry limits; the second sit on the baseline and have their
    // scripts beside them.
    boxPtr symbolAtom(const node& n, int style) {
        double s = mult(style);
        if (n.flags & largeOp) {
            const glyphInfo& g = glyphFor(level(style) == 0 ? font::size2 : font::size1, n.cp);
            boxPtr gb = glyphBox(g, s);
            double delta = g.italic * s;
            // A positive value forces limits and a negative one rules them out. Zero leaves it to
            // the symbol's flag, which counts in display style only.
            bool lim = n.limits > 0 || (n.limits == 0 && (n.flags & limitsOp) && level(style) == 0);
            // Centred on the axis; the italic correction stays unless a subscript tucks under it.
            hlist h;
            // The shift moves the glyph's middle onto the axis: height 1.0 and depth 0.2 with the
            // axis at 0.25 give a shift of 0.15 down, leaving 0.85 above and 0.35 below.
            h.add(gb, (gb->height - gb->depth) / 2 - axis(style));
            if (lim || !n.hasSub) h.kern(delta);
            boxPtr nuc = h.pack();
            if (lim) return limits(nuc, delta, n.hasSup ? &n.sup : nullptr, n.hasSub ? &n.sub : nullptr, style);
            return scripts(nuc, false, delta, n, style);
        }
        const glyphInfo& g = glyphFor(n.f, n.cp);
        boxPtr nuc = glyphBox(g, s);
        double delta = g.italic * s;
        bool isChar = true;
        if (n.negated) nuc = negate(nuc, style);
        // Adds a thick space of 5 mu, 0.278 em in text style, on both sides. From then on the
        // result counts as a box and not as a character, so scripts go by its height and the slant
        // no longer matters.
        if (n.flags & thickPad) {
            hlist h;
            h.kern(5 * muOf(style));
            h.add(nuc);
            h.kern(5 * muOf(style));
            nuc = h.pack();
            isChar = false;
            delta = 0;
        }
        // With a subscript the slant is left out of the width, so that the subscript can move in
        // under it; scripts then adds delta to the superscript alone.
        if (!n.hasSub && delta > 0) {
            hlist h;
            h.add(nuc);
            h.kern(delta);
            nuc = h.pack();
        }
        return scripts(nuc, isChar, delta, n, style);
    }

    boxPtr negate(const boxPtr& b, int style) {
        const glyphInfo& slash = glyphFor(font::main, 0xE020);
        double s = mult(style);
        auto out = std::make_shared<box>();
        out->width = b->width;
        out->height = std::max(b->height, slash.height * s);
        out->depth = std::max(b->depth, slash.depth * s);
        out->kids.push_back({b, 0, 0});
        // The slash is centred by its ink over the box. The width stays that of the symbol, so
        // negating it doesn't disturb the spacing.
        out->kids.push_back({glyphBox(slash, s), b->width / 2 - (slash.inkLeft + slash.inkRight) / 2 * s, 0});
        return out;
    }

    boxPtr operatorAtom(const boxPtr& nuc, double delta, const node& n, int style, bool defaultLimits) {
        bool lim = n.limits > 0 || (n.limits == 0 && defaultLimits && level(style) == 0);
        if (lim) return limits(nuc, delta, n.hasSup ? &n.sup : nullptr, n.hasSub ? &n.sub : nullptr, style);
        return scripts(nuc, false, delta, n, style);
    }

    // Superscripts and subscripts beside the nucleus.
    boxPtr scripts(const boxPtr& nuc, bool isChar, double delta, const node& n, int style) {
        if (!n.hasSup && !n.hasSub) return nuc;
        int supS = supStyle(style), subS = subStyle(style);
        double u = 0, v = 0;
        // Around a box the scripts start from its top and bottom edges: in display style a box 1.5
        // high starts the superscript at 1.5 - 0.353 * 0.7 = 1.25. For a single character both
        // shifts start at 0 and the minimums below decide, so scripts on letters of different
        // heights line up.
        if (!isChar) {
            u = nuc->height - pm(supS, &fontParams::supDrop);
            v = nuc->depth + pm(subS, &fontParams::subDrop);
        }
        double xh = pm(style, &fontParams::xHeight);
        double ss = scriptSpace * mult(style);
        if (!n.hasSup) {
            boxPtr x = list(n.sub, subS);
            // The last term keeps the top of a subscript at or below four fifths of the x-height.
            // In text style a subscript 0.6 high is lowered by 0.6 - 0.345 = 0.255, not just by
            // sub1, 0.15.
            v = std::max({v, pm(style, &fontParams::sub1), x->height - 0.8 * xh});
            hlist h;
            h.add(nuc);
            h.add(x, v);
            h.kern(ss);
            return h.pack();
        }
        boxPtr x = list(n.sup, supS);
        // Only uncramped display style takes the highest position; every cramped style takes the
        // lowest, so that formulas under a bar or a root stay flat.
        double p = style == 0          ? pm(style, &fontParams::sup1)
                   : cramped(style) ? pm(style, &fontParams::sup3)
                                      : pm(style, &fontParams::sup2);
        // The last term keeps the bottom of the superscript at least a quarter of the x-height
        // above the baseline, however deep it is.
        u = std::max({u, p, x->depth + 0.25 * xh});
        if (!n.hasSub) {
            hlist h;
            h.add(nuc);
            h.add(x, -u);
            h.kern(ss);
            return h.pack();
        }
        boxPtr y = list(n.sub, subS);
        v = std::max(v, pm(style, &fontParams::sub2));
        double theta = pm(style, &fontParams::ruleThickness);
        // The superscript's bottom and the subscript's top must be four rule thicknesses apart. In
        // text style, with u = 0.363, no depth above and a subscript 0.5 high, the gap is 0.363 -
        // 0.253 = 0.11, below 0.16, so v grows from 0.247 to 0.297. If the superscript's bottom
        // then lies under four fifths of the x-height, both scripts move up together, which leaves
        // the gap as it is.
        if ((u - x->depth) - (y->height - v) < 4 * theta) {
            v = 4 * theta - u + x->depth + y->height;
            double psi = 0.8 * xh - (u - x->depth);
            if (psi > 0) {
                u += psi;
                v -= psi;
            }
        }
        auto b = std::make_shared<box>();
        b->kids.push_back({nuc, 0, 0});
        // The slant moves the superscript to the right but not the subscript.
        b->kids.push_back({x, nuc->width + delta, -u});
        b->kids.push_back({y, nuc->width, v});
        b->width = nuc->width + std::max(x->width + delta, y->width) + ss;
        b->height = std::max(nuc->height, u + x->height);
        b->depth = std::max(nuc->depth, v + y->depth);
        return b;
    }

    // Limits centred above and below the nucleus, the upper one shifted right by half the slant.
    boxPtr limits(const boxPtr& nuc, double delta, const nodeList* sup, const nodeList* sub, int style) {
        if (!sup && !sub) return nuc;
        boxPtr x = sup ? list(*sup, supStyle(style)) : nullptr;
        boxPtr z = sub ? list(*sub, subStyle(style)) : nullptr;
        double w = std::max({nuc->width, x ? x->width : 0.0, z ? z->width : 0.0});
        auto b = std::make_shared<box>();
        b->width = w;
        b->height = nuc->height;
        b->depth = nuc->depth;
        b->kids.push_back({nuc, (w - nuc->width) / 2, 0});
        if (x) {
            // The gap shrinks as the label gets deeper, down to a minimum, which evens out the
            // baselines of different labels: in text style a depth of 0.05 leaves 0.15, a depth of
            // 0.15 leaves 0.111. The lower limit does the same with its height.
            double up = std::max(pm(style, &fontParams::bigOpSpacing3) - x->depth, pm(style, &fontParams::bigOpSpacing1));
            b->kids.push_back({x, (w - x->width) / 2 + delta / 2, -(nuc->height + up + x->depth)});
            // The last term is empty space beyond the label, which keeps neighbouring lines off
            // it.
            b->height = nuc->height + up + x->depth + x->height + pm(style, &fontParams::bigOpSpacing5);
        }
        if (z) {
            double down = std::max(pm(style, &fontParams::bigOpSpacing4) - z->height, pm(style, &fontParams::bigOpSpacing2));
            // The lower limit goes left by half the slant, against the upper one's move to the
            // right.
            b->kids.push_back({z, (w - z->width) / 2 - delta / 2, nuc->depth + down + z->height});
            b->depth = nuc->depth + down + z->height + z->depth + pm(style, &fontParams::bigOpSpacing5);
        }
        return b;
    }

    // Takes each byte as one character, so it suits ASCII names; textBox is the one that decodes
    // UTF-8. A space within the name is a thin space of 3 mu.
    boxPtr wordBox(std::string_view text, int style) {
        double s = mult(style);
        hlist h;
        for (char c : text) {
            if (c == ' ') h.kern(3 * muOf(style));
            else h.add(glyphBox(glyphFor(font::main, char32_t(c)), s));
        }
        return h.pack();
    }

    boxPtr textBox(const node& n, int style) {
        double s = mult(style);
        std::vector<char32_t> cps;
        decodeUtf8(n.text, cps);
        hlist h;
        for (char32_t c : cps) {
            if (c == ' ') {
                h.kern(0.333 * s);
                continue;
            }
            const glyphInfo* g = &glyphOf(n.f, c);
            // The order here is the text's own font, then cjk, then main through glyphFor's
            // fallback. If none has the character, the layout fails.
            if (!g->exists) g = &glyphFor(font::cjk, c);
            h.add(glyphBox(*g, s));
        }
        return h.pack();
    }

    boxPtr fraction(const node& n, int style) {
        // A forced style replaces the surrounding one for the whole fraction, including its axis,
        // gaps and delimiters. displayParts in turn sets both halves in display style without
        // touching those.
        int C = n.forcedStyle >= 0 ? n.forcedStyle : style;
        boxPtr x = list(n.body, n.displayParts ? 0 : numStyle(C));
        boxPtr z = list(n.body2, n.displayParts ? 0 : denomStyle(C));
        bool disp = level(C) == 0;
        double u, v;
        if (disp) {
            u = pm(C, &fontParams::num1);
            v = pm(C, &fontParams::denom1);
        } else {
            u = n.hasRule ? pm(C, &fontParams::num2) : pm(C, &fontParams::num3);
            v = pm(C, &fontParams::denom2);
        }
        double rt = pm(C, &fontParams::ruleThickness);
        double a = axis(C);
        double theta = n.hasRule ? rt : 0;
        if (!n.hasRule) {
            // Without a rule the halves must stay 7 default rule thicknesses apart in display
            // style and 3 elsewhere. Missing space is shared equally: at 0.28 required and 0.2
            // found, each half moves by 0.04.
            double phi = disp ? 7 * rt : 3 * rt;
            double psi = (u - x->depth) - (z->height - v);
            if (psi < phi) {
                u += (phi - psi) / 2;
                v += (phi - psi) / 2;
            }
        } else {
            // With a rule the clearance is checked on each side separately, from the rule's edge,
            // so a deep numerator moves up without pushing the denominator down. In display style
            // it is 3 * 0.04 = 0.12.
            double phi = disp ? 3 * theta : theta;
            double above = (u - x->depth) - (a + theta / 2);
            if (above < phi) u += phi - above;
            double below = (a - theta / 2) - (z->height - v);
            if (below < phi) v += phi - below;
        }
        double w = std::max(x->width, z->width);
        auto fb = std::make_shared<box>();
        fb->width = w;
        fb->kids.push_back({x, (w - x->width) / 2, -u});
        fb->kids.push_back({z, (w - z->width) / 2, v});
        fb->height = u + x->height;
        fb->depth = v + z->depth;
        if (n.hasRule) {
            fb->kids.push_back({ruleBox(w, theta / 2, theta / 2, true), 0, -a});
            fb->height = std::max(fb->height, a + theta / 2);
            fb->depth = std::max(fb->depth, theta / 2 - a);
        }
        double dsize = disp ? pm(C, &fontParams::delim1) : pm(C, &fontParams::delim2);
        hlist h;
        // A side without a delimiter still gets a small space, so the bars of two adjacent
        // fractions don't run together.
        h.add(n.delimL ? delimiter(n.delimL, dsize, C) : kernBox(nullDelimiterSpace * mult(C)));
        h.add(fb);
        h.add(n.delimR ? delimiter(n.delimR, dsize, C) : kernBox(nullDelimiterSpace * mult(C)));
        return h.pack();
    }

    // A glyph centred on the axis.
    boxPtr centred(const glyphInfo& g, int style) {
        double s = mult(style);
        hlist h;
        // The shift is downwards: ink reaching 0.75 up and 0.25 down has its middle at 0.25, on
        // the axis, and stays where it is.
        h.add(glyphBox(g, s), (g.inkTop - g.inkBottom) / 2 * s - axis(style));
        return h.pack();
    }

    // The smallest form of a delimiter at least `size` tall, centred on the axis.
    boxPtr delimiter(char32_t cp, double size, int style) {
        if (cp == '.') return kernBox(nullDelimiterSpace * mult(style));
        const delimDef* def = findDelim(cp);
        double s = mult(style);
        const glyphInfo* best = &glyphFor(font::main, cp);
        // inkBottom counts downwards, so the sum is the full ink height. Here the wanted size is
        // divided by the scale; further down the glyph is multiplied by it, which compares the
        // same thing.
        if (best->inkTop + best->inkBottom >= size / s) return centred(*best, style);
        static const font sizes[] = {font::size1, font::size2, font::size3, font::size4};
        // A character that isn't in the delimiter table skips this loop and keeps its main glyph.
        // The table entry also limits how many of the larger fonts are tried, and the last one
        // found is kept in case none is tall enough.
        for (int k = 0; def && k < def->sizes; ++k) {
            const glyphInfo& g = glyphOf(sizes[k], cp);
            if (!g.exists) continue;
            best = &g;
            if ((g.inkTop + g.inkBottom) * s >= size) return centred(g, style);
        }
        // Pieces are used only if there is one to repeat. Otherwise the largest single glyph has
        // to do, even though it is shorter than asked.
        if (def && def->rep) return extensible(*def, size, style);
        return centred(*best, style);
    }

    // A delimiter built from pieces, its straight parts drawn as rectangles so that any height joins cleanly.
    boxPtr extensible(const delimDef& def, double size, int style) {
        double s = mult(style), a = axis(style);
        // A zero code means that the delimiter has no such piece; the null pointer then counts as
        // height 0.
        auto piece = [&](char32_t c) { return c ? &glyphFor(def.extFont, c) : nullptr; };
        const glyphInfo *top = piece(def.top), *mid = piece(def.mid), *bot = piece(def.bot);
        const glyphInfo& rep = glyphFor(def.extFont, def.rep);
        auto tall = [&](const glyphInfo* g) { return g ? (g->inkTop + g->inkBottom) * s : 0.0; };
        // Never less than the end and middle pieces need, plus 0.1 em for the straight parts, so
        // the pieces can't overlap when a small size is asked for.
        double total = std::max(size, tall(top) + tall(mid) + tall(bot) + 0.1 * s);
        double topY = a + total / 2, botY = a - total / 2;  // upwards
        auto b = std::make_shared<box>();
        b->height = topY;
        b->depth = -botY;
        double width = rep.advance;
        // The straight parts reach this far into the pieces, which hides the seams.
        double overlap = 0.02 * s;
        std::vector<std::pair<double, double>> runs;  // upwards, from..to
        double low = botY, high = topY;
        if (bot) {
            b->kids.push_back({glyphBox(*bot, s), 0, -(botY + bot->inkBottom * s)});
            low = botY + tall(bot) - overlap;
            width = std::max(width, bot->advance);
        }
        if (top) {
            b->kids.push_back({glyphBox(*top, s), 0, -(topY - top->inkTop * s)});
            high = topY - tall(top) + overlap;
            width = std::max(width, top->advance);
        }
        if (mid) {
            // The middle piece, as in a curly brace, sits with its ink centred on the axis and
            // splits the straight part into a run below it and one above.
            double base = a - (mid->inkTop - mid->inkBottom) * s / 2;
            b->kids.push_back({glyphBox(*mid, s), 0, -base});
            runs.push_back({low, base - mid->inkBottom * s + overlap});
            runs.push_back({base + mid->inkTop * s - overlap, high});
            width = std::max(width, mid->advance);
        } else {
            runs.push_back({low, high});
        }
        std::vector<std::pair<double, double>> strokes;  // x from..to
        // A double bar draws two strokes along the outer edges of the glyph U+2225, each as thick
        // as the ink of the repeated piece.
        if (def.doubleBar) {
            const glyphInfo& dbl = glyphFor(def.extFont, 0x2225);
            double sw = rep.inkRight - rep.inkLeft;
            strokes = {{dbl.inkLeft, dbl.inkLeft + sw}, {dbl.inkRight - sw, dbl.inkRight}};
            width = dbl.advance;
        } else {
            strokes = {{rep.inkLeft, rep.inkRight}};
        }
        for (auto [from, to] : runs) {
            // Where the pieces already meet there is nothing to fill.
            if (to <= from) continue;
            for (auto [x0, x1] : strokes)
                b->kids.push_back({ruleBox((x1 - x0) * s, to - from, 0), x0 * s, -from});
        }
        // The widths gathered above are in the glyphs' own ems, unlike the heights, and are scaled
        // only here.
        b->width = width * s;
        return b;
    }

    boxPtr radical(const node& n, int style) {
        double s = mult(style);
        boxPtr x = list(n.body, crampStyle(style));
        double theta = sqrtRule * s;
        double phi = level(style) == 0 ? pm(style, &fontParams::xHeight) : theta;
        // The gap between content and bar: 0.04 + 0.431 / 4 = 0.148 in display style, and 0.04 +
        // 0.04 / 4 = 0.05 in text style.
        double psi = theta + phi / 4;
        double need = x->height + x->depth + psi + theta;
        boxPtr surd;
        double total = 0, top = 0, adv = 0;
        static const font fonts[] = {font::main, font::size1, font::size2, font::size3, font::size4};
        for (font f : fonts) {
            const glyphInfo& g = glyphFor(f, 0x221A);
            surd = glyphBox(g, s);
            total = (g.inkTop + g.inkBottom) * s;
            top = g.inkTop * s;
            adv = g.advance * s;
            // The fonts go from small to large, so the first sign that covers the content, the gap
            // and the bar is taken. If none does, the values of the last remain and the sign is
            // built from pieces below.
            if (total >= need) break;
        }
        if (total < need) {
            // Bottom, a straight stem and the corner from Size4: top at `need`, bottom at 0.
            const glyphInfo& bot = glyphFor(font::size4, 0x23B7);
            const glyphInfo& stem = glyphFor(font::size4, 0xE000);
            const glyphInfo& corner = glyphFor(font::size4, 0xE001);
            total = std::max(need, (bot.inkTop + bot.inkBottom + corner.inkTop + corner.inkBottom) * s);
            auto b = std::make_shared<box>();
            b->kids.push_back({glyphBox(bot, s), 0, -(bot.inkBottom * s)});
            b->kids.push_back({glyphBox(corner, s), 0, -(total - corner.inkTop * s)});
            double from = (bot.inkTop + bot.inkBottom) * s - 0.02 * s;
            double to = total - (corner.inkTop + corner.inkBottom) * s + 0.02 * s;
            if (to > from)
                b->kids.push_back({ruleBox((stem.inkRight - stem.inkLeft) * s, to - from, 0), stem.inkLeft * s, -from});
            b->width = corner.advance * s;
            b->height = total;
            surd = b;
            top = total;
            adv = b->width;
        }
        // A ready-made sign is often taller than needed. Half of the excess goes into the gap
        // above the content, so the content sits centred: at full size in text style, content of
        // 0.7 under a sign of 1.0 leaves 0.21 over, and the gap grows from 0.05 to 0.155.
        double excess = (total - theta) - (x->height + x->depth + psi);
        if (excess > 0) psi += excess / 2;
        double ruleTop = x->height + psi + theta;
        auto rad = std::make_shared<box>();
        // Lifts the sign until its top meets the top of the bar; whatever is left of it hangs
        // below and counts towards the depth.
        rad->kids.push_back({surd, 0, -(ruleTop - top)});
        rad->kids.push_back({ruleBox(x->width, theta, 0), adv, -(ruleTop - theta)});
        rad->kids.push_back({x, adv, 0});
        rad->width = adv + x->width;
        rad->height = ruleTop + theta;
        rad->depth = std::max(x->depth, total - ruleTop);
        if (n.body2.empty()) return rad;
        // The index is set in scriptscript style and raised by 0.6 of height minus depth, 0.48 for
        // a root of 1.0 and 0.2. The negative kern after it pulls the root back so that the index
        // sits over the sign's hook.
        boxPtr index = list(n.body2, 6);
        hlist h;
        h.kern(5 * muOf(style));
        h.add(index, -0.6 * (rad->height - rad->depth));
        h.kern(-10 * muOf(style));
        h.add(rad);
        return h.pack();
    }

    boxPtr accent(const node& n, int style) {
        double s = mult(style);
        boxPtr x = list(n.body, crampStyle(style));
        const glyphInfo* acc = &glyphFor(font::main, n.cp);
        // For a wide accent the larger fonts are tried in turn and the last form no wider than the
        // content wins. The main font's glyph stays if none fits.
        if (n.flags) {
            static const font sizes[] = {font::size1, font::size2, font::size3, font::size4};
            for (font f : sizes) {
                const glyphInfo& g = glyphOf(f, n.cp);
                if (g.exists && (g.inkRight - g.inkLeft) * s <= x->width) acc = &g;
            }
        }
        // The accent glyph is drawn to sit over a letter of x-height, so it is raised only by what
        // the content has beyond that: content 0.694 high lifts it by 0.263, lower content not at
        // all.
        double delta = std::min(x->height, pm(style, &fontParams::xHeight));
        double centre = x->width / 2;
        bool single = n.body.size() == 1 && n.body[0].kind == nodeKind::symbol && !n.body[0].hasSup &&
                      !n.body[0].hasSub && !(n.body[0].flags & largeOp);
        // A single character without scripts uses the centre of its upper ink, so the accent
        // follows the slant of an italic letter; half the width would put it too far left or
        // right.
        if (single) centre = glyphFor(n.body[0].f, n.body[0].cp).topCenter * s;
        auto b = std::make_shared<box>();
        b->kids.push_back({x, 0, 0});
        b->kids.push_back({glyphBox(*acc, s), centre - (acc->inkLeft + acc->inkRight) / 2 * s, -(x->height - delta)});
        // An accent wider than its base sticks out on both sides without pushing the neighbours
        // away.
        b->width = x->width;
        b->height = std::max(x->height, x->height - delta + acc->inkTop * s);
        b->depth = x->depth;
        return b;
    }

    boxPtr overline(const node& n, int style) {
        boxPtr x = list(n.body, crampStyle(style));
        double t = pm(style, &fontParams::ruleThickness);
        auto b = std::make_shared<box>();
        b->kids.push_back({x, 0, 0});
        b->kids.push_back({ruleBox(x->width, t, 0, true), 0, -(x->height + 3 * t)});
        b->width = x->width;
        // Three thicknesses of gap, one for the rule and one of empty space above it make five:
        // 0.2 em in text style. underline mirrors this below the content.
        b->height = x->height + 5 * t;
        b->depth = x->depth;
        return b;
    }

    boxPtr underline(const node& n, int style) {
        boxPtr x = list(n.body, style);
        double t = pm(style, &fontParams::ruleThickness);
        auto b = std::make_shared<box>();
        b->kids.push_back({x, 0, 0});
        b->kids.push_back({ruleBox(x->width, 0, t, true), 0, x->depth + 3 * t});
        b->width = x->width;
        b->height = x->height;
        b->depth = x->depth + 5 * t;
        return b;
    }

    boxPtr leftRight(const node& n, int style) {
        bool hasMiddle = std::any_of(n.body.begin(), n.body.end(), [](const node& m) { return m.kind == nodeKind::middle; });
        double saved = middleSize;
        // The first pass only measures, so middle delimiters take their small form and not the
        // height of an enclosing pair. Their height can be settled once the rest of the content is
        // known.
        middleSize = -1;
        boxPtr inner = list(n.body, style, atom::open, atom::close);
        double a = axis(style);
        double reach = std::max(inner->height - a, inner->depth + a);
        // The delimiters are centred on the axis, so the larger reach to either side counts twice.
        // They may fall a little short: at full size a reach of 1 asks for max(1.802, 1.5) = 1.802
        // and a reach of 4 for max(7.208, 7.5) = 7.5.
        double size = std::max(reach * 2 * 0.901, 2 * reach - 0.5 * mult(style));
        if (hasMiddle) {
            middleSize = size;
            inner = list(n.body, style, atom::open, atom::close);
        }
        // Gives an enclosing pair its own value back before layout goes on there.
        middleSize = saved;
        hlist h;
        h.add(delimiter(n.delimL, size, style));
        h.add(inner);
        h.add(delimiter(n.delimR, size, style));
        return h.pack();
    }

    boxPtr array(const arrayData& A, int style) {
        double s = mult(style);
        bool displayCells = A.kind == arrayData::aligned || A.kind == arrayData::gathered;
        bool sub = A.kind == arrayData::substack;
        // Aligned and gathered rows are set in display style, a substack keeps the style around
        // it, and the other kinds use text style.
        int cellStyle = sub ? style : displayCells ? 0 : 2;
        double stretch = A.kind == arrayData::cases ? 1.2 : sub ? 0.85 : 1.0;
        // Each row is at least this high and deep, which keeps baselines of low rows evenly
        // spaced: 1.2 em apart at full size, 1.44 in cases and 1.02 in a substack, before any row
        // gap.
        double strutH = 0.84 * stretch * s, strutD = 0.36 * stretch * s;
        double rowGap = displayCells ? 0.3 * s : 0;
        double rule = 0.04 * s, ruleSep = 0.2 * s;
        size_t cols = 1;
        for (auto& r : A.rows) cols = std::max(cols, r.size());
        std::vector<std::vector<boxPtr>> cells(A.rows.size());
        std::vector<double> colW(cols, 0), rowH(A.rows.size(), 0), rowD(A.rows.size(), 0);
        for (size_t r = 0; r < A.rows.size(); ++r) {
            rowH[r] = strutH;
            rowD[r] = strutD;
            for (size_t c = 0; c < A.rows[r].size(); ++c) {
                boxPtr b;
                if (A.kind == arrayData::aligned && c % 2 == 1) {
                    // The right-hand side starts after an empty atom, so "= b" spaces like a relation.
                    nodeList withEmpty(1);
                    withEmpty[0].kind = nodeKind::group;
                    withEmpty.insert(withEmpty.end(), A.rows[r][c].begin(), A.rows[r][c].end());
                    b = list(withEmpty, cellStyle);
                } else {
                    b = list(A.rows[r][c], cellStyle);
                }
                colW[c] = std::max(colW[c], b->width);
                rowH[r] = std::max(rowH[r], b->height);
                rowD[r] = std::max(rowD[r], b->depth);
                cells[r].push_back(b);
            }
        }
        // Column boundaries: space before the rules, the rules, space after.
        double outer = A.kind == arrayData::plain ? 0.5 * s : 0;
        // Aligned columns come in pairs, a right-hand side following directly on its left-hand
        // side: boundary 1 has no gap, boundary 2 separates two pairs by 2 em.
        auto gapAt = [&](size_t i) {
            if (i == 0 || i == cols) return outer;
            if (A.kind == arrayData::aligned) return i % 2 == 1 ? 0.0 : 2.0 * s;
            return 1.0 * s;
        };
        auto rulesAt = [&](size_t i) { return i < A.vrules.size() ? A.vrules[i] : 0; };
        std::vector<double> colX(cols);
        std::vector<double> ruleX;
        double x = 0;
        for (size_t i = 0; i <= cols; ++i) {
            double gap = gapAt(i);
            // Rules inside stand in the middle of the gap. At the outer edges the whole gap lies
            // between the rule and the cells, so the rule forms the edge of the array.
            double before = i == 0 ? 0 : i == cols ? gap : gap / 2;
            double after = i == 0 ? gap : i == cols ? 0 : gap / 2;
            x += before;
            for (int k = 0; k < rulesAt(i); ++k) {
                if (k) x += ruleSep;
                ruleX.push_back(x);
                x += rule;
            }
            x += after;
            if (i < cols) {
                colX[i] = x;
                x += colW[i];
            }
        }
        double width = x;
        auto b = std::make_shared<box>();
        std::vector<placed> kids;
        std::vector<double> hruleY;
        double y = 0;  // downwards from the top
        // Each line drawn pushes y down by its thickness, so lines add to the height instead of
        // covering the rows. It therefore has to run before the row below is placed.
        auto hlines = [&](size_t r) {
            int count = r < A.hlines.size() ? A.hlines[r] : 0;
            for (int k = 0; k < count; ++k) {
                if (k) y += ruleSep;
                hruleY.push_back(y);
                y += rule;
            }
        };
        for (size_t r = 0; r < A.rows.size(); ++r) {
            hlines(r);
            double base = y + rowH[r];
            for (size_t c = 0; c < cells[r].size(); ++c) {
                const boxPtr& cell = cells[r][c];
                // The alignment pattern repeats when a row has more columns than it names, so it
                // must not be empty. In cases the extra columns are set left instead.
                char al = A.align[c % A.align.size()];
                if (A.kind == arrayData::cases && c >= A.align.size()) al = 'l';
                double cx = colX[c] + (al == 'l' ? 0 : al == 'r' ? colW[c] - cell->width : (colW[c] - cell->width) / 2);
                kids.push_back({cell, cx, base});
            }
            y = base + rowD[r];
            if (r + 1 < A.rows.size()) y += rowGap + (r < A.rowExtra.size() ? A.rowExtra[r] : 0);
        }
        hlines(A.rows.size());
        double total = y;
        // Centres the array on the axis: a total of 2 with the axis at 0.25 gives height 1.25 and
        // depth 0.75. Positions so far ran down from the top edge, and subtracting this makes them
        // relative to the baseline.
        double top = total / 2 + axis(style);
        for (auto& k : kids) b->kids.push_back({k.b, k.x, k.y - top});
        // A horizontal rule rises from its baseline, so it is placed by its lower edge, one
        // thickness below the recorded top.
        for (double ry : hruleY) b->kids.push_back({ruleBox(width, rule, 0, true), 0, ry + rule - top});
        for (double rx : ruleX) b->kids.push_back({ruleBox(rule, total, 0, true), rx, total - top});
        b->width = width;
        b->height = top;
        b->depth = total - top;
        return b;
    }
};

// Walks the tree from the root, adding each child's offset to its parent's position, with y
// downwards. The nearest colour above an item applies to it, and 0 means that none was set. The
// size check on entry ends an overlong formula before the list can grow without limit.
void flatten(const box& b, double x, double y, displayList& out, uint32_t color = 0) {
    if (out.items.size() > maxItems) throw layoutError{"formula too large"};
    if (b.color) color = b.color;
    if (b.glyph) {
        out.items.push_back({b.glyph, x, y, b.scale, 0, 0, false, color, nullptr});
        return;
    }
    if (b.shape) {
        out.items.push_back({nullptr, x, y, 1, 0, 0, false, color, b.shape});
        return;
    }
    if (b.rule) {
        // A rectangle is recorded by its top left corner, while glyphs and shapes keep their
        // origin on the baseline. Rules without area, such as the bar over empty content, are
        // dropped.
        if (b.width > 0 && b.height + b.depth > 0)
            out.items.push_back({nullptr, x, y - b.height, 1, b.width, b.height + b.depth, b.snap, color, nullptr});
        return;
    }
    for (const placed& k : b.kids) flatten(*k.b, x + k.x, y + k.y, out, color);
}

}  // namespace

// The entry point: display formulas start in style 0 and inline ones in style 2. Positions in the
// result are relative to the left end of the formula's baseline. A missing glyph or too many items
// comes back as the error text, and nothing of the partial list is returned.
std::expected<displayList, std::string> layoutTex(const nodeList& formula, bool display) {
    try {
        layouter l;
        displayList out;
        // Breaks are collected for inline formulas alone, so the list stays empty for a displayed
        // one.
        if (!display) l.breaks = &out.breaks;
        boxPtr b = l.list(formula, display ? 0 : 2);
        out.width = b->width;
        out.height = b->height;
        out.depth = b->depth;
        flatten(*b, 0, 0, out);
        return out;
    } catch (const layoutError& e) {
        return std::unexpected(e.msg);
    }
}

}  // namespace mrw::tex
