// The work a run keeps: waiting for it ends as soon as the last kept task has, counts the tasks kept
// while it waits, gives up at its limit, and a task that throws is reported and holds nobody.

#include "support/kept_tasks.h"
#include "support/spawn.h"

#include "harness/async_helpers.h"
#include "harness/debug_capture.h"
#include "harness/gate.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;
using testing_support::Gate;
using testing_support::runQueuedEvents;
using testing_support::runTask;
using testing_support::spinUntil;
using varnel::KeptTasks;

namespace {

struct Finished {
    bool answered = false;
    bool allEnded = false;
};

// Parameters, not captures: the frames hold what they use for as long as they run.
QCoro::Task<> answerWhenFinished(KeptTasks kept, std::chrono::milliseconds limit, std::shared_ptr<Finished> finished)
{
    finished->allEnded = co_await kept.finish(limit);
    finished->answered = true;
}

QCoro::Task<> passThen(Gate *gate, bool *ended)
{
    co_await gate->pass();
    if (ended)
        *ended = true;
}

// Before it ends, keeps the next piece of work, as a settings read keeps the checks it starts.
QCoro::Task<> passThenKeep(KeptTasks kept, Gate *gate, Gate *next, bool *ended)
{
    co_await gate->pass();
    kept.keep(passThen(next, nullptr));
    *ended = true;
}

struct FullDisk : std::runtime_error {
    FullDisk()
        : std::runtime_error("full disk")
    { }
};

QCoro::Task<> passThenThrow(Gate *gate)
{
    co_await gate->pass();
    throw FullDisk();
}

} // namespace

TEST(KeptTasks, WaitingEndsAsSoonAsTheLastTaskHasEndedAlsoOneKeptMeanwhile)
{
    const KeptTasks kept;
    EXPECT_TRUE(runTask(kept.finish(60s), 1s)) << "with nothing kept the answer comes at once";

    Gate first;
    Gate second;
    bool firstEnded = false;
    kept.keep(passThenKeep(kept, &first, &second, &firstEnded));
    auto finished = std::make_shared<Finished>();
    varnel::spawn(answerWhenFinished(kept, 60s, finished));
    EXPECT_EQ(kept.running(), 1);

    first.open();
    ASSERT_TRUE(spinUntil([&] { return firstEnded && second.arrived() == 1; }, 10s));
    runQueuedEvents();
    EXPECT_FALSE(finished->answered) << "the task kept before the first one ended is still running";
    EXPECT_EQ(kept.running(), 1);

    second.open();
    // Far below the limit: the answer comes from the last task's end, not from the limit.
    ASSERT_TRUE(spinUntil([&] { return finished->answered; }, 10s));
    EXPECT_TRUE(finished->allEnded);
    EXPECT_EQ(kept.running(), 0);
}

TEST(KeptTasks, ATaskThatDoesNotEndIsGivenUpAtTheLimit)
{
    const KeptTasks kept;
    Gate never;
    bool ended = false;
    kept.keep(passThen(&never, &ended));
    QElapsedTimer waited;
    waited.start();
    auto finished = std::make_shared<Finished>();
    varnel::spawn(answerWhenFinished(kept, 300ms, finished));
    ASSERT_TRUE(spinUntil([&] { return finished->answered; }, 10s));
    EXPECT_FALSE(finished->allEnded);
    EXPECT_FALSE(ended);
    EXPECT_GE(waited.elapsed(), 300);
    EXPECT_EQ(kept.running(), 1);

    // Let it end, so the test leaves nothing suspended.
    never.open();
    EXPECT_TRUE(spinUntil([&] { return ended && kept.running() == 0; }, 10s));
}

TEST(KeptTasks, ATaskThatThrowsIsReportedAndHoldsNobody)
{
    const KeptTasks kept;
    Gate gate;
    testing_support::DebugCapture output;
    kept.keep(passThenThrow(&gate));
    auto finished = std::make_shared<Finished>();
    varnel::spawn(answerWhenFinished(kept, 60s, finished));
    gate.open();
    ASSERT_TRUE(spinUntil([&] { return finished->answered; }, 10s));
    EXPECT_TRUE(finished->allEnded);
    EXPECT_TRUE(output.messages().contains(QStringLiteral("Varnel: unhandled (anonymous namespace)::FullDisk")))
        << output.messages().join(QLatin1Char('\n')).toStdString();
}
