// The document that markdown renders into: its structure for each construct, raw HTML as text,
// images as their alt text, and nothing loaded from anywhere.

#include "ui/chat/markdown_document.h"

#include "harness/qt_printers.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

using namespace varnel;

MarkdownStyle testStyle()
{
    MarkdownStyle style;
    style.body = fontOfPixelSize(QFont(QStringLiteral("DejaVu Sans")), 14.5);
    style.mono = QFont(QStringLiteral("DejaVu Sans Mono"));
    style.heading1 = fontOfPixelSize(style.body, 22);
    style.heading2 = fontOfPixelSize(style.body, 16);
    style.heading3 = fontOfPixelSize(style.body, 14);
    style.text = QColor(QStringLiteral("#0a0a0b"));
    style.muted = QColor(QStringLiteral("#5e5e66"));
    style.accent = QColor(QStringLiteral("#123456"));
    style.surfaceRaised = QColor(QStringLiteral("#e9e9ee"));
    style.border = QColor(QStringLiteral("#e2e2e7"));
    return style;
}

// Counts every resource the layout asks for: an image, a style sheet, anything.
class WatchedDocument : public QTextDocument
{
public:
    int loads = 0;

protected:
    QVariant loadResource(int type, const QUrl &name) override
    {
        ++loads;
        return QTextDocument::loadResource(type, name);
    }
};

class MarkdownDocumentTest : public testing::Test
{
protected:
    void render(const QString &markdown)
    {
        renderMarkdown(m_document, markdown, m_style);
        m_document.setTextWidth(600);
        (void)m_document.size();
    }

    [[nodiscard]] QString text() const { return m_document.toPlainText(); }

    // The format of the fragment holding the text.
    [[nodiscard]] std::optional<QTextCharFormat> formatOf(const QString &needle) const
    {
        for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                if (it.fragment().text().contains(needle))
                    return it.fragment().charFormat();
            }
        }
        return std::nullopt;
    }

    [[nodiscard]] QTextBlock blockWith(const QString &needle) const
    {
        for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next()) {
            if (block.text().contains(needle))
                return block;
        }
        return {};
    }

    [[nodiscard]] QList<QTextFrame *> childFrames() const { return m_document.rootFrame()->childFrames(); }

    MarkdownStyle m_style = testStyle();
    WatchedDocument m_document;
};

TEST_F(MarkdownDocumentTest, paragraphsHeadingsAndEmphasis)
{
    render(QStringLiteral("# Title\n\nSome *soft* and **strong** text\nwrapped, ~~gone~~.\n\n### Small"));
    EXPECT_EQ(text(), QStringLiteral("Title\nSome soft and strong text wrapped, gone.\nSmall"));

    const auto title = formatOf(QStringLiteral("Title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->fontWeight(), 600);
    EXPECT_EQ(title->font().pixelSize(), m_style.heading1.pixelSize());
    EXPECT_EQ(formatOf(QStringLiteral("Small"))->font().pixelSize(), m_style.heading3.pixelSize());
    EXPECT_TRUE(formatOf(QStringLiteral("soft"))->fontItalic());
    EXPECT_EQ(formatOf(QStringLiteral("strong"))->fontWeight(), QFont::Bold);
    EXPECT_TRUE(formatOf(QStringLiteral("gone"))->fontStrikeOut());
    EXPECT_EQ(formatOf(QStringLiteral("Some"))->foreground().color(), m_style.text);

    const QTextBlockFormat paragraph = blockWith(QStringLiteral("Some")).blockFormat();
    EXPECT_EQ(paragraph.lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
    EXPECT_DOUBLE_EQ(paragraph.lineHeight(), 160);
}

TEST_F(MarkdownDocumentTest, inlineCodeAndFencedCodeBlocks)
{
    render(QStringLiteral("Run `make check` now.\n\n```cpp\nint a = 1;\n**not bold**\n```\n\nAfter."));
    const auto inlineCode = formatOf(QStringLiteral("make check"));
    ASSERT_TRUE(inlineCode);
    EXPECT_EQ(inlineCode->background().color(), m_style.surfaceRaised);
    EXPECT_EQ(inlineCode->fontFamilies().toStringList().value(0), m_style.mono.family());
    EXPECT_EQ(inlineCode->font().pixelSize(), 13);

    const auto frames = childFrames();
    ASSERT_EQ(frames.size(), 1);
    QStringList lines;
    for (auto it = frames[0]->begin(); !it.atEnd(); ++it)
        lines.append(it.currentBlock().text());
    EXPECT_EQ(lines, (QStringList {QStringLiteral("int a = 1;"), QStringLiteral("**not bold**")}));
    EXPECT_NE(formatOf(QStringLiteral("not bold"))->fontWeight(), QFont::Bold);
    EXPECT_TRUE(text().endsWith(QStringLiteral("After.")));

    const auto decorations = decorationsOf(m_document);
    ASSERT_EQ(decorations.size(), 1);
    EXPECT_EQ(decorations[0].kind, DecorationKind::codeBlock);
    EXPECT_GT(decorations[0].rect.height(), 2 * 12);
    EXPECT_GT(decorations[0].rect.width(), 500);
}

TEST_F(MarkdownDocumentTest, linksWrittenAndBare)
{
    render(QStringLiteral("See [the docs](https://example.com/a?b=1&amp;c=2), https://bare.example/x and "
                          "www.example.org or mail@example.com."));
    const auto docs = formatOf(QStringLiteral("the docs"));
    ASSERT_TRUE(docs);
    EXPECT_TRUE(docs->isAnchor());
    EXPECT_EQ(docs->anchorHref(), QStringLiteral("https://example.com/a?b=1&c=2"));
    EXPECT_EQ(docs->foreground().color(), m_style.accent);
    EXPECT_TRUE(docs->fontUnderline());
    EXPECT_EQ(docs->underlineColor(), m_style.accent);

    EXPECT_EQ(
        formatOf(QStringLiteral("https://bare.example/x"))->anchorHref(), QStringLiteral("https://bare.example/x"));
    EXPECT_EQ(formatOf(QStringLiteral("www.example.org"))->anchorHref(), QStringLiteral("http://www.example.org"));
    EXPECT_EQ(formatOf(QStringLiteral("mail@example.com"))->anchorHref(), QStringLiteral("mailto:mail@example.com"));
    EXPECT_FALSE(formatOf(QStringLiteral("See"))->isAnchor());
}

TEST_F(MarkdownDocumentTest, bulletNumberedAndTaskLists)
{
    render(QStringLiteral("- one\n- two\n  - nested\n- three\n\n1. first\n2. second\n\nbetween\n\n"
                          "3. third\n4. fourth\n\n- [x] done\n- [ ] open"));
    const QTextBlock one = blockWith(QStringLiteral("one"));
    ASSERT_TRUE(one.textList());
    EXPECT_EQ(one.textList()->format().style(), QTextListFormat::ListDisc);
    EXPECT_EQ(one.textList(), blockWith(QStringLiteral("three")).textList());
    EXPECT_EQ(one.textList()->count(), 3);
    const QTextBlock nested = blockWith(QStringLiteral("nested"));
    ASSERT_TRUE(nested.textList());
    EXPECT_NE(nested.textList(), one.textList());
    EXPECT_GT(nested.textList()->format().indent(), one.textList()->format().indent());

    const QTextBlock first = blockWith(QStringLiteral("first"));
    ASSERT_TRUE(first.textList());
    EXPECT_EQ(first.textList()->format().style(), QTextListFormat::ListDecimal);
    EXPECT_EQ(first.text(), QStringLiteral("first"));
    // A list that starts past 1 carries its numbers in its text; the layout would count from 1.
    EXPECT_EQ(blockWith(QStringLiteral("third")).text(), QStringLiteral("3. third"));
    EXPECT_EQ(blockWith(QStringLiteral("fourth")).text(), QStringLiteral("4. fourth"));

    EXPECT_EQ(blockWith(QStringLiteral("done")).blockFormat().marker(), QTextBlockFormat::MarkerType::Checked);
    EXPECT_EQ(blockWith(QStringLiteral("open")).blockFormat().marker(), QTextBlockFormat::MarkerType::Unchecked);
    EXPECT_EQ(blockWith(QStringLiteral("done")).text(), QStringLiteral("done"));
}

TEST_F(MarkdownDocumentTest, emptyItemsKeepTheirPlaceInTheList)
{
    struct Case {
        const char *markdown;
        const char *outer; // an item of the outer list after the empty one
        const char *inner; // an item of a nested list, if any
        int outerItems;
    };
    for (const Case &c : {
             Case {"-\n- two\n- three", "two", nullptr, 3},
             Case {"1.\n2. two\n3. three", "two", nullptr, 3},
             Case {"- one\n-\n- three", "three", nullptr, 3},
             Case {"-\n  - nested\n- two", "two", "nested", 2},
             Case {"- \n  1. deep\n     -\n     - deeper\n- two", "two", "deeper", 2},
             // An item whose first block is not a paragraph keeps its own block too.
             Case {"-\n  ---\n- two", "two", nullptr, 2},
             Case {"-\n\t---\n-\n- two", "two", nullptr, 3},
         }) {
        render(QString::fromUtf8(c.markdown));
        const QTextBlock outer = blockWith(QString::fromUtf8(c.outer));
        ASSERT_TRUE(outer.textList()) << c.markdown;
        EXPECT_EQ(outer.textList()->count(), c.outerItems) << c.markdown;
        EXPECT_EQ(m_document.begin().textList(), outer.textList()) << c.markdown;
        if (c.inner) {
            const QTextBlock inner = blockWith(QString::fromUtf8(c.inner));
            ASSERT_TRUE(inner.textList()) << c.markdown;
            EXPECT_NE(inner.textList(), outer.textList()) << c.markdown;
        }
    }
}

TEST_F(MarkdownDocumentTest, imagesInsideLinksInsideImagesLeaveTheTextAfterThem)
{
    render(QStringLiteral("![alt](x[![in]1y)](z) after"));
    EXPECT_TRUE(text().contains(QStringLiteral("after"))) << text().toStdString();
}

TEST_F(MarkdownDocumentTest, tablesWithHeadCellsAndAlignment)
{
    render(QStringLiteral("| Name | Size |\n|:-----|-----:|\n| a | 1 |\n| b | 22 |\n\nafter"));
    const auto frames = childFrames();
    ASSERT_EQ(frames.size(), 1);
    auto *table = qobject_cast<QTextTable *>(frames[0]);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rows(), 3);
    EXPECT_EQ(table->columns(), 2);
    auto cellText = [&](int row, int column) {
        const QTextTableCell cell = table->cellAt(row, column);
        return cell.firstCursorPosition().block().text();
    };
    EXPECT_EQ(cellText(0, 0), QStringLiteral("Name"));
    EXPECT_EQ(cellText(2, 1), QStringLiteral("22"));
    EXPECT_EQ(formatOf(QStringLiteral("Name"))->fontWeight(), 600);
    EXPECT_NE(formatOf(QStringLiteral("22"))->fontWeight(), 600);
    EXPECT_EQ(table->cellAt(1, 1).firstCursorPosition().blockFormat().alignment(), Qt::AlignRight);
    const QTextTableFormat format = table->format();
    EXPECT_EQ(format.borderBrush().color(), m_style.border);
    EXPECT_DOUBLE_EQ(format.border(), 1);
    EXPECT_TRUE(text().endsWith(QStringLiteral("after")));
}

// The lines of a table, where its cells' borders lie: one line above each row and one under the
// last, one left of each column and one right of the last, each one border wide, round the cells'
// text and its padding. Measured once per table while the width stays; measured again at another.
TEST_F(MarkdownDocumentTest, tableLinesRunBetweenTheCellsAndFollowTheWidth)
{
    const QString table = QStringLiteral("Before.\n\n| Name | Size |\n|------|-----:|\n| alpha | 1 |\n| a much longer "
                                         "cell that wraps when narrow | 22 |\n\nAfter.");
    render(table);
    const auto linesOf = [](const QList<Decoration> &decorations) {
        QList<QRectF> lines;
        for (const Decoration &decoration : decorations) {
            if (decoration.kind == DecorationKind::tableLine)
                lines.append(decoration.rect);
        }
        return lines;
    };
    TableLinesCache cache;
    const QList<QRectF> lines = linesOf(decorationsOf(m_document, &cache));
    ASSERT_EQ(lines.size(), 4 + 3) << "four lines across three rows, three along two columns";
    const QList<QRectF> across = lines.mid(0, 4);
    const QList<QRectF> along = lines.mid(4);
    for (const QRectF &line : across) {
        EXPECT_DOUBLE_EQ(line.height(), 1);
        EXPECT_DOUBLE_EQ(line.left(), along.front().left());
        EXPECT_DOUBLE_EQ(line.right(), along.back().right());
    }
    for (const QRectF &line : along) {
        EXPECT_DOUBLE_EQ(line.width(), 1);
        EXPECT_DOUBLE_EQ(line.top(), across.front().top());
        EXPECT_DOUBLE_EQ(line.bottom(), across.back().bottom());
    }
    // Each cell's text lies between the lines round it.
    auto *frame = qobject_cast<QTextTable *>(childFrames().value(0));
    ASSERT_TRUE(frame);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 2; ++column) {
            SCOPED_TRACE(testing::Message() << "cell " << row << ", " << column);
            const QTextBlock block = m_document.findBlock(frame->cellAt(row, column).firstPosition());
            const QRectF text = m_document.documentLayout()->blockBoundingRect(block);
            EXPECT_GE(text.top(), across[row].bottom());
            EXPECT_LE(text.bottom(), across[row + 1].top());
            EXPECT_GE(text.left(), along[column].right());
            EXPECT_LE(text.right(), along[column + 1].left());
        }
    }

    // Narrower, the long cell wraps and its row grows: the cache measures anew.
    m_document.setTextWidth(200);
    const QList<QRectF> narrow = linesOf(decorationsOf(m_document, &cache));
    EXPECT_EQ(narrow, linesOf(decorationsOf(m_document)));
    EXPECT_GT(narrow[3].top() - narrow[2].top(), across[3].top() - across[2].top());
}

// A text view drawing only what is in sight starts at the block before a table, code box or quote
// that the sight's top cuts through; a sight whose top is between them starts where it is.
TEST_F(MarkdownDocumentTest, aSightCuttingAFrameIsDrawnFromTheBlockBeforeIt)
{
    render(QStringLiteral("Before the table.\n\n| Name | Size |\n|---|---:|\n| alpha | 1 |\n| beta | 2 |\n| gamma | "
                          "3 |\n\nBetween.\n\n```\none\ntwo\nthree\nfour\n```\n\n> quoted\n> more\n\nThe end."));
    QAbstractTextDocumentLayout *layout = m_document.documentLayout();
    const QList<QTextFrame *> frames = childFrames();
    ASSERT_EQ(frames.size(), 3) << "the table, the code box and the quote";
    const QRectF table = layout->frameBoundingRect(frames[0]);
    const QRectF code = layout->frameBoundingRect(frames[1]);
    const QRectF quote = layout->frameBoundingRect(frames[2]);
    const QRectF before = layout->blockBoundingRect(blockWith(QStringLiteral("Before the table.")));
    const QRectF lastRow = layout->blockBoundingRect(blockWith(QStringLiteral("gamma")));
    const QRectF between = layout->blockBoundingRect(blockWith(QStringLiteral("Between.")));
    const QRectF end = layout->blockBoundingRect(blockWith(QStringLiteral("The end.")));
    // The block before the quote is the empty one a frame ends with, below the code box.
    const QRectF beforeQuote = layout->blockBoundingRect(m_document.findBlock(frames[2]->firstPosition() - 1));
    ASSERT_LE(before.bottom(), table.top());
    ASSERT_GE(beforeQuote.top(), code.bottom());

    struct Case {
        const char *name;
        qreal top;
        std::optional<QRectF> from; // the block drawn from; absent: the top itself
    };
    const Case cases[] = {
        {"in the first block", before.center().y(), std::nullopt},
        {"in the middle of the table", table.center().y(), before},
        {"in the table's last row", lastRow.center().y(), before},
        {"between two frames", between.center().y(), std::nullopt},
        {"in the code box", code.center().y(), between},
        {"in the quote", quote.center().y(), beforeQuote},
        {"in the last block", end.center().y(), std::nullopt},
        {"below the text", end.bottom() + 100, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qreal from = drawnFrom(m_document, c.top);
        if (!c.from) {
            EXPECT_DOUBLE_EQ(from, c.top);
            continue;
        }
        // Inside the block's top, so that the block is the first drawn and holds the sight's top.
        EXPECT_GT(from, c.from->top());
        EXPECT_LT(from, c.from->bottom());
        EXPECT_LT(from, c.top);
    }

    QTextDocument plain;
    plain.setPlainText(QStringLiteral("one\ntwo\nthree"));
    EXPECT_DOUBLE_EQ(drawnFrom(plain, 20), 20);
}

TEST_F(MarkdownDocumentTest, quotesAndRules)
{
    render(QStringLiteral("> quoted *words*\n\n---\n\nplain"));
    const auto frames = childFrames();
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(formatOf(QStringLiteral("quoted"))->foreground().color(), m_style.muted);
    EXPECT_TRUE(formatOf(QStringLiteral("words"))->fontItalic());
    EXPECT_EQ(formatOf(QStringLiteral("words"))->foreground().color(), m_style.muted);
    EXPECT_EQ(formatOf(QStringLiteral("plain"))->foreground().color(), m_style.text);

    const auto decorations = decorationsOf(m_document);
    ASSERT_EQ(decorations.size(), 2);
    EXPECT_EQ(decorations[0].kind, DecorationKind::quote);
    EXPECT_EQ(decorations[1].kind, DecorationKind::rule);
    EXPECT_LT(decorations[0].rect.bottom(), decorations[1].rect.top() + 1);
}

struct VerbatimCase {
    const char *name;
    const char *markdown;
    const char *shown;
};

class RawHtmlTest
    : public MarkdownDocumentTest
    , public testing::WithParamInterface<VerbatimCase>
{ };

TEST_P(RawHtmlTest, showsAsItWasWritten)
{
    render(QString::fromUtf8(GetParam().markdown));
    EXPECT_EQ(text(), QString::fromUtf8(GetParam().shown));
    EXPECT_EQ(m_document.loads, 0);
    // Nothing of it became formatting: no bold, no image, no link.
    for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            EXPECT_FALSE(format.isImageFormat());
            EXPECT_FALSE(format.isAnchor());
            EXPECT_NE(format.fontWeight(), QFont::Bold);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Html, RawHtmlTest,
    testing::Values(VerbatimCase {"inline", "a <b>bold</b> word", "a <b>bold</b> word"},
        VerbatimCase {"image tag", "see <img src=\"http://127.0.0.1:1/x.png\"> here",
            "see <img src=\"http://127.0.0.1:1/x.png\"> here"},
        VerbatimCase {"block", "<div>\n<script>alert(1)</script>\n</div>", "<div>\n<script>alert(1)</script>\n</div>"},
        VerbatimCase {"entities", "&amp; &lt;b&gt; &#x41;&#66; &copy; &bogus; &#0;", "& <b> AB \u00a9 &bogus; \ufffd"}),
    [](const testing::TestParamInfo<VerbatimCase> &info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_F(MarkdownDocumentTest, imagesShowTheirAltTextAndAreNeverFetched)
{
    render(QStringLiteral("![diagram](http://127.0.0.1:1/d.png) and ![](file:///etc/passwd) and "
                          "[![*inner* pic](x.png)](https://example.com)"));
    EXPECT_EQ(text(), QStringLiteral("[image: diagram] and [image] and [image: inner pic]"));
    EXPECT_EQ(formatOf(QStringLiteral("[image: diagram]"))->foreground().color(), m_style.muted);
    EXPECT_EQ(formatOf(QStringLiteral("[image: inner pic]"))->anchorHref(), QStringLiteral("https://example.com"));
    EXPECT_FALSE(formatOf(QStringLiteral("[image]"))->isImageFormat());
    EXPECT_EQ(m_document.loads, 0);
}

TEST_F(MarkdownDocumentTest, aNewRenderReplacesTheOldOne)
{
    render(QStringLiteral("```\ncode\n```"));
    render(QStringLiteral("just text"));
    EXPECT_EQ(text(), QStringLiteral("just text"));
    EXPECT_TRUE(childFrames().isEmpty());
    EXPECT_TRUE(decorationsOf(m_document).isEmpty());
}

// The layout and the view hear of a render once: one change for the whole text (after the
// clearing of what was there), not one per piece, each of which would lay the document out again.
TEST_F(MarkdownDocumentTest, aRenderArrivesAsOneChange)
{
    QString markdown = QStringLiteral("## Files\n\nWhat **changed**, with `code`:\n\n| File | Lines |\n|---|---:|\n");
    for (int row = 0; row < 12; ++row)
        markdown += QStringLiteral("| src/part_%1.cpp | %2 |\n").arg(row).arg(row * 7);
    markdown += QStringLiteral("\n> a quote\n\n- one\n- two\n\n```\ncode\n```\n");
    render(QStringLiteral("Something shown before"));
    QList<std::pair<int, int>> changes;
    QObject::connect(
        &m_document, &QTextDocument::contentsChange, [&](int from, int, int added) { changes.append({from, added}); });
    render(markdown);
    // Whatever the clearing tells, the text arrives in one change.
    ASSERT_FALSE(changes.isEmpty());
    EXPECT_EQ(std::count_if(changes.cbegin(), changes.cend(), [](const auto &change) { return change.second > 1; }), 1);
    EXPECT_EQ(changes.last().first, 0);
    EXPECT_GE(changes.last().second, m_document.characterCount() - 1);
    const auto *table = qobject_cast<QTextTable *>(childFrames().value(0));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 13);
}

// Built in steps, a block at a time (each step given no time at all), the document shows the start
// of the text after each step and ends as the one a whole render gives: the same text in the same
// formats, lists, quotes, code, rules and tables.
// A format without the number of the list or frame it belongs to, which is only the document's
// own bookkeeping.
template<typename Format>
Format unnumbered(Format format)
{
    format.clearProperty(QTextFormat::ObjectIndex);
    return format;
}

// Every block, fragment and frame of the two documents, with their formats, one by one: what a
// document's HTML leaves out (the marks of the frames the view decorates) included.
void expectSameDocument(const QTextDocument &actual, const QTextDocument &expected)
{
    ASSERT_EQ(actual.blockCount(), expected.blockCount());
    QTextBlock other = expected.begin();
    for (QTextBlock block = actual.begin(); block.isValid(); block = block.next(), other = other.next()) {
        SCOPED_TRACE(block.text().toStdString());
        EXPECT_EQ(block.text(), other.text());
        EXPECT_TRUE(unnumbered(block.blockFormat()) == unnumbered(other.blockFormat()));
        EXPECT_TRUE(unnumbered(block.charFormat()) == unnumbered(other.charFormat()));
        ASSERT_EQ(block.textList() != nullptr, other.textList() != nullptr);
        if (block.textList()) {
            EXPECT_TRUE(unnumbered(block.textList()->format()) == unnumbered(other.textList()->format()));
            EXPECT_EQ(block.textList()->itemNumber(block), other.textList()->itemNumber(other));
        }
        auto fragment = block.begin();
        auto otherFragment = other.begin();
        for (; !fragment.atEnd() && !otherFragment.atEnd(); ++fragment, ++otherFragment)
            EXPECT_TRUE(fragment.fragment().charFormat() == otherFragment.fragment().charFormat());
        EXPECT_TRUE(fragment.atEnd() && otherFragment.atEnd());
    }
    const auto frames = [](const QTextDocument &document) {
        QList<QTextFrameFormat> formats;
        QList<QTextFrame *> pending {document.rootFrame()};
        while (!pending.isEmpty()) {
            QTextFrame *frame = pending.takeFirst();
            formats.append(unnumbered(frame->frameFormat()));
            pending.append(frame->childFrames());
        }
        return formats;
    };
    EXPECT_TRUE(frames(actual) == frames(expected));
}

struct SteppedDocument {
    const char *markdown;
    // Steps left before the last one: at least this many.
    int steps;
};

void PrintTo(const SteppedDocument &document, std::ostream *out)
{
    *out << '"' << document.markdown << '"';
}

class MarkdownStepsTest : public testing::TestWithParam<SteppedDocument>
{ };

TEST_P(MarkdownStepsTest, aBuildInStepsEndsAsTheWholeRender)
{
    const QString markdown = QString::fromUtf8(GetParam().markdown);
    const MarkdownStyle style = testStyle();
    QTextDocument whole;
    renderMarkdown(whole, markdown, style);

    QTextDocument stepped;
    (void)stepped.documentLayout();
    stepped.setPlainText(QStringLiteral("what was shown before"));
    MarkdownBuild build(stepped, markdown, style);
    int steps = 0;
    QList<int> documentLengths;
    while (!build.step(std::chrono::nanoseconds(0))) {
        ++steps;
        documentLengths.append(stepped.characterCount());
        // A step ends where all it began is whole: the start of the whole text, no table with
        // cells still empty, no quote or code box still open.
        EXPECT_TRUE(whole.toPlainText().startsWith(stepped.toPlainText())) << "step " << steps << " shows:\n"
                                                                           << stepped.toPlainText().toStdString();
        ASSERT_LT(steps, 1000);
    }
    EXPECT_EQ(stepped.toHtml(), whole.toHtml());
    expectSameDocument(stepped, whole);
    // It went in by steps, each adding to what the one before left.
    EXPECT_GE(steps, GetParam().steps);
    EXPECT_TRUE(std::is_sorted(documentLengths.cbegin(), documentLengths.cend()));
}

INSTANTIATE_TEST_SUITE_P(Documents, MarkdownStepsTest,
    testing::Values(
        SteppedDocument {"# Title\n\nA paragraph with *soft*, **strong**, `code` and [a link](https://example.com).\n\n"
                         "Another one.\n\n---\n\nThe end.",
            4},
        SteppedDocument {"- one\n- two\n  - nested **a**\n  - nested b\n- three\n\n3. third\n4. fourth\n\n1. loose\n\n"
                         "2. list\n\n- [x] done\n- [ ] to do\n- \n",
            10},
        SteppedDocument {
            "> quoted\n> - with a list\n> - of two\n\nBetween.\n\n> another quote\n\n```cpp\nint a = 1;\n\n"
            "int b;\n```\n\n    indented code\n\nAfter.",
            5},
        SteppedDocument {"| File | Lines |\n|:---|---:|\n| a.cpp | 1 |\n| b.cpp | 22 |\n\n### Next\n\n| x |\n|---|\n"
                         "| y |\n| z | extra |\n",
            2},
        SteppedDocument {"Text before <b>raw</b> html.\n\n<div>\nblock html\n</div>\n\n![diagram](d.png) and ![](e.png)"
                         "\n\nLine one  \nline two\\\nline three &amp; &#x26; &copy;\n\n- item\n\n  continued paragraph"
                         "\n\n  ```\n  code in an item\n  ```\n- last",
            4},
        // One block: one step.
        SteppedDocument {"```\nonly a code block\n```", 0}));

} // namespace
