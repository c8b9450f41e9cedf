/*
 * Tracks whether one environment variable is set. Setting the scope or the name, and QML finishing
 * construction, each drop the old watch and start a new one once all three are ready. The known,
 * set and text reads all go through whichever watch is current.
 */
#include "ui/agents/env_var_status.h"

#include "app/service_providers.h"

namespace varnel {

EnvVarStatus::EnvVarStatus(QObject *parent)
    : QObject(parent)
{ }

void EnvVarStatus::setScope(AppScope *scope)
{
    if (m_scope == scope)
        return;
    m_scope = scope;
    Q_EMIT scopeChanged();
    watchWhenReady();
}

void EnvVarStatus::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
    watchWhenReady();
}

void EnvVarStatus::componentComplete()
{
    m_complete = true;
    watchWhenReady();
}

void EnvVarStatus::watchWhenReady()
{
    // The old watch is dropped first, so a watch for a previous name or scope cannot report into
    // this one. changed fires even when nothing new is watched, which hides the line.
    m_value.release();
    if (m_complete && m_scope && !m_name.isEmpty())
        m_value = m_scope->watch(envVarSetProvider, m_name, [this] { Q_EMIT changed(); });
    Q_EMIT changed();
}

bool EnvVarStatus::isKnown() const
{
    const auto value = m_value.get();
    return value && value->value().has_value();
}

bool EnvVarStatus::isSet() const
{
    const auto value = m_value.get();
    // A value that is not known yet reads as not set, so set is false whenever known is false.
    return value && value->value().value_or(false);
}

QString EnvVarStatus::text() const
{
    if (!isKnown())
        return {};
    return isSet() ? QStringLiteral("%1 is set").arg(m_name) : QStringLiteral("%1 is not set").arg(m_name);
}

} // namespace varnel
