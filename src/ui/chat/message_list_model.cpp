/*
 * Keeps a Qt list model in step with one chat controller's published states. watchChat turns the
 * scope and chat id into a controller, setController wires its state, streaming-text and destroyed
 * signals, and resetTo takes the first state whole. After that, showState compares each new state
 * with m_messages and removes, inserts and updates rows in place, falling back to a model reset
 * only for duplicate ids or reordered messages. m_messages stays oldest first while rows run
 * newest first, so every list index goes through rowOfIndex, and m_indexById is rebuilt after each
 * change to the list. While older messages load, one extra last row stands for the spinner.
 */
#include "ui/chat/message_list_model.h"

#include "app/chat/chat_controller.h"
#include "ui/chat/message_rows.h"

#include <QVariantMap>

#include <algorithm>

namespace varnel {

namespace {

// Decides whether a message matched by id needs its row redrawn: only these fields are compared,
// so a change in any other field replaces the stored message without a dataChanged.
bool sameShown(const ChatMessage &a, const ChatMessage &b)
{
    return a.content == b.content && a.role == b.role && a.providerId == b.providerId && a.model == b.model
        && a.createdAt == b.createdAt && a.isStreaming == b.isStreaming;
}

} // namespace

// The id the spinner row reports under IdRole, so a view can tell that row from message rows.
const QString MessageListModel::loadingRowId = QStringLiteral("__loading_older__");

MessageListModel::MessageListModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

MessageListModel::~MessageListModel() = default;

void MessageListModel::setScope(AppScope *scope)
{
    if (m_scope == scope)
        return;
    m_scope = scope;
    Q_EMIT scopeChanged();
    watchChat();
}

void MessageListModel::setChatId(const QString &chatId)
{
    if (m_chatId == chatId)
        return;
    m_chatId = chatId;
    Q_EMIT chatIdChanged();
    watchChat();
}

void MessageListModel::watchChat()
{
    // The old watch is held in previous until this function returns, so it is released only after
    // the new watch is taken and setController has moved off the old controller.
    Watch<ChatController> previous = std::move(m_watch);
    if (m_scope && !m_chatId.isEmpty()) {
        // The watch calls back on every state change too; those arrive through the controller's
        // own signal, so only a new instance matters here.
        m_watch = m_scope->watch(chatControllerProvider, m_chatId, [this] {
            // Fires for a new instance and for state changes alike; setController returns at once
            // when the instance is the same, so only a new one rewires the model.
            if (auto controller = m_watch.get())
                setController(controller.get());
        });
        setController(m_watch.get().get());
    } else {
        setController(nullptr);
    }
}

void MessageListModel::setController(ChatController *controller)
{
    if (m_controller == controller)
        return;
    // Drops every connection from the old controller to this model, the lambdas below included, so
    // its late signals cannot reach the rows of the new one.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    m_liveFeed.setController(controller);
    if (controller) {
        connect(controller, &StateNotifier::stateChanged, this, [this] {
            if (m_controller)
                showState(m_controller->state());
        });
        connect(controller, &ChatController::streamingTextChanged, this, &MessageListModel::onStreamingText);
        // When the controller is destroyed, the rows empty out rather than keep showing its
        // messages.
        connect(controller, &QObject::destroyed, this, [this] { resetTo(ChatState {}); });
        resetTo(controller->state());
    } else {
        resetTo(ChatState {});
    }
}

// Replaces every row at once; countChanged and loadingOlderChanged go out only when their values
// actually differ afterwards.
void MessageListModel::resetTo(const ChatState &state)
{
    const int before = rowCount();
    const bool loadingBefore = m_loadingOlder;
    beginResetModel();
    m_messages = state.messages;
    m_liveId = state.streamingMessageId;
    m_tools = state.activeTools;
    m_liveStatus = state.liveStatus.value_or(QString());
    m_checkpoints = state.checkpointIds;
    m_restoreAvailable = !state.isStreaming && !state.isRestoring;
    m_loadingOlder = state.isLoadingOlder;
    rebuildIndex();
    endResetModel();
    if (rowCount() != before)
        Q_EMIT countChanged();
    if (m_loadingOlder != loadingBefore)
        Q_EMIT loadingOlderChanged();
}

// Used when syncMessages cannot account for the change row by row; the live id, tools, checkpoints
// and spinner flag stay as they were.
void MessageListModel::restartWith(const QList<ChatMessage> &messages)
{
    const int before = rowCount();
    beginResetModel();
    m_messages = messages;
    rebuildIndex();
    endResetModel();
    if (rowCount() != before)
        Q_EMIT countChanged();
}

// Called through the stateChanged connection for each state after the first; it signals only the
// rows that differ, unless syncMessages has to restart the rows.
void MessageListModel::showState(const ChatState &state)
{
    // Messages first, so that an older page goes in below the spinner row that it replaces.
    if (state.messages.constData() != m_messages.constData() || state.messages.size() != m_messages.size())
        syncMessages(state.messages);

    // The live row: its flag, text and tools follow the controller's streaming id.
    const std::optional<QString> oldLive = m_liveId;
    const QList<ToolBadge> oldTools = m_tools;
    const QString oldStatus = m_liveStatus;
    m_liveId = state.streamingMessageId;
    m_tools = state.activeTools;
    m_liveStatus = state.liveStatus.value_or(QString());
    // When the live id moves, both the old and the new live row gain or lose their live roles; an
    // id with no row gives -1, which emitRowsChanged drops.
    if (oldLive != m_liveId) {
        QList<int> rows;
        for (const auto &id : {oldLive, m_liveId}) {
            if (id)
                rows.append(indexOfId(*id));
        }
        emitRowsChanged(rows, {LiveRole, LiveTextRole, LiveLengthRole, ToolsRole, LiveStatusRole});
    } else if (m_liveId) {
        // Same live row: only tools and status are checked here, since its text and length follow
        // onStreamingText instead.
        QList<int> roles;
        if (oldTools != m_tools)
            roles.append(ToolsRole);
        if (oldStatus != m_liveStatus)
            roles.append(LiveStatusRole);
        if (!roles.isEmpty())
            emitRowsChanged({indexOfId(*m_liveId)}, roles);
    }

    // Restore buttons: withheld while a reply streams or files are being restored.
    const bool available = !state.isStreaming && !state.isRestoring;
    if (available != m_restoreAvailable || state.checkpointIds != m_checkpoints) {
        // Each message's restorable flag is taken before the change and compared after it, so only
        // rows whose button appears or vanishes are signalled.
        QList<bool> before;
        before.reserve(m_messages.size());
        for (const ChatMessage &message : std::as_const(m_messages))
            before.append(restorable(message.id));
        m_restoreAvailable = available;
        m_checkpoints = state.checkpointIds;
        QList<int> rows;
        for (qsizetype i = 0; i < m_messages.size(); ++i) {
            if (before.at(i) != restorable(m_messages.at(i).id))
                rows.append(rowOfIndex(i));
        }
        emitRowsChanged(rows, {RestorableRole});
    }

    // Last, so the spinner row's place at index N is reckoned from the message count this state
    // left.
    syncLoadingRow(state.isLoadingOlder);
}

// Brings m_messages to next with few row signals: removals first, then a merge walk in which i
// runs over next and j over the kept messages. Matching ids pass through, runs of new ids are
// inserted at j, and a kept id met out of turn means a reorder.
void MessageListModel::syncMessages(const QList<ChatMessage> &next)
{
    QSet<QString> nextIds;
    nextIds.reserve(next.size());
    for (const ChatMessage &message : next)
        nextIds.insert(message.id);
    if (nextIds.size() != next.size()) {
        // Two messages under one id cannot be told apart by key: start over.
        restartWith(next);
        return;
    }
    const int countBefore = rowCount();
    removeMissing(nextIds);

    // What is left keeps its order; the new messages go in where they stand in the new list.
    QSet<QString> present;
    present.reserve(m_messages.size());
    for (const ChatMessage &message : std::as_const(m_messages))
        present.insert(message.id);
    // Ids of matched messages whose shown fields differ; their rows are signalled once the list is
    // final.
    QList<QString> changed;
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < next.size()) {
        if (j < m_messages.size() && m_messages.at(j).id == next.at(i).id) {
            if (!sameShown(m_messages.at(j), next.at(i)))
                changed.append(next.at(i).id);
            // The stored message is replaced even when sameShown holds, so the fields it does not
            // compare stay current.
            m_messages[j] = next.at(i);
            ++i;
            ++j;
            continue;
        }
        if (present.contains(next.at(i).id)) {
            // The order changed: no row-by-row account of that is worth having.
            restartWith(next);
            return;
        }
        // Gathers the whole run of new ids from i on, so that one insert signal covers it.
        qsizetype end = i;
        while (end < next.size() && !present.contains(next.at(end).id))
            ++end;
        const int count = int(end - i);
        // Inserted before list index j: rows N - j .. N - j + count - 1.
        const int firstRow = int(m_messages.size() - j);
        beginInsertRows({}, firstRow, firstRow + count - 1);
        m_messages.insert(j, count, ChatMessage {});
        std::copy(next.begin() + i, next.begin() + end, m_messages.begin() + j);
        // The index is rebuilt before endInsertRows, so views that query the new rows while that
        // signal runs find each id at its new place.
        rebuildIndex();
        endInsertRows();
        j += count;
        i = end;
    }
    // Share the controller's list from now on, so the next unchanged state is told at once.
    m_messages = next;
    rebuildIndex();
    QList<int> rows;
    for (const QString &id : std::as_const(changed))
        rows.append(indexOfId(id));
    // An empty role list tells views that any role of these rows may have changed.
    emitRowsChanged(rows, {});
    if (rowCount() != countBefore)
        Q_EMIT countChanged();
}

void MessageListModel::removeMissing(const QSet<QString> &nextIds)
{
    // Runs of removed messages, taken from the newest end so the indices before them hold.
    qsizetype i = m_messages.size() - 1;
    // Example: with N = 5 and list indices 2 and 3 missing, one signal removes rows 1..2;
    // rowOfIndex(i) is the lower row because i is the newer index.
    while (i >= 0) {
        if (nextIds.contains(m_messages.at(i).id)) {
            --i;
            continue;
        }
        qsizetype first = i;
        while (first > 0 && !nextIds.contains(m_messages.at(first - 1).id))
            --first;
        beginRemoveRows({}, rowOfIndex(i), rowOfIndex(first));
        m_messages.remove(first, i - first + 1);
        rebuildIndex();
        endRemoveRows();
        i = first - 1;
    }
}

void MessageListModel::rebuildIndex()
{
    m_indexById.clear();
    m_indexById.reserve(m_messages.size());
    for (qsizetype i = 0; i < m_messages.size(); ++i)
        m_indexById.insert(m_messages.at(i).id, i);
}

// The spinner row is the row at index N, one past the oldest message; nothing happens when the
// flag already matches.
void MessageListModel::syncLoadingRow(bool loading)
{
    if (loading == m_loadingOlder)
        return;
    const int row = int(m_messages.size());
    if (loading) {
        beginInsertRows({}, row, row);
        m_loadingOlder = true;
        endInsertRows();
    } else {
        beginRemoveRows({}, row, row);
        m_loadingOlder = false;
        endRemoveRows();
    }
    Q_EMIT countChanged();
    Q_EMIT loadingOlderChanged();
}

void MessageListModel::onStreamingText()
{
    // Only the live row's length is signalled; a live id with no row, or one whose message no
    // longer streams, sends nothing.
    if (!m_liveId)
        return;
    const int row = indexOfId(*m_liveId);
    // indexOfId gives a row, and rowOfIndex turns it back into a list index, since the mapping N -
    // 1 - x is its own inverse.
    if (row < 0 || !isLive(m_messages.at(rowOfIndex(row))))
        return;
    // The text goes to the body first; the row's length then follows it.
    m_liveFeed.announce();
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at, {LiveLengthRole});
}

bool MessageListModel::isLive(const ChatMessage &message) const
{
    // The message's own streaming flag and the controller's streaming id must agree, so a message
    // still flagged as streaming after the id moved shows as not live.
    return message.isStreaming && m_liveId && message.id == *m_liveId;
}

bool MessageListModel::restorable(const QString &id) const
{
    return m_restoreAvailable && m_checkpoints.contains(id);
}

// Example: rows {5, 3, 4, -1, 5, 9} become {3, 4, 5, 9} once negatives are dropped, the rows
// sorted and duplicates removed, and then go out as two signals, rows 3..5 and row 9.
void MessageListModel::emitRowsChanged(const QList<int> &rows, const QList<int> &roles)
{
    QList<int> sorted;
    for (int row : rows) {
        if (row >= 0)
            sorted.append(row);
    }
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // One signal per run of neighbouring rows.
    qsizetype i = 0;
    while (i < sorted.size()) {
        qsizetype end = i;
        while (end + 1 < sorted.size() && sorted.at(end + 1) == sorted.at(end) + 1)
            ++end;
        Q_EMIT dataChanged(index(sorted.at(i)), index(sorted.at(end)), roles);
        i = end + 1;
    }
}

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // The messages, plus one row for the spinner while older messages load.
    return int(m_messages.size()) + (m_loadingOlder ? 1 : 0);
}

// Takes a row, not a list index: row 0 is the newest message, m_messages[N - 1].
std::optional<ChatMessage> MessageListModel::messageAt(int row) const
{
    if (row < 0 || row >= m_messages.size())
        return std::nullopt;
    return m_messages.at(rowOfIndex(row));
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    // The row one past the last message is the spinner row: it answers with neutral values, and
    // any other role gives an empty string.
    if (row == m_messages.size()) {
        switch (role) {
        case IdRole:
            return loadingRowId;
        case KindRole:
            return rowKindName(MessageRowKind::loading);
        case LiveRole:
        case RestorableRole:
        case ExpandedRole:
            return false;
        case LiveLengthRole:
            return 0;
        case ToolsRole:
            return QVariantList {};
        default:
            return QString();
        }
    }
    const ChatMessage &message = m_messages.at(rowOfIndex(row));
    switch (role) {
    case IdRole:
        return message.id;
    case KindRole:
        return rowKindName(rowKindOf(message.role));
    case ContentRole:
        return message.content;
    case ProviderIdRole:
        return message.providerId.value_or(QString());
    case AgentLabelRole:
        return agentLabel(message.providerId);
    case ModelNameRole:
        return message.model.value_or(QString());
    case TimeRole:
        return messageTime(message.createdAt);
    case LiveRole:
        return isLive(message);
    case LiveTextRole:
        // The live text and length are read from the controller at each call, not from the stored
        // message, so they are current between state changes.
        return isLive(message) && m_controller ? m_controller->streamingText() : QString();
    case LiveLengthRole:
        return isLive(message) && m_controller ? int(m_controller->streamingReply().size()) : 0;
    case ToolsRole: {
        QVariantList tools;
        if (!isLive(message))
            return tools;
        for (const ToolBadge &badge : m_tools) {
            tools.append(QVariantMap {
                {QStringLiteral("name"), badge.name},
                {QStringLiteral("detail"), badge.detail.value_or(QString())},
            });
        }
        return tools;
    }
    case LiveStatusRole:
        return isLive(message) ? m_liveStatus : QString();
    case RestorableRole:
        return restorable(message.id);
    case ExpandedRole:
        return m_expanded.contains(message.id);
    case RenderKeyRole:
        // The key changes whenever the content's length or hash does; for example, content of 5
        // characters under id m1 gives m1:5: followed by the hash in hex.
        return message.id + u':' + QString::number(message.content.size()) + u':'
            + QString::number(qHash(message.content), 16);
    default:
        return {};
    }
}

bool MessageListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only ExpandedRole on message rows can be written; the call returns true even when the flag
    // already had that value.
    if (role != ExpandedRole || !index.isValid()
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)
        || index.row() >= m_messages.size())
        return false;
    setExpanded(m_messages.at(rowOfIndex(index.row())).id, value.toBool());
    return true;
}

Qt::ItemFlags MessageListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Only message rows are editable, which matches what setData accepts.
    if (index.row() < m_messages.size())
        flags |= Qt::ItemIsEditable;
    return flags;
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    return {
        {IdRole, "messageId"},
        {KindRole, "kind"},
        {ContentRole, "content"},
        {ProviderIdRole, "providerId"},
        {AgentLabelRole, "agentLabel"},
        {ModelNameRole, "modelName"},
        {TimeRole, "time"},
        {LiveRole, "live"},
        {LiveTextRole, "liveText"},
        {LiveLengthRole, "liveLength"},
        {ToolsRole, "tools"},
        {LiveStatusRole, "liveStatus"},
        {RestorableRole, "restorable"},
        {ExpandedRole, "expanded"},
        {RenderKeyRole, "renderKey"},
    };
}

int MessageListModel::indexOfId(const QString &messageId) const
{
    const auto it = m_indexById.constFind(messageId);
    if (it == m_indexById.constEnd())
        return -1;
    return rowOfIndex(*it);
}

void MessageListModel::setExpanded(const QString &messageId, bool expanded)
{
    // The flag is stored by id even for an id with no row, so it is already set when that message
    // appears later; a row is signalled only when one exists.
    const bool was = m_expanded.contains(messageId);
    if (was == expanded)
        return;
    if (expanded)
        m_expanded.insert(messageId);
    else
        m_expanded.remove(messageId);
    const int row = indexOfId(messageId);
    if (row >= 0)
        emitRowsChanged({row}, {ExpandedRole});
}

void MessageListModel::restore(const QString &messageId)
{
    const int row = indexOfId(messageId);
    // Does nothing without a controller, for an id with no row, or while restoring is withheld.
    if (!m_controller || row < 0 || !restorable(messageId))
        return;
    // It puts the user's files back: the run waits for it before it ends.
    keepIn(m_scope, m_controller->restoreCheckpoint(*messageAt(row)));
}

} // namespace varnel
