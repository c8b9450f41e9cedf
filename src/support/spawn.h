#pragma once
// Starts a task that nobody awaits. Any exception it throws is caught and printed to the debug
// output as "Varnel: unhandled " and its type name, so nothing ever crosses the event loop.

#include <QCoro/QCoroTask>

#include <exception>
#include <typeinfo>

namespace varnel {

// The text printed for an exception nobody caught: "Varnel: unhandled " and the type name.
void reportUnhandled(const std::exception_ptr &error);

namespace detail {
QCoro::Task<> runDetached(QCoro::Task<> task);
}

// How many spawned tasks have not ended yet, for the test programs, which let them all finish before
// they end (a task left suspended is never freed). The application's own close waits only for the
// work its scope keeps (AppScope::keep).
[[nodiscard]] int runningSpawnedTasks();

// Runs the task to its end in the background.
inline void spawn(QCoro::Task<> task)
{
    detail::runDetached(std::move(task));
}

} // namespace varnel
