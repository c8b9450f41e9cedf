/*
 * Checks the model name typed into the chat-model dialog and builds the dialog's texts from the
 * agent's name and default model. The dialog model reads these from the provider registry at start
 * and again whenever the registry changes. accept() either announces the trimmed name through
 * chosen or keeps an error line until clearError.
 */
#include "ui/chat/chat_model_dialog_model.h"

#include "app/agent_settings_controller.h"
#include "runtime/command_line.h"
#include "runtime/provider_registry.h"

namespace varnel {

ModelChoice checkModelChoice(const QString &fieldText)
{
    const QString name = fieldText.trimmed();
    // An empty field passes because it stands for the agent's default, so only a non-empty name is
    // checked, after trimming; for example "  o3 " is checked as "o3".
    if (!name.isEmpty() && !isSafeModelName(name))
        return {.error = QStringLiteral("Use letters, digits and . _ - : / @ [ ] only (no spaces).")};
    return {.name = name};
}

QString chatModelDialogTitle(const QString &agentName)
{
    return QStringLiteral("%1 model in this chat").arg(agentName);
}

QString chatModelFieldHint(const std::optional<QString> &defaultModel)
{
    return defaultModel ? QStringLiteral("Default: %1").arg(*defaultModel) : QStringLiteral("The CLI's default");
}

QString chatModelHelpText(const std::optional<QString> &defaultModel)
{
    const QString fallback
        = defaultModel ? QStringLiteral("the default (%1)").arg(*defaultModel) : QStringLiteral("the CLI's default");
    return QStringLiteral("Pick one or type any model name. Leave it empty to use %1. Other chats are not changed.")
        .arg(fallback);
}

ChatModelDialogModel::ChatModelDialogModel(QObject *parent)
    : AgentViewModel(parent)
{ }

ChatModelDialogModel::~ChatModelDialogModel() = default;

void ChatModelDialogModel::setCurrentModel(const QString &model)
{
    if (m_currentModel == model)
        return;
    m_currentModel = model;
    Q_EMIT currentModelChanged();
}

bool ChatModelDialogModel::accept(const QString &fieldText)
{
    const ModelChoice choice = checkModelChoice(fieldText);
    if (!choice.name) {
        // Only a different error line announces a change, so pressing the button again with the
        // same bad name emits nothing.
        if (choice.error != m_error) {
            m_error = choice.error;
            Q_EMIT errorTextChanged();
        }
        return false;
    }
    Q_EMIT chosen(*choice.name);
    return true;
}

void ChatModelDialogModel::clearError()
{
    if (m_error.isEmpty())
        return;
    m_error.clear();
    Q_EMIT errorTextChanged();
}

void ChatModelDialogModel::start()
{
    m_registry = scope()->watch(providerRegistryProvider, [this] { readAgent(); });
    readAgent();
}

void ChatModelDialogModel::readAgent()
{
    const auto registry = m_registry.get();
    // Without the registry or a config for this id, the title falls back to the raw agent id and
    // the hints to the CLI's default.
    const ProviderConfigPtr config = registry ? registry->byId(agentId()) : nullptr;
    const QString name = config ? config->name : agentId();
    std::optional<QString> defaultModel = config ? config->defaultModel : std::nullopt;
    // Registry changes that leave this agent's name and default alone emit nothing.
    if (name == m_name && defaultModel == m_defaultModel)
        return;
    m_name = name;
    m_defaultModel = std::move(defaultModel);
    Q_EMIT agentChanged();
}

} // namespace varnel
