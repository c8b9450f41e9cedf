#pragma once
// How a list model follows a list that a live query delivers whole: the removals, moves and
// inserts that turn the rows shown into the new rows, so that a view keeps its delegates, its
// scroll position and its open menus instead of rebuilding everything on each change.
// RowSyncModel applies them, then announces the rows whose values changed, role by role.

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

namespace varnel {

struct RowStep {
    enum class Kind {
        // Rows first..last of the rows as they are at this step.
        remove,
        // next[first..last] go in at first.
        insert,
        // The row at `first` moves to `to` (to < first).
        move,
    };
    Kind kind;
    int first;
    int last;
    int to = 0;

    friend bool operator==(const RowStep &, const RowStep &) = default;
};

// The steps from the keys shown to the next keys, applied in order. Keys are unique in both
// lists. Removed keys go first (contiguous runs as one step), then each position is filled by a
// move of a row further down or by inserting a run of new keys; a row that moved up costs one move.
[[nodiscard]] std::vector<RowStep> planRowSync(const QStringList &current, const QStringList &next);

// The base of the live list models: rows of type Row, keyed by text, replaced through sync().
class RowSyncModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : count(); }
    [[nodiscard]] virtual int count() const = 0;

Q_SIGNALS:
    void countChanged();

protected:
    // Turns rows into next, one model signal per step, then emits dataChanged for each row whose
    // roles differ (changedRoles of the old and the new value; empty: unchanged).
    template<typename Row, typename KeyOf, typename ChangedRoles>
    void sync(QList<Row> &rows, const QList<Row> &next, KeyOf keyOf, ChangedRoles changedRoles)
    {
        QStringList currentKeys;
        for (const Row &row : rows)
            currentKeys.append(keyOf(row));
        QStringList nextKeys;
        for (const Row &row : next)
            nextKeys.append(keyOf(row));
        const int before = int(rows.size());
        for (const RowStep &step : planRowSync(currentKeys, nextKeys)) {
            switch (step.kind) {
            case RowStep::Kind::remove:
                beginRemoveRows({}, step.first, step.last);
                rows.remove(step.first, step.last - step.first + 1);
                endRemoveRows();
                break;
            case RowStep::Kind::insert:
                beginInsertRows({}, step.first, step.last);
                for (int i = step.first; i <= step.last; ++i)
                    rows.insert(i, next.at(i));
                endInsertRows();
                break;
            case RowStep::Kind::move:
                beginMoveRows({}, step.first, step.first, {}, step.to);
                rows.move(step.first, step.to);
                endMoveRows();
                break;
            }
        }
        for (int i = 0; i < rows.size(); ++i) {
            const QList<int> roles = changedRoles(rows.at(i), next.at(i));
            rows[i] = next.at(i);
            if (!roles.isEmpty())
                Q_EMIT dataChanged(index(i), index(i), roles);
        }
        if (rows.size() != before)
            Q_EMIT countChanged();
    }
};

} // namespace varnel
