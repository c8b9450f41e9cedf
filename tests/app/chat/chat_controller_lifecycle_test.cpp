// Opening a chat, paging back, the live text of a streaming reply, and the controller's life.

#include "app/agent_settings_controller.h"
#include "app/chat/chat_controller_helpers.h"
#include "app/state_test_helpers.h"
#include "data/agent_settings.h"
#include "runtime/builtin_providers.h"

#include "app/chat/chat_state.h"
#include "app/chat/streaming_sessions.h"
#include "app/data_providers.h"
#include "data/connection.h"
#include "data/project_repository.h"
#include "data/transcript_repository.h"
#include "harness/async_helpers.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace varnel;
using namespace chat_testing;
using testing_support::letQueuedCallsRun;
using testing_support::runTask;
using testing_support::spinUntil;
using testing_support::TimerTicks;

class ChatLifecycleTest : public ChatFixture
{
protected:
    // Odd numbers are user rows and even numbers are Alpha's replies. Ids are m1 to mN and
    // contents are "message N", which the paging checks rebuild.
    void addMessages(const QString &chatId, int count)
    {
        for (int i = 1; i <= count; ++i) {
            runTask(transcript()->insertMessage({.content = QStringLiteral("message %1").arg(i),
                .id = QStringLiteral("m%1").arg(i),
                .role = i % 2 ? MessageRole::user : MessageRole::assistant,
                .sessionId = chatId,
                .providerId = i % 2 ? std::nullopt : std::optional<QString>(QStringLiteral("alpha"))}));
        }
    }
};

// The expected view after one load: how many messages are shown and whether older ones remain.
struct Page {
    int shown;
    bool hasMoreOlder;
};

struct PagingCase {
    int stored;
    // After the first load, then after each loadOlder.
    QList<Page> pages;
};

class ChatPagingTest
    : public ChatLifecycleTest
    , public testing::WithParamInterface<PagingCase>
{ };

// A full page of 50 reports more older messages even when none remain. So 50 stored gives {50,
// true} and then {50, false}, while 49 gives {49, false} at once.
TEST_P(ChatPagingTest, pagesBackFiftyAtATimeUntilTheFirstMessage)
{
    const auto &param = GetParam();
    const QString chatId = createChat();
    addMessages(chatId, param.stored);
    auto chat = open(chatId);

    for (int page = 0; page < param.pages.size(); ++page) {
        if (page > 0)
            run(chat->loadOlder());
        const auto &state = chat->state();
        ASSERT_EQ(state.messages.size(), param.pages[page].shown) << "page " << page;
        EXPECT_EQ(state.hasMoreOlder, param.pages[page].hasMoreOlder) << "page " << page;
        EXPECT_FALSE(state.isLoadingOlder);
        // The view holds the newest messages, oldest first. With 120 stored and 50 shown, index 0
        // must be "message 71".
        for (int i = 0; i < state.messages.size(); ++i)
            EXPECT_EQ(state.messages[i].content,
                QStringLiteral("message %1").arg(param.stored - state.messages.size() + i + 1));
    }
}

// With 120 stored the pages are 50, 100 and 120. The fourth entry shows that a loadOlder after the
// first message changes nothing.
INSTANTIATE_TEST_SUITE_P(Pages, ChatPagingTest,
    testing::Values(PagingCase {0, {{0, false}}}, PagingCase {49, {{49, false}}},
        PagingCase {50, {{50, true}, {50, false}}},
        PagingCase {120, {{50, true}, {100, true}, {120, false}, {120, false}}}));

// The loadOlder call while the first load is running is ignored, so the count stays at one page of
// 50 instead of 100.
TEST_F(ChatLifecycleTest, loadOlderDoesNothingWhileTheFirstLoadRuns)
{
    const QString chatId = createChat();
    addMessages(chatId, 60);
    auto chat = scope().watch(chatControllerProvider, chatId);
    ASSERT_TRUE(chat->state().isLoading);
    run(chat->loadOlder());
    ASSERT_TRUE(spinUntil([&] { return !chat->state().isLoading; }));
    EXPECT_EQ(chat->state().messages.size(), 50);
}

// The stored fields are written before the chat opens; the shown fields are what the controller is
// expected to present.
struct AgentCase {
    const char *name;
    std::optional<QString> storedActive;
    std::optional<QString> storedPinned;
    QString shownId;
    std::optional<QString> shownPinned;
};

class ChatAgentOnOpenTest
    : public ChatLifecycleTest
    , public testing::WithParamInterface<AgentCase>
{ };

TEST_P(ChatAgentOnOpenTest, showsTheAgentsThatStillExist)
{
    const auto &param = GetParam();
    // The first agent is disabled, so the default is the first enabled one.
    auto first = agentConfig(QStringLiteral("alpha"), QStringLiteral("Alpha"), 1);
    // Alpha is disabled, yet pinWinsOverActive still shows it, so a pin to an agent that exists is
    // kept even when that agent is disabled.
    first.enabled = false;
    setConfigs({first, agentConfig(QStringLiteral("beta"), QStringLiteral("Beta"), 2),
        agentConfig(QStringLiteral("gamma"), QStringLiteral("Gamma"), 3)});
    const QString chatId = createChat();
    runTask(projects()->setActiveProvider(chatId, param.storedActive));
    runTask(projects()->setPinnedProvider(chatId, param.storedPinned));

    auto chat = open(chatId);
    EXPECT_EQ(chat->state().activeProviderId, param.shownId);
    EXPECT_EQ(chat->state().pinnedProviderId, param.shownPinned);
    EXPECT_FALSE(chat->state().errorMessage.has_value());
}

// "gone" is in no config, so a stored active agent falls back to Beta, the first enabled one, and
// a pin to it is dropped to nullopt.
INSTANTIATE_TEST_SUITE_P(Agents, ChatAgentOnOpenTest,
    testing::Values(AgentCase {"removedActiveGivesTheFirstEnabled", QStringLiteral("gone"), std::nullopt,
                        QStringLiteral("beta"), std::nullopt},
        AgentCase {"storedActive", QStringLiteral("gamma"), std::nullopt, QStringLiteral("gamma"), std::nullopt},
        AgentCase {"removedPinIsDropped", QStringLiteral("gamma"), QStringLiteral("gone"), QStringLiteral("gamma"),
            std::nullopt},
        AgentCase {"pinWinsOverActive", QStringLiteral("gamma"), QStringLiteral("alpha"), QStringLiteral("alpha"),
            QStringLiteral("alpha")}),
    [](const auto &info) { return std::string(info.param.name); });

// With no agent enabled, Alpha is chosen; it is first in the list and has the lowest priority
// number.
TEST_F(ChatLifecycleTest, everyAgentDisabledGivesTheFirstOne)
{
    auto first = agentConfig(QStringLiteral("alpha"), QStringLiteral("Alpha"), 1);
    first.enabled = false;
    auto second = agentConfig(QStringLiteral("beta"), QStringLiteral("Beta"), 2);
    second.enabled = false;
    setConfigs({first, second});
    auto chat = open(createChat());
    EXPECT_EQ(chat->state().activeProviderId, QStringLiteral("alpha"));
    EXPECT_EQ(chat->state().activeProviderName, QStringLiteral("Alpha"));
}

// The "(Interrupted)" label exists only in the shown state; the stored content stays empty.
TEST_F(ChatLifecycleTest, anEmptyStoredReplyShowsAsInterruptedWithoutChangingTheRow)
{
    const QString chatId = createChat();
    runTask(transcript()->insertMessage({.content = QStringLiteral("hello"),
        .id = QStringLiteral("u1"),
        .role = MessageRole::user,
        .sessionId = chatId}));
    runTask(transcript()->insertMessage({.content = QString(),
        .id = QStringLiteral("a1"),
        .role = MessageRole::assistant,
        .sessionId = chatId,
        .providerId = QStringLiteral("alpha")}));
    auto chat = open(chatId);
    ASSERT_EQ(chat->state().messages.size(), 2);
    EXPECT_EQ(chat->state().messages[1].content, QStringLiteral("(Interrupted)"));
    EXPECT_EQ(storedMessages(chatId)[1].content, QString());
}

// The banner is set, there is no working folder, and sendMessage returns without starting any run.
TEST_F(ChatLifecycleTest, aMissingChatOpensWithTheBannerAndIgnoresMessages)
{
    auto chat = open(QStringLiteral("no-such-chat"));
    EXPECT_EQ(chat->state().errorMessage, QStringLiteral("This chat no longer exists."));
    EXPECT_FALSE(chat->state().workingDir.has_value());
    run(chat->sendMessage(QStringLiteral("hello")));
    EXPECT_FALSE(chat->state().isStreaming);
    EXPECT_TRUE(m_agents->runs.empty());
}

// Renaming the messages table makes the load fail; the error keeps the "Could not load chat: "
// prefix followed by the cause.
TEST_F(ChatLifecycleTest, aFailedLoadShowsItsErrorAndStopsLoading)
{
    const QString chatId = createChat();
    runTask(scope().read(databaseProvider)->run([](Connection &connection) {
        connection.exec(QStringLiteral("ALTER TABLE messages RENAME TO messages_away"));
    }));
    auto chat = open(chatId);
    ASSERT_TRUE(chat->state().errorMessage.has_value());
    EXPECT_TRUE(chat->state().errorMessage->startsWith(QStringLiteral("Could not load chat: ")))
        << chat->state().errorMessage->toStdString();
}

// Writing one character every 3 ms for 600 ms gives up to about 200 chunks. At one publish about
// every 60 ms that is about 10 publishes, and the bounds of 4 to 13 allow for timer slack. Fewer
// than chunks / 4 shows that the publishes were grouped.
TEST_F(ChatLifecycleTest, theLiveTextIsPublishedAboutEverySixtyMillisecondsAndOnlyWhenItChanged)
{
    auto chat = open(createChat());
    int published = 0;
    QObject::connect(chat.get().get(), &ChatController::streamingTextChanged, [&] { ++published; });
    const auto run = sendAndWaitForRun(*chat.get(), QStringLiteral("write a lot"));
    ASSERT_TRUE(run);

    // The agent writes a character every 3 ms for 600 ms.
    QElapsedTimer clock;
    clock.start();
    int chunks = 0;
    QTimer writer;
    writer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&writer, &QTimer::timeout, [&] {
        if (clock.elapsed() >= 600) {
            writer.stop();
            return;
        }
        run->text(QStringLiteral("x"));
        ++chunks;
    });
    writer.start(3);
    ASSERT_TRUE(spinUntil([&] { return !writer.isActive(); }));
    // The last characters are shown at the next publish.
    ASSERT_TRUE(spinUntil([&] { return chat->streamingText().size() == chunks; }));
    const int whileWriting = published;
    EXPECT_GE(whileWriting, 4);
    EXPECT_LE(whileWriting, 13);
    EXPECT_LT(whileWriting, chunks / 4);
    EXPECT_EQ(chat->streamingText(), QString(chunks, QLatin1Char('x')));

    // Quiet agent: nothing new to show, nothing published, however often the timer ticks.
    TimerTicks ticks(std::chrono::milliseconds(60));
    ASSERT_TRUE(ticks.waitForMore(5));
    EXPECT_EQ(published, whileWriting);
    run->done();
    waitIdle(*chat.get());
}

// A long reply must cost what arrives: were the shown text shared with the buffer the next pieces
// go into, every publish would copy the whole reply so far, and a reply of many megabytes would
// take minutes. Shared or copied text moves at every publish; text that grows in place moves only
// when its room runs out, which happens ever more rarely as it grows.
TEST_F(ChatLifecycleTest, eachPublishSharesTheReplyWithTheViewInsteadOfCopyingIt)
{
    auto chat = open(createChat());
    const auto run = sendAndWaitForRun(*chat.get(), QStringLiteral("write a lot"));
    ASSERT_TRUE(run);
    int published = 0;
    QObject::connect(chat.get().get(), &ChatController::streamingTextChanged, [&] { ++published; });

    // Some blocks' worth, so that most of the reply is behind the block that grows.
    const QString piece(40'000, QLatin1Char('y'));
    constexpr int rounds = 40;
    std::vector<const QChar *> where;
    int moves = 0;
    for (int i = 0; i < rounds; ++i) {
        const int before = published;
        run->text(piece);
        ASSERT_TRUE(spinUntil([&] { return published > before; }));
        // What the view was given before is still where it was: a publish copied none of it.
        const QList<QString> &blocks = chat->streamingReply().blocks();
        // The last recorded block is skipped because it is the one still growing and may move when
        // its room runs out. Only full blocks must keep their address.
        for (size_t b = 0; b + 1 < where.size() && b < size_t(blocks.size()); ++b) {
            if (blocks.at(qsizetype(b)).constData() != where[b])
                ++moves;
        }
        where.clear();
        for (const QString &block : blocks)
            where.push_back(block.constData());
    }
    // More than three blocks at the end shows the reply really was split, so the address check
    // above compared something.
    EXPECT_GT(where.size(), 3u);
    EXPECT_EQ(chat->streamingReply().size(), qsizetype(rounds) * piece.size());
    EXPECT_EQ(chat->streamingText(), QString(qsizetype(rounds) * piece.size(), QLatin1Char('y')));
    EXPECT_EQ(moves, 0) << "full blocks of the live text were copied at " << moves << " publishes";
    run->done();
    waitIdle(*chat.get());
}

TEST_F(ChatLifecycleTest, closingTheApplicationDuringARunCancelsItAndTheRowReadsInterruptedNextTime)
{
    const QString chatId = createChat();
    {
        auto chat = open(chatId);
        const auto run = sendAndWaitForRun(*chat.get(), QStringLiteral("long job"));
        ASSERT_TRUE(run);
        run->text(QStringLiteral("partial"));
        ASSERT_TRUE(spinUntil([&] { return chat->streamingText() == QStringLiteral("partial"); }));
        // Closing the scope while the run is streaming must cancel the run. The reopened scope
        // then reads the same database file.
        closeScope();
        EXPECT_TRUE(run->cancelled);
    }
    openScope();
    auto chat = open(chatId);
    ASSERT_EQ(chat->state().messages.size(), 2);
    // The text is saved on the way out only while the database is still open; either way the reply
    // reads as cut off.
    EXPECT_TRUE(chat->state().messages[1].content.endsWith(QStringLiteral("(Interrupted)")))
        << chat->state().messages[1].content.toStdString();
    EXPECT_FALSE(chat->state().isStreaming);
}

TEST_F(ChatLifecycleTest, aRunningTurnKeepsItsControllerAfterTheViewWentAway)
{
    const QString chatId = createChat();
    auto chat = open(chatId);
    const auto run = sendAndWaitForRun(*chat.get(), QStringLiteral("work on it"));
    ASSERT_TRUE(run);
    std::weak_ptr<ChatController> controller = chat.get();
    // Dropping the only watch leaves the running turn as the only reason for the controller to
    // stay.
    chat.release();
    // A container nobody watches would go at the next turn of the event loop.
    ASSERT_TRUE(letQueuedCallsRun());
    ASSERT_TRUE(scope().exists(chatControllerProvider, chatId));
    // A running chat is registered in the streaming sessions; this is what the last checks expect
    // to see cleared once the turn ends.
    EXPECT_TRUE(scope().read(streamingSessionsProvider)->contains(chatId));

    run->text(QStringLiteral("all done"));
    run->done(QStringLiteral("s-1"));
    // Once the turn ends, the controller is removed and freed, and the reply is stored.
    EXPECT_TRUE(spinUntil([&] { return !scope().exists(chatControllerProvider, chatId); }))
        << "the controller outlived its turn";
    EXPECT_TRUE(spinUntil([&] { return controller.expired(); }));
    EXPECT_FALSE(scope().read(streamingSessionsProvider)->contains(chatId));
    EXPECT_EQ(storedMessages(chatId).last().content, QStringLiteral("all done"));
}

// With no turn running, dropping the last watch is enough to remove the controller.
TEST_F(ChatLifecycleTest, anIdleControllerGoesWithItsLastView)
{
    const QString chatId = createChat();
    auto chat = open(chatId);
    chat.release();
    EXPECT_TRUE(spinUntil([&] { return !scope().exists(chatControllerProvider, chatId); }));
}

// A clear flag wins over a value given in the same call. Fields that a copyWith call does not
// mention keep their old values.
TEST(ChatStateTest, clearFlagsWinOverGivenValues)
{
    ChatState state;
    state.pinnedProviderId = QStringLiteral("alpha");
    state.streamingMessageId = QStringLiteral("row");
    state.errorMessage = QStringLiteral("boom");
    state.waitingUntil = 10;
    state.waitingForName = QStringLiteral("Alpha");
    const auto cleared = state.copyWith({.pinnedProviderId = QStringLiteral("beta"),
        .streamingMessageId = QStringLiteral("other"),
        .errorMessage = QStringLiteral("again"),
        .waitingUntil = 20,
        .waitingForName = QStringLiteral("Beta"),
        .clearPinned = true,
        .clearStreamingMessageId = true,
        .clearError = true,
        .clearWaiting = true});
    EXPECT_FALSE(cleared.pinnedProviderId || cleared.streamingMessageId || cleared.errorMessage || cleared.waitingUntil
        || cleared.waitingForName);
    const auto kept = state.copyWith({.isStreaming = true});
    EXPECT_EQ(kept.pinnedProviderId, state.pinnedProviderId);
    EXPECT_EQ(kept.waitingUntil, state.waitingUntil);
    EXPECT_TRUE(kept.isStreaming);
}

} // namespace

namespace {

// Only the database is overridden, so the application's own chat controller wiring is used. Even a
// missing chat shows some active agent id.
TEST(ChatControllerFamilyTest, theApplicationsOwnWiringOpensAChat)
{
    QTemporaryDir support;
    std::weak_ptr<varnel::AppDatabase> database;
    auto scope = std::make_unique<varnel::AppScope>();
    scope->override(varnel::databaseProvider, [&](const varnel::Ref &ref) {
        auto opened = varnel::openDatabase(ref, [&] { return support.path(); });
        database = opened;
        return opened;
    });
    {
        auto chat = scope->watch(varnel::chatControllerProvider, QStringLiteral("missing"));
        ASSERT_TRUE(testing_support::spinUntil([&] { return !chat->state().isLoading; }));
        EXPECT_EQ(chat->state().errorMessage, QStringLiteral("This chat no longer exists."));
        EXPECT_FALSE(chat->state().activeProviderId.isEmpty());
    }
    // The inner block has already dropped the chat's watch, so resetting the scope should release
    // the database.
    scope.reset();
    EXPECT_TRUE(testing_support::spinUntil([&] { return database.expired(); }));
}

// After a restart the remembered chat opens at once, while the stored agents are still being read: a chat
// that never had an agent must take the default among the user's agents, not a built-in the user turned off.
TEST(ChatControllerFamilyTest, aChatOpenedBeforeTheStoredAgentsAreReadTakesTheDefaultOfThoseAgents)
{
    // Every built-in agent is stored as disabled and "mine" is added enabled, all under the
    // "agents" setting.
    state_testing::TestScope t;
    const auto builtIns = varnel::AgentSettingsController::builtIns();
    varnel::AgentSettings stored;
    for (const auto &builtIn : builtIns)
        stored = stored.withConfig(builtIn.copyWith({.enabled = false}), builtIns);
    varnel::ProviderConfig mine;
    mine.id = QStringLiteral("mine");
    mine.name = QStringLiteral("Mine");
    mine.detectCommand = {QStringLiteral("mine"), QStringLiteral("--version")};
    mine.runCommand = {QStringLiteral("mine"), QStringLiteral("run")};
    stored = stored.withConfig(mine, builtIns);
    t.store(QStringLiteral("agents"), stored.encode());
    QString chatId;
    {
        auto projects = t.scope().read(varnel::projectRepositoryProvider);
        const auto added = testing_support::runTask(projects->addProject(t.folder()));
        chatId = testing_support::runTask(projects->createSession(added.project.id)).id;
    }
    // The new scope has not read the stored agents yet when the chat is opened, so the default
    // must still come from them: "mine", not a disabled built-in.
    t.reopen(); // as after a restart: nothing has read the stored agents yet

    auto chat = t.scope().watch(varnel::chatControllerProvider, chatId);
    ASSERT_TRUE(testing_support::spinUntil([&] { return !chat->state().isLoading; }));
    EXPECT_EQ(chat->state().activeProviderId, QStringLiteral("mine"));
}

} // namespace
