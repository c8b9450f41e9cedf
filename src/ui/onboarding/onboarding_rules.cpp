/*
 * Pure rules behind the onboarding guide, with no state of their own. Every page step first clamps
 * the page into the first-to-last range, and the frame and main button come from that page plus
 * the finishing and consent flags. Agent cards and the ready summary are built from the registry
 * and the statuses board, with a checking card able to borrow blocks from the card it replaces.
 * Permission modes map to and from the three choice strings, plan falling back to ask, and the
 * consent and failure texts are filled into fixed templates.
 */
#include "ui/onboarding/onboarding_rules.h"

#include "ui/agents/agent_hint.h"
#include "ui/status/provider_state_text.h"

#include <QStringList>

#include <algorithm>

namespace varnel {

namespace {

// A hint text that tests false yields "", so card fields stay empty when the hint lacks that
// command or warning.
QString hintText(const AgentHint::Text &text)
{
    return text ? QString(*text) : QString();
}

} // namespace

// Out-of-range pages go to the nearest end: -3 gives 0 and 7 gives 2.
int onboardingPage(int page)
{
    return std::clamp(page, onboardingFirstPage, onboardingLastPage);
}

OnboardingFrame onboardingFrame(int page)
{
    // Clamped first, so an out-of-range page gets the frame of the nearest real page: page 1 shows
    // skip and back with Continue, and page 2 shows only back with Start.
    page = onboardingPage(page);
    return {.skip = page<onboardingLastPage, .back = page> onboardingFirstPage,
        .mainText = page == onboardingLastPage ? QStringLiteral("Start") : QStringLiteral("Continue")};
}

OnboardingStep onboardingNext(int page)
{
    page = onboardingPage(page);
    // On the last page the step finishes and keeps that page rather than moving past it.
    if (page == onboardingLastPage)
        return {.finish = true, .page = page};
    return {.finish = false, .page = page + 1};
}

int onboardingBack(int page)
{
    // Clamped before and after the step: 0 gives -1 and then 0, so the first page stays, and 5
    // becomes 2 and then 1.
    return onboardingPage(onboardingPage(page) - 1);
}

bool onboardingMainEnabled(int page, bool finishing, bool consentGiven)
{
    if (finishing)
        return false;
    // Earlier pages never wait for consent; only the last page, whose button finishes, does.
    return onboardingPage(page) != onboardingLastPage || consentGiven;
}

bool onboardingCanFinish(bool finishing, bool consentGiven)
{
    return !finishing && consentGiven;
}

OnboardingCard onboardingCard(const ProviderConfig &config, const ProviderStatus *status)
{
    OnboardingCard card;
    card.agentId = config.id;
    card.name = config.name;
    // An agent with no status on the board reads as checking, which also leaves its card without a
    // connect button below.
    card.state = status ? status->state : ProviderState::checking;
    card.badgeText = card.state == ProviderState::connected ? QStringLiteral("Ready") : statusLabel(card.state);
    const AgentHint *hint = agentHint(config.id);
    if (hint) {
        card.description = QString(hint->description);
        // The install block needs an install command. A login-required card prefers the sign-in
        // command, falls back to the API key command, and gets no block when it has neither.
        if (card.state == ProviderState::notInstalled && hint->installCommand) {
            card.commandLabel = QStringLiteral("Install it in a terminal:");
            card.command = hintText(hint->installCommand);
        } else if (card.state == ProviderState::loginRequired) {
            const AgentHint::Text command = hint->signInCommand ? hint->signInCommand : hint->apiKeyCommand;
            if (command) {
                card.commandLabel = QStringLiteral("Sign in from a terminal:");
                card.command = hintText(command);
            }
        }
        // The plan warning shows only for login-required or connected agents, never for missing or
        // checking ones.
        if (card.state == ProviderState::loginRequired || card.state == ProviderState::connected)
            card.planWarning = hintText(hint->planWarning);
    }
    // Not-installed and checking cards get no connect button, connected ones offer sign-in
    // options, and every other state gets How to connect.
    switch (card.state) {
    case ProviderState::notInstalled:
    case ProviderState::checking:
        break;
    case ProviderState::connected:
        card.connectText = QStringLiteral("Sign-in and API key options");
        break;
    default:
        card.connectText = QStringLiteral("How to connect");
        break;
    }
    return card;
}

OnboardingCard cardDuringCheck(OnboardingCard fresh, const OnboardingCard &shown)
{
    // Only a checking card for the same agent borrows the shown card's blocks; its name, state,
    // badge and description still come from the fresh card.
    if (fresh.state != ProviderState::checking || fresh.agentId != shown.agentId)
        return fresh;
    fresh.commandLabel = shown.commandLabel;
    fresh.command = shown.command;
    fresh.planWarning = shown.planWarning;
    fresh.connectText = shown.connectText;
    return fresh;
}

std::vector<OnboardingCard> onboardingCards(const ProviderRegistry &registry, const ProviderStatusesState &statuses)
{
    std::vector<OnboardingCard> cards;
    for (const ProviderConfigPtr &config : registry.configs()) {
        // Custom agents get no card here, though onboardingSummary still counts them.
        if (config->isBuiltIn)
            cards.push_back(onboardingCard(*config, statuses.status(config->id)));
    }
    return cards;
}

QString onboardingSummary(const ProviderRegistry &registry, const ProviderStatusesState &statuses)
{
    QStringList ready;
    for (const ProviderConfigPtr &config : registry.configs()) {
        const ProviderStatus *status = statuses.status(config->id);
        // Only connected agents count; an agent without a status is left out.
        if (status && status->state == ProviderState::connected)
            ready.append(config->name);
    }
    if (ready.isEmpty())
        return QStringLiteral("No agent is ready yet. You can still continue.");
    // With two connected agents A and B, this reads "2 ready: A, B".
    return QStringLiteral("%1 ready: %2").arg(ready.size()).arg(ready.join(QStringLiteral(", ")));
}

QString permissionChoice(PermissionMode mode)
{
    switch (mode) {
    case PermissionMode::autoEdit:
        return QStringLiteral("autoEdit");
    case PermissionMode::fullAuto:
        return QStringLiteral("fullAuto");
    // Plan has no choice of its own and falls through to "ask" after the switch.
    case PermissionMode::ask:
    case PermissionMode::plan:
        break;
    }
    return QStringLiteral("ask");
}

std::optional<PermissionMode> permissionModeFromChoice(const QString &choice)
{
    if (choice == QLatin1String("ask"))
        return PermissionMode::ask;
    if (choice == QLatin1String("autoEdit"))
        return PermissionMode::autoEdit;
    if (choice == QLatin1String("fullAuto"))
        return PermissionMode::fullAuto;
    // Any other string, "plan" and "" included, gives no mode.
    return std::nullopt;
}

QString permissionMeaning(PermissionMode mode)
{
    switch (mode) {
    case PermissionMode::autoEdit:
        return QStringLiteral("Agents can edit files. Restore points let you undo their changes.");
    case PermissionMode::fullAuto:
        return QStringLiteral("Agents edit files and run commands without asking. Only for projects you trust.");
    // Plan again reads like ask and gets the read-only meaning after the switch.
    case PermissionMode::ask:
    case PermissionMode::plan:
        break;
    }
    return QStringLiteral("Agents read and answer; they do not change files.");
}

QString consentStatement()
{
    return QStringLiteral("%1 is not affiliated with or endorsed by Anthropic, OpenAI or Google. The agents run on "
                          "this computer under my own accounts, and their terms, usage limits and billing apply.")
        .arg(productName());
}

QString consentLinksLine(const ProductAddresses &addresses)
{
    // Three spaces separate the two addresses on the single plain-text line.
    return QStringLiteral("Terms: %1   Privacy: %2").arg(addresses.terms, addresses.privacy);
}

QString onboardingFailureText(OnboardingFailure step, const QString &error)
{
    switch (step) {
    case OnboardingFailure::addProject:
        return QStringLiteral("Could not add the project: %1").arg(error);
    // storeOnboarding falls through to the default "save your choices" text after the switch.
    case OnboardingFailure::storeOnboarding:
        break;
    }
    return QStringLiteral("Could not save your choices: %1").arg(error);
}

} // namespace varnel
