#pragma once
// The exact command line of one agent run, and the small text rules around it: which session ids
// and model names may go on a command line, when a Windows program needs the command interpreter,
// and how a command line typed by the user is split into words and joined back.

#include "models/permission_mode.h"
#include "models/provider_config.h"
#include "runtime/session_options.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace varnel {

// A call that the object's state does not allow. what() is the text shown: "Bad state: " and the message.
class StateError : public std::logic_error
{
public:
    explicit StateError(const QString &message);
    [[nodiscard]] const QString &message() const { return m_message; }

private:
    QString m_message {};
};

struct ResolvedCommand {
    // The program to start, before the search-path lookup.
    QString executable {};
    QStringList args {};
    // No argument received the prompt, so it is written to the child's standard input.
    bool promptOnStdin = true;
};

// The run's command: base words (resume, fresh with a chosen session id, or fresh), then the model
// words, then the permission words. Unsafe session ids and model names are left out silently.
// Throws StateError when the configuration has no run command.
[[nodiscard]] ResolvedCommand resolveRunCommand(
    const ProviderConfig &config, const QString &prompt, PermissionMode mode, const SessionOptions &options);

// 1 to 128 ASCII letters, digits, "_" or "-", not starting with "-"; the whole text.
// A leading "-" would make the agent read the id as an option.
[[nodiscard]] bool isSafeSessionId(const std::optional<QString> &id);

// 1 to 100 ASCII letters, digits or ". _ : / @ [ ] -", not starting with "-"; the whole text.
// A leading "-" would make the agent read the name as an option.
[[nodiscard]] bool isSafeModelName(const std::optional<QString> &name);

// The program is a ".cmd" or ".bat" script, in any case.
[[nodiscard]] bool needsWindowsShell(const QString &executable);

// The error text for a script run through cmd.exe that would receive the prompt as an argument;
// none otherwise. It matters only where the platform really runs scripts through the interpreter.
[[nodiscard]] std::optional<QString> windowsShellPromptProblem(
    const QString &resolvedExecutable, const ResolvedCommand &command);

// Shell-like splitting that keeps the backslashes of Windows paths.
[[nodiscard]] QStringList splitArgs(const QString &commandLine);

// The words as one line that splitArgs reads back into the same words.
[[nodiscard]] QString joinArgs(const QStringList &words);

} // namespace varnel
