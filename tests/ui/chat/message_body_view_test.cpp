// One message body as its view drives it: the live reply grows by appends at the end of the
// document, a finished reply is rendered, a huge one is cut behind its button.

#include "ui/chat/message_body_view.h"

#include "harness/async_helpers.h"
#include "harness/qt_printers.h"
#include "ui/chat/message_body_rules.h"

#include <QSignalSpy>
#include <QTextDocument>
#include <QTextFrame>

#include <gtest/gtest.h>

namespace {

using namespace varnel;
using namespace Qt::StringLiterals;

// Each render of the body starts by clearing what the document held.
class CountedDocument : public QTextDocument
{
public:
    int clears = 0;
    void clear() override
    {
        ++clears;
        QTextDocument::clear();
    }
};

class MessageBodyViewTest : public testing::Test
{
protected:
    MessageBodyViewTest()
    {
        m_view.setTextColor(Qt::black);
        m_view.setAccentColor(Qt::blue);
        m_view.setDocument(&m_document);
        QObject::connect(&m_document, &QTextDocument::contentsChange,
            [this](int from, int removed, int added) { m_changes.append({from, removed, added}); });
        m_document.setTextWidth(600);
    }

    struct Change {
        int from;
        int removed;
        int added;
    };

    CountedDocument m_document;
    MessageBodyView m_view;
    QList<Change> m_changes;
};

TEST_F(MessageBodyViewTest, aLiveReplyGrowsByAppendsAtTheEnd)
{
    m_view.setLive(true);
    m_view.setMarkdown(true);
    QString text;
    for (int i = 0; i < 200; ++i) {
        text += u"**line** %1\n"_s.arg(i);
        const int before = m_document.characterCount();
        m_changes.clear();
        m_view.setText(text);
        ASSERT_FALSE(m_changes.isEmpty());
        for (const Change &change : m_changes) {
            EXPECT_GE(change.from, before - 1) << "flush " << i << " touched text laid out before";
            EXPECT_EQ(change.removed, 0);
        }
    }
    // Live text is never parsed: the markdown shows as written.
    EXPECT_EQ(m_document.toPlainText(), text);
    EXPECT_FALSE(m_view.markdownShown());
    EXPECT_TRUE(m_view.expandLabel().isEmpty());
}

// A text that no longer continues the live one (a long reply settling sends its first block, a new
// attempt starts from nothing) is laid out from the next turn of the event loop: a row that stops
// being live in the same turn lays its finished text out, and nothing before it.
TEST_F(MessageBodyViewTest, aLiveTextThatNoLongerContinuesIsLaidOutOnceTheTurnIsOver)
{
    QString reply;
    while (reply.size() < 300'000)
        reply += u"A line of the live reply, number %1.\n"_s.arg(reply.size());
    m_view.setLive(true);
    m_view.setText(reply);
    ASSERT_TRUE(testing_support::spinUntil([this] { return !m_view.filling(); }));

    // The settle: the first block, then at once the finished row.
    const int before = m_document.clears;
    m_view.setText(reply.left(1 << 18));
    EXPECT_EQ(m_document.clears, before) << "the first block was laid out as the live text";
    m_view.setLive(false);
    ASSERT_TRUE(testing_support::letQueuedCallsRun());
    ASSERT_TRUE(testing_support::spinUntil([this] { return !m_view.filling(); }));
    EXPECT_EQ(m_document.clears, before + 1);
    EXPECT_TRUE(m_document.toPlainText().startsWith(reply.left(100))) << "the finished reply shows from its start";

    // A new attempt, still live: its text shows once the turn is over.
    m_view.setLive(true);
    ASSERT_TRUE(testing_support::letQueuedCallsRun());
    const QString again = u"A new attempt starts the reply again."_s;
    m_view.setText(again);
    ASSERT_TRUE(testing_support::letQueuedCallsRun());
    EXPECT_EQ(m_document.toPlainText(), again);
}

TEST_F(MessageBodyViewTest, theFinishedReplyIsRenderedAsMarkdown)
{
    m_view.setLive(true);
    m_view.setMarkdown(true);
    m_view.setText(u"Some **bold** words\n\n```\ncode\n```"_s);
    m_view.setLive(false);
    EXPECT_TRUE(m_view.markdownShown());
    EXPECT_EQ(m_document.rootFrame()->childFrames().size(), 1);
    EXPECT_FALSE(m_document.toPlainText().contains(u"**"_s));
    const QVariantList decorations = m_view.decorations();
    ASSERT_EQ(decorations.size(), 1);
    const QVariantMap code = decorations.first().toMap();
    EXPECT_EQ(code.value(u"kind"_s), u"code"_s);
    EXPECT_GT(code.value(u"height"_s).toDouble(), 0);
}

TEST_F(MessageBodyViewTest, aHugeReplyIsCutUntilExpanded)
{
    QSignalSpy shown(&m_view, &MessageBodyView::shownChanged);
    m_view.setMarkdown(true);
    const QString text = QString(60'001, u'x');
    m_view.setText(text);
    EXPECT_EQ(m_view.expandLabel(), u"Show the full message (60k characters)"_s);
    ASSERT_TRUE(testing_support::spinUntil([&] { return !m_view.filling(); }));
    EXPECT_EQ(m_document.characterCount() - 1, bodyCollapseLimit);
    EXPECT_FALSE(m_view.markdownShown());
    m_view.setExpanded(true);
    EXPECT_TRUE(m_view.expandLabel().isEmpty());
    // The start at once, the rest over the next turns of the event loop.
    EXPECT_TRUE(m_view.filling());
    EXPECT_TRUE(text.startsWith(m_document.toPlainText()));
    ASSERT_TRUE(testing_support::spinUntil([&] { return !m_view.filling(); }));
    EXPECT_TRUE(m_document.toPlainText() == text);
    EXPECT_GE(shown.count(), 2);
}

TEST_F(MessageBodyViewTest, aUserMessageStaysPlainText)
{
    m_view.setMarkdown(false);
    m_view.setText(u"# not a heading\n\n| a | b |\n|---|---|\n| 1 | 2 |"_s);
    EXPECT_EQ(m_document.toPlainText(), u"# not a heading\n\n| a | b |\n|---|---|\n| 1 | 2 |"_s);
    EXPECT_TRUE(m_document.rootFrame()->childFrames().isEmpty());
}

TEST_F(MessageBodyViewTest, aThemeChangeRendersOnceForAllItsColours)
{
    m_view.setMarkdown(true);
    m_view.setText(u"[link](https://example.com)"_s);
    m_document.clears = 0;
    m_view.setTextColor(Qt::white);
    m_view.setAccentColor(Qt::red);
    m_view.setMutedColor(Qt::gray);
    EXPECT_EQ(m_document.clears, 0);
    ASSERT_TRUE(testing_support::letQueuedCallsRun());
    EXPECT_EQ(m_document.clears, 1);
}

TEST(MessageBodyLinks, aLinkIsCopiedWithAToastAndOneWithoutATargetDoesNothing)
{
    EXPECT_EQ(MessageBodyView::linkCopiedText(u"https://example.com/a"_s), u"Link copied: https://example.com/a"_s);
    EXPECT_EQ(MessageBodyView::linkCopiedText(QString()), QString());
}

} // namespace
