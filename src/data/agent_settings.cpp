/*
 * Keeps the user's agent changes as two shared, immutable parts: a JSON object of per-agent
 * overrides for built-ins, and a list of user-added configurations. decode reads stored text
 * leniently. resolve merges both parts with the built-in definitions into the agent list. The
 * with, without and reset methods each copy only the part they change and share the other with the
 * original. withOrder is built on resolve and withConfig, so a reorder is stored the same way as
 * any other edit.
 */
#include "data/agent_settings.h"

#include "support/bounded_json.h"

#include <QRegularExpression>

#include <algorithm>

namespace varnel {

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {
std::string key(const QString &text)
{
    return text.toStdString();
}

// A configuration read from JSON; none when it cannot be read or cannot run.
std::optional<ProviderConfig> tryFromJson(const Json &json)
{
    // Any exception from fromJson is swallowed. A configuration with an empty runCommand counts as
    // unable to run and is rejected as well.
    try {
        ProviderConfig config = ProviderConfig::fromJson(json);
        if (config.runCommand.isEmpty())
            return std::nullopt;
        return config;
    } catch (...) {
        return std::nullopt;
    }
}

// A linear search by id. The pointer points into builtIns and is valid only while that list lives
// unchanged.
const ProviderConfig *builtIn(const QList<ProviderConfig> &builtIns, const QString &id)
{
    auto it = std::find_if(builtIns.begin(), builtIns.end(), [&](const ProviderConfig &c) { return c.id == id; });
    return it == builtIns.end() ? nullptr : &*it;
}

// Entries stored or resolved as custom are always marked not built-in, whatever flag they carried.
ProviderConfig asCustom(ProviderConfig config)
{
    config.isBuiltIn = false;
    return config;
}

// One shared empty object for every default value, made once. Being const, it is never changed
// through any holder.
std::shared_ptr<const Json> emptyOverrides()
{
    static const auto empty = std::make_shared<const Json>(Json::object());
    return empty;
}

std::shared_ptr<const QList<ProviderConfig>> emptyCustom()
{
    static const auto empty = std::make_shared<const QList<ProviderConfig>>();
    return empty;
}
} // namespace

const QStringList &AgentSettings::overridableKeys()
{
    // Only these names survive decode and are compared in withConfig; any other key in a stored
    // override is dropped.
    static const QStringList keys {u"enabled"_s, u"priority"_s, u"customExecutablePath"_s, u"limitPatterns"_s,
        u"resetRegex"_s, u"permissionFlags"_s, u"authErrorPatterns"_s, u"defaultModel"_s, u"fallbackModels"_s};
    return keys;
}

AgentSettings::AgentSettings()
    : AgentSettings(emptyOverrides(), emptyCustom())
{ }

AgentSettings::AgentSettings(std::shared_ptr<const Json> overrides, std::shared_ptr<const QList<ProviderConfig>> custom)
    : m_overrides(std::move(overrides))
    , m_custom(std::move(custom))
{ }

QString AgentSettings::encode() const
{
    Json custom = Json::array();
    for (const ProviderConfig &config : *m_custom)
        custom.push_back(config.toJson());
    Json stored = Json::object();
    // The version is written, but decode does not read it.
    stored["version"] = 1;
    stored["overrides"] = *m_overrides;
    stored["custom"] = std::move(custom);
    return QString::fromStdString(stored.dump());
}

AgentSettings AgentSettings::decode(const std::optional<QString> &text)
{
    // A missing or empty setting gives the default value without parsing.
    if (!text || text->isEmpty())
        return {};
    try {
        const Json parsed = parseBoundedJson(text->toStdString());
        if (parsed.is_discarded() || !parsed.is_object())
            return {};
        auto overrides = std::make_shared<Json>(Json::object());
        // Only object entries under overrides are kept, each filtered to the overridable keys. An
        // entry left with no keys is still stored as an empty object.
        if (const auto it = parsed.find("overrides"); it != parsed.end() && it->is_object()) {
            for (const auto &[agentId, entry] : it->items()) {
                if (!entry.is_object())
                    continue;
                Json kept = Json::object();
                for (const auto &[name, value] : entry.items()) {
                    if (overridableKeys().contains(QString::fromStdString(name)))
                        kept[name] = value;
                }
                (*overrides)[agentId] = std::move(kept);
            }
        }
        auto custom = std::make_shared<QList<ProviderConfig>>();
        // A custom element that is not an object, fails fromJson or has no run command is skipped;
        // the rest keep their order.
        if (const auto it = parsed.find("custom"); it != parsed.end() && it->is_array()) {
            for (const Json &element : *it) {
                if (!element.is_object())
                    continue;
                if (std::optional<ProviderConfig> config = tryFromJson(element))
                    custom->append(std::move(*config));
            }
        }
        return AgentSettings(std::move(overrides), std::move(custom));
    } catch (...) {
        return {};
    }
}

QList<ProviderConfig> AgentSettings::resolve(const QList<ProviderConfig> &builtIns) const
{
    QList<ProviderConfig> resolved;
    for (const ProviderConfig &definition : builtIns) {
        // A built-in with no override is taken as it is, without a JSON round trip.
        const auto entry = m_overrides->find(key(definition.id));
        if (entry == m_overrides->end()) {
            resolved << definition;
            continue;
        }
        // Override values replace the definition's only at the top level. For example,
        // {"priority":3} over a definition with priority 1 yields that definition with priority 3.
        Json merged = definition.toJson();
        for (const auto &[name, value] : entry->items())
            merged[name] = value;
        // An override that makes the configuration unreadable is ignored whole.
        resolved << tryFromJson(merged).value_or(definition);
    }
    for (const ProviderConfig &config : *m_custom) {
        // A custom agent whose id a built-in now has is left out of the list but stays stored.
        if (!builtIn(builtIns, config.id))
            resolved << asCustom(config);
    }
    sortByPriority(resolved);
    return resolved;
}

AgentSettings AgentSettings::withConfig(const ProviderConfig &edited, const QList<ProviderConfig> &builtIns) const
{
    const ProviderConfig *definition = builtIn(builtIns, edited.id);
    // An id that no built-in has is custom: the whole configuration replaces the stored one with
    // the same id, or is appended at the end.
    if (!definition) {
        auto custom = std::make_shared<QList<ProviderConfig>>(*m_custom);
        auto it
            = std::find_if(custom->begin(), custom->end(), [&](const ProviderConfig &c) { return c.id == edited.id; });
        if (it != custom->end())
            *it = asCustom(edited);
        else
            custom->append(asCustom(edited));
        return AgentSettings(m_overrides, std::move(custom));
    }
    // Both sides go through toJson and are compared key by key on their dumped text. A key missing
    // on one side counts as null, and a key the edited configuration lacks is stored as null.
    const Json pristine = definition->toJson();
    const Json changed = edited.toJson();
    Json difference = Json::object();
    for (const QString &name : overridableKeys()) {
        const std::string k = key(name);
        const Json before = pristine.contains(k) ? pristine[k] : Json();
        const Json after = changed.contains(k) ? changed[k] : Json();
        if (before.dump() != after.dump())
            difference[k] = after;
    }
    auto overrides = std::make_shared<Json>(*m_overrides);
    // An edit back to the definition removes the override entry instead of storing an empty
    // object.
    if (difference.empty())
        overrides->erase(key(edited.id));
    else
        (*overrides)[key(edited.id)] = std::move(difference);
    return AgentSettings(std::move(overrides), m_custom);
}

AgentSettings AgentSettings::withoutCustom(const QString &id) const
{
    auto custom = std::make_shared<QList<ProviderConfig>>(*m_custom);
    custom->removeIf([&](const ProviderConfig &c) { return c.id == id; });
    return AgentSettings(m_overrides, std::move(custom));
}

AgentSettings AgentSettings::resetBuiltIn(const QString &id) const
{
    // With no override there is nothing to reset, and the same value is returned, sharing both
    // parts.
    const auto entry = m_overrides->find(key(id));
    if (entry == m_overrides->end())
        return *this;
    auto overrides = std::make_shared<Json>(*m_overrides);
    // Keeping the priority keeps the agent's place in resolve's ordering; every other overridden
    // key is dropped.
    if (entry->contains("priority"))
        (*overrides)[key(id)] = Json {{"priority", entry->at("priority")}};
    else
        overrides->erase(key(id));
    return AgentSettings(std::move(overrides), m_custom);
}

AgentSettings AgentSettings::withOrder(const QStringList &ids, const QList<ProviderConfig> &builtIns) const
{
    // Ids are looked up in the list as resolved before any change, so an unknown id, or a custom
    // id hidden by a built-in, is skipped.
    const QList<ProviderConfig> resolved = resolve(builtIns);
    AgentSettings result = *this;
    int position = 0;
    for (const QString &id : ids) {
        ++position; // an id that is not found still uses up its number
        auto it = std::find_if(resolved.begin(), resolved.end(), [&](const ProviderConfig &c) { return c.id == id; });
        if (it == resolved.end())
            continue;
        ProviderConfig moved = *it;
        moved.priority = position;
        // Each move goes through withConfig, so a built-in gets priority added to its difference,
        // and a priority equal to its definition's drops out. For example, ids {"b","x","a"} with
        // x unknown give b priority 1 and a priority 3.
        result = result.withConfig(moved, builtIns);
    }
    return result;
}

QString AgentSettings::newId(const QString &name, const QSet<QString> &inUse)
{
    // After lowercasing, every run of characters outside a-z and 0-9 becomes one dash, so accented
    // letters turn into dashes too. For example, "My Agent!" becomes "my-agent-" and then
    // "my-agent".
    static const QRegularExpression outside(u"[^a-z0-9]+"_s);
    static const QRegularExpression edgeDashes(u"^-+|-+$"_s);
    QString base = name.toLower();
    base.replace(outside, u"-"_s);
    base.replace(edgeDashes, QString());
    // An empty name, or one with no ASCII letters or digits, gives "agent".
    if (base.isEmpty())
        base = u"agent"_s;
    if (!inUse.contains(base))
        return base;
    // Suffixes start at 2 and count up until one is not in inUse.
    for (int suffix = 2;; ++suffix) {
        const QString candidate = base + u'-' + QString::number(suffix);
        if (!inUse.contains(candidate))
            return candidate;
    }
}

} // namespace varnel
