/*
 * Fills a ModelChipList from two watched sources, the agent's fetched model list and the provider
 * registry, and tracks whether a lookup runs with nothing to show yet. start subscribes to both
 * and runs update once; each change to either runs update again, which resets the chip names and
 * reapplies the field text.
 */
#include "ui/chat/model_field_model.h"

#include "app/agent_settings_controller.h"
#include "app/runtime_providers.h"
#include "runtime/provider_registry.h"

namespace varnel {

ModelFieldModel::ModelFieldModel(QObject *parent)
    : AgentViewModel(parent)
    , m_chips(new ModelChipList(this))
{ }

ModelFieldModel::~ModelFieldModel() = default;

void ModelFieldModel::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    // Passed on each new text so the chips' selected role follows the field.
    m_chips->setFieldText(text);
    Q_EMIT textChanged();
}

void ModelFieldModel::setHint(const QString &hint)
{
    if (m_hint == hint)
        return;
    m_hint = hint;
    Q_EMIT hintChanged();
}

QString ModelFieldModel::shownHint() const
{
    return m_hint.isEmpty() ? QStringLiteral("The CLI's default") : m_hint;
}

void ModelFieldModel::start()
{
    // Both watches call update on change; the update below fills the chips before any change
    // arrives.
    m_models = scope()->watch(agentModelsProvider, agentId(), [this] { update(); });
    m_registry = scope()->watch(providerRegistryProvider, [this] { update(); });
    update();
}

void ModelFieldModel::update()
{
    const auto models = m_models.get();
    const auto registry = m_registry.get();
    // No registry or an unknown agent leaves no fallback suggestions, so names can be empty.
    const ProviderConfigPtr config = registry ? registry->byId(agentId()) : nullptr;
    const bool listed = models && models->hasValue();
    // Until the list is there (or when it failed), the agent's own suggestions.
    const QStringList names = listed ? *models->value() : config ? config->modelSuggestions : QStringList();
    m_chips->setNames(names);
    m_chips->setFieldText(m_text);
    // A running lookup counts only with no names: loading while the agent has its own suggestions
    // gives false.
    const bool lookingUp = models && models->isLoading() && names.isEmpty();
    if (lookingUp != m_lookingUp) {
        m_lookingUp = lookingUp;
        Q_EMIT lookingUpChanged();
    }
}

} // namespace varnel
