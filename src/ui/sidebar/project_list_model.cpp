/*
 * Builds the sidebar's project rows from two watches, the project list and the chat counts, both
 * of which call refresh. Rows are built only once the project list has a value and the counts have
 * settled (a value or an error). The collapsed flag comes from a set kept in the model and changed
 * by toggleCollapsed, which refreshes too. sync then matches old and new rows by project id and
 * lists only the roles that changed.
 */
#include "ui/sidebar/project_list_model.h"

#include "app/live_list_providers.h"

namespace varnel {

ProjectListModel::ProjectListModel(QObject *parent)
    : RowSyncModel(parent)
{ }

void ProjectListModel::setScope(AppScope *scope)
{
    // No equality check here: each call replaces both watches, even for the same scope.
    m_source = scope ? scope->watch(projectsProvider, [this] { refresh(); }) : Watch<AsyncValue<QList<Project>>>();
    m_counts
        = scope ? scope->watch(chatCountsProvider, [this] { refresh(); }) : Watch<AsyncValue<QHash<QString, int>>>();
    refresh();
}

bool ProjectListModel::ready() const
{
    const auto source = m_source.get();
    // Also waits for the counts, so the rows and their sizes come together.
    return source && source->hasValue() && countsSettled();
}

bool ProjectListModel::countsSettled() const
{
    const auto counts = m_counts.get();
    // An error counts as settled, so a failing count query never holds the project list back.
    return counts && (counts->hasValue() || counts->status() == AsyncValueState::Status::error);
}

QString ProjectListModel::errorText() const
{
    const auto source = m_source.get();
    if (!source || source->status() != AsyncValueState::Status::error)
        return {};
    // Only the project query's error is shown; a count error just leaves the counts at zero.
    return tr("Could not load projects: %1").arg(source->error());
}

QList<Project> ProjectListModel::projects() const
{
    QList<Project> result;
    for (const Row &row : m_rows)
        result.append(row.project);
    return result;
}

void ProjectListModel::refresh()
{
    QList<Row> next;
    const auto source = m_source.get();
    if (source && source->value() && countsSettled()) {
        const auto counts = m_counts.get();
        // Kept alive for the whole loop, since chatCounts may refer to it.
        const QHash<QString, int> none;
        // With no count value (the query failed), every project counts against the empty hash.
        const QHash<QString, int> &chatCounts = counts->value() ? *counts->value() : none;
        // value() gives 0 for an id missing from the hash: counts {a: 3} and project b give b a
        // count of 0.
        for (const Project &project : *source->value())
            next.append({project, m_collapsed.contains(project.id), chatCounts.value(project.id)});
    }
    sync(
        m_rows, next, [](const Row &row) { return row.project.id; },
        [](const Row &before, const Row &after) {
            QList<int> roles;
            if (before.project.name != after.project.name)
                roles.append(NameRole);
            if (before.project.folderPath != after.project.folderPath)
                roles.append(FolderPathRole);
            if (before.collapsed != after.collapsed)
                roles.append(CollapsedRole);
            if (before.chatCount != after.chatCount)
                roles.append(ChatCountRole);
            return roles;
        });
    Q_EMIT stateChanged();
}

void ProjectListModel::toggleCollapsed(const QString &projectId)
{
    // remove returns true only when the id was there; otherwise the id is added. Two toggles leave
    // the set as before.
    if (!m_collapsed.remove(projectId))
        m_collapsed.insert(projectId);
    // The new flag reaches the view as CollapsedRole through sync.
    refresh();
}

QVariant ProjectListModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid indexes and child indexes, so the at() below stays within m_rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case ProjectIdRole:
        return row.project.id;
    case NameRole:
    case Qt::DisplayRole:
        return row.project.name;
    case FolderPathRole:
        return row.project.folderPath;
    case CollapsedRole:
        return row.collapsed;
    case ChatCountRole:
        return row.chatCount;
    default:
        return {};
    }
}

QHash<int, QByteArray> ProjectListModel::roleNames() const
{
    return {
        {ProjectIdRole, "projectId"},
        {NameRole, "name"},
        {FolderPathRole, "folderPath"},
        {CollapsedRole, "collapsed"},
        {ChatCountRole, "chatCount"},
    };
}

} // namespace varnel
