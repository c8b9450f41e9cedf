/*
 * Serves the status rows to QML as a flat list model. update replaces the rows. When the agent ids
 * keep the same order, it swaps only the rows that differ and signals a change for each of them.
 * Otherwise it resets the whole model.
 */
#include "ui/status/status_row_list.h"

#include "ui/status/provider_state_text.h"

#include <algorithm>

namespace varnel {

int StatusRowList::rowCount(const QModelIndex &parent) const
{
    // A flat list: no index has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant StatusRowList::data(const QModelIndex &index, int role) const
{
    // An index outside the rows yields an empty value.
    if (!index.isValid() || index.row() < 0 || index.row() >= int(m_rows.size()))
        return {};
    const StatusRow &row = m_rows[size_t(index.row())];
    switch (role) {
    case AgentIdRole:
        return row.agentId;
    case NameRole:
        return row.name;
    case VersionRole:
        return row.version.value_or(QString());
    case StateRole:
        return providerStateName(row.state);
    case ActiveRole:
        return row.active;
    case LitRole:
        return row.lit;
    case SpinningRole:
        // Derived from the state rather than stored in the row.
        return row.state == ProviderState::checking;
    case ModelLimitMarkRole:
        return row.modelLimitMark;
    case HasCountdownRole:
        return row.countdownTo.has_value();
    case ResetAtRole:
        return double(row.countdownTo.value_or(0));
    case TrailingTextRole:
        return row.trailingText;
    case TrailingToneRole:
        return row.tone == StatusRow::Tone::agent ? QStringLiteral("agent") : QStringLiteral("state");
    case TooltipRole:
        return row.tooltip;
    default:
        return {};
    }
}

QHash<int, QByteArray> StatusRowList::roleNames() const
{
    return {{AgentIdRole, "agentId"}, {NameRole, "name"}, {VersionRole, "version"}, {StateRole, "state"},
        {ActiveRole, "active"}, {LitRole, "lit"}, {SpinningRole, "spinning"}, {ModelLimitMarkRole, "modelLimitMark"},
        {HasCountdownRole, "hasCountdown"}, {ResetAtRole, "resetAt"}, {TrailingTextRole, "trailingText"},
        {TrailingToneRole, "trailingTone"}, {TooltipRole, "tooltip"}};
}

void StatusRowList::update(std::vector<StatusRow> rows)
{
    // Rows are matched by agent id and position only; same ids in another order count as different
    // agents.
    const bool sameAgents = rows.size() == m_rows.size()
        && std::equal(rows.begin(), rows.end(), m_rows.begin(),
            [](const StatusRow &a, const StatusRow &b) { return a.agentId == b.agentId; });
    if (!sameAgents) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    // A changed row signals for every role, since no role list is passed.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == m_rows[i])
            continue;
        m_rows[i] = std::move(rows[i]);
        const QModelIndex at = index(int(i));
        Q_EMIT dataChanged(at, at);
    }
}

} // namespace varnel
