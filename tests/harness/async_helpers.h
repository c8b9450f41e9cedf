#pragma once
// Helpers for tests that drive coroutines and the event loop.

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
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

// Spins the event loop for the given time.
void spinFor(std::chrono::milliseconds duration);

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
