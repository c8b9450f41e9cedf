// The texts of a chat's notices and the request with its standing instructions.

#include "app/chat/chat_texts.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

using namespace varnel;

// The moment is read in the machine's local time, like the expected texts; the minute defaults to
// zero, so in2026(3, 2, 10) is 10:00 on 2 March.
qint64 in2026(int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute)).toSecsSinceEpoch();
}

// Only the id and name are set and every other field keeps its default; the cases below expect the
// name "Alpha".
ProviderConfig alpha()
{
    ProviderConfig config;
    config.id = QStringLiteral("alpha");
    config.name = QStringLiteral("Alpha");
    return config;
}

TEST(ChatTextsTest, anAgentIsNamedWithItsModel)
{
    // Without a model the label is the name alone; with model "m1" the model follows in
    // parentheses.
    EXPECT_EQ(agentLabel(alpha(), std::nullopt), QStringLiteral("Alpha"));
    EXPECT_EQ(agentLabel(alpha(), QStringLiteral("m1")), QStringLiteral("Alpha (m1)"));
}

TEST(ChatTextsTest, aResetShowsItsDayUnlessItIsToday)
{
    // Monday 2 March 2026, 10:00 local time.
    const qint64 now = in2026(3, 2, 10);
    struct Case {
        qint64 time;
        QString text;
    };
    // A time on the same calendar day as now shows only hour and minute, whether earlier or later,
    // and 00:00 and 23:59 bound that day; a time on any other day, before or after, adds the
    // weekday, the day and a three-letter month.
    const Case cases[] = {
        {in2026(3, 2, 14, 5), QStringLiteral("14:05")},
        {in2026(3, 2, 0, 0), QStringLiteral("00:00")},
        {in2026(3, 2, 23, 59), QStringLiteral("23:59")},
        {in2026(3, 3, 14, 5), QStringLiteral("Tue 3 Mar, 14:05")},
        {in2026(3, 1, 9, 0), QStringLiteral("Sun 1 Mar, 09:00")},
        // Not the British "Sept".
        {in2026(9, 1, 8, 30), QStringLiteral("Tue 1 Sep, 08:30")},
    };
    for (const auto &each : cases)
        EXPECT_EQ(formatReset(each.time, now), each.text) << each.text.toStdString();
}

TEST(ChatTextsTest, whyAnAgentCannotTakeTheTurn)
{
    const qint64 now = in2026(3, 2, 10);
    struct Case {
        bool enabled;
        std::optional<ProviderState> state;
        std::optional<qint64> resetAt;
        QString text;
    };
    // A reset time is added only for limitReached ("resets") and overBudget ("until"), using the
    // formatReset rules: 11:00 on the day of now shows the time alone, and midnight the next day
    // shows "Tue 3 Mar, 00:00".
    const Case cases[] = {
        {true, ProviderState::notInstalled, std::nullopt, QStringLiteral("not installed")},
        {true, ProviderState::loginRequired, std::nullopt, QStringLiteral("not logged in")},
        {true, ProviderState::limitReached, in2026(3, 2, 11), QStringLiteral("at its usage limit (resets 11:00)")},
        {true, ProviderState::limitReached, std::nullopt, QStringLiteral("at its usage limit")},
        {true, ProviderState::overBudget, in2026(3, 3, 0),
            QStringLiteral("over its Varnel budget (until Tue 3 Mar, 00:00)")},
        {true, ProviderState::overBudget, std::nullopt, QStringLiteral("over its Varnel budget")},
        {true, ProviderState::disabled, std::nullopt, QStringLiteral("disabled")},
        {true, ProviderState::connected, std::nullopt, QStringLiteral("unavailable")},
        {true, ProviderState::checking, std::nullopt, QStringLiteral("unavailable")},
        {true, std::nullopt, std::nullopt, QStringLiteral("unavailable")},
        // A disabled agent says so whatever its last status was.
        {false, ProviderState::connected, std::nullopt, QStringLiteral("disabled")},
        {false, ProviderState::limitReached, in2026(3, 2, 11), QStringLiteral("disabled")},
        {false, std::nullopt, std::nullopt, QStringLiteral("disabled")},
    };
    for (const auto &each : cases) {
        auto config = alpha();
        config.enabled = each.enabled;
        std::optional<ProviderStatus> status;
        // With no state the status stays absent, so those cases call describeUnavailable with no
        // status at all.
        if (each.state)
            status = ProviderStatus {.id = config.id, .state = *each.state, .resetAt = each.resetAt};
        EXPECT_EQ(describeUnavailable(config, status, now), each.text) << each.text.toStdString();
    }
}

TEST(ChatTextsTest, theRequestWithItsStandingInstructions)
{
    const QString request = QStringLiteral("do it");
    const QString block = QStringLiteral("<b>new</b>");
    const QString old = QStringLiteral("<b>old</b>");
    const QString removal = QStringLiteral("<nobra-instructions>The earlier standing instructions were removed and no "
                                           "longer apply.</nobra-instructions>\n\n");
    const std::optional<QString> none;
    // Wrapped as a last-told value so it differs from none, which is absent.
    const auto never = std::optional<QString>(instructionsNeverTold);
    struct Case {
        bool resumed;
        std::optional<QString> block;
        std::optional<QString> last;
        QString prompt;
    };
    // When resumed, a block equal to the last one told is left out; a removed block after earlier
    // instructions puts the removal notice first; with no block and nothing told, the request goes
    // alone. When not resumed, any block is always sent and no removal notice is added. The block
    // and the request are joined by a blank line.
    const Case cases[] = {
        {true, block, block, request},
        {true, none, none, request},
        {true, none, never, request},
        {true, none, old, removal + request},
        {true, block, old, block + QStringLiteral("\n\n") + request},
        {true, block, never, block + QStringLiteral("\n\n") + request},
        {true, block, none, block + QStringLiteral("\n\n") + request},
        {false, none, old, request},
        {false, none, never, request},
        {false, block, block, block + QStringLiteral("\n\n") + request},
    };
    for (const auto &each : cases)
        EXPECT_EQ(withInstructions(request, each.block, each.last, each.resumed), each.prompt)
            << "resumed " << each.resumed << " block " << each.block.value_or(QStringLiteral("-")).toStdString()
            << " last " << each.last.value_or(QStringLiteral("-")).toStdString();
}

} // namespace
