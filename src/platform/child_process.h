#pragma once
// Starting child processes so that everything they start can be ended with them, and ending them.
// Linux: each child runs under varnel-supervisor, which is given every orphan of the child's tree
// and ends the whole tree when the child exits, when it is asked to, and when we are gone, however
// we end; other POSIX systems: the child leads a session of its own, whose group is ended. Windows: each child runs in
// a job object that ends the whole tree when it is ended or closed ("taskkill /T /F" where there is no job), and
// ".cmd"/".bat" scripts run through the command interpreter with their arguments quoted for it.

#include "platform/output_pipe.h"

#include <QCoro/QCoroTask>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace varnel::platform {

// How long ending a process tree may take at most, the kill and the wait for its exit together.
inline constexpr std::chrono::milliseconds killBound {10'000};

// Whether a program is a Windows script (".cmd" or ".bat", in any case).
[[nodiscard]] bool isWindowsScript(const QString &program);

// Sets the program and arguments of a child that is not started yet, so that killTree can end it
// together with its descendants; the environment must be set before. Only on Windows does throughWindowsShell run the
// program through the command interpreter. Returns an error text, and leaves the process unchanged, when the arguments
// cannot be handed to the command interpreter safely.
[[nodiscard]] std::optional<QString> prepareChild(
    QProcess &process, const QString &program, const QStringList &arguments, bool throughWindowsShell);

// A child whose supervisor was started ahead of its program (Linux), so that a run that takes it
// does not wait for the supervisor's own start. Its standard output and error are pipes of their
// own, for the run to read; its standard input is the process object's.
struct ReadyChild {
    std::unique_ptr<QProcess> process;
    std::unique_ptr<OutputPipe> output;
    std::unique_ptr<OutputPipe> error;
};

// The ready child, when one is ready and can still take a program; none otherwise (and always
// where the system has no supervisor).
[[nodiscard]] std::optional<ReadyChild> takeReadyChild();
// Has a child made ready for the next run, unless one is; returns once it is started.
void prepareReadyChild();
// Gives a ready child its program, started in the folder with the environment. From here it is a
// child as prepareChild makes them: its start is decided as waitForStarted and startError tell.
// Returns an error text when the supervisor does not take the program.
[[nodiscard]] std::optional<QString> startReadyChild(QProcess &process, const QString &program,
    const QStringList &arguments, const QProcessEnvironment &environment, const QString &workingDirectory);

// Waits until the child started (true) or failed to start, vanished or did not start within the
// bound (false). Never blocks the event loop.
[[nodiscard]] QCoro::Task<bool> waitForStarted(QProcess *process, std::chrono::milliseconds bound);

// Why a child that is no longer running after waitForStarted did not start: the system's reason,
// whether it refused the program itself or the supervisor that holds it.
[[nodiscard]] QString startError(const QProcess &process);

// Waits until the child is no longer running or the process object is gone (true), or the bound
// passed (false).
[[nodiscard]] QCoro::Task<bool> waitForExit(QProcess *process, std::chrono::milliseconds bound);

// How the program a child runs ended: as QProcess tells it (a crash carries the signal's number).
struct ProgramExit {
    QProcess::ExitStatus status = QProcess::NormalExit;
    int code = 0;
};

// Waits until the program the child runs has ended (true): a supervised program as soon as its
// supervisor has reaped it, before the rest of its tree is ended; any other as waitForExit does.
// The process object being gone counts as an end; the bound passing answers false.
[[nodiscard]] QCoro::Task<bool> waitForProgramExit(QProcess *process, std::chrono::milliseconds bound);

// How the program ended, once waitForProgramExit answered true for a process object that is still
// there; none while it runs.
[[nodiscard]] std::optional<ProgramExit> programExit(QProcess &process);

// Ends the child and everything it started, then waits for its exit; never fails and never takes
// longer than killBound. A child that has already gone is fine: what it left running is ended.
QCoro::Task<> killTree(QProcess *process);

// Ends the tree of every child started through prepareChild that has not been destroyed, all at
// once; for the application's exit, so that nothing an agent started goes on after the app is gone.
// Never fails and takes about killBound at most.
QCoro::Task<> killAllTrees();

// The arguments for "taskkill" that end a process and its whole tree, forced.
[[nodiscard]] QStringList taskkillArguments(qint64 pid);

// The command interpreter's arguments that run a script with the given arguments, each passed as
// one word and read literally (no variable expansion, no command separators); absent when an
// argument holds a line break or a NUL, or the script's path holds a double quote, which no quoting
// can carry safely.
[[nodiscard]] std::optional<QString> windowsShellArguments(const QString &script, const QStringList &arguments);

} // namespace varnel::platform
