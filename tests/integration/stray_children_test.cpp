// Closing the application during a turn ends every process of the agent, also those it started in
// a session of its own, without our environment, or whose parent has gone.

#include "chat_view.h"
#include "integration_world.h"

#include "harness/async_helpers.h"
#include "harness/process_helpers.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>

namespace integration_testing {
namespace {

using namespace varnel;
using testing_support::processesCarryingPrefix;

TEST(StrayChildren, ClosingTheAppDuringATurnEndsEveryProcessOfTheAgent)
{
    const QString tag = QStringLiteral("closing-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    const QString prefix = tag + QLatin1Char('-');
    {
        World world;
        ProviderConfig agent = world.agent(streamAgent);
        agent.outputFormat = OutputFormat::plain;
        agent.runCommand = {QStringLiteral("bash"), QStringLiteral(TEST_FIXTURES_DIR "/agents/forks_every_way.sh"), tag,
            QStringLiteral("wait")};
        world.storeAgent(agent);
        const ChatSession chat = world.newChat();
        ChatView view(world, chat.id);
        view.send(QStringLiteral("Leave something running"));
        ASSERT_TRUE(view.waitFor([&] { return view.controller().streamingText().contains(QStringLiteral("ready")); }));
        // Eleven ways, the respawning one with its child.
        EXPECT_GE(processesCarryingPrefix(prefix).size(), 11);
        view.close();
        world.closeScope();
    }
    EXPECT_TRUE(testing_support::spinUntil([&] { return processesCarryingPrefix(prefix).isEmpty(); }, 10s))
        << processesCarryingPrefix(prefix).size() << " left";
    for (const auto &process : processesCarryingPrefix(prefix))
        ::kill(static_cast<pid_t>(process.pid), SIGKILL);
}

} // namespace
} // namespace integration_testing
