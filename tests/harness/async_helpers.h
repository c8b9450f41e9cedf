#pragma once
// Helpers for tests that drive coroutines and the event loop.

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace testing_support {

using namespace std::chrono_literals;

// Thrown when a task or a condition did not finish in time.
struct TimedOut : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Spins the event loop until cond() holds or the time-out passes; returns whether it holds.
bool spinUntil(const std::function<bool()> &cond, std::chrono::milliseconds timeout = 5s);

// Lets every call already queued to the event loop run (queued signals and invocations, and
// zero-time single shots started before): answers once a zero-time single shot started now has
// fired, since the loop delivers both in the order they were posted. False when it did not come
// in time.
[[nodiscard]] bool letQueuedCallsRun(std::chrono::milliseconds timeout = 5s);

// Runs the deletions put off with deleteLater, then lets the calls queued so far run: an object
// let go in the background is gone, with whatever its going set off.
[[nodiscard]] bool letDeferredDeletesRun(std::chrono::milliseconds timeout = 5s);

// Lets the queued calls run, then waits until no spawned task is running, then lets the calls
// they queued on their way out run: whatever an operation started in the background (a load of
// stored settings, a store, a capture, a restore point's clean-up) has ended. False when some did
// not end in time.
[[nodiscard]] bool spawnedTasksEnd(std::chrono::milliseconds timeout = 10s);

// spawnedTasksEnd while tasks of the test's own run on (a read it holds back): waits until no
// more than that many spawned tasks run, then lets the calls queued on the way run.
[[nodiscard]] bool spawnedTasksDownTo(int count, std::chrono::milliseconds timeout = 10s);

// Runs the event loop until a precise timer of the interval, started now, has fired. The loop
// fires timers in the order they fall due, so every timer of the code under test that was due
// within the interval has fired by then: what a test waits for when it means "the periodic work
// has had its turn and did nothing". False when it had not fired `timeout` after its time.
[[nodiscard]] bool letTimersRun(std::chrono::milliseconds interval, std::chrono::milliseconds timeout = 10s);

// Counts the timeouts of every QTimer of the interval, from its construction on (an application
// event filter sees them), so a test can wait for the code's own periodic timer to have ticked.
class TimerTicks : public QObject
{
public:
    explicit TimerTicks(std::chrono::milliseconds interval);
    ~TimerTicks() override;
    TimerTicks(const TimerTicks &) = delete;
    TimerTicks &operator=(const TimerTicks &) = delete;

    [[nodiscard]] int count() const { return m_count; }
    // Waits until that many more timeouts have come than now; false when they did not in time.
    [[nodiscard]] bool waitForMore(int ticks, std::chrono::milliseconds timeout = 10s);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::chrono::milliseconds m_interval;
    int m_count = 0;
};

// Runs everything already queued on the event loop, so a test can tell that a queued answer
// (a signal delivered on the next turn) did not come; what is queued later may still be waiting.
void runQueuedEvents();

// Spins the event loop until every spawned task has ended (a test's clean-up in the background,
// such as deleting restore points), or the time-out passed; a task left suspended at exit is
// never freed. Prints how many are left when some are.
void letSpawnedTasksFinish(std::chrono::milliseconds timeout = 10s);

namespace detail {
// Shared, so a task that outlives a timed-out wait writes into memory that still exists.
template<typename T>
struct TaskOutcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};
template<>
struct TaskOutcome<void> {
    std::exception_ptr error;
    bool done = false;
};

template<typename T>
QCoro::Task<> settle(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome->value.emplace(co_await std::move(task));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}
} // namespace detail

// Runs the task to completion on the event loop and returns its value; rethrows its exception;
// throws TimedOut when it does not finish in time.
template<typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = 10s)
{
    auto outcome = std::make_shared<detail::TaskOutcome<T>>();
    auto running = detail::settle(std::move(task), outcome);
    if (!spinUntil([&] { return outcome->done; }, timeout))
        throw TimedOut("task did not finish in time");
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}

} // namespace testing_support
