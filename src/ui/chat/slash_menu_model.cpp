/*
 * Serves the slash menu's rows to QML as a list model and keeps the highlighted row and the Escape
 * dismissal. Every input, the composer's text or the agents, models or skills, ends in recompute,
 * which asks slashSuggestions for rows and resets the model only when they changed; a dismissed
 * text yields no rows until the text differs. The highlight is stored unclamped in m_selected and
 * read through selectedIndex, which clamps it to the rows, so select and recompute compare before
 * and after to emit only on real moves.
 */
#include "ui/chat/slash_menu_model.h"

#include <algorithm>

namespace varnel {

SlashMenuModel::SlashMenuModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

int SlashMenuModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant SlashMenuModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SlashSuggestion &row = m_rows.at(index.row());
    switch (role) {
    // Checked in the order agent, model, skill, command: a suggestion carrying more than one
    // reports the first found.
    case KindRole:
        if (row.agent)
            return static_cast<int>(Kind::Agent);
        if (row.model)
            return static_cast<int>(Kind::Model);
        if (row.skill)
            return static_cast<int>(Kind::Skill);
        return static_cast<int>(Kind::Command);
    case LabelRole:
        if (row.agent)
            return row.agent->name;
        if (row.model)
            return *row.model;
        if (row.skill)
            return QStringLiteral("/") + row.skill->name;
        // A row with none of the four gives an empty label.
        return row.command ? QStringLiteral("/") + row.command->name : QString();
    case ArgHintRole:
        return row.command && row.command->argHint ? *row.command->argHint : QString();
    case DescriptionRole:
        if (row.skill)
            return row.skill->description;
        return row.command ? row.command->description : QString();
    case AgentIdRole:
        return row.agent ? row.agent->id : QString();
    case CompletionRole:
        return row.completion();
    case RunsImmediatelyRole:
        return row.runsImmediately();
    case SelectedRole:
        return index.row() == selectedIndex();
    case MutedRole:
        // Only the model entry literally named "default" is muted.
        return row.model && *row.model == QStringLiteral("default");
    default:
        return {};
    }
}

QHash<int, QByteArray> SlashMenuModel::roleNames() const
{
    return {
        {KindRole, "kind"},
        {LabelRole, "label"},
        {ArgHintRole, "argHint"},
        {DescriptionRole, "description"},
        {AgentIdRole, "agentId"},
        {CompletionRole, "completion"},
        {RunsImmediatelyRole, "runsImmediately"},
        {SelectedRole, "selected"},
        {MutedRole, "muted"},
    };
}

int SlashMenuModel::selectedIndex() const
{
    // Example: with m_selected 5 and three rows the highlight shows row 2; with no rows it is -1
    // whatever m_selected holds.
    return m_rows.isEmpty() ? -1 : std::clamp(m_selected, 0, count() - 1);
}

void SlashMenuModel::setAgents(const QList<SlashAgent> &agents)
{
    m_agents = agents;
    recompute();
}

void SlashMenuModel::setModels(const QStringList &models)
{
    m_models = models;
    recompute();
}

void SlashMenuModel::setSkills(const QList<SlashSkill> &skills)
{
    m_skills = skills;
    recompute();
}

void SlashMenuModel::composerChanged(const QString &text)
{
    // The dismissal ends once the text differs and stays ended if the text later returns to the
    // dismissed one.
    if (m_dismissedText && *m_dismissedText != text)
        m_dismissedText.reset();
    if (m_text != text) {
        m_text = text;
        Q_EMIT textChanged();
    }
    recompute();
    // Selecting after recompute compares against the new rows' clamped index.
    select(0);
}

void SlashMenuModel::move(int delta)
{
    if (m_rows.isEmpty())
        return;
    // From the row shown, not the stored one: after the list shrank those differ, and a move
    // from a stored index far past the end could land on the row already shown.
    const int n = count();
    // The double modulo keeps negative deltas in range: with 4 rows, row 0 and delta -1 give ((-1
    // % 4) + 4) % 4 = 3.
    select(((selectedIndex() + delta) % n + n) % n);
}

void SlashMenuModel::close()
{
    // Storing the current text makes recompute return no rows, which closes the menu through
    // countChanged.
    m_dismissedText = m_text;
    recompute();
}

void SlashMenuModel::hover(int row)
{
    if (row >= 0 && row < count())
        select(row);
}

void SlashMenuModel::pick(int row)
{
    if (row < 0 || row >= count())
        return;
    const SlashSuggestion suggestion = m_rows.at(row);
    Q_EMIT picked(suggestion.completion(), suggestion.runsImmediately());
}

void SlashMenuModel::pickSelected()
{
    pick(selectedIndex());
}

void SlashMenuModel::recompute()
{
    QList<SlashSuggestion> rows;
    if (!m_dismissedText || *m_dismissedText != m_text)
        rows = slashSuggestions(m_text, m_agents, m_models, m_skills);
    // Equal rows leave the model untouched, so views keep their delegates.
    if (rows == m_rows)
        return;
    const int before = selectedIndex();
    const bool countChanges = rows.size() != m_rows.size();
    beginResetModel();
    m_rows = rows;
    endResetModel();
    // count and open share this signal, since open follows count.
    if (countChanges)
        Q_EMIT countChanged();
    // The clamped highlight moves without any select when the list shrinks below it.
    if (selectedIndex() != before)
        Q_EMIT selectedIndexChanged();
}

void SlashMenuModel::select(int index)
{
    const int before = selectedIndex();
    m_selected = index;
    const int after = selectedIndex();
    if (after == before)
        return;
    // A value of -1 means there were no rows, so there is no row to refresh.
    if (before >= 0)
        Q_EMIT dataChanged(this->index(before), this->index(before), {SelectedRole});
    if (after >= 0)
        Q_EMIT dataChanged(this->index(after), this->index(after), {SelectedRole});
    Q_EMIT selectedIndexChanged();
}

} // namespace varnel
