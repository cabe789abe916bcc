/*
 * Shows Markdown with TeX formulas in a QTextEdit. prepareMathMarkdown takes the formulas out and
 * leaves numbered placeholder words, which Qt's Markdown importer passes through as ordinary text.
 * injectMathSegments then finds those words in the finished document and puts a drawn object or
 * the TeX source in their place. The formula vector links the two steps, so it must keep its order
 * between them. Copying runs the other way, with mathPlainText turning objects back into TeX.
 */
#include "gui/shell/markdown_math.hpp"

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
#include <cmath>

#include "gui/shell/statement_resources.hpp"

namespace mrw {
namespace {

constexpr std::string_view tokenWord = "MRWMATH";

// The closing X marks where the number ends: formula 0 followed by the digit 2 gives MRWMATH0X2,
// which still reads as 0.
std::string placeholder(size_t k) { return std::string(tokenWord) + std::to_string(k) + "X"; }

// Both text encodings share this scan through at(i), which returns the code unit at i. A word
// counts as a token when digits and an X follow and the number is below count; with two formulas,
// MRWMATH12X is passed over as ordinary text. The returned end lies just past the X.
template <class At>
std::optional<mathToken> findToken(size_t n, size_t from, size_t count, At at) {
    // Asks for the seven letters and one more unit, so at(p + k) stays inside the text.
    for (size_t p = from; p + 8 <= n; ++p) {
        bool word = true;
        for (size_t k = 0; k < tokenWord.size() && word; ++k) word = at(p + k) == char32_t(tokenWord[k]);
        if (!word) continue;
        size_t q = p + tokenWord.size();
        size_t value = 0;
        bool huge = false;
        while (q < n && at(q) >= '0' && at(q) <= '9') {
            // Stops the number from growing long before size_t could overflow, while q still runs
            // to the end of the digits.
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
        // Returning false lets the editor handle the key itself, as it also does below when
        // nothing is selected.
        if (e->type() != QEvent::KeyPress || !static_cast<QKeyEvent*>(e)->matches(QKeySequence::Copy))
            return false;
        auto* edit = qobject_cast<QTextEdit*>(watched);
        if (!edit || !edit->textCursor().hasSelection()) return false;
        QGuiApplication::clipboard()->setText(mathPlainText(edit->textCursor()));
        // Consumes the key; otherwise the editor's own copy would overwrite the clipboard.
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
        // The margin moves the whole block right by two spaces and the negative indent takes the
        // first line back, so a code line starts where it did and just its continuations are
        // shifted.
        f.setLeftMargin(f.leftMargin() + hang);
        f.setTextIndent(f.textIndent() - hang);
        c.setPosition(b.position());
        c.setBlockFormat(f);
    }
}

void installCopyFilter(QTextEdit* widget) {
    // renderMarkdown calls this on every render; the property keeps a second filter from being
    // added, and a mathTextBrowser has its own copy handling.
    if (dynamic_cast<mathTextBrowser*>(widget) || widget->property("mrwMathCopy").toBool()) return;
    widget->setProperty("mrwMathCopy", true);
    widget->installEventFilter(new mathCopyFilter(widget));
}

}  // namespace

bool isSpaceByte(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Counts the backslashes directly before at: an odd number escapes the character, while an even
// number is made of escaped backslashes. One before a dollar gives true, two give false.
bool escapedAt(std::string_view text, size_t at) {
    size_t count = 0;
    while (at > count && text[at - count - 1] == '\\') ++count;
    return count % 2 == 1;
}

std::string normalizeMath(std::string_view tex) {
    std::string s;
    s.reserve(tex.size());
    for (size_t i = 0; i < tex.size(); ++i) {
        // Drops the CR of a CRLF pair; a lone CR inside the formula stays.
        if (tex[i] == '\r' && i + 1 < tex.size() && tex[i + 1] == '\n') continue;
        s += tex[i];
    }
    return std::string(trimSpaceBytes(s));
}

std::optional<size_t> findMathDelimiter(std::string_view text, size_t from, std::string_view pair) {
    for (size_t p = from; p + 2 <= text.size();) {
        // Compared before the backslash skip, because closing pairs such as \] begin with a
        // backslash themselves. In \\] the first two characters are skipped together, so the
        // bracket after a TeX line break closes nothing.
        if (text.substr(p, 2) == pair) return p;
        p += text[p] == '\\' ? 2 : 1;
    }
    return std::nullopt;
}

// at is the position after the opening dollar. The formula must fit on one line, hold at least one
// character and have no space just inside either dollar. In "$5 and $6" the second dollar follows
// a space, so both remain text.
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

// Returns the position after the code span, which a backtick run at least as long as the opening
// one closes. Without such a run it returns the end of the opening run, so those backticks are
// copied and formulas after them are still found.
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

// at must be a line start. Gives the start of the line after the closing fence, or the text's end
// if the block is never closed; nullopt means no fence opens here.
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
        // A closing line holds nothing but fence characters, at least as many as opened it, so
        // three backticks do not end a block opened with four.
        if (r >= run && r == l.size()) return e == std::string_view::npos ? n : e + 1;
        p = e == std::string_view::npos ? n : e + 1;
    }
    return n;
}

// The range starts at \begin, after any indentation, and runs past the matching \end tag. The name
// is taken literally, so align* needs \end{align*}; an empty name or a missing end tag gives
// nullopt.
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

// Positions here are bytes, while the QStringView overload counts UTF-16 units; the two must not
// be mixed for the same text.
std::optional<mathToken> findMathToken(std::string_view text, size_t from, const std::vector<mathFormula>& formulas) {
    return findToken(text.size(), from, formulas.size(), [&](size_t i) { return char32_t(uint8_t(text[i])); });
}

std::optional<mathToken> findMathToken(QStringView text, size_t from, const std::vector<mathFormula>& formulas) {
    return findToken(size_t(text.size()), from, formulas.size(), [&](size_t i) { return char32_t(text[i].unicode()); });
}

preparedMath prepareMathMarkdown(std::string_view text) {
    preparedMath out;
    std::string& o = out.text;
    o.reserve(text.size() + 16);
    auto add = [&](std::string_view tex, mathKind kind) {
        size_t k = out.formulas.size();
        out.formulas.push_back({normalizeMath(tex), kind});
        // Blank lines make a display formula a paragraph of its own, which injectMathSegments
        // later relies on to centre it.
        if (kind == mathKind::display) o += "\n\n" + placeholder(k) + "\n\n";
        else o += placeholder(k);
    };
    // Either pair ("$$", "\[", "\(") opens a formula when its closing pair follows.
    auto paired = [&](size_t& i, std::string_view closing, mathKind kind) {
        if (auto d = findMathDelimiter(text, i + 2, closing)) {
            add(text.substr(i + 2, *d - i - 2), kind);
            i = *d + 2;
        } else {
            // Without a closing pair a single character is copied, and the next round looks at the
            // second one afresh.
            o += text[i++];
        }
    };
    for (size_t i = 0; i < text.size();) {
        // Fences and environments count at a line start only. Fences are tried first, so that
        // dollars and \begin inside code are copied untouched.
        if (i == 0 || text[i - 1] == '\n') {
            if (auto e = fencedCodeEnd(text, i)) {
                o.append(text.substr(i, *e - i));
                i = *e;
                continue;
            }
            if (auto env = displayEnvironment(text, i)) {
                add(text.substr(env->first, env->second - env->first), mathKind::display);
                i = env->second;
                continue;
            }
        }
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
        } else {
            o += text[i++];
        }
    }
    return out;
}

mathWrapping markdownWrapping(std::string_view text) {
    // Full code points are needed because Han characters outside the basic plane are surrogate
    // pairs in a QString, and half a pair has no script of its own.
    const QList<uint> cps = QString::fromUtf8(text.data(), qsizetype(text.size())).toUcs4();
    for (uint c : cps) {
        QChar::Script s = QChar::script(char32_t(c));
        if (s == QChar::Script_Han || s == QChar::Script_Hiragana || s == QChar::Script_Katakana ||
            s == QChar::Script_Hangul)
            return mathWrapping::breakAnywhere;
    }
    return mathWrapping::words;
}

// Text pieces carry formula -1, and formula pieces have empty text. With one formula,
// "aMRWMATH0Xb" gives "a", formula 0 and "b"; no empty text piece is made between neighbouring
// tokens.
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
        // The bare TeX goes in, without the delimiters it had in the source.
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
    // Edits are gathered first, since changing the document during the walk would disturb the
    // block and fragment iterators.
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
    // Runs from back to front so that the stored positions stay valid. With 9-character tokens at
    // 0 and 20, replacing the first by one object character would move the second to 12.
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
            // A formula that cannot be drawn shows its source between dollars, without the link
            // format its surroundings may have had.
            c.insertText(QString::fromStdString("$" + f.tex + "$"), withoutLink(e->format));
            continue;
        }
        c.insertText(object, mathObjectFormat(f, *r, e->format));
        // A display formula is centred when it is alone in its block; beside other text, centring
        // would move that text too.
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
    // Each block after the first adds a newline, also when the selection ends right at that
    // block's start.
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
        if (!first) out += QLatin1Char('\n');
        first = false;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            QTextFragment fr = it.fragment();
            // Clips the fragment to the selection: one at 10 with length 5 and a selection from 12
            // to 20 gives 12 to 15, so three characters from offset 2.
            int fs = fr.position(), s = std::max(fs, from), e = std::min(fs + fr.length(), to);
            if (s >= e) continue;
            QTextCharFormat cf = fr.charFormat();
            if (cf.objectType() == mathObjectType) {
                QString tex = QString::fromStdString(mathFormulaOf(cf).tex);
                // Added once per selected character, because one fragment may hold several object
                // characters.
                for (int i = s; i < e; ++i) out += tex;
                continue;
            }
            for (QChar ch : fr.text().mid(s - fs, e - s)) {
                // Other embedded objects, such as images, have no text form and are dropped.
                if (ch == QChar::ObjectReplacementCharacter) continue;
                if (ch == QChar::LineSeparator) out += QLatin1Char('\n');
                else if (ch == QChar::Nbsp) out += QLatin1Char(' ');
                else out += ch;
            }
        }
    }
    return out;
}

// The copied data holds plain text only, so a paste elsewhere gets the TeX, not Qt's rich text
// with object characters.
QMimeData* mathTextBrowser::createMimeDataFromSelection() const {
    auto* mime = new QMimeData;
    mime->setText(mathPlainText(textCursor()));
    return mime;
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

// Sets the height to that of the text laid out at the current width; a document 120.2 high with no
// frame gives 121. Both calls can lead back here through the size signal or a resize, and the
// comparison ends that loop once the height is settled.
void fittedMathBrowser::fit() {
    document()->setTextWidth(viewport()->width());
    int h = int(std::ceil(document()->size().height())) + 2 * frameWidth();
    if (h != height()) setFixedHeight(h);
}

void fittedMathBrowser::resizeEvent(QResizeEvent* e) {
    mathTextBrowser::resizeEvent(e);
    fit();
}

void renderMarkdown(QTextEdit* widget, const std::string& text) {
    if (!widget) return;
    // Break wrapping (markdownWrapping) is the line breaker's own: it breaks between any two CJK characters,
    // while a number or a word stays whole unless it alone is wider than the line.
    widget->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // A true result means the widget has been dealt with, and no Markdown is parsed.
    if (showIfTooLarge(widget, text.size())) return;
    preparedMath prepared = prepareMathMarkdown(text);
    QTextDocument* doc = widget->document();
    registerMathObjects(doc);
    applyStatementResources(doc, statementFolder(widget));
    bool undo = doc->isUndoRedoEnabled();
    // Keeps the import and the replacements below out of the undo history; the former setting is
    // restored at the end.
    doc->setUndoRedoEnabled(false);
    doc->setMarkdown(QString::fromStdString(prepared.text), QTextDocument::MarkdownDialectGitHub);
    // Has to follow setMarkdown, which replaces the document's content and block formats; the
    // formula step needs the imported text for the same reason.
    wrapCodeLines(doc);
    if (!prepared.formulas.empty()) injectMathSegments(doc, prepared.formulas);
    preloadStatementImages(doc);
    doc->setUndoRedoEnabled(undo);
    installCopyFilter(widget);
    widget->viewport()->update();
}

}  // namespace mrw
