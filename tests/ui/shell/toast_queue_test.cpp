/*
 * Tests ToastQueue, which shows one text at a time. show replaces the current text at once and
 * keeps what is queued. enqueue waits until the current toast is hidden or its time runs out.
 * clear drops both. Expiry runs on timers in the event loop, so the tests spin it with spinUntil
 * and letQueuedCallsRun.
 */
#include "ui/shell/toast_queue.h"

#include "harness/async_helpers.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace varnel;
using testing_support::spinUntil;

TEST(ToastQueueTest, ShowReplacesAtOnceAndEnqueueWaitsItsTurn)
{
    // A fresh queue shows nothing and reports a duration of 0.
    ToastQueue toasts(nullptr);
    EXPECT_FALSE(toasts.showing());
    EXPECT_EQ(toasts.currentDuration(), 0);

    toasts.show(QStringLiteral("one"));
    EXPECT_EQ(toasts.current(), QStringLiteral("one"));
    EXPECT_EQ(toasts.currentDuration(), 3000);

    toasts.enqueue(QStringLiteral("link"));
    EXPECT_EQ(toasts.current(), QStringLiteral("one")) << "a queued toast waits";
    EXPECT_EQ(toasts.waiting(), 1);

    toasts.show(QStringLiteral("two"));
    EXPECT_EQ(toasts.current(), QStringLiteral("two")) << "show hides the toast shown now";
    EXPECT_EQ(toasts.waiting(), 1) << "and keeps the queued one for after it";

    // Hiding the current toast moves the queue on. The queued "link" gets 2000 ms, where show gave
    // 3000.
    toasts.hideCurrent();
    EXPECT_EQ(toasts.current(), QStringLiteral("link"));
    EXPECT_EQ(toasts.currentDuration(), 2000);

    toasts.hideCurrent();
    EXPECT_FALSE(toasts.showing());
    EXPECT_EQ(toasts.waiting(), 0);
}

TEST(ToastQueueTest, EachToastStaysForItsOwnTime)
{
    ToastQueue toasts(nullptr);
    QElapsedTimer clock;
    clock.start();
    toasts.enqueue(QStringLiteral("first"), 120);
    toasts.enqueue(QStringLiteral("second"), 60);
    EXPECT_EQ(toasts.current(), QStringLiteral("first"));
    // "first" lasts its own 120 ms and "second" 60 more, 180 ms in all. The checks for 115 and 175
    // leave 5 ms for coarse timers.
    ASSERT_TRUE(spinUntil([&] { return toasts.current() == QLatin1String("second"); }, std::chrono::seconds(2)));
    EXPECT_GE(clock.elapsed(), 115);
    ASSERT_TRUE(spinUntil([&] { return !toasts.showing(); }, std::chrono::seconds(2)));
    EXPECT_GE(clock.elapsed(), 175);
    // The last text stays in place while the toast fades out.
    EXPECT_EQ(toasts.current(), QStringLiteral("second"));
}

TEST(ToastQueueTest, ClearForgetsEverything)
{
    ToastQueue toasts(nullptr);
    toasts.show(QStringLiteral("a"));
    toasts.enqueue(QStringLiteral("b"));
    // clear must also cancel the pending expiry, which the check after the queued calls have run
    // confirms.
    toasts.clear();
    EXPECT_FALSE(toasts.showing());
    EXPECT_EQ(toasts.waiting(), 0);
    // Nothing put off to the event loop brings a toast back.
    ASSERT_TRUE(testing_support::letQueuedCallsRun());
    EXPECT_FALSE(toasts.showing());
}
