// What a resumed agent session costs: the CLIs report their session's running totals, and each
// turn must be counted once, also across a restart of the application.

#include "chat_view.h"
#include "integration_world.h"

#include "harness/async_helpers.h"
#include "harness/qt_printers.h"
#include "support/spawn.h"

#include <gtest/gtest.h>

namespace integration_testing {
namespace {

using namespace varnel;

const QString streamScript = streamAgent + QStringLiteral("-m1.steps");

struct Turn {
    QString input;
    QString cached;
    QString output;
    QString cost;
    bool failed = false;
};

class TurnUsageTest : public ::testing::Test
{
protected:
    // Plays one turn of the agent whose output reports the running totals given.
    void play(ChatView &view, const QString &agent, const QString &file, const Turn &turn, const QString &reply)
    {
        ScriptValues values {
            {QStringLiteral("SESSION"),
                agent == streamAgent ? QStringLiteral("sess-costs") : QStringLiteral("th-costs")},
            {QStringLiteral("MODEL"), QStringLiteral("m1")},
            {QStringLiteral("REPLY"), reply},
            {QStringLiteral("INPUT"), turn.input},
            {QStringLiteral("CACHED"), turn.cached},
            {QStringLiteral("OUTPUT"), turn.output},
        };
        if (agent == streamAgent) {
            values.insert(QStringLiteral("COST"), turn.cost);
            values.insert(QStringLiteral("IS_ERROR"), turn.failed ? QStringLiteral("true") : QStringLiteral("false"));
            world.script(file, QStringLiteral("stream_json_running_totals.steps"), values);
        } else {
            world.script(file, QStringLiteral("codex_json_running_totals.steps"), values);
        }
        view.send(reply);
        ASSERT_TRUE(view.waitIdle());
    }

    // The stored usage rows: input, cached, output and the cost in ten-millionths of a dollar.
    QList<QStringList> usageRows()
    {
        return world.query(
            QStringLiteral("SELECT input_tokens, cached_input_tokens, output_tokens, "
                           "CAST(ROUND(cost_usd * 10000000) AS INTEGER) FROM usage_records ORDER BY id"));
    }
    // Usage is stored after the turn has ended: waits until the rows are there.
    QList<QStringList> usageRows(qsizetype count)
    {
        testing_support::spinUntil([&] { return usageRows().size() >= count; });
        return usageRows();
    }

    World world;
};

TEST_F(TurnUsageTest, AClaudeSessionResumedTwiceAndAcrossARestartCountsEachTurnOnce)
{
    const ChatSession chat = world.newChat();
    {
        ChatView view(world, chat.id);
        play(view, streamAgent, streamScript, {"10", "100", "20", "0.0002286"}, QStringLiteral("First."));
        play(view, streamAgent, streamScript, {"20", "200", "40", "0.0004572"}, QStringLiteral("Second."));
        EXPECT_TRUE(world.argsOf(streamScript).contains(QStringLiteral("--resume")));
        ASSERT_EQ(usageRows(2).size(), 2);
        view.close();
    }
    world.reopenScope();
    ChatView view(world, chat.id);
    play(view, streamAgent, streamScript, {"30", "300", "60", "0.0006858"}, QStringLiteral("Third."));
    EXPECT_TRUE(world.argsOf(streamScript).contains(QStringLiteral("sess-costs")));
    // A failed turn with no tokens of its own reports the session's cost so far: no cost is its own.
    play(view, streamAgent, streamScript, {"0", "0", "0", "0.0006858", true}, QStringLiteral("Failed."));
    const QStringList each {QStringLiteral("110"), QStringLiteral("100"), QStringLiteral("20"), QStringLiteral("2286")};
    // The usage of the last turn, had it any, is stored by then.
    ASSERT_TRUE(testing_support::spawnedTasksEnd());
    EXPECT_EQ(usageRows(3), (QList<QStringList> {each, each, each}));
}

TEST_F(TurnUsageTest, ACodexThreadResumedCountsEachTurnOnce)
{
    const ChatSession chat = world.newChat();
    ChatView view(world, chat.id);
    spawn(view.controller().selectProvider(codexAgent));
    ASSERT_TRUE(view.waitFor([&] { return view.state().pinnedProviderId == codexAgent; }));
    play(view, codexAgent, codexAgent + QStringLiteral(".steps"), {"20", "5", "7", {}}, QStringLiteral("First."));
    play(view, codexAgent, codexAgent + QStringLiteral("-resume.steps"), {"40", "10", "14", {}},
        QStringLiteral("Second."));
    EXPECT_TRUE(world.argsOf(codexAgent + QStringLiteral("-resume.steps")).contains(QStringLiteral("th-costs")));
    const QStringList each {QStringLiteral("20"), QStringLiteral("5"), QStringLiteral("7"), QString()};
    EXPECT_EQ(usageRows(2), (QList<QStringList> {each, each}));
}

TEST_F(TurnUsageTest, ATurnsOwnFiguresAreTakenWhereTheResultLineGivesThem)
{
    const ChatSession chat = world.newChat();
    ChatView view(world, chat.id);
    play(view, streamAgent, streamScript, {"10", "100", "20", "0.0002286"}, QStringLiteral("First."));
    world.script(streamScript, QStringLiteral("stream_json_turn_share.steps"),
        {{QStringLiteral("SESSION"), QStringLiteral("sess-costs")}, {QStringLiteral("MODEL"), QStringLiteral("m1")}});
    view.send(QStringLiteral("Once more"));
    ASSERT_TRUE(view.waitIdle());
    EXPECT_EQ(view.shown(MessageRole::assistant).last(), QStringLiteral("Shared out."));
    // A later line with the running totals alone counts from the totals that line gave beside them.
    play(view, streamAgent, streamScript, {"40", "1200", "80", "0.0009144"}, QStringLiteral("Totals alone."));
    EXPECT_EQ(usageRows(3),
        (QList<QStringList> {
            {QStringLiteral("110"), QStringLiteral("100"), QStringLiteral("20"), QStringLiteral("2286")},
            {QStringLiteral("310"), QStringLiteral("300"), QStringLiteral("20"), QStringLiteral("2286")},
            {QStringLiteral("310"), QStringLiteral("300"), QStringLiteral("20"), QStringLiteral("2286")}}));
}

} // namespace
} // namespace integration_testing
