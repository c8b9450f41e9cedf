/*
 * Keeps the user's agent settings, loading them once after construction and writing them back
 * after each change, and builds the provider registry from them. Every change is a function passed
 * to _save, which applies it to the state at once. If the stored value has not been read yet,
 * _save hands the change to m_unread.remember and reads the stored value first, and the state
 * becomes whatever m_unread.adopt returns. A load that finishes after a save has already read the
 * value changes nothing.
 */
#include "app/agent_settings_controller.h"

#include "app/data_providers.h"
#include "data/settings_keys.h"
#include "data/settings_repository.h"
#include "support/guard.h"
#include "support/next_turn.h"

namespace varnel {

namespace {

const QString agentsKey = QString::fromUtf16(settings_keys::agents);

} // namespace

const Provider<AgentSettingsController> agentSettingsProvider {"agentSettingsProvider", [](const Ref &ref) {
                                                                   return std::make_shared<AgentSettingsController>(
                                                                       ref, ref.read(settingsRepositoryProvider));
                                                               }};

const Provider<ProviderRegistry> providerRegistryProvider {
    "providerRegistryProvider", [](const Ref &ref) {
        const auto settings = ref.watch(agentSettingsProvider,
            [](const AgentSettingsController &controller) { return controller.state().settings.encode(); });
        QList<ProviderConfigPtr> configs;
        // Each resolved config is moved into a shared const config, so the registry cannot alter
        // it.
        for (auto &config : settings->state().settings.resolve(AgentSettingsController::builtIns()))
            configs << std::make_shared<const ProviderConfig>(std::move(config));
        return std::make_shared<ProviderRegistry>(configs);
    }};

AgentSettingsController::AgentSettingsController(Ref ref, std::shared_ptr<SettingsRepository> settings)
    : m_ref(std::move(ref))
    , m_settings(std::move(settings))
{
    // Loading waits until the current work has finished and is tracked by ref; the guard lets it
    // stop if the controller is gone.
    m_ref.track(afterCurrentWork(Guard(this), [this] { return _load(); }));
}

const QList<ProviderConfig> &AgentSettingsController::builtIns()
{
    // Built from the built-in registry on the first call only, so every later call returns the
    // same list.
    static const QList<ProviderConfig> configs = [] {
        QList<ProviderConfig> list;
        const ProviderRegistry registry = ProviderRegistry::builtIn();
        for (const auto &config : registry.configs())
            list << *config;
        return list;
    }();
    return configs;
}

QCoro::Task<> AgentSettingsController::_load()
{
    const Guard guard(this);
    std::optional<QString> stored;
    try {
        stored = co_await m_settings->getString(agentsKey);
    } catch (...) {
        // Loaded all the same, with what the state holds; the next save reads the setting
        // again before it writes.
        if (guard && !m_unread.storedRead())
            setState({state().settings, true});
        co_return;
    }
    // If a save read the stored value while this read was pending, that result stands and this
    // load changes nothing.
    if (!guard || m_unread.storedRead())
        co_return;
    setState({m_unread.adopt(AgentSettings::decode(stored)), true});
}

QCoro::Task<> AgentSettingsController::_save(Change change)
{
    const Guard guard(this);
    // The change reaches the state before any await, so readers see it before storage is touched.
    setState({change(state().settings), true});
    // A save before the first read must not write over the stored value unseen. It reads that
    // value first, and unless another call read it in the meantime, adopt's result replaces the
    // state.
    if (!m_unread.storedRead()) {
        m_unread.remember(change);
        const auto stored = co_await m_settings->getString(agentsKey);
        if (!guard)
            co_return;
        if (!m_unread.storedRead())
            setState({m_unread.adopt(AgentSettings::decode(stored)), true});
    }
    // Writes the whole encoded settings, not only the change.
    co_await m_settings->setString(agentsKey, state().settings.encode());
}

QCoro::Task<> AgentSettingsController::saveAgent(ProviderConfig config)
{
    // The change is kept as a function of the settings, so it can be applied to the state now and
    // remembered for the stored value.
    Change change = [config](const AgentSettings &settings) {
        return settings.withConfig(config, builtIns());
    };
    co_await _save(std::move(change));
}

QCoro::Task<> AgentSettingsController::removeAgent(QString agentId)
{
    Change change = [agentId](const AgentSettings &settings) {
        return settings.withoutCustom(agentId);
    };
    co_await _save(std::move(change));
}

QCoro::Task<> AgentSettingsController::resetAgent(QString agentId)
{
    Change change = [agentId](const AgentSettings &settings) {
        return settings.resetBuiltIn(agentId);
    };
    co_await _save(std::move(change));
}

QCoro::Task<> AgentSettingsController::reorder(QStringList agentIds)
{
    Change change = [agentIds](const AgentSettings &settings) {
        return settings.withOrder(agentIds, builtIns());
    };
    co_await _save(std::move(change));
}

} // namespace varnel
