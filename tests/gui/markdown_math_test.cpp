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

#include "gui/shell/markdown_math.hpp"

using namespace mrw;

namespace {

const QString object(QChar::ObjectReplacementCharacter);

struct expected {
    std::string tex;
    mathKind kind;
};

int objectsIn(const QTextBlock& b) {
    int n = 0;
    for (auto it = b.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().objectType() == mathObjectType) n += it.fragment().length();
    return n;
}

QTextBlock blockContaining(QTextDocument* doc, const QString& text) {
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        if (b.text().contains(text)) return b;
    return {};
}

}  // namespace

TEST(MarkdownMath, ScannerCutsFormulasOut) {
    struct tcase {
        std::string source, prepared;
        std::vector<expected> formulas;
    };
    using enum mathKind;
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
    };
    for (const auto& c : cases) {
        preparedMath p = prepareMathMarkdown(c.source);
        EXPECT_EQ(p.text, c.prepared) << c.source;
        ASSERT_EQ(p.formulas.size(), c.formulas.size()) << c.source;
        for (size_t i = 0; i < c.formulas.size(); ++i) {
            EXPECT_EQ(p.formulas[i].tex, c.formulas[i].tex) << c.source;
            EXPECT_EQ(p.formulas[i].kind, c.formulas[i].kind) << c.source;
        }
    }
}

TEST(MarkdownMath, Scanners) {
    EXPECT_EQ(fencedCodeEnd("```c\nx\n```\nafter", 0), std::optional<size_t>(11));
    EXPECT_EQ(fencedCodeEnd("```\nx", 0), std::optional<size_t>(5)) << "an open fence runs to the end";
    EXPECT_EQ(fencedCodeEnd("``\nx", 0), std::nullopt);
    EXPECT_EQ(fencedCodeEnd("~~~\n~~~", 0), std::optional<size_t>(7));
    EXPECT_EQ(fencedCodeEnd("```\n``` x\n```\n", 0), std::optional<size_t>(14)) << "text after the run closes nothing";
    EXPECT_EQ(inlineCodeEnd("``a``b", 0), 5u);
    EXPECT_EQ(inlineCodeEnd("`a```b", 0), 5u) << "a longer run closes";
    EXPECT_EQ(inlineCodeEnd("``a`b", 0), 2u) << "unclosed: only the opening run";
    EXPECT_EQ(displayEnvironment(" \t\\begin{x}a\\end{x}", 0), (std::optional<std::pair<size_t, size_t>>({2, 19})));
    EXPECT_EQ(displayEnvironment("\\begin{x}a\\end{y}", 0), std::nullopt);
    EXPECT_TRUE(escapedAt("\\$", 1));
    EXPECT_FALSE(escapedAt("\\\\$", 2));
    EXPECT_EQ(normalizeMath(" \r\n a\r\nb \t"), "a\nb");
    EXPECT_EQ(findMathDelimiter("a\\$$b$$", 0, "$$"), std::optional<size_t>(5)) << "an escaped byte is skipped";

    std::vector<mathFormula> three(3);
    struct tcase {
        std::string text;
        size_t from;
        std::optional<size_t> start, index;
    };
    const std::vector<tcase> tokens = {
        {"MRWMATH0X", 0, 0, 0},     {"xMRWMATH2Xy", 0, 1, 2}, {"MRWMATH3X", 0, {}, {}},
        {"MRWMATHX", 0, {}, {}},    {"MRWMATH1", 0, {}, {}},  {"MRWMATH1X MRWMATH0X", 1, 10, 0},
        {"MRWMATH99999999999999999999999X", 0, {}, {}}, {"MRWMATH01X", 0, 0, 1},
    };
    for (const auto& c : tokens) {
        auto t = findMathToken(c.text, c.from, three);
        ASSERT_EQ(t.has_value(), c.start.has_value()) << c.text;
        if (t) {
            EXPECT_EQ(t->start, *c.start) << c.text;
            EXPECT_EQ(t->index, *c.index) << c.text;
        }
    }
    std::vector<mathFormula> f = {{"x^2", mathKind::inlineMath}};
    EXPECT_EQ(replaceMathTokensWithText("a MRWMATH0X b MRWMATH1X", f), "a x^2 b MRWMATH1X");
}

TEST(MarkdownMath, CjkTextBreaksAnywhere) {
    struct tcase {
        std::string text;
        mathWrapping mode;
    };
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
        bool brokeInsideChinese = false;
        for (int width = 160; width <= 420; width += 3) {
            doc->setTextWidth(width);
            doc->size();  // lays the document out
            QTextLayout* layout = doc->begin().layout();
            ASSERT_GT(layout->lineCount(), 0);
            for (int i = 1; i < layout->lineCount(); ++i) {
                int at = layout->lineAt(i).textStart();
                for (const QString& word : c.whole) {
                    int start = int(text.indexOf(word));
                    ASSERT_GE(start, 0) << word.toStdString();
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
    renderMarkdown(&w, "答案是" + std::string(60, '9') + "。");
    QTextDocument* doc = w.document();
    doc->setTextWidth(160);
    doc->size();
    QTextLayout* layout = doc->begin().layout();
    EXPECT_GT(layout->lineCount(), 1);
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
    QTextBlock shortLine = blockContaining(doc, "5");
    QTextBlock longLine = blockContaining(doc, "1 2 3");
    ASSERT_TRUE(shortLine.isValid() && longLine.isValid());
    ASSERT_NE(shortLine, longLine);
    QTextLayout* layout = longLine.layout();
    ASSERT_GT(layout->lineCount(), 1);
    double avail = 200 - 2 * doc->documentMargin();
    QRectF box = doc->documentLayout()->blockBoundingRect(longLine);
    for (int i = 0; i < layout->lineCount(); ++i) {
        QTextLine line = layout->lineAt(i);
        EXPECT_LE(box.left() + line.x() + line.naturalTextWidth(), doc->documentMargin() + avail + 0.5) << i;
        if (i > 0) {
            EXPECT_GT(line.x(), layout->lineAt(0).x()) << i;
        }
    }
    // Lines that fit start where they always did.
    EXPECT_EQ(doc->documentLayout()->blockBoundingRect(shortLine).left() + shortLine.layout()->lineAt(0).x(),
              box.left() + layout->lineAt(0).x());
    EXPECT_EQ(longLine.text().toStdString(), "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25");
}

TEST(MarkdownMath, FormulasReplaceTheirPlaceholdersWherePossible) {
    QTextBrowser w;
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
    EXPECT_EQ(linkPieces, 2);

    // Task items show the TeX itself.
    QTextBlock task = blockContaining(doc, "task");
    EXPECT_EQ(task.text(), "task t^2");
    EXPECT_EQ(objectsIn(task), 0);

    // Table cells, header and body.
    int cellObjects = 0;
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
    EXPECT_EQ(mathFormulaOf(last.begin().fragment().charFormat()).kind, mathKind::display);
    EXPECT_EQ(last.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

TEST(MarkdownMath, WithoutFormulasTheParseIsQtsOwn) {
    const std::string md = "# Title\n\nText with `code`, a [link](https://a.example) and a table:\n\n| a | b |\n|--|--|\n| 1 | 2 |\n";
    QTextBrowser w;
    renderMarkdown(&w, md);
    QTextDocument plain;
    plain.setMarkdown(QString::fromStdString(md), QTextDocument::MarkdownDialectGitHub);
    EXPECT_EQ(w.document()->toHtml(), plain.toHtml());
}

TEST(MarkdownMath, UnparsableFormulaShowsItsSourceOnce) {
    QTextBrowser w;
    renderMarkdown(&w, "Broken $\\frac{$ here.\n\n$$\\frac{$$\n");
    EXPECT_TRUE(w.toPlainText().contains("Broken $\\frac{$ here."));
    EXPECT_EQ(objectsIn(blockContaining(w.document(), "Broken")), 0);
    int lines = 0;
    for (QTextBlock b = w.document()->begin(); b.isValid(); b = b.next()) lines += b.text() == "$\\frac{$";
    EXPECT_EQ(lines, 1) << "the display formula shows as its source too";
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
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Let x^2 \\le 10 hold.\n\\frac{a}{b}");

    QGuiApplication::clipboard()->clear();
    QTextBrowser plain;
    renderMarkdown(&plain, md);
    plain.selectAll();
    QTest::keySequence(&plain, QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Let x^2 \\le 10 hold.\n\\frac{a}{b}");
}
