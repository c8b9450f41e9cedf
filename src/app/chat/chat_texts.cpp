/*
 * Builds the user-facing texts of a chat: agent labels, reset times, why an agent cannot answer,
 * budget notices, and the request with its standing instructions. Each function is a pure string
 * builder over its arguments and the provider config and status. The one with any logic is
 * withInstructions, which decides from the resumed flag and the last block delivered whether the
 * instructions block is sent in front, left out, or replaced by a removal notice.
 */
#include "app/chat/chat_texts.h"

#include "support/product.h"

#include <QDateTime>
#include <QLocale>

namespace varnel {

QString agentLabel(const ProviderConfig &config, const std::optional<QString> &model)
{
    return model ? QStringLiteral("%1 (%2)").arg(config.name, *model) : config.name;
}

QString formatReset(qint64 time, qint64 now)
{
    // Both times are read in local time, so "the same day" means the local calendar date of now.
    const QDateTime reset = QDateTime::fromSecsSinceEpoch(time);
    const QDateTime today = QDateTime::fromSecsSinceEpoch(now);
    // The plain English names: the British locale data abbreviates September as "Sept".
    const QLocale english = QLocale::c();
    // Example: a reset at 14:05 on today's date reads "14:05"; one on another date reads like "Tue
    // 3 Sep, 14:05".
    if (reset.date() == today.date())
        return english.toString(reset, QStringLiteral("HH:mm"));
    return english.toString(reset, QStringLiteral("ddd d MMM, HH:mm"));
}

QString describeUnavailable(const ProviderConfig &config, const std::optional<ProviderStatus> &status, qint64 now)
{
    // A disabled config wins over any status, even one that says connected.
    if (!config.enabled)
        return QStringLiteral("disabled");
    if (!status)
        return QStringLiteral("unavailable");
    switch (status->state) {
    case ProviderState::notInstalled:
        return QStringLiteral("not installed");
    case ProviderState::loginRequired:
        return QStringLiteral("not logged in");
    case ProviderState::limitReached:
        return status->resetAt
            ? QStringLiteral("at its usage limit (resets %1)").arg(formatReset(*status->resetAt, now))
            : QStringLiteral("at its usage limit");
    case ProviderState::overBudget:
        return status->resetAt
            ? QStringLiteral("over its %1 budget (until %2)").arg(productName(), formatReset(*status->resetAt, now))
            : QStringLiteral("over its %1 budget").arg(productName());
    case ProviderState::disabled:
        return QStringLiteral("disabled");
    // An agent that is checking or connected has no reason to give, so these fall through to the
    // generic text below.
    case ProviderState::checking:
    case ProviderState::connected:
        break;
    }
    return QStringLiteral("unavailable");
}

QString budgetReachedNotice(const QString &agentName, const QString &budget)
{
    // Both %2 markers take the product name; arg() fills every marker of the same number.
    return QStringLiteral("%1 reached its %2 budget (%3). New messages go to the next agent. This counts only what "
                          "ran in %2; your provider's dashboard shows your full bill.")
        .arg(agentName, productName(), budget);
}

QString budgetNearNotice(const QString &agentName, int percent, const QString &budget)
{
    // The % after %2 is literal text, because no digit follows it.
    return QStringLiteral("%1 has used %2% of its %3 budget (%4).")
        .arg(agentName, QString::number(percent), productName(), budget);
}

QString modelNotChoosable(const QString &agentName)
{
    return QStringLiteral("%1's model can't be chosen from %2.").arg(agentName, productName());
}

const QString instructionsNeverTold = QStringLiteral("\u0000unknown");

QString withInstructions(const QString &request, const std::optional<QString> &block,
    const std::optional<QString> &lastDelivered, bool resumed)
{
    const QString separator = QStringLiteral("\n\n");
    // A new session has seen nothing yet, so any block goes in front, joined by a blank line:
    // block "B" and request "hi" give "B\n\nhi".
    if (!resumed)
        return block ? *block + separator + request : request;
    // This compares the optionals: both absent, or the same text, means the resumed session
    // already has these instructions.
    if (block == lastDelivered)
        return request;
    if (!block) {
        // The agent was never told any instructions, so a removal has nothing to take back.
        if (lastDelivered && *lastDelivered == instructionsNeverTold)
            return request;
        return QStringLiteral("<nobra-instructions>The earlier standing instructions were removed and no longer "
                              "apply.</nobra-instructions>")
            + separator + request;
    }
    // The block changed since it was last delivered, so the whole new block goes again.
    return *block + separator + request;
}

} // namespace varnel
