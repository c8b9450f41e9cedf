/*
 * Tests the pure rules behind the onboarding guide: each page's buttons and where next and back
 * lead, and when the main button is enabled. They also cover the card and summary shown for each
 * agent, how permission modes map to the page's choices, how a card being checked again keeps its
 * earlier text, and the consent links line. Each test walks a table of cases under SCOPED_TRACE,
 * so a failure names its case. The agent() and status() helpers build the inputs for the card and
 * summary rules, and registryOf wraps configs into a ProviderRegistry.
 */
#include "ui/onboarding/onboarding_rules.h"

#include "harness/qt_printers.h"

#include <gtest/gtest.h>

#include <memory>

using namespace varnel;

namespace {

TEST(OnboardingRulesTest, TheFrameOfEachPage)
{
    // For each page the table gives the buttons the frame shows, the main button's text, what next
    // does (finish on the last page, otherwise go one page on) and the page that back leads to.
    const struct {
        int page;
        OnboardingFrame frame;
        OnboardingStep next;
        int back;
    } cases[] = {
        {0, {.skip = true, .back = false, .mainText = "Continue"}, {.finish = false, .page = 1}, 0},
        {1, {.skip = true, .back = true, .mainText = "Continue"}, {.finish = false, .page = 2}, 0},
        {2, {.skip = false, .back = true, .mainText = "Start"}, {.finish = true, .page = 2}, 1},
        // A page out of range reads as the nearest page.
        {-1, {.skip = true, .back = false, .mainText = "Continue"}, {.finish = false, .page = 1}, 0},
        {7, {.skip = false, .back = true, .mainText = "Start"}, {.finish = true, .page = 2}, 1},
    };
    // Out-of-range pages clamp: -1 gets page 0's frame with next leading to 1, while 7 gets the
    // last page's frame, whose next finishes and stays on 2.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(onboardingFrame(c.page), c.frame);
        EXPECT_EQ(onboardingNext(c.page), c.next);
        EXPECT_EQ(onboardingBack(c.page), c.back);
    }
}

TEST(OnboardingRulesTest, TheMainButtonNeedsConsentOnlyOnTheLastPageAndNeverWhileFinishing)
{
    // The main button is off whenever finishing; otherwise it needs consent only on page 2.
    const struct {
        int page;
        bool finishing;
        bool consent;
        bool enabled;
    } cases[] = {
        {0, false, false, true},
        {1, false, false, true},
        {2, false, false, false},
        {2, false, true, true},
        {2, true, true, false},
        {1, true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(
            testing::Message() << "page " << c.page << " finishing " << c.finishing << " consent " << c.consent);
        EXPECT_EQ(onboardingMainEnabled(c.page, c.finishing, c.consent), c.enabled);
    }
    // Of the three pairs tried, onboardingCanFinish holds only for false followed by true.
    EXPECT_TRUE(onboardingCanFinish(false, true));
    EXPECT_FALSE(onboardingCanFinish(false, false));
    EXPECT_FALSE(onboardingCanFinish(true, true));
}

// An agent is built-in unless told otherwise; only built-in agents get onboarding cards, as the
// registry test shows.
ProviderConfig agent(const QString &id, const QString &name, bool builtIn = true)
{
    ProviderConfig config;
    config.id = id;
    config.name = name;
    config.isBuiltIn = builtIn;
    return config;
}

ProviderStatus status(const QString &id, ProviderState state)
{
    ProviderStatus value;
    value.id = id;
    value.state = state;
    return value;
}

TEST(OnboardingRulesTest, AnAgentsCardFollowsItsStateAndHint)
{
    const QString geminiWarning = QStringLiteral(
        "Signing in with a personal Google account (Google AI Pro or Ultra) no longer works in Gemini CLI, and Google "
        "may suspend accounts that use it through other apps. Use an API key instead.");
    // Each case gives an agent, its status or none yet, and every text its card should show.
    const struct {
        const char *name;
        ProviderConfig config;
        std::optional<ProviderState> state;
        QString badge, description, label, command, warning, connect;
    } cases[] = {
        {"no status yet", agent("claude", "Claude Code"), std::nullopt, "Checking\u2026", "Anthropic's coding agent",
            "", "", "", ""},
        {"not installed", agent("claude", "Claude Code"), ProviderState::notInstalled, "Not installed",
            "Anthropic's coding agent", "Install it in a terminal:", "npm install -g @anthropic-ai/claude-code", "",
            ""},
        {"signed out", agent("codex", "Codex CLI"), ProviderState::loginRequired, "Sign in needed",
            "OpenAI's coding agent (ChatGPT)", "Sign in from a terminal:", "codex login", "", "How to connect"},
        {"claude signed out", agent("claude", "Claude Code"), ProviderState::loginRequired, "Sign in needed",
            "Anthropic's coding agent", "Sign in from a terminal:", "claude auth login", "", "How to connect"},
        {"connected", agent("claude", "Claude Code"), ProviderState::connected, "Ready", "Anthropic's coding agent", "",
            "", "", "Sign-in and API key options"},
        {"limited", agent("codex", "Codex CLI"), ProviderState::limitReached, "Limit reached",
            "OpenAI's coding agent (ChatGPT)", "", "", "", "How to connect"},
        {"disabled", agent("gemini", "Gemini CLI"), ProviderState::disabled, "Disabled", "Google's coding agent", "",
            "", "", "How to connect"},
        // Neither a sign-in nor an API-key command: no block, but the button stays.
        {"signed out without a command", agent("gemini", "Gemini CLI"), ProviderState::loginRequired, "Sign in needed",
            "Google's coding agent", "", "", geminiWarning, "How to connect"},
        {"plan warning when connected", agent("gemini", "Gemini CLI"), ProviderState::connected, "Ready",
            "Google's coding agent", "", "", geminiWarning, "Sign-in and API key options"},
        {"no plan warning when not installed", agent("gemini", "Gemini CLI"), ProviderState::notInstalled,
            "Not installed", "Google's coding agent", "Install it in a terminal:", "npm install -g @google/gemini-cli",
            "", ""},
        {"an agent without a hint", agent("mine", "My CLI", false), ProviderState::notInstalled, "Not installed", "",
            "", "", "", ""},
    };
    // With no status, the card checks and shows only name, description and a checking badge. A
    // not-installed built-in shows an install command but no connect button, and an agent with no
    // hint shows only its name and badge.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ProviderStatus> value
            = c.state ? std::optional(status(c.config.id, *c.state)) : std::nullopt;
        // value lives for the whole loop body, so the pointer to its content stays valid through
        // the call; a case without a status passes null.
        const OnboardingCard card = onboardingCard(c.config, value ? &*value : nullptr);
        EXPECT_EQ(card.agentId, c.config.id);
        EXPECT_EQ(card.name, c.config.name);
        EXPECT_EQ(card.state, c.state.value_or(ProviderState::checking));
        EXPECT_EQ(card.badgeText, c.badge);
        EXPECT_EQ(card.description, c.description);
        EXPECT_EQ(card.commandLabel, c.label);
        EXPECT_EQ(card.command, c.command);
        // The plan warning appears for one built-in agent when it is signed out or connected, and
        // not when it is not installed.
        EXPECT_EQ(card.planWarning, c.warning);
        EXPECT_EQ(card.connectText, c.connect);
    }
}

ProviderRegistry registryOf(const QList<ProviderConfig> &configs)
{
    // Each config is copied into its own shared const pointer, the form ProviderRegistry takes.
    QList<ProviderConfigPtr> pointers;
    for (const ProviderConfig &config : configs)
        pointers.append(std::make_shared<const ProviderConfig>(config));
    return ProviderRegistry(pointers);
}

TEST(OnboardingRulesTest, CardsForBuiltInsOnlyAndASummaryOfEveryReadyAgent)
{
    // Two custom agents sit among the three built-ins, so the tests can check both that cards skip
    // custom agents and that the summary keeps registry order.
    const ProviderRegistry registry = registryOf({agent("claude", "Claude Code"), agent("mine", "My CLI", false),
        agent("codex", "Codex CLI"), agent("gemini", "Gemini CLI"), agent("other", "Other CLI", false)});
    const struct {
        const char *name;
        std::vector<std::pair<QString, ProviderStatus>> statuses;
        QString summary;
    } cases[] = {
        {"nothing checked yet", {}, "No agent is ready yet. You can still continue."},
        {"none ready",
            {{"claude", status("claude", ProviderState::notInstalled)},
                {"codex", status("codex", ProviderState::loginRequired)}},
            "No agent is ready yet. You can still continue."},
        {"a custom agent counts",
            {{"mine", status("mine", ProviderState::connected)},
                {"codex", status("codex", ProviderState::loginRequired)}},
            "1 ready: My CLI"},
        {"in registry order",
            {{"other", status("other", ProviderState::connected)},
                {"gemini", status("gemini", ProviderState::connected)},
                {"claude", status("claude", ProviderState::connected)}},
            "3 ready: Claude Code, Gemini CLI, Other CLI"},
        {"a limited agent is not ready",
            {{"claude", status("claude", ProviderState::limitReached)},
                {"codex", status("codex", ProviderState::connected)}},
            "1 ready: Codex CLI"},
    };
    // Whatever the statuses, the cards stay the three built-ins in registry order. The summary
    // counts only connected agents and lists them in registry order rather than status order, so a
    // limit-reached agent is left out and a connected custom agent counts.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ProviderStatusesState state {.statuses = c.statuses};
        EXPECT_EQ(onboardingSummary(registry, state), c.summary);
        const std::vector<OnboardingCard> cards = onboardingCards(registry, state);
        ASSERT_EQ(cards.size(), 3u);
        EXPECT_EQ(cards[0].agentId, "claude");
        EXPECT_EQ(cards[1].agentId, "codex");
        EXPECT_EQ(cards[2].agentId, "gemini");
    }
}

TEST(OnboardingRulesTest, PlanReadsAsAskAndEachModeHasItsMeaning)
{
    const struct {
        PermissionMode mode;
        QString choice;
        QString meaning;
    } cases[] = {
        {PermissionMode::ask, "ask", "Agents read and answer; they do not change files."},
        {PermissionMode::plan, "ask", "Agents read and answer; they do not change files."},
        {PermissionMode::autoEdit, "autoEdit", "Agents can edit files. Restore points let you undo their changes."},
        {PermissionMode::fullAuto, "fullAuto",
            "Agents edit files and run commands without asking. Only for projects you trust."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.choice.toStdString());
        EXPECT_EQ(permissionChoice(c.mode), c.choice);
        EXPECT_EQ(permissionMeaning(c.mode), c.meaning);
    }
    // Only the three choice names map back to a mode: plan is no choice, and a hyphenated spelling
    // is not accepted either.
    EXPECT_EQ(permissionModeFromChoice("ask"), PermissionMode::ask);
    EXPECT_EQ(permissionModeFromChoice("autoEdit"), PermissionMode::autoEdit);
    EXPECT_EQ(permissionModeFromChoice("fullAuto"), PermissionMode::fullAuto);
    EXPECT_EQ(permissionModeFromChoice("plan"), std::nullopt);
    EXPECT_EQ(permissionModeFromChoice("auto-edit"), std::nullopt);
}

TEST(OnboardingRulesTest, ACardCheckedAgainKeepsWhatItShowedUntilTheAnswer)
{
    // This config sets only the id and the name.
    const ProviderConfig codex = [] {
        ProviderConfig config;
        config.id = QStringLiteral("codex");
        config.name = QStringLiteral("Codex CLI");
        return config;
    }();
    // Builds this agent's card for a given state, or with no status at all when state is empty.
    const auto cardIn = [&](std::optional<ProviderState> state) {
        const std::optional<ProviderStatus> value
            = state ? std::optional(ProviderStatus {.id = codex.id, .state = *state}) : std::nullopt;
        return onboardingCard(codex, value ? &*value : nullptr);
    };
    const OnboardingCard signedOut = cardIn(ProviderState::loginRequired);
    const OnboardingCard checking = cardIn(ProviderState::checking);
    const OnboardingCard connected = cardIn(ProviderState::connected);
    // These guards give the cases below something to show: the signed-out card has a command to
    // keep, and the checking card has no connect text of its own.
    ASSERT_FALSE(signedOut.command.isEmpty());
    ASSERT_TRUE(checking.connectText.isEmpty());

    const struct {
        const char *what;
        OnboardingCard fresh;
        OnboardingCard shown;
        OnboardingCard expected;
    } cases[] = {
        // Checked again: the spinner, with the block and the button it had.
        {"signed out, checked again", checking, signedOut,
            [&] {
                OnboardingCard card = checking;
                card.commandLabel = signedOut.commandLabel;
                card.command = signedOut.command;
                card.planWarning = signedOut.planWarning;
                card.connectText = signedOut.connectText;
                return card;
            }()},
        {"the first check", checking, checking, checking},
        // The answer replaces it all.
        {"the answer", connected, signedOut, connected},
    };
    // cardDuringCheck returns the fresh card, except that a checking card takes the command label,
    // command, plan warning and connect text from the card already shown for the same agent.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cardDuringCheck(c.fresh, c.shown), c.expected);
    }
    // The same card under another agent id shows that borrowing needs a matching agent.
    OnboardingCard other = signedOut;
    other.agentId = QStringLiteral("claude");
    EXPECT_EQ(cardDuringCheck(checking, other), checking) << "another agent's card lends nothing";
}

TEST(OnboardingRulesTest, TheConsentLinksArePlainAddressesThreeBlanksApart)
{
    // The line holds only the terms and privacy addresses, as Terms: then Privacy:, joined by
    // three spaces; the third address is left out.
    EXPECT_EQ(consentLinksLine({"https://example.org/terms", "https://example.org/privacy", "help@example.org"}),
        "Terms: https://example.org/terms   Privacy: https://example.org/privacy");
    // The product's own addresses are checked by shape only, so the test does not depend on their
    // exact values.
    const QString line = consentLinksLine(productAddresses());
    EXPECT_TRUE(line.startsWith("Terms: https://")) << line.toStdString();
    EXPECT_TRUE(line.contains("/terms   Privacy: https://")) << line.toStdString();
    EXPECT_TRUE(line.endsWith("/privacy")) << line.toStdString();
}

} // namespace
