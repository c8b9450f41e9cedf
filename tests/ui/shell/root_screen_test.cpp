// Which screen fills the window for each stage the stored settings can be at.

#include "ui/shell/root_screen.h"

#include <gtest/gtest.h>

namespace {

using namespace varnel;

TEST(RootScreen, FollowsOnboardingAndConsent)
{
    struct Case {
        const char *name;
        std::optional<bool> onboardingDone;
        bool consentAccepted;
        RootChoice expected;
        const char *screenName;
    };
    const Case cases[] = {
        {"settings still loading", std::nullopt, false, {RootScreen::blank, 0}, "blank"},
        {"loading, even with consent", std::nullopt, true, {RootScreen::blank, 0}, "blank"},
        {"first start", false, false, {RootScreen::onboarding, 0}, "onboarding"},
        {"shown again after consent", false, true, {RootScreen::onboarding, 0}, "onboarding"},
        {"done without consent: the page that asks for it", true, false, {RootScreen::onboarding, 2}, "onboarding"},
        {"done", true, true, {RootScreen::chat, 0}, "chat"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RootChoice choice = rootChoiceFor(c.onboardingDone, c.consentAccepted);
        EXPECT_EQ(choice, c.expected);
        EXPECT_EQ(rootScreenName(choice.screen).toStdString(), c.screenName);
    }
}

} // namespace
