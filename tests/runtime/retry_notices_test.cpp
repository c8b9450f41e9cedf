// The retry notices of an agent's error output, read from what Gemini CLI 0.61 printed while the
// model API answered 429.

#include "runtime/retry_notices.h"

#include "runtime/builtin_providers.h"
#include "runtime/parser_fixture_helpers.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace varnel;
using parser_testing::cutAt;
using parser_testing::readFixture;

namespace {

// Everything one output gave, piece after piece.
struct Read {
    QStringList statuses;
    QStringList limits;
};

Read readAll(const QStringList &pieces, const QStringList &limitPatterns = geminiProvider().limitPatterns)
{
    RetryNotices notices(limitPatterns);
    Read read;
    const auto take = [&](const RetryNotices::Reading &reading) {
        read.statuses << reading.statuses;
        if (reading.limit)
            read.limits << *reading.limit;
    };
    for (const QString &piece : pieces)
        take(notices.add(piece));
    take(notices.finish());
    return read;
}

// The output as the CLI wrote it: each notice, with what follows it, in one write.
QStringList writesOf(const QString &output)
{
    QStringList writes;
    for (const QString &line : output.split(u'\n')) {
        if (writes.isEmpty() || line.startsWith(QStringLiteral("Attempt ")))
            writes << QString();
        writes.back() += line + u'\n';
    }
    return writes;
}

QStringList linesStartingWith(const QString &output, const QString &start)
{
    QStringList found;
    for (const QString &line : output.split(u'\n')) {
        if (line.startsWith(start))
            found << line;
    }
    return found;
}

} // namespace

TEST(RetryNotices, AQuotaInTheRetryLineIsALimitAtTheFirstAttempt)
{
    // "Attempt N failed with status 429. Retrying with backoff... _ApiError: {...}", the error's
    // JSON on that one line and its stack below.
    const QString printed = readFixture(QStringLiteral("parsers/gemini_quota_retry.stderr"));
    const QStringList attempts = linesStartingWith(printed, QStringLiteral("Attempt "));
    ASSERT_EQ(attempts.size(), 2);
    ASSERT_TRUE(attempts[0].contains(QStringLiteral("Quota exceeded for quota metric")));
    ASSERT_GT(attempts[0].size(), RetryNotices::longestStatus);

    const Read read = readAll(writesOf(printed));
    // Each attempt is the news of the moment, cut where the line runs long.
    ASSERT_EQ(read.statuses.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(read.statuses[i].size(), RetryNotices::longestStatus);
        EXPECT_TRUE(read.statuses[i].endsWith(QStringLiteral("…")));
        EXPECT_TRUE(attempts[i].startsWith(read.statuses[i].chopped(1)));
    }
    // The first one already names the quota; its stack is not part of it, and it is said once.
    EXPECT_EQ(read.limits, QStringList {attempts[0]});
}

TEST(RetryNotices, AMessageOverSeveralLinesIsOneNotice)
{
    // "Attempt 1 failed: You exceeded your current quota..." with the API's message going on
    // over the lines below it: the quota is named on the second line.
    const QString printed = readFixture(QStringLiteral("parsers/gemini_quota_retry_in_lines.stderr"));
    const QStringList attempts = linesStartingWith(printed, QStringLiteral("Attempt "));
    ASSERT_EQ(attempts.size(), 2);
    ASSERT_FALSE(matchesLimit(attempts[0], geminiProvider().limitPatterns));

    const Read read = readAll(writesOf(printed));
    EXPECT_EQ(read.statuses, attempts);
    ASSERT_EQ(read.limits.size(), 1);
    const QStringList lines = read.limits[0].split(u'\n');
    ASSERT_EQ(lines.size(), 4) << read.limits[0].toStdString();
    EXPECT_EQ(lines[0], attempts[0]);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("* Quota exceeded for metric:")));
    EXPECT_EQ(lines[2], QStringLiteral("Please retry in 33.5s."));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("Suggested retry after 33s.")));
}

TEST(RetryNotices, ARetryThatNamesNoLimitIsOnlyNews)
{
    // A 429 whose message is "Resource has been exhausted (e.g. check quota).": no phrase of
    // the agent's limit patterns, so the CLI's own retries go on.
    const QString printed = readFixture(QStringLiteral("parsers/gemini_exhausted_retry.stderr"));
    const Read read = readAll(writesOf(printed));
    ASSERT_EQ(read.statuses.size(), 2);
    EXPECT_TRUE(read.statuses[0].startsWith(QStringLiteral("Attempt 1 failed with status 429. Retrying with backoff")));
    EXPECT_TRUE(read.limits.isEmpty());
}

TEST(RetryNotices, OnlyRetryNoticesCount)
{
    struct Case {
        const char *name;
        QString output;
        QStringList statuses;
        QStringList limits;
    };
    const Case cases[] = {
        {"a limit phrase outside any notice", QStringLiteral("Warning: quota exceeded soon\nAttempted nothing\n"), {},
            {}},
        {"a notice whose stack names the limit",
            QStringLiteral("Attempt 1 failed with status 500.\n    at quotaExceeded (file.js:1:1)\n  quota exceeded\n"),
            {QStringLiteral("Attempt 1 failed with status 500.")}, {}},
        {"the lines after the notice's stack",
            QStringLiteral("Attempt 2 failed: busy\n    at run (x.js:2:2)\nDaily limit reached\n"),
            {QStringLiteral("Attempt 2 failed: busy")}, {}},
        {"colours, indents and Windows line ends",
            QStringLiteral("\x1b[33mAttempt 3 failed:\x1b[0m backend\r\n   Daily Limit reached for today.  \r\n"),
            {QStringLiteral("Attempt 3 failed: backend")},
            {QStringLiteral("Attempt 3 failed: backend\nDaily Limit reached for today.")}},
        {"a last line without its line end", QStringLiteral("Attempt 1 failed: usage limit"),
            {QStringLiteral("Attempt 1 failed: usage limit")}, {QStringLiteral("Attempt 1 failed: usage limit")}},
        {"two limits: only the first is said",
            QStringLiteral("Attempt 1 failed: usage limit\nAttempt 2 failed: usage limit\n"),
            {QStringLiteral("Attempt 1 failed: usage limit"), QStringLiteral("Attempt 2 failed: usage limit")},
            {QStringLiteral("Attempt 1 failed: usage limit")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = readAll({c.output});
        EXPECT_EQ(read.statuses, c.statuses);
        EXPECT_EQ(read.limits, c.limits);
    }
}

TEST(RetryNotices, TheSameNoticesWhereverTheOutputIsCut)
{
    const QString printed = readFixture(QStringLiteral("parsers/gemini_quota_retry_in_lines.stderr"))
                                .replace(u'\n', QStringLiteral("\r\n"));
    const Read whole = readAll({printed});
    for (qsizetype cut = 0; cut <= printed.size(); ++cut) {
        SCOPED_TRACE(cut);
        const Read read = readAll(cutAt(printed, {cut}));
        ASSERT_EQ(read.statuses, whole.statuses);
        ASSERT_EQ(read.limits.size(), 1);
        // What came after the line that named the limit belongs to it only while it came in the
        // same piece; the notice itself always starts the same.
        ASSERT_TRUE(whole.limits[0].startsWith(read.limits[0]));
        ASSERT_TRUE(read.limits[0].contains(QStringLiteral("Quota exceeded for metric")));
    }
}

TEST(RetryNotices, ALongNoticeIsKeptToItsBounds)
{
    QString output = QStringLiteral("Attempt 1 failed: ") + QString(10000, u'x') + u'\n';
    for (int i = 0; i < 30; ++i)
        output += QStringLiteral("line %1\n").arg(i);
    output += QStringLiteral("usage limit\n");
    const Read read = readAll({output});
    ASSERT_EQ(read.statuses.size(), 1);
    EXPECT_EQ(read.statuses[0].size(), RetryNotices::longestStatus);
    // Past its last line the notice is over: a limit phrase that far down is not its own.
    EXPECT_TRUE(read.limits.isEmpty());

    const Read wide = readAll({QStringLiteral("Attempt 1 failed: usage limit ") + QString(10000, u'y') + u'\n'});
    ASSERT_EQ(wide.limits.size(), 1);
    EXPECT_LE(wide.limits[0].size(), RetryNotices::longestNotice);
}
