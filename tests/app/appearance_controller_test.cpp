/*
 * Tests the appearance controller, which loads the theme, onboarding and consent settings
 * asynchronously, falls back to defaults when a stored value is missing or not recognised, and
 * writes each value back when a setter is called. loaded() reads the controller and waits until
 * onboardingDone holds a value, which these tests use as the sign that the load is over. The last
 * test checks that a setter called while the load is still running is not overwritten by the value
 * the load read.
 */
#include "app/appearance_controller.h"

#include "app/state_test_helpers.h"
#include "harness/async_helpers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace varnel;
using testing_support::runTask;

namespace {

class AppearanceControllerTest : public ::testing::Test
{
protected:
    std::shared_ptr<AppearanceController> loaded()
    {
        auto controller = t.scope().read(appearanceProvider);
        // onboardingDone stays empty until the load has run, so it having a value marks the load
        // as over.
        EXPECT_TRUE(testing_support::spinUntil([&] { return controller->state().onboardingDone.has_value(); }));
        return controller;
    }

    state_testing::TestScope t;
};

} // namespace

TEST_F(AppearanceControllerTest, StartsUnknownThenLoadsTheStoredValuesWithTheirFallbacks)
{
    // Each case gives the stored text for the three keys (nullopt means the key is not stored) and
    // the state expected after the load.
    struct Case {
        std::optional<QString> theme, onboarding, consent;
        ThemeMode themeMode;
        bool onboardingDone, consentAccepted;
    };
    // Traced through the cases: the stored text is matched exactly, so "Dark" and "TRUE" fall back
    // to system and false; only consent "1" counts as accepted, while "2" and "abc" do not.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, ThemeMode::system, false, false},
        {"dark", "true", "1", ThemeMode::dark, true, true},
        {"light", "false", "1", ThemeMode::light, false, true},
        {"Dark", "TRUE", "2", ThemeMode::system, false, false},
        {"dark", "true", "abc", ThemeMode::dark, true, false},
    };
    for (const auto &c : cases) {
        // A fresh scope per case, so values stored for one case never reach the next.
        state_testing::TestScope scope;
        if (c.theme)
            scope.store("theme_mode", *c.theme);
        if (c.onboarding)
            scope.store("onboarding_done", *c.onboarding);
        if (c.consent)
            scope.store("consent_version", *c.consent);
        auto controller = scope.scope().read(appearanceProvider);
        // Right after the read the load has not run yet, so onboarding must still be unknown.
        EXPECT_FALSE(controller->onboardingKnown());
        ASSERT_TRUE(testing_support::spinUntil([&] { return controller->onboardingKnown(); }));
        const auto &state = controller->state();
        // A readable label for failure messages, with "-" for each key that was not stored.
        const QString name = c.theme.value_or("-") + " " + c.onboarding.value_or("-") + " " + c.consent.value_or("-");
        EXPECT_EQ(state.themeMode, c.themeMode) << name.toStdString();
        EXPECT_EQ(state.onboardingDone, c.onboardingDone) << name.toStdString();
        EXPECT_EQ(state.consentAccepted, c.consentAccepted) << name.toStdString();
    }
}

TEST_F(AppearanceControllerTest, SettersChangeTheStateAndStoreTheirKeys)
{
    auto controller = loaded();
    runTask(controller->setThemeMode(ThemeMode::light));
    EXPECT_EQ(controller->state().themeMode, ThemeMode::light);
    EXPECT_EQ(t.stored("theme_mode"), "light");

    // Finishing onboarding also records consent, storing consent version "1" next to
    // onboarding_done.
    runTask(controller->finishOnboarding());
    EXPECT_TRUE(controller->onboardingDone());
    EXPECT_TRUE(controller->consentAccepted());
    EXPECT_EQ(t.stored("onboarding_done"), "true");
    EXPECT_EQ(t.stored("consent_version"), "1");

    // Showing onboarding again clears onboarding_done but keeps the consent that was already
    // given.
    runTask(controller->showOnboarding());
    EXPECT_FALSE(controller->onboardingDone());
    EXPECT_TRUE(controller->consentAccepted());
    EXPECT_EQ(t.stored("onboarding_done"), "false");
}

TEST_F(AppearanceControllerTest, AValueSetBeforeTheLoadFinishedIsNotUndoneByIt)
{
    t.store("theme_mode", "light");
    t.store("onboarding_done", "false");
    // Both values are stored as "light" and "false" before the controller exists, so the load will
    // read them.
    auto controller = t.scope().read(appearanceProvider);
    // The load starts and reads the theme; the new theme is written after that read.
    QCoreApplication::processEvents();
    // The dark theme is set and written after the load has read "light"; the load must not put
    // "light" back.
    runTask(controller->setThemeMode(ThemeMode::dark));
    ASSERT_TRUE(testing_support::spinUntil([&] { return controller->onboardingKnown(); }));
    EXPECT_EQ(controller->state().themeMode, ThemeMode::dark);
    // The onboarding value still comes from the load, since nothing set it in the meantime.
    EXPECT_EQ(controller->state().onboardingDone, false);
    EXPECT_EQ(t.stored("theme_mode"), "dark");
}
