/*
 * Tests the functions that build the status panel's text: clock and weekday formatting of reset
 * times, each agent's list of model limits still in the future, and the StatusRow for each
 * provider state. Times come from the harness helpers juneLocalTime and juneNoon, so expected
 * strings such as Tue 13:00 can be written out in full. statusRows sits above statusRow: it walks
 * the registry and the status board and builds one row per configured agent, with that agent's
 * active flag and limited models.
 */
#include "ui/status/reset_time_text.h"
#include "ui/status/status_rows.h"

#include <QDateTime>

#include "harness/local_time.h"

#include <gtest/gtest.h>

using namespace varnel;

namespace {

using testing_support::juneLocalTime;
using testing_support::juneNoon;

// A minimal config with only id and name; priority keeps its default.
ProviderConfig agent(const QString &id, const QString &name)
{
    ProviderConfig config;
    config.id = id;
    config.name = name;
    return config;
}

} // namespace

TEST(ResetTimeTextTest, ClockAndWeekdayInUsEnglish)
{
    // Twenty-four-hour time with zero padding.
    EXPECT_EQ(formatClockTime(juneLocalTime(9, 5)), "09:05");
    EXPECT_EQ(formatClockTime(juneLocalTime(23, 59)), "23:59");
    EXPECT_EQ(formatWeekdayTime(juneLocalTime(14, 5)), "Tue 14:05");
    // September is "Sep" in US English; a weekday in a week of September likewise.
    EXPECT_EQ(formatWeekdayTime(QDateTime(QDate(2026, 9, 6), QTime(0, 30)).toSecsSinceEpoch()), "Sun 00:30");
    // One hour after noon: the countdown and the local clock time, joined by a middle dot.
    EXPECT_EQ(formatResetWhen(juneLocalTime(13, 0), juneNoon), QString::fromUtf8("resets in 1h 0m \u00b7 Tue 13:00"));
    // A day and thirty minutes ahead shows 1d 0h, since minutes are dropped at that size, while
    // the weekday moves on to Wed.
    EXPECT_EQ(
        formatResetWhen(juneLocalTime(12, 30, 3), juneNoon), QString::fromUtf8("resets in 1d 0h \u00b7 Wed 12:30"));
}

TEST(LimitedModelsTest, TheAgentsModelsStillAheadSoonestFirst)
{
    // Keys are agent#model, split at the first '#' only: o4#mini keeps its inner '#', while codex2
    // and cod#ex do not match codex. Limits at or before now (gone, due-now) are left out. The
    // rest are sorted by reset time, and here o3 comes before o4#mini on a tie.
    const QHash<QString, qint64> limits {
        {"codex#gpt-5", juneNoon + 600},
        {"codex#o3", juneNoon + 60},
        {"codex#o4#mini", juneNoon + 60},
        {"codex#gone", juneNoon - 1},
        {"codex#due-now", juneNoon},
        {"codex2#gpt-5", juneNoon + 600},
        {"cod#ex", juneNoon + 600},
        {"claude#opus", juneNoon + 600},
    };
    const std::vector<LimitedModel> expected {
        {"o3", juneNoon + 60}, {"o4#mini", juneNoon + 60}, {"gpt-5", juneNoon + 600}};
    EXPECT_EQ(limitedModels(limits, "codex", juneNoon), expected);
    // An agent with no entries gets an empty list.
    EXPECT_TRUE(limitedModels(limits, "gemini", juneNoon).empty());
    EXPECT_EQ(limitedModels(limits, "claude", juneNoon), (std::vector<LimitedModel> {{"opus", juneNoon + 600}}));
}

TEST(StatusRowsTest, EveryStateWithItsIndicatorTrailingTextAndTooltip)
{
    const ProviderConfig codex = agent("codex", "Codex");
    // One model limited until 13:15, shared by several cases.
    const std::vector<LimitedModel> oneModel {{"o3", juneLocalTime(13, 15)}};
    struct Case {
        const char *what;
        ProviderStatus status;
        bool active;
        std::vector<LimitedModel> limited;
        bool lit;
        bool mark;
        std::optional<qint64> countdown;
        QString trailing;
        StatusRow::Tone tone;
        QString tooltip;
    };
    // A status with only an id reads as checking and is lit; connected is the only other lit
    // state. Active and the agent tone replace the label only when connected. A limited agent with
    // a reset time gets a countdown and empty trailing text; without one it shows its label. Over
    // budget never counts down, even with resetAt set. The mark appears only when the agent is not
    // limited itself, though its tooltip still lists the model.
    const Case cases[] = {
        {"placeholder", {.id = "codex"}, false, {}, true, false, {}, QString::fromUtf8("Checking\u2026"),
            StatusRow::Tone::state, QString::fromUtf8("Checking\u2026")},
        {"connected",
            {.id = "codex", .state = ProviderState::connected, .version = "1.2.3", .checkedAt = juneLocalTime(11, 58)},
            false, {}, true, false, {}, "Connected", StatusRow::Tone::state, "Connected\nChecked 11:58"},
        {"active and connected", {.id = "codex", .state = ProviderState::connected}, true, {}, true, false, {},
            "Active", StatusRow::Tone::agent, "Connected"},
        {"connected with a model at its limit", {.id = "codex", .state = ProviderState::connected}, false, oneModel,
            true, true, {}, "Connected", StatusRow::Tone::state, "Connected\no3: at its limit, resets 13:15"},
        {"not installed",
            {.id = "codex",
                .state = ProviderState::notInstalled,
                .detail = "\"codex\" was not found on PATH.",
                .checkedAt = juneLocalTime(11, 0)},
            false, {}, false, false, {}, "Not installed", StatusRow::Tone::state,
            "Not installed\n\"codex\" was not found on PATH.\nChecked 11:00"},
        {"active but signed out", {.id = "codex", .state = ProviderState::loginRequired}, true, {}, false, false, {},
            "Sign in needed", StatusRow::Tone::state, "Sign in needed"},
        {"limited with a reset time",
            {.id = "codex", .state = ProviderState::limitReached, .resetAt = juneLocalTime(14, 0)}, true, {}, false,
            false, juneLocalTime(14, 0), "", StatusRow::Tone::state, "Limit reached"},
        {"limited without a reset time", {.id = "codex", .state = ProviderState::limitReached}, false, {}, false, false,
            {}, "Limit reached", StatusRow::Tone::state, "Limit reached"},
        {"limited, with its model too: no mark",
            {.id = "codex", .state = ProviderState::limitReached, .resetAt = juneLocalTime(14, 0)}, false, oneModel,
            false, false, juneLocalTime(14, 0), "", StatusRow::Tone::state,
            "Limit reached\no3: at its limit, resets 13:15"},
        {"over budget (no countdown)",
            {.id = "codex",
                .state = ProviderState::overBudget,
                .resetAt = juneLocalTime(0, 0, 30),
                .detail = "Varnel budget: $5 of $5 this month"},
            false, oneModel, false, true, {}, "Budget reached", StatusRow::Tone::state,
            "Budget reached\nVarnel budget: $5 of $5 this month\no3: at its limit, resets 13:15"},
        {"disabled", {.id = "codex", .state = ProviderState::disabled}, false, {}, false, false, {}, "Disabled",
            StatusRow::Tone::state, "Disabled"},
    };
    // Tooltips as the cases show them: the label, then the detail, then model lines, with the
    // checked time on its own line when checkedAt is set.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const StatusRow row = statusRow(codex, c.status, c.active, c.limited);
        EXPECT_EQ(row.agentId, "codex");
        EXPECT_EQ(row.name, "Codex");
        // The version is passed through unchanged.
        EXPECT_EQ(row.version, c.status.version);
        EXPECT_EQ(row.state, c.status.state);
        EXPECT_EQ(row.active, c.active);
        EXPECT_EQ(row.lit, c.lit);
        EXPECT_EQ(row.modelLimitMark, c.mark);
        EXPECT_EQ(row.countdownTo, c.countdown);
        EXPECT_EQ(row.trailingText, c.trailing);
        EXPECT_EQ(row.tone, c.tone);
        EXPECT_EQ(row.tooltip, c.tooltip);
    }
}

TEST(StatusRowsTest, OneRowPerAgentInRegistryOrderWithTheActiveOneMarked)
{
    ProviderConfig first = agent("b-first", "First");
    first.priority = 1;
    ProviderConfig second = agent("a-second", "Second");
    second.priority = 2;
    const ProviderRegistry registry(
        {std::make_shared<const ProviderConfig>(second), std::make_shared<const ProviderConfig>(first)});
    ProviderStatusesState state;
    state.statuses.emplace_back("a-second", ProviderStatus {.id = "a-second", .state = ProviderState::connected});
    // gone has a status but no config, so it gets no row.
    state.statuses.emplace_back("gone", ProviderStatus {.id = "gone", .state = ProviderState::connected});
    // m1 is after noon and m0 before it, so b-first gets the mark and exactly one "at its limit"
    // line.
    state.modelLimits = {{"b-first#m1", juneNoon + 60}, {"b-first#m0", juneNoon - 60}};

    const auto rows = statusRows(registry, state, "a-second", juneNoon);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].agentId, "b-first");
    // b-first has no status, so its row is the checking placeholder.
    EXPECT_EQ(rows[0].state, ProviderState::checking);
    EXPECT_FALSE(rows[0].active);
    EXPECT_TRUE(rows[0].modelLimitMark);
    EXPECT_EQ(rows[0].tooltip.count("at its limit"), 1) << rows[0].tooltip.toStdString();
    EXPECT_EQ(rows[1].agentId, "a-second");
    EXPECT_TRUE(rows[1].active);
    EXPECT_EQ(rows[1].trailingText, "Active");

    // No chat open: no agent is active, not even one without an id.
    EXPECT_FALSE(statusRows(registry, state, "", juneNoon)[1].active);
}
