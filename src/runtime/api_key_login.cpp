#include "runtime/api_key_login.h"

#include "platform/child_process.h"
#include "runtime/command_line.h"
#include "runtime/shell_environment.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QProcess>
#include <QStringDecoder>

#include <algorithm>
#include <memory>

namespace varnel {

namespace {

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QString apiKeyLoginProgram(const ProviderConfig &config)
{
    const QString path = config.customExecutablePath.value_or(QString()).trimmed();
    if (!path.isEmpty())
        return path;
    return config.runCommand.value(0);
}

QString maskApiKey(const QString &text, const QString &key)
{
    if (key.isEmpty())
        return text;
    QString masked = text;
    masked.replace(key, QString(8, QChar(0x2022)));
    return masked;
}

QCoro::Task<std::optional<QString>> saveApiKeyWithCli(
    ProviderConfig config, QString key, std::chrono::milliseconds timeout)
{
    const QString program = apiKeyLoginProgram(config);
    // The name the user knows the agent's program by.
    const QString shownName = config.runCommand.isEmpty() ? program : config.runCommand.first();
    auto couldNotRun = [&shownName](const QString &reason) {
        return QStringLiteral("Could not run %1: %2").arg(shownName, reason);
    };
    if (program.isEmpty())
        co_return couldNotRun(QStringLiteral("the agent has no run command."));

    const QDeadlineTimer deadline(timeout);
    auto remaining = [&deadline] {
        return std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime()));
    };

    const QProcessEnvironment environment = co_await ShellEnvironment::forChild();
    const QString resolved = co_await ShellEnvironment::resolveExecutable(program);
    const QStringList arguments {QStringLiteral("login"), QStringLiteral("--with-api-key")};

    // Owned here: every path below waits for the child to end (or ends it) before the object goes.
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    if (auto problem = platform::prepareChild(*process, resolved, arguments, needsWindowsShell(resolved)))
        co_return couldNotRun(*problem);

    process->start();
    if (!co_await platform::waitForStarted(process.get(), remaining())) {
        if (process->state() == QProcess::NotRunning)
            co_return couldNotRun(platform::startError(*process));
        co_await platform::killTree(process.get());
        co_return QStringLiteral("The CLI did not finish in time.");
    }
    // Exactly the key: a line feed added here would become part of it for some CLIs.
    process->write(key.toUtf8());
    process->closeWriteChannel();

    if (!co_await platform::waitForExit(process.get(), remaining())) {
        // A login that hangs (waiting for a browser, a prompt we cannot answer) would otherwise
        // hold the key in its memory for as long as it lives.
        co_await platform::killTree(process.get());
        co_return QStringLiteral("The CLI did not finish in time.");
    }

    int exitCode = process->exitCode();
    // A crash is never a successful login.
    if (process->exitStatus() == QProcess::CrashExit && exitCode == 0)
        exitCode = -1;
    const auto errors = strictUtf8(process->readAllStandardError());
    const auto output = strictUtf8(process->readAllStandardOutput());
    if (!errors || !output)
        co_return couldNotRun(QStringLiteral("its output is not valid UTF-8."));
    if (exitCode == 0)
        co_return std::nullopt;
    const QString said = maskApiKey(*errors + QLatin1Char('\n') + *output, key).trimmed();
    if (said.isEmpty())
        co_return QStringLiteral("The CLI exited with code %1.").arg(exitCode);
    co_return said;
}

} // namespace varnel
