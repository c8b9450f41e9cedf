#pragma once
// What the status panel shows for each agent, in registry order: the indicator, the name and
// version, the mark of a model at its limit, the trailing text or countdown, and the tooltip;
// and, shared with the usage dialog, the models of an agent whose limit is still ahead.

#include "app/provider_statuses_state.h"
#include "models/provider_status.h"
#include "runtime/provider_registry.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace varnel {

struct LimitedModel {
    QString model;
    // Seconds since 1970.
    qint64 resetAt = 0;

    bool operator==(const LimitedModel &) const = default;
};

// The agent's models whose limit ends after now. The board keeps model limits in a hash, which
// remembers no order, so the soonest reset comes first (then the model's name).
[[nodiscard]] std::vector<LimitedModel> limitedModels(
    const QHash<QString, qint64> &modelLimits, const QString &agentId, qint64 now);

// The board's status of the agent, or the placeholder of an agent not checked yet.
[[nodiscard]] ProviderStatus statusOrPlaceholder(const ProviderStatusesState &state, const QString &agentId);

struct StatusRow {
    // How the trailing text is coloured: by the state (statusColor) or in the agent's colour.
    enum class Tone { state, agent };

    QString agentId;
    QString name;
    std::optional<QString> version;
    ProviderState state = ProviderState::checking;
    // The agent answers in the open chat.
    bool active = false;
    // Connected or checking: a filled indicator and the name in textPrimary.
    bool lit = false;
    // A model is at its limit while the agent itself is not.
    bool modelLimitMark = false;
    // The countdown's reset time, instead of the trailing text.
    std::optional<qint64> countdownTo;
    QString trailingText;
    Tone tone = Tone::state;
    // Lines joined by line feeds.
    QString tooltip;

    bool operator==(const StatusRow &) const = default;
};

[[nodiscard]] StatusRow statusRow(
    const ProviderConfig &config, const ProviderStatus &status, bool active, const std::vector<LimitedModel> &limited);

// One row per agent of the registry; activeAgentId empty when no chat is open.
[[nodiscard]] std::vector<StatusRow> statusRows(
    const ProviderRegistry &registry, const ProviderStatusesState &state, const QString &activeAgentId, qint64 now);

// "Add <name> as an agent", the tooltip of an agent program found on the search path.
[[nodiscard]] QString addAgentTooltip(const QString &executable);

} // namespace varnel
