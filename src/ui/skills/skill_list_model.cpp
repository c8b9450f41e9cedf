/*
 * Serves skills to QML as rows whose role values are derived from each Skill, and merges a new
 * list into the current rows. setSkills resets the whole model only when the incoming list is not
 * sorted by name. Otherwise it walks both lists once, emitting row-level remove, insert and change
 * signals. countChanged fires only when the row count differs.
 */
#include "ui/skills/skill_list_model.h"

#include <algorithm>

namespace varnel {

QString skillCommandLabel(const QString &name)
{
    return QLatin1Char('/') + name;
}

QString skillScopeLabel(SkillScope scope)
{
    return scope == SkillScope::project ? QStringLiteral("This project") : QStringLiteral("All projects");
}

SkillListModel::SkillListModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

int SkillListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: any valid parent has no children.
    return parent.isValid() ? 0 : count();
}

QVariant SkillListModel::data(const QModelIndex &index, int role) const
{
    // checkIndex rejects out-of-range rows and child indexes before at() is reached.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Skill &skill = m_skills.at(index.row());
    switch (role) {
    case NameRole:
        return skill.name;
    case CommandRole:
        return skillCommandLabel(skill.name);
    case DescriptionRole:
        return skill.description;
    case ScopeLabelRole:
        return skillScopeLabel(skill.scope);
    case DeleteTipRole:
        return QStringLiteral("Delete ") + skillCommandLabel(skill.name);
    default:
        return {};
    }
}

QHash<int, QByteArray> SkillListModel::roleNames() const
{
    return {{NameRole, "name"}, {CommandRole, "command"}, {DescriptionRole, "description"},
        {ScopeLabelRole, "scopeLabel"}, {DeleteTipRole, "deleteTip"}};
}

void SkillListModel::setSkills(const QList<Skill> &skills)
{
    const int before = count();
    const auto byName = [](const Skill &a, const Skill &b) {
        return a.name < b.name;
    };
    // An unsorted list cannot be merged by name, so the model resets and every row loses its
    // place.
    if (!std::is_sorted(skills.begin(), skills.end(), byName)) {
        beginResetModel();
        m_skills = skills;
        endResetModel();
        if (count() != before)
            Q_EMIT countChanged();
        return;
    }
    // Both lists are in name order: walk them together, removing, inserting and updating rows.
    int row = 0;
    qsizetype next = 0;
    while (row < count() || next < skills.size()) {
        // The current row sorts before the next incoming skill, or the incoming list is used up,
        // so the row is gone from the new list. row is not advanced because the removal shifts the
        // following row into place.
        if (next == skills.size() || (row < count() && m_skills[row].name < skills[next].name)) {
            beginRemoveRows({}, row, row);
            m_skills.removeAt(row);
            endRemoveRows();
        } else if (row == count() || skills[next].name < m_skills[row].name) {
            beginInsertRows({}, row, row);
            m_skills.insert(row, skills[next]);
            endInsertRows();
            ++row;
            ++next;
        } else {
            // Same name: the row keeps its place, and dataChanged fires only when some field
            // differs.
            if (!(m_skills[row] == skills[next])) {
                m_skills[row] = skills[next];
                Q_EMIT dataChanged(index(row), index(row));
            }
            ++row;
            ++next;
        }
    }
    if (count() != before)
        Q_EMIT countChanged();
}

} // namespace varnel
