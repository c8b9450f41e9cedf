// One message's whole road through the real application: the chat controller of a real scope,
// the database file, the git project and agent processes that print what real agents print.

#include "chat_view.h"
#include "integration_world.h"

#include "data/agent_session_repository.h"
#include "data/cooldown_repository.h"
#include "data/project_repository.h"
#include "models/message_role.h"
#include "support/async_helpers.h"
#include "support/qt_printers.h"
#include "ui/state/data_providers.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace integration_testing {
namespace {

using namespace varnel;
using testing_support::runTask;

const QString streamScript = streamAgent + QStringLiteral("-m1.steps");
const QString streamSecondModelScript = streamAgent + QStringLiteral("-m2.steps");
const QString codexScript = codexAgent + QStringLiteral(".steps");
const QString plainScript = plainAgent + QStringLiteral(".steps");

ScriptValues answer(const QString &session, const QString &head, const QString &tail)
{
    return {
        {QStringLiteral("SESSION"), session},
        {QStringLiteral("MODEL"), QStringLiteral("m1")},
        {QStringLiteral("REPLY_HEAD"), head},
        {QStringLiteral("REPLY_TAIL"), tail},
        {QStringLiteral("WRITTEN_FILE"), QStringLiteral("notes.txt")},
        {QStringLiteral("WRITTEN_TEXT"), QStringLiteral("notes of the agent")},
    };
}

class TurnRoadTest : public ::testing::Test
{
protected:
    std::optional<QString> storedSession(const QString &chatId, const QString &agentId)
    {
        return runTask(world.scope().read(agentSessionRepositoryProvider)->get(chatId, agentId));
    }

    World world;
};

TEST_F(TurnRoadTest, AFirstTurnSettlesAndTheNextResumesItsSession)
{
    const ChatSession chat = world.newChat();
    world.script(streamScript, QStringLiteral("stream_json_turn.steps"),
        answer(QStringLiteral("sess-first-1"), QStringLiteral("Here is "), QStringLiteral("the plan.")));
    ChatView view(world, chat.id);

    view.send(QStringLiteral("Write the notes file"));
    ASSERT_TRUE(view.waitIdle());

    const ChatState &state = view.state();
    EXPECT_EQ(state.errorMessage, std::nullopt);
    EXPECT_EQ(view.shown(MessageRole::user), QStringList {QStringLiteral("Write the notes file")});
    EXPECT_EQ(view.shown(MessageRole::assistant), QStringList {QStringLiteral("Here is the plan.")});
    EXPECT_EQ(state.activeProviderId, streamAgent);
    ASSERT_FALSE(view.liveTexts().isEmpty()) << "the reply was never shown while it streamed";
    EXPECT_EQ(view.liveTexts().last(), QStringLiteral("Here is the plan."));
    // Read back from the file: the reply as settled, by its agent and model.
    const QList<ChatMessage> stored = view.stored();
    ASSERT_EQ(stored.size(), 2) << contentsOf(stored, MessageRole::handoff).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(stored[1].content, QStringLiteral("Here is the plan."));
    EXPECT_EQ(stored[1].providerId, streamAgent);
    EXPECT_EQ(stored[1].model, QStringLiteral("m1"));
    EXPECT_NE(runTask(world.projects()->getSession(chat.id))->title, ProjectRepository::defaultTitle);
    EXPECT_EQ(world.query(QStringLiteral("SELECT provider_id, model, input_tokens, cached_input_tokens, "
                                         "output_tokens, CAST(ROUND(cost_usd * 10000) AS INTEGER) FROM usage_records")),
        (QList<QStringList> {{streamAgent, QStringLiteral("m1"), QStringLiteral("4312"), QStringLiteral("4000"),
            QStringLiteral("250"), QStringLiteral("421")}}));
    EXPECT_EQ(storedSession(chat.id, streamAgent), QStringLiteral("sess-first-1"));
    EXPECT_EQ(world.promptOf(streamScript), QStringLiteral("Write the notes file"));
    EXPECT_FALSE(world.argsOf(streamScript).contains(QStringLiteral("--resume")));
    EXPECT_EQ(world.projectFile(QStringLiteral("notes.txt")), "notes of the agent");

    view.send(QStringLiteral("Now add a heading"));
    ASSERT_TRUE(view.waitIdle());
    EXPECT_EQ(view.state().errorMessage, std::nullopt);
    const QStringList args = world.argsOf(streamScript);
    const qsizetype resume = args.indexOf(QStringLiteral("--resume"));
    ASSERT_GE(resume, 0) << args.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(args.value(resume + 1), QStringLiteral("sess-first-1"));
    // A resumed session already knows the conversation: the request goes alone.
    EXPECT_EQ(world.promptOf(streamScript), QStringLiteral("Now add a heading"));
    EXPECT_EQ(view.shown(MessageRole::assistant).size(), 2);
}

} // namespace
} // namespace integration_testing
