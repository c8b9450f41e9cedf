/*
 * Runs git for read-only looks at a project folder and shapes what it prints. The git namespace
 * builds the shared parts of each call: the program found without a shell, the leading -C and -c
 * options, a fixed environment, a filesystem walk that tells whether a folder may be in a work
 * tree, and the subcommand of an argument list; removeTemporaryObjects clears what a cut-off
 * object write left behind. GitHelper::_git turns one run into ok, failed, notRunnable or
 * unavailable, and snapshot chains rev-parse, status and diff through it into a GitSnapshot.
 */
#include "conversation/git_helper.h"

#include "platform/executable_search.h"
#include "support/text_cut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace varnel {

QString truncateMiddle(const QString &text, int max)
{
    // A negative max is treated as zero.
    const qsizetype limit = std::max(0, max);
    if (text.size() <= limit)
        return text;
    const qsizetype marker = truncationMarker.size();
    // When the marker alone would fill the room, only the head is kept, with no marker.
    if (limit <= marker)
        return headOf(text, limit);
    // Seven tenths of the room left after the marker go to the head and the rest to the tail: max
    // 100 with a 10-character marker keeps 63 characters from the start and 27 from the end.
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
    // -C makes git work in the folder whatever the process's working directory; the -c settings
    // turn colour codes off and keep a configured file-system monitor from being used.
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

bool mayBeInWorkTree(const QString &folder, const QProcessEnvironment &environment)
{
    // Each of these can point git at a repository or work tree that no ".git" leads to.
    for (const char *name :
        {"GIT_DIR", "GIT_WORK_TREE", "GIT_COMMON_DIR", "GIT_CONFIG_PARAMETERS", "GIT_CONFIG_COUNT"}) {
        if (environment.contains(QString::fromLatin1(name)))
            return true;
    }
    const QString start = QFileInfo(folder).canonicalFilePath();
    // A folder that cannot be resolved is answered true, so the caller still asks git instead of
    // skipping it.
    if (start.isEmpty())
        return true;
    for (QDir dir(start);;) {
        // A .git folder or a .git file both count, since exists checks either.
        if (QFileInfo::exists(dir.filePath(QStringLiteral(".git"))))
            return true;
        // cdUp fails at the top of the file system, ending the walk with no .git found.
        if (!dir.cdUp())
            return false;
    }
}

QString subcommand(const QStringList &arguments)
{
    // Skips options and the value that follows -c or -C: "-C dir -c color.ui=false status --short"
    // gives "status"; a list of options only answers its first entry.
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

int removeTemporaryObjects(const QString &objectsDir, const QDateTime &since)
{
    // File times may lag the clock by a tick of the system's coarse time.
    const QDateTime from = since.addSecs(-1);
    const QDir objects(objectsDir);
    QStringList folders {objectsDir, objects.filePath(QStringLiteral("pack"))};
    // Loose objects sit in two-hex-digit folders under objects, and packs under pack; those are
    // the folders searched for tmp_ files.
    static const QRegularExpression fanOut(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{2}")));
    for (const QString &name : objects.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (fanOut.match(name).hasMatch())
            folders << objects.filePath(name);
    }
    int removed = 0;
    for (const QString &folder : std::as_const(folders)) {
        const QFileInfoList temporaries
            = QDir(folder).entryInfoList({QStringLiteral("tmp_*")}, QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo &file : temporaries) {
            // Birth time where the file system records it, else the last modification time.
            const QDateTime born = file.birthTime().isValid() ? file.birthTime() : file.lastModified();
            // Only files made since the command started are removed and links are skipped, so tmp_
            // files from earlier are left alone.
            if (born >= from && !file.isSymLink() && QFile::remove(file.filePath()))
                ++removed;
        }
    }
    return removed;
}

} // namespace git

GitHelper::GitHelper(CommandRunnerWithEnv runner)
    : m_runner(std::move(runner))
{ }

QCoro::Task<GitHelper::Read> GitHelper::_git(QString folder, QStringList arguments) const
{
    const auto program = git::program();
    // No git found is reported like a failed start.
    if (!program)
        co_return Read {Outcome::notRunnable, {}};
    try {
        const CommandResult result
            = co_await m_runner(*program, git::arguments(folder, arguments), timeout, git::environment());
        // Any non-zero exit is a failure with no output kept.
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
    // A folder outside a work tree, a missing git or a failed rev-parse gives no snapshot at all.
    if (inside.outcome != Outcome::ok || inside.output.trimmed() != QStringLiteral("true"))
        co_return std::nullopt;

    GitSnapshot snapshot;
    const Read status = co_await _git(folder, git::words("status", "--short", "--branch"));
    // A status that fails leaves the field at its default and the snapshot is still returned.
    if (status.outcome == Outcome::ok)
        snapshot.status = withoutTrailingSpace(status.output);

    const QStringList diffOptions {QStringLiteral("diff"), QStringLiteral("--no-color"),
        QStringLiteral("--no-ext-diff"), QStringLiteral("--no-textconv")};
    Read diff = co_await _git(folder, diffOptions + git::words("HEAD"));
    // Without any commit "diff HEAD" fails; the plain diff against the index is what there is.
    if (diff.outcome == Outcome::failed)
        diff = co_await _git(folder, diffOptions);
    // A diff that fails both ways or cannot be read in time leaves the field at its default.
    if (diff.outcome == Outcome::ok)
        snapshot.diff = truncateMiddle(withoutTrailingSpace(diff.output), maxDiff);
    co_return snapshot;
}

} // namespace varnel
