// Closing the application during a turn ends every process of the agent, also those it started in
// a session of its own or whose parent has gone.

#include "chat_view.h"
#include "integration_world.h"

#include "harness/async_helpers.h"
#include "harness/process_helpers.h"
#include "platform/child_process.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <sys/prctl.h>

namespace integration_testing {
namespace {

using namespace varnel;
using testing_support::processesNamed;

TEST(StrayChildren, ClosingTheAppDuringATurnEndsEveryProcessOfTheAgent)
{
    ASSERT_TRUE(platform::adoptOrphanedDescendants());
    const QString tag = QStringLiteral("closing-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    {
        World world;
        ProviderConfig agent = world.agent(streamAgent);
        agent.outputFormat = OutputFormat::plain;
        agent.runCommand = {QStringLiteral("bash"), QStringLiteral(TEST_FIXTURES_DIR "/agents/forks_six_ways.sh"), tag,
            QStringLiteral("wait")};
        world.storeAgent(agent);
        const ChatSession chat = world.newChat();
        ChatView view(world, chat.id);
        view.send(QStringLiteral("Leave something running"));
        ASSERT_TRUE(view.waitFor([&] { return view.controller().streamingText().contains(QStringLiteral("ready")); }));
        EXPECT_EQ(processesNamed(tag + "-").size(), 6);
        view.close();
        world.closeScope();
    }
    EXPECT_TRUE(testing_support::spinUntil([&] { return processesNamed(tag + "-").isEmpty(); }, 10s))
        << processesNamed(tag + "-").join(' ').toStdString();
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

} // namespace
} // namespace integration_testing
