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

// Runs the task to completion on the event loop and returns its value; rethrows its exception;
// throws TimedOut when it does not finish in time.
template<typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = 10s)
{
    // Shared, so a task that outlives a timed-out wait writes into memory that still exists.
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    auto wrapper = [](QCoro::Task<T> t, std::shared_ptr<State> s) -> QCoro::Task<> {
        try {
            s->value.emplace(co_await std::move(t));
        } catch (...) {
            s->error = std::current_exception();
        }
        s->done = true;
    };
    auto running = wrapper(std::move(task), state);
    if (!spinUntil([&] { return state->done; }, timeout))
        throw TimedOut("task did not finish in time");
    if (state->error)
        std::rethrow_exception(state->error);
    return std::move(*state->value);
}

inline void runTask(QCoro::Task<void> task, std::chrono::milliseconds timeout = 10s)
{
    struct State {
        std::exception_ptr error;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    auto wrapper = [](QCoro::Task<void> t, std::shared_ptr<State> s) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            s->error = std::current_exception();
        }
        s->done = true;
    };
    auto running = wrapper(std::move(task), state);
    if (!spinUntil([&] { return state->done; }, timeout))
        throw TimedOut("task did not finish in time");
    if (state->error)
        std::rethrow_exception(state->error);
}

} // namespace testing_support
