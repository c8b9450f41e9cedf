#include "ui/views/row_window.h"

#include <algorithm>

namespace varnel {

RowWindow::RowWindow(QObject *parent)
    : QSortFilterProxyModel(parent)
{ }

void RowWindow::setFirst(int first)
{
    first = std::max(first, 0);
    if (first == m_first)
        return;
    m_first = first;
    refilter();
    Q_EMIT windowChanged();
}

void RowWindow::setSize(int size)
{
    size = std::max(size, 0);
    if (size == m_size)
        return;
    m_size = size;
    refilter();
    Q_EMIT windowChanged();
}

void RowWindow::setSourceModel(QAbstractItemModel *source)
{
    for (const QMetaObject::Connection &connection : std::as_const(m_sourceConnections))
        disconnect(connection);
    m_sourceConnections.clear();
    QSortFilterProxyModel::setSourceModel(source);
    if (!source)
        return;
    // Which rows are in the window depends on their places: rows coming, going or moving shift
    // the ones after them, which the proxy alone would not look at again.
    const auto again = [this] {
        refilter();
    };
    m_sourceConnections = {
        connect(source, &QAbstractItemModel::rowsInserted, this, again),
        connect(source, &QAbstractItemModel::rowsRemoved, this, again),
        connect(source, &QAbstractItemModel::rowsMoved, this, again),
        connect(source, &QAbstractItemModel::modelReset, this, again),
        connect(source, &QAbstractItemModel::layoutChanged, this, again),
    };
}

bool RowWindow::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (sourceParent.isValid())
        return false;
    return sourceRow >= m_first && sourceRow - m_first < m_size;
}

void RowWindow::refilter()
{
    invalidateRowsFilter();
}

} // namespace varnel
