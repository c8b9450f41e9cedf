#pragma once
// The user's changes to the agents, and nothing else: for a built-in agent only
// the settings that differ from its definition, for an agent the user added its
// whole configuration. Stored as JSON under the `agents` setting; resolve turns
// it and the built-ins into the agent list. A pure value: every operation
// returns a new one, sharing what it did not change.

#include "models/provider_config.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace varnel {

class AgentSettings
{
public:
    // The settings of a built-in agent the user may change, in the order
    // differences are kept.
    static const QStringList &overridableKeys();

    // No overrides and no custom agents: what every failed or empty read gives.
    AgentSettings();

    // Agent id -> object of overridden keys and their JSON values, for built-in
    // agents.
    [[nodiscard]] const nlohmann::ordered_json &overrides() const { return *m_overrides; }
    // The agents the user added, in the order they were added.
    [[nodiscard]] const QList<ProviderConfig> &custom() const { return *m_custom; }

    // {"version":1,"overrides":{...},"custom":[...]} without indentation.
    [[nodiscard]] QString encode() const;
    // Never fails: unreadable text gives the empty value; unreadable entries are
    // dropped.
    [[nodiscard]] static AgentSettings decode(const std::optional<QString> &text);

    // The built-ins with their overrides, then the custom agents whose id no
    // built-in has, sorted by priority (stable).
    [[nodiscard]] QList<ProviderConfig> resolve(const QList<ProviderConfig> &builtIns) const;
    // Stores an edited agent: a custom one whole (replacing the entry of its id),
    // a built-in as its difference from the definition over the overridable keys.
    [[nodiscard]] AgentSettings withConfig(const ProviderConfig &edited, const QList<ProviderConfig> &builtIns) const;
    [[nodiscard]] AgentSettings withoutCustom(const QString &id) const;
    // Drops a built-in's override but keeps a stored priority, so it keeps its
    // place.
    [[nodiscard]] AgentSettings resetBuiltIn(const QString &id) const;
    // Priorities 1, 2, 3 … by position in the list; an unknown id uses up its
    // position.
    [[nodiscard]] AgentSettings withOrder(const QStringList &ids, const QList<ProviderConfig> &builtIns) const;

    // An id made from the name ("My Agent!" -> "my-agent"), "agent" when nothing
    // is left, with
    // "-2", "-3" … appended while it is in use.
    [[nodiscard]] static QString newId(const QString &name, const QSet<QString> &inUse);

private:
    AgentSettings(
        std::shared_ptr<const nlohmann::ordered_json> overrides, std::shared_ptr<const QList<ProviderConfig>> custom);

    std::shared_ptr<const nlohmann::ordered_json> m_overrides;
    std::shared_ptr<const QList<ProviderConfig>> m_custom;
};

} // namespace varnel
