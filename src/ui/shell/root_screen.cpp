/*
 * Maps the stored settings state to the screen that fills the window, checking in a fixed order,
 * and names each screen for the root view.
 */
#include "ui/shell/root_screen.h"

namespace varnel {

RootChoice rootChoiceFor(std::optional<bool> onboardingDone, bool consentAccepted, bool databaseUnreadable)
{
    // This is checked first, so an unusable database wins even while the settings are still
    // loading.
    if (databaseUnreadable)
        return {RootScreen::databaseProblem, 0};
    if (!onboardingDone)
        return {RootScreen::blank, 0};
    if (!*onboardingDone)
        return {RootScreen::onboarding, 0};
    // For example, onboarding done but no consent gives onboarding at page 2.
    if (!consentAccepted)
        return {RootScreen::onboarding, 2};
    return {RootScreen::chat, 0};
}

QString rootScreenName(RootScreen screen)
{
    switch (screen) {
    case RootScreen::onboarding:
        return QStringLiteral("onboarding");
    case RootScreen::chat:
        return QStringLiteral("chat");
    case RootScreen::databaseProblem:
        return QStringLiteral("database");
    case RootScreen::blank:
        break;
    }
    return QStringLiteral("blank");
}

} // namespace varnel
