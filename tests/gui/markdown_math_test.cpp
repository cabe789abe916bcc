// Markdown with TeX: the formula scanner, the walk over Qt's parsed document, copying, wrapping.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>

#include <random>

#include "gui/kit/markdown_math.hpp"

using namespace mrw;

namespace {

// Tests Markdown with TeX at two depths. The lower tests call prepareMathMarkdown and its scanners
// directly and compare strings, byte offsets and list starts. The upper ones pass source through
// renderMarkdown into a text browser, then walk the resulting QTextDocument block by block, where
// a rendered formula is one object replacement character whose format carries the formula. Tests
// that read line positions first set a text width and ask for the size, since line data exists
// only after layout. A block whose whole text equals this constant is a formula standing alone.
const QString object(QChar::ObjectReplacementCharacter);

// Only the TeX and the kind are compared, so a formula may carry other data without these tables
// noticing.
struct expected {
    std::string tex;
    mathKind kind;
};

// Adds the fragment's length and not 1, because Qt joins neighbouring characters of equal format
// into one fragment: two identical formulas side by side may be one fragment of length 2.
int objectsIn(const QTextBlock& b) {
    int n = 0;
    for (auto it = b.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().objectType() == mathObjectType) n += it.fragment().length();
    return n;
}

// Returns the first match in document order, table cells included, or an invalid block when there
// is none. Callers must therefore pick a text that does not occur in an earlier block.
QTextBlock blockContaining(QTextDocument* doc, const QString& text) {
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        if (b.text().contains(text)) return b;
    return {};
}

}  // namespace

TEST(MarkdownMath, ScannerCutsFormulasOut) {
    struct tcase {
        // Placeholders are numbered from 0 in source order, so the n-th entry of formulas belongs
        // to the word MRWMATHnX in prepared.
        std::string source, prepared;
        std::vector<expected> formulas;
    };
    using enum mathKind;
    // The dollar rules show in the first rows. An opening dollar may not be followed by a space
    // and a closing one may not be preceded by one, so "$a $b$" skips the middle dollar and yields
    // "a $b". Single dollars do not span lines, while \( \) and $$ do. In "$$a$" no closing $$
    // exists, so the first dollar stays as text and "$a$" is cut out. A fence of four tildes is
    // not closed by three, so everything after it is copied as code.
    const std::vector<tcase> cases = {
        {"\\$5 and \\$6", "\\$5 and \\$6", {}},
        {"costs $5, or $6.", "costs $5, or $6.", {}},
        {"$ x$", "$ x$", {}},
        {"$a $b$", "MRWMATH0X", {{"a $b", inlineMath}}},
        {"$x\\$y$", "MRWMATH0X", {{"x\\$y", inlineMath}}},
        {"$a$$b$", "MRWMATH0XMRWMATH1X", {{"a", inlineMath}, {"b", inlineMath}}},
        {"$a\nb$", "$a\nb$", {}},
        {"$$a\nb$$", "\n\nMRWMATH0X\n\n", {{"a\nb", display}}},
        {"\\[ x \\] and \\(y\\)", "\n\nMRWMATH0X\n\n and MRWMATH1X", {{"x", display}, {"y", inlineMath}}},
        {"\\(a\nb\\)", "MRWMATH0X", {{"a\nb", inlineMath}}},
        {"$$a$", "$MRWMATH0X", {{"a", inlineMath}}},
        {"$$x\r\ny$$", "\n\nMRWMATH0X\n\n", {{"x\ny", display}}},
        {"a\\\\$x$", "a\\\\MRWMATH0X", {{"x", inlineMath}}},
        {"\\(x and $5", "\\(x and $5", {}},
        {"```\n$x$\n```\n$y$", "```\n$x$\n```\nMRWMATH0X", {{"y", inlineMath}}},
        {"  ~~~~ c\n$x$\n~~~\n$y$", "  ~~~~ c\n$x$\n~~~\n$y$", {}},
        {"````\n$x$\n  `````  \n$y$", "````\n$x$\n  `````  \nMRWMATH0X", {{"y", inlineMath}}},
        {"`$x$` $y$", "`$x$` MRWMATH0X", {{"y", inlineMath}}},
        {"``a`$x$`` $y$", "``a`$x$`` MRWMATH0X", {{"y", inlineMath}}},
        {"`open $x$", "`open MRWMATH0X", {{"x", inlineMath}}},
        {"  \\begin{align}\na &= b\n\\end{align}\nrest",
         "\n\nMRWMATH0X\n\n\nrest", {{"\\begin{align}\na &= b\n\\end{align}", display}}},
        {"text \\begin{align}a\\end{align}", "text \\begin{align}a\\end{align}", {}},
        {"\\begin{}x\\end{}", "\\begin{}x\\end{}", {}},
        {"\\begin{cases}x", "\\begin{cases}x", {}},
        {"$$ x $$", "\n\nMRWMATH0X\n\n", {{"x", display}}},
        {"$5", "$5", {}},
        {"", "", {}},
        // An unclosed <br> becomes the self-closing tag; in code it stays.
        {"H2 换行<br>后文二。", "H2 换行<br/>后文二。", {}},
        {"a<BR >b `<br>` <br/>", "a<br/>b `<br>` <br/>", {}},
        // Indented code is copied as fenced code is; a lazy line or an item's paragraph is no code.
        {"    printf(\"$d$\", x);", "    printf(\"$d$\", x);", {}},
        {"输出：\n\n    printf(\"$d$\", x);\n\n\t$e$\nafter $y$", "输出：\n\n    printf(\"$d$\", x);\n\n\t$e$\nafter MRWMATH0X",
         {{"y", inlineMath}}},
        {"text\n    $x$", "text\n    MRWMATH0X", {{"x", inlineMath}}},
        {"1. a\n\n    $x$", "1. a\n\n    MRWMATH0X", {{"x", inlineMath}}},
        {"> q\n>\n>     $x$", "> q\n>\n>     $x$", {}},
        {"> ```\n> $x$\n> ```\n> $y$", "> ```\n> $x$\n> ```\n> MRWMATH0X", {{"y", inlineMath}}},
        {"> ~~~\n> $x$\n\n$y$", "> ~~~\n> $x$\n\nMRWMATH0X", {{"y", inlineMath}}},
        // A display formula stays in its table cell, quote or list item.
        {"| $$x$$ | b |\n|---|---|\n| \\[y\\] | c |", "| MRWMATH0X | b |\n|---|---|\n| MRWMATH1X | c |",
         {{"x", display}, {"y", display}}},
        {"> 引用 $$x$$ 后文", "> 引用 \n> \n> MRWMATH0X\n> \n>  后文", {{"x", display}}},
        {"> $$\n> a +\n> > b\n> $$", "> \n> \n> MRWMATH0X\n> \n> ", {{"a +\n> b", display}}},
        {"> \\begin{aligned}\n> a &= b\n> \\end{aligned}", "> \n> \n> MRWMATH0X\n> \n> ",
         {{"\\begin{aligned}\na &= b\n\\end{aligned}", display}}},
        {"1. a\n2. b $$x$$ c\n3. d", "1. a\n2. b \n   \n   MRWMATH0X\n   \n    c\n3. d", {{"x", display}}},
        {"- a\n  - b\n\n    $$x$$", "- a\n  - b\n\n    \n    \n    MRWMATH0X\n    \n    ", {{"x", display}}},
        // An HTML block gets an empty paragraph of its own to stand in.
        {"第二段。\n\n<details>\n<summary>提示</summary>\n</details>",
         "第二段。\n\n&#8203;\n\n<details>\n<summary>提示</summary>\n</details>", {}},
        {"第二段。\n<div>x</div>", "第二段。\n\n&#8203;\n\n<div>x</div>", {}},
        {"<span>inline</span> text", "<span>inline</span> text", {}},
    };
    for (const auto& c : cases) {
        preparedMath p = prepareMathMarkdown(c.source);
        // The whole text must match, blank lines too. A display formula is set apart by empty
        // lines that repeat its container's prefix, such as "> " in a quote or three spaces under
        // "2. ", so that it stays inside. In a table cell it is the bare placeholder, because a
        // line break would end the row.
        EXPECT_EQ(p.text, c.prepared) << c.source;
        // A wrong count ends the test here, since the loop below indexes both vectors by the
        // expected size.
        ASSERT_EQ(p.formulas.size(), c.formulas.size()) << c.source;
        for (size_t i = 0; i < c.formulas.size(); ++i) {
            EXPECT_EQ(p.formulas[i].tex, c.formulas[i].tex) << c.source;
            EXPECT_EQ(p.formulas[i].kind, c.formulas[i].kind) << c.source;
        }
    }
}

TEST(MarkdownMath, OrderedListsKeepTheirFirstNumbers) {
    struct tcase {
        std::string source;
        // One entry for each ordered list, in the order the lists open; bullet lists add nothing.
        std::vector<long> starts;
    };
    // These rows follow CommonMark. Only a list starting at 1 may interrupt a paragraph, so "5."
    // right after text opens no list but "1." does. Changing the delimiter from "." to ")" starts
    // a new list, hence {1, 2} for two neighbouring items. A nested list comes after its parent,
    // hence {1, 1}.
    const std::vector<tcase> cases = {
        {"5. a\n6. b\n", {5}},
        {"1. a\n\n- x\n\n3) c\n4) d\n", {1, 3}},
        {"1. a\n2) b\n", {1, 2}},
        {"text\n5. not a list\n", {}},
        {"text\n1. a list\n", {1}},
        {"1. a\n   7. no list: it would break the paragraph\n2. b\n", {1}},
        {"1. a\n   1. nested\n2. b\n", {1, 1}},
        {"- a\n\n  3. nested\n", {3}},
        {"- a\n- b\n", {}},
        {"```\n5. code\n```\n", {}},
        {"> 3. quoted\n", {3}},
        {"* * *\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(prepareMathMarkdown(c.source).orderedListStarts, c.starts) << c.source;
}

TEST(MarkdownMath, Scanners) {
    // The end is one past the closing line's newline: 5 bytes of "```c\n", 2 of "x\n" and 4 of
    // "```\n" make 11, where "after" begins.
    EXPECT_EQ(fencedCodeEnd("```c\nx\n```\nafter", 0), std::optional<size_t>(11));
    EXPECT_EQ(fencedCodeEnd("```\nx", 0), std::optional<size_t>(5)) << "an open fence runs to the end";
    EXPECT_EQ(fencedCodeEnd("``\nx", 0), std::nullopt);
    EXPECT_EQ(fencedCodeEnd("~~~\n~~~", 0), std::optional<size_t>(7));
    // The second line has text after its backticks, so it counts as content, and the fence runs
    // through the third line: 4 + 6 + 4 = 14.
    EXPECT_EQ(fencedCodeEnd("```\n``` x\n```\n", 0), std::optional<size_t>(14)) << "text after the run closes nothing";
    // The result is the offset just past the closing run, here two backticks, one letter and two
    // backticks.
    EXPECT_EQ(inlineCodeEnd("``a``b", 0), 5u);
    EXPECT_EQ(inlineCodeEnd("`a```b", 0), 5u) << "a longer run closes";
    // Returning the end of the opening run lets the caller go on scanning right behind it, so a
    // formula after a stray backtick is still found.
    EXPECT_EQ(inlineCodeEnd("``a`b", 0), 2u) << "unclosed: only the opening run";
    // The pair is the start of \begin, after the leading space and tab, and the offset past
    // \end{x}: 2 + 9 + 1 + 7 = 19.
    EXPECT_EQ(displayEnvironment(" \t\\begin{x}a\\end{x}", 0), (std::optional<std::pair<size_t, size_t>>({2, 19})));
    EXPECT_EQ(displayEnvironment("\\begin{x}a\\end{y}", 0), std::nullopt);
    // What counts is whether the run of backslashes before the position is odd: one escapes the
    // dollar, while two are an escaped backslash and leave the dollar active.
    EXPECT_TRUE(escapedAt("\\$", 1));
    EXPECT_FALSE(escapedAt("\\\\$", 2));
    // Line ends become a single "\n" and blanks at both ends are dropped.
    EXPECT_EQ(normalizeMath(" \r\n a\r\nb \t"), "a\nb");
    // A plain search would report 2, the escaped dollar and its neighbour. Skipping the escaped
    // pair leaves a single dollar at 3, so the first real "$$" is at 5.
    EXPECT_EQ(findMathDelimiter("a\\$$b$$", 0, "$$"), std::optional<size_t>(5)) << "an escaped byte is skipped";

    // Only the size matters here: with three formulas, indices 0 to 2 are valid.
    std::vector<mathFormula> three(3);
    struct tcase {
        std::string text;
        size_t from;
        std::optional<size_t> start, index;
    };
    // MRWMATH3X is refused because index 3 is out of range, and the long digit string because its
    // value fits no index. Searching "MRWMATH1X MRWMATH0X" from 1 misses the first word, whose M
    // lies before that point, and finds the second at 10. A leading zero is accepted: 01 is index
    // 1.
    const std::vector<tcase> tokens = {
        {"MRWMATH0X", 0, 0, 0},     {"xMRWMATH2Xy", 0, 1, 2}, {"MRWMATH3X", 0, {}, {}},
        {"MRWMATHX", 0, {}, {}},    {"MRWMATH1", 0, {}, {}},  {"MRWMATH1X MRWMATH0X", 1, 10, 0},
        {"MRWMATH99999999999999999999999X", 0, {}, {}}, {"MRWMATH01X", 0, 0, 1},
    };
    for (const auto& c : tokens) {
        auto t = findMathToken(c.text, c.from, three);
        // Asserted and not merely expected, because the lines below read the expected start and
        // index whenever a token is found.
        ASSERT_EQ(t.has_value(), c.start.has_value()) << c.text;
        if (t) {
            EXPECT_EQ(t->start, *c.start) << c.text;
            EXPECT_EQ(t->index, *c.index) << c.text;
        }
    }
    std::vector<mathFormula> f = {{"x^2", mathKind::inlineMath}};
    // There is one formula, so MRWMATH1X names none and stays as ordinary text.
    EXPECT_EQ(replaceMathTokensWithText("a MRWMATH0X b MRWMATH1X", f), "a x^2 b MRWMATH1X");
}

TEST(MarkdownMath, CjkTextBreaksAnywhere) {
    struct tcase {
        std::string text;
        mathWrapping mode;
    };
    // One Han, kana or Hangul character anywhere is enough to switch the mode, even in mostly
    // English text. Accented Latin letters are not, so a test for non-ASCII bytes would be too
    // broad.
    const std::vector<tcase> cases = {
        {"", mathWrapping::words},           {"Plain English, $x$.", mathWrapping::words},
        {"café ÿ", mathWrapping::words},     {"一个数", mathWrapping::breakAnywhere},
        {"ひらがな", mathWrapping::breakAnywhere}, {"カタカナ", mathWrapping::breakAnywhere},
        {"한국어", mathWrapping::breakAnywhere},   {"Mostly English 中", mathWrapping::breakAnywhere},
    };
    for (const auto& c : cases) EXPECT_EQ(markdownWrapping(c.text), c.mode) << c.text;
}

// Chinese text breaks between any two characters, but a number or a word breaks only when it alone is
// wider than the line: a limit split over two lines reads as two numbers.
TEST(MarkdownMath, StatementLinesNeverSplitNumbersOrWords) {
    struct tcase {
        std::string text;
        std::vector<QString> whole;  // never split across lines
    };
    const std::vector<tcase> cases = {
        {"给定一个长度为 n 的序列，所有数对998244353取模，保证n不超过2×10^5，输出答案，输出答案，输出答案。",
         {"998244353", "2×10^5"}},
        {"输入第一行包含两个整数n和m（1≤n,m≤100000），接下来m行每行给出一条边，答案对1000000007取模后输出。",
         {"100000", "1000000007"}},
        {"每组数据输出一行 YES 或者 NO，表示能否在 deadline 之前完成全部的任务。", {"YES", "deadline"}},
    };
    for (const tcase& c : cases) {
        QTextBrowser w;
        renderMarkdown(&w, c.text);
        QTextDocument* doc = w.document();
        QString text = doc->begin().text();
        // Set when some line starts between two Han characters. Without this check the test would
        // also pass for a layout that breaks only at spaces and punctuation.
        bool brokeInsideChinese = false;
        // Sweeping the width in steps of 3 moves the line ends through the text, so that many of
        // them fall on or near the protected words; a single width could miss them all.
        for (int width = 160; width <= 420; width += 3) {
            doc->setTextWidth(width);
            doc->size();  // lays the document out
            QTextLayout* layout = doc->begin().layout();
            ASSERT_GT(layout->lineCount(), 0);
            // Starts at the second line, because the first begins at offset 0 and has no character
            // before it to look at.
            for (int i = 1; i < layout->lineCount(); ++i) {
                int at = layout->lineAt(i).textStart();
                for (const QString& word : c.whole) {
                    // Only the first occurrence is followed. That matters for "100000", which also
                    // appears inside the later 1000000007.
                    int start = int(text.indexOf(word));
                    ASSERT_GE(start, 0) << word.toStdString();
                    // A line may begin exactly at the word or right after it; only offsets
                    // strictly inside count as a split. For a nine-digit number at s, those are s
                    // + 1 to s + 8.
                    EXPECT_FALSE(at > start && at < start + int(word.size()))
                        << word.toStdString() << " split at width " << width;
                }
                QChar before = text[at - 1], after = text[at];
                brokeInsideChinese |= QChar::script(before.unicode()) == QChar::Script_Han &&
                                      QChar::script(after.unicode()) == QChar::Script_Han;
            }
        }
        EXPECT_TRUE(brokeInsideChinese) << c.text;
    }
    // A number wider than the line is still cut, not left to run off the edge.
    QTextBrowser w;
    // Sixty digits without a break opportunity cannot fit into 160, so the layout must fall back
    // to cutting inside the number.
    renderMarkdown(&w, "答案是" + std::string(60, '9') + "。");
    QTextDocument* doc = w.document();
    doc->setTextWidth(160);
    doc->size();
    QTextLayout* layout = doc->begin().layout();
    EXPECT_GT(layout->lineCount(), 1);
    // The document margin is taken off on both sides, so this is the room the text really has.
    for (int i = 0; i < layout->lineCount(); ++i)
        EXPECT_LE(layout->lineAt(i).naturalTextWidth(), 160 - 2 * doc->documentMargin()) << i;
}

// A code line longer than the view wraps; its continuation lines stand indented, so that a wrapped line
// of sample input is not taken for two.
TEST(MarkdownMath, LongCodeLinesWrapWithAHangingIndent) {
    QTextBrowser w;
    renderMarkdown(&w, "输入样例：\n\n```\n5\n" + std::string("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25") +
                           "\n```\n");
    QTextDocument* doc = w.document();
    doc->setTextWidth(200);
    doc->size();
    // The long line contains a 5 as well, but the short one comes first in the document and so is
    // the block returned.
    QTextBlock shortLine = blockContaining(doc, "5");
    QTextBlock longLine = blockContaining(doc, "1 2 3");
    ASSERT_TRUE(shortLine.isValid() && longLine.isValid());
    ASSERT_NE(shortLine, longLine);
    QTextLayout* layout = longLine.layout();
    ASSERT_GT(layout->lineCount(), 1);
    double avail = 200 - 2 * doc->documentMargin();
    // Line positions are relative to their block, so the block's left edge is added to compare
    // them with the margins in document coordinates.
    QRectF box = doc->documentLayout()->blockBoundingRect(longLine);
    for (int i = 0; i < layout->lineCount(); ++i) {
        QTextLine line = layout->lineAt(i);
        // The extra 0.5 absorbs rounding in the font metrics.
        EXPECT_LE(box.left() + line.x() + line.naturalTextWidth(), doc->documentMargin() + avail + 0.5) << i;
        if (i > 0) {
            EXPECT_GT(line.x(), layout->lineAt(0).x()) << i;
        }
    }
    // Lines that fit start where they always did.
    EXPECT_EQ(doc->documentLayout()->blockBoundingRect(shortLine).left() + shortLine.layout()->lineAt(0).x(),
              box.left() + layout->lineAt(0).x());
    // Wrapping and indenting belong to the layout alone: no break or space may be written into the
    // block's text, or copied sample input would change.
    EXPECT_EQ(longLine.text().toStdString(), "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25");
}

TEST(MarkdownMath, FormulasReplaceTheirPlaceholdersWherePossible) {
    QTextBrowser w;
    // Puts one formula into each kind of place: heading, bold text, link, list item, task item,
    // table header, table body, quote and a paragraph of its own. The code block holds a literal
    // MRWMATH0X, which must not be taken for the heading's placeholder.
    renderMarkdown(&w,
                   "# Heading $h_1$\n\n"
                   "Some **bold $b^2$** and [a link $l$ here](https://judge.example/p)\n\n"
                   "- item $i$\n"
                   "- [ ] task $t^2$\n\n"
                   "| col | $c$ |\n|---|---|\n| $d$ | x |\n\n"
                   "> quoted $q$\n\n"
                   "```\ncode $k$ MRWMATH0X\n```\n\n"
                   "$$\\sum_{i=1}^n i$$\n");
    QTextDocument* doc = w.document();
    EXPECT_EQ(objectsIn(blockContaining(doc, "Heading")), 1);
    EXPECT_EQ(objectsIn(blockContaining(doc, "item")), 1);
    EXPECT_EQ(objectsIn(blockContaining(doc, "quoted")), 1);

    // The link keeps its target on both sides of the formula; the formula itself is no link.
    QTextBlock para = blockContaining(doc, "Some");
    // One object for the formula in bold and one for the formula in the link.
    EXPECT_EQ(objectsIn(para), 2);
    int linkPieces = 0;
    for (auto it = para.begin(); !it.atEnd(); ++it) {
        QTextCharFormat f = it.fragment().charFormat();
        if (f.objectType() == mathObjectType) {
            EXPECT_FALSE(f.isAnchor());
        } else if (f.isAnchor()) {
            EXPECT_EQ(f.anchorHref(), "https://judge.example/p");
            ++linkPieces;
        }
    }
    // The formula splits the link's text into "link " and " here", and each piece must keep the
    // address.
    EXPECT_EQ(linkPieces, 2);

    // Task items show the TeX itself.
    QTextBlock task = blockContaining(doc, "task");
    EXPECT_EQ(task.text(), "task t^2");
    EXPECT_EQ(objectsIn(task), 0);

    // Table cells, header and body.
    int cellObjects = 0;
    // Only blocks consisting of a single formula count here, so the heading, item and quote
    // formulas, which have text beside them, are left out.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        if (b.text() == object) cellObjects += objectsIn(b);
    EXPECT_GE(cellObjects, 3) << "two table cells and the display formula";

    // Code stays as written, placeholder-looking words included.
    QTextBlock code = blockContaining(doc, "code");
    EXPECT_EQ(code.text(), "code $k$ MRWMATH0X");

    // The display formula is a paragraph of its own, centred.
    QTextBlock last = doc->lastBlock();
    while (last.isValid() && last.text().isEmpty()) last = last.previous();
    EXPECT_EQ(last.text(), object);
    // The formula is read back from the character format, which is where the object keeps its
    // source and kind.
    EXPECT_EQ(mathFormulaOf(last.begin().fragment().charFormat()).kind, mathKind::display);
    // The mask drops the vertical alignment bits, which share the same flags value.
    EXPECT_EQ(last.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

// Without formulas the document is the parse alone: the same text as Qt's own, and nothing touched
// after parsing.
TEST(MarkdownMath, WithoutFormulasTheParseIsQtsOwn) {
    const std::string md = "# Title\n\nText with `code`, a [link](https://a.example) and a table:\n\n| a | b |\n|--|--|\n| 1 | 2 |\n";
    QTextBrowser w;
    renderMarkdown(&w, md);
    QTextDocument parsed;
    parseMarkdownInto(&parsed, prepareMathMarkdown(md));
    // Comparing HTML covers formats as well as text, so any change made after parsing would show
    // up.
    EXPECT_EQ(w.document()->toHtml(), parsed.toHtml());
    QTextDocument plain;
    plain.setMarkdown(QString::fromStdString(md), QTextDocument::MarkdownDialectGitHub);
    // Against Qt's own import only the text is compared; formats may differ.
    EXPECT_EQ(w.document()->toPlainText(), plain.toPlainText());
}

TEST(MarkdownMath, UnparsableFormulaShowsItsSourceOnce) {
    QTextBrowser w;
    renderMarkdown(&w, "Broken $\\frac{$ here.\n\n$$\\frac{$$\n");
    EXPECT_TRUE(w.toPlainText().contains("Broken $\\frac{$ here."));
    // A formula that fails to typeset must leave plain text in its place, with no object beside
    // it.
    EXPECT_EQ(objectsIn(blockContaining(w.document(), "Broken")), 0);
    int lines = 0;
    // Counts blocks equal to the source between single dollars, which is how the failed $$ formula
    // is shown. The first paragraph contains the same string but has words around it, so it does
    // not count.
    for (QTextBlock b = w.document()->begin(); b.isValid(); b = b.next()) lines += b.text() == "$\\frac{$";
    EXPECT_EQ(lines, 1) << "the display formula shows as its source too";
    // Taken after the first rendering. The second browser shows the same two formulas, so an
    // unchanged count means that the stored failure is shared between widgets.
    long before = mathTypesetCount();
    QTextBrowser again;
    renderMarkdown(&again, "Broken $\\frac{$ again, $$\\frac{$$");
    EXPECT_EQ(mathTypesetCount(), before) << "failures are cached";
}

TEST(MarkdownMath, CopyingGivesTheTex) {
    const std::string md = "Let $x^2 \\le 10$ hold.\n\n$$\\frac{a}{b}$$\n";
    mathTextBrowser own;
    renderMarkdown(&own, md);
    own.selectAll();
    own.copy();
    // The formulas come out without their dollars, and paragraphs are separated by one newline.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Let x^2 \\le 10 hold.\n\\frac{a}{b}");

    // Emptied so that the second half cannot pass on text left over from the first.
    QGuiApplication::clipboard()->clear();
    QTextBrowser plain;
    renderMarkdown(&plain, md);
    plain.selectAll();
    // Sends the shortcut as a key event, so this covers copying by keyboard from an ordinary
    // QTextBrowser, where the first half calls copy() on mathTextBrowser.
    QTest::keySequence(&plain, QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Let x^2 \\le 10 hold.\n\\frac{a}{b}");
}

namespace {

// The number a reader sees before a list item: Qt's marker, or the number written before the text.
QString shownNumber(const QTextBlock& b) {
    QTextList* l = b.textList();
    if (!l) return {};
    // With any other style the number is the text before the first space: "10) 十" gives "10)".
    if (l->format().style() == QTextListFormat::ListDecimal) return l->itemText(b);
    return b.text().section(QLatin1Char(' '), 0, 0);
}

// A block without the property reads as 0, which is how text outside a quote is recognised.
int quoteLevel(const QTextBlock& b) { return b.blockFormat().intProperty(QTextFormat::BlockQuoteLevel); }

}  // namespace

// An unclosed <br>, common in statements copied from online judges, breaks the line and hides nothing.
TEST(MarkdownMath, UnclosedLineBreakKeepsTheRest) {
    QTextBrowser w;
    renderMarkdown(&w, "H2 换行<br>后文二。\n\n另一段。\n");
    QString text = w.toPlainText();
    EXPECT_TRUE(text.contains(QString::fromUtf8("后文二。"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("另一段。"))) << text.toStdString();
    // Looks at the block's own text, because toPlainText turns the line separator into a newline,
    // and a line break could not be told from a new paragraph.
    EXPECT_TRUE(blockContaining(w.document(), "H2").text().contains(QChar::LineSeparator));
}

TEST(MarkdownMath, IndentedCodeShowsItsDollars) {
    QTextBrowser w;
    renderMarkdown(&w, "输出格式：\n\n    printf(\"$d$\", x);\n\n其余 $y$。\n");
    QTextBlock code = blockContaining(w.document(), "printf");
    // The four spaces that mark the code are gone, while the dollars and what they enclose are
    // untouched.
    EXPECT_EQ(code.text().toStdString(), "printf(\"$d$\", x);");
    EXPECT_TRUE(code.blockFormat().hasProperty(QTextFormat::BlockCodeFence) ||
                code.blockFormat().hasProperty(QTextFormat::BlockCodeLanguage));
    EXPECT_EQ(objectsIn(blockContaining(w.document(), "其余")), 1);
}

TEST(MarkdownMath, DisplayFormulaStaysInItsTableCell) {
    QTextBrowser w;
    renderMarkdown(&w, "| 名称 | 公式 |\n|---|---|\n| 和 | $$\\sum a_i$$ |\n| 积 | $\\prod a_i$ |\n| 差 | c |\n");
    QTextDocument* doc = w.document();
    // If the formula broke its row, the rest would no longer parse as a table and its pipes would
    // show as text.
    EXPECT_FALSE(doc->toPlainText().contains('|')) << doc->toPlainText().toStdString();
    QTextCursor c(blockContaining(doc, "差"));
    QTextTable* table = c.currentTable();
    ASSERT_NE(table, nullptr);
    // The header and three body rows, found from the last row, so the table was not cut in two at
    // the formula.
    EXPECT_EQ(table->rows(), 4);
    // Row 0 is the header, so this is the first body row's second column.
    QTextBlock cell = table->cellAt(1, 1).firstCursorPosition().block();
    EXPECT_EQ(cell.text(), object);
    EXPECT_EQ(mathFormulaOf(cell.begin().fragment().charFormat()).kind, mathKind::display);
}

TEST(MarkdownMath, DisplayFormulaStaysInItsQuote) {
    QTextBrowser w;
    renderMarkdown(&w, "> 引用中的公式 $$x^2$$ 后文。\n>\n> 第二段。\n\n引用之外。\n");
    QTextDocument* doc = w.document();
    int inQuote = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        if (b.text() == object) {
            EXPECT_EQ(quoteLevel(b), 1);
            ++inQuote;
        }
    // Without the count, the loop above would pass even if no formula block existed.
    EXPECT_EQ(inQuote, 1);
    EXPECT_EQ(quoteLevel(blockContaining(doc, "后文")), 1);
    EXPECT_EQ(quoteLevel(blockContaining(doc, "第二段")), 1);
    EXPECT_EQ(quoteLevel(blockContaining(doc, "引用之外")), 0);
}

// Lists show the numbers the Markdown gives: a display formula inside an item keeps the list going,
// and a list may start elsewhere than 1.
TEST(MarkdownMath, ListsShowTheirOwnNumbers) {
    struct listCase {
        std::string md;
        std::vector<std::pair<std::string, std::string>> items;  // item text, number shown
    };
    // The lists cover an item interrupted by a display formula, two ordered lists that start at 5
    // and 10 around a bullet list, and a list from 3 whose formula is an indented paragraph.
    const std::vector<listCase> lists = {
        {"1. 一\n2. 二 $$x = 1$$ 续\n3. 三\n4. 四\n", {{"一", "1."}, {"二", "2."}, {"三", "3."}, {"四", "4."}}},
        {"5. 五\n6. 六\n\n- 点\n\n10) 十\n11) 十一\n", {{"五", "5."}, {"六", "6."}, {"十", "10)"}, {"十一", "11)"}}},
        {"3. 三\n\n   $$y$$\n\n4. 四\n", {{"三", "3."}, {"四", "4."}}},
    };
    for (const auto& c : lists) {
        QTextBrowser w;
        renderMarkdown(&w, c.md);
        QTextDocument* doc = w.document();
        QTextList* first = nullptr;
        for (const auto& [item, number] : c.items) {
            QTextBlock b;
            // Compares the end of the text because the number may be written in front of it. There
            // is no break, so the last matching block wins.
            for (QTextBlock x = doc->begin(); x.isValid(); x = x.next())
                if (x.textList() && x.text().endsWith(QString::fromUtf8(item))) b = x;
            if (!b.isValid()) {
                ADD_FAILURE() << "no list item " << item << " in " << c.md;
                continue;
            }
            EXPECT_EQ(shownNumber(b).toStdString(), number) << c.md << item;
            if (!first) first = b.textList();
            // Only the first source starts this way. Its four items must share one QTextList, so
            // the formula in the second item may not split the list.
            if (c.md.starts_with("1.")) {
                EXPECT_EQ(b.textList(), first) << "one list: " << item;
            }
        }
    }
}

TEST(MarkdownMath, HtmlBlockStandsApart) {
    QTextBrowser w;
    renderMarkdown(&w, "第二段。\n\n<details>\n<summary>提示</summary>\n内容\n</details>\n\n第三段。\n");
    QTextDocument* doc = w.document();
    // The HTML block must not be joined to the paragraph before it.
    EXPECT_FALSE(blockContaining(doc, "第二段").text().contains(QString::fromUtf8("提示")));
    EXPECT_TRUE(blockContaining(doc, "提示").isValid());
    w.selectAll();
    // U+200B is the &#8203; that the preparation puts before an HTML block. It only holds a
    // paragraph open and must not reach copied text.
    EXPECT_FALSE(mathPlainText(w.textCursor()).contains(QChar(0x200B)));
    EXPECT_TRUE(mathPlainText(w.textCursor()).contains(QString::fromUtf8("提示")));
}

// Emphasis keeps the heading's size; "_x_" is emphasis, not underline; paragraphs stand apart.
TEST(MarkdownMath, TextFormatsFollowTheMarkdown) {
    QTextBrowser w;
    w.resize(600, 400);
    renderMarkdown(&w, "## 题目描述 **注意** 后文 *斜* $h$\n\n_强调_ 与 *强调* 与 __加粗__\n\n第一段。\n\n第二段。\n");
    QTextDocument* doc = w.document();
    QTextBlock heading = blockContaining(doc, "题目描述");
    ASSERT_EQ(heading.blockFormat().headingLevel(), 2);
    for (auto it = heading.begin(); !it.atEnd(); ++it) {
        QTextCharFormat f = it.fragment().charFormat();
        if (f.objectType() == mathObjectType) continue;
        // Checked on every text fragment, so that bold and italic parts inside the heading keep
        // the size of a level 2 heading and do not fall back to body size.
        EXPECT_EQ(f.intProperty(QTextFormat::FontSizeAdjustment), 2) << it.fragment().text().toStdString();
        EXPECT_EQ(f.fontWeight(), QFont::Bold) << it.fragment().text().toStdString();
    }
    EXPECT_EQ(objectsIn(heading), 1);
    QTextBlock emphasis = blockContaining(doc, "强调");
    int italic = 0;
    for (auto it = emphasis.begin(); !it.atEnd(); ++it) {
        QTextCharFormat f = it.fragment().charFormat();
        EXPECT_FALSE(f.fontUnderline()) << it.fragment().text().toStdString();
        // Counts fragments that are exactly this word, so both _强调_ and *强调* must be italic to
        // reach 2.
        italic += f.fontItalic() && it.fragment().text() == QString::fromUtf8("强调");
        if (it.fragment().text() == QString::fromUtf8("加粗")) {
            EXPECT_EQ(f.fontWeight(), QFont::Bold);
        }
    }
    EXPECT_EQ(italic, 2);

    doc->setTextWidth(600);
    QTextBlock one = blockContaining(doc, "第一段"), two = blockContaining(doc, "第二段");
    QRectF a = doc->documentLayout()->blockBoundingRect(one), b = doc->documentLayout()->blockBoundingRect(two);
    QTextLine last = one.layout()->lineAt(one.layout()->lineCount() - 1), first = two.layout()->lineAt(0);
    // Line positions are relative to their block, so each block's top is added before the end of
    // the first paragraph's last line is taken from the start of the second's first.
    double gap = (b.top() + first.y()) - (a.top() + last.y() + last.height());
    EXPECT_GE(gap, 0.5 * last.height()) << "paragraphs stand apart, not one line under the other";
}


// Statements come from remote judges: any mix of Markdown containers, code and formulas is prepared and
// rendered without a fault, and every formula cut out leaves exactly its placeholder.
TEST(MarkdownMath, RandomStatementsRender) {
    // Many pieces are openers without closers, or the reverse, so most strings have unbalanced
    // fences, formulas and tags. No piece contains the placeholder word, so each one found later
    // was put in by the preparation.
    const std::vector<std::string> pieces = {
        "\n", "\n\n", "> ", ">", "  ", "    ", "\t", "1. ", "5) ", "- ", "* ", "|", "|---|", " | ", "```", "~~~",
        "`", "$", "$$", "\\[", "\\]", "\\(", "\\)", "x", "中文", "a+b=c", "\\begin{aligned}", "\\end{aligned}", "&",
        "\\\\", "<br>", "<BR >", "<details>", "</details>", "<div>", "#", "## ", "**", "_", "~~", "\r\n", "\\$",
    };
    // The fixed seed and the plain modulo give the same 300 strings on each run, so a failure can
    // be repeated.
    std::mt19937 rng(20261227);
    for (int round = 0; round < 300; ++round) {
        std::string md;
        // From 0 to 39 pieces, so empty input can occur as well.
        int n = int(rng() % 40);
        for (int i = 0; i < n; ++i) md += pieces[rng() % pieces.size()];
        preparedMath p = prepareMathMarkdown(md);
        size_t words = 0, from = 0;
        // Each search resumes at the end of the last token, so a placeholder is counted once.
        while (auto t = findMathToken(p.text, from, p.formulas)) {
            ++words;
            from = t->end;
        }
        EXPECT_EQ(words, p.formulas.size()) << md;
        mathTextBrowser w;
        w.resize(300, 200);
        // Nothing about the result is compared here; rendering, selecting and extracting the text
        // only have to finish.
        renderMarkdown(&w, md);
        w.selectAll();
        (void)mathPlainText(w.textCursor());
    }
}
