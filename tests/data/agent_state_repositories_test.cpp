// Resume ids, model choices, cooldowns and usage: one row per key, what survives which
// delete, and the API-key sums.

#include "data/agent_session_repository.h"
#include "data/chat_model_repository.h"
#include "data/cooldown_repository.h"
#include "data/usage_repository.h"
#include "data_test_helpers.h"
#include "harness/async_helpers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;
using namespace varnel;
using data_testing::rawExec;
using data_testing::rawQuery;
using data_testing::TempDatabase;
using testing_support::runTask;

namespace {

// Two chats, s1 and s2, in the fixture file.
struct AgentStateTest : ::testing::Test {
    // After this the file is at version 5, so agent_sessions, chat_models and usage_records all
    // exist, and both chats belong to project p1.
    void SetUp() override
    {
        data_testing::writeOldFile(t.file(), 5);
        rawExec(t.file(), u"INSERT INTO sessions VALUES ('s2', 'p1', 'Other', NULL, NULL, 1, 1);"_s);
    }
    QStringList rows(const QString &sql)
    {
        // The no-op job runs only after every statement issued before it, so awaiting it means
        // earlier writes are in the file before the separate raw connection reads it.
        runTask(t.db->run([](Connection &) { })); // everything issued has landed
        return rawQuery(t.file(), sql);
    }
    TempDatabase t;
    qint64 now = 500;
    // Repositories stamp times from this clock, so a test moves time just by assigning now.
    SecondsClock clock = [this] {
        return now;
    };
};

// A second set for the same chat and agent replaces the row, and its updated_at becomes the
// clock's 600. clearChat removes every agent of one chat only.
TEST_F(AgentStateTest, ResumeIdsKeepOnePerChatAndAgentAndClearByChat)
{
    const AgentSessionRepository repo(*t.db, clock);
    runTask(repo.set(u"s1"_s, u"claude"_s, u"first"_s));
    now = 600;
    runTask(repo.set(u"s1"_s, u"claude"_s, u"second"_s));
    runTask(repo.set(u"s1"_s, u"codex"_s, u"c1"_s));
    runTask(repo.set(u"s2"_s, u"claude"_s, u"other"_s));
    EXPECT_EQ(runTask(repo.get(u"s1"_s, u"claude"_s)), u"second"_s);
    EXPECT_EQ(rows(u"SELECT cli_session_id, updated_at FROM agent_sessions WHERE session_id = 's1' AND "
                   u"provider_id = 'claude'"_s),
        QStringList {u"second|600"_s});

    runTask(repo.clearChat(u"s1"_s));
    // The codex row of s1 goes with the claude one, while s2 keeps its row.
    EXPECT_EQ(runTask(repo.get(u"s1"_s, u"codex"_s)), std::nullopt);
    EXPECT_EQ(runTask(repo.get(u"s2"_s, u"claude"_s)), u"other"_s);
    runTask(repo.clear(u"s2"_s, u"claude"_s));
    // Clearing a row that is already gone does not throw.
    runTask(repo.clear(u"s2"_s, u"claude"_s));
    EXPECT_EQ(runTask(repo.get(u"s2"_s, u"claude"_s)), std::nullopt);
}

TEST_F(AgentStateTest, ModelChoicesReplaceAndNoModelRemoves)
{
    const ChatModelRepository repo(*t.db);
    // Setting no model where no row exists leaves the table as it was, and nothing fails.
    runTask(repo.set(u"s1"_s, u"claude"_s, std::nullopt)); // no row: nothing to do
    runTask(repo.set(u"s1"_s, u"claude"_s, u"opus"_s));
    runTask(repo.set(u"s1"_s, u"claude"_s, u"sonnet"_s));
    runTask(repo.set(u"s1"_s, u"codex"_s, u"gpt"_s));
    runTask(repo.set(u"s2"_s, u"claude"_s, u"haiku"_s));
    EXPECT_EQ(
        runTask(repo.load(u"s1"_s)), (QMap<QString, QString> {{u"claude"_s, u"sonnet"_s}, {u"codex"_s, u"gpt"_s}}));
    // Setting no model deletes that agent's row, leaving the other agents of the chat in place.
    runTask(repo.set(u"s1"_s, u"codex"_s, std::nullopt));
    EXPECT_EQ(runTask(repo.load(u"s1"_s)), (QMap<QString, QString> {{u"claude"_s, u"sonnet"_s}}));
    // An unknown chat loads as an empty map, not an error.
    EXPECT_EQ(runTask(repo.load(u"nope"_s)), (QMap<QString, QString> {}));
}

TEST_F(AgentStateTest, CooldownsKeepTheLatestPerKeyAndOutliveTheirChats)
{
    const CooldownRepository repo(*t.db, clock);
    runTask(repo.setCooldown(u"claude"_s, 1000, u"limit one"_s));
    runTask(repo.setCooldown(u"claude"_s, 2000, std::nullopt));
    runTask(repo.setCooldown(u"codex#gpt-5"_s, 10, u"model limit"_s)); // long past
    // The second set replaced the first: reason NULL shows empty and updated_at is the clock's
    // 500.
    EXPECT_EQ(rows(u"SELECT * FROM cooldowns WHERE provider_id = 'claude'"_s), QStringList {u"claude|2000||500"_s});
    // getAll returns a reset time that already lies in the past as well.
    EXPECT_EQ(runTask(repo.getAll()), (QMap<QString, qint64> {{u"claude"_s, 2000}, {u"codex#gpt-5"_s, 10}}));
    // Keys match whole: "codex" does not find "codex#gpt-5".
    EXPECT_EQ(runTask(repo.getResetAt(u"codex"_s)), std::nullopt);

    // The raw delete cascades through sessions, but the cooldown of claude still reads 2000
    // afterwards.
    rawExec(t.file(), u"DELETE FROM projects"_s);
    EXPECT_EQ(runTask(repo.getResetAt(u"claude"_s)), 2000);
    runTask(repo.clear(u"claude"_s));
    EXPECT_EQ(runTask(repo.getResetAt(u"claude"_s)), std::nullopt);
}

TEST_F(AgentStateTest, ApiKeyTotalsSumOnlyTheAgentsApiKeyRowsOfThePeriod)
{
    const UsageRepository repo(*t.db, clock);
    // Setting now before each add gives that record its at time.
    auto addAt = [&](qint64 at, UsageEntry entry) {
        now = at;
        runTask(repo.add(std::move(entry)));
    };
    addAt(100,
        {.apiKey = true,
            .cachedInputTokens = 40,
            .costUsd = 0.5,
            .inputTokens = 100,
            .outputTokens = 10,
            .providerId = u"claude"_s});
    addAt(200,
        {.apiKey = true,
            .cachedInputTokens = 0,
            .inputTokens = 200,
            .model = u"opus"_s,
            .outputTokens = 20,
            .providerId = u"claude"_s});
    addAt(300,
        {.apiKey = true, .cachedInputTokens = 30, .inputTokens = 50, .outputTokens = 5, .providerId = u"claude"_s});
    // Billed by plan, and another agent's: never counted.
    addAt(300,
        {.apiKey = false,
            .cachedInputTokens = 9,
            .costUsd = 9.0,
            .inputTokens = 999,
            .outputTokens = 99,
            .providerId = u"claude"_s});
    addAt(300,
        {.apiKey = true,
            .cachedInputTokens = 9,
            .costUsd = 9.0,
            .inputTokens = 999,
            .outputTokens = 99,
            .providerId = u"codex"_s});

    struct Case {
        const char *name;
        QString agent;
        std::optional<qint64> start;
        UsageTotals expected;
    };
    // Worked sum: the claude API-key rows hold inputs 100, 200 and 50 and outputs 10, 20 and 5,
    // giving 350 and 35. Only the first row has a cost, so the unpriced sums come from rows two
    // and three: 250 input, 0+30 cached and 25 output. A start of 200 keeps rows two and three.
    const std::vector<Case> cases {
        {"all time", u"claude"_s, std::nullopt, {350, 35, 0.5, 250, 30, 25}},
        {"a start exactly at a row counts it", u"claude"_s, 200, {250, 25, 0.0, 250, 30, 25}},
        {"a start after a row skips it", u"claude"_s, 201, {50, 5, 0.0, 50, 30, 5}},
        {"no rows", u"gemini"_s, std::nullopt, {}},
    };
    for (const Case &c : cases) {
        const UsageTotals got = runTask(repo.apiKeyTotals(c.agent, c.start));
        EXPECT_EQ(got.totalInputTokens, c.expected.totalInputTokens) << c.name;
        EXPECT_EQ(got.totalOutputTokens, c.expected.totalOutputTokens) << c.name;
        EXPECT_DOUBLE_EQ(got.totalCostUsd, c.expected.totalCostUsd) << c.name;
        EXPECT_EQ(got.unpricedInputTokens, c.expected.unpricedInputTokens) << c.name;
        EXPECT_EQ(got.unpricedCachedInputTokens, c.expected.unpricedCachedInputTokens) << c.name;
        EXPECT_EQ(got.unpricedOutputTokens, c.expected.unpricedOutputTokens) << c.name;
    }
    // The plan-billed row is stored even though totals skip it, and a missing model reads empty.
    EXPECT_EQ(rows(u"SELECT id, model, at FROM usage_records WHERE provider_id = 'claude' ORDER BY id"_s),
        QStringList({u"1||100"_s, u"2|opus|200"_s, u"3||300"_s, u"4||300"_s}));
}

TEST_F(AgentStateTest, ApiKeyTotalsOfHugeCountsStopAtTheLargestInteger)
{
    // SQLite's SUM fails with "integer overflow" on these; the totals must still be read.
    const UsageRepository repo(*t.db, clock);
    // Three rows at or near the maximum overflow every sum, the outputs from most - 1 too, so each
    // field is expected to stop at most; with no cost given, the unpriced sums equal the totals.
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    for (int i = 0; i < 3; ++i) {
        runTask(repo.add({.apiKey = true,
            .cachedInputTokens = most,
            .inputTokens = most,
            .outputTokens = most - 1,
            .providerId = u"claude"_s}));
    }
    const UsageTotals got = runTask(repo.apiKeyTotals(u"claude"_s, std::nullopt));
    EXPECT_EQ(got.totalInputTokens, most);
    EXPECT_EQ(got.totalOutputTokens, most);
    EXPECT_EQ(got.unpricedInputTokens, most);
    EXPECT_EQ(got.unpricedCachedInputTokens, most);
    EXPECT_EQ(got.unpricedOutputTokens, most);
}

} // namespace
