#pragma once
// The status panel's rows as a list model. A new set of rows for the same agents in the same
// order changes only the rows that differ, so a status change redraws one row and a running
// countdown keeps its timer.

#include "ui/status/status_rows.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace varnel {

class StatusRowList : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The status panel model's rows")
public:
    enum Role {
        AgentIdRole = Qt::UserRole + 1,
        NameRole,
        // "" when the status has no version.
        VersionRole,
        // The state's member name, for Theme.statusColor.
        StateRole,
        ActiveRole,
        LitRole,
        // The indicator is a spinner (the agent is being checked).
        SpinningRole,
        ModelLimitMarkRole,
        HasCountdownRole,
        // Seconds since 1970; 0 without a countdown.
        ResetAtRole,
        TrailingTextRole,
        // "agent" or "state".
        TrailingToneRole,
        TooltipRole,
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    void update(std::vector<StatusRow> rows);
    [[nodiscard]] const std::vector<StatusRow> &rows() const { return m_rows; }

private:
    std::vector<StatusRow> m_rows;
};

} // namespace varnel
