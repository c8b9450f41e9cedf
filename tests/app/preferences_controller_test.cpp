/*
 * Checks how Preferences::load turns stored setting strings into typed values and how
 * PreferencesController's setters write them back. Each test builds a fresh
 * state_testing::TestScope and seeds raw strings into the settings table with store. It then reads
 * the repository or the controller through the scope's providers and drives each coroutine to its
 * end with runTask. The controller's first load runs as work the scope keeps, so tests wait for
 * keptRunning() to reach zero before they rely on the loaded state.
 */
#include "app/preferences_controller.h"

#include "app/data_providers.h"
#include "app/state_test_helpers.h"
#include "data/settings_repository.h"
#include "harness/async_helpers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace varnel;
using testing_support::runTask;

TEST(Preferences, LoadReadsEachValueAndFallsBackToItsDefault)
{
    // One row per input set: a null pointer means the key is not stored at all, and the expected
    // fields give what load must yield for it.
    struct Case {
        const char *minutes;
        const char *mode;
        const char *autoReturn;
        int expectedMinutes;
        PermissionMode expectedMode;
        bool expectedAutoReturn;
    };
    // The rows pin the parsing rules. 60 minutes is the default, 1 and 1440 are accepted, and 0
    // and 1441 fall back to 60. Modes match only the exact lowercase hyphenated words, so
    // "Auto-Edit" and "auto_edit" fall back to ask. autoReturn becomes false only for "false", so
    // "FALSE" and "no" keep true.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, 60, PermissionMode::ask, true},
        {"1440", "full-auto", "false", 1440, PermissionMode::fullAuto, false},
        {"0", "plan", "true", 60, PermissionMode::plan, true},
        {"1441", "Auto-Edit", "FALSE", 60, PermissionMode::ask, true},
        {"abc", "auto_edit", "no", 60, PermissionMode::ask, true},
        {"1", "auto-edit", nullptr, 1, PermissionMode::autoEdit, true},
    };
    for (const auto &c : cases) {
        // A new scope per row, so nothing stored by an earlier row leaks into the next.
        state_testing::TestScope t;
        if (c.minutes)
            t.store("fallback_cooldown_minutes", c.minutes);
        if (c.mode)
            t.store("permission_mode", c.mode);
        if (c.autoReturn)
            t.store("auto_return", c.autoReturn);
        // Stored the same way in every row, so the check below shows this key is read whatever the
        // other keys hold.
        t.store("queue_when_limited", "false");
        const Preferences loaded = runTask(Preferences::load(t.scope().read(settingsRepositoryProvider)));
        // Failure label, such as "0 plan", or "- -" for the row with nothing stored.
        const std::string name = std::string(c.minutes ? c.minutes : "-") + " " + (c.mode ? c.mode : "-");
        EXPECT_EQ(loaded.fallbackCooldownMinutes, c.expectedMinutes) << name;
        EXPECT_EQ(loaded.permissionMode, c.expectedMode) << name;
        EXPECT_EQ(loaded.autoReturn, c.expectedAutoReturn) << name;
        EXPECT_FALSE(loaded.queueWhenLimited) << name;
        // The chrono accessor must agree with the plain minutes field.
        EXPECT_EQ(loaded.fallbackCooldown(), std::chrono::minutes(c.expectedMinutes)) << name;
    }
}

TEST(Preferences, AFailedReadGivesEveryDefault)
{
    state_testing::TestScope t;
    t.store("fallback_cooldown_minutes", "5");
    t.store("auto_return", "false");
    // Renaming the table makes every read fail, so the stored 5 and false must not appear: load
    // gives every default instead of throwing.
    t.exec("ALTER TABLE settings RENAME TO settings_away");
    const Preferences loaded = runTask(Preferences::load(t.scope().read(settingsRepositoryProvider)));
    EXPECT_EQ(loaded.fallbackCooldownMinutes, 60);
    EXPECT_TRUE(loaded.autoReturn);
}

TEST(PreferencesController, SettersChangeTheStateFirstAndStoreTheirKeys)
{
    state_testing::TestScope t;
    auto controller = t.scope().read(preferencesProvider);
    // The load is work the scope keeps: over once nothing kept runs.
    ASSERT_TRUE(testing_support::spinUntil([&] { return t.scope().keptRunning() == 0; }));

    struct Case {
        int minutes;
        const char *stored;
    };
    // The setter clamps into 1..1440 before storing: 0 becomes "1", 5000 becomes "1440", and 90
    // stays. Both the stored string and the in-memory state must hold the clamped value.
    for (const Case c : {Case {0, "1"}, Case {5000, "1440"}, Case {90, "90"}}) {
        runTask(controller->setFallbackCooldownMinutes(c.minutes));
        EXPECT_EQ(t.stored("fallback_cooldown_minutes"), c.stored) << c.minutes;
        EXPECT_EQ(QString::number(controller->state().fallbackCooldownMinutes), c.stored) << c.minutes;
    }
    runTask(controller->setPermissionMode(PermissionMode::autoEdit));
    EXPECT_EQ(t.stored("permission_mode"), "auto-edit");
    runTask(controller->setAutoReturn(false));
    EXPECT_EQ(t.stored("auto_return"), "false");
    runTask(controller->setQueueWhenLimited(false));
    EXPECT_EQ(t.stored("queue_when_limited"), "false");
    const Preferences expected {false, false, 90, PermissionMode::autoEdit};
    const Preferences &state = controller->state();
    // std::tie compares the four fields in one expectation, so a failure prints all of them
    // together.
    EXPECT_EQ(std::tie(state.autoReturn, state.queueWhenLimited, state.fallbackCooldownMinutes, state.permissionMode),
        std::tie(
            expected.autoReturn, expected.queueWhenLimited, expected.fallbackCooldownMinutes, expected.permissionMode));
}

TEST(PreferencesController, AValueSetBeforeTheLoadFinishedWinsOverTheStoredOne)
{
    state_testing::TestScope t;
    t.store("fallback_cooldown_minutes", "5");
    t.store("auto_return", "false");
    auto controller = t.scope().read(preferencesProvider);
    // The load starts and reads the minutes; the new minutes are written after that read.
    QCoreApplication::processEvents();
    runTask(controller->setFallbackCooldownMinutes(90));
    // The load is work the scope keeps: over once nothing kept runs.
    ASSERT_TRUE(testing_support::spinUntil([&] { return t.scope().keptRunning() == 0; }));
    // The 90 set while the load was running is kept, and the stored 5 is not applied over it.
    EXPECT_EQ(controller->state().fallbackCooldownMinutes, 90);
    EXPECT_FALSE(controller->state().autoReturn) << "the values not set still load";
    // The setter's write reached storage as well as the state.
    EXPECT_EQ(t.stored("fallback_cooldown_minutes"), "90");
}
