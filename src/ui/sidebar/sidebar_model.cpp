/*
 * Turns the sidebar's presses into calls on the workspace controller, read from the scope at the
 * moment of the press. Each call that returns a task goes through run, which hands the scope a
 * tracking task; the tracking task turns any exception into actionFailed with the action's own
 * text. A watch on the workspace controller re-emits openChatChanged, and openChatId and
 * openProjectId read it again each time. Every action returns at once when there is no scope, and
 * the confirmation texts come straight from the sidebar rules.
 */
#include "ui/sidebar/sidebar_model.h"

#include "app/workspace_controller.h"
#include "models/chat_session.h"
#include "support/error_text.h"
#include "support/guard.h"
#include "support/spawn.h"
#include "ui/shell/file_picker.h"

namespace varnel {

namespace {

// Only the id and project id are set; every other field keeps its default.
ChatSession chatOf(const QString &projectId, const QString &chatId)
{
    ChatSession chat;
    chat.id = chatId;
    chat.projectId = projectId;
    return chat;
}

} // namespace

SidebarModel::SidebarModel(QObject *parent)
    : QObject(parent)
{ }

void SidebarModel::setScope(AppScope *scope)
{
    // The same scope again changes nothing and sends no signal.
    if (m_scope == scope)
        return;
    m_scope = scope;
    // The project list follows the same scope, a null one included.
    m_projects.setScope(scope);
    // The old watch is dropped even when the new scope is null, so no callback comes from a scope
    // that is gone.
    m_workspace.release();
    if (scope)
        m_workspace = scope->watch(workspaceControllerProvider, [this] { Q_EMIT openChatChanged(); });
    Q_EMIT scopeChanged();
    // Sent on every change, because the open chat is now read through the new watch.
    Q_EMIT openChatChanged();
}

QString SidebarModel::openChatId() const
{
    const auto workspace = m_workspace.get();
    return workspace ? workspace->activeSessionId() : QString();
}

QString SidebarModel::openProjectId() const
{
    const auto workspace = m_workspace.get();
    return workspace ? workspace->activeProjectId() : QString();
}

void SidebarModel::run(SidebarAction action, QCoro::Task<> task)
{
    keepIn(m_scope, track(action, std::move(task)));
}

QCoro::Task<> SidebarModel::track(SidebarAction action, QCoro::Task<> task)
{
    // Taken before the await and checked after it, so a model destroyed while the task ran sends
    // no signal.
    const Guard guard(this);
    QString error;
    try {
        co_await std::move(task);
    } catch (...) {
        // Any exception is caught, so a failed action never escapes the task the scope keeps.
        error = errorText(std::current_exception());
    }
    if (!guard)
        co_return;
    // error stays a null string when the task ended without throwing.
    if (!error.isNull())
        Q_EMIT actionFailed(sidebarFailureText(action, error));
}

void SidebarModel::newChat()
{
    if (!m_scope)
        return;
    // The workspace state is read at the press.
    const auto workspace = m_scope->read(workspaceControllerProvider);
    // With no open chat and projects [p1, p2] shown, the target is p1; with neither, the picker
    // opens.
    const std::optional<QString> target = newChatTarget(workspace->state(), m_projects.projects());
    if (!target) {
        pickAndAddProject();
        return;
    }
    newChatIn(*target);
}

void SidebarModel::newChatIn(const QString &projectId)
{
    if (!m_scope)
        return;
    run(SidebarAction::newChat, m_scope->read(workspaceControllerProvider)->newChat(projectId));
}

void SidebarModel::pickAndAddProject()
{
    if (!m_scope)
        return;
    // Only the addition is work of the run; the picker waits for the user.
    spawn(pickAndAdd());
}

QCoro::Task<> SidebarModel::pickAndAdd()
{
    const Guard guard(this);
    // The scope is held through a QPointer, because it may be gone or changed when the picker
    // returns.
    const QPointer scope(m_scope);
    const auto picker = scope->read(filePickerProvider);
    const std::optional<QString> folder = co_await picker->pickFolder(tr("Add Project"), tr("Add Project"));
    // A cancelled picker gives no folder or an empty one; nothing is added then.
    if (!guard || !scope || !folder || folder->isEmpty())
        co_return;
    // Only the addition goes through run, so only it is kept by the scope and can fail with a
    // toast.
    run(SidebarAction::addProject, scope->read(workspaceControllerProvider)->addProject(*folder));
}

void SidebarModel::openChat(const QString &projectId, const QString &chatId)
{
    if (!m_scope)
        return;
    // openChat is not a task: it cannot fail with a toast, and chatPicked follows at once.
    m_scope->read(workspaceControllerProvider)->openChat(chatOf(projectId, chatId));
    Q_EMIT chatPicked(chatId);
}

void SidebarModel::submitRename(const QString &chatId, const QString &text)
{
    // The text is checked before the scope, so a text of blanks returns without touching anything.
    const std::optional<QString> title = renameSubmission(text);
    if (!m_scope || !title)
        return;
    run(SidebarAction::renameChat, m_scope->read(workspaceControllerProvider)->renameChat(chatId, *title));
}

void SidebarModel::deleteChat(const QString &projectId, const QString &chatId)
{
    if (m_scope)
        run(SidebarAction::deleteChat,
            m_scope->read(workspaceControllerProvider)->deleteChat(chatOf(projectId, chatId)));
}

void SidebarModel::removeProject(const QString &projectId)
{
    if (m_scope)
        run(SidebarAction::removeProject, m_scope->read(workspaceControllerProvider)->removeProject(projectId));
}

QString SidebarModel::removeProjectTitle(const QString &name) const
{
    // Qualified with varnel:: so that it calls the free function, not this member of the same
    // name, which would hide it.
    return varnel::removeProjectTitle(name);
}

QString SidebarModel::removeProjectBody(const QString &folderPath) const
{
    return varnel::removeProjectBody(folderPath);
}

QString SidebarModel::deleteChatTitle(const QString &title) const
{
    return varnel::deleteChatTitle(title);
}

QString SidebarModel::deleteChatBody() const
{
    return varnel::deleteChatBody();
}

} // namespace varnel
