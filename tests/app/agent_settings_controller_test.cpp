/*
 * Tests AgentSettingsController inside a TestScope: agents stored under the "agents" key are
 * loaded asynchronously, combined with the built-in agents, and published as the provider
 * registry. Each test reads the controller from the scope, spins until isLoaded(), and runs
 * operations to completion with runTask. It then compares the registry order, and the stored
 * settings decoded afresh, with the controller's state. Cases cover unreadable data, a failing
 * table read, a save racing the load, and registry rebuilds following settings changes rather than
 * the loaded flag.
 */
#include "app/agent_settings_controller.h"

#include "app/state_test_helpers.h"
#include "data/settings_repository.h"
#include "harness/async_helpers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace varnel;
using testing_support::runTask;
using testing_support::spinUntil;

namespace {

ProviderConfig customAgent(const QString &id, int priority = 50)
{
    // The name is the uppercased id; with priority 2, "mine" is expected between codex and gemini
    // in the first test.
    ProviderConfig config;
    config.id = id;
    config.name = id.toUpper();
    config.detectCommand = {id, "--version"};
    config.runCommand = {id, "run"};
    config.priority = priority;
    return config;
}

QStringList idsOf(const ProviderRegistry &registry)
{
    QStringList ids;
    for (const auto &config : registry.configs())
        ids << config->id;
    return ids;
}

class AgentSettingsControllerTest : public ::testing::Test
{
protected:
    std::shared_ptr<AgentSettingsController> loaded()
    {
        auto controller = t.scope().read(agentSettingsProvider);
        // The wait is only checked; the controller is returned even after a timeout, so later
        // expectations show the failure.
        EXPECT_TRUE(spinUntil([&] { return controller->isLoaded(); }));
        return controller;
    }
    // Decodes what is actually stored, so comparisons see what a fresh load would find.
    AgentSettings storedSettings() { return AgentSettings::decode(t.stored("agents")); }

    state_testing::TestScope t;
};

} // namespace

TEST_F(AgentSettingsControllerTest, LoadsTheStoredAgentsIntoTheRegistry)
{
    t.store("agents", AgentSettings().withConfig(customAgent("mine", 2), AgentSettingsController::builtIns()).encode());
    auto registry = t.scope().watch(providerRegistryProvider);
    // Watched before loading finishes, the registry shows only the three built-ins.
    EXPECT_EQ(idsOf(*registry.get()), (QStringList {"claude", "codex", "gemini"})) << "nothing read yet";
    loaded();
    EXPECT_EQ(idsOf(*registry.get()), (QStringList {"claude", "codex", "mine", "gemini"}));
}

TEST_F(AgentSettingsControllerTest, UnreadableStoredAgentsStillCountAsLoaded)
{
    t.store("agents", "{not json");
    auto controller = loaded();
    EXPECT_TRUE(controller->state().settings.custom().isEmpty());
    EXPECT_EQ(idsOf(*t.scope().read(providerRegistryProvider)), (QStringList {"claude", "codex", "gemini"}));
}

TEST_F(AgentSettingsControllerTest, TheRegistryFollowsTheSettingsAndNotTheLoadedFlag)
{
    int rebuilds = 0;
    auto registry = t.scope().watch(providerRegistryProvider, [&] { ++rebuilds; });
    auto controller = loaded();
    // Loading an empty store changes only the loaded flag, so the registry listener must not fire.
    EXPECT_EQ(rebuilds, 0) << "loading nothing changed only the loaded flag";

    const ProviderConfigPtr claude = registry->byId("claude");
    runTask(controller->saveAgent(claude->copyWith({.enabled = false})));
    EXPECT_EQ(rebuilds, 1);
    EXPECT_FALSE(registry->byId("claude")->enabled);
    // The registry is replaced rather than changed in place: the earlier ProviderConfigPtr still
    // reads enabled.
    EXPECT_TRUE(claude->enabled) << "holders of the old registry keep their copy";
}

TEST_F(AgentSettingsControllerTest, EveryOperationIsStored)
{
    auto controller = loaded();
    const auto &builtIns = AgentSettingsController::builtIns();
    runTask(controller->saveAgent(customAgent("mine")));
    runTask(controller->saveAgent(builtIns[1].copyWith({.enabled = false})));
    runTask(controller->reorder({"mine", "gemini", "claude", "codex"}));
    EXPECT_EQ(idsOf(*t.scope().read(providerRegistryProvider)), (QStringList {"mine", "gemini", "claude", "codex"}));
    // Comparing encodings checks that every operation was written to storage, not only applied in
    // memory.
    EXPECT_EQ(storedSettings().encode(), controller->state().settings.encode());

    // Undoes the disable saved for builtIns()[1] above, so codex is enabled again.
    runTask(controller->resetAgent("codex"));
    EXPECT_TRUE(t.scope().read(providerRegistryProvider)->byId("codex")->enabled);
    runTask(controller->removeAgent("mine"));
    EXPECT_EQ(idsOf(*t.scope().read(providerRegistryProvider)), (QStringList {"gemini", "claude", "codex"}));
    EXPECT_EQ(storedSettings().encode(), controller->state().settings.encode());
}

TEST_F(AgentSettingsControllerTest, AChangeMadeWhileTheLoadRunsIsKeptOnTopOfWhatItReads)
{
    t.store("agents", AgentSettings().withConfig(customAgent("mine"), AgentSettingsController::builtIns()).encode());
    auto controller = t.scope().read(agentSettingsProvider);
    // One pass of the event loop and then a save, so the change lands while the load is still
    // running; both "mine" from storage and "other" must survive.
    QCoreApplication::processEvents();
    runTask(controller->saveAgent(customAgent("other")));
    ASSERT_TRUE(spinUntil([&] { return controller->isLoaded(); }));
    // The load is work the scope keeps: over once nothing kept runs.
    ASSERT_TRUE(testing_support::spinUntil([&] { return t.scope().keptRunning() == 0; }));
    EXPECT_EQ(controller->state().settings.custom().size(), 2);
    EXPECT_EQ(storedSettings().custom().size(), 2);
}

TEST_F(AgentSettingsControllerTest, AFailedReadNeverLetsASaveOverwriteTheStoredAgents)
{
    t.store("agents", AgentSettings().withConfig(customAgent("mine"), AgentSettingsController::builtIns()).encode());
    // Renaming the table makes the read fail, yet the controller still counts as loaded, with no
    // custom agents.
    t.exec("ALTER TABLE settings RENAME TO settings_away");
    auto controller = loaded();
    EXPECT_TRUE(controller->state().settings.custom().isEmpty());
    t.exec("ALTER TABLE settings_away RENAME TO settings");

    // Once the table is back, the save must keep what is stored instead of writing only "other",
    // leaving ids mine then other.
    runTask(controller->saveAgent(customAgent("other")));
    const QStringList expected {"mine", "other"};
    QStringList stored;
    const AgentSettings settings = storedSettings();
    for (const auto &config : settings.custom())
        stored << config.id;
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(controller->state().settings.custom().size(), 2);
}
