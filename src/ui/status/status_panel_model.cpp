/*
 * Feeds the status panel from the scope. It watches the provider registry, the provider statuses
 * and the workspace. Through the workspace it follows the open chat's controller to learn the
 * active agent. Each change rebuilds the rows through update. Work begins only once a scope is set
 * and QML has completed the component.
 */
#include "ui/status/status_panel_model.h"

#include "app/agent_settings_controller.h"
#include "app/chat/chat_controller.h"
#include "app/provider_statuses_controller.h"
#include "app/workspace_controller.h"
#include "runtime/provider_registry.h"
#include "ui/shell/view_clock.h"

namespace varnel {

StatusPanelModel::StatusPanelModel(QObject *parent)
    : QObject(parent)
{ }

StatusPanelModel::~StatusPanelModel() = default;

void StatusPanelModel::setScope(AppScope *scope)
{
    if (m_scope == scope)
        return;
    m_scope = scope;
    Q_EMIT scopeChanged();
    start();
}

void StatusPanelModel::classBegin()
{
    // m_complete starts true, so an instance made outside QML starts as soon as a scope is set.
    // QML calls this first, which defers the start until componentComplete.
    m_complete = false;
}

void StatusPanelModel::componentComplete()
{
    m_complete = true;
    start();
}

void StatusPanelModel::start()
{
    if (!m_complete || !m_scope)
        return;
    // Setting another scope later runs this again and replaces every watch.
    m_clock = m_scope->read(viewClockProvider);
    m_registry = m_scope->watch(providerRegistryProvider, [this] { update(); });
    m_statuses = m_scope->watch(providerStatusesProvider, [this] { update(); });
    m_workspace = m_scope->watch(workspaceControllerProvider, [this] { followWorkspace(); });
    followWorkspace();
    update();
}

void StatusPanelModel::followWorkspace()
{
    const auto workspace = m_workspace.get();
    const QString chatId = workspace ? workspace->activeSessionId() : QString();
    if (chatId != m_chatId) {
        m_chatId = chatId;
        // The old chat's watch is dropped even when no new chat is open.
        m_chat.release();
        // Watching the open chat's controller keeps it alive while the chat stays open.
        if (!chatId.isEmpty())
            m_chat = m_scope->watch(chatControllerProvider, chatId, [this] { readActiveAgent(); });
    }
    readActiveAgent();
}

void StatusPanelModel::readActiveAgent()
{
    const auto chat = m_chat.get();
    // With no chat open, the active agent is "".
    const QString active = chat && !m_chatId.isEmpty() ? chat->state().activeProviderId : QString();
    if (active == m_activeAgentId)
        return;
    m_activeAgentId = active;
    Q_EMIT activeAgentIdChanged();
    update();
}

void StatusPanelModel::update()
{
    const auto registry = m_registry.get();
    const auto statuses = m_statuses.get();
    // Until both the registry and the statuses exist, nothing is shown or changed.
    if (!registry || !statuses)
        return;
    const ProviderStatusesState &state = statuses->state();
    m_rows.update(statusRows(*registry, state, m_activeAgentId, m_clock->nowSecs()));
    if (state.isRefreshing != m_refreshing) {
        m_refreshing = state.isRefreshing;
        Q_EMIT refreshingChanged();
    }
    if (state.detectedAgents != m_detected) {
        m_detected = state.detectedAgents;
        Q_EMIT detectedAgentsChanged();
    }
}

void StatusPanelModel::refresh()
{
    const auto statuses = m_statuses.get();
    if (!statuses || statuses->isRefreshing())
        return;
    // Skipped while a check of all agents runs, so repeated presses start no second one.
    keepIn(m_scope, statuses->refresh(true));
}

QString StatusPanelModel::addAgentTooltip(const QString &executable) const
{
    return varnel::addAgentTooltip(executable);
}

} // namespace varnel
