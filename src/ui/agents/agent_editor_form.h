#pragma once
// The agent editor's form as text: what its fields hold when it opens, and the one configuration
// they make on "Save" or "Test", or the first message that stops them.

#include "models/permission_mode.h"
#include "models/provider_config.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace varnel {

// The modes the form has a field of extra arguments for, in the order shown.
inline constexpr std::array<PermissionMode, 4> editorPermissionModes {
    PermissionMode::ask, PermissionMode::autoEdit, PermissionMode::fullAuto, PermissionMode::plan};

struct AgentEditorFields {
    QString name {};
    QString run {};
    QString version {};
    QString path {};
    QString patterns {};
    QString resetRegex {};
    QString model {};
    QString modelArgs {};
    QString fallbackModels {};
    // In the order of editorPermissionModes.
    std::array<QString, 4> flags {};
    bool enabled = true;
};

// The fields of a new agent (none), of one found on this computer (its bare program name), or
// of an existing configuration.
[[nodiscard]] AgentEditorFields agentEditorFields(
    const ProviderConfig *config, const QString &detectedExecutable = QString());

// The configuration, or the message of the first check that failed.
struct AgentBuild {
    std::optional<ProviderConfig> config {};
    QString error {};
};

// Turns the fields into a configuration: the edited one changed, or for a new agent (original
// null) a fresh custom one with an id and a priority after every agent of the registry.
[[nodiscard]] AgentBuild buildAgentConfig(
    const AgentEditorFields &fields, const ProviderConfig *original, const QList<ProviderConfig> &registry);

// The fallback-models text as names: split at every run of commas and white space, in order.
[[nodiscard]] QStringList splitModelNames(const QString &text);

// The help under "Run command"; for a program found on this computer it says where to look.
[[nodiscard]] QString runCommandHelp(const QString &detectedExecutable);

} // namespace varnel
