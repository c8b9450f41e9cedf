/*
 * Table test for matchesLimit: each case gives a text, some limit patterns and whether any pattern
 * should be found in the text. The second case shows matching ignores case, and the third shows
 * one hit among several patterns is enough.
 */
#include "runtime/output_parser.h"

#include <gtest/gtest.h>

using namespace varnel;

TEST(MatchesLimit, Table)
{
    struct Case {
        const char *text;
        QStringList patterns;
        bool expected;
    };
    const Case cases[] = {
        {"Claude AI usage limit reached|1700000000", {QStringLiteral("usage limit")}, true},
        {"You've hit your USAGE LIMIT", {QStringLiteral("Usage Limit")}, true},
        {"rate limited", {QStringLiteral("quota"), QStringLiteral("rate limit")}, true},
        {"all good", {QStringLiteral("quota")}, false},
        {"anything", {}, false},
        {"", {QStringLiteral("usage limit")}, false},
        // An empty pattern is not skipped: it matches every text that is not empty.
        {"anything", {QString()}, true},
        {"", {QString()}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(matchesLimit(QString::fromUtf8(c.text), c.patterns), c.expected) << c.text;
}
