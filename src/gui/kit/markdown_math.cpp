#include "gui/kit/markdown_math.hpp"

#include <QAbstractTextDocumentLayout>
#include <QChar>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QTextTable>
#include <QPainter>
#include <QPaintEvent>
#include <algorithm>
#include <cctype>
#include <cmath>

#include "gui/kit/statement_resources.hpp"

namespace mrw {
namespace {

constexpr std::string_view tokenWord = "MRWMATH";

template <class At>
std::optional<mathToken> findToken(size_t n, size_t from, size_t count, At at) {
    for (size_t p = from; p + 8 <= n; ++p) {
        bool word = true;
        for (size_t k = 0; k < tokenWord.size() && word; ++k) word = at(p + k) == char32_t(tokenWord[k]);
        if (!word) continue;
        size_t q = p + tokenWord.size();
        size_t value = 0;
        bool huge = false;
        while (q < n && at(q) >= '0' && at(q) <= '9') {
            if (value > 100000000) huge = true;
            else value = value * 10 + size_t(at(q) - '0');
            ++q;
        }
        if (q == p + tokenWord.size() || q >= n || at(q) != 'X') continue;
        if (!huge && value < count) return mathToken{p, value, q + 1};
    }
    return std::nullopt;
}

std::string_view trimSpaceBytes(std::string_view s) {
    while (!s.empty() && isSpaceByte(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpaceByte(s.back())) s.remove_suffix(1);
    return s;
}

QTextCharFormat withoutLink(QTextCharFormat f) {
    f.setAnchor(false);
    f.clearProperty(QTextFormat::AnchorHref);
    f.clearProperty(QTextFormat::AnchorName);
    return f;
}

// Ctrl+C in a plain QTextEdit copies the formulas' TeX too.
class mathCopyFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress || !static_cast<QKeyEvent*>(e)->matches(QKeySequence::Copy))
            return false;
        auto* edit = qobject_cast<QTextEdit*>(watched);
        if (!edit || !edit->textCursor().hasSelection()) return false;
        QGuiApplication::clipboard()->setText(mathPlainText(edit->textCursor()));
        return true;
    }
};

// Qt keeps fenced code on unbreakable lines, which a view without sideways scrolling cuts off. They wrap
// instead, their continuation lines indented, so a wrapped line of sample data does not read as two.
void wrapCodeLines(QTextDocument* doc) {
    QTextCursor c(doc);
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        QTextBlockFormat f = b.blockFormat();
        if (!f.hasProperty(QTextFormat::BlockCodeFence) && !f.hasProperty(QTextFormat::BlockCodeLanguage)) continue;
        double hang = QFontMetricsF(b.charFormat().font()).horizontalAdvance(QStringLiteral("  "));
        f.setNonBreakableLines(false);
        f.setLeftMargin(f.leftMargin() + hang);
        f.setTextIndent(f.textIndent() - hang);
        c.setPosition(b.position());
        c.setBlockFormat(f);
    }
}

// Qt's GitHub dialect takes "_text_" for underline (md4c's underline extension); Markdown means emphasis.
constexpr int underlineExtension = 0x4000;
const QTextDocument::MarkdownFeatures markdownFeatures(int(QTextDocument::MarkdownDialectGitHub) & ~underlineExtension);

// Emphasis inside a heading leaves Qt's import at body size (and, after a strong span, body weight) for
// the rest of the heading: the whole heading takes its size and weight again.
void keepHeadingFormat(QTextDocument* doc) {
    QTextCursor c(doc);
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        int level = b.blockFormat().headingLevel();
        if (level <= 0 || b.length() <= 1) continue;
        int adjust = 4 - level;
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().hasProperty(QTextFormat::FontSizeAdjustment)) {
                adjust = it.fragment().charFormat().intProperty(QTextFormat::FontSizeAdjustment);
                break;
            }
        QTextCharFormat f;
        f.setProperty(QTextFormat::FontSizeAdjustment, adjust);
        f.setFontWeight(QFont::Bold);
        c.setPosition(b.position());
        c.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
        c.mergeCharFormat(f);
    }
}

// Qt leaves a third of a line between paragraphs, which reads as a line break inside one paragraph;
// paragraphs (in quotes and list items too) stand three quarters of a line apart.
void spaceParagraphs(QTextDocument* doc) {
    const double gap = std::round(QFontMetricsF(doc->defaultFont()).lineSpacing() * 0.75);
    QTextCursor c(doc);
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        QTextBlockFormat f = b.blockFormat();
        if (b.length() <= 1 || b.textList() || f.headingLevel() > 0 || f.hasProperty(QTextFormat::BlockCodeFence) ||
            f.hasProperty(QTextFormat::BlockCodeLanguage))
            continue;
        c.setPosition(b.position());
        if (c.currentTable()) continue;
        if (f.topMargin() >= gap && f.bottomMargin() >= gap) continue;
        f.setTopMargin(std::max(f.topMargin(), gap));
        f.setBottomMargin(std::max(f.bottomMargin(), gap));
        c.setBlockFormat(f);
    }
}

// Qt numbers every list from 1. A list that Markdown starts elsewhere shows its own numbers, written
// before each item and hanging where the marker stands. Without the same count of ordered lists on both
// sides nothing is renumbered.
void numberLists(QTextDocument* doc, const std::vector<long>& starts) {
    std::vector<QTextList*> ordered;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        QTextList* l = b.textList();
        if (!l || l->format().style() != QTextListFormat::ListDecimal) continue;
        if (std::find(ordered.begin(), ordered.end(), l) == ordered.end()) ordered.push_back(l);
    }
    if (ordered.size() != starts.size()) return;
    QTextCursor c(doc);
    for (size_t k = 0; k < ordered.size(); ++k) {
        if (starts[k] == 1) continue;
        QTextList* l = ordered[k];
        QTextListFormat lf = l->format();
        std::vector<QTextBlock> items;
        for (int i = 0; i < l->count(); ++i) items.push_back(l->item(i));
        for (size_t i = 0; i < items.size(); ++i) {
            QString mark = lf.numberPrefix() + QString::number(starts[k] + long(i)) + lf.numberSuffix() + QLatin1Char(' ');
            QTextCharFormat cf = withoutLink(items[i].charFormat());
            c.setPosition(items[i].position());
            c.insertText(mark, cf);
            QTextBlockFormat bf = items[i].blockFormat();
            bf.setTextIndent(bf.textIndent() - QFontMetricsF(cf.font()).horizontalAdvance(mark));
            c.setBlockFormat(bf);
        }
        lf.setStyle(QTextListFormat::ListStyleUndefined);
        l->setFormat(lf);
    }
}

void installCopyFilter(QTextEdit* widget) {
    if (dynamic_cast<mathTextBrowser*>(widget) || widget->property("mrwMathCopy").toBool()) return;
    widget->setProperty("mrwMathCopy", true);
    widget->installEventFilter(new mathCopyFilter(widget));
}

}  // namespace

bool isSpaceByte(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool escapedAt(std::string_view text, size_t at) {
    size_t count = 0;
    while (at > count && text[at - count - 1] == '\\') ++count;
    return count % 2 == 1;
}

std::string normalizeMath(std::string_view tex) {
    std::string s;
    s.reserve(tex.size());
    for (size_t i = 0; i < tex.size(); ++i) {
        if (tex[i] == '\r' && i + 1 < tex.size() && tex[i + 1] == '\n') continue;
        s += tex[i];
    }
    return std::string(trimSpaceBytes(s));
}

std::optional<size_t> findMathDelimiter(std::string_view text, size_t from, std::string_view pair) {
    for (size_t p = from; p + 2 <= text.size();) {
        if (text.substr(p, 2) == pair) return p;
        p += text[p] == '\\' ? 2 : 1;
    }
    return std::nullopt;
}

std::optional<size_t> findInlineMathEnd(std::string_view text, size_t at) {
    if (at >= text.size() || isSpaceByte(text[at])) return std::nullopt;
    for (size_t p = at; p < text.size();) {
        char c = text[p];
        if (c == '\n' || c == '\r') return std::nullopt;
        if (c == '\\') {
            p += 2;
            continue;
        }
        if (c == '$' && p > at && !isSpaceByte(text[p - 1])) return p;
        ++p;
    }
    return std::nullopt;
}

size_t inlineCodeEnd(std::string_view text, size_t at) {
    size_t run = 0;
    while (at + run < text.size() && text[at + run] == '`') ++run;
    for (size_t p = at + run; p < text.size();) {
        if (text[p] != '`') {
            ++p;
            continue;
        }
        size_t r = 0;
        while (p + r < text.size() && text[p + r] == '`') ++r;
        if (r >= run) return p + r;
        p += r;
    }
    return at + run;
}

std::optional<size_t> fencedCodeEnd(std::string_view text, size_t at) {
    size_t n = text.size();
    size_t lineEnd = text.find('\n', at);
    if (lineEnd == std::string_view::npos) lineEnd = n;
    std::string_view line = text.substr(at, lineEnd - at);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.size() <= 2 || (line[0] != '`' && line[0] != '~')) return std::nullopt;
    char fence = line[0];
    size_t run = 0;
    while (run < line.size() && line[run] == fence) ++run;
    if (run < 3) return std::nullopt;
    for (size_t p = lineEnd < n ? lineEnd + 1 : n; p < n;) {
        size_t e = text.find('\n', p);
        size_t end = e == std::string_view::npos ? n : e;
        std::string_view l = trimSpaceBytes(text.substr(p, end - p));
        size_t r = 0;
        while (r < l.size() && l[r] == fence) ++r;
        if (r >= run && r == l.size()) return e == std::string_view::npos ? n : e + 1;
        p = e == std::string_view::npos ? n : e + 1;
    }
    return n;
}

std::optional<std::pair<size_t, size_t>> displayEnvironment(std::string_view text, size_t at) {
    size_t s = at;
    while (s < text.size() && (text[s] == ' ' || text[s] == '\t')) ++s;
    if (text.size() - s < 7 || text.substr(s, 7) != "\\begin{") return std::nullopt;
    size_t close = text.find('}', s + 7);
    if (close == std::string_view::npos || close == s + 7) return std::nullopt;
    std::string endTag = "\\end{" + std::string(text.substr(s + 7, close - s - 7)) + "}";
    size_t e = text.find(endTag, close + 1);
    if (e == std::string_view::npos) return std::nullopt;
    return std::pair{s, e + endTag.size()};
}

std::optional<mathToken> findMathToken(std::string_view text, size_t from, const std::vector<mathFormula>& formulas) {
    return findToken(text.size(), from, formulas.size(), [&](size_t i) { return char32_t(uint8_t(text[i])); });
}

std::optional<mathToken> findMathToken(QStringView text, size_t from, const std::vector<mathFormula>& formulas) {
    return findToken(size_t(text.size()), from, formulas.size(), [&](size_t i) { return char32_t(text[i].unicode()); });
}

namespace {

size_t lineEndAt(std::string_view text, size_t at) {
    size_t e = text.find('\n', at);
    return e == std::string_view::npos ? text.size() : e;
}

// A line as the Markdown parser sees its containers: block-quote markers, then indentation.
struct mdLine {
    size_t quotes = 0;     // '>' markers
    size_t afterQuotes;    // the byte after them (and the one blank each may take)
    int indent = 0;        // columns of blanks after the markers, a tab to the next multiple of four
    size_t content;        // the first byte after the indentation
    size_t end;            // the line feed or the end of the text
    bool blank = false;
};

mdLine lineAt(std::string_view text, size_t at) {
    mdLine l;
    l.end = lineEndAt(text, at);
    size_t p = at;
    for (;;) {
        size_t q = p;
        while (q < l.end && q - p < 3 && text[q] == ' ') ++q;
        if (q >= l.end || text[q] != '>') break;
        ++l.quotes;
        p = q + 1;
        if (p < l.end && text[p] == ' ') ++p;
    }
    l.afterQuotes = p;
    size_t q = p;
    while (q < l.end && (text[q] == ' ' || text[q] == '\t')) {
        l.indent += text[q] == '\t' ? 4 - l.indent % 4 : 1;
        ++q;
    }
    l.content = q;
    l.blank = q >= l.end || (text[q] == '\r' && q + 1 >= l.end);
    return l;
}

struct listMarker {
    bool ordered = false;
    char kind = 0;  // the bullet, or the delimiter after the number
    long start = 1;
    int width = 0;  // columns from the marker to the item's text
    bool empty = false;
};

bool thematicBreak(std::string_view line) {
    char c = 0;
    int n = 0;
    for (char x : line) {
        if (x == ' ' || x == '\t' || x == '\r') continue;
        if (x != '-' && x != '*' && x != '_') return false;
        if (c && x != c) return false;
        c = x;
        ++n;
    }
    return n >= 3;
}

std::optional<listMarker> listMarkerAt(std::string_view text, const mdLine& l) {
    std::string_view line = text.substr(l.content, l.end - l.content);
    if (line.empty() || thematicBreak(line)) return std::nullopt;
    listMarker m;
    size_t p = 0;
    if (line[0] == '-' || line[0] == '+' || line[0] == '*') {
        m.kind = line[0];
        p = 1;
    } else {
        long v = 0;
        while (p < line.size() && p < 9 && line[p] >= '0' && line[p] <= '9') v = v * 10 + (line[p++] - '0');
        if (p == 0 || p >= line.size() || (line[p] != '.' && line[p] != ')')) return std::nullopt;
        m.ordered = true;
        m.kind = line[p++];
        m.start = v;
    }
    size_t q = p;
    while (q < line.size() && line[q] == ' ') ++q;
    m.empty = q >= line.size() || line[q] == '\r';
    if (q == p && !m.empty) return std::nullopt;
    int gap = int(q - p);
    m.width = int(p) + (m.empty || gap > 4 ? 1 : gap);
    return m;
}

// A table's delimiter row: only pipes, colons, dashes and blanks, with a pipe and a dash.
bool delimiterRow(std::string_view line) {
    bool pipe = false, dash = false;
    for (char c : line) {
        if (c == '|') pipe = true;
        else if (c == '-') dash = true;
        else if (c != ':' && c != ' ' && c != '\t' && c != '\r') return false;
    }
    return pipe && dash;
}

// The start of an HTML block that may stand alone between paragraphs: a block-level tag or a comment.
bool htmlBlockStart(std::string_view text, const mdLine& l) {
    if (l.indent > 3 || l.content >= l.end || text[l.content] != '<') return false;
    std::string_view rest = text.substr(l.content + 1, l.end - l.content - 1);
    if (rest.starts_with("!--")) return true;
    if (!rest.empty() && rest[0] == '/') rest.remove_prefix(1);
    size_t n = 0;
    while (n < rest.size() && std::isalnum(uint8_t(rest[n]))) ++n;
    if (n == 0 || (n < rest.size() && rest[n] != '>' && rest[n] != ' ' && rest[n] != '/' && rest[n] != '\r'))
        return false;
    std::string tag(rest.substr(0, n));
    for (char& c : tag) c = char(std::tolower(uint8_t(c)));
    static const std::string_view tags[] = {
        "address", "article", "aside", "blockquote", "center", "details", "dialog", "dd", "div", "dl", "dt",
        "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr",
        "main", "nav", "ol", "p", "section", "summary", "table", "ul", "pre",
    };
    for (auto t : tags)
        if (tag == t) return true;
    return false;
}

// "<br>" and "<BR >" as the self-closing tag the parser takes; its length, or 0.
size_t openLineBreak(std::string_view text, size_t at) {
    if (text.size() - at < 4 || text[at] != '<' || std::tolower(uint8_t(text[at + 1])) != 'b' ||
        std::tolower(uint8_t(text[at + 2])) != 'r')
        return 0;
    size_t p = at + 3;
    while (p < text.size() && text[p] == ' ') ++p;
    return p < text.size() && text[p] == '>' ? p + 1 - at : 0;
}

// The lines after the first of a formula inside a block quote lose their quote markers.
std::string withoutQuoteMarkers(std::string_view tex, size_t quotes) {
    if (quotes == 0) return std::string(tex);
    std::string out;
    for (size_t i = 0; i < tex.size();) {
        out += tex[i];
        if (tex[i++] != '\n') continue;
        for (size_t k = 0; k < quotes; ++k) {
            size_t q = i;
            while (q < tex.size() && q - i < 3 && tex[q] == ' ') ++q;
            if (q >= tex.size() || tex[q] != '>') break;
            i = q + 1;
            if (i < tex.size() && tex[i] == ' ') ++i;
        }
    }
    return out;
}

// Walks the source as prepareMathMarkdown describes, following the containers each line stands in so
// that what it writes keeps a formula inside its list item, quote or table cell, and leaves code alone.
class mathPreparer {
public:
    explicit mathPreparer(std::string_view t) : text(t) { o.reserve(text.size() + 16); }

    preparedMath run() {
        for (size_t i = 0; i < text.size();) {
            if (i == 0 || text[i - 1] == '\n') {
                if (lineStart(i)) continue;
            }
            step(i);
        }
        return std::move(out);
    }

private:
    struct listLevel {
        size_t quotes;
        int marker, content;
        bool ordered;
        char kind;
    };

    std::string_view text;
    preparedMath out;
    std::string& o = out.text;
    std::vector<listLevel> lists;
    bool afterBlank = true, afterParagraph = false, inTable = false, inHtml = false;
    size_t quotes = 0;   // of the current line
    bool tableRow = false;

    std::string placeholder(size_t k) const { return std::string(tokenWord) + std::to_string(k) + "X"; }

    int containerIndent() const {
        return !lists.empty() && lists.back().quotes == quotes ? lists.back().content : 0;
    }

    void add(std::string_view tex, mathKind kind) {
        size_t k = out.formulas.size();
        out.formulas.push_back({normalizeMath(withoutQuoteMarkers(tex, quotes)), kind});
        if (kind == mathKind::inlineMath || tableRow) {
            o += placeholder(k);
            return;
        }
        // A paragraph of its own inside the same containers: the quote's markers and the item's indentation.
        std::string prefix;
        for (size_t q = 0; q < quotes; ++q) prefix += "> ";
        prefix.append(size_t(containerIndent()), ' ');
        o += "\n" + prefix + "\n" + prefix + placeholder(k) + "\n" + prefix + "\n" + prefix;
    }

    // Handles what only a line start can open; true when it consumed text.
    bool lineStart(size_t& i) {
        if (auto e = fencedCodeEnd(text, i)) {
            o.append(text.substr(i, *e - i));
            i = *e;
            afterBlank = afterParagraph = false;
            return true;
        }
        mdLine l = lineAt(text, i);
        quotes = l.quotes;
        while (!lists.empty() && lists.back().quotes > l.quotes) lists.pop_back();
        if (l.blank) {
            afterBlank = true;
            afterParagraph = inTable = inHtml = tableRow = false;
            return false;
        }
        // Fenced code inside a block quote: the fence and its lines carry the quote's markers.
        if (l.quotes > 0) {
            if (auto e = quotedFenceEnd(l)) {
                o.append(text.substr(i, *e - i));
                i = *e;
                afterBlank = afterParagraph = false;
                return true;
            }
        }
        // Indented code: four columns past the container's indentation, not continuing a paragraph.
        int base = containerIndent();
        if (!inHtml && (afterBlank || !afterParagraph) && l.indent >= base + 4) {
            size_t e = l.end, p = l.end;
            while (p < text.size()) {
                mdLine next = lineAt(text, p + 1);
                if (!next.blank && (next.quotes != l.quotes || next.indent < base + 4)) break;
                if (!next.blank) e = next.end;
                p = next.end;
                if (p >= text.size()) break;
            }
            e = e < text.size() ? e + 1 : e;
            o.append(text.substr(i, e - i));
            i = e;
            afterBlank = afterParagraph = false;
            return true;
        }
        std::string_view content = text.substr(l.content, l.end - l.content);
        bool html = !inHtml && l.quotes == 0 && htmlBlockStart(text, l);
        track(l);
        if (html && lists.empty()) {
            // Qt runs an HTML block into the paragraph before it; an empty paragraph of its own takes it.
            o += afterBlank ? "&#8203;\n\n" : "\n&#8203;\n\n";
            inHtml = true;
        }
        afterBlank = false;
        bool header = false;
        if (l.end < text.size() && content.find('|') != std::string_view::npos) {
            mdLine below = lineAt(text, l.end + 1);
            header = delimiterRow(text.substr(below.content, below.end - below.content));
        }
        if (delimiterRow(content) && afterParagraph) inTable = true;
        tableRow = inTable || header;
        afterParagraph = !content.starts_with("#");
        if (auto env = displayEnvironment(text, l.afterQuotes)) {
            o.append(text.substr(i, l.afterQuotes - i));
            add(text.substr(env->first, env->second - env->first), mathKind::display);
            i = env->second;
            return true;
        }
        return false;
    }

    // The end of a fenced code block opened on a quoted line: after the line that closes it, or before the
    // first line that leaves the quote.
    std::optional<size_t> quotedFenceEnd(const mdLine& l) const {
        std::string_view line = text.substr(l.content, l.end - l.content);
        if (line.size() < 3 || (line[0] != '`' && line[0] != '~')) return std::nullopt;
        size_t run = line.find_first_not_of(line[0]);
        run = run == std::string_view::npos ? line.size() : run;
        if (run < 3) return std::nullopt;
        size_t p = l.end;
        while (p < text.size()) {
            mdLine next = lineAt(text, p + 1);
            if (next.quotes < l.quotes) return p + 1;
            std::string_view t = trimSpaceBytes(text.substr(next.content, next.end - next.content));
            size_t r = t.find_first_not_of(line[0]);
            if (t.size() >= run && (r == std::string_view::npos)) return next.end < text.size() ? next.end + 1 : next.end;
            p = next.end;
        }
        return text.size();
    }

    // Follows the lists the line opens, continues or ends.
    void track(const mdLine& l) {
        auto m = listMarkerAt(text, l);
        int w = l.indent;
        if (m) {
            while (!lists.empty() && w < lists.back().marker) lists.pop_back();
            bool sibling = !lists.empty() && w < lists.back().content;
            bool same = sibling && lists.back().ordered == m->ordered && lists.back().kind == m->kind;
            // The first item of a new list may only interrupt a paragraph of its own container when it
            // starts at 1 and is not empty; where a sibling item would stand, the item before ends first.
            if (!sibling && afterParagraph && !afterBlank && (m->empty || (m->ordered && m->start != 1))) return;
            if (sibling) lists.pop_back();
            lists.push_back({l.quotes, w, w + m->width, m->ordered, m->kind});
            if (!same && m->ordered) out.orderedListStarts.push_back(m->start);
            return;
        }
        if (afterBlank)
            while (!lists.empty() && w < lists.back().content) lists.pop_back();
    }

    // Either pair ("$$", "\[", "\(") opens a formula when its closing pair follows.
    void paired(size_t& i, std::string_view closing, mathKind kind) {
        if (auto d = findMathDelimiter(text, i + 2, closing)) {
            add(text.substr(i + 2, *d - i - 2), kind);
            i = *d + 2;
        } else {
            o += text[i++];
        }
    }

    void step(size_t& i) {
        std::string_view two = text.substr(i, 2);
        if (text[i] == '`') {
            size_t e = inlineCodeEnd(text, i);
            o.append(text.substr(i, e - i));
            i = e;
        } else if (two == "$$") {
            paired(i, "$$", mathKind::display);
        } else if (two == "\\[") {
            paired(i, "\\]", mathKind::display);
        } else if (text[i] == '$' && !escapedAt(text, i)) {
            if (auto l = findInlineMathEnd(text, i + 1)) {
                add(text.substr(i + 1, *l - i - 1), mathKind::inlineMath);
                i = *l + 1;
            } else {
                o += text[i++];
            }
        } else if (two == "\\(") {
            paired(i, "\\)", mathKind::inlineMath);
        } else if (size_t br = openLineBreak(text, i)) {
            // An unclosed <br> makes Qt drop the rest of the document.
            o += "<br/>";
            i += br;
        } else {
            o += text[i++];
        }
    }
};

}  // namespace

preparedMath prepareMathMarkdown(std::string_view text) { return mathPreparer(text).run(); }

mathWrapping markdownWrapping(std::string_view text) {
    const QList<uint> cps = QString::fromUtf8(text.data(), qsizetype(text.size())).toUcs4();
    for (uint c : cps) {
        QChar::Script s = QChar::script(char32_t(c));
        if (s == QChar::Script_Han || s == QChar::Script_Hiragana || s == QChar::Script_Katakana ||
            s == QChar::Script_Hangul)
            return mathWrapping::breakAnywhere;
    }
    return mathWrapping::words;
}

std::vector<mathPiece> splitMathText(QStringView text, const std::vector<mathFormula>& formulas) {
    std::vector<mathPiece> out;
    size_t from = 0;
    while (auto tok = findMathToken(text, from, formulas)) {
        if (tok->start > from) out.push_back({text.mid(qsizetype(from), qsizetype(tok->start - from)).toString(), -1});
        out.push_back({QString(), int(tok->index)});
        from = tok->end;
    }
    if (from < size_t(text.size())) out.push_back({text.mid(qsizetype(from)).toString(), -1});
    return out;
}

std::string replaceMathTokensWithText(std::string_view text, const std::vector<mathFormula>& formulas) {
    std::string out;
    size_t from = 0;
    while (auto tok = findMathToken(text, from, formulas)) {
        out.append(text.substr(from, tok->start - from));
        out += formulas[tok->index].tex;
        from = tok->end;
    }
    out.append(text.substr(from));
    return out;
}

QString replaceMathTokensWithText(QStringView text, const std::vector<mathFormula>& formulas) {
    QString out;
    for (const mathPiece& p : splitMathText(text, formulas))
        out += p.formula < 0 ? p.text : QString::fromStdString(formulas[size_t(p.formula)].tex);
    return out;
}

void injectMathSegments(QTextDocument* doc, const std::vector<mathFormula>& formulas) {
    struct edit {
        int pos, len;
        size_t formula;
        QTextCharFormat format;
        bool asTex;
    };
    std::vector<edit> edits;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        QTextBlockFormat bf = b.blockFormat();
        if (bf.hasProperty(QTextFormat::BlockCodeLanguage) || bf.hasProperty(QTextFormat::BlockCodeFence)) continue;
        // Qt's importer leaves the check-box marker on blocks after a task item; only list items show it.
        bool task = b.textList() && bf.marker() != QTextBlockFormat::MarkerType::NoMarker;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            QTextFragment fr = it.fragment();
            if (!fr.isValid() || fr.charFormat().objectType() != QTextFormat::NoObject) continue;
            QString t = fr.text();
            size_t from = 0;
            while (auto tok = findMathToken(QStringView(t), from, formulas)) {
                edits.push_back({fr.position() + int(tok->start), int(tok->end - tok->start), tok->index,
                                 fr.charFormat(), task});
                from = tok->end;
            }
        }
    }
    if (edits.empty()) return;
    QTextCursor c(doc);
    c.beginEditBlock();
    const QString object(QChar::ObjectReplacementCharacter);
    for (auto e = edits.rbegin(); e != edits.rend(); ++e) {
        const mathFormula& f = formulas[e->formula];
        c.setPosition(e->pos);
        c.setPosition(e->pos + e->len, QTextCursor::KeepAnchor);
        if (e->asTex) {
            c.insertText(QString::fromStdString(f.tex), e->format);
            continue;
        }
        auto r = newMathSegment(f).render();
        if (!r->err.empty()) {
            c.insertText(QString::fromStdString("$" + f.tex + "$"), withoutLink(e->format));
            continue;
        }
        // An inline formula stands as one object per piece between its breaks, so that a line may end
        // after a relation or binary operator as in TeX.
        int pieces = f.kind == mathKind::inlineMath ? int(r->breaks.size()) + 1 : 1;
        c.insertText(object, mathObjectFormat(f, *r, e->format, 0));
        for (int slice = 1; slice < pieces; ++slice) c.insertText(object, mathObjectFormat(f, *r, e->format, slice));
        if (f.kind == mathKind::display && c.block().text() == object) {
            QTextBlockFormat bf = c.blockFormat();
            bf.setAlignment(Qt::AlignHCenter);
            c.setBlockFormat(bf);
        }
    }
    c.endEditBlock();
}

QString mathPlainText(const QTextCursor& selection) {
    QTextDocument* doc = selection.document();
    if (!doc || !selection.hasSelection()) return QString();
    int from = selection.selectionStart(), to = selection.selectionEnd();
    QString out;
    bool first = true;
    struct piece {
        int pos = -2, slice = -1;
        QString tex;
    } lastPiece;
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
        if (!first) out += QLatin1Char('\n');
        first = false;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            QTextFragment fr = it.fragment();
            int fs = fr.position(), s = std::max(fs, from), e = std::min(fs + fr.length(), to);
            if (s >= e) continue;
            QTextCharFormat cf = fr.charFormat();
            if (cf.objectType() == mathObjectType) {
                // The pieces of one inline formula copy its TeX once.
                QString tex = QString::fromStdString(mathFormulaOf(cf).tex);
                int slice = mathSliceOf(cf);
                for (int i = s; i < e; ++i) {
                    if (!(slice > 0 && i == lastPiece.pos + 1 && lastPiece.slice == slice - 1 && lastPiece.tex == tex))
                        out += tex;
                    lastPiece = {i, slice, tex};
                }
                continue;
            }
            for (QChar ch : fr.text().mid(s - fs, e - s)) {
                if (ch == QChar::ObjectReplacementCharacter || ch == QChar(0x200B)) continue;
                if (ch == QChar::LineSeparator) out += QLatin1Char('\n');
                else if (ch == QChar::Nbsp) out += QLatin1Char(' ');
                else out += ch;
            }
        }
    }
    return out;
}

QMimeData* mathTextBrowser::createMimeDataFromSelection() const {
    auto* mime = new QMimeData;
    mime->setText(mathPlainText(textCursor()));
    return mime;
}

// Qt draws a selected object and then half the selection colour over it. Once the text is drawn, each
// formula drawn as selected is drawn again on the selection colour, in the selected text's colour.
void mathTextBrowser::paintEvent(QPaintEvent* e) {
    auto* handler = dynamic_cast<mathObjectHandler*>(document()->documentLayout()->handlerForObject(mathObjectType));
    if (handler) handler->clearDrawn();
    QTextBrowser::paintEvent(e);
    if (!handler) return;
    std::optional<QPainter> p;
    for (const auto& d : handler->drawn()) {
        if (!d.selected) continue;
        auto r = renderMathCached(d.formula, d.ink, mathScale());
        if (!r->err.empty() || r->img.isNull()) continue;
        if (!p) {
            p.emplace(viewport());
            p->setClipRegion(e->region());
            p->setRenderHint(QPainter::SmoothPixmapTransform);
        }
        p->fillRect(d.area, d.back);
        p->save();
        p->setClipRect(d.clip, Qt::IntersectClip);
        p->drawImage(d.target, r->img);
        p->restore();
        if (!d.strike.isNull()) {
            p->setPen(QPen(d.ink, d.strikeWidth));
            p->drawLine(d.strike);
        }
    }
}

QVariant mathTextBrowser::loadResource(int type, const QUrl& name) { return statementResource(document(), type, name); }

fittedMathBrowser::fittedMathBrowser(const QString& name) {
    setObjectName(name);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    // Text on the pane itself, not in an entry's box.
    setStyleSheet(QString("QTextBrowser#%1 { background: transparent; border: none; padding: 0; }").arg(name));
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] { fit(); });
}

void fittedMathBrowser::fit() {
    document()->setTextWidth(viewport()->width());
    int h = int(std::ceil(document()->size().height())) + 2 * frameWidth();
    if (h != height()) setFixedHeight(h);
}

void fittedMathBrowser::resizeEvent(QResizeEvent* e) {
    mathTextBrowser::resizeEvent(e);
    fit();
}

void parseMarkdownInto(QTextDocument* doc, const preparedMath& prepared) {
    doc->setMarkdown(QString::fromStdString(prepared.text), markdownFeatures);
    wrapCodeLines(doc);
    keepHeadingFormat(doc);
    spaceParagraphs(doc);
    numberLists(doc, prepared.orderedListStarts);
}

void renderMarkdown(QTextEdit* widget, const std::string& text) {
    if (!widget) return;
    // Break wrapping (markdownWrapping) is the line breaker's own: it breaks between any two CJK characters,
    // while a number or a word stays whole unless it alone is wider than the line.
    widget->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    if (showIfTooLarge(widget, text.size())) return;
    preparedMath prepared = prepareMathMarkdown(text);
    QTextDocument* doc = widget->document();
    registerMathObjects(doc);
    applyStatementResources(doc, statementFolder(widget));
    bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    parseMarkdownInto(doc, prepared);
    if (!prepared.formulas.empty()) injectMathSegments(doc, prepared.formulas);
    preloadStatementImages(doc);
    doc->setUndoRedoEnabled(undo);
    installCopyFilter(widget);
    widget->viewport()->update();
}

}  // namespace mrw
