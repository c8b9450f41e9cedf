#include "conversation/checkpoint_service.h"

#include "conversation/git_helper.h"
#include "platform/path_rules.h"
#include "runtime/shell_environment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

namespace varnel {

CheckpointException::CheckpointException(QString message, bool undoSaved)
    : MessageError(std::move(message))
    , m_undoSaved(undoSaved)
{ }

namespace {

const QString refPrefix = QStringLiteral("refs/nobra/checkpoints/");

// Ids go into ref names; only the UUID form may, so no id can reach another chat's refs or
// make a name git reads as something else.
bool isUuid(const QString &id)
{
    static const QRegularExpression uuid(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    return uuid.match(id).hasMatch();
}

QString chatPrefix(const QString &chatId)
{
    return refPrefix + chatId + QLatin1Char('/');
}

QStringList nonBlankLines(const QString &text)
{
    QStringList lines;
    const QStringList all = text.split(QLatin1Char('\n'));
    for (const QString &line : all) {
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    return lines;
}

// What "ls-tree -r -z" says of a tree, its paths relative to the folder it ran in.
struct TreeListing {
    QStringList entries;
    // Nested repositories the tree records as a commit of theirs.
    QStringList gitlinks;
    // Every folder that holds an entry, at any depth.
    QSet<QString> folders;
};

TreeListing listTree(const QString &output)
{
    TreeListing listing;
    for (const QString &line : output.split(QChar(0), Qt::SkipEmptyParts)) {
        // "<mode> <type> <object>\t<path>"
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab < 0)
            continue;
        const QString path = line.mid(tab + 1);
        listing.entries << path;
        if (line.startsWith(QStringLiteral("160000 ")))
            listing.gitlinks << path;
        for (qsizetype slash = path.lastIndexOf(QLatin1Char('/')); slash > 0;
            slash = path.lastIndexOf(QLatin1Char('/'), slash - 1)) {
            const QString parent = path.left(slash);
            if (listing.folders.contains(parent))
                break;
            listing.folders.insert(parent);
        }
    }
    return listing;
}

// Removes a file the restore point did not have. Only a regular file or a link itself goes, and only
// when nothing on the way to it from the folder is a link: a folder (a repository cloned into the
// project, say) and whatever a link points to are never touched. The folders on its way that are
// empty now and that the restore point did not have go too. Answers an error text.
std::optional<QString> removeAddedFile(const QString &folder, const QString &relative, const QSet<QString> &keptFolders)
{
    const platform::PathStyle style = platform::nativePathStyle();
    const QString root = platform::normalisePath(style, QDir(folder).absolutePath());
    const QString native = platform::joinPath(style, root, relative);
    if (native == root || !platform::isInside(style, root, native))
        return std::nullopt;
    const QString path = QDir::fromNativeSeparators(native);
    QString walked = QDir::fromNativeSeparators(root);
    const QStringList parts = QDir::fromNativeSeparators(platform::normalisePath(style, relative)).split(u'/');
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        walked = QDir(walked).filePath(parts.at(i));
        const QFileInfo step(walked);
        if (step.isSymLink() || !step.isDir())
            return std::nullopt;
    }
    const QFileInfo target(path);
    const bool isLink = target.isSymLink();
    if (!isLink && !(target.exists() && target.isFile()))
        return std::nullopt;
    QFile file(path);
    if (!file.remove())
        return QStringLiteral("Could not remove %1: %2").arg(relative, file.errorString());
    // rmdir takes only an empty folder, so one that still holds anything (an ignored file, say)
    // stays, and so does everything above it.
    const QDir top(QDir::fromNativeSeparators(root));
    for (qsizetype depth = parts.size() - 1; depth > 0; --depth) {
        const QString parent = parts.mid(0, depth).join(QLatin1Char('/'));
        if (keptFolders.contains(parent) || !top.rmdir(parent))
            break;
    }
    return std::nullopt;
}

// "add -A" for the whole work tree, the excluded paths (relative to its top) left out.
QStringList addEverythingBut(const QStringList &excluded)
{
    QStringList arguments = git::words("add", "-A");
    if (excluded.isEmpty())
        return arguments;
    arguments << QStringLiteral("--") << QStringLiteral(":/");
    for (const QString &path : excluded)
        arguments << QStringLiteral(":(top,exclude,literal)") + path;
    return arguments;
}

// A task's value or what it threw, so that two tasks run at once can both be waited for before
// either's failure is looked at.
template<typename T>
struct Settled {
    std::optional<T> value;
    std::exception_ptr error;
};

template<typename T>
QCoro::Task<Settled<T>> settled(QCoro::Task<T> task)
{
    Settled<T> outcome;
    try {
        outcome.value.emplace(co_await std::move(task));
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

// Where git keeps what a snapshot needs, from the rev-parse that asks for all of it.
struct WorkTreePlaces {
    QString top;
    QString indexPath;
    QString objectsDir;
    std::optional<QString> head; // absent in a repository without commits
};

// Absent when the folder is no work tree (or git cannot be started, when that was asked);
// otherwise the places, or the failure as the user reads it.
std::optional<WorkTreePlaces> readPlaces(const Settled<CommandResult> &ran, const QString &folder, bool askWorkTree)
{
    if (ran.error) {
        try {
            std::rethrow_exception(ran.error);
        } catch (const CommandStartError &) {
            if (askWorkTree)
                return std::nullopt;
            throw CheckpointException(QStringLiteral("Git is not installed."));
        } catch (const CommandTimeout &) {
            throw CheckpointException(QStringLiteral("git rev-parse took too long."));
        }
    }
    QStringList lines = ran.value->stdOut.trimmed().split(QLatin1Char('\n'));
    if (askWorkTree) {
        if (lines.first().trimmed() != QStringLiteral("true"))
            return std::nullopt;
        lines.removeFirst();
    }
    WorkTreePlaces places;
    if (ran.value->exitCode == 0 && lines.size() == 4) {
        places.head = lines.at(3).trimmed();
    } else if (ran.value->exitCode != 1 || lines.size() != 3) {
        const QString detail = ran.value->stdErr.trimmed();
        throw CheckpointException(
            QStringLiteral("git rev-parse failed") + (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail));
    }
    places.top = lines.at(0).trimmed();
    places.indexPath = QDir(folder).absoluteFilePath(lines.at(1).trimmed());
    places.objectsDir = QDir(folder).absoluteFilePath(lines.at(2).trimmed());
    return places;
}

// The user's index as the temporary index's start, when there is one.
void copyIndex(const QTemporaryDir &temporary, const QString &indexPath, const QString &temporaryIndex)
{
    if (!temporary.isValid())
        throw CheckpointException(
            QStringLiteral("Could not create a temporary folder: %1").arg(temporary.errorString()));
    if (!QFileInfo::exists(indexPath))
        return;
    if (!QFile::copy(indexPath, temporaryIndex))
        throw CheckpointException(QStringLiteral("Could not copy the git index."));
    // git reads a file whose size and times match its entry as unchanged, unless the entry is as
    // new as the index file itself. The copy keeps the index's time, so a change made in the
    // same moment as the user's last "add" is still looked at, not taken for the old content.
    QFile copy(temporaryIndex);
    if (!copy.open(QIODevice::ReadWrite)
        || !copy.setFileTime(QFileInfo(indexPath).lastModified(), QFileDevice::FileModificationTime))
        throw CheckpointException(QStringLiteral("Could not copy the git index."));
}

} // namespace

QString fileSizeText(qint64 bytes)
{
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(std::max<qint64>(bytes, 0));
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    QString number = unit == 0 ? QString::number(bytes) : QString::number(value, 'f', 1);
    if (number.endsWith(QStringLiteral(".0")))
        number.chop(2);
    return number + QLatin1Char(' ') + QString::fromLatin1(units[unit]);
}

QString leftOutNotice(const QList<LeftOutFile> &files)
{
    constexpr qsizetype named = 5;
    QStringList parts;
    for (qsizetype i = 0; i < std::min(files.size(), named); ++i)
        parts << QStringLiteral("%1 (%2)").arg(
            QDir::toNativeSeparators(files.at(i).path), fileSizeText(files.at(i).size));
    QString list = parts.join(QStringLiteral(", "));
    if (files.size() > named)
        list += QStringLiteral(" and %1 more").arg(files.size() - named);
    return QStringLiteral("Not in the restore point: ") + list;
}

CheckpointService::CheckpointService(CommandRunnerWithEnv runner, int keepPerChat, std::chrono::milliseconds timeout)
    : m_runner(std::move(runner))
    , m_keepPerChat(keepPerChat)
    , m_timeout(timeout)
    , m_pointCounts(std::make_shared<QHash<QString, qsizetype>>())
{ }

QString CheckpointService::countKey(const QString &folder, const QString &chatId)
{
    return QDir::cleanPath(QDir(folder).absolutePath()) + QLatin1Char('\n') + chatId;
}

void CheckpointService::_learnCount(const QString &folder, const QString &chatId, qsizetype points) const
{
    // A listing that began before a point was made may answer one too few: the higher count stands.
    qsizetype &count = (*m_pointCounts)[countKey(folder, chatId)];
    count = std::max(count, points);
}

QString CheckpointService::refFor(const QString &chatId, const QString &messageId)
{
    return chatPrefix(chatId) + messageId;
}

QCoro::Task<CommandResult> CheckpointService::_git(
    QString folder, QStringList arguments, std::optional<EnvironmentMap> env, std::optional<QString> objectsDir) const
{
    const auto program = git::program();
    if (!program)
        throw CommandStartError(QStringLiteral("git"), QStringLiteral("git.exe was not found"));
    const QDateTime started = QDateTime::currentDateTimeUtc();
    try {
        co_return co_await m_runner(
            *program, git::arguments(folder, arguments), m_timeout, git::environment(env.value_or(EnvironmentMap {})));
    } catch (const CommandTimeout &) {
        // The runner has ended git and all it started: nothing writes there any more, and what
        // it was writing would stay for weeks.
        if (objectsDir)
            git::removeTemporaryObjects(*objectsDir, started);
        throw;
    }
}

QCoro::Task<QString> CheckpointService::_ok(QString folder, QStringList arguments, std::optional<EnvironmentMap> env,
    bool trim, std::optional<QString> objectsDir) const
{
    const QString name = git::subcommand(arguments);
    CommandResult result;
    try {
        result = co_await _git(folder, arguments, env, objectsDir);
    } catch (const CommandStartError &) {
        throw CheckpointException(QStringLiteral("Git is not installed."));
    } catch (const CommandTimeout &) {
        throw CheckpointException(QStringLiteral("git %1 took too long.").arg(name));
    }
    if (result.exitCode != 0) {
        const QString detail = result.stdErr.trimmed();
        throw CheckpointException(
            QStringLiteral("git %1 failed").arg(name) + (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail));
    }
    co_return trim ? result.stdOut.trimmed() : result.stdOut;
}

QCoro::Task<bool> CheckpointService::isRepo(QString folder) const
{
    // Asked before every turn: a project that is no repository answers without starting git.
    if (!git::mayBeInWorkTree(folder, co_await ShellEnvironment::forChild()))
        co_return false;
    try {
        const CommandResult result = co_await _git(folder, git::words("rev-parse", "--is-inside-work-tree"));
        co_return result.exitCode == 0 && result.stdOut.trimmed() == QStringLiteral("true");
    } catch (const CommandStartError &) {
        co_return false;
    } catch (const CommandTimeout &) {
        throw CheckpointException(QStringLiteral("git rev-parse took too long."));
    }
}

QCoro::Task<std::optional<RestorePoint>> CheckpointService::_snapshot(QString folder, bool askWorkTree) const
{
    // Whether the folder is in a work tree (when asked), the work tree's top, the index file, the
    // objects folder and, last, the HEAD commit, one a line, from one git. "--verify --quiet"
    // makes a repository without commits answer all but the commit and exit with 1, where any
    // other failure exits with 128; outside a work tree git says "false" or nothing at all.
    QStringList arguments {QStringLiteral("rev-parse")};
    if (askWorkTree)
        arguments << QStringLiteral("--is-inside-work-tree");
    arguments << git::words(
        "--show-toplevel", "--git-path", "index", "--git-path", "objects", "--verify", "--quiet", "HEAD");
    // The untracked files are listed by the second git at the same time: it only reads, and the
    // user's index, which it reads, is what the temporary index starts as. It is waited for on
    // every way out, so it never outlives the snapshot.
    auto placesRun = settled(_git(folder, arguments));
    auto untrackedRun = settled(_untracked(folder, std::nullopt, true));
    // Made while they run. Removed with its contents when this function is left, whichever way.
    std::optional<QTemporaryDir> temporary;
    temporary.emplace(QDir::tempPath() + QStringLiteral("/nobra_checkpoint-XXXXXX"));
    const QString temporaryIndex = temporary->filePath(QStringLiteral("index"));
    std::optional<WorkTreePlaces> places;
    std::exception_ptr failure;
    try {
        places = readPlaces(co_await std::move(placesRun), folder, askWorkTree);
        // The index is copied while the listing, which takes longer in a large tree, goes on.
        if (places)
            copyIndex(*temporary, places->indexPath, temporaryIndex);
    } catch (...) {
        failure = std::current_exception();
    }
    Settled<QStringList> untracked = co_await std::move(untrackedRun);
    if (failure)
        std::rethrow_exception(failure);
    // Outside a work tree the listing failed too, and says nothing more.
    if (!places)
        co_return std::nullopt;
    if (untracked.error)
        std::rethrow_exception(untracked.error);
    const QString &top = places->top;
    const QString &objectsDir = places->objectsDir;
    const std::optional<QString> &parent = places->head;

    const EnvironmentMap withIndex {{QStringLiteral("GIT_INDEX_FILE"), temporaryIndex}};

    // A large untracked file (a disk image, a build artefact) would make every turn wait for git
    // to compress it, and a restore point that times out holds nothing at all: it is left out
    // and named, and a restore leaves it as it is.
    RestorePoint point;
    QStringList excluded;
    QStringList nested;
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    for (const QString &path : std::as_const(*untracked.value)) {
        if (path.endsWith(QLatin1Char('/'))) {
            // A folder git does not look into: a repository of its own inside the work tree.
            if (path.size() > 1)
                nested << path.chopped(1);
            continue;
        }
        const QFileInfo file(QDir(top).filePath(path));
        if (file.isSymLink() || !file.isFile() || file.size() <= largestUntrackedFile)
            continue;
        excluded << path;
        point.leftOut << LeftOutFile {QDir(realFolder).relativeFilePath(file.canonicalFilePath()), file.size()};
    }

    std::optional<CheckpointException> addFailure;
    try {
        co_await _ok(folder, addEverythingBut(excluded), withIndex, true, objectsDir);
    } catch (const CheckpointException &error) {
        addFailure = error;
    }
    if (addFailure) {
        // A repository made inside the project that has no commit yet stops "add" altogether. No
        // point could bring back a nested repository's files anyway (it records at most the commit
        // it is on), so the point is taken without any of them; a restore names them instead.
        if (!addFailure->message().startsWith(QStringLiteral("git add failed")) || nested.isEmpty())
            throw *addFailure;
        co_await _ok(folder, addEverythingBut(excluded + nested), withIndex, true, objectsDir);
    }
    const QString tree = co_await _ok(folder, git::words("write-tree"), withIndex, true, objectsDir);

    QStringList commit {QStringLiteral("-c"), QStringLiteral("user.name=Nobra"), QStringLiteral("-c"),
        QStringLiteral("user.email=") + authorEmail, QStringLiteral("-c"), QStringLiteral("commit.gpgSign=false"),
        QStringLiteral("commit-tree"), tree};
    if (parent)
        commit << QStringLiteral("-p") << *parent;
    commit << QStringLiteral("-m") << QStringLiteral("Nobra checkpoint");
    // The temporary index has done its part: it goes while the commit is written.
    auto committing = _ok(folder, commit, std::nullopt, true, objectsDir);
    temporary.reset();
    point.commit = co_await std::move(committing);
    co_return point;
}

QCoro::Task<QStringList> CheckpointService::_untracked(
    QString folder, std::optional<EnvironmentMap> env, bool wholeTree) const
{
    // git does not look into a repository inside its work tree: it lists its folder, with a
    // trailing slash, among the untracked files.
    QStringList arguments = git::words("ls-files", "--others", "--exclude-standard", "-z");
    if (wholeTree)
        arguments << QStringLiteral("--full-name") << QStringLiteral("--") << QStringLiteral(":/");
    else
        arguments << QStringLiteral("--") << QStringLiteral(".");
    co_return (co_await _ok(folder, arguments, env, false)).split(QChar(0), Qt::SkipEmptyParts);
}

QCoro::Task<QStringList> CheckpointService::_untrackedRepositories(
    QString folder, std::optional<EnvironmentMap> env, bool wholeTree) const
{
    QStringList repositories;
    for (const QString &path : co_await _untracked(folder, env, wholeTree)) {
        if (path.endsWith(QLatin1Char('/')) && path.size() > 1)
            repositories << path.chopped(1);
    }
    co_return repositories;
}

QCoro::Task<std::optional<RestorePoint>> CheckpointService::create(
    QString folder, QString messageId, QString chatId) const
{
    if (!isUuid(chatId) || !isUuid(messageId))
        throw CheckpointException(QStringLiteral("Invalid restore point id."));
    // The work tree is asked about by the snapshot's own first git: one fewer before the reply.
    if (!git::mayBeInWorkTree(folder, co_await ShellEnvironment::forChild()))
        co_return std::nullopt;
    std::optional<RestorePoint> made = co_await _snapshot(folder, true);
    if (!made)
        co_return std::nullopt;
    RestorePoint point = std::move(*made);
    co_await _ok(folder, git::words("update-ref", refFor(chatId, messageId), point.commit));
    co_await _pruneIfOver(folder, chatId);
    co_return point;
}

QCoro::Task<QStringList> CheckpointService::_refsOf(QString folder, QString chatId, bool newestFirst) const
{
    QStringList arguments {QStringLiteral("for-each-ref")};
    if (newestFirst)
        arguments << QStringLiteral("--sort=-creatordate");
    arguments << QStringLiteral("--format=%(refname)") << chatPrefix(chatId);
    co_return nonBlankLines(co_await _ok(folder, arguments));
}

QCoro::Task<QSet<QString>> CheckpointService::list(QString folder, QString chatId) const
{
    QSet<QString> ids;
    if (!isUuid(chatId) || !co_await isRepo(folder))
        co_return ids;
    const QStringList refs = co_await _refsOf(folder, chatId, false);
    for (const QString &ref : refs)
        ids.insert(ref.mid(ref.lastIndexOf(QLatin1Char('/')) + 1));
    _learnCount(folder, chatId, refs.size());
    co_return ids;
}

QCoro::Task<RestoreResult> CheckpointService::restore(
    QString folder, QString messageId, QString undoId, QString chatId) const
{
    const QString gone = QStringLiteral("This checkpoint no longer exists.");
    if (!isUuid(chatId) || !isUuid(undoId))
        throw CheckpointException(QStringLiteral("Invalid restore point id."));
    if (!isUuid(messageId))
        throw CheckpointException(gone);

    QString target;
    try {
        target = co_await _ok(
            folder, git::words("rev-parse", "--verify", "--quiet", refFor(chatId, messageId) + u"^{commit}"_s));
    } catch (const CheckpointException &error) {
        // Only git's own "no" means the point is gone; a missing git or a time-out says so itself.
        if (error.message().startsWith(QStringLiteral("git rev-parse failed")))
            throw CheckpointException(gone);
        throw;
    }

    const RestorePoint undoPoint = *co_await _snapshot(folder, false);
    const QString undo = undoPoint.commit;
    co_await _ok(folder, git::words("update-ref", refFor(chatId, undoId), undo));

    // From here on the undo point exists: every failure says so, so the user can always get back.
    std::optional<QString> removalError;
    QSet<QString> untouched;
    try {
        const TreeListing atTarget
            = listTree(co_await _ok(folder, git::words("ls-tree", "-r", "-z", target, "--", "."), std::nullopt, false));
        const TreeListing now
            = listTree(co_await _ok(folder, git::words("ls-tree", "-r", "-z", undo, "--", "."), std::nullopt, false));
        for (const QString &repository : atTarget.gitlinks)
            untouched.insert(repository);
        for (const QString &repository : now.gitlinks)
            untouched.insert(repository);
        const QStringList unrecorded = co_await _untrackedRepositories(folder, std::nullopt, false);
        for (const QString &repository : unrecorded)
            untouched.insert(repository);

        const QString added = co_await _ok(folder,
            git::words("diff", "--name-only", "--relative", "--no-renames", "--diff-filter=A", "-z", target, undo),
            std::nullopt, false);
        const QStringList paths = added.split(QChar(0), Qt::SkipEmptyParts);
        for (const QString &path : paths) {
            auto problem = removeAddedFile(folder, path, atTarget.folders);
            if (problem && !removalError)
                removalError = problem;
        }
        if (!atTarget.entries.isEmpty()) {
            // What the undo point could not record must not be overwritten: nothing would bring it back.
            QStringList arguments = git::words("restore", u"--source="_s + target, "--worktree", "--", ".");
            for (const LeftOutFile &file : undoPoint.leftOut) {
                if (!file.path.startsWith(QStringLiteral("../")))
                    arguments << QStringLiteral(":(exclude,literal)") + file.path;
            }
            co_await _ok(folder, arguments);
        }
    } catch (const CheckpointException &error) {
        throw CheckpointException(error.message(), true);
    }
    co_await _pruneIfOver(folder, chatId);
    if (removalError)
        throw CheckpointException(*removalError, true);
    RestoreResult result;
    result.untouchedRepositories = untouched.values();
    result.untouchedRepositories.sort();
    co_return result;
}

QCoro::Task<> CheckpointService::prune(QString folder, QString chatId) const
{
    if (!isUuid(chatId))
        co_return;
    const QString key = countKey(folder, chatId);
    // Not known while the points are listed and deleted, nor after a failure on the way.
    m_pointCounts->remove(key);
    const QStringList refs = co_await _refsOf(folder, chatId, true);
    for (qsizetype i = m_keepPerChat; i < refs.size(); ++i)
        co_await _ok(folder, git::words("update-ref", "-d", refs.at(i)));
    _learnCount(folder, chatId, std::min<qsizetype>(refs.size(), m_keepPerChat));
}

QCoro::Task<> CheckpointService::_pruneIfOver(QString folder, QString chatId) const
{
    // Listing the chat's points costs one more git before the reply starts: it runs only when the
    // point just made may be one too many.
    const auto known = m_pointCounts->find(countKey(folder, chatId));
    if (known != m_pointCounts->end() && *known < m_keepPerChat) {
        ++*known;
        co_return;
    }
    co_await _pruneQuietly(folder, chatId);
}

QCoro::Task<> CheckpointService::_pruneQuietly(QString folder, QString chatId) const
{
    // The restore point that was just made stands; too many old ones are no reason to fail it.
    try {
        co_await prune(folder, chatId);
    } catch (const CheckpointException &) {
    } catch (const CommandError &) { }
}

QCoro::Task<> CheckpointService::deleteChats(QString folder, QStringList chatIds) const
{
    if (!co_await isRepo(folder))
        co_return;
    for (const QString &chatId : chatIds) {
        if (!isUuid(chatId))
            continue;
        const QString key = countKey(folder, chatId);
        m_pointCounts->remove(key);
        const QStringList refs = co_await _refsOf(folder, chatId, false);
        for (const QString &ref : refs)
            co_await _ok(folder, git::words("update-ref", "-d", ref));
        _learnCount(folder, chatId, 0);
    }
}

} // namespace varnel
