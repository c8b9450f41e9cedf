/*
 * Builds each command failure's message from its parts and keeps the parts for callers.
 */
#include "support/command_error.h"

namespace varnel {

CommandTimeout::CommandTimeout(QString commandLine)
    : CommandError(QStringLiteral("Timed out running \"%1\"").arg(commandLine))
    , m_commandLine(std::move(commandLine))
{ }

CommandStartError::CommandStartError(QString executable, QString reason)
    : CommandError(QStringLiteral("Failed to start \"%1\": %2").arg(executable, reason))
    , m_executable(std::move(executable))
    , m_reason(std::move(reason))
{ }

CommandOutputError::CommandOutputError(const QString &commandLine, const QString &stream)
    : CommandError(QStringLiteral("The %1 of \"%2\" is not valid UTF-8.").arg(stream, commandLine))
{ }

} // namespace varnel
