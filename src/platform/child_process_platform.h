#pragma once
// What child_process.cpp shares with the file of the platform it is built for (child_process_posix.cpp
// or child_process_win.cpp): the list of children started through prepareChild, the leader's id kept
// on a process object, and the platform's own way of ending a tree.

#include "platform/child_process.h"

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QSocketNotifier>

#include <chrono>
#include <optional>

namespace varnel::platform::detail {

// Adds a child to the processes that killAllTrees ends; it leaves the list when it is destroyed.
void trackChild(QProcess &process);

// The tracked children that have not been destroyed.
[[nodiscard]] QList<QPointer<QProcess>> trackedChildren();

// Keeps the child's process id on the process object, so that its tree can still be found once the
// child itself has exited. Does nothing while it has no id.
void recordLeader(QProcess &process);

// The id recordLeader kept; 0 when there is none.
[[nodiscard]] qint64 recordedLeader(const QProcess &process);

[[nodiscard]] std::chrono::milliseconds remainingOf(const QDeadlineTimer &deadline);

// Whether the start of the program the child runs is decided: it started or failed. A supervised
// child reports it once the supervisor has started its program; any other child at once.
[[nodiscard]] bool startDecided(QProcess &process);

// The notifier whose activation may decide the start; none where the start is decided with the child's.
[[nodiscard]] QSocketNotifier *startNotifier(QProcess &process);

// Why the program of a started supervisor could not start, once that is decided.
[[nodiscard]] std::optional<QString> startFailure(const QProcess &process);

// How the program a supervisor holds ended, once the supervisor told of it; none where the child
// is the program itself, or before that.
[[nodiscard]] std::optional<ProgramExit> reportedExit(QProcess &process);

// Ends the tree of a started child whose leader is known, then waits for the child's exit, all
// before the deadline. leaderRunning: the child itself has not exited yet.
QCoro::Task<> endTree(QPointer<QProcess> process, qint64 leader, bool leaderRunning, QDeadlineTimer deadline);

} // namespace varnel::platform::detail
