#pragma once
// Work that runs after the current work: on a later turn of the event loop, behind the events
// already queued (as a zero-time single shot would run it), unless its object is gone by then.

#include "support/guard.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QMetaObject>

#include <coroutine>
#include <functional>

namespace varnel {

// co_await nextTurn() resumes the coroutine on the event loop's next turn.
struct NextTurn {
    [[nodiscard]] bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> waiting) const
    {
        // Posted to the application, not to an object of the caller's, so the coroutine resumes
        // even when that object is gone by then, and tests its guard.
        QCoreApplication *application = QCoreApplication::instance();
        if (!application)
            return false;
        QMetaObject::invokeMethod(application, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
        return true;
    }
    void await_resume() const noexcept { }
};

[[nodiscard]] inline NextTurn nextTurn()
{
    return {};
}

// Starts work() on the next turn, when the guard still holds; the task covers the wait too, so
// whoever owns it counts the work as under way from the moment it was scheduled.
template<typename T>
QCoro::Task<> afterCurrentWork(Guard<T> guard, std::function<QCoro::Task<>()> work)
{
    co_await nextTurn();
    if (!guard)
        co_return;
    co_await work();
}

} // namespace varnel
