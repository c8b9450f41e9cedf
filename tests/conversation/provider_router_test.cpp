/*
 * Tests how the router picks which agent and which model answers a chat, and how it builds an
 * agent's list of models to try. Each decide case builds a fresh router from one fixed registry,
 * the case's statuses and model limits, no chat-chosen models, and a clock frozen at kNow. Model
 * limits are written as offsets from now and turned into absolute times first. describe flattens
 * each decision into one short line, so every case is checked as a single string compare.
 */
#include "conversation/provider_router.h"

#include <gtest/gtest.h>

#include <string>

using namespace varnel;

namespace {

// The frozen clock: every reset time in the cases is an offset from this value, so "now" is the
// same on every run.
constexpr qint64 kNow = 1'800'000'000;

// Builds an immutable shared config whose name is the upper-cased id. Only agents that choose
// models get model arguments holding the {model} placeholder; the modelChain test shows that an
// agent without them runs with no model, even if it has a default.
ProviderConfigPtr makeAgent(const char *id, int priority, bool choosesModels, std::optional<QString> defaultModel,
    QStringList fallbacks, bool enabled = true)
{
    ProviderConfig config;
    config.id = QString::fromLatin1(id);
    config.name = config.id.toUpper();
    config.priority = priority;
    config.enabled = enabled;
    if (choosesModels)
        config.modelArgs = {QStringLiteral("--model"), QStringLiteral("{model}")};
    config.defaultModel = std::move(defaultModel);
    config.fallbackModels = std::move(fallbacks);
    return std::make_shared<const ProviderConfig>(std::move(config));
}

// resetAt is set only when an offset is given, as kNow plus that offset. For example, status("a",
// limitReached, 900) resets 900 s after now, and a negative offset puts the reset in the past.
ProviderStatus status(const char *id, ProviderState state, std::optional<qint64> resetIn = std::nullopt)
{
    ProviderStatus made;
    made.id = QString::fromLatin1(id);
    made.state = state;
    if (resetIn)
        made.resetAt = kNow + *resetIn;
    return made;
}

// The table relies on ProviderState's enumerators counting up from zero in exactly this order.
const char *stateName(ProviderState state)
{
    static const char *names[]
        = {"checking", "connected", "notInstalled", "loginRequired", "limitReached", "overBudget", "disabled"};
    return names[static_cast<int>(state)];
}

// Turns each kind of decision into text: "use id[:model][ unavailable x][ returnedFrom y]",
// "pinned id state" or "pinned id -" when there is no status, and "none" followed by the optional
// reset and id. Resets are shown relative to kNow again, so "none +300 b" means b frees up 300 s
// from now.
std::string describe(const RouteDecision &decision)
{
    auto reset = [](const std::optional<qint64> &at) {
        return at ? " +" + std::to_string(*at - kNow) : std::string();
    };
    if (const auto *use = std::get_if<UseProvider>(&decision)) {
        std::string text = "use " + use->config->id.toStdString();
        if (use->model)
            text += ":" + use->model->toStdString();
        if (use->unavailable)
            text += " unavailable " + use->unavailable->id.toStdString();
        if (use->returnedFrom)
            text += " returnedFrom " + use->returnedFrom->id.toStdString();
        return text;
    }
    if (const auto *pinned = std::get_if<PinnedUnavailable>(&decision))
        return "pinned " + pinned->config->id.toStdString() + " "
            + (pinned->status ? stateName(pinned->status->state) : "-") + reset(pinned->resetAt);
    // Reached only after the other two alternatives are ruled out; std::get would throw if the
    // variant held anything else.
    const auto &none = std::get<NoneAvailable>(decision);
    return "none" + reset(none.resetAt) + (none.config ? " " + none.config->id.toStdString() : std::string());
}

// One row of the table: what the router knows (statuses and model limits), the four arguments to
// decide, and the expected describe text.
struct DecideCase {
    const char *name;
    QList<ProviderStatus> statuses;
    QHash<QString, qint64> modelLimits; // reset times relative to now
    std::optional<QString> current;
    bool autoReturn;
    std::optional<QString> pinned;
    // Keys already tried, as limitKey makes them: an agent id alone, or "id#model".
    QSet<QString> exclude;
    std::string expected;
};

TEST(ProviderRouter, DecidesWhichAgentAndModelAnswers)
{
    // Given out of priority order; d is switched off and would otherwise reset first of all.
    const QList<ProviderConfigPtr> registry = {
        makeAgent("b", 2, false, std::nullopt, {}),
        makeAgent("a", 1, true, QStringLiteral("a1"), {QStringLiteral("a2")}),
        makeAgent("c", 3, true, std::nullopt, {QStringLiteral("c2")}),
        makeAgent("d", 0, false, std::nullopt, {}, /*enabled=*/false),
    };
    using S = ProviderState;
    // limitedD has the earliest reset (60 s), but d is disabled in the registry, so "earliest
    // reset" must still pick b at +300.
    const auto limitedA = status("a", S::limitReached, 900);
    const auto limitedB = status("b", S::limitReached, 300);
    const auto missingC = status("c", S::notInstalled);
    const auto limitedD = status("d", S::limitReached, 60);
    const QString a = QStringLiteral("a"), b = QStringLiteral("b"), c = QStringLiteral("c");
    // Both models in a's chain (a1, then a2), so excluding these leaves a with nothing to try.
    const QSet<QString> allOfA = {QStringLiteral("a#a1"), QStringLiteral("a#a2")};
    // Worked example for "every model limited": a1 is blocked for 600 s and a2 for 300 s, so a has
    // no usable model and routing moves to b, naming a as unavailable. In "agent without a default
    // model", a is not installed and b is limited, so c answers with no model. Excluding the bare
    // key "c" then moves on to c's fallback, c2.
    const DecideCase cases[] = {
        // Auto mode.
        {"no current agent", {}, {}, {}, false, {}, {}, "use a:a1"},
        {"stays with a usable current agent", {}, {}, b, false, {}, {}, "use b"},
        {"returns to an earlier agent", {}, {}, b, true, {}, {}, "use a:a1 returnedFrom b"},
        {"returning from the first agent is no return", {}, {}, a, true, {}, {}, "use a:a1"},
        {"returns only to a usable agent", {limitedA}, {}, b, true, {}, {}, "use b"},
        {"an unknown current agent is ignored", {}, {}, QStringLiteral("gone"), false, {}, {}, "use a:a1"},
        {"current not installed", {status("a", S::notInstalled)}, {}, a, false, {}, {}, "use b unavailable a"},
        {"current signed out", {status("a", S::loginRequired)}, {}, a, false, {}, {}, "use b unavailable a"},
        {"current switched off on the board", {status("a", S::disabled)}, {}, a, false, {}, {}, "use b unavailable a"},
        {"checking counts as available", {status("a", S::checking)}, {}, {}, false, {}, {}, "use a:a1"},
        {"current at its limit", {limitedA}, {}, a, false, {}, {}, "use b unavailable a"},
        {"a limit whose reset passed", {status("a", S::limitReached, -10)}, {}, {}, false, {}, {}, "use a:a1"},
        {"a limit without a reset time", {status("a", S::limitReached)}, {}, {}, false, {}, {}, "use a:a1"},
        // Budgets.
        {"over budget for good", {status("a", S::overBudget)}, {}, {}, false, {}, {}, "use b"},
        {"over budget until later", {status("a", S::overBudget, 60)}, {}, {}, false, {}, {}, "use b"},
        {"budget period ended", {status("a", S::overBudget, 0)}, {}, {}, false, {}, {}, "use a:a1"},
        // Limited models.
        {"default model limited", {}, {{"a#a1", 600}}, a, false, {}, {}, "use a:a2"},
        {"a model limit that passed", {}, {{"a#a1", -1}}, a, false, {}, {}, "use a:a1"},
        {"every model limited", {}, {{"a#a1", 600}, {"a#a2", 300}}, a, false, {}, {}, "use b unavailable a"},
        {"every model tried", {}, {}, a, false, {}, allOfA, "use b unavailable a"},
        {"agent without a default model", {status("a", S::notInstalled), limitedB}, {}, {}, false, {}, {}, "use c"},
        {"its fallback", {status("a", S::notInstalled), limitedB}, {}, {}, false, {}, {QStringLiteral("c")},
            "use c:c2"},
        // Pinned.
        {"pinned and usable", {}, {}, a, true, b, {}, "use b"},
        {"pinned at its limit", {limitedA}, {}, b, false, a, {}, "pinned a limitReached +900"},
        {"pinned, models tried, none limited", {}, {}, a, false, a, allOfA, "pinned a -"},
        {"pinned, models tried and limited", {status("a", S::connected)}, {{"a#a1", 600}, {"a#a2", 300}}, a, false, a,
            allOfA, "pinned a connected +300"},
        {"pinned without a status", {}, {}, {}, false, c, {QStringLiteral("c"), QStringLiteral("c#c2")}, "pinned c -"},
        {"pinned to an unknown agent", {}, {}, {}, false, QStringLiteral("gone"), {}, "use a:a1"},
        // Nobody available.
        {"earliest reset", {limitedA, limitedB, missingC, limitedD}, {}, a, false, {}, {}, "none +300 b"},
        {"equal resets go to the first in priority", {limitedA, status("b", S::limitReached, 900), missingC}, {}, a,
            false, {}, {}, "none +900 a"},
        {"a model reset counts", {limitedB, missingC}, {{"a#a1", 200}, {"a#a2", 100}}, a, false, {}, {}, "none +100 a"},
        {"tried but not limited has no reset", {status("c", S::limitReached, 600)}, {}, a, false, {},
            allOfA + QSet<QString> {b, QStringLiteral("c#c2")}, "none +600 c"},
        {"nothing known", {status("a", S::loginRequired), status("b", S::overBudget), missingC}, {}, {}, false, {}, {},
            "none"},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        QHash<QString, ProviderStatus> statuses;
        for (const auto &s : tc.statuses)
            statuses.insert(s.id, s);
        QHash<QString, qint64> limits;
        // Turns relative offsets into absolute times: {"a#a1", 600} becomes kNow + 600.
        for (auto it = tc.modelLimits.cbegin(); it != tc.modelLimits.cend(); ++it)
            limits.insert(it.key(), kNow + it.value());
        // The empty fourth argument means no chat has chosen a model; the clock always returns
        // kNow.
        const ProviderRouter router(registry, statuses, limits, {}, [] { return kNow; });
        EXPECT_EQ(describe(router.decide(tc.current, tc.autoReturn, tc.pinned, tc.exclude)), tc.expected);
    }
}

// Even with current and pinned both naming "a", an empty registry yields "none" with no reset. A
// pin to an unknown agent falls back to normal routing, as the "gone" case shows.
TEST(ProviderRouter, AnEmptyRegistryHasNobody)
{
    const ProviderRouter router({}, {}, {}, {}, [] { return kNow; });
    EXPECT_EQ(describe(router.decide(QStringLiteral("a"), true, QStringLiteral("a"))), "none");
}

TEST(ProviderRouter, ModelChainStartsWithTheChatsChoiceAndKeepsFallbacksAsWritten)
{
    // The fallbacks mix a spaced " m2 ", two blank entries, a repeat of the default and a plain
    // "m2".
    const auto spaced = makeAgent("a", 1, true, QStringLiteral("m1"),
        {QStringLiteral(" m2 "), QStringLiteral(""), QStringLiteral("  "), QStringLiteral("m1"), QStringLiteral("m2")});
    const auto fixed = makeAgent("b", 2, false, QStringLiteral("m1"), {QStringLiteral("m2")});
    const auto noDefault = makeAgent("c", 3, true, std::nullopt, {QStringLiteral("m2")});
    using Chain = QList<std::optional<QString>>;

    const ProviderRouter plain({spaced, fixed, noDefault}, {}, {}, {}, [] { return kNow; });
    // Blank entries and the repeated "m1" drop out. " m2 " keeps its spaces and, being different
    // text, sits beside the plain "m2".
    EXPECT_EQ(plain.modelChain(*spaced), (Chain {QStringLiteral("m1"), QStringLiteral(" m2 "), QStringLiteral("m2")}));
    // Without model arguments the chain is a single nullopt: the default m1 and the fallback m2
    // are ignored.
    EXPECT_EQ(plain.modelChain(*fixed), (Chain {std::nullopt}));
    // With no default, the chain starts with nullopt (the agent's own choice) before the
    // fallbacks.
    EXPECT_EQ(plain.modelChain(*noDefault), (Chain {std::nullopt, QStringLiteral("m2")}));

    const ProviderRouter chosen({spaced, fixed, noDefault}, {}, {},
        {{QStringLiteral("a"), QStringLiteral("m2")}, {QStringLiteral("b"), QStringLiteral("m9")}},
        [] { return kNow; });
    // The chat's m2 leads the chain, the later plain "m2" drops as a repeat, and m1 follows.
    EXPECT_EQ(chosen.modelChain(*spaced), (Chain {QStringLiteral("m2"), QStringLiteral(" m2 "), QStringLiteral("m1")}));
    // b cannot take a model, so the chat's m9 is ignored.
    EXPECT_EQ(chosen.modelChain(*fixed), (Chain {std::nullopt}));
}

TEST(LimitKey, NamesAnAgentOrOneOfItsModels)
{
    // With no model the key is the bare id; with one, the id and model are joined by '#'.
    EXPECT_EQ(limitKey(QStringLiteral("codex")), QStringLiteral("codex"));
    EXPECT_EQ(limitKey(QStringLiteral("codex"), QStringLiteral("m1")), QStringLiteral("codex#m1"));
}

} // namespace
