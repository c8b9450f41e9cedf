/*
 * Builds the status panel's rows from the registry and the board's statuses. statusRows walks the
 * registry's configs in order and, for each, fills a missing status with a checking placeholder
 * and picks that agent's still-limited models from the board's model-limit hash. It then hands
 * them to statusRow, which derives the indicator, the trailing text or countdown, and the tooltip.
 * The usage blocks call limitedModels too, so the dialog lists models in the same order.
 */
#include "ui/status/status_rows.h"

#include "ui/status/provider_state_text.h"
#include "ui/status/reset_time_text.h"

#include <QStringList>

#include <algorithm>

namespace varnel {

std::vector<LimitedModel> limitedModels(const QHash<QString, qint64> &modelLimits, const QString &agentId, qint64 now)
{
    std::vector<LimitedModel> result;
    for (auto it = modelLimits.cbegin(); it != modelLimits.cend(); ++it) {
        // Keys are "<agent>#<model>", split at the first '#': key "a#m1" with value 1000, agent
        // "a" and now 900 gives {"m1", 1000}. A model name holding another '#' keeps it.
        const qsizetype hash = it.key().indexOf(QLatin1Char('#'));
        // A key with no '#' or of another agent is skipped, and so is a limit whose reset is at or
        // before now.
        if (hash < 0 || it.key().left(hash) != agentId || it.value() <= now)
            continue;
        result.push_back({it.key().mid(hash + 1), it.value()});
    }
    // The model name decides ties between equal reset times, so hash order never shows in the
    // result.
    std::sort(result.begin(), result.end(), [](const LimitedModel &a, const LimitedModel &b) {
        return a.resetAt != b.resetAt ? a.resetAt < b.resetAt : a.model < b.model;
    });
    return result;
}

ProviderStatus statusOrPlaceholder(const ProviderStatusesState &state, const QString &agentId)
{
    if (const ProviderStatus *status = state.status(agentId))
        return *status;
    // Only the id, state and billing are set; every other field keeps its default.
    return ProviderStatus {.id = agentId, .state = ProviderState::checking, .billing = Billing::unknown};
}

StatusRow statusRow(
    const ProviderConfig &config, const ProviderStatus &status, bool active, const std::vector<LimitedModel> &limited)
{
    StatusRow row;
    row.agentId = config.id;
    row.name = config.name;
    row.version = status.version;
    row.state = status.state;
    row.active = active;
    row.lit = status.state == ProviderState::connected || status.state == ProviderState::checking;
    // When the agent itself is at its limit, its own state already says so, so the mark is left
    // off.
    row.modelLimitMark = !limited.empty() && status.state != ProviderState::limitReached;
    // A limit with no known reset time falls to the last branch and shows the state's label.
    // Setting countdownTo leaves trailingText empty.
    if (status.state == ProviderState::limitReached && status.resetAt) {
        row.countdownTo = status.resetAt;
    } else if (active && status.state == ProviderState::connected) {
        row.trailingText = QStringLiteral("Active");
        row.tone = StatusRow::Tone::agent;
    } else {
        row.trailingText = statusLabel(status.state);
    }

    // The tooltip always starts with the state's label, then the detail, one line per limited
    // model, and the check time when known.
    QStringList lines {statusLabel(status.state)};
    if (status.detail)
        lines << *status.detail;
    for (const LimitedModel &model : limited)
        lines << QStringLiteral("%1: at its limit, resets %2").arg(model.model, formatClockTime(model.resetAt));
    if (status.checkedAt)
        lines << QStringLiteral("Checked ") + formatClockTime(*status.checkedAt);
    row.tooltip = lines.join(QLatin1Char('\n'));
    return row;
}

std::vector<StatusRow> statusRows(
    const ProviderRegistry &registry, const ProviderStatusesState &state, const QString &activeAgentId, qint64 now)
{
    std::vector<StatusRow> rows;
    for (const ProviderConfigPtr &config : registry.configs()) {
        // An empty activeAgentId never matches, even a config whose id is empty.
        rows.push_back(statusRow(*config, statusOrPlaceholder(state, config->id),
            !activeAgentId.isEmpty() && config->id == activeAgentId,
            limitedModels(state.modelLimits, config->id, now)));
    }
    return rows;
}

QString addAgentTooltip(const QString &executable)
{
    return QStringLiteral("Add %1 as an agent").arg(executable);
}

} // namespace varnel
