#include "harness/async_helpers.h"

#include "support/spawn.h"

#include <cstdio>
#include <memory>

namespace testing_support {

namespace {
// Processes events, sleeping until one arrives or a few milliseconds pass. (processEvents with a time
// limit ignores WaitForMoreEvents and would spin the processor.)
void waitForEvents(std::chrono::milliseconds at_most)
{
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
        if (clock.elapsed() >= timeout.count())
            return cond();
        waitForEvents(5ms);
    }
    return true;
}

void spinFor(std::chrono::milliseconds duration)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < duration.count())
        waitForEvents(
            std::min<std::chrono::milliseconds>(5ms, std::chrono::milliseconds(duration.count() - clock.elapsed())));
}

void runQueuedEvents()
{
    // Posted behind everything queued so far; events are delivered in the order they were posted.
    auto reached = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
    spinUntil([reached] { return *reached; }, 10s);
}

void letSpawnedTasksFinish(std::chrono::milliseconds timeout)
{
    if (spinUntil([] { return varnel::runningSpawnedTasks() == 0; }, timeout))
        return;
    std::fprintf(stderr, "%d spawned tasks still running at exit\n", varnel::runningSpawnedTasks());
}

} // namespace testing_support
