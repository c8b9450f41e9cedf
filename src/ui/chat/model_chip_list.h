#pragma once
// The suggestion chips under a model field: one row per suggested name, in order, selected
// when the field's text without its outer white space is that name.

#include <QAbstractListModel>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace varnel {

// Whether the chip of name is selected for the field's text.
[[nodiscard]] bool isModelChipSelected(const QString &name, const QString &fieldText);

class ModelChipList : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by ModelFieldModel")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        // The model name (text).
        NameRole = Qt::UserRole,
        // The field's trimmed text is this name (boolean).
        SelectedRole,
    };
    Q_ENUM(Role)

    explicit ModelChipList(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const { return static_cast<int>(m_names.size()); }
    [[nodiscard]] const QStringList &names() const { return m_names; }

    // A new list resets the rows; the same list keeps them.
    void setNames(const QStringList &names);
    // Announces only the rows whose selection changed.
    void setFieldText(const QString &text);

Q_SIGNALS:
    void countChanged();

private:
    QStringList m_names;
    QString m_fieldText;
};

} // namespace varnel
