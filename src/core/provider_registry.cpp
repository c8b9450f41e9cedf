/*
 * Holds provider configs in priority order, looks them up by id and collects the executables that
 * detection looks for.
 */
#include "core/provider_registry.h"

#include "core/builtin_providers.h"

#include <algorithm>

namespace varnel {

ProviderRegistry::ProviderRegistry(QList<ProviderConfigPtr> configs)
    : m_configs(std::move(configs))
{
    // Dropping nulls lets every loop dereference freely. The stable sort keeps the given order
    // among equal priorities, so byId returns the first config with a duplicate id.
    m_configs.removeAll(nullptr);
    std::stable_sort(m_configs.begin(), m_configs.end(),
        [](const ProviderConfigPtr &a, const ProviderConfigPtr &b) { return a->priority < b->priority; });
}

ProviderRegistry ProviderRegistry::builtIn()
{
    return ProviderRegistry(builtInProviders());
}

ProviderConfigPtr ProviderRegistry::byId(const QString &id) const
{
    for (const ProviderConfigPtr &config : m_configs) {
        if (config->id == id)
            return config;
    }
    return nullptr;
}

QSet<QString> ProviderRegistry::knownExecutables() const
{
    QSet<QString> names;
    for (const ProviderConfigPtr &config : m_configs) {
        // The first word of a detectCommand is its executable. A config with an empty one adds
        // nothing.
        if (!config->detectCommand.isEmpty())
            names.insert(config->detectCommand.first());
    }
    return names;
}

} // namespace varnel
