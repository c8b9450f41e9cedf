/*
 * Drives the Qt event loop in tests until some condition says the work under test has had its
 * turn. spinUntil is the core wait, and every other helper builds on it. The queued-call waits
 * post a zero-time marker, and its flag is shared so that it outlives a wait that timed out.
 * TimerTicks counts matching timer events through an application-wide event filter, so it must
 * exist before the ticks it should see.
 */
#include "harness/async_helpers.h"

#include "support/spawn.h"

#include <QTimerEvent>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace testing_support {

namespace {
// Processes events, sleeping until one arrives or a few milliseconds pass. (processEvents with a time
// limit ignores WaitForMoreEvents and would spin the processor.)
void waitForEvents(std::chrono::milliseconds at_most)
{
    // This timer is the wake-up: without it, WaitForMoreEvents could block for good when nothing
    // else is posted.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(at_most);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}
} // namespace

bool spinUntil(const std::function<bool()> &cond, std::chrono::milliseconds timeout)
{
    QElapsedTimer clock;
    clock.start();
    while (!cond()) {
        // On time-out the condition is checked once more, so one that came true during the last
        // wait still counts.
        if (clock.elapsed() >= timeout.count())
            return cond();
        waitForEvents(5ms);
    }
    return true;
}

bool letQueuedCallsRun(std::chrono::milliseconds timeout)
{
    // Shared: a marker that fires after a timed-out wait writes into memory that still exists.
    auto fired = std::make_shared<bool>(false);
    QTimer::singleShot(0, QCoreApplication::instance(), [fired] { *fired = true; });
    return spinUntil([&] { return *fired; }, timeout);
}

bool letDeferredDeletesRun(std::chrono::milliseconds timeout)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return letQueuedCallsRun(timeout);
}

bool spawnedTasksEnd(std::chrono::milliseconds timeout)
{
    return spawnedTasksDownTo(0, timeout);
}

bool spawnedTasksDownTo(int count, std::chrono::milliseconds timeout)
{
    QElapsedTimer clock;
    clock.start();
    if (!letQueuedCallsRun(timeout))
        return false;
    // The second wait gets only what the first left: with a 10s time-out and 3s spent, 7s. It is
    // clamped at zero, so an overrun means one last check rather than a negative duration.
    const auto left = std::max<std::chrono::milliseconds>(0ms, timeout - std::chrono::milliseconds(clock.elapsed()));
    if (spinUntil([count] { return varnel::runningSpawnedTasks() <= count; }, left))
        return letQueuedCallsRun(timeout);
    std::fprintf(stderr, "%d spawned tasks still running\n", varnel::runningSpawnedTasks());
    return false;
}

bool letTimersRun(std::chrono::milliseconds interval, std::chrono::milliseconds timeout)
{
    auto fired = std::make_shared<bool>(false);
    QTimer::singleShot(interval, Qt::PreciseTimer, QCoreApplication::instance(), [fired] { *fired = true; });
    return spinUntil([&] { return *fired; }, interval + timeout);
}

TimerTicks::TimerTicks(std::chrono::milliseconds interval)
    : m_interval(interval)
{
    QCoreApplication::instance()->installEventFilter(this);
}

TimerTicks::~TimerTicks()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool TimerTicks::waitForMore(int ticks, std::chrono::milliseconds timeout)
{
    // The target is fixed from the count at the call, so ticks seen earlier do not count.
    const int wanted = m_count + ticks;
    return spinUntil([&] { return m_count >= wanted; }, timeout);
}

bool TimerTicks::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Timer) {
        const auto *timer = qobject_cast<QTimer *>(watched);
        // Matching the QTimer's own timer id skips other timers started on the same object through
        // startTimer.
        if (timer && timer->intervalAsDuration() == m_interval
            && static_cast<QTimerEvent *>(event)->timerId() == timer->timerId())
            ++m_count;
    }
    // Every event passes on; the filter only watches.
    return false;
}

void runQueuedEvents()
{
    // Posted behind everything queued so far; events are delivered in the order they were posted.
    auto reached = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
    // Returns after 10s whether or not the marker ran.
    spinUntil([reached] { return *reached; }, 10s);
}

void letSpawnedTasksFinish(std::chrono::milliseconds timeout)
{
    // Unlike spawnedTasksDownTo, no queued calls are run before or after the wait.
    if (spinUntil([] { return varnel::runningSpawnedTasks() == 0; }, timeout))
        return;
    std::fprintf(stderr, "%d spawned tasks still running at exit\n", varnel::runningSpawnedTasks());
}

} // namespace testing_support
