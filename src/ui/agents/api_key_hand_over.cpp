/*
 * Hands a key typed into the connection dialog to the agent's CLI through the scope's key saver,
 * and exposes the progress and outcome to QML. save() trims and checks the key, switches to saving
 * and starts _save() on the scope. _save() awaits the saver, records the error or success message
 * and emits attemptEnded. On success it also asks the provider statuses to refresh.
 */
#include "ui/agents/api_key_hand_over.h"

#include "app/agent_settings_controller.h"
#include "app/provider_statuses_controller.h"
#include "app/service_providers.h"
#include "runtime/provider_registry.h"
#include "support/error_text.h"
#include "support/guard.h"
#include "support/product.h"

namespace varnel {

ApiKeyHandOver::ApiKeyHandOver(QObject *parent)
    : AgentViewModel(parent)
{ }

ApiKeyHandOver::~ApiKeyHandOver() = default;

QString ApiKeyHandOver::agentName() const
{
    // Without a scope the registry cannot be read, so the id stands in as the name.
    if (!scope())
        return agentId();
    const auto config = scope()->read(providerRegistryProvider)->byId(agentId());
    return config ? config->name : agentId();
}

QString ApiKeyHandOver::saveLabel() const
{
    // Index 0 is the idle label and index 1 the busy one, matching the order saveLabels() returns.
    return saveLabels().value(m_saving ? 1 : 0);
}

QStringList ApiKeyHandOver::saveLabels() const
{
    return {QStringLiteral("Save in %1").arg(agentName()), QStringLiteral("Saving\u2026")};
}

bool ApiKeyHandOver::save(const QString &key)
{
    const QString trimmed = key.trimmed();
    // A second Enter while the CLI still runs would hand the key over twice at once.
    if (trimmed.isEmpty() || m_saving || !scope())
        return false;
    // The state is reset and announced before the run starts, so QML shows the busy label and no
    // stale message from the last attempt.
    m_saving = true;
    m_message.clear();
    m_succeeded = false;
    Q_EMIT changed();
    // The CLI keeps the key: the run waits for it rather than leaving it half done.
    scope()->keep(_save(trimmed));
    return true;
}

QCoro::Task<> ApiKeyHandOver::_save(QString key)
{
    // The guard tells whether this object was destroyed during the await; after that, no member
    // may be touched.
    const Guard guard(this);
    AppScope *scope = this->scope();
    const auto config = scope->read(providerRegistryProvider)->byId(agentId());
    const QString name = config ? config->name : agentId();
    std::optional<QString> error;
    // A missing config goes down the same path as a failed run, so attemptEnded still fires and
    // the field is emptied.
    if (!config) {
        error = QStringLiteral("Could not run %1: the agent is not configured.").arg(name);
    } else {
        const auto saver = scope->read(apiKeySaverProvider);
        try {
            // The saver yields an error text, or none on success; a throw becomes a message naming
            // the first entry of runCommand.
            error = co_await (*saver)(*config, key);
        } catch (...) {
            error = QStringLiteral("Could not run %1: %2")
                        .arg(config->runCommand.value(0), errorText(std::current_exception()));
        }
    }
    if (!guard)
        co_return;
    m_saving = false;
    m_succeeded = !error;
    m_message = error ? *error : QStringLiteral("Saved in %1. %2 did not keep a copy.").arg(name, productName());
    Q_EMIT changed();
    Q_EMIT attemptEnded();
    // The scope is read again after the await, since it may have changed or gone meanwhile.
    if (!error && this->scope())
        this->scope()->keep(this->scope()->read(providerStatusesProvider)->refresh(true));
}

} // namespace varnel
