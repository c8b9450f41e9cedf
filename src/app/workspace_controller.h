#pragma once
// Which chat is open, remembered across restarts; adding and removing projects, and creating,
// renaming and deleting chats, with what a deleted chat leaves behind: its running or waiting
// turn and its restore points.

#include "app/active_chat.h"
#include "app/scope/app_scope.h"
#include "app/scope/state_notifier.h"
#include "models/chat_session.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace varnel {

class CheckpointService;
class ProjectRepository;
class SettingsRepository;

// Ends the chat's turn, running or waiting for a reset, and waits until it has ended; nothing
// when the chat has none.
using ChatStopper = std::function<QCoro::Task<>(QString chatId)>;

class WorkspaceController : public StateHolder<std::optional<ActiveChat>>
{
    Q_OBJECT
    Q_PROPERTY(bool hasActiveChat READ hasActiveChat NOTIFY stateChanged)
    Q_PROPERTY(QString activeProjectId READ activeProjectId NOTIFY stateChanged)
    Q_PROPERTY(QString activeSessionId READ activeSessionId NOTIFY stateChanged)
public:
    struct Services {
        std::shared_ptr<ProjectRepository> projects;
        std::shared_ptr<SettingsRepository> settings;
        std::shared_ptr<CheckpointService> checkpoints;
        ChatStopper stopChat;
    };

    // No chat open; the one open last is looked up after the current work.
    WorkspaceController(Ref ref, Services services);

    // What the user picks last is what stays open: a chat still being made or found for an earlier
    // pick (newChat, addProject) is not opened over it.
    void openChat(const ChatSession &chat);
    QCoro::Task<> newChat(QString projectId);
    // Adds the folder's project, or finds it, and opens its newest chat or a new one.
    QCoro::Task<> addProject(QString folderPath);
    QCoro::Task<> renameChat(QString chatId, QString title);
    QCoro::Task<> deleteChat(ChatSession chat);
    QCoro::Task<> removeProject(QString projectId);

    [[nodiscard]] bool hasActiveChat() const { return state().has_value(); }
    [[nodiscard]] QString activeProjectId() const { return state() ? state()->projectId : QString(); }
    [[nodiscard]] QString activeSessionId() const { return state() ? state()->sessionId : QString(); }
    // False once the build that made it is disposed or rebuilt: its coroutines stop at their next wait.
    [[nodiscard]] bool alive() const { return m_ref.alive(); }

private:
    QCoro::Task<> _restoreLastChat();
    QCoro::Task<> _persistSelection(QString chatId, QString projectId);
    QCoro::Task<> _stopIfStreaming(QString chatId);
    void _deleteCheckpoints(const QString &folder, const QStringList &chatIds);
    void _clearSelection();
    void _open(const ChatSession &chat);

    Ref m_ref;
    Services m_services;
    // Counts the user's picks; a pick that finishes later than a newer one was made gives way.
    quint64 m_picks = 0;
};

extern const Provider<WorkspaceController> workspaceControllerProvider;

} // namespace varnel
