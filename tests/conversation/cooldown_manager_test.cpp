/*
 * Tests CooldownManager, which takes a reset time in seconds since the epoch for each key and
 * calls back once that time is reached. Through FakeTimers' clock and timer factory, the tests see
 * one pending timer set to the earliest reset, with no single wait longer than 60 s. A far reset
 * is therefore reached in steps, and keys due together are reported in tracking order in one
 * check. Other tests cover callbacks that track, clear, dispose or destroy the manager during a
 * check, and one test uses the real Qt timer on the event loop.
 */
#include "conversation/cooldown_manager.h"

#include "harness/async_helpers.h"
#include "harness/fake_timers.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <memory>

using namespace varnel;
using namespace std::chrono_literals;

namespace {

class CooldownManagerTest : public ::testing::Test
{
protected:
    // The default callback records keys in expired. Tests that pass their own callback must record
    // keys themselves.
    std::unique_ptr<CooldownManager> makeManager(CooldownManager::ExpiredCallback onExpired = {})
    {
        if (!onExpired)
            onExpired = [this](const QString &key) {
                expired << key;
            };
        return std::make_unique<CooldownManager>(std::move(onExpired), timers.clock(), timers.factory());
    }

    // The one timer that is still pending; fails the test when there is not exactly one.
    std::shared_ptr<testing_support::FakeTimers::Pending> pending()
    {
        // The check uses EXPECT, because a gtest ASSERT cannot be used in a helper that returns a
        // value.
        const auto waiting = timers.pending();
        EXPECT_EQ(waiting.size(), 1u) << "pending timers";
        return waiting.size() == 1 ? waiting.front() : nullptr;
    }

    bool idle() const { return timers.pending().empty(); }

    void elapse()
    {
        ASSERT_TRUE(pending());
        timers.elapse();
    }

    testing_support::FakeTimers timers;
    // A reference to the fake clock's seconds, so tests move time by changing now and the manager
    // sees the change.
    qint64 &now = timers.now;
    QStringList expired;
};

} // namespace

TEST_F(CooldownManagerTest, APastOrPresentResetFiresWithinTrack)
{
    auto manager = makeManager();
    // A reset at or before now fires inside track without arming a timer, and the key is no longer
    // tracked afterwards.
    manager->track("claude", now - 10);
    EXPECT_EQ(expired, QStringList {"claude"});
    manager->track("codex", now);
    EXPECT_EQ(expired, (QStringList {"claude", "codex"}));
    EXPECT_TRUE(idle());
    EXPECT_FALSE(manager->isTracking("claude"));
}

TEST_F(CooldownManagerTest, TheEarliestResetSetsTheOneTimer)
{
    auto manager = makeManager();
    manager->track("claude", now + 120);
    manager->track("codex", now + 30);
    ASSERT_TRUE(pending());
    // The earliest reset sets the timer, not the first one tracked.
    EXPECT_EQ(pending()->wait, 30s);

    elapse();
    EXPECT_EQ(expired, QStringList {"codex"});
    // 90 s left for claude: waited for in a minute and then the rest.
    EXPECT_EQ(pending()->wait, 60s);
    elapse();
    EXPECT_EQ(expired, QStringList {"codex"});
    EXPECT_EQ(pending()->wait, 30s);
    elapse();
    EXPECT_EQ(expired, (QStringList {"codex", "claude"}));
    EXPECT_TRUE(idle());
}

TEST_F(CooldownManagerTest, AFarResetIsReachedThroughMinuteLongWaitsTheLastOneShorter)
{
    auto manager = makeManager();
    manager->track("gemini", now + 290);
    std::vector<std::chrono::milliseconds> waits;
    // The limit of 10 waits keeps the loop finite even if the key never fires.
    while (expired.isEmpty() && waits.size() < 10) {
        waits.push_back(pending()->wait);
        elapse();
    }
    // 290 s is four full minutes plus 50 s: 60, 60, 60, 60, 50.
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds> {60s, 60s, 60s, 60s, 50s}));
    EXPECT_EQ(expired, QStringList {"gemini"});
}

TEST_F(CooldownManagerTest, KeysDueTogetherFireInOneCheckInTheOrderTheyWereTracked)
{
    auto manager = makeManager();
    manager->track("codex#o3", now + 10);
    manager->track("claude", now + 10);
    manager->track("gemini", now + 5);
    // A new time for a key keeps its place.
    manager->track("codex#o3", now + 10);
    // Advancing now and calling check directly tests the check without the timer. gemini, though
    // due first, is reported last because the order follows tracking.
    now += 10;
    manager->check();
    EXPECT_EQ(expired, (QStringList {"codex#o3", "claude", "gemini"}));
    EXPECT_TRUE(idle());
}

TEST_F(CooldownManagerTest, ClearingAKeyCancelsItAndTheLastOneLeavesNoTimer)
{
    auto manager = makeManager();
    manager->track("claude", now + 30);
    manager->track("codex", now + 90);
    manager->clear("claude");
    // Once claude is cleared, codex's 90 s remains, and the wait is capped at 60 s.
    EXPECT_EQ(pending()->wait, 60s);
    manager->clear("codex");
    EXPECT_TRUE(idle());
    now += 100;
    manager->check();
    // Cleared keys stay silent even after their times have passed.
    EXPECT_TRUE(expired.isEmpty());
}

TEST_F(CooldownManagerTest, ACallbackMayTrackAndClearKeys)
{
    std::unique_ptr<CooldownManager> manager;
    manager = makeManager([&](const QString &key) {
        expired << key;
        if (key == "claude") {
            manager->clear("codex");
            manager->track("claude", now + 45);
        }
    });
    manager->track("claude", now + 5);
    manager->track("codex", now + 5);
    manager->track("gemini", now + 500);
    elapse();
    // Both were due when the check began, so both are reported.
    EXPECT_EQ(expired, (QStringList {"claude", "codex"}));
    EXPECT_TRUE(manager->isTracking("claude"));
    EXPECT_FALSE(manager->isTracking("codex"));
    // The retracked claude at 45 s is earlier than gemini at about 495 s, so it sets the timer.
    EXPECT_EQ(pending()->wait, 45s);
}

TEST_F(CooldownManagerTest, ACallbackThatDestroysTheManagerEndsTheCheck)
{
    std::unique_ptr<CooldownManager> manager;
    manager = makeManager([&](const QString &key) {
        expired << key;
        manager.reset();
    });
    manager->track("claude", now + 5);
    manager->track("codex", now + 5);
    elapse();
    // codex, due in the same check, is not reported once the manager is gone, and the manager's
    // timer is gone with it.
    EXPECT_EQ(expired, QStringList {"claude"});
    EXPECT_TRUE(idle());
}

TEST_F(CooldownManagerTest, AfterDisposeNothingIsTrackedOrCalledBack)
{
    std::unique_ptr<CooldownManager> manager;
    manager = makeManager([&](const QString &key) {
        expired << key;
        manager->dispose();
    });
    manager->track("claude", now + 5);
    manager->track("codex", now + 5);
    elapse();
    EXPECT_EQ(expired, QStringList {"claude"});

    // After dispose, a past reset does not fire and a future one arms no timer.
    manager->track("gemini", now - 1);
    manager->track("gemini", now + 5);
    manager->clear("gemini");
    manager->check();
    EXPECT_EQ(expired, QStringList {"claude"});
    EXPECT_FALSE(manager->isTracking("gemini"));
    EXPECT_TRUE(idle());
}

TEST(CooldownManagerQtTimer, FiresOnTheEventLoopAndRearmsFromInsideItsOwnTimeout)
{
    QStringList expired;
    // Built without a clock or timer factory, so the real time and Qt timer are used. After claude
    // fires, the timer must be set again for codex from inside its own timeout.
    CooldownManager manager([&](const QString &key) { expired << key; });
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    manager.track("claude", now + 1);
    manager.track("codex", now + 2);
    EXPECT_TRUE(manager.isArmed());
    // Runs the event loop for up to 5 s until both keys have fired. Afterwards nothing is tracked,
    // so the timer is not armed.
    EXPECT_TRUE(testing_support::spinUntil([&] { return expired.size() == 2; }, 5s));
    EXPECT_EQ(expired, (QStringList {"claude", "codex"}));
    EXPECT_FALSE(manager.isArmed());
}
