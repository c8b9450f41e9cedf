// The world the end-to-end tests run in is the application's own: the agents stored in the
// settings come back through the registry the app builds, and the project is a git work tree.

#include "integration_world.h"

#include "app/agent_settings_controller.h"
#include "harness/async_helpers.h"
#include "runtime/provider_registry.h"

#include <gtest/gtest.h>

namespace integration_testing {
namespace {

using namespace varnel;

TEST(World, TheStoredAgentsAreTheOnlyEnabledOnes)
{
    World world;
    auto settings = world.scope().watch(agentSettingsProvider);
    ASSERT_TRUE(testing_support::spinUntil([&] { return settings->isLoaded(); }));
    const auto registry = world.scope().read(providerRegistryProvider);
    QStringList enabled;
    for (const ProviderConfigPtr &config : registry->configs()) {
        if (config->enabled)
            enabled << config->id;
    }
    EXPECT_EQ(enabled, (QStringList {streamAgent, codexAgent, plainAgent}));
    EXPECT_EQ(world.git({QStringLiteral("status"), QStringLiteral("--porcelain")}), QString());
}

} // namespace
} // namespace integration_testing
