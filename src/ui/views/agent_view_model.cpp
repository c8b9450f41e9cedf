/*
 * Calls start once the component is complete, a scope is set and the agent id is non-empty, and
 * again after each change of scope or id while those hold.
 */
#include "ui/views/agent_view_model.h"

namespace varnel {

void AgentViewModel::setScope(AppScope *scope)
{
    if (m_scope == scope)
        return;
    m_scope = scope;
    Q_EMIT scopeChanged();
    startWhenReady();
}

void AgentViewModel::setAgentId(const QString &agentId)
{
    if (m_agentId == agentId)
        return;
    m_agentId = agentId;
    Q_EMIT agentIdChanged();
    startWhenReady();
}

void AgentViewModel::classBegin()
{
    m_complete = false;
}

void AgentViewModel::componentComplete()
{
    m_complete = true;
    startWhenReady();
}

void AgentViewModel::startWhenReady()
{
    if (m_complete && m_scope && !m_agentId.isEmpty())
        start();
}

} // namespace varnel
