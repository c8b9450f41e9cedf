/*
 * Builds the argument list of one agent run from the provider's configured words, filling the
 * session, prompt and model placeholders, and screens session ids and model names before they may
 * reach a command line. resolveRunCommand prefers resume, then a fresh session with a chosen id,
 * then the plain run words; the prompt goes to standard input when no word held its placeholder.
 * splitArgs and joinArgs are a pair: joinArgs quotes and escapes exactly what splitArgs treats
 * specially, so splitting a joined line returns the same words.
 */
#include "runtime/command_line.h"

#include "platform/child_process.h"

#include <QRegularExpression>

#include <algorithm>

namespace varnel {

namespace {

const QString promptPlaceholder = QStringLiteral("{prompt}");
const QString sessionPlaceholder = QStringLiteral("{session}");
const QString modelPlaceholder = QStringLiteral("{model}");

bool matchesWhole(const QRegularExpression &pattern, const std::optional<QString> &text)
{
    // An absent text never matches, and the anchored pattern must cover the whole text, not a part
    // of it.
    return text && pattern.match(*text).hasMatch();
}

} // namespace

StateError::StateError(const QString &message)
    : std::logic_error((QStringLiteral("Bad state: ") + message).toStdString())
    , m_message(message)
{ }

bool isSafeSessionId(const std::optional<QString> &id)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("(?!-)[A-Za-z0-9_-]{1,128}")));
    return matchesWhole(pattern, id);
}

bool isSafeModelName(const std::optional<QString> &name)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("(?!-)[A-Za-z0-9._:/@\\[\\]-]{1,100}")));
    return matchesWhole(pattern, name);
}

ResolvedCommand resolveRunCommand(
    const ProviderConfig &config, const QString &prompt, PermissionMode mode, const SessionOptions &options)
{
    if (config.runCommand.isEmpty())
        throw StateError(QStringLiteral("Provider \"%1\" has an empty runCommand.").arg(config.id));

    QStringList base = config.runCommand;
    std::optional<QString> session;
    // Resume wins when both ids are safe; an unsafe resume id falls through to the new-session
    // branch instead of failing.
    if (!config.resumeCommand.isEmpty() && isSafeSessionId(options.resumeSessionId)) {
        base = config.resumeCommand;
        session = options.resumeSessionId;
    } else if (!config.newSessionArgs.isEmpty() && isSafeSessionId(options.newSessionId)) {
        base += config.newSessionArgs;
        session = options.newSessionId;
    }

    ResolvedCommand command;
    const QString custom = config.customExecutablePath.value_or(QString()).trimmed();
    // A custom path replaces only the first base word, which is why the argument loop below starts
    // at index 1.
    command.executable = custom.isEmpty() ? base.first() : custom;

    bool promptPlaced = false;
    for (qsizetype i = 1; i < base.size(); ++i) {
        QString word = base.at(i);
        // The session first: a prompt that itself holds "{session}" must stay as the user wrote it.
        if (session)
            word.replace(sessionPlaceholder, *session);
        // For example "--prompt={prompt}" with the prompt "hi" becomes "--prompt=hi" and marks the
        // prompt as placed, so nothing is written to standard input.
        if (word.contains(promptPlaceholder)) {
            word.replace(promptPlaceholder, prompt);
            promptPlaced = true;
        }
        command.args.append(word);
    }

    // Trimmed before the check, so " gpt " passes as "gpt", while an all-space name becomes empty,
    // fails the one-character minimum and drops every model word.
    const std::optional<QString> model = options.model ? std::optional(options.model->trimmed()) : std::nullopt;
    if (!config.modelArgs.isEmpty() && isSafeModelName(model)) {
        for (QString word : config.modelArgs)
            command.args.append(word.replace(modelPlaceholder, *model));
    }

    command.args += config.permissionFlags.words(mode);
    command.promptOnStdin = !promptPlaced;
    return command;
}

bool needsWindowsShell(const QString &executable)
{
    return platform::isWindowsScript(executable);
}

std::optional<QString> windowsShellPromptProblem(const QString &resolvedExecutable, const ResolvedCommand &command)
{
    // Only a script that would take the prompt as an argument is a problem.
    if (!needsWindowsShell(resolvedExecutable) || command.promptOnStdin)
        return std::nullopt;
    return QStringLiteral("On Windows, \"%1\" is a script that runs through cmd.exe, which cannot safely receive the "
                          "message as an argument. Remove {prompt} from its run command in Settings so the message "
                          "is sent on stdin.")
        .arg(resolvedExecutable);
}

QStringList splitArgs(const QString &commandLine)
{
    QStringList words;
    QString word;
    bool started = false;
    QChar quote; // null: outside quotes
    const qsizetype length = commandLine.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = commandLine.at(i);
        const QChar next = i + 1 < length ? commandLine.at(i + 1) : QChar();
        if (!quote.isNull()) {
            if (c == quote) {
                quote = QChar();
            } else if (quote == u'"' && c == u'\\' && (next == u'"' || next == u'\\')) {
                word.append(next);
                ++i;
            } else {
                word.append(c);
            }
            continue;
        }
        // Marking the word started lets an empty pair of quotes yield an empty word: a "" b splits
        // into "a", "" and "b".
        if (c == u'"' || c == u'\'') {
            quote = c;
            started = true;
        } else if (c == u'\\' && i + 1 < length && (next == u'"' || next == u'\\' || next == u'\'' || next.isSpace())) {
            word.append(next);
            started = true;
            ++i;
        } else if (c.isSpace()) {
            if (started) {
                words.append(word);
                word.clear();
                started = false;
            }
        } else {
            word.append(c);
            started = true;
        }
    }
    if (started)
        words.append(word);
    return words;
}

namespace {
// Whitespace as splitArgs sees it, so every word it would break up gets quoted.
bool needsQuotes(QChar c)
{
    return c.isSpace() || c == u'"' || c == u'\'' || c == u'\\';
}
} // namespace

QString joinArgs(const QStringList &words)
{
    QStringList tokens;
    tokens.reserve(words.size());
    for (const QString &word : words) {
        if (word.isEmpty()) {
            // Written as a quoted empty pair, which splitArgs reads back as one empty word.
            tokens.append(QStringLiteral("\"\""));
        } else if (std::any_of(word.cbegin(), word.cend(), needsQuotes)) {
            QString escaped = word;
            escaped.replace(u'\\', QStringLiteral("\\\\"));
            escaped.replace(u'"', QStringLiteral("\\\""));
            tokens.append(u'"' + escaped + u'"');
        } else {
            tokens.append(word);
        }
    }
    return tokens.join(u' ');
}

} // namespace varnel
