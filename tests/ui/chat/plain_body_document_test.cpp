// The plain document of a message body: a live reply grows by appends, keeps only its tail past
// the limit, and starts over when a new text replaces the old one.

#include "ui/chat/plain_body_document.h"

#include "harness/qt_printers.h"
#include "ui/chat/message_body_rules.h"

#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

using namespace varnel;

class PlainBodyDocumentTest : public testing::Test
{
protected:
    [[nodiscard]] QString shown() const { return m_document.toPlainText(); }

    QTextDocument m_document;
    PlainBodyDocument m_body {&m_document};
};

TEST_F(PlainBodyDocumentTest, aGrowingReplyIsAppendedNotLaidOutAgain)
{
    m_body.showLive(QString());
    m_body.showLive(QStringLiteral("Hello"));
    EXPECT_FALSE(m_body.lastWasRebuild());
    m_body.showLive(QStringLiteral("Hello, world\nsecond line"));
    EXPECT_FALSE(m_body.lastWasRebuild());
    EXPECT_EQ(shown(), QStringLiteral("Hello, world\nsecond line"));
    EXPECT_EQ(m_document.blockCount(), 2);
}

TEST_F(PlainBodyDocumentTest, aTextThatIsNotAnAppendStartsOver)
{
    m_body.showLive(QStringLiteral("first attempt's words"));
    m_body.showLive(QStringLiteral("other"));
    EXPECT_TRUE(m_body.lastWasRebuild());
    EXPECT_EQ(shown(), QStringLiteral("other"));
    // Same length and more, but a different beginning.
    m_body.showLive(QStringLiteral("OTHER and more"));
    EXPECT_TRUE(m_body.lastWasRebuild());
    EXPECT_EQ(shown(), QStringLiteral("OTHER and more"));
}

TEST_F(PlainBodyDocumentTest, pastTheLimitOnlyTheTailStaysBehindAnEllipsis)
{
    QString text;
    qsizetype longest = 0;
    m_body.showLive(text);
    for (int i = 0; text.size() < 200'000; ++i) {
        text += QStringLiteral("line %1 of a long reply\n").arg(i);
        m_body.showLive(text);
        ASSERT_FALSE(m_body.lastWasRebuild());
        const QString now = shown();
        longest = std::max(longest, now.size());
        if (text.size() > bodyCollapseLimit) {
            ASSERT_TRUE(now.startsWith(QStringLiteral("\u2026")));
            // The tail of the text, at least the limit's worth, at most the slack more.
            ASSERT_TRUE(text.endsWith(QStringView(now).mid(1)));
            ASSERT_GE(now.size() - 1, bodyCollapseLimit);
        } else {
            ASSERT_EQ(now, text);
        }
    }
    EXPECT_LE(longest, 1 + bodyCollapseLimit + liveTrimSlack);
    EXPECT_GT(longest, 1 + bodyCollapseLimit + liveTrimSlack - 100);

    // The same text shown anew: its end at once, then exactly the limit's worth once filled.
    QTextDocument fresh;
    PlainBodyDocument once(&fresh);
    once.showLive(text);
    EXPECT_TRUE(once.lastWasRebuild());
    EXPECT_TRUE(fresh.toPlainText() == QStringLiteral("\u2026") + text.right(fresh.characterCount() - 2));
    EXPECT_LE(fresh.characterCount() - 2, liveFirstPiece);
    while (once.liveFillPending())
        once.fillLive(text, 8192);
    EXPECT_TRUE(
        fresh.toPlainText() == bodyView({.text = text, .markdown = false, .live = true, .expanded = false}).shown);
}

// A fast agent can bring megabytes between two flushes: only the tail that shows goes into the
// document, never all of what arrived only to be cut away again.
TEST_F(PlainBodyDocumentTest, aFlushThatBringsMoreThanTheTailLaysOutOnlyTheTail)
{
    QString text = QStringLiteral("The start of the reply.\n");
    m_body.showLive(text);
    qsizetype mostAdded = 0;
    // The document tells of its changes once it has a layout, as a text view's has.
    (void)m_document.documentLayout();
    QObject::connect(&m_document, &QTextDocument::contentsChange, &m_document,
        [&](int, int, int added) { mostAdded = std::max<qsizetype>(mostAdded, added); });
    for (int i = 0; text.size() < 1'000'000; ++i)
        text += QStringLiteral("line %1 of what came at once\n").arg(i);

    m_body.showLive(text);
    EXPECT_TRUE(m_body.liveFillPending());
    EXPECT_LE(mostAdded, 1 + liveFirstPiece + 1);
    EXPECT_TRUE(text.endsWith(QStringView(shown()).mid(1)));

    // What comes after is appended again, also while the start of the tail is still to go in.
    text += QStringLiteral("and a last line");
    m_body.showLive(text);
    EXPECT_FALSE(m_body.lastWasRebuild());
    EXPECT_TRUE(shown().endsWith(QStringLiteral("and a last line")));

    // The rest of the tail goes in before it by pieces, up to the limit's worth.
    mostAdded = 0;
    int pieces = 0;
    while (m_body.liveFillPending()) {
        m_body.fillLive(text, 8192);
        ASSERT_LT(++pieces, 100);
    }
    EXPECT_LE(mostAdded, 8192 + 1);
    EXPECT_GE(pieces, 5);
    EXPECT_TRUE(shown() == bodyView({.text = text, .markdown = false, .live = true, .expanded = false}).shown);
}

// A reply shown anew that is longer than its first piece and shorter than the limit: whole once
// filled, with no "…" left in front.
TEST_F(PlainBodyDocumentTest, aTailFilledToTheReplysStartLosesItsEllipsis)
{
    QString text;
    for (int i = 0; text.size() < 30'000; ++i)
        text += QStringLiteral("line %1\r\n").arg(i);
    m_body.showLive(text);
    EXPECT_TRUE(shown().startsWith(QStringLiteral("\u2026")));
    while (m_body.liveFillPending())
        m_body.fillLive(text, 1000);
    QString expected = text;
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_TRUE(shown() == expected) << shown().left(40).toStdString() << " " << shown().size() << " "
                                     << expected.size();
    // No line end of two units was split in two between the pieces.
    EXPECT_EQ(m_document.blockCount(), text.count(u'\n') + 1);
}

TEST_F(PlainBodyDocumentTest, splitPairsAndLineEndsWaitForTheirSecondHalf)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    m_body.showLive(QStringLiteral("a") + emoji.at(0));
    EXPECT_EQ(shown(), QStringLiteral("a"));
    m_body.showLive(QStringLiteral("a") + emoji + QStringLiteral("b\r"));
    EXPECT_EQ(shown(), QStringLiteral("a") + emoji + QStringLiteral("b"));
    m_body.showLive(QStringLiteral("a") + emoji + QStringLiteral("b\r\nc"));
    EXPECT_FALSE(m_body.lastWasRebuild());
    EXPECT_EQ(m_document.blockCount(), 2);
    EXPECT_EQ(shown(), QStringLiteral("a") + emoji + QStringLiteral("b\nc"));
}

TEST_F(PlainBodyDocumentTest, theTailCutNeverLeavesHalfAPair)
{
    // A pair placed where the cut falls: between its two halves.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    m_body.showLive(QString());
    QString text = QString(liveTrimSlack, u'x') + emoji + QString(bodyCollapseLimit - 2, u'a');
    m_body.showLive(text);
    text += u'a';
    m_body.showLive(text);
    EXPECT_FALSE(m_body.lastWasRebuild());
    // Long texts are compared as booleans: a failure should not print sixty thousand letters.
    EXPECT_TRUE(shown() == QStringLiteral("\u2026") + QString(bodyCollapseLimit - 1, u'a'));
    EXPECT_TRUE(shown() == bodyView({.text = text, .markdown = false, .live = true, .expanded = false}).shown);
}

TEST_F(PlainBodyDocumentTest, aFinishedTextReplacesTheLiveOne)
{
    m_body.showLive(QStringLiteral("streaming"));
    m_body.showText(QStringLiteral("done"));
    EXPECT_EQ(shown(), QStringLiteral("done"));
    // A later live text does not take the finished one for its start.
    m_body.showLive(QStringLiteral("done and more"));
    EXPECT_TRUE(m_body.lastWasRebuild());
}

TEST_F(PlainBodyDocumentTest, everyBlockTakesTheLineHeight)
{
    QTextBlockFormat format;
    format.setLineHeight(160, QTextBlockFormat::ProportionalHeight);
    m_body.setBlockFormat(format);
    m_body.showLive(QStringLiteral("one\ntwo"));
    m_body.showLive(QStringLiteral("one\ntwo\nthree"));
    for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next())
        EXPECT_DOUBLE_EQ(block.blockFormat().lineHeight(), 160) << block.text().toStdString();
}

} // namespace
