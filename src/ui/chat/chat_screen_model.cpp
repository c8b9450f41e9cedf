/*
 * Tracks the workspace's open chat and project, and whether any project exists, as QML properties
 * with change signals. Watching starts only once both the component is complete and a scope is
 * set, whichever happens last. Each watch callback rereads its value and signals only on a real
 * change.
 */
#include "ui/chat/chat_screen_model.h"

#include "app/live_list_providers.h"
#include "app/scope/async_value.h"
#include "app/workspace_controller.h"
#include "models/project.h"

namespace varnel {

ChatScreenModel::ChatScreenModel(QObject *parent)
    : QObject(parent)
{ }

ChatScreenModel::~ChatScreenModel() = default;

void ChatScreenModel::setScope(AppScope *scope)
{
    // The same scope returns early, so the watches are not made again.
    if (m_scope == scope)
        return;
    m_scope = scope;
    Q_EMIT scopeChanged();
    start();
}

void ChatScreenModel::classBegin()
{
    // m_complete starts true, so a model made without QML parsing starts as soon as its scope is
    // set; QML clears it here until componentComplete.
    m_complete = false;
}

void ChatScreenModel::componentComplete()
{
    m_complete = true;
    start();
}

void ChatScreenModel::start()
{
    if (!m_complete || !m_scope)
        return;
    // Assigning replaces any earlier watch; each value is then read once right away, so the
    // properties are current from the start.
    m_workspace = m_scope->watch(workspaceControllerProvider, [this] { readWorkspace(); });
    m_projects = m_scope->watch(projectsProvider, [this] { readProjects(); });
    readWorkspace();
    readProjects();
}

void ChatScreenModel::readWorkspace()
{
    const auto workspace = m_workspace.get();
    const QString chatId = workspace ? workspace->activeSessionId() : QString();
    const QString projectId = workspace ? workspace->activeProjectId() : QString();
    // Both ids share one signal and emit only when either changes.
    if (chatId == m_chatId && projectId == m_projectId)
        return;
    m_chatId = chatId;
    m_projectId = projectId;
    Q_EMIT activeChatChanged();
}

void ChatScreenModel::readProjects()
{
    const auto projects = m_projects.get();
    // While the list reloads or after a failed read, the last list it had still counts.
    if (!projects || !projects->value())
        return;
    // An empty list counts as no projects.
    const bool has = !projects->value()->isEmpty();
    if (has == m_hasProjects)
        return;
    m_hasProjects = has;
    Q_EMIT hasProjectsChanged();
}

} // namespace varnel
