/*
 * Tests SettingsModel over a ViewWorld scope: agent order and switching, the cooldown minutes
 * field, analytics, the permission mode and the global instructions. The fixture checks the agent
 * list against the model contract and then attaches the model to the world's scope. Each test acts
 * on the model and then polls, with spinUntil, either the provider registry or the settings
 * repository through stored(), because the stores land after the model has already changed.
 */
#include "ui/view_world.h"

#include "harness/async_helpers.h"
#include "harness/database_hold.h"
#include "harness/model_contract.h"

#include "app/agent_settings_controller.h"
#include "app/data_providers.h"
#include "data/settings_keys.h"
#include "data/settings_repository.h"
#include "runtime/provider_registry.h"
#include "ui/settings/settings_model.h"

#include <gtest/gtest.h>

using namespace varnel;
using namespace view_testing;
using testing_support::runTask;
using testing_support::spinUntil;

namespace {

QStringList shownIds(const SettingsAgentList &agents)
{
    QStringList ids;
    for (const auto &row : agents.rows())
        ids << row.agentId;
    return ids;
}

// nullopt means no value was ever stored under the key.
std::optional<QString> stored(ViewWorld &world, const char16_t *key)
{
    return runTask(world.scope().read(settingsRepositoryProvider)->getString(QString::fromUtf16(key)));
}

struct SettingsFixture : ::testing::Test {
    ViewWorld world;
    SettingsModel model;

    void SetUp() override
    {
        // The contract check runs before setScope attaches the model to the world.
        testing_support::checkModelContract(model.agents());
        model.setScope(&world.scope());
    }
};

} // namespace

TEST_F(SettingsFixture, DraggingTheFirstAgentBelowTheThirdStoresTheNewPriorities)
{
    const QStringList before = shownIds(*model.agents());
    ASSERT_GE(before.size(), 4);
    // Moving row 0 to index 2 turns ids A B C D into B C A D.
    const QStringList expected = QStringList {before[1], before[2], before[0]} + before.mid(3);

    model.moveAgent(0, 2);

    ASSERT_TRUE(spinUntil([&] { return shownIds(*model.agents()) == expected; }));
    const auto registry = world.scope().read(providerRegistryProvider);
    QStringList registryIds;
    QList<int> priorities;
    for (const auto &config : registry->configs()) {
        registryIds << config->id;
        priorities << config->priority;
    }
    EXPECT_EQ(registryIds, expected);
    // Priorities are renumbered from 1 in the new order.
    for (int i = 0; i < priorities.size(); ++i)
        EXPECT_EQ(priorities[i], i + 1);
    ASSERT_TRUE(stored(world, settings_keys::agents).has_value());
}

TEST_F(SettingsFixture, SwitchingAnAgentOffShowsOffAtOnceAndStoresIt)
{
    const auto row = [&] {
        for (const auto &r : model.agents()->rows())
            if (r.agentId == fakeAgentId)
                return r;
        // A default Row stands in when the fake agent is not listed.
        return SettingsAgentList::Row {};
    };
    ASSERT_TRUE(row().enabled);

    model.setAgentEnabled(fakeAgentId, false);

    // Checked without waiting: the row shows Off before the store has landed.
    EXPECT_FALSE(row().enabled);
    EXPECT_EQ(row().stateText, "Off");
    EXPECT_EQ(row().state, "");
    const int at = int(shownIds(*model.agents()).indexOf(fakeAgentId));
    EXPECT_EQ(model.agents()->data(model.agents()->index(at), SettingsAgentList::ToggleTooltipRole), "Turn on");
    ASSERT_TRUE(spinUntil([&] { return stored(world, settings_keys::agents).value_or("").contains("false"); }));
}

TEST_F(SettingsFixture, MinutesFieldStoresOnlyWhatChanges)
{
    ASSERT_EQ(model.cooldownMinutes(), 60);
    // The default is 60. Committing 0 shows 60, and committing 60 is the same value, so neither
    // changes anything to store.
    EXPECT_EQ(model.commitMinutes("0"), "60");
    EXPECT_EQ(model.commitMinutes("60"), "60");
    // A store, had either commit started one, would have landed by then.
    ASSERT_TRUE(testing_support::spawnedTasksEnd());
    // The key staying absent proves neither commit stored anything.
    EXPECT_FALSE(stored(world, settings_keys::fallbackCooldownMinutes).has_value());

    // 5000 is clamped to 1440, which differs from 60 and so is stored.
    EXPECT_EQ(model.commitMinutes("5000"), "1440");
    EXPECT_EQ(model.cooldownMinutes(), 1440);
    ASSERT_TRUE(spinUntil([&] { return stored(world, settings_keys::fallbackCooldownMinutes) == "1440"; }));
}

TEST_F(SettingsFixture, AnalyticsSwitchIsStored)
{
    ASSERT_TRUE(model.analyticsEnabled());
    model.setAnalyticsEnabled(false);
    EXPECT_FALSE(model.analyticsEnabled());
    ASSERT_TRUE(spinUntil([&] {
        const auto value = stored(world, settings_keys::analyticsEnabled);
        // Any stored spelling other than true or 1 counts as off.
        return value && *value != "true" && *value != "1";
    }));
}

TEST_F(SettingsFixture, PermissionChoiceOffersThreeModesAndItsLine)
{
    model.setPermissionMode("fullAuto");
    EXPECT_EQ(model.permissionMode(), "fullAuto");
    EXPECT_EQ(model.permissionLine(), "Edit files and run commands without asking. Use only in projects you trust.");
    model.setPermissionMode("plan");
    EXPECT_EQ(model.permissionMode(), "fullAuto") << "plan is not chosen on this screen";
    // The plan call changed nothing; the stored value is fullAuto under its key spelling,
    // full-auto.
    ASSERT_TRUE(spinUntil([&] { return stored(world, settings_keys::permissionMode) == "full-auto"; }));
}

TEST_F(SettingsFixture, InstructionsLoadThenSaveExactly)
{
    runTask(world.scope()
            .read(settingsRepositoryProvider)
            ->setString(QString::fromUtf16(settings_keys::globalInstructions), "be brief"));
    SettingsModel fresh;
    {
        // Held, so the read cannot have been answered before the typing below.
        testing_support::DatabaseHold hold(*world.scope().read(databaseProvider));
        fresh.setScope(&world.scope());
        fresh.setTypedInstructions("x");
        EXPECT_FALSE(fresh.canSaveInstructions()) << "nothing can be saved before the read";
        EXPECT_EQ(fresh.saveText(), "Save");
    }
    // Once the hold ends, the loaded text replaces the typed x.
    ASSERT_TRUE(spinUntil([&] { return fresh.instructionsLoaded(); }));
    EXPECT_EQ(fresh.savedInstructions(), "be brief");
    EXPECT_EQ(fresh.typedInstructions(), "be brief");
    EXPECT_EQ(fresh.saveText(), "Saved");

    // Leading spaces and the trailing newline are saved and stored exactly as typed.
    fresh.setTypedInstructions("  keep spaces\n");
    EXPECT_TRUE(fresh.canSaveInstructions());
    fresh.saveInstructions();
    ASSERT_TRUE(spinUntil([&] { return fresh.savedInstructions() == "  keep spaces\n"; }));
    EXPECT_EQ(stored(world, settings_keys::globalInstructions), "  keep spaces\n");
    EXPECT_EQ(fresh.saveText(), "Saved");
}
