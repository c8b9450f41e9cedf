/*
 * Tests the coroutine spawning helpers. An exception thrown after a spawned task's first wait must
 * be printed through the Qt message handler with its type name and go no further. Waiting for
 * spawned tasks must return when they end or when the time limit passes, whichever comes first.
 */
#include "core/spawn.h"

#include "support/async_helpers.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {
// A distinct exception type, so the printed message can be matched by its type name.
struct DiskFull : std::runtime_error {
    DiskFull()
        : std::runtime_error("disk full")
    { }
};

// Collects every Qt message while collect is installed as the handler; cleared at the start of the
// test that reads it.
QStringList g_messages;
void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages << message;
}

// The flag is set before the first co_await, so EXPECT_TRUE right after spawn shows that spawn
// starts the task at once; the throw comes only after the 5 ms timer fires.
QCoro::Task<> failLater(bool &started)
{
    started = true;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(5ms);
    co_await timer;
    throw DiskFull();
}
} // namespace

TEST(Spawn, AnExceptionAfterAWaitIsPrintedWithItsTypeNameAndGoesNoFurther)
{
    g_messages.clear();
    auto previous = qInstallMessageHandler(collect);
    bool started = false;
    varnel::spawn(failLater(started));
    EXPECT_TRUE(started);
    const bool printed = testing_support::spinUntil([] { return !g_messages.isEmpty(); }, 2s);
    // The previous handler goes back before any assertion, so a failure cannot leave collect
    // installed for later tests.
    qInstallMessageHandler(previous);
    ASSERT_TRUE(printed);
    EXPECT_EQ(g_messages.first().toStdString(), "Nobra: unhandled (anonymous namespace)::DiskFull");
}

TEST(Spawn, WaitingForTheSpawnedTasksEndsWithTheLastOrAtTheLimit)
{
    struct Case {
        const char *name;
        std::chrono::milliseconds taskTakes;
        std::chrono::milliseconds limit;
        bool taskEnded;
    };
    const Case cases[] = {
        {"the task ends first", 50ms, 5s, true},
        {"the limit comes first", 2s, 100ms, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The count of spawned tasks already running, passed as the baseline to spawnedTasksEnded.
        const int before = varnel::runningSpawnedTasks();
        bool ended = false;
        varnel::spawn([](std::chrono::milliseconds takes, bool *ended) -> QCoro::Task<> {
            co_await QCoro::sleepFor(takes);
            *ended = true;
        }(c.taskTakes, &ended));
        QElapsedTimer waited;
        waited.start();
        testing_support::runTask(varnel::spawnedTasksEnded(before, c.limit));
        EXPECT_EQ(ended, c.taskEnded);
        // Allows a second of slack over the earlier of the task's duration and the limit, so a
        // wait that overran the limit fails.
        EXPECT_LT(waited.elapsed(), std::min(c.taskTakes, c.limit).count() + 1000);
        // In the limit case the task is still sleeping, so it is allowed to finish before the next
        // case reuses the loop, and ended must be true after that.
        testing_support::letSpawnedTasksFinish();
        EXPECT_TRUE(ended);
    }
}
