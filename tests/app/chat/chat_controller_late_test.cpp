// Work that finishes after the world moved on: a store that fails after the user stopped and
// sent again, a kill that outlasts the controller. Late results act on nothing but their own
// turn, and facts about an agent are kept whatever became of the chat.

#include "app/chat/chat_controller_helpers.h"

#include "app/data_providers.h"
#include "data/app_database.h"
#include "data/connection.h"
#include "data/cooldown_repository.h"
#include "harness/async_helpers.h"
#include "support/spawn.h"

#include <QSemaphore>

#include <gtest/gtest.h>

namespace {

using namespace varnel;
using namespace chat_testing;
using testing_support::letQueuedCallsRun;
using testing_support::runTask;
using testing_support::spawnedTasksEnd;
using testing_support::spinUntil;

class ChatLateTest : public ChatFixture
{
protected:
    ~ChatLateTest() override { unblockDatabase(); }

    // Holds the database worker until unblockDatabase, so the stores issued meanwhile queue up.
    void blockDatabase()
    {
        auto gate = m_gate;
        m_blocked = true;
        spawn(scope().read(databaseProvider)->run([gate](Connection &) { gate->acquire(); }));
    }
    void unblockDatabase()
    {
        if (m_blocked)
            m_gate->release();
        m_blocked = false;
    }
    void createTrigger(const QString &sql)
    {
        runTask(scope().read(databaseProvider)->run([sql](Connection &connection) { connection.exec(sql); }));
    }

    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    bool m_blocked = false;
};

// Stop, then a new message, while a store of the first turn is still queued; that store then
// fails (until the second message is stored).
TEST_F(ChatLateTest, aStoreThatFailsAfterStopAndANewMessageLeavesTheNewTurnRunning)
{
    // The second message's text; the trigger refuses stores until a message with it exists.
    const auto notYet = [](const QString &second) {
        return QStringLiteral("NOT EXISTS (SELECT 1 FROM messages WHERE content = '%1')").arg(second);
    };
    struct Case {
        const char *name;
        // Where the database is held: at the send itself, or where the attempt stores its row.
        bool holdAtAttempt;
        QString second;
        QString trigger;
    };
    const QString first = QStringLiteral("the second message to a chat");
    const QString other = QStringLiteral("the second message to another chat");
    const Case cases[] = {
        {"the user's message", false, first,
            QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON messages WHEN NEW.role = 'user' AND "
                           "NEW.content <> '%1' AND %2 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                .arg(first, notYet(first))},
        {"the reply row", true, other,
            QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE UPDATE OF active_provider_id ON sessions WHEN %1 "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                .arg(notYet(other))},
    };
    bool holdAtAttempt = false;
    // The attempt reads the instructions right before it stores its row.
    m_projectInstructions = [this, &holdAtAttempt](QString) -> QCoro::Task<QString> {
        if (holdAtAttempt) {
            holdAtAttempt = false;
            blockDatabase();
        }
        co_return QString();
    };
    closeScope();
    openScope();
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        m_agents->runs.clear();
        const QString chatId = createChat();
        auto chat = open(chatId);
        createTrigger(each.trigger);
        if (each.holdAtAttempt)
            holdAtAttempt = true;
        else
            blockDatabase();
        spawn(chat->sendMessage(QStringLiteral("the first message")));
        ASSERT_TRUE(spinUntil([&] { return m_blocked; }));
        ASSERT_TRUE(letQueuedCallsRun());
        run(chat->stopStreaming());
        ASSERT_FALSE(chat->state().isStreaming);

        const QString second = each.second;
        spawn(chat->sendMessage(second));
        ASSERT_TRUE(letQueuedCallsRun());
        unblockDatabase();
        ASSERT_TRUE(spinUntil([&] { return !m_agents->runs.empty(); }))
            << "the late failure ended the new turn before its agent started";
        EXPECT_TRUE(m_agents->last()->prompt.endsWith(second)) << m_agents->last()->prompt.toStdString();
        EXPECT_TRUE(chat->state().isStreaming);
        m_agents->last()->text(QStringLiteral("answer"));
        m_agents->last()->done();
        waitIdle(*chat.get());
        EXPECT_EQ(chat->state().errorMessage, std::nullopt);
        EXPECT_EQ(storedMessages(chatId).last().content, QStringLiteral("answer"));
        createTrigger(QStringLiteral("DROP TRIGGER refuse"));
    }
}

TEST_F(ChatLateTest, anAttemptAbandonedWhileItsControllerGoesAwayPublishesNothingAfterwards)
{
    const QString chatId = createChat();
    auto chat = open(chatId);
    const auto run = sendAndWaitForRun(*chat.get(), QStringLiteral("hello"));
    ASSERT_TRUE(run);
    run->text(QStringLiteral("some text"));
    m_agents->cancelDelay = std::chrono::milliseconds(200);
    const std::shared_ptr<ChatController> old = chat.get();
    bool disposed = false;
    int publishedAfter = 0;
    QObject::connect(old.get(), &StateNotifier::stateChanged, [&] {
        if (disposed)
            ++publishedAfter;
    });
    // A sign-in error abandons the attempt, which waits for the kill.
    run->error(QStringLiteral("please log in"));
    ASSERT_TRUE(letQueuedCallsRun());
    disposed = true;
    scope().invalidate(chatControllerProvider, chatId);
    // Past the kill, and the abandoned attempt's end.
    ASSERT_TRUE(spawnedTasksEnd());
    EXPECT_EQ(publishedAfter, 0);
    // Thrown away all the same: no reply row stays behind.
    EXPECT_TRUE(spinUntil([&] { return storedMessages(chatId).size() == 1; }));
}

TEST_F(ChatLateTest, aLimitIsRecordedEvenWhenTheControllerGoesAwayDuringTheKill)
{
    const QString chatId = createChat();
    auto chat = open(chatId);
    const auto run = sendAndWaitForRun(*chat.get(), QStringLiteral("hello"));
    ASSERT_TRUE(run);
    m_agents->cancelDelay = std::chrono::milliseconds(200);
    run->limit(QStringLiteral("You have hit your usage limit."));
    ASSERT_TRUE(letQueuedCallsRun());
    scope().invalidate(chatControllerProvider, chatId);
    EXPECT_TRUE(spinUntil([&] { return m_board->marks.contains(QStringLiteral("limited alpha")); }))
        << m_board->marks.join(QLatin1Char('|')).toStdString();
    const auto cooldowns = scope().read(cooldownRepositoryProvider);
    EXPECT_TRUE(spinUntil([&] { return runTask(cooldowns->getAll()).contains(QStringLiteral("alpha")); }));
}

TEST_F(ChatLateTest, AnAttemptThrownAwayDuringAStopLeavesTheNextTurnAlone)
{
    const QString chatId = createChat();
    auto chat = open(chatId);
    const auto first = sendAndWaitForRun(*chat.get(), QStringLiteral("one"));
    ASSERT_TRUE(first);
    first->text(QStringLiteral("first"));
    first->done(QStringLiteral("s-1"));
    waitIdle(*chat.get());
    const auto resumed = sendAndWaitForRun(*chat.get(), QStringLiteral("two"));
    ASSERT_TRUE(resumed);
    // The failed resume is thrown away behind a slow kill; the stop's own kill is quick.
    m_agents->cancelDelay = std::chrono::milliseconds(500);
    resumed->error(QStringLiteral("No conversation found with session ID s-1"));
    ASSERT_TRUE(letQueuedCallsRun());
    m_agents->cancelDelay = std::chrono::milliseconds::zero();
    run(chat->stopStreaming());
    waitIdle(*chat.get());

    const auto next = sendAndWaitForRun(*chat.get(), QStringLiteral("three"));
    ASSERT_TRUE(next);
    // The thrown-away attempt's kill ends while the new turn runs.
    ASSERT_TRUE(spinUntil([&] { return m_agents->slowCancelsEnded == 1; }));
    EXPECT_TRUE(chat->state().isStreaming);
    next->text(QStringLiteral("third"));
    next->done();
    waitIdle(*chat.get());
    EXPECT_EQ(chat->state().errorMessage, std::nullopt);
    EXPECT_EQ(storedMessages(chatId).last().content, QStringLiteral("third"));
    EXPECT_EQ(m_agents->runs.size(), 3u) << "the stopped turn was not tried again";
}

} // namespace
