/*
 * Tests the composer's status text. queuedStatusLine shows a queued message's reset time as the
 * clock alone when it falls on the same local day as the given now, and adds the weekday on any
 * other day. composerStatusLine prefers an override, then a replying line while streaming, then
 * the hint. Each test walks a table of cases under SCOPED_TRACE so a failure names its case.
 */
#include "ui/chat/composer_status.h"

#include "harness/qt_printers.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace varnel;

namespace {

// Converts a local wall-clock time to epoch seconds, so the day boundaries in the cases hold in
// whatever time zone the test runs.
qint64 localTime(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute)).toSecsSinceEpoch();
}

// The clock reads Tuesday 10 March 2026, 09:00 local time.
TEST(QueuedLine, TodayShowsTheTimeAndAnotherDayTheWeekdayToo)
{
    // A fixed now rather than the real clock keeps "today" the same on every run.
    const qint64 now = localTime(2026, 3, 10, 9, 0);
    const struct {
        const char *name;
        qint64 reset;
        const char *expected;
    } cases[] = {
        {"laterToday", localTime(2026, 3, 10, 14, 5), "Queued. Sends when Plainer resets (14:05)."},
        {"lastMinuteOfToday", localTime(2026, 3, 10, 23, 59), "Queued. Sends when Plainer resets (23:59)."},
        {"justAfterMidnight", localTime(2026, 3, 11, 0, 10), "Queued. Sends when Plainer resets (Wed 00:10)."},
        {"nextWeek", localTime(2026, 3, 16, 7, 30), "Queued. Sends when Plainer resets (Mon 07:30)."},
        // Same month and day a year on is another day.
        {"sameDateNextYear", localTime(2027, 3, 10, 14, 5), "Queued. Sends when Plainer resets (Wed 14:05)."},
        // A reset already past but still today (the board has not caught up yet).
        {"earlierToday", localTime(2026, 3, 10, 8, 45), "Queued. Sends when Plainer resets (08:45)."},
    };
    // The earlierToday case shows that a reset in the past is still judged by its day alone, so it
    // shows no weekday.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(queuedStatusLine(QStringLiteral("Plainer"), c.reset, now), QString::fromUtf8(c.expected));
    }
}

TEST(ComposerStatusLine, OverrideThenReplyingThenHint)
{
    const QString hint = QStringLiteral("Type / for commands \u00b7 Shift+Enter for a new line");
    const QString queued = QStringLiteral("Queued. Sends when Coder resets (Mon 07:30).");
    const struct {
        const char *name;
        std::optional<QString> statusOverride;
        bool streaming;
        ComposerStatusLine expected;
    } cases[] = {
        {"idle", std::nullopt, false, {hint, ComposerStatusTone::faint}},
        {"replying", std::nullopt, true, {QStringLiteral("Streamer is replying"), ComposerStatusTone::faint}},
        {"queuedCountsAsStreaming", queued, true, {queued, ComposerStatusTone::warning}},
        {"queuedIdle", queued, false, {queued, ComposerStatusTone::warning}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A present override wins over streaming and turns the tone to warning; without one,
        // streaming shows the name given here.
        const ComposerStatusLine line = composerStatusLine(c.statusOverride, c.streaming, QStringLiteral("Streamer"));
        EXPECT_EQ(line.text, c.expected.text);
        EXPECT_EQ(line.tone, c.expected.tone);
    }
}

} // namespace
