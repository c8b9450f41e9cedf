// The plain document of a message body: a live reply grows by appends, keeps only its tail past
// the limit, and starts over when a new text replaces the old one.

#include "ui/views/plain_body_document.h"

#include "support/qt_printers.h"
#include "ui/views/message_body_rules.h"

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
    for (int i = 0; text.size() < 70'000; ++i) {
        text += QStringLiteral("line %1 of a long reply\n").arg(i);
        m_body.showLive(text);
    }
    EXPECT_FALSE(m_body.lastWasRebuild());
    const QString expected = bodyView({.text = text, .markdown = false, .live = true, .expanded = false}).shown;
    EXPECT_EQ(shown(), expected);
    EXPECT_TRUE(shown().startsWith(QStringLiteral("\u2026")));
    EXPECT_EQ(shown().size(), 1 + bodyCollapseLimit);

    // The same text built at once reads the same.
    QTextDocument fresh;
    PlainBodyDocument once(&fresh);
    once.showLive(text);
    EXPECT_TRUE(once.lastWasRebuild());
    EXPECT_EQ(fresh.toPlainText(), shown());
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
    // A pair at the very front of a text at the limit; one more unit pushes its first half out.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    QString text = emoji + QString(bodyCollapseLimit - 2, u'a');
    m_body.showLive(text);
    EXPECT_EQ(shown(), text);
    text += u'b';
    m_body.showLive(text);
    EXPECT_FALSE(m_body.lastWasRebuild());
    EXPECT_EQ(shown(), QStringLiteral("\u2026") + QString(bodyCollapseLimit - 2, u'a') + u'b');
    EXPECT_EQ(shown(), bodyView({.text = text, .markdown = false, .live = true, .expanded = false}).shown);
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
