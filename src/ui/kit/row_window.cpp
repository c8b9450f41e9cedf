#include "ui/kit/row_window.h"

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
    invalidateRowsFilter();
    Q_EMIT windowChanged();
}

void RowWindow::setSize(int size)
{
    size = std::max(size, 0);
    if (size == m_size)
        return;
    m_size = size;
    invalidateRowsFilter();
    Q_EMIT windowChanged();
}

void RowWindow::setSourceModel(QAbstractItemModel *source)
{
    if (QAbstractItemModel *old = sourceModel())
        disconnect(old, nullptr, this, nullptr);
    QSortFilterProxyModel::setSourceModel(source);
    if (!source)
        return;
    // Which rows are in the window depends on their places: rows coming, going or moving shift
    // the ones after them, which the proxy alone would not look at again.
    const auto again = [this] {
        invalidateRowsFilter();
    };
    connect(source, &QAbstractItemModel::rowsInserted, this, again);
    connect(source, &QAbstractItemModel::rowsRemoved, this, again);
    connect(source, &QAbstractItemModel::rowsMoved, this, again);
    connect(source, &QAbstractItemModel::modelReset, this, again);
    connect(source, &QAbstractItemModel::layoutChanged, this, again);
}

bool RowWindow::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (sourceParent.isValid())
        return false;
    return sourceRow >= m_first && sourceRow - m_first < m_size;
}

} // namespace varnel
