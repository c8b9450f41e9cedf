/*
 * Fills a skill's placeholders in one pass over the text. A regular expression finds each known
 * placeholder, the text between matches is copied unchanged, and each match is replaced by its
 * value. The git placeholders share one snapshot, taken the first time one of them is needed.
 * {file:<path>} goes through readProjectFile, which checks the path against the project first by
 * its text and then after links are resolved, reads at most a head and a tail of a large file, and
 * cuts the middle. branchFromStatus reads the branch from the snapshot's status.
 */
#include "conversation/prompt_variables.h"

#include "platform/path_rules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <optional>

namespace varnel {

namespace {

// The most a {file:} value holds; longer text is cut in the middle by truncateMiddle.
constexpr int maxFileText = 20000;
// Bigger files are read as a head and a tail that hold everything the middle cut keeps.
constexpr qint64 wholeReadLimit = 1 << 20;
constexpr qint64 endChunk = 64 * 1024;

QString notFound(const QString &path)
{
    return QStringLiteral("(file not found: %1)").arg(path);
}

QString outside(const QString &path)
{
    return QStringLiteral("(not read: %1 is outside the project)").arg(path);
}

QString unreadable(const QString &path)
{
    return QStringLiteral("(could not read %1)").arg(path);
}

std::optional<QString> readText(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A file up to 1 MiB is read whole; a larger one costs two 64 KiB reads instead of its full
    // size.
    const qint64 size = in.size();
    if (size <= wholeReadLimit)
        return QString::fromUtf8(in.readAll());
    // 64 KiB decode to at least 16384 units, more than the cut keeps from either end, and a
    // sequence broken at a chunk's inner edge only spoils units the cut drops anyway.
    const QByteArray head = in.read(endChunk);
    if (!in.seek(size - endChunk))
        return std::nullopt;
    const QByteArray tail = in.read(endChunk);
    // A short read at either end counts as unreadable; uneven pieces are never joined.
    if (head.size() != endChunk || tail.size() != endChunk)
        return std::nullopt;
    return QString::fromUtf8(head) + QString::fromUtf8(tail);
}

} // namespace

QString readProjectFile(const QString &folder, const QString &rawPath)
{
    // White space around the path is dropped, so {file: a.txt } names a.txt.
    const QString path = rawPath.trimmed();
    const platform::PathStyle style = platform::nativePathStyle();
    // Judged by the text alone first: nothing outside the project is ever asked about.
    if (style == platform::PathStyle::windows && platform::isWindowsDevicePath(path))
        return outside(path);
    const QString root = platform::normalisePath(style, QDir(folder).absolutePath());
    const QString target = platform::joinPath(style, root, path);
    // This check is purely textual and covers ".." steps and absolute paths; nothing on disk has
    // been touched yet.
    if (!platform::isInside(style, root, target))
        return outside(path);

    const QString file = QDir::fromNativeSeparators(target);
    const QFileInfo info(file);
    if (!info.exists())
        return notFound(path);
    // Links may lead out of the project; what they resolve to must lie inside it too.
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    const QString realTarget = info.canonicalFilePath();
    // canonicalFilePath is empty when a path cannot be resolved; that is reported as unreadable,
    // not as outside.
    if (realRoot.isEmpty() || realTarget.isEmpty())
        return unreadable(path);
    if (!platform::isInside(style, realRoot, realTarget))
        return outside(path);
    // Only a regular file: a folder cannot be read, a named pipe would never end.
    if (!QFileInfo(realTarget).isFile())
        return unreadable(path);
    const auto text = readText(realTarget);
    if (!text)
        return unreadable(path);
    return truncateMiddle(*text, maxFileText);
}

QString branchFromStatus(const QString &status)
{
    // Only the first line carries the branch; the remaining lines list files.
    const QString first = status.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (!first.startsWith(QStringLiteral("## ")))
        return QStringLiteral("(unknown)");
    QString rest = first.mid(3);
    // An unborn branch reads "## No commits yet on main"; removing the prefix leaves "main".
    const QString noCommits = QStringLiteral("No commits yet on ");
    if (rest.startsWith(noCommits))
        rest = rest.mid(noCommits.size());
    if (rest.startsWith(QStringLiteral("HEAD (no branch)")))
        return QStringLiteral("(detached HEAD)");
    // "## main...origin/main [ahead 1]" loses everything from the three dots, leaving "main". A
    // line with no upstream, such as "## main", is cut at its first space, if it has one.
    const qsizetype dots = rest.indexOf(QStringLiteral("..."));
    if (dots >= 0)
        rest = rest.left(dots);
    const qsizetype space = rest.indexOf(QLatin1Char(' '));
    return space >= 0 ? rest.left(space) : rest;
}

QCoro::Task<QString> fillPromptVariables(
    QString text, GitHelper git, QString projectFolder, QString projectName, QDate today)
{
    // Without any brace no placeholder can match, so the text comes back unchanged and git never
    // runs.
    if (!text.contains(QLatin1Char('{')))
        co_return text;
    // Only these names match, so any other braced text, such as {foo}, stays as written. A file
    // path can hold neither braces nor a line feed.
    static const QRegularExpression placeholder(
        QStringLiteral("\\{(git_diff|git_status|branch|project_name|project_path|date|file:([^{}\\n]+))\\}"));

    const QString notRepo = QStringLiteral("(not a git repository)");
    bool snapshotTaken = false;
    std::optional<GitSnapshot> snapshot;
    QString out;
    qsizetype copied = 0;
    QRegularExpressionMatchIterator matches = placeholder.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // Values go into out and are never put back into text, so a value that looks like a
        // placeholder is not replaced again.
        out += QStringView(text).mid(copied, match.capturedStart() - copied);
        copied = match.capturedEnd();
        const QString name = match.captured(1);
        if (name == QStringLiteral("git_diff") || name == QStringLiteral("git_status")
            || name == QStringLiteral("branch")) {
            if (!snapshotTaken) {
                // An absent snapshot is remembered as well, so a folder that is not a work tree is
                // asked about only once.
                snapshot = co_await git.snapshot(projectFolder);
                snapshotTaken = true;
            }
            if (!snapshot) {
                out += notRepo;
            } else if (name == QStringLiteral("git_diff")) {
                // A diff git could not give is not "no changes".
                if (!snapshot->diff)
                    out += QStringLiteral("(git diff unavailable)");
                else
                    out += snapshot->diff->isEmpty() ? QStringLiteral("(no uncommitted changes)") : *snapshot->diff;
            } else if (name == QStringLiteral("git_status")) {
                out += snapshot->status.value_or(QStringLiteral("(git status unavailable)"));
            } else {
                out += snapshot->status ? branchFromStatus(*snapshot->status) : QStringLiteral("(unknown)");
            }
        } else if (name == QStringLiteral("project_name")) {
            out += projectName;
        } else if (name == QStringLiteral("project_path")) {
            out += projectFolder;
        } else if (name == QStringLiteral("date")) {
            // The date is always written year first with zero padding, e.g. 2024-03-07.
            out += today.toString(QStringLiteral("yyyy-MM-dd"));
        } else {
            out += readProjectFile(projectFolder, match.captured(2));
        }
    }
    out += QStringView(text).mid(copied);
    co_return out;
}

} // namespace varnel
