#pragma once
// The rows of the skills dialog, one per skill in the library's order (by name). A reload is
// merged in by name: rows that stay keep their place, so the list never jumps back to its top.

#include "conversation/skill.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace varnel {

// "/<name>".
[[nodiscard]] QString skillCommandLabel(const QString &name);
// "This project" or "All projects".
[[nodiscard]] QString skillScopeLabel(SkillScope scope);

class SkillListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by SkillsDialogModel")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        // The skill's name.
        NameRole = Qt::UserRole + 1,
        // "/<name>".
        CommandRole,
        // One line; may be empty.
        DescriptionRole,
        // "This project" or "All projects".
        ScopeLabelRole,
        // "Delete /<name>".
        DeleteTipRole,
    };
    Q_ENUM(Role)

    explicit SkillListModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const { return static_cast<int>(m_skills.size()); }
    [[nodiscard]] const QList<Skill> &skills() const { return m_skills; }

    // Takes the new list, sorted by name as the library gives it.
    void setSkills(const QList<Skill> &skills);

Q_SIGNALS:
    void countChanged();

private:
    QList<Skill> m_skills;
};

} // namespace varnel
