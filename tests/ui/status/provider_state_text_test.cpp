/*
 * Checks the two mappings from a provider state to what the status UI shows: a label and a palette
 * colour for each state, and the "resets in" text for a span of time left. Each test is a table of
 * cases run in a loop, so a new state or boundary needs only a new row.
 */
#include "ui/status/provider_state_text.h"

#include <gtest/gtest.h>

using namespace varnel;
using namespace std::chrono_literals;

TEST(ProviderStateTextTest, EveryStateHasItsLabelAndColour)
{
    // The table uses the dark palette. The light-palette check further down shows that the colour
    // is read from the palette passed in.
    const NobraPalette &p = NobraPalette::dark();
    struct Case {
        ProviderState state;
        QString label;
        QColor color;
    };
    const Case cases[] = {
        {ProviderState::checking, QString::fromUtf8("Checking\u2026"), p.textFaint},
        {ProviderState::connected, "Connected", p.textMuted},
        {ProviderState::notInstalled, "Not installed", p.danger},
        {ProviderState::loginRequired, "Sign in needed", p.warning},
        {ProviderState::limitReached, "Limit reached", p.warning},
        {ProviderState::overBudget, "Budget reached", p.warning},
        {ProviderState::disabled, "Disabled", p.textFaint},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(statusLabel(c.state), c.label);
        EXPECT_EQ(statusColor(c.state, p), c.color) << c.label.toStdString();
    }
    // With no state at all, the colour falls back to the faint text colour, the same one used for
    // checking and disabled.
    EXPECT_EQ(statusColor(std::nullopt, p), p.textFaint);
    EXPECT_EQ(statusColor(ProviderState::notInstalled, NobraPalette::light()), NobraPalette::light().danger);
    // The single ellipsis character, not three dots.
    EXPECT_EQ(statusLabel(ProviderState::checking).size(), 9);
}

TEST(ProviderStateTextTest, ResetCountdownRoundsUpToWholeMinutes)
{
    struct Case {
        std::chrono::milliseconds remaining;
        const char *text;
    };
    // From these cases: whole seconds round up to the next minute (61s gives 2m, and 3570s is 59.5
    // minutes, which gives 1h 0m). A remainder under one second shows 0m. Zero or negative time
    // gives the resetting text. From a day upward the leftover minutes are dropped, not rounded up
    // (26h 30m gives 1d 2h).
    const Case cases[] = {
        {0ms, "resetting\u2026"},
        {-5000ms, "resetting\u2026"},
        {500ms, "resets in 0m"},
        {1s, "resets in 1m"},
        {30s, "resets in 1m"},
        {60s, "resets in 1m"},
        {61s, "resets in 2m"},
        {59min + 59s, "resets in 1h 0m"},
        {3570s, "resets in 1h 0m"},
        {1h, "resets in 1h 0m"},
        {3601s, "resets in 1h 1m"},
        {23h + 59min, "resets in 23h 59m"},
        {24h, "resets in 1d 0h"},
        {86401s, "resets in 1d 0h"},
        {26h + 30min, "resets in 1d 2h"},
        {9 * 24h + 23h + 59min + 30s, "resets in 10d 0h"},
    };
    // The millisecond count goes into the failure message so a failing row can be found.
    for (const Case &c : cases)
        EXPECT_EQ(formatResetIn(c.remaining), QString::fromUtf8(c.text)) << c.remaining.count() << " ms";
}
