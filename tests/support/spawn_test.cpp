/*
 * Checks that varnel::spawn starts a task at once. When the task throws after suspending, spawn
 * must print a message naming the exception's type.
 */
#include "support/spawn.h"

#include "harness/async_helpers.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {
struct DiskFull : std::runtime_error {
    DiskFull()
        : std::runtime_error("disk full")
    { }
};

// Filled by collect, the handler installed for the test; it is global, so the test clears it
// first.
QStringList g_messages;
void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages << message;
}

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
    // The previous handler is restored before the assertions, so a failing ASSERT cannot leave
    // collect installed.
    auto previous = qInstallMessageHandler(collect);
    bool started = false;
    varnel::spawn(failLater(started));
    // failLater sets started before its first co_await, so it is already true when spawn returns.
    EXPECT_TRUE(started);
    const bool printed = testing_support::spinUntil([] { return !g_messages.isEmpty(); }, 2s);
    qInstallMessageHandler(previous);
    ASSERT_TRUE(printed);
    EXPECT_EQ(g_messages.first().toStdString(), "Varnel: unhandled (anonymous namespace)::DiskFull");
}
