#pragma once
// One agent CLI, completely described: how to detect it, check its sign-in, start, resume and steer a
// run, read its output and recognise its limit and sign-in messages. Stored as JSON for custom agents.
//
// Configurations are compared by identity, never by value: hold them in ProviderConfigPtr and compare
// the pointers (an adapter is kept only while the configuration it was made from is the current one).

#include "models/output_format.h"
#include "models/permission_flags.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <stdexcept>

namespace varnel {

// A stored configuration whose JSON has a value of the wrong kind; the caller treats the agent as invalid.
class ConfigTypeError : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

struct ProviderConfig {
    QString id {};
    QString name {};
    QStringList detectCommand {};
    // Empty: sign-in is not checked.
    QStringList authCheckCommand {};
    // May hold {prompt} and {session}; without {prompt} the prompt goes to standard input.
    QStringList runCommand {};
    OutputFormat outputFormat = OutputFormat::plain;
    QStringList limitPatterns {};
    std::optional<QString> resetRegex {};
    // Lower first.
    int priority = 100;
    bool enabled = true;
    // Replaces the first word of the run and resume commands, and of commands starting like the run command.
    std::optional<QString> customExecutablePath {};
    PermissionFlags permissionFlags {};
    bool isBuiltIn = false;
    QStringList resumeCommand {};
    QStringList newSessionArgs {};
    QStringList authErrorPatterns {};
    // Holds {model}; empty: the model cannot be chosen.
    QStringList modelArgs {};
    std::optional<QString> defaultModel {};
    QStringList modelSuggestions {};
    QStringList modelListCommand {};
    QStringList fallbackModels {};
    // Regular expressions over the sign-in check's output that mean the agent runs on an API key.
    QStringList apiKeyAuthPatterns {};

    // The fields copyWith may change. A clear flag empties its field whatever replacement is given.
    struct Patch {
        std::optional<QString> name {};
        std::optional<QStringList> detectCommand {};
        std::optional<QStringList> runCommand {};
        std::optional<QStringList> limitPatterns {};
        std::optional<QString> resetRegex {};
        std::optional<int> priority {};
        std::optional<bool> enabled {};
        std::optional<QString> customExecutablePath {};
        std::optional<PermissionFlags> permissionFlags {};
        std::optional<bool> isBuiltIn {};
        std::optional<QStringList> modelArgs {};
        std::optional<QString> defaultModel {};
        std::optional<QStringList> fallbackModels {};
        bool clearResetRegex = false;
        bool clearCustomExecutablePath = false;
        bool clearDefaultModel = false;
    };

    [[nodiscard]] ProviderConfig copyWith(const Patch &patch) const;

    [[nodiscard]] bool canResume() const { return !resumeCommand.isEmpty(); }
    [[nodiscard]] bool canChooseModel() const { return !modelArgs.isEmpty(); }

    // Whether any non-blank sign-in error pattern occurs in the text, ignoring case.
    [[nodiscard]] bool matchesAuthError(const QString &text) const;

    // Every field under its own name, in declaration order; absent optional fields as null.
    [[nodiscard]] nlohmann::ordered_json toJson() const;

    // Reads a stored configuration strictly: any value of the wrong kind throws ConfigTypeError.
    [[nodiscard]] static ProviderConfig fromJson(const nlohmann::ordered_json &json);
};

using ProviderConfigPtr = std::shared_ptr<const ProviderConfig>;

// Agents in the order they are tried: lowest priority first, equal priorities in their given order.
void sortByPriority(QList<ProviderConfig> &configs);
void sortByPriority(QList<ProviderConfigPtr> &configs);

} // namespace varnel
