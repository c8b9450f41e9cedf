// A turn's own share of what an agent reports, and the kept totals of its session.

#include "conversation/usage_share.h"

#include "harness/qt_printers.h"

#include <gtest/gtest.h>

namespace {

using namespace varnel;

// Builds a report whose flag is true, marking the figures as the session's running totals, under
// the given session id.
UsageEvent totals(qint64 input, qint64 cached, qint64 output, std::optional<double> cost, QString session)
{
    return UsageEvent {input, cached, output, cost, true, session};
}

// Builds the record of a session's last seen totals, in the same order of fields as totals.
SessionUsage seen(QString session, qint64 input, qint64 cached, qint64 output, std::optional<double> cost)
{
    return SessionUsage {session, input, cached, output, cost};
}

// The expected own share of a turn; an empty cost means the share must carry no cost.
struct Figures {
    qint64 input;
    qint64 cached;
    qint64 output;
    std::optional<double> cost;
};

TEST(UsageShare, RunningTotalsCountFromTheLastSeenOfTheSameSession)
{
    const QString s1 = QStringLiteral("s1");
    // reported is what the agent printed, resumed is the session the turn continued, and last is
    // the kept record. share is the expected own figures of the turn, and kept is the record
    // expected to be stored, where empty means none.
    struct Case {
        const char *name;
        UsageEvent reported;
        std::optional<QString> resumed;
        std::optional<SessionUsage> last;
        std::optional<Figures> share;
        std::optional<SessionUsage> kept;
    };
    // For the resumed case, the share is the difference: 40-20=20, 10-5=5, 14-7=7 and
    // 0.75-0.25=0.5. Whole totals count instead when the session differs, when any figure went
    // down, or when nothing was kept. A cost counts whole when the kept cost was unknown, and
    // all-zero tokens give no share at all.
    const Case cases[] = {
        {"a new session counts whole", totals(20, 5, 7, 0.25, s1), std::nullopt, std::nullopt, Figures {20, 5, 7, 0.25},
            seen(s1, 20, 5, 7, 0.25)},
        {"a resumed session counts the difference", totals(40, 10, 14, 0.75, s1), s1, seen(s1, 20, 5, 7, 0.25),
            Figures {20, 5, 7, 0.5}, seen(s1, 40, 10, 14, 0.75)},
        {"totals of another session count whole", totals(40, 10, 14, 0.75, s1), s1,
            seen(QStringLiteral("s0"), 20, 5, 7, 0.25), Figures {40, 10, 14, 0.75}, seen(s1, 40, 10, 14, 0.75)},
        {"a new session of the same agent counts whole", totals(40, 10, 14, 0.75, QStringLiteral("s2")), std::nullopt,
            seen(s1, 20, 5, 7, 0.25), Figures {40, 10, 14, 0.75}, seen(QStringLiteral("s2"), 40, 10, 14, 0.75)},
        {"totals that went down count whole", totals(30, 0, 3, 0.5, s1), s1, seen(s1, 20, 5, 7, 0.25),
            Figures {30, 0, 3, 0.5}, seen(s1, 30, 0, 3, 0.5)},
        {"a cost that went down counts whole", totals(40, 10, 14, 0.1, s1), s1, seen(s1, 20, 5, 7, 0.25),
            Figures {40, 10, 14, 0.1}, seen(s1, 40, 10, 14, 0.1)},
        {"nothing new since the last report", totals(20, 5, 7, 0.25, s1), s1, seen(s1, 20, 5, 7, 0.25), std::nullopt,
            seen(s1, 20, 5, 7, 0.25)},
        {"without a cost before, the cost counts whole", totals(40, 10, 14, 0.75, s1), s1,
            seen(s1, 20, 5, 7, std::nullopt), Figures {20, 5, 7, 0.75}, seen(s1, 40, 10, 14, 0.75)},
        // A failed turn reports the session's running cost and no tokens: no cost of its own.
        {"a report without tokens records nothing", totals(0, 0, 0, 0.75, s1), s1, seen(s1, 20, 5, 7, 0.25),
            std::nullopt, std::nullopt},
        {"the session named by the output wins over the one resumed", totals(40, 10, 14, 0.75, QStringLiteral("s9")),
            s1, seen(s1, 20, 5, 7, 0.25), Figures {20, 5, 7, 0.5}, seen(QStringLiteral("s9"), 40, 10, 14, 0.75)},
        {"without a named session the resumed one is kept", UsageEvent {40, 10, 14, 0.75, true, std::nullopt}, s1,
            seen(s1, 20, 5, 7, 0.25), Figures {20, 5, 7, 0.5}, seen(s1, 40, 10, 14, 0.75)},
        {"a turn's own figures count as they are", UsageEvent {20, 5, 7, 0.25}, s1, seen(s1, 100, 50, 70, 2.0),
            Figures {20, 5, 7, 0.25}, std::nullopt},
        // The totals given beside them are kept, so a later report of totals alone counts from them.
        {"own figures beside the totals keep the totals",
            UsageEvent {20, 5, 7, 0.25, false, s1, UsageEvent::Totals {100, 50, 70, 2.0}}, s1,
            seen(s1, 80, 45, 63, 1.75), Figures {20, 5, 7, 0.25}, seen(s1, 100, 50, 70, 2.0)},
        {"own figures of none beside the totals keep the totals",
            UsageEvent {0, 0, 0, std::nullopt, false, s1, UsageEvent::Totals {100, 50, 70, 2.0}}, s1,
            seen(s1, 100, 50, 70, 2.0), std::nullopt, seen(s1, 100, 50, 70, 2.0)},
        {"own figures without tokens record no cost", UsageEvent {0, 0, 0, 0.25}, std::nullopt, std::nullopt,
            std::nullopt, std::nullopt},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        // usageShare returns both the turn's share and the totals to keep, so each case checks
        // both.
        const UsageShare result = usageShare(each.reported, each.resumed, each.last);
        ASSERT_EQ(result.share.has_value(), each.share.has_value());
        if (each.share) {
            EXPECT_EQ(result.share->inputTokens, each.share->input);
            EXPECT_EQ(result.share->cachedInputTokens, each.share->cached);
            EXPECT_EQ(result.share->outputTokens, each.share->output);
            ASSERT_EQ(result.share->costUsd.has_value(), each.share->cost.has_value());
            if (each.share->cost)
                EXPECT_DOUBLE_EQ(*result.share->costUsd, *each.share->cost);
            // Whatever the report was, a share is never itself flagged as session totals.
            EXPECT_FALSE(result.share->sessionTotals);
        }
        // Comparing whole optionals also checks that an empty kept value comes back when nothing
        // should be stored.
        EXPECT_EQ(result.seen, each.kept);
    }
}

TEST(UsageShare, KeptTotalsReadBackAndAnythingElseReadsAsNothingKnown)
{
    for (const SessionUsage &usage :
        {seen(QStringLiteral("s1"), 40, 10, 14, 0.75), seen(QStringLiteral("thread-9"), 0, 0, 1, std::nullopt)}) {
        // encode and decode must round trip, including an unknown cost and a session id other than
        // "s…" form.
        EXPECT_EQ(SessionUsage::decode(usage.encode()), usage);
    }
    // decode gives nullopt for empty or non-JSON text, a non-object, a missing cost key, a
    // non-string session, or a negative or fractional count. A cost written as a string also
    // fails, so the cost must be a number or null.
    for (const char *text : {"", "not json", "[]", R"({"session":"s","input":1,"cached":0,"output":1})",
             R"({"session":1,"input":1,"cached":0,"output":1,"cost":null})",
             R"({"session":"s","input":-1,"cached":0,"output":1,"cost":null})",
             R"({"session":"s","input":1.5,"cached":0,"output":1,"cost":null})",
             R"({"session":"s","input":1,"cached":0,"output":1,"cost":"0.5"})"}) {
        EXPECT_EQ(SessionUsage::decode(QString::fromUtf8(text)), std::nullopt) << text;
    }
}

} // namespace
