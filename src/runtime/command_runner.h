#pragma once
// Running a short external command to completion with a time-out, and ending a child together with
// everything it started. Every child of the application goes through here or through the agent run.

#include "platform/executable_search.h"
#include "support/command_error.h"

#include <QCoro/QCoroTask>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace varnel {

// The outcome of a finished command: its exit code and the whole decoded text of each stream.
struct CommandResult {
    int exitCode = 0;
    QString stdOut;
    QString stdErr;
};

// The two runner shapes handed to the services that run commands, so tests can put fakes in.
using CommandRunner = std::function<QCoro::Task<CommandResult>(QString, QStringList, std::chrono::milliseconds)>;
using CommandRunnerWithEnv = std::function<QCoro::Task<CommandResult>(
    QString, QStringList, std::chrono::milliseconds, std::optional<EnvironmentMap>)>;

// runCommandWithEnv without extra variables.
QCoro::Task<CommandResult> runCommand(QString executable, QStringList arguments, std::chrono::milliseconds timeout);

// Runs the executable (looked up on the search path) with the arguments and the application's
// environment plus the extra and the given variables (the given ones win), standard input closed,
// in the application's current folder. A non-zero exit code is not a failure. Throws CommandTimeout
// after killing the process tree, CommandStartError, or CommandOutputError.
QCoro::Task<CommandResult> runCommandWithEnv(QString executable, QStringList arguments,
    std::chrono::milliseconds timeout, std::optional<EnvironmentMap> environment = std::nullopt);

// runCommandWithEnv for output that need not be UTF-8 (file names and contents a program reports):
// malformed bytes are replaced instead of failing the command.
QCoro::Task<CommandResult> runCommandLeniently(QString executable, QStringList arguments,
    std::chrono::milliseconds timeout, std::optional<EnvironmentMap> environment = std::nullopt);

// Ends the child and every process it started, and waits (at most 10 seconds) until it has gone.
// Never fails; a child that already exited is fine.
QCoro::Task<> killProcessTree(QProcess *child);

} // namespace varnel
