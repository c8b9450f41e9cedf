#pragma once
// The one ordered list of agents that routing, status checks, pickers and settings go through:
// sorted by ascending priority, agents of equal priority in the order they were given.

#include "models/provider_config.h"

#include <QList>
#include <QSet>
#include <QString>

namespace varnel {

class ProviderRegistry
{
public:
    explicit ProviderRegistry(QList<ProviderConfigPtr> configs = {});

    // The built-in agents: claude, codex, gemini.
    [[nodiscard]] static ProviderRegistry builtIn();

    [[nodiscard]] const QList<ProviderConfigPtr> &configs() const { return m_configs; }

    // The first agent in order with that id, or null.
    [[nodiscard]] ProviderConfigPtr byId(const QString &id) const;

    // The programs the agents are detected by (the first word of each detect command), disabled
    // agents included; a search of the path for other agent programs skips these.
    [[nodiscard]] QSet<QString> knownExecutables() const;

private:
    QList<ProviderConfigPtr> m_configs;
};

} // namespace varnel
