#pragma once
// The failures of a short external command that carry a user-facing text: the command runner throws
// them, and error texts, restore points and status checks read them.

#include "support/message_error.h"

#include <QString>

namespace varnel {

// Base of the failures of a command that carry a user-facing text.
class CommandError : public MessageError
{
public:
    using MessageError::MessageError;
};

// The command did not finish in time. Its command line is the executable as given followed by the
// arguments, joined with single spaces.
class CommandTimeout : public CommandError
{
public:
    explicit CommandTimeout(QString commandLine);
    [[nodiscard]] const QString &commandLine() const { return m_commandLine; }

private:
    QString m_commandLine;
};

// The operating system could not start the program: "Failed to start \"<executable>\": <reason>".
class CommandStartError : public CommandError
{
public:
    CommandStartError(QString executable, QString reason);
    [[nodiscard]] const QString &executable() const { return m_executable; }
    [[nodiscard]] const QString &reason() const { return m_reason; }

private:
    QString m_executable;
    QString m_reason;
};

// A stream of the command was not valid UTF-8.
class CommandOutputError : public CommandError
{
public:
    CommandOutputError(const QString &commandLine, const QString &stream);
};

} // namespace varnel
