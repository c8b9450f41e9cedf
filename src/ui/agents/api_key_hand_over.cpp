#include "ui/agents/api_key_hand_over.h"

#include "app/agent_settings_controller.h"
#include "app/provider_statuses_controller.h"
#include "app/service_providers.h"
#include "runtime/provider_registry.h"
#include "support/error_text.h"
#include "support/spawn.h"

#include <QPointer>

namespace varnel {

ApiKeyHandOver::ApiKeyHandOver(QObject *parent)
    : AgentViewModel(parent)
{ }

ApiKeyHandOver::~ApiKeyHandOver() = default;

QString ApiKeyHandOver::agentName() const
{
    if (!scope())
        return agentId();
    const auto config = scope()->read(providerRegistryProvider)->byId(agentId());
    return config ? config->name : agentId();
}

QString ApiKeyHandOver::saveLabel() const
{
    return m_saving ? QStringLiteral("Saving\u2026") : QStringLiteral("Save in %1").arg(agentName());
}

bool ApiKeyHandOver::save(const QString &key)
{
    const QString trimmed = key.trimmed();
    // A second Enter while the CLI still runs would hand the key over twice at once.
    if (trimmed.isEmpty() || m_saving || !scope())
        return false;
    m_saving = true;
    m_message.clear();
    m_succeeded = false;
    Q_EMIT changed();
    spawn(_save(trimmed));
    return true;
}

QCoro::Task<> ApiKeyHandOver::_save(QString key)
{
    QPointer<ApiKeyHandOver> self(this);
    AppScope *scope = this->scope();
    const auto config = scope->read(providerRegistryProvider)->byId(agentId());
    const QString name = config ? config->name : agentId();
    std::optional<QString> error;
    if (!config) {
        error = QStringLiteral("Could not run %1: the agent is not configured.").arg(name);
    } else {
        const auto saver = scope->read(apiKeySaverProvider);
        try {
            error = co_await (*saver)(*config, key);
        } catch (...) {
            error = QStringLiteral("Could not run %1: %2")
                        .arg(config->runCommand.value(0), errorText(std::current_exception()));
        }
    }
    if (!self)
        co_return;
    self->m_saving = false;
    self->m_succeeded = !error;
    self->m_message = error ? *error : QStringLiteral("Saved in %1. Nobra did not keep a copy.").arg(name);
    Q_EMIT self->changed();
    Q_EMIT self->attemptEnded();
    if (!error)
        spawn(self->scope()->read(providerStatusesProvider)->refresh(true));
}

} // namespace varnel
