#pragma once
// Helpers for tests of the supervisors started ahead of their programs (Linux): which of this
// process's supervisors wait for a program, and a clean slate to start from.

#include "harness/async_helpers.h"
#include "harness/process_helpers.h"
#include "platform/child_process.h"

#include <QElapsedTimer>
#include <QList>

#include <chrono>
#include <optional>
#include <thread>

#include <unistd.h>

namespace testing_support {

inline constexpr varnel::platform::ReadyFor readyKinds[]
    = {varnel::platform::ReadyFor::agentRun, varnel::platform::ReadyFor::command};

// Ends every ready child there is, of both kinds, so that a test knows which supervisors are its
// own; false when one did not end in time.
[[nodiscard]] inline bool endReadyChildren()
{
    for (const varnel::platform::ReadyFor kind : readyKinds) {
        while (std::optional<varnel::platform::ReadyChild> ready = varnel::platform::takeReadyChild(kind))
            runTask(varnel::platform::killTree(ready->process.get()), 15s);
    }
    return spawnedTasksEnd();
}

// This process's supervisors that were started ahead and have their keeper up, by their relays.
inline QList<qint64> readyRelays()
{
    QList<qint64> relays;
    for (const qint64 pid : supervisorsOf(::getpid())) {
        if (parentOf(pid) == ::getpid() && processArguments(pid).contains("--ordered") && !childrenOf(pid).isEmpty())
            relays.append(pid);
    }
    return relays;
}

// The relays of readyRelays once there are that many; empty when there were not in time.
inline QList<qint64> readyRelaysUp(qsizetype count, std::chrono::milliseconds timeout = 10s)
{
    QList<qint64> relays;
    const bool up = spinUntil(
        [&] {
            relays = readyRelays();
            return relays.size() == count;
        },
        timeout);
    return up ? relays : QList<qint64> {};
}

// The keepers of the relays: the processes that start the programs.
inline QList<qint64> keepersOf(const QList<qint64> &relays)
{
    QList<qint64> keepers;
    for (const qint64 relay : relays)
        keepers += childrenOf(relay);
    return keepers;
}

// Waits, without letting the event loop see anything, until the process has gone; false when it
// had not within the time.
[[nodiscard]] inline bool goneWithoutTheEventLoop(qint64 pid, std::chrono::milliseconds timeout = 5s)
{
    QElapsedTimer clock;
    clock.start();
    while (processAlive(pid)) {
        if (clock.elapsed() > timeout.count())
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace testing_support
