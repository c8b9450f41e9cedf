/*
 * Backs a model field with chips. It watches the agent's fetched model list and the registry, and
 * gives the chip list either the fetched names or the agent's configured suggestions. The field's
 * text is passed to the chips on each edit and after every update. lookingUp is true only while
 * the list loads and there are no names to show.
 */
#include "ui/views/model_field_model.h"

#include "core/provider_registry.h"
#include "ui/state/agent_settings_controller.h"
#include "ui/state/runtime_providers.h"

namespace varnel {

ModelFieldModel::ModelFieldModel(QObject *parent)
    : QObject(parent)
    , m_chips(new ModelChipList(this))
{ }

ModelFieldModel::~ModelFieldModel() = default;

void ModelFieldModel::setScope(AppScope *scope)
{
    if (m_scope == scope)
        return;
    m_scope = scope;
    Q_EMIT scopeChanged();
    start();
}

void ModelFieldModel::setAgentId(const QString &agentId)
{
    if (m_agentId == agentId)
        return;
    m_agentId = agentId;
    Q_EMIT agentIdChanged();
    start();
}

void ModelFieldModel::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    // The chips learn of every edit of the text, not only of updates.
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
    // An empty hint shows the CLI's default instead.
    return m_hint.isEmpty() ? QStringLiteral("The CLI's default") : m_hint;
}

void ModelFieldModel::classBegin()
{
    m_complete = false;
}

void ModelFieldModel::componentComplete()
{
    m_complete = true;
    start();
}

void ModelFieldModel::start()
{
    if (!m_complete || !m_scope || m_agentId.isEmpty())
        return;
    // Each start replaces both watches, so a changed agent id follows the new agent's list.
    m_models = m_scope->watch(agentModelsProvider, m_agentId, [this] { update(); });
    m_registry = m_scope->watch(providerRegistryProvider, [this] { update(); });
    update();
}

void ModelFieldModel::update()
{
    const auto models = m_models.get();
    const auto registry = m_registry.get();
    const ProviderConfigPtr config = registry ? registry->byId(m_agentId) : nullptr;
    // A list still loading or one that failed counts as not listed.
    const bool listed = models && models->hasValue();
    // Until the list is there (or when it failed), the agent's own suggestions.
    const QStringList names = listed ? *models->value() : config ? config->modelSuggestions : QStringList();
    m_chips->setNames(names);
    m_chips->setFieldText(m_text);
    // Suggestions already shown during loading keep lookingUp false, so the wait appears only in
    // an empty field.
    const bool lookingUp = models && models->isLoading() && names.isEmpty();
    if (lookingUp != m_lookingUp) {
        m_lookingUp = lookingUp;
        Q_EMIT lookingUpChanged();
    }
}

} // namespace varnel
