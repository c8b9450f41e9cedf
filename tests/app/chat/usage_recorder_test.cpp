// The usage recorder on its own, over a real database: a resumed session's running totals count
// only what the turn added, across a restart too, and what was reported is stored even when the
// chat goes away before it is.

#include "app/chat/usage_recorder.h"

#include "app/chat/chat_controller_helpers.h"
#include "app/data_providers.h"
#include "data/settings_repository.h"
#include "data/usage_repository.h"
#include "harness/async_helpers.h"
#include "support/spawn.h"

#include <gtest/gtest.h>

namespace {

using namespace varnel;
using namespace chat_testing;
using testing_support::runTask;
using testing_support::spinUntil;

class UsageRecorderTest : public ChatFixture
{
protected:
    UsageRecorderTest()
    {
        m_board->usage = scope().read(usageRepositoryProvider);
        // Billed by key, so each row counts in the totals and a budget applies.
        m_board->setStatus(QStringLiteral("alpha"), ProviderState::connected, std::nullopt, Billing::apiKey);
    }

    std::unique_ptr<UsageRecorder> makeRecorder()
    {
        return std::make_unique<UsageRecorder>(UsageRecorder::Services {.sessionId = QStringLiteral("chat-1"),
            .settings = scope().read(settingsRepositoryProvider),
            .usage = scope().read(usageRepositoryProvider),
            .statusBoard = m_board,
            .chatAlive = [this] { return m_chatAlive; },
            .notice = [this](QString text) -> QCoro::Task<> {
                return noted(&m_notices, std::move(text));
            }});
    }

    static QCoro::Task<> noted(QStringList *notices, QString text)
    {
        notices->append(text);
        co_return;
    }

    UsageTotals totals()
    {
        return runTask(scope().read(usageRepositoryProvider)->apiKeyTotals(QStringLiteral("alpha"), std::nullopt));
    }

    [[nodiscard]] ProviderConfigPtr alpha() const { return m_configs.first(); }

    bool m_chatAlive = true;
    QStringList m_notices;
};

TEST_F(UsageRecorderTest, aResumedSessionsRunningTotalsCountOnlyWhatTheTurnAdded)
{
    const auto report = [](qint64 input, qint64 output, double cost) {
        return UsageEvent {.inputTokens = input,
            .outputTokens = output,
            .costUsd = cost,
            .sessionTotals = true,
            .sessionId = QStringLiteral("s-1")};
    };
    const int running = runningSpawnedTasks();
    const auto recorded = [&] {
        return spinUntil([&] { return runningSpawnedTasks() == running; });
    };
    {
        const auto recorder = makeRecorder();
        recorder->record(alpha(), report(100, 10, 1.0), QStringLiteral("big"), std::nullopt);
        ASSERT_TRUE(recorded());
    }
    EXPECT_EQ(totals().totalInputTokens, 100);
    // A later turn, after a restart, resumes the session: its figures include the first turn's.
    const auto recorder = makeRecorder();
    recorder->record(alpha(), report(150, 15, 1.5), QStringLiteral("big"), QStringLiteral("s-1"));
    ASSERT_TRUE(recorded());
    const UsageTotals both = totals();
    EXPECT_EQ(both.totalInputTokens, 150);
    EXPECT_EQ(both.totalOutputTokens, 15);
    EXPECT_DOUBLE_EQ(both.totalCostUsd, 1.5);
}

TEST_F(UsageRecorderTest, whatWasReportedIsStoredWhenTheChatGoesAwayButTheChatIsToldNothing)
{
    // Each report alone passes the budget; the chat that would hear of it is gone.
    m_board->budgets.insert(QStringLiteral("alpha"), AgentBudget {.kind = BudgetKind::usd, .limit = 1});
    struct Case {
        const char *name;
        // The recorder itself goes with its chat, or outlives a chat that was disposed.
        bool recorderGoes;
    };
    const Case cases[] = {{"the recorder goes", true}, {"the chat is disposed", false}};
    qint64 expected = 0;
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        m_chatAlive = true;
        const int running = runningSpawnedTasks();
        auto recorder = makeRecorder();
        recorder->record(
            alpha(), UsageEvent {.inputTokens = 7, .outputTokens = 1, .costUsd = 5}, std::nullopt, std::nullopt);
        recorder->record(
            alpha(), UsageEvent {.inputTokens = 3, .outputTokens = 1, .costUsd = 5}, std::nullopt, std::nullopt);
        if (each.recorderGoes)
            recorder.reset();
        else
            m_chatAlive = false;
        expected += 10;
        ASSERT_TRUE(spinUntil([&] { return runningSpawnedTasks() == running; }));
        EXPECT_EQ(totals().totalInputTokens, expected);
        EXPECT_TRUE(m_notices.isEmpty()) << m_notices.join(QStringLiteral(" / ")).toStdString();
    }
}

} // namespace
