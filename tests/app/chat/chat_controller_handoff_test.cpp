// What an agent that cannot resume is given: the handoff prompt gathered from the chat's summary,
// messages, requests, repository and title, or the plain request when gathering fails.

#include "app/chat/chat_controller_helpers.h"

#include "app/data_providers.h"
#include "data/connection.h"
#include "data/project_repository.h"
#include "data/transcript_repository.h"
#include "harness/async_helpers.h"

#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

using namespace varnel;
using namespace chat_testing;
using testing_support::runTask;

class ChatHandoffGatheringTest : public ChatFixture
{
protected:
    // A stored exchange of the chat; answers the reply's id.
    QString exchange(const QString &chatId, const QString &request, const QString &reply,
        const QString &agentId = QStringLiteral("alpha"))
    {
        // The user row carries no agent id; only the reply row records which agent answered, and
        // the prompt uses that for the speaker heading.
        runTask(transcript()->insertMessage({.content = request,
            .id = QUuid::createUuid().toString(QUuid::WithoutBraces),
            .role = MessageRole::user,
            .sessionId = chatId}));
        // The reply id is made here, not by the repository, so that the caller can pass it to
        // saveSummary as the row the summary covers.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        runTask(transcript()->insertMessage(
            {.content = reply, .id = id, .role = MessageRole::assistant, .sessionId = chatId, .providerId = agentId}));
        return id;
    }

    // The prompt Beta gets for the next message of the chat.
    QString promptFor(const QString &chatId, const QString &text)
    {
        // Switching to Beta, which has never answered in this chat, makes the next turn the case
        // this file tests: Beta receives the gathered prompt.
        auto chat = open(chatId);
        run(chat->selectProvider(QStringLiteral("beta")));
        const auto attempt = sendAndWaitForRun(*chat.get(), text);
        // This is EXPECT, not ASSERT, because gtest's fatal assertions cannot be used in a
        // function that returns a value. A missing run returns an empty prompt, and the caller's
        // checks then fail.
        EXPECT_TRUE(attempt);
        if (!attempt)
            return {};
        // The turn is ended and left idle before the prompt is returned, so the watch is not
        // dropped while a run is still open.
        attempt->done();
        waitIdle(*chat.get());
        return attempt->prompt;
    }
};

TEST_F(ChatHandoffGatheringTest, afterACompactionOnlyTheSummaryAndLaterMessagesAreGiven)
{
    const QString chatId = createChat();
    exchange(chatId, QStringLiteral("old request"), QStringLiteral("old reply"));
    const QString summaryRow = exchange(chatId, QStringLiteral("/compact"), QStringLiteral("We built the parser."));
    // The summary is tied to the "/compact" reply. The exchange before it is then left out of the
    // prompt, and it is not listed under earlier requests either.
    runTask(transcript()->saveSummary(chatId, QStringLiteral("We built the parser."), summaryRow));
    exchange(chatId, QStringLiteral("add the tests"), QStringLiteral("tests added"));

    const QString prompt = promptFor(chatId, QStringLiteral("and the docs"));
    const auto summary
        = prompt.indexOf(QStringLiteral("## Summary of the conversation before this point\nWe built the parser.\n"));
    const auto recent
        = prompt.indexOf(QStringLiteral("## Recent conversation (oldest first)\n\n### User\nadd the tests\n"));
    EXPECT_GE(summary, 0) << prompt.toStdString();
    // The order counts: the summary comes first, then the messages after it, and the current
    // request last.
    EXPECT_GT(recent, summary);
    EXPECT_FALSE(prompt.contains(QStringLiteral("old reply")));
    EXPECT_FALSE(prompt.contains(QStringLiteral("## Earlier requests")));
    EXPECT_TRUE(prompt.endsWith(QStringLiteral("## Current request\nand the docs\n")));
}

// The untracked 4000-line file gives the repository section real content to fit into the same
// budget.
TEST_F(ChatHandoffGatheringTest, aLongChatKeepsItsLatestMessagesWithinTheBudget)
{
    initGitRepo();
    QFile big(m_projectFolder + QStringLiteral("/big.txt"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    for (int i = 0; i < 4000; ++i)
        big.write(QByteArray("line ") + QByteArray::number(i) + '\n');
    big.close();
    const QString chatId = createChat();
    for (int i = 1; i <= 25; ++i)
        exchange(chatId, QStringLiteral("request %1 ").arg(i) + QString(3000, u'q'),
            QStringLiteral("reply %1 ").arg(i) + QString(3000, u'r'));

    // Each stored message is about 3,010 characters, so 50 of them come to roughly 150,000, far
    // above the 24,000 limit checked next.
    const QString prompt = promptFor(chatId, QStringLiteral("the next step"));
    EXPECT_LE(prompt.size(), 24000);
    // The older requests go first, then the oldest of the recent messages; the newest stays.
    EXPECT_FALSE(prompt.contains(QStringLiteral("## Earlier requests")));
    EXPECT_FALSE(prompt.contains(QStringLiteral("### User\nrequest 16 ")));
    EXPECT_TRUE(prompt.contains(QStringLiteral("### Alpha\nreply 25 ")));
    EXPECT_TRUE(prompt.contains(QStringLiteral("## Repository state\ngit status:\n")));
    EXPECT_TRUE(prompt.endsWith(QStringLiteral("## Current request\nthe next step\n")));
}

// Each request is cut down to its first non-blank line, trimmed: "\n  request 1  \nmore detail"
// becomes "- request 1". With eight exchanges, requests 1 to 3 are the ones listed.
TEST_F(ChatHandoffGatheringTest, earlierRequestsAreListedOnOneLineEach)
{
    const QString chatId = createChat();
    for (int i = 1; i <= 8; ++i)
        exchange(chatId, QStringLiteral("\n  request %1  \nmore detail").arg(i), QStringLiteral("reply %1").arg(i));
    const QString prompt = promptFor(chatId, QStringLiteral("next"));
    // 30 messages before the turn: the last 10 are the recent ones, the users before them earlier.
    EXPECT_TRUE(prompt.contains(QStringLiteral(
        "## Earlier requests in this chat (oldest first)\n- request 1\n- request 2\n- request 3\n\n## Recent")))
        << prompt.toStdString();
}

// "gone" is not among the configured agents, so there is no display name. The heading uses the
// stored id, where Alpha's replies appear under "### Alpha".
TEST_F(ChatHandoffGatheringTest, aRemovedEarlierAgentIsNamedByItsStoredId)
{
    const QString chatId = createChat();
    exchange(chatId, QStringLiteral("hello"), QStringLiteral("hi from a removed agent"), QStringLiteral("gone"));
    const QString prompt = promptFor(chatId, QStringLiteral("again"));
    EXPECT_TRUE(prompt.startsWith(QStringLiteral(
        "You are continuing work started by another AI agent. Review the repo state, then continue.\n")));
    EXPECT_TRUE(prompt.contains(QStringLiteral("### gone\nhi from a removed agent\n")));
}

// Renaming the summaries table makes the gathering fail, and the agent then gets only the text
// typed, with no preamble or sections.
TEST_F(ChatHandoffGatheringTest, anyFailureWhileGatheringSendsThePlainRequest)
{
    const QString chatId = createChat();
    exchange(chatId, QStringLiteral("hello"), QStringLiteral("hi"));
    runTask(scope().read(databaseProvider)->run([](Connection &connection) {
        connection.exec(QStringLiteral("ALTER TABLE rolling_summaries RENAME TO summaries_away"));
    }));
    EXPECT_EQ(promptFor(chatId, QStringLiteral("plain please")), QStringLiteral("plain please"));
}

} // namespace
