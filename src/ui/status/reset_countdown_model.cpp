/*
 * Gives QML one countdown text, computed on each read from the view clock and resetAt. The timer
 * and the setters therefore only emit textChanged. Without a scope there is no clock, and the text
 * is empty.
 */
#include "ui/status/reset_countdown_model.h"

#include "ui/shell/view_clock.h"
#include "ui/status/provider_state_text.h"

namespace varnel {

ResetCountdownModel::ResetCountdownModel(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(tickMs);
    connect(&m_timer, &QTimer::timeout, this, &ResetCountdownModel::textChanged);
    m_timer.start();
}

void ResetCountdownModel::setScope(AppScope *scope)
{
    if (m_scope == scope)
        return;
    m_scope = scope;
    m_clock = scope ? scope->read(viewClockProvider) : nullptr;
    Q_EMIT scopeChanged();
    Q_EMIT textChanged();
}

void ResetCountdownModel::setResetAt(double resetAt)
{
    // Truncated to whole seconds; a change only in the fraction emits nothing.
    const auto value = qint64(resetAt);
    if (value == m_resetAt)
        return;
    m_resetAt = value;
    Q_EMIT resetAtChanged();
    Q_EMIT textChanged();
}

QString ResetCountdownModel::text() const
{
    if (!m_clock)
        return {};
    // resetAt is in seconds and the clock in milliseconds, so resetAt is scaled by 1000 before
    // subtracting.
    return formatResetIn(std::chrono::milliseconds(m_resetAt * 1000 - m_clock->nowMs()));
}

} // namespace varnel
