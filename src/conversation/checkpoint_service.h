#pragma once
// Restore points: the project folder's files recorded as git commits that no branch points to,
// under private refs per chat and message, and put back on request. The user's index, HEAD and
// branches are never touched: snapshots go through a temporary index, restores write the work tree.

#include "runtime/command_runner.h"
#include "support/message_error.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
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

class CheckpointService
{
public:
    explicit CheckpointService(CommandRunnerWithEnv runner = runCommandLeniently, int keepPerChat = 50,
        std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // Whether the folder is inside a git work tree; false when git is not installed. A time-out
    // throws: it says nothing about the folder.
    [[nodiscard]] QCoro::Task<bool> isRepo(QString folder) const;

    // Records the folder's files before the reply to a message; absent when it is no work tree.
    [[nodiscard]] QCoro::Task<std::optional<QString>> create(QString folder, QString messageId, QString chatId) const;

    // The ids of the messages of the chat that have a restore point.
    [[nodiscard]] QCoro::Task<QSet<QString>> list(QString folder, QString chatId) const;

    // Puts the files back to the message's restore point, after recording the current files as the
    // restore point of undoId.
    [[nodiscard]] QCoro::Task<RestoreResult> restore(
        QString folder, QString messageId, QString undoId, QString chatId) const;

    // Keeps the newest keepPerChat restore points of the chat.
    QCoro::Task<> prune(QString folder, QString chatId) const;

    // Deletes every restore point of the chats.
    QCoro::Task<> deleteChats(QString folder, QStringList chatIds) const;

    [[nodiscard]] static QString refFor(const QString &chatId, const QString &messageId);

    // The address snapshot commits are made with; it names no mailbox.
    static inline const QString authorEmail = QStringLiteral("nobra@localhost");

private:
    [[nodiscard]] QCoro::Task<CommandResult> _git(
        QString folder, QStringList arguments, std::optional<EnvironmentMap> env = std::nullopt) const;
    [[nodiscard]] QCoro::Task<QString> _ok(QString folder, QStringList arguments,
        std::optional<EnvironmentMap> env = std::nullopt, bool trim = true) const;
    [[nodiscard]] QCoro::Task<QString> _snapshot(QString folder) const;
    [[nodiscard]] QCoro::Task<QStringList> _untrackedRepositories(
        QString folder, std::optional<EnvironmentMap> env, bool wholeTree) const;
    [[nodiscard]] QCoro::Task<QStringList> _refsOf(QString folder, QString chatId, bool newestFirst) const;
    QCoro::Task<> _pruneQuietly(QString folder, QString chatId) const;

    CommandRunnerWithEnv m_runner;
    int m_keepPerChat;
    std::chrono::milliseconds m_timeout;
};

} // namespace varnel
