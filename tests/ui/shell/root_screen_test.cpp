// Which screen fills the window for each stage the stored settings can be at.

#include "ui/shell/root_screen.h"

#include <gtest/gtest.h>

namespace {

using namespace varnel;

// The table fixes the precedence rootChoiceFor keeps: an unreadable database gives databaseProblem
// at every settings stage, even before the settings are read; an unknown onboarding flag (nullopt)
// gives blank even with consent; a finished onboarding without consent goes back to onboarding
// with a second value of 2 instead of chat.
TEST(RootScreen, FollowsOnboardingAndConsent)
{
    struct Case {
        const char *name;
        std::optional<bool> onboardingDone;
        bool consentAccepted;
        bool databaseUnreadable;
        RootChoice expected;
        const char *screenName;
    };
    const Case cases[] = {
        {"settings still loading", std::nullopt, false, false, {RootScreen::blank, 0}, "blank"},
        {"loading, even with consent", std::nullopt, true, false, {RootScreen::blank, 0}, "blank"},
        {"first start", false, false, false, {RootScreen::onboarding, 0}, "onboarding"},
        {"shown again after consent", false, true, false, {RootScreen::onboarding, 0}, "onboarding"},
        {"done without consent: the page that asks for it", true, false, false, {RootScreen::onboarding, 2},
            "onboarding"},
        {"done", true, true, false, {RootScreen::chat, 0}, "chat"},
        {"unusable file: never onboarding over it", false, false, true, {RootScreen::databaseProblem, 0}, "database"},
        {"unusable file, read before the settings", std::nullopt, false, true, {RootScreen::databaseProblem, 0},
            "database"},
        {"unusable file after a finished onboarding", true, true, true, {RootScreen::databaseProblem, 0}, "database"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case also checks that rootScreenName turns the chosen screen into the short name
        // shown, as databaseProblem into "database", so both functions are covered by one row.
        const RootChoice choice = rootChoiceFor(c.onboardingDone, c.consentAccepted, c.databaseUnreadable);
        EXPECT_EQ(choice, c.expected);
        EXPECT_EQ(rootScreenName(choice.screen).toStdString(), c.screenName);
    }
}

} // namespace
