/*
 * Keeps one project's chat rows in step with three watched sources: the project's session list,
 * the workspace controller (for the open chat) and the streaming sessions (for running turns).
 * Setting the scope or the project id drops the old watches and takes new ones only when both are
 * set. Any change in any source rebuilds the whole list in refresh, and sync matches it against
 * the current rows by chat id, asking only for the roles whose values changed. ready and errorText
 * read the session list's state each time they are asked.
 */
#include "ui/sidebar/chat_list_model.h"

#include "app/chat/streaming_sessions.h"
#include "app/live_list_providers.h"
#include "app/workspace_controller.h"

namespace varnel {

ChatListModel::ChatListModel(QObject *parent)
    : RowSyncModel(parent)
{ }

void ChatListModel::setScope(AppScope *scope)
{
    // The same scope again returns at once: no new watches and no signal.
    if (m_scope == scope)
        return;
    m_scope = scope;
    watchSources();
    Q_EMIT sourceChanged();
}

void ChatListModel::setProjectId(const QString &projectId)
{
    if (m_projectId == projectId)
        return;
    m_projectId = projectId;
    watchSources();
    Q_EMIT sourceChanged();
}

void ChatListModel::watchSources()
{
    // Released first, so that with no scope or an empty project id nothing stays watched and the
    // refresh below clears the rows.
    m_source.release();
    m_workspace.release();
    m_streaming.release();
    if (m_scope && !m_projectId.isEmpty()) {
        // One callback for all three sources, since a change in any of them can change a row.
        const auto changed = [this] {
            refresh();
        };
        m_source = m_scope->watch(sessionsProvider, m_projectId, changed);
        m_workspace = m_scope->watch(workspaceControllerProvider, changed);
        m_streaming = m_scope->watch(streamingSessionsProvider, changed);
    }
    refresh();
}

bool ChatListModel::ready() const
{
    const auto source = m_source.get();
    return source && source->hasValue();
}

QString ChatListModel::errorText() const
{
    const auto source = m_source.get();
    // Only a failing query gives text; a loading or loaded one gives an empty string.
    return source && source->status() == AsyncValueState::Status::error ? source->error() : QString();
}

void ChatListModel::refresh()
{
    QList<Row> next;
    const auto source = m_source.get();
    // With no list yet, next stays empty and every row is removed.
    if (source && source->value()) {
        const auto workspace = m_workspace.get();
        // An empty open id marks no row as open, even a chat whose own id is empty.
        const QString openId = workspace ? workspace->activeSessionId() : QString();
        const auto streaming = m_streaming.get();
        for (const ChatSession &chat : *source->value()) {
            next.append({chat, !openId.isEmpty() && chat.id == openId, streaming && streaming->contains(chat.id)});
        }
    }
    // Rows are matched by chat id, so ChatIdRole is never compared; for a kept row only the roles
    // that differ are listed, for example a new title alone gives TitleRole.
    sync(
        m_rows, next, [](const Row &row) { return row.chat.id; },
        [](const Row &before, const Row &after) {
            QList<int> roles;
            if (before.chat.projectId != after.chat.projectId)
                roles.append(ProjectIdRole);
            if (before.chat.title != after.chat.title)
                roles.append(TitleRole);
            if (before.open != after.open)
                roles.append(OpenRole);
            if (before.running != after.running)
                roles.append(RunningRole);
            return roles;
        });
    // Sent on every refresh, even when no row changed, because ready and errorText may have
    // changed with the source.
    Q_EMIT stateChanged();
}

QVariant ChatListModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid indexes and child indexes, so the at() below stays within m_rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case ChatIdRole:
        return row.chat.id;
    case ProjectIdRole:
        return row.chat.projectId;
    case TitleRole:
    // The display role shows the title as well.
    case Qt::DisplayRole:
        return row.chat.title;
    case OpenRole:
        return row.open;
    case RunningRole:
        return row.running;
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatListModel::roleNames() const
{
    return {
        {ChatIdRole, "chatId"},
        {ProjectIdRole, "projectId"},
        {TitleRole, "title"},
        {OpenRole, "open"},
        {RunningRole, "running"},
    };
}

} // namespace varnel
