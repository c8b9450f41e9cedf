#pragma once
// The rows of a list that lie in a window of it: `first` and the `size` rows after it, in the
// list's order. A long list shown in equal rows makes only the rows in sight and lays each at
// (first + its index) times the row height; the rest is empty space of the right height.

#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

namespace varnel {

class RowWindow : public QSortFilterProxyModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int first READ first WRITE setFirst NOTIFY windowChanged)
    Q_PROPERTY(int size READ size WRITE setSize NOTIFY windowChanged)
public:
    explicit RowWindow(QObject *parent = nullptr);

    [[nodiscard]] int first() const { return m_first; }
    void setFirst(int first);
    [[nodiscard]] int size() const { return m_size; }
    void setSize(int size);

    void setSourceModel(QAbstractItemModel *source) override;

Q_SIGNALS:
    void windowChanged();

protected:
    [[nodiscard]] bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    int m_first = 0;
    int m_size = 0;
};

} // namespace varnel
