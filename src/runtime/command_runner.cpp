#include "runtime/command_runner.h"

#include "platform/child_process.h"
#include "runtime/command_line.h"
#include "runtime/shell_environment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcessEnvironment>
#include <QStringDecoder>

#include <algorithm>
#include <memory>

namespace varnel {

namespace {

enum class Decoding { strict, lenient };

std::optional<QString> decode(const QByteArray &bytes, Decoding decoding)
{
    if (decoding == Decoding::lenient)
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// A child for the command under a new supervisor; throws CommandStartError when it cannot be made.
std::unique_ptr<QProcess> newChild(const QString &executable, const QString &resolved, const QStringList &arguments,
    const QProcessEnvironment &environment)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    if (auto problem = platform::prepareChild(*process, resolved, arguments, needsWindowsShell(resolved)))
        throw CommandStartError(executable, *problem);
    process->start();
    return process;
}

// The command given to a supervisor started ahead, when one is ready and takes it; null otherwise.
// It runs where a new child would: in the application's current folder (as it is now, not as it
// was when the supervisor was started), with this command's environment.
QCoro::Task<std::unique_ptr<QProcess>> readyChild(
    QString resolved, QStringList arguments, QProcessEnvironment environment)
{
    std::optional<platform::ReadyChild> ready;
    if (!needsWindowsShell(resolved))
        ready = platform::takeReadyChild(platform::ReadyFor::command);
    // Whether one was taken or none was ready: the next command finds one.
    platform::prepareReadyChildSoon(platform::ReadyFor::command);
    if (!ready)
        co_return std::unique_ptr<QProcess>();
    std::unique_ptr<QProcess> process = std::move(ready->process);
    if (!platform::startReadyChild(*process, resolved, arguments, environment, QDir::currentPath()))
        co_return std::move(process);
    // Its supervisor has gone since it was taken: it ends with nothing started.
    co_await platform::killTree(process.get());
    co_return std::unique_ptr<QProcess>();
}

QCoro::Task<CommandResult> runChild(QString executable, QStringList arguments, std::chrono::milliseconds timeout,
    std::optional<EnvironmentMap> environment, Decoding decoding)
{
    const QString commandLine = (QStringList {executable} + arguments).join(QLatin1Char(' '));

    QProcessEnvironment childEnvironment = co_await ShellEnvironment::forChild();
    if (environment) {
        for (auto it = environment->cbegin(); it != environment->cend(); ++it)
            childEnvironment.insert(it.key(), it.value());
    }
    const QString resolved = co_await ShellEnvironment::resolveExecutable(executable);

    const QDeadlineTimer deadline(timeout);
    auto remaining = [&deadline] {
        return std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime()));
    };

    // Owned here: every path below waits for the child to end before the object goes. A burst of
    // commands (a restore point's gits) pays no supervisor's start: each takes one started ahead.
    std::unique_ptr<QProcess> process = co_await readyChild(resolved, arguments, childEnvironment);
    const bool startedAhead = process != nullptr;
    if (!process)
        process = newChild(executable, resolved, arguments, childEnvironment);
    bool started = co_await platform::waitForStarted(process.get(), remaining());
    if (!started && startedAhead && process->state() == QProcess::NotRunning && platform::supervisorLost(*process)) {
        // The supervisor was lost before it started the program (killed from outside, say): the
        // program never ran, so a new child runs it as it would have run there.
        process = newChild(executable, resolved, arguments, childEnvironment);
        started = co_await platform::waitForStarted(process.get(), remaining());
    }
    if (!started) {
        if (process->state() == QProcess::NotRunning)
            throw CommandStartError(executable, platform::startError(*process));
        co_await platform::killTree(process.get());
        throw CommandTimeout(commandLine);
    }
    process->closeWriteChannel();

    if (!co_await platform::waitForExit(process.get(), remaining())) {
        co_await platform::killTree(process.get());
        throw CommandTimeout(commandLine);
    }

    CommandResult result;
    result.exitCode = process->exitCode();
    // A crash must never read as success.
    if (process->exitStatus() == QProcess::CrashExit && result.exitCode == 0)
        result.exitCode = -1;
    auto out = decode(process->readAllStandardOutput(), decoding);
    if (!out)
        throw CommandOutputError(commandLine, QStringLiteral("output"));
    auto err = decode(process->readAllStandardError(), decoding);
    if (!err)
        throw CommandOutputError(commandLine, QStringLiteral("error output"));
    result.stdOut = std::move(*out);
    result.stdErr = std::move(*err);
    co_return result;
}

} // namespace

QCoro::Task<CommandResult> runCommand(QString executable, QStringList arguments, std::chrono::milliseconds timeout)
{
    co_return co_await runCommandWithEnv(std::move(executable), std::move(arguments), timeout, std::nullopt);
}

QCoro::Task<CommandResult> runCommandWithEnv(QString executable, QStringList arguments,
    std::chrono::milliseconds timeout, std::optional<EnvironmentMap> environment)
{
    co_return co_await runChild(
        std::move(executable), std::move(arguments), timeout, std::move(environment), Decoding::strict);
}

QCoro::Task<CommandResult> runCommandLeniently(QString executable, QStringList arguments,
    std::chrono::milliseconds timeout, std::optional<EnvironmentMap> environment)
{
    co_return co_await runChild(
        std::move(executable), std::move(arguments), timeout, std::move(environment), Decoding::lenient);
}

QCoro::Task<> killProcessTree(QProcess *child)
{
    co_await platform::killTree(child);
}

} // namespace varnel
