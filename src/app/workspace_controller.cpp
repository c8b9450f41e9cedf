#include "app/workspace_controller.h"

#include "app/chat/chat_controller.h"
#include "app/chat/streaming_sessions.h"
#include "app/data_providers.h"
#include "app/service_providers.h"
#include "conversation/checkpoint_service.h"
#include "data/project_repository.h"
#include "data/settings_keys.h"
#include "data/settings_repository.h"
#include "support/guard.h"
#include "support/next_turn.h"

#include <QFileInfo>

namespace varnel {

namespace {

QString lastSessionKey()
{
    return QString::fromUtf16(settings_keys::lastSessionId);
}

// Background clean-up: its failure changes nothing the user could act on.
QCoro::Task<> ignoringFailure(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) { }
}

QCoro::Task<> deleteCheckpoints(std::shared_ptr<CheckpointService> checkpoints, QString folder, QStringList chatIds)
{
    co_await checkpoints->deleteChats(std::move(folder), std::move(chatIds));
}

QCoro::Task<> removeSetting(std::shared_ptr<SettingsRepository> settings, QString key)
{
    co_await settings->remove(std::move(key));
}

// Stops the chat's turn through its controller: a running turn is in the streaming set; a turn
// waiting for a reset is not, but its controller is alive and holds it, and left alone it would
// wake up for a chat that no longer exists.
QCoro::Task<> stopChatTurn(Ref ref, QString chatId)
{
    if (!ref.alive())
        co_return;
    AppScope *scope = ref.scope();
    const bool running = ref.read(streamingSessionsProvider)->contains(chatId);
    if (!running && !scope->exists(chatControllerProvider, chatId))
        co_return;
    const std::shared_ptr<ChatController> controller = scope->read(chatControllerProvider, chatId);
    if (running || controller->state().isStreaming)
        co_await controller->stopStreaming();
}

ChatStopper chatStopperIn(const Ref &ref)
{
    return [ref](QString chatId) {
        return stopChatTurn(ref, std::move(chatId));
    };
}

} // namespace

const Provider<WorkspaceController> workspaceControllerProvider {
    "workspaceControllerProvider", [](const Ref &ref) {
        return std::make_shared<WorkspaceController>(ref,
            WorkspaceController::Services {ref.read(projectRepositoryProvider), ref.read(settingsRepositoryProvider),
                ref.read(checkpointServiceProvider), chatStopperIn(ref)});
    }};

WorkspaceController::WorkspaceController(Ref ref, Services services)
    : StateHolder<std::optional<ActiveChat>>(std::nullopt)
    , m_ref(std::move(ref))
    , m_services(std::move(services))
{
    m_ref.track(afterCurrentWork(Guard(this), [this] { return _restoreLastChat(); }));
}

QCoro::Task<> WorkspaceController::_restoreLastChat()
{
    const Guard guard(this);
    try {
        const std::optional<QString> chatId = co_await m_services.settings->getString(lastSessionKey());
        if (!guard || !chatId || state())
            co_return;
        const std::optional<ChatSession> chat = co_await m_services.projects->getSession(*chatId);
        // The user may have opened a chat meanwhile: that choice stands.
        if (!guard || !chat || state())
            co_return;
        setState(ActiveChat {chat->projectId, chat->id});
    } catch (...) {
        // A failed restore simply opens nothing.
    }
}

void WorkspaceController::openChat(const ChatSession &chat)
{
    ++m_picks;
    _open(chat);
}

void WorkspaceController::_open(const ChatSession &chat)
{
    setState(ActiveChat {chat.projectId, chat.id});
    m_ref.track(_persistSelection(chat.id, chat.projectId));
}

QCoro::Task<> WorkspaceController::_persistSelection(QString chatId, QString projectId)
{
    // The id is stored first: the write is issued at once, so a clear that follows lands after it.
    const auto settings = m_services.settings;
    const auto projects = m_services.projects;
    co_await ignoringFailure(settings->setString(lastSessionKey(), chatId));
    co_await ignoringFailure(projects->touchProject(projectId));
}

QCoro::Task<> WorkspaceController::newChat(QString projectId)
{
    const Guard guard(this);
    const quint64 pick = ++m_picks;
    const ChatSession chat = co_await m_services.projects->createSession(projectId);
    if (!guard || pick != m_picks)
        co_return;
    _open(chat);
}

QCoro::Task<> WorkspaceController::addProject(QString folderPath)
{
    const Guard guard(this);
    const quint64 pick = ++m_picks;
    const auto projects = m_services.projects;
    const AddedProject added = co_await projects->addProject(folderPath);
    if (!guard)
        co_return;
    if (!added.created) {
        const QList<ChatSession> chats = co_await projects->listSessions(added.project.id);
        if (!guard || pick != m_picks)
            co_return;
        if (!chats.isEmpty()) {
            _open(chats.first());
            co_return;
        }
    }
    // Made even when a newer pick stands: a new project always has a chat to open later.
    const ChatSession chat = co_await projects->createSession(added.project.id);
    if (!guard || pick != m_picks)
        co_return;
    _open(chat);
}

QCoro::Task<> WorkspaceController::renameChat(QString chatId, QString title)
{
    co_await m_services.projects->renameSession(chatId, title);
}

QCoro::Task<> WorkspaceController::_stopIfStreaming(QString chatId)
{
    if (m_services.stopChat)
        co_await m_services.stopChat(chatId);
}

QCoro::Task<> WorkspaceController::deleteChat(ChatSession chat)
{
    const Guard guard(this);
    const auto projects = m_services.projects;
    co_await _stopIfStreaming(chat.id);
    if (!guard)
        co_return;
    co_await projects->deleteSession(chat.id);
    if (!guard)
        co_return;
    const std::optional<Project> project = co_await projects->getProject(chat.projectId);
    if (!guard)
        co_return;
    if (project)
        _deleteCheckpoints(project->folderPath, {chat.id});
    if (!state() || state()->sessionId != chat.id)
        co_return;
    const QList<ChatSession> remaining = co_await projects->listSessions(chat.projectId);
    // Another chat opened meanwhile stays open.
    if (!guard || !state() || state()->sessionId != chat.id)
        co_return;
    if (!remaining.isEmpty())
        _open(remaining.first());
    else
        _clearSelection();
}

QCoro::Task<> WorkspaceController::removeProject(QString projectId)
{
    const Guard guard(this);
    const auto projects = m_services.projects;
    const QList<ChatSession> chats = co_await projects->listSessions(projectId);
    QStringList chatIds;
    for (const ChatSession &chat : chats) {
        chatIds.append(chat.id);
        if (!guard)
            co_return;
        co_await _stopIfStreaming(chat.id);
    }
    if (!guard)
        co_return;
    const std::optional<Project> project = co_await projects->getProject(projectId);
    if (!guard)
        co_return;
    co_await projects->removeProject(projectId);
    if (!guard)
        co_return;
    if (state() && state()->projectId == projectId)
        _clearSelection();
    if (project)
        _deleteCheckpoints(project->folderPath, chatIds);
}

void WorkspaceController::_deleteCheckpoints(const QString &folder, const QStringList &chatIds)
{
    // A folder that is gone has no refs left to clean, and git would only fail on it.
    if (!QFileInfo(folder).isDir())
        return;
    m_ref.track(ignoringFailure(deleteCheckpoints(m_services.checkpoints, folder, chatIds)));
}

void WorkspaceController::_clearSelection()
{
    setState(std::nullopt);
    m_ref.track(ignoringFailure(removeSetting(m_services.settings, lastSessionKey())));
}

} // namespace varnel
