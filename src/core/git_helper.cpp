#include "core/git_helper.h"

#include "platform/executable_search.h"

namespace varnel {

namespace {

bool isLowSurrogateAt(const QString &text, qsizetype index)
{
    return index > 0 && index < text.size() && text.at(index).isLowSurrogate() && text.at(index - 1).isHighSurrogate();
}

// The first n units of the text, one fewer when the n-th would split a pair.
QString headOf(const QString &text, qsizetype n)
{
    return text.left(isLowSurrogateAt(text, n) ? n - 1 : n);
}

// The last n units of the text, one fewer when the first of them is the second half of a pair.
QString tailOf(const QString &text, qsizetype n)
{
    const qsizetype start = text.size() - n;
    return text.mid(isLowSurrogateAt(text, start) ? start + 1 : start);
}

QString withoutTrailingSpace(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

} // namespace

QString truncateMiddle(const QString &text, int max)
{
    const qsizetype limit = std::max(0, max);
    if (text.size() <= limit)
        return text;
    const qsizetype marker = truncationMarker.size();
    if (limit <= marker)
        return headOf(text, limit);
    const qsizetype head = (limit - marker) * 7 / 10;
    const qsizetype tail = limit - marker - head;
    return headOf(text, head) + truncationMarker + tailOf(text, tail);
}

namespace git {

std::optional<QString> program()
{
    return platform::programWithoutShell(QStringLiteral("git"));
}

QStringList arguments(const QString &folder, const QStringList &arguments)
{
    return QStringList {QStringLiteral("-C"), folder, QStringLiteral("-c"), QStringLiteral("color.ui=false"),
               QStringLiteral("-c"), QStringLiteral("core.fsmonitor=false")}
    + arguments;
}

EnvironmentMap environment(const EnvironmentMap &extra)
{
    EnvironmentMap variables {
        {QStringLiteral("LC_ALL"), QStringLiteral("C")},
        // Reads must not rewrite the user's index to refresh it (and so must not lock it either).
        {QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0")},
    };
    variables.insert(extra);
    return variables;
}

QString subcommand(const QStringList &arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QStringLiteral("-c") || argument == QStringLiteral("-C")) {
            ++i;
            continue;
        }
        if (!argument.startsWith(QLatin1Char('-')))
            return argument;
    }
    return arguments.value(0);
}

} // namespace git

GitHelper::GitHelper(CommandRunnerWithEnv runner)
    : m_runner(std::move(runner))
{ }

QCoro::Task<GitHelper::Read> GitHelper::_git(QString folder, QStringList arguments) const
{
    const auto program = git::program();
    if (!program)
        co_return Read {Outcome::notRunnable, {}};
    try {
        const CommandResult result
            = co_await m_runner(*program, git::arguments(folder, arguments), timeout, git::environment());
        if (result.exitCode != 0)
            co_return Read {Outcome::failed, {}};
        co_return Read {Outcome::ok, result.stdOut};
    } catch (const CommandStartError &) {
        co_return Read {Outcome::notRunnable, {}};
    } catch (const std::exception &) {
        co_return Read {Outcome::unavailable, {}};
    }
}

QCoro::Task<std::optional<GitSnapshot>> GitHelper::snapshot(QString folder) const
{
    const Read inside = co_await _git(folder, git::words("rev-parse", "--is-inside-work-tree"));
    if (inside.outcome == Outcome::unavailable)
        co_return GitSnapshot {}; // a repository, perhaps, whose state could not be read in time
    if (inside.outcome != Outcome::ok || inside.output.trimmed() != QStringLiteral("true"))
        co_return std::nullopt;

    GitSnapshot snapshot;
    const Read status = co_await _git(folder, git::words("status", "--short", "--branch"));
    if (status.outcome == Outcome::ok)
        snapshot.status = withoutTrailingSpace(status.output);

    const QStringList diffOptions {QStringLiteral("diff"), QStringLiteral("--no-color"),
        QStringLiteral("--no-ext-diff"), QStringLiteral("--no-textconv")};
    Read diff = co_await _git(folder, diffOptions + git::words("HEAD"));
    // Without any commit "diff HEAD" fails; the plain diff against the index is what there is.
    if (diff.outcome == Outcome::failed)
        diff = co_await _git(folder, diffOptions);
    if (diff.outcome == Outcome::ok)
        snapshot.diff = truncateMiddle(withoutTrailingSpace(diff.output), maxDiff);
    co_return snapshot;
}

} // namespace varnel
