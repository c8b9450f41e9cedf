/*
 * Builds the text under the composer and the queued-message line: an override shown as a warning,
 * else who is replying, else the usage hint, all in the faint tone except the override.
 */
#include "ui/chat/composer_status.h"

#include "support/text_locale.h"

#include <QDateTime>

namespace varnel {

ComposerStatusLine composerStatusLine(
    const std::optional<QString> &statusOverride, bool streaming, const QString &agentName)
{
    // The override wins even while streaming.
    if (statusOverride)
        return {*statusOverride, ComposerStatusTone::warning};
    if (streaming)
        return {QStringLiteral("%1 is replying").arg(agentName), ComposerStatusTone::faint};
    return {QStringLiteral("Type / for commands \u00b7 Shift+Enter for a new line"), ComposerStatusTone::faint};
}

QString formatQueuedTime(qint64 time, qint64 now)
{
    const QDateTime at = QDateTime::fromSecsSinceEpoch(time);
    // Both times are turned into local dates: a reset later today shows as "HH:mm", one on another
    // day as "ddd HH:mm", formatted by textLocale.
    if (at.date() == QDateTime::fromSecsSinceEpoch(now).date())
        return textLocale().toString(at, QStringLiteral("HH:mm"));
    return textLocale().toString(at, QStringLiteral("ddd HH:mm"));
}

QString queuedStatusLine(const QString &agentName, qint64 waitingUntil, qint64 now)
{
    // With agentName "Claude" and a reset at 14:30 today, this gives "Queued. Sends when Claude
    // resets (14:30)."
    return QStringLiteral("Queued. Sends when %1 resets (%2).").arg(agentName, formatQueuedTime(waitingUntil, now));
}

} // namespace varnel
