#include "runtime/command_runner.h"

#include "platform/child_process.h"
#include "runtime/command_line.h"
#include "runtime/shell_environment.h"

#include <QDeadlineTimer>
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

    // Owned here: every path below waits for the child to end before the object goes.
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(childEnvironment);
    if (auto problem = platform::prepareChild(*process, resolved, arguments, needsWindowsShell(resolved)))
        throw CommandStartError(executable, *problem);

    const QDeadlineTimer deadline(timeout);
    auto remaining = [&deadline] {
        return std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime()));
    };

    process->start();
    if (!co_await platform::waitForStarted(process.get(), remaining())) {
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
