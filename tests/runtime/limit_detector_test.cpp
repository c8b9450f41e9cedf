/*
 * Tests how LimitDetector reads reset times out of agents' limit messages, and its fallback to an
 * estimated cooldown. The InBerlin fixture sets TZ and calls tzset around each test, so local()
 * and shown() convert wall-clock text through a zone with daylight saving. Every detector gets a
 * clock lambda returning a fixed instant, so relative durations and the next-day rule resolve
 * against a known now. parseResetTime gives an optional epoch second; analyze always gives a time
 * and marks it estimated when it had to use the cooldown.
 */
#include "runtime/limit_detector.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <ctime>

using varnel::LimitDetector;

namespace {

// Runs a test in a zone with daylight saving time, so that clock times on the days the clocks
// change are read as wall-clock times and not as fixed 24-hour steps.
class InBerlin : public ::testing::Test
{
protected:
    // Records whether TZ existed and its old value, so TearDown can restore an unset variable as
    // unset rather than empty.
    void SetUp() override
    {
        m_hadZone = qEnvironmentVariableIsSet("TZ");
        m_previousZone = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        // tzset makes the C library reread TZ; local-time conversions in this process would
        // otherwise keep the previous zone.
        tzset();
    }
    void TearDown() override
    {
        if (m_hadZone)
            qputenv("TZ", m_previousZone);
        else
            qunsetenv("TZ");
        // Run again after restoring, so later tests convert in the original zone.
        tzset();
    }

    // "yyyy-MM-dd HH:mm:ss" in local time.
    static qint64 local(const char *text)
    {
        // A parsed QDateTime with no zone is local time, so the text is read in the zone SetUp
        // chose.
        const auto time = QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        EXPECT_TRUE(time.isValid()) << text;
        return time.toSecsSinceEpoch();
    }
    // Formats back into local wall-clock text so expectations read like the inputs; nullopt prints
    // "none" to match ResetCase.
    static std::string shown(std::optional<qint64> instant)
    {
        return instant
            ? QDateTime::fromSecsSinceEpoch(*instant).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()
            : "none";
    }

private:
    bool m_hadZone = false;
    QByteArray m_previousZone;
};

// now and expected are local wall-clock text; agentPattern goes into ProviderConfig::resetRegex.
struct ResetCase {
    const char *now;
    const char *text;
    std::optional<QString> agentPattern;
    const char *expected; // local time, or "none"
};

TEST_F(InBerlin, ResetTimesAreReadFromEveryFormAgentsPrint)
{
    const char *noon = "2026-06-10 12:00:00";
    const std::optional<QString> backAt = QStringLiteral(R"(back at ([^\n]+))");
    // At 18:00, "resets 5pm" means 17:00 the next day; at exactly 17:00 it also moves on, so a
    // time equal to now counts as passed. Across a clock change the next day keeps the 17:00 wall
    // time rather than adding 24 hours. A skipped 2:30 lands on 3:30. "12 am" is midnight and "12
    // pm" noon. Only the first duration counts, so "Upgrade for 5 hours" is ignored. "08:00+05:30"
    // is 02:30 UTC, 04:30 local in summer. The agent's pattern is tried first and read through its
    // capture group; an invalid or blank one is skipped.
    const ResetCase cases[] = {
        // A Unix time after a pipe wins over anything else in the text.
        {noon, "Usage limit reached, resets 5pm|1767225600", {}, "2026-01-01 01:00:00"},
        {noon, "limit reached|1767225600123", {}, "2026-01-01 01:00:00"},
        // Clock times, with the next-day rule.
        {noon, "You've hit your limit. resets 5pm", {}, "2026-06-10 17:00:00"},
        {"2026-06-10 18:00:00", "You've hit your limit. resets 5pm", {}, "2026-06-11 17:00:00"},
        {"2026-06-10 17:00:00", "resets 5pm", {}, "2026-06-11 17:00:00"},
        {noon, "Limit reached \xC2\xB7 resets at 5:30 PM (America/New_York)", {}, "2026-06-10 17:30:00"},
        {noon, "resets 5 p.m.", {}, "2026-06-10 17:00:00"},
        {noon, "resets 5 p.m. Try a smaller model meanwhile.", {}, "2026-06-10 17:00:00"},
        {noon, "resets at 12 am", {}, "2026-06-11 00:00:00"},
        {"2026-06-10 11:00:00", "resets at 12 pm", {}, "2026-06-10 12:00:00"},
        {noon, "RESETS AT 21:15", {}, "2026-06-10 21:15:00"},
        // The clocks go forward on 29 March and back on 25 October.
        {"2026-03-28 18:00:00", "resets 5pm", {}, "2026-03-29 17:00:00"},
        {"2026-10-24 18:00:00", "resets 5pm", {}, "2026-10-25 17:00:00"},
        {"2026-03-29 01:00:00", "resets at 2:30", {}, "2026-03-29 03:30:00"},
        // Durations.
        {noon, "try again in 2 hours 30 minutes", {}, "2026-06-10 14:30:00"},
        {noon, "try again in 1.5h", {}, "2026-06-10 13:30:00"},
        {noon, "try again in 2h30m", {}, "2026-06-10 14:30:00"},
        {noon, "Rate limited, resets in 45s", {}, "2026-06-10 12:00:45"},
        {noon, "available again in 1 day", {}, "2026-06-11 12:00:00"},
        {noon, "resets in 30 minutes. Upgrade for 5 hours more.", {}, "2026-06-10 12:30:00"},
        {noon, "resets in 5 hours \xC2\xB7 2 minutes of credit left", {}, "2026-06-10 17:00:00"},
        // ISO dates: with "Z", an offset, local, a bare date.
        {noon, "resets at 2026-06-11T08:00:00Z", {}, "2026-06-11 10:00:00"},
        {noon, "resets at 2026-06-11T08:00:00.250Z (UTC)", {}, "2026-06-11 10:00:00"},
        {noon, "resets 2026-06-11T08:00+05:30", {}, "2026-06-11 04:30:00"},
        {noon, "resets 2026-06-11 08:00", {}, "2026-06-11 08:00:00"},
        {noon, "resets on 2026-06-12", {}, "2026-06-12 00:00:00"},
        // Phrases that name no time.
        {noon, "try again at 24:00", {}, "none"},
        {noon, "resets 13pm", {}, "none"},
        {noon, "resets 7", {}, "none"},
        {noon, "resets 5:75pm", {}, "none"},
        {noon, "available again in 0 minutes", {}, "none"},
        {noon, "resets on 2026-02-30", {}, "none"},
        {noon, "You have reached your usage limit.", {}, "none"},
        // Every match is tried in order until one reads.
        {noon, "Usage limit reached, resets soon\nresets in 10 minutes", {}, "2026-06-10 12:10:00"},
        // The agent's own pattern comes before the generic ones.
        {noon, "resets in 10 minutes\nback at 3pm", backAt, "2026-06-10 15:00:00"},
        {noon, "Limit hit; back at 3pm", backAt, "2026-06-10 15:00:00"},
        {noon, "Limit hit; back at 3pm", QStringLiteral(R"(back at \d+pm)"), "none"},
        {noon, "back at 3pm; resets in 10 minutes", QStringLiteral("back at ("), "2026-06-10 12:10:00"},
        {noon, "back at 3pm; resets in 10 minutes", QStringLiteral("   "), "2026-06-10 12:10:00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " at " << c.now);
        const qint64 now = local(c.now);
        varnel::ProviderConfig config;
        config.resetRegex = c.agentPattern;
        // The detector takes its reset pattern from the config, a 60-minute cooldown, and a clock
        // fixed at the case's now.
        const auto detector = LimitDetector::forConfig(config, std::chrono::minutes(60), [now] { return now; });
        EXPECT_EQ(shown(detector.parseResetTime(QString::fromUtf8(c.text))), c.expected);
    }
}

// A readable phrase gives exactly now plus 20 minutes, not estimated. The unreadable "13pm" gives
// now plus the 90-minute cooldown, marked estimated.
TEST_F(InBerlin, AnalyzeFallsBackToAnEstimatedCooldown)
{
    const qint64 now = local("2026-06-10 12:00:00");
    const LimitDetector detector(std::nullopt, std::chrono::minutes(90), [now] { return now; });

    const auto read = detector.analyze(QStringLiteral("usage limit reached, try again in 20 minutes"));
    EXPECT_EQ(read.resetAt, now + 20 * 60);
    EXPECT_FALSE(read.estimated);

    const auto guessed = detector.analyze(QStringLiteral("usage limit reached, resets 13pm"));
    EXPECT_EQ(guessed.resetAt, now + 90 * 60);
    EXPECT_TRUE(guessed.estimated);
}

// The nested quantifiers against 30,000 'a' followed by 'b' run the regex into its match limit.
// The agent pattern then reads nothing, and the generic "resets in 10 minutes" still gives now
// plus 600 seconds.
TEST_F(InBerlin, AnAgentPatternThatHitsTheMatchLimitReadsNothing)
{
    const qint64 now = local("2026-06-10 12:00:00");
    const LimitDetector detector(QStringLiteral("((a+)+)$"), std::chrono::minutes(60), [now] { return now; });
    const QString text = QString(30000, u'a') + QStringLiteral("b resets in 10 minutes");
    EXPECT_EQ(detector.parseResetTime(text), now + 10 * 60);
}

} // namespace
