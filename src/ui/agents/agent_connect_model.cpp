/*
 * Fills the dialog's properties from agentConnectTexts when the model starts and again on every
 * change of the provider registry. done() clears the environment-variable checks and hands a
 * status refresh to the scope to keep.
 */
#include "ui/agents/agent_connect_model.h"

#include "app/agent_settings_controller.h"
#include "app/provider_statuses_controller.h"
#include "app/service_providers.h"
#include "runtime/provider_registry.h"

namespace varnel {

AgentConnectModel::AgentConnectModel(QObject *parent)
    : AgentViewModel(parent)
{ }

AgentConnectModel::~AgentConnectModel() = default;

void AgentConnectModel::start()
{
    m_registry = scope()->watch(providerRegistryProvider, [this] { readAgent(); });
    readAgent();
}

void AgentConnectModel::readAgent()
{
    const auto registry = m_registry.get();
    // With no registry, or an id it does not know, the id itself serves as the name.
    const auto config = registry ? registry->byId(agentId()) : nullptr;
    m_name = config ? config->name : agentId();
    m_texts = agentConnectTexts(agentId(), m_name, platform::nativePathStyle());
    Q_EMIT agentChanged();
}

void AgentConnectModel::done()
{
    // Without a scope there is nothing to invalidate or keep, so "Done" does nothing.
    if (!scope())
        return;
    scope()->invalidateAll(envVarSetProvider);
    // Given to the scope's keep instead of being awaited, so done() returns at once while the
    // refresh runs on.
    scope()->keep(scope()->read(providerStatusesProvider)->refresh(true));
}

} // namespace varnel
