#pragma once
// The user's agent changes, stored under `agents`, and the registry made from them. Every
// operation replaces the state and then stores the new settings.

#include "app/agent_settings_state.h"
#include "app/scope/app_scope.h"
#include "app/scope/state_notifier.h"
#include "app/scope/unread_changes.h"
#include "runtime/provider_registry.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace varnel {

class SettingsRepository;

class AgentSettingsController : public StateHolder<AgentSettingsState>
{
    Q_OBJECT
    Q_PROPERTY(bool loaded READ isLoaded NOTIFY stateChanged)
public:
    // Starts empty and not loaded, and schedules the load of the stored settings.
    AgentSettingsController(Ref ref, std::shared_ptr<SettingsRepository> settings);

    // The built-in agents' configurations, made once.
    [[nodiscard]] static const QList<ProviderConfig> &builtIns();

    QCoro::Task<> saveAgent(ProviderConfig config);
    QCoro::Task<> removeAgent(QString agentId);
    QCoro::Task<> resetAgent(QString agentId);
    QCoro::Task<> reorder(QStringList agentIds);

    [[nodiscard]] bool isLoaded() const { return state().loaded; }
    // False once the build that made it is disposed or rebuilt: its coroutines stop at their next wait.
    [[nodiscard]] bool alive() const { return m_ref.alive(); }

private:
    using Change = UnreadChanges<AgentSettings>::Change;

    QCoro::Task<> _load();
    // Applies the change, then stores the settings; reads the stored ones first while they
    // have not been read, so the user's agents are never overwritten by the empty fallback.
    QCoro::Task<> _save(Change change);

    Ref m_ref;
    std::shared_ptr<SettingsRepository> m_settings;
    UnreadChanges<AgentSettings> m_unread;
};

extern const Provider<AgentSettingsController> agentSettingsProvider;
// The registry of the built-in agents with the user's changes; made again whenever the stored
// settings change, not when only `loaded` does.
extern const Provider<ProviderRegistry> providerRegistryProvider;

} // namespace varnel
