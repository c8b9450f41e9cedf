// Usage limits in the middle of a turn: the next model, the next agent with the unfinished reply,
// queueing while every agent is limited, resuming when one is back, and returning to an earlier
// agent.

#include "app/chat/chat_controller_helpers.h"

#include "app/agent_settings_controller.h"
#include "app/chat/streaming_sessions.h"
#include "app/data_providers.h"
#include "app/provider_statuses_controller.h"
#include "conversation/cooldown_manager.h"
#include "data/cooldown_repository.h"
#include "data/project_repository.h"
#include "harness/async_helpers.h"
#include "support/spawn.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

using namespace varnel;
using namespace chat_testing;
using testing_support::runTask;
using testing_support::spawnedTasksEnd;
using testing_support::spinUntil;

qint64 at(int day, int hour, int minute = 0)
{
    // Only the day, hour and minute vary; the month and year are fixed. The time is read as local
    // time, so at(2, 11) is exactly 3600 seconds after at(2, 10).
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute)).toSecsSinceEpoch();
}

class ChatLimitsTest : public ChatFixture
{
protected:
    ChatLimitsTest()
    {
        // Monday 2 March 2026, 10:00 local time.
        m_clock = [this] {
            // The fixture's clock hands out m_now on each call rather than a copy taken here, so a
            // later assignment to m_now is seen by whatever reads m_clock.
            return m_now;
        };
    }

    std::shared_ptr<FakeRun> waitForRun(size_t count)
    {
        // spinUntil keeps the event loop turning until the fake agents hold at least count runs. A
        // timeout only records a failure here, so the caller still gets a value to check.
        EXPECT_TRUE(spinUntil([&] { return m_agents->runs.size() >= count; })) << "no run " << count;
        // count is 1-based: waitForRun(2) returns runs[1]. It returns nullptr when the run never
        // came, which is why every caller follows with ASSERT_TRUE.
        return m_agents->runs.size() >= count ? m_agents->runs[count - 1] : nullptr;
    }

    qint64 m_now = at(2, 10);
};

// Alpha has a default model a1 and one fallback model a2; Beta is a second agent. The test walks a
// model limit, then an agent limit, within one turn.
TEST_F(ChatLimitsTest, aModelLimitMovesToTheNextModelThenTheAgentLimitToTheNextAgentWithThePartialReply)
{
    auto alpha = agentConfig(QStringLiteral("alpha"), QStringLiteral("Alpha"), 1);
    alpha.modelArgs = {QStringLiteral("--model"), QStringLiteral("{model}")};
    alpha.defaultModel = QStringLiteral("a1");
    alpha.fallbackModels = {QStringLiteral("a2")};
    setConfigs({alpha, agentConfig(QStringLiteral("beta"), QStringLiteral("Beta"), 2)});
    const QString chatId = createChat();
    auto chat = open(chatId);

    const auto first = sendAndWaitForRun(*chat.get(), QStringLiteral("refactor the parser"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->options.model, QStringLiteral("a1"));
    // At 10:00, "in 2 hours" gives a reset of 12:00 for a1 alone. Alpha still has a2 left, so the
    // same agent retries with it.
    first->limit(QStringLiteral("Usage limit reached. Try again in 2 hours."));

    const auto second = waitForRun(2);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->agentId, QStringLiteral("alpha"));
    EXPECT_EQ(second->options.model, QStringLiteral("a2"));
    EXPECT_EQ(notices(chatId),
        QStringList {QStringLiteral("Alpha (a1) hit its usage limit (resets 12:00). Switched to Alpha (a2).")});
    // Only the model is marked here; the agent itself is not limited while one of its models is
    // left.
    EXPECT_EQ(m_board->marks, QStringList {QStringLiteral("model limited alpha#a1")});

    second->text(QStringLiteral("half of the refactoring"));
    // The partial text must reach the streaming view before the limit, or there would be no
    // unfinished reply to hand over.
    ASSERT_TRUE(spinUntil([&] { return chat->streamingText().contains(QStringLiteral("half of the refactoring")); }));
    // At 10:00, "in 1 hour" gives 11:00 for a2. With both of Alpha's models limited, the turn
    // moves to Beta.
    second->limit(QStringLiteral("Usage limit reached. Try again in 1 hour."));

    const auto third = waitForRun(3);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->agentId, QStringLiteral("beta"));
    EXPECT_TRUE(
        third->prompt.startsWith(QStringLiteral("You are continuing work started by another AI agent (Alpha).")));
    EXPECT_TRUE(third->prompt.contains(
        QStringLiteral("## Unfinished reply from Alpha (cut off by its usage limit)\nhalf of the refactoring\n")));
    // The agent is limited until the earlier of its two model resets.
    EXPECT_EQ(m_board->marks,
        (QStringList {QStringLiteral("model limited alpha#a1"), QStringLiteral("model limited alpha#a2"),
            QStringLiteral("limited alpha")}));
    // a1 resets at 12:00 and a2 at 11:00, so Alpha's reset is 11:00.
    EXPECT_EQ(m_board->statuses().value(QStringLiteral("alpha")).resetAt, at(2, 11));
    EXPECT_TRUE(spinUntil([&] {
        // The reset is also persisted through the cooldown repository, which is polled because the
        // write lands asynchronously.
        return runTask(scope().read(cooldownRepositoryProvider)->getResetAt(QStringLiteral("alpha"))) == at(2, 11);
    }));

    third->text(QStringLiteral("finished it"));
    third->done();
    waitIdle(*chat.get());
    QStringList contents;
    for (const auto &message : storedMessages(chatId))
        contents.append(message.content);
    // Each notice is stored as a message between the reply parts. The cut-off text from Alpha
    // stays as its own message ahead of Beta's answer.
    EXPECT_EQ(contents,
        (QStringList {QStringLiteral("refactor the parser"),
            QStringLiteral("Alpha (a1) hit its usage limit (resets 12:00). Switched to Alpha (a2)."),
            QStringLiteral("half of the refactoring"),
            QStringLiteral("Alpha (a2) hit its usage limit (resets 11:00). Switched to Beta."),
            QStringLiteral("finished it")}));
    // After the handoff the chat stays on Beta once the turn is over.
    EXPECT_EQ(chat->state().activeProviderId, QStringLiteral("beta"));
}

// "10 seconds" is under half a minute, so the stated reset is not used. The notice shows an
// estimated reset of 11:00 instead, an hour after the 10:00 clock.
TEST_F(ChatLimitsTest, aResetWithinHalfAMinuteBecomesTheEstimatedFallback)
{
    const QString chatId = createChat();
    auto chat = open(chatId);
    const auto first = sendAndWaitForRun(*chat.get(), QStringLiteral("go"));
    first->limit(QStringLiteral("Rate limited. Try again in 10 seconds."));
    const auto second = waitForRun(2);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->agentId, QStringLiteral("beta"));
    EXPECT_EQ(notices(chatId),
        QStringList {QStringLiteral("Alpha hit its usage limit (resets ~11:00, estimated). Switched to Beta.")});
    EXPECT_EQ(m_board->statuses().value(QStringLiteral("alpha")).resetAt, at(2, 11));
    second->done();
    waitIdle(*chat.get());
}

// One row per outcome: pinned selects Alpha before sending, and queue false turns off queueing.
// notice is the second sentence of the limit notice, and banner is the expected errorMessage.
struct OutcomeCase {
    const char *name;
    bool pinned;
    bool queue;
    QString notice;
    std::optional<QString> banner; // absent: the turn waits
};

class ChatNothingUsableTest
    : public ChatLimitsTest
    , public testing::WithParamInterface<OutcomeCase>
{ };

TEST_P(ChatNothingUsableTest, aLimitWithNothingElseUsableWaitsOrEndsWithTheBanner)
{
    const auto &param = GetParam();
    // Only the no-queue rows store the setting. The queued rows rely on the default, which the
    // waiting assertions show to be queueing.
    if (!param.queue)
        storeSetting(QStringLiteral("queue_when_limited"), QStringLiteral("false"));
    // Beta is limited until 12:00, so when Alpha hits its limit no other agent is usable and
    // Alpha's 11:00 is the earliest reset.
    m_board->setStatus(QStringLiteral("beta"), ProviderState::limitReached, at(2, 12));
    const QString chatId = createChat();
    auto chat = open(chatId);
    if (param.pinned)
        run(chat->selectProvider(QStringLiteral("alpha")));
    const auto first = sendAndWaitForRun(*chat.get(), QStringLiteral("go"));
    first->limit(QStringLiteral("Usage limit reached. Try again in 1 hour."));

    const QString expected = QStringLiteral("Alpha hit its usage limit (resets 11:00). ") + param.notice;
    ASSERT_TRUE(spinUntil([&] { return !notices(chatId).isEmpty(); }));
    EXPECT_EQ(notices(chatId), QStringList {expected});
    // The state is read only after spawned tasks have ended, so the checks below see the settled
    // outcome.
    ASSERT_TRUE(spawnedTasksEnd());
    const auto &state = chat->state();
    EXPECT_FALSE(state.streamingMessageId.has_value());
    if (param.banner) {
        EXPECT_FALSE(state.isStreaming);
        // In the pinnedNoQueue row the banner is only the limit sentence, while the other no-queue
        // row shows the whole notice.
        EXPECT_EQ(state.errorMessage, param.banner);
        EXPECT_FALSE(state.waitingUntil.has_value());
    } else {
        EXPECT_TRUE(state.isStreaming);
        EXPECT_EQ(state.waitingUntil, at(2, 11));
        EXPECT_EQ(state.waitingForName, QStringLiteral("Alpha"));
        // A queued turn is still streaming in the chat's state, yet it holds no streaming session
        // while it waits.
        EXPECT_FALSE(scope().read(streamingSessionsProvider)->contains(chatId));
        // The waiting turn is ended here so that no queued message is left at the end of the test.
        run(chat->stopStreaming());
    }
    // None of the four outcomes starts a second run.
    EXPECT_EQ(m_agents->runs.size(), 1u);
}

// The name generator uses each row's name field, so failures read as, for example,
// Outcomes/ChatNothingUsableTest.pinnedQueued/0.
INSTANTIATE_TEST_SUITE_P(Outcomes, ChatNothingUsableTest,
    testing::Values(
        OutcomeCase {"allLimitedQueued", false, true,
            QStringLiteral("All agents are at their limit. Your message will be sent when Alpha resets (11:00)."),
            std::nullopt},
        OutcomeCase {"allLimitedNoQueue", false, false,
            QStringLiteral("All agents are at their limit or unavailable. Earliest reset: 11:00 (Alpha)."),
            QStringLiteral("All agents are at their limit or unavailable. Earliest reset: 11:00 (Alpha).")},
        OutcomeCase {"pinnedQueued", true, true,
            QStringLiteral("This chat is pinned to Alpha. Your message will be sent when it resets (11:00)."),
            std::nullopt},
        OutcomeCase {"pinnedNoQueue", true, false,
            QStringLiteral("This chat is pinned to Alpha. Choose Auto or another agent to continue."),
            QStringLiteral("Alpha hit its usage limit (resets 11:00).")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ChatLimitsTest, aQueuedTurnStaysAliveAndResumesOnceItsAgentIsBackAndChecked)
{
    m_board->setStatus(QStringLiteral("beta"), ProviderState::limitReached, at(2, 12));
    const QString chatId = createChat();
    auto chat = open(chatId);
    std::weak_ptr<ChatController> controller = chat.get();
    const auto first = sendAndWaitForRun(*chat.get(), QStringLiteral("queued request"));
    first->limit(QStringLiteral("Usage limit reached. Try again in 1 hour."));
    ASSERT_TRUE(spinUntil([&] { return chat->state().waitingUntil.has_value(); }));
    chat.release();
    ASSERT_TRUE(spawnedTasksEnd());
    ASSERT_TRUE(scope().exists(chatControllerProvider, chatId)) << "the queued turn lost its controller";

    // The reset has passed and the board probes the agent again: not yet.
    m_now = at(2, 11, 1);
    // A probe still in progress does not count as back: no run starts and no session is opened.
    m_board->setStatus(QStringLiteral("alpha"), ProviderState::checking);
    ASSERT_TRUE(spawnedTasksEnd());
    EXPECT_EQ(m_agents->runs.size(), 1u);
    EXPECT_FALSE(scope().read(streamingSessionsProvider)->contains(chatId));

    // Only the connected state releases the queued turn, which then re-sends the stored request to
    // Alpha.
    m_board->setStatus(QStringLiteral("alpha"), ProviderState::connected);
    const auto resumed = waitForRun(2);
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->agentId, QStringLiteral("alpha"));
    EXPECT_TRUE(resumed->prompt.endsWith(QStringLiteral("## Current request\nqueued request\n")));
    EXPECT_TRUE(scope().read(streamingSessionsProvider)->contains(chatId));
    EXPECT_EQ(notices(chatId).last(), QStringLiteral("Alpha is available again. Sending your message."));
    // The first notice was the limit notice, and the second announces the resend.
    EXPECT_EQ(notices(chatId).size(), 2);

    resumed->text(QStringLiteral("sent at last"));
    resumed->done();
    // With no handle left and the turn over, the controller is expected to go away.
    EXPECT_TRUE(spinUntil([&] { return controller.expired(); })) << "the controller outlived its turn";
    EXPECT_EQ(storedMessages(chatId).last().content, QStringLiteral("sent at last"));
}

TEST_F(ChatLimitsTest, stoppingAQueuedTurnCancelsItsMessage)
{
    m_board->setStatus(QStringLiteral("beta"), ProviderState::limitReached, at(2, 12));
    const QString chatId = createChat();
    auto chat = open(chatId);
    const auto first = sendAndWaitForRun(*chat.get(), QStringLiteral("never mind"));
    first->limit(QStringLiteral("Usage limit reached. Try again in 1 hour."));
    ASSERT_TRUE(spinUntil([&] { return chat->state().waitingUntil.has_value(); }));
    run(chat->stopStreaming());
    EXPECT_FALSE(chat->state().isStreaming);
    EXPECT_FALSE(chat->state().waitingUntil.has_value());
    EXPECT_EQ(notices(chatId).last(), QStringLiteral("Queued message cancelled. It was not sent."));
    const auto stored = storedMessages(chatId);
    EXPECT_EQ(stored.first().content, QStringLiteral("never mind"));
    // A cancelled queued turn leaves only the user's message and notices, and never an assistant
    // reply.
    for (const auto &message : stored)
        EXPECT_NE(message.role, MessageRole::assistant);

    // The agent coming back later sends nothing.
    m_board->setStatus(QStringLiteral("alpha"), ProviderState::connected);
    m_board->setStatus(QStringLiteral("beta"), ProviderState::connected);
    ASSERT_TRUE(spawnedTasksEnd());
    // Once the turn is cancelled, neither agent returning starts a run.
    EXPECT_EQ(m_agents->runs.size(), 1u);
}

TEST_F(ChatLimitsTest, anIdleChatReturnsToTheEarlierAgentOnceItIsBack)
{
    // Alpha is already limited before the first message, so the turn starts on Beta with an "is at
    // its usage limit" notice instead of "hit".
    m_board->setStatus(QStringLiteral("alpha"), ProviderState::limitReached, at(2, 11));
    const QString chatId = createChat();
    auto chat = open(chatId);
    const auto first = sendAndWaitForRun(*chat.get(), QStringLiteral("hello"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->agentId, QStringLiteral("beta"));
    first->text(QStringLiteral("beta answers"));
    first->done();
    waitIdle(*chat.get());
    EXPECT_EQ(notices(chatId), QStringList {QStringLiteral("Alpha is at its usage limit (resets 11:00). Using Beta.")});

    // A board probe alone does not move the idle chat back.
    m_board->setStatus(QStringLiteral("alpha"), ProviderState::checking);
    ASSERT_TRUE(spawnedTasksEnd());
    EXPECT_EQ(chat->state().activeProviderId, QStringLiteral("beta"));

    m_board->setStatus(QStringLiteral("alpha"), ProviderState::connected);
    ASSERT_TRUE(spinUntil([&] { return chat->state().activeProviderId == QStringLiteral("alpha"); }));
    EXPECT_EQ(chat->state().activeProviderName, QStringLiteral("Alpha"));
    ASSERT_TRUE(spinUntil([&] { return notices(chatId).size() == 2; }));
    EXPECT_EQ(notices(chatId).last(), QStringLiteral("Alpha is available again. Switched back from Beta."));
    // The switch back is also written to the stored session, which is polled until the write
    // lands.
    EXPECT_TRUE(spinUntil(
        [&] { return runTask(projects()->getSession(chatId))->activeProviderId == QStringLiteral("alpha"); }));
}

TEST_F(ChatLimitsTest, aPinnedChatDoesNotReturnOnItsOwn)
{
    m_board->setStatus(QStringLiteral("alpha"), ProviderState::limitReached, at(2, 11));
    const QString chatId = createChat();
    auto chat = open(chatId);
    // Choosing Beta by hand pins the chat, so Alpha coming back neither switches the chat nor adds
    // a notice.
    run(chat->selectProvider(QStringLiteral("beta")));
    m_board->setStatus(QStringLiteral("alpha"), ProviderState::connected);
    ASSERT_TRUE(spawnedTasksEnd());
    EXPECT_EQ(chat->state().activeProviderId, QStringLiteral("beta"));
    EXPECT_TRUE(notices(chatId).isEmpty());
}

// A wake-up of the board's cooldown manager that the test fires itself.
class ManualTimer : public CooldownManager::Timer
{
public:
    explicit ManualTimer(std::shared_ptr<std::function<void()>> slot)
        : m_slot(std::move(slot))
    { }
    // Clearing the shared slot on destruction means a timer that was dropped can no longer be
    // fired through wakeUp.
    ~ManualTimer() override { *m_slot = nullptr; }

private:
    std::shared_ptr<std::function<void()>> m_slot;
};

TEST_F(ChatLimitsTest, theApplicationsBoardResumesAQueuedTurnWhenTheCooldownEnds)
{
    auto wakeUp = std::make_shared<std::function<void()>>();
    scope().override(
        providerRegistryProvider, [this](const Ref &) { return std::make_shared<ProviderRegistry>(m_configs); });
    // The real status board is built with a probe that always reports connected at m_now and a
    // second probe that reports nothing. Its timer factory stores the action in wakeUp instead of
    // starting a clock.
    scope().override(providerStatusesProvider, [this, wakeUp](const Ref &ref) {
        ProviderStatusesController::Probe probe {
            [this](std::shared_ptr<const ProviderConfig> config) -> QCoro::Task<ProviderStatus> {
                co_return ProviderStatus {.id = config->id, .state = ProviderState::connected, .checkedAt = m_now};
            },
            [](QSet<QString>) -> QCoro::Task<QStringList> {
                co_return QStringList {};
            }};
        return std::make_shared<ProviderStatusesController>(
            ref, probe, [this] { return m_now; },
            [wakeUp](std::chrono::milliseconds, std::function<void()> action) {
                *wakeUp = std::move(action);
                return std::make_unique<ManualTimer>(wakeUp);
            });
    });
    m_realBoard = true;
    const auto board = scope().read(providerStatusesProvider);
    ASSERT_TRUE(spinUntil([&] { return !board->state().isRefreshing; }));
    // Beta is limited until 12:00, so Alpha's limit leaves the turn queued behind Alpha's 11:00
    // reset.
    board->markLimited(QStringLiteral("beta"), at(2, 12));

    const QString chatId = createChat();
    auto chat = open(chatId);
    const auto first = sendAndWaitForRun(*chat.get(), QStringLiteral("queued request"));
    ASSERT_TRUE(first);
    first->limit(QStringLiteral("Usage limit reached. Try again in 1 hour."));
    ASSERT_TRUE(spinUntil([&] { return chat->state().waitingUntil.has_value(); }));
    EXPECT_EQ(notices(chatId).last(),
        QStringLiteral("Alpha hit its usage limit (resets 11:00). All agents are at "
                       "their limit. Your message will be sent when Alpha resets (11:00)."));

    // One second past Alpha's 11:00 reset, so the board's wake-up finds the cooldown over.
    m_now = at(2, 11, 0) + 1;
    ASSERT_TRUE(*wakeUp);
    // The action is copied before the call. If firing destroys or replaces the ManualTimer, its
    // destructor empties the slot, and the copy keeps the running function alive.
    const auto fire = *wakeUp;
    fire();
    const auto resumed = waitForRun(2);
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->agentId, QStringLiteral("alpha"));
    // The board, not the test, reports Alpha back, and the queued request goes out as a second
    // run.
    EXPECT_EQ(notices(chatId).last(), QStringLiteral("Alpha is available again. Sending your message."));
    resumed->done();
    waitIdle(*chat.get());
}

} // namespace
