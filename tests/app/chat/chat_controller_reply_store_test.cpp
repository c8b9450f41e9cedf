// How a reply is kept: cut with a mark when it is too big to store, saved while it streams so a
// crash keeps what was read, and a failed write told to the user instead of lost in silence.

#include "app/chat/chat_controller_helpers.h"

#include "app/chat/reply_text.h"
#include "app/data_providers.h"
#include "data/app_database.h"
#include "data/connection.h"
#include "harness/async_helpers.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

using namespace varnel;
using namespace chat_testing;
using testing_support::letTimersRun;
using testing_support::runTask;
using testing_support::spawnedTasksEnd;
using testing_support::spinUntil;
using testing_support::TimerTicks;

class ChatReplyStoreTest : public ChatFixture
{
protected:
    // The stored content of the chat's newest row.
    QString storedReply(const QString &chatId)
    {
        const auto stored = storedMessages(chatId);
        return stored.isEmpty() ? QString() : stored.last().content;
    }

    // A new chat, opened, with a turn under way whose reply the test writes.
    struct Writing {
        QString chatId;
        Watch<ChatController> chat;
        std::shared_ptr<FakeRun> run;
    };
    Writing startWriting()
    {
        Writing writing {createChat(), {}, {}};
        writing.chat = open(writing.chatId);
        writing.run = sendAndWaitForRun(*writing.chat.get(), QStringLiteral("write a lot"));
        return writing;
    }
};

TEST_F(ChatReplyStoreTest, aReplyOverTheLimitIsShownAndStoredCutWithAMark)
{
    const QString mark = QStringLiteral("\n\n[Reply cut here: only its first 1000 characters could be kept.]");
    const QString pair = QStringLiteral("\U0001F600");
    struct Case {
        const char *name;
        QString reply;
        QString kept;
    };
    const Case cases[] = {
        {"within the limit", QString(1000, u'a'), QString(1000, u'a')},
        {"over it", QString(999, u'a') + QStringLiteral("bcd"), QString(999, u'a') + QStringLiteral("b") + mark},
        // The cut would fall between the two halves of a pair: the pair goes whole.
        {"a pair at the cut", QString(999, u'a') + pair + QStringLiteral("z"), QString(999, u'a') + mark},
    };
    m_replyLimit = 1000;
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        const auto [chatId, chat, run] = startWriting();
        ASSERT_TRUE(run);
        run->text(each.reply);
        run->done();
        waitIdle(*chat.get());
        EXPECT_EQ(chat->state().messages.last().content, each.kept);
        EXPECT_TRUE(spinUntil([&] { return storedReply(chatId) == each.kept; })) << storedReply(chatId).size();
        EXPECT_EQ(chat->state().errorMessage, std::nullopt);
    }
}

// A reply of several blocks settles as its first block, is stored from its blocks, and is shown
// whole again from what was stored.
TEST_F(ChatReplyStoreTest, aLongReplyIsShownWholeOnceItIsStored)
{
    const auto [chatId, chat, run] = startWriting();
    ASSERT_TRUE(run);
    const QString whole = QString(ReplyText::blockChars, u'a') + QStringLiteral("and the end");
    run->text(whole);
    run->done();
    waitIdle(*chat.get());
    EXPECT_TRUE(spinUntil([&] { return chat->state().messages.last().content == whole; }))
        << chat->state().messages.last().content.size();
    EXPECT_FALSE(chat->state().messages.last().isStreaming);
    EXPECT_EQ(storedReply(chatId), whole);
    EXPECT_EQ(chat->state().errorMessage, std::nullopt);
}

TEST_F(ChatReplyStoreTest, aReplyThatCannotBeWrittenStaysShownAndTheUserIsTold)
{
    struct Case {
        const char *name;
        std::chrono::milliseconds saveInterval;
        // Where the failure shows: while the reply still streams, or once it has settled.
        bool whileStreaming;
    };
    const Case cases[] = {
        {"the settled reply", std::chrono::hours(1), false},
        {"a save while it streams", std::chrono::milliseconds(50), true},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        m_replySaveInterval = each.saveInterval;
        const auto [chatId, chat, run] = startWriting();
        ASSERT_TRUE(run);
        // Smaller than the reply: SQLite refuses the write as too big.
        runTask(scope().read(databaseProvider)->run([](Connection &connection) {
            sqlite3_limit(connection.handle(), SQLITE_LIMIT_LENGTH, 2000);
        }));
        run->text(QString(5000, u'x'));
        const auto told = [&] {
            const auto &banner = chat->state().errorMessage;
            return banner && banner->contains(QStringLiteral("Could not save the reply: "));
        };
        if (each.whileStreaming) {
            ASSERT_TRUE(spinUntil(told));
            EXPECT_TRUE(chat->state().isStreaming);
            run->done();
        } else {
            run->error(QStringLiteral("the agent fell over"));
        }
        waitIdle(*chat.get());
        EXPECT_EQ(chat->state().messages.last().content, QString(5000, u'x'));
        ASSERT_TRUE(spinUntil(told)) << chat->state().errorMessage.value_or(QString()).toStdString();
        if (!each.whileStreaming) {
            // The agent's own error is still there too.
            EXPECT_TRUE(chat->state().errorMessage->startsWith(QStringLiteral("the agent fell over\n")))
                << chat->state().errorMessage->toStdString();
        }
        runTask(scope().read(databaseProvider)->run([](Connection &connection) {
            sqlite3_limit(connection.handle(), SQLITE_LIMIT_LENGTH, 1'000'000'000);
        }));
    }
}

TEST_F(ChatReplyStoreTest, aRunningReplyIsSavedAsInterruptedAsItGrowsAndWholeAtItsEnd)
{
    m_replySaveInterval = std::chrono::milliseconds(100);
    const auto [chatId, chat, run] = startWriting();
    ASSERT_TRUE(run);
    const QString interrupted = QStringLiteral("\n\n(Interrupted)");
    run->text(QStringLiteral("The first part"));
    EXPECT_TRUE(spinUntil([&] { return storedReply(chatId) == QStringLiteral("The first part") + interrupted; }))
        << storedReply(chatId).toStdString();
    run->text(QStringLiteral(", then more."));
    EXPECT_TRUE(spinUntil([&] {
        return storedReply(chatId) == QStringLiteral("The first part, then more.") + interrupted;
    })) << storedReply(chatId).toStdString();
    run->done();
    waitIdle(*chat.get());
    EXPECT_TRUE(spinUntil([&] { return storedReply(chatId) == QStringLiteral("The first part, then more."); }))
        << storedReply(chatId).toStdString();
    // Nothing saved late overwrites the settled reply: a tick of the live text's timer and a
    // save interval have passed since the end, and every store has landed.
    ASSERT_TRUE(letTimersRun(std::chrono::milliseconds(60 + 100 + 40)));
    ASSERT_TRUE(spawnedTasksEnd());
    EXPECT_EQ(storedReply(chatId), QStringLiteral("The first part, then more."));
}

// A fast reply's pieces held from one save to the next took fresh memory the whole time: each
// piece is let go once it is shown, and the save copies what arrived from the shown text.
TEST_F(ChatReplyStoreTest, aPieceIsLetGoOnceShownAndTheSaveStillHoldsIt)
{
    m_replySaveInterval = std::chrono::milliseconds(300);
    const auto [chatId, chat, run] = startWriting();
    ASSERT_TRUE(run);
    // A first piece, since the first one to arrive becomes the shown text itself.
    run->text(QStringLiteral("Start: "));
    ASSERT_TRUE(spinUntil([&] { return !chat->streamingText().isEmpty(); }));
    const QString piece(100'000, u'p');
    run->text(piece);
    const QString reply = QStringLiteral("Start: ") + piece;
    ASSERT_TRUE(spinUntil([&] { return chat->streamingText() == reply; }));
    EXPECT_TRUE(piece.isDetached()) << "the piece is still held after it was shown";
    EXPECT_TRUE(spinUntil([&] { return storedReply(chatId) == reply + QStringLiteral("\n\n(Interrupted)"); }));
    run->done();
    waitIdle(*chat.get());
    EXPECT_TRUE(spinUntil([&] { return storedReply(chatId) == reply; }));
}

TEST_F(ChatReplyStoreTest, aRunningReplyThatPassesTheLimitIsSavedCutOnceAndForAll)
{
    m_replyLimit = 1000;
    m_replySaveInterval = std::chrono::milliseconds(50);
    const auto [chatId, chat, run] = startWriting();
    ASSERT_TRUE(run);
    const QString interrupted = QStringLiteral("\n\n(Interrupted)");
    const QString cut = QString(600, u'a') + QString(400, u'b')
        + QStringLiteral("\n\n[Reply cut here: only its first 1000 characters could be kept.]");
    run->text(QString(600, u'a'));
    EXPECT_TRUE(spinUntil([&] { return storedReply(chatId) == QString(600, u'a') + interrupted; }));
    run->text(QString(600, u'b'));
    EXPECT_TRUE(spinUntil([&] { return storedReply(chatId) == cut + interrupted; })) << storedReply(chatId).size();
    // Past the limit the saved head stays as it is.
    TimerTicks flushes(std::chrono::milliseconds(60));
    run->text(QStringLiteral("more"));
    // The live text's timer, which saves as well, has ticked past the save interval, and every
    // store it started has landed.
    ASSERT_TRUE(flushes.waitForMore(3));
    ASSERT_TRUE(spawnedTasksEnd());
    EXPECT_EQ(storedReply(chatId), cut + interrupted);
    run->done();
    waitIdle(*chat.get());
    EXPECT_TRUE(spinUntil([&] { return storedReply(chatId) == cut; })) << storedReply(chatId).size();
}

TEST_F(ChatReplyStoreTest, aSaveThatFailedIsMadeGoodByTheNextOne)
{
    m_replySaveInterval = std::chrono::milliseconds(50);
    const auto [chatId, chat, run] = startWriting();
    ASSERT_TRUE(run);
    const auto setLengthLimit = [&](int bytes) {
        runTask(scope().read(databaseProvider)->run([bytes](Connection &connection) {
            sqlite3_limit(connection.handle(), SQLITE_LIMIT_LENGTH, bytes);
        }));
    };
    setLengthLimit(2000);
    run->text(QString(5000, u'x'));
    ASSERT_TRUE(spinUntil([&] {
        const auto &banner = chat->state().errorMessage;
        return banner && banner->contains(QStringLiteral("Could not save the reply: "));
    }));
    setLengthLimit(1'000'000'000);
    // What the failed save held is not lost: the next save writes the row whole.
    run->text(QStringLiteral(" and the rest"));
    EXPECT_TRUE(spinUntil([&] {
        return storedReply(chatId) == QString(5000, u'x') + QStringLiteral(" and the rest\n\n(Interrupted)");
    })) << storedReply(chatId).size();
    run->text(QStringLiteral("."));
    EXPECT_TRUE(spinUntil([&] {
        return storedReply(chatId) == QString(5000, u'x') + QStringLiteral(" and the rest.\n\n(Interrupted)");
    })) << storedReply(chatId).size();
    run->done();
    waitIdle(*chat.get());
    EXPECT_TRUE(
        spinUntil([&] { return storedReply(chatId) == QString(5000, u'x') + QStringLiteral(" and the rest."); }));
}

} // namespace
