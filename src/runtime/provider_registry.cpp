/*
 * Keeps the provider configurations in priority order, and answers lookups by id and the set of
 * detect programs.
 */
#include "runtime/provider_registry.h"

#include "runtime/builtin_providers.h"

namespace varnel {

ProviderRegistry::ProviderRegistry(QList<ProviderConfigPtr> configs)
    : m_configs(std::move(configs))
{
    // Nulls are removed before sorting, so later loops can dereference every config.
    m_configs.removeAll(nullptr);
    sortByPriority(m_configs);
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
        // An empty detect command adds no name, and repeated first words collapse into one entry
        // in the set.
        if (!config->detectCommand.isEmpty())
            names.insert(config->detectCommand.first());
    }
    return names;
}

} // namespace varnel
