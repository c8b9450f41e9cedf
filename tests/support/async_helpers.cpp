/*
 * Both loops process events in slices of at most 10 ms, until a condition holds or a duration has
 * passed.
 */
#include "async_helpers.h"

namespace testing_support {

bool spinUntil(const std::function<bool()> &cond, std::chrono::milliseconds timeout)
{
    QElapsedTimer clock;
    clock.start();
    while (!cond()) {
        // cond() is checked once more at the deadline, so a condition that became true during the
        // last slice still counts as met.
        if (clock.elapsed() >= timeout.count())
            return cond();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

void spinFor(std::chrono::milliseconds duration)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < duration.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
}

} // namespace testing_support
