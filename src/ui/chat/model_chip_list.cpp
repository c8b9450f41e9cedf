/*
 * Serves QML a list of suggested model names, each row carrying its name and whether the field's
 * trimmed text equals it. setNames swaps the whole list with a model reset, while setFieldText
 * keeps the rows and signals dataChanged only for rows whose selection flipped. countChanged fires
 * only when the number of names changes.
 */
#include "ui/chat/model_chip_list.h"

namespace varnel {

bool isModelChipSelected(const QString &name, const QString &fieldText)
{
    return fieldText.trimmed() == name;
}

ModelChipList::ModelChipList(QObject *parent)
    : QAbstractListModel(parent)
{ }

int ModelChipList::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : count();
}

QVariant ModelChipList::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QString &name = m_names.at(index.row());
    switch (role) {
    case NameRole:
        return name;
    case SelectedRole:
        return isModelChipSelected(name, m_fieldText);
    default:
        return {};
    }
}

QHash<int, QByteArray> ModelChipList::roleNames() const
{
    // The selected role reaches QML under the name "highlighted".
    return {{NameRole, "name"}, {SelectedRole, "highlighted"}};
}

void ModelChipList::setNames(const QStringList &names)
{
    if (names == m_names)
        return;
    // Taken before m_names is overwritten, since the comparison needs the old size.
    const bool countChanges = names.size() != m_names.size();
    beginResetModel();
    m_names = names;
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
}

void ModelChipList::setFieldText(const QString &text)
{
    const QString old = std::exchange(m_fieldText, text);
    for (int row = 0; row < count(); ++row) {
        const QString &name = m_names.at(row);
        // Both texts are trimmed before comparing, so going from "a" to " a " flips no row and
        // emits nothing.
        if (isModelChipSelected(name, old) != isModelChipSelected(name, text)) {
            const QModelIndex changed = index(row);
            Q_EMIT dataChanged(changed, changed, {SelectedRole});
        }
    }
}

} // namespace varnel
