#pragma once
// The rows of the slash menu for the composer's text, and the menu's state: the highlighted row,
// and the text for which the user closed the menu with Escape (no rows until the text changes).
// The chat pane owns one, feeds it the composer's changes, the agents, the models and the skills,
// and answers `picked` by completing the composer.

#include "conversation/slash_commands.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace varnel {

class SlashMenuModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // There are rows: the menu is shown.
    Q_PROPERTY(bool open READ open NOTIFY countChanged)
    // The highlighted row, kept inside the list; -1 without rows.
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    enum class Kind {
        Command,
        Skill,
        Model,
        Agent,
    };
    Q_ENUM(Kind)

    enum Role {
        // Kind of the row.
        KindRole = Qt::UserRole + 1,
        // "/<name>" of a command or skill, the model name, the agent's name.
        LabelRole,
        // A command's argument hint ("<task>"); empty otherwise.
        ArgHintRole,
        // A command's or skill's description; empty otherwise.
        DescriptionRole,
        // The agent's id; empty for other kinds.
        AgentIdRole,
        // What picking the row puts into the composer; also keys the row.
        CompletionRole,
        // Picking the row sends it at once.
        RunsImmediatelyRole,
        // The highlighted row.
        SelectedRole,
        // The model entry "default", drawn muted unless highlighted.
        MutedRole,
    };
    Q_ENUM(Role)

    explicit SlashMenuModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const { return static_cast<int>(m_rows.size()); }
    [[nodiscard]] bool open() const { return !m_rows.isEmpty(); }
    [[nodiscard]] int selectedIndex() const;
    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] const QList<SlashSuggestion> &suggestions() const { return m_rows; }

    // The enabled agents in registry order, the active agent's models, the project's skills.
    void setAgents(const QList<SlashAgent> &agents);
    void setModels(const QStringList &models);
    void setSkills(const QList<SlashSkill> &skills);

    // The composer's value changed (its text, or only its caret or selection): the first row is
    // highlighted again, and a closed menu opens once the text differs from the one it was closed for.
    Q_INVOKABLE void composerChanged(const QString &text);
    // Moves the highlight by delta rows, wrapping at both ends.
    Q_INVOKABLE void move(int delta);
    // Escape: no rows for the current text.
    Q_INVOKABLE void close();
    // The pointer is over the row.
    Q_INVOKABLE void hover(int row);
    // A click on the row.
    Q_INVOKABLE void pick(int row);
    // Enter or Tab: the highlighted row.
    Q_INVOKABLE void pickSelected();

Q_SIGNALS:
    void countChanged();
    void selectedIndexChanged();
    void textChanged();
    // Put the completion into the composer with the caret at its end; send it when runsImmediately.
    void picked(const QString &completion, bool runsImmediately);

private:
    void recompute();
    void select(int index);

    QString m_text;
    std::optional<QString> m_dismissedText;
    QList<SlashAgent> m_agents;
    QStringList m_models;
    QList<SlashSkill> m_skills;
    QList<SlashSuggestion> m_rows;
    // As set; shown clamped to the rows, which may shrink when the agents, models or skills change.
    int m_selected = 0;
};

} // namespace varnel
