#pragma once
// The rules of the onboarding guide: which page follows which, what the frame shows on each page,
// what an agent's card says, the summary under the cards, and how the permission mode reads on
// the project page. The guide has three pages: 0 welcome, 1 agents, 2 project.

#include "app/provider_statuses_state.h"
#include "models/permission_mode.h"
#include "models/provider_state.h"
#include "models/provider_status.h"
#include "runtime/provider_registry.h"
#include "support/product.h"

#include <QString>

#include <optional>
#include <vector>

namespace varnel {

inline constexpr int onboardingFirstPage = 0;
inline constexpr int onboardingLastPage = 2;

// A page number brought into 0..2.
[[nodiscard]] int onboardingPage(int page);

// What the frame around a page shows.
struct OnboardingFrame {
    bool skip = false;
    bool back = false;
    // "Continue" or "Start".
    QString mainText;

    bool operator==(const OnboardingFrame &) const = default;
};
[[nodiscard]] OnboardingFrame onboardingFrame(int page);

// The main button (and the Right key): the next page, or finishing on the last one.
struct OnboardingStep {
    bool finish = false;
    int page = 0;

    bool operator==(const OnboardingStep &) const = default;
};
[[nodiscard]] OnboardingStep onboardingNext(int page);
// The Left key and "Back": one page back, the first page stays.
[[nodiscard]] int onboardingBack(int page);

// The main button can be pressed: not while finishing, and on the last page only with consent.
[[nodiscard]] bool onboardingMainEnabled(int page, bool finishing, bool consentGiven);
// Finishing may start: not a second time, and never without consent.
[[nodiscard]] bool onboardingCanFinish(bool finishing, bool consentGiven);

// One agent's card on the agents page.
struct OnboardingCard {
    QString agentId;
    QString name;
    ProviderState state = ProviderState::checking;
    // The hint's one line under the name; "" without a hint.
    QString description;
    // "Ready" for a connected agent, else the state's label; the spinner shows while checking.
    QString badgeText;
    // The label above the command box and its command; both "" when there is no block.
    QString commandLabel;
    QString command;
    // Small warning text; "" for none.
    QString planWarning;
    // The connect button's text; "" when the card has no button.
    QString connectText;

    bool operator==(const OnboardingCard &) const = default;
};

// The card of an agent; status null while the board has none for it (it reads as checking).
[[nodiscard]] OnboardingCard onboardingCard(const ProviderConfig &config, const ProviderStatus *status);
// The card while its agent is checked again: it keeps the command block, warning and connect button
// it showed before the check (shown), so that the page does not shrink and grow around every check;
// the button waits for the answer. Any other card is fresh as it is.
[[nodiscard]] OnboardingCard cardDuringCheck(OnboardingCard fresh, const OnboardingCard &shown);
// One card per built-in agent, in registry order.
[[nodiscard]] std::vector<OnboardingCard> onboardingCards(
    const ProviderRegistry &registry, const ProviderStatusesState &statuses);
// The line beside "Check again": which agents of the registry (custom ones included) are ready.
[[nodiscard]] QString onboardingSummary(const ProviderRegistry &registry, const ProviderStatusesState &statuses);

// The project page's three-way choice shows "ask", "autoEdit" or "fullAuto"; plan reads as ask.
[[nodiscard]] QString permissionChoice(PermissionMode mode);
// The mode a choice stores; none for a value that is no choice.
[[nodiscard]] std::optional<PermissionMode> permissionModeFromChoice(const QString &choice);
// What the stored mode lets agents do, under the choice.
[[nodiscard]] QString permissionMeaning(PermissionMode mode);

// What the user agrees to in the consent box.
[[nodiscard]] QString consentStatement();
// The consent box's second line, the addresses of the terms and privacy pages as plain text.
[[nodiscard]] QString consentLinksLine(const ProductAddresses &addresses);

// The text shown when finishing failed; the step is what failed.
enum class OnboardingFailure { addProject, storeOnboarding };
[[nodiscard]] QString onboardingFailureText(OnboardingFailure step, const QString &error);

} // namespace varnel
