#pragma once
// Which screen fills the window, from how far the user got: nothing while the stored settings are
// read (so neither onboarding nor the workspace flashes up), the welcome page before onboarding is
// done, its project page when the consent it records is still missing, else the chat workspace.
// A database file that cannot be used comes before all of them: onboarding over it would make the
// user's chats look gone.

#include <QString>

#include <optional>

namespace varnel {

enum class RootScreen {
    blank,
    onboarding,
    chat,
    databaseProblem,
};

struct RootChoice {
    RootScreen screen = RootScreen::blank;
    // The onboarding page to open at: 0 (welcome) or 2 (the project page, which holds the consent).
    int onboardingPage = 0;

    friend bool operator==(const RootChoice &, const RootChoice &) = default;
};

// onboardingDone is absent while the settings are still loading; databaseUnreadable is whether the
// existing database file was found unusable.
[[nodiscard]] RootChoice rootChoiceFor(
    std::optional<bool> onboardingDone, bool consentAccepted, bool databaseUnreadable);

// "blank", "onboarding", "chat" or "database", as the root view names its screens.
[[nodiscard]] QString rootScreenName(RootScreen screen);

} // namespace varnel
