#pragma once
// Restore points: the project folder's files recorded as git commits that no branch points to,
// under private refs per chat and message, and put back on request. The user's index, HEAD and
// branches are never touched: snapshots go through a temporary index, restores write the work tree.

#include "runtime/command_runner.h"
#include "support/message_error.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace varnel {

// A restore-point operation failed; the message is shown to the user as it is.
class CheckpointException : public MessageError
{
public:
    explicit CheckpointException(QString message, bool undoSaved = false);
    // A restore failed after it had recorded the files it was about to replace: the undo point
    // exists, so the caller still offers it.
    [[nodiscard]] bool undoSaved() const { return m_undoSaved; }

private:
    bool m_undoSaved;
};

// What a restore could not put back: nested git repositories keep their own files, since a
// restore point records at most the commit they were on.
struct RestoreResult {
    // Their folders, relative to the project folder, sorted.
    QStringList untouchedRepositories;
};

// An untracked file too large for a restore point: recording it would make every turn wait and
// fill the repository, so it is left out, and left as it is by a restore.
struct LeftOutFile {
    QString path; // relative to the project folder
    qint64 size = 0;

    friend bool operator==(const LeftOutFile &, const LeftOutFile &) = default;
};

// A restore point that was made: its commit, and the files it does not hold.
struct RestorePoint {
    QString commit;
    QList<LeftOutFile> leftOut;
};

// The turn's notice about them: "Not in the restore point: big.bin (1.5 GB)".
[[nodiscard]] QString leftOutNotice(const QList<LeftOutFile> &files);

// A size as a notice names it: "1.5 GB", "150 MB", "512 B".
[[nodiscard]] QString fileSizeText(qint64 bytes);

class CheckpointService
{
public:
    explicit CheckpointService(CommandRunnerWithEnv runner = runCommandLeniently, int keepPerChat = 50,
        std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // Whether the folder is inside a git work tree; false when git is not installed. A time-out
    // throws: it says nothing about the folder.
    [[nodiscard]] QCoro::Task<bool> isRepo(QString folder) const;

    // Records the folder's files before the reply to a message; absent when it is no work tree.
    // Untracked files larger than largestUntrackedFile are left out, and named in the answer.
    [[nodiscard]] QCoro::Task<std::optional<RestorePoint>> create(
        QString folder, QString messageId, QString chatId) const;

    // The ids of the messages of the chat that have a restore point.
    [[nodiscard]] QCoro::Task<QSet<QString>> list(QString folder, QString chatId) const;

    // Puts the files back to the message's restore point, after recording the current files as the
    // restore point of undoId.
    [[nodiscard]] QCoro::Task<RestoreResult> restore(
        QString folder, QString messageId, QString undoId, QString chatId) const;

    // Keeps the newest keepPerChat restore points of the chat. A point made by create or restore
    // runs it only when the chat may have more than that: when this run has not listed the chat's
    // points yet, or counts it at the limit.
    QCoro::Task<> prune(QString folder, QString chatId) const;

    // Deletes every restore point of the chats.
    QCoro::Task<> deleteChats(QString folder, QStringList chatIds) const;

    [[nodiscard]] static QString refFor(const QString &chatId, const QString &messageId);

    // The address snapshot commits are made with; it names no mailbox.
    static inline const QString authorEmail = QStringLiteral("nobra@localhost");

    // Untracked files above this size stay out of restore points.
    static constexpr qint64 largestUntrackedFile = 100LL * 1024 * 1024;

private:
    // objectsDir: the command writes objects there; when it is ended for its time limit, the
    // temporary files it made there are removed.
    [[nodiscard]] QCoro::Task<CommandResult> _git(QString folder, QStringList arguments,
        std::optional<EnvironmentMap> env = std::nullopt, std::optional<QString> objectsDir = std::nullopt) const;
    [[nodiscard]] QCoro::Task<QString> _ok(QString folder, QStringList arguments,
        std::optional<EnvironmentMap> env = std::nullopt, bool trim = true,
        std::optional<QString> objectsDir = std::nullopt) const;
    // askWorkTree: the folder is not known to be in a work tree; absent when it is not.
    [[nodiscard]] QCoro::Task<std::optional<RestorePoint>> _snapshot(QString folder, bool askWorkTree) const;
    // What "ls-files --others" lists: paths relative to the top (wholeTree) or to the folder; a
    // folder git does not look into (a nested repository) ends with "/".
    [[nodiscard]] QCoro::Task<QStringList> _untracked(
        QString folder, std::optional<EnvironmentMap> env, bool wholeTree) const;
    [[nodiscard]] QCoro::Task<QStringList> _untrackedRepositories(
        QString folder, std::optional<EnvironmentMap> env, bool wholeTree) const;
    [[nodiscard]] QCoro::Task<QStringList> _refsOf(QString folder, QString chatId, bool newestFirst) const;
    QCoro::Task<> _pruneQuietly(QString folder, QString chatId) const;
    // After a point was made: prunes when the chat may now hold more than keepPerChat points.
    QCoro::Task<> _pruneIfOver(QString folder, QString chatId) const;
    // A listing of the chat's points found that many (they may be more by now).
    void _learnCount(const QString &folder, const QString &chatId, qsizetype points) const;

    [[nodiscard]] static QString countKey(const QString &folder, const QString &chatId);

    CommandRunnerWithEnv m_runner;
    int m_keepPerChat;
    std::chrono::milliseconds m_timeout;
    // At most how many restore points each chat has, by folder and chat, as far as this run learnt
    // it from a listing and counted the points it made since; a chat that is not in it may have
    // any number. Never less than the truth for points made through this service: a count that is
    // too high only costs a listing. Shared by the copies of the service; the event loop's alone.
    std::shared_ptr<QHash<QString, qsizetype>> m_pointCounts;
};

} // namespace varnel
