#pragma once
// The rows of one chat's message list, newest first, fed from the chat controller's state. Rows
// change one by one: an older page is inserted above the old top, a new message below, a
// changed message updates its own row, and each flush of the live reply updates only the live
// row's text. While an older page loads, one more row stands at the top for the spinner.

#include "app/chat/chat_controller.h"
#include "app/chat/tool_badge.h"
#include "app/scope/app_scope.h"
#include "models/chat_message.h"
#include "ui/chat/live_reply_feed.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace varnel {

class MessageListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    // The run's scope and the chat: the model watches that chat's controller (and so keeps it).
    Q_PROPERTY(varnel::AppScope *scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)
    Q_PROPERTY(int count READ rowCountProperty NOTIFY countChanged)
    // No messages at all: the view shows the greeting instead of the list.
    Q_PROPERTY(bool empty READ isEmpty NOTIFY countChanged)
    Q_PROPERTY(bool loadingOlder READ loadingOlder NOTIFY loadingOlderChanged)
    // The live reply's text, for the live row's body (the rows carry only its length).
    Q_PROPERTY(varnel::LiveReplyFeed *liveFeed READ liveFeed CONSTANT)
public:
    enum Role {
        // The message id; "__loading_older__" for the spinner row.
        IdRole = Qt::UserRole + 1,
        // "user", "agent", "notice" or "loading".
        KindRole,
        // The stored content.
        ContentRole,
        // The agent's id; empty when the message has none.
        ProviderIdRole,
        // "Claude Code", "Agent", a custom agent's id...
        AgentLabelRole,
        // The model of the reply; empty when none.
        ModelNameRole,
        // "HH:mm" in local time.
        TimeRole,
        // This is the reply that is streaming now.
        LiveRole,
        // The live reply's text so far; empty on every other row. For C++ callers: the view reads the
        // text through liveFeed, so that it holds no share of the controller's growing text.
        LiveTextRole,
        // The length of the live reply's text so far; 0 on every other row. Changes at each flush.
        LiveLengthRole,
        // The tools the live reply runs, each {name, detail}; empty on every other row.
        ToolsRole,
        // What the agent of the live reply last said while it got nowhere ("Reconnecting... 2/5");
        // empty once the reply moves on, and on every other row.
        LiveStatusRole,
        // The row shows a restore button: it has a restore point and no reply streams and no
        // restore runs.
        RestorableRole,
        // The user asked to see the whole of a long message. Kept by message id, so it outlives
        // the row's view.
        ExpandedRole,
        // The message and the revision of its text ("<id>:<length>:<hash>"): a rendered body of one
        // key shows what any row of that key would show.
        RenderKeyRole,
    };
    Q_ENUM(Role)

    explicit MessageListModel(QObject *parent = nullptr);
    ~MessageListModel() override;

    [[nodiscard]] AppScope *scope() const { return m_scope; }
    void setScope(AppScope *scope);
    [[nodiscard]] const QString &chatId() const { return m_chatId; }
    void setChatId(const QString &chatId);

    // The controller whose state the rows follow; not owned. Its current state is taken whole.
    void setController(ChatController *controller);
    [[nodiscard]] ChatController *controller() const { return m_controller; }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex &index) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // The row of a message id; -1 for any other key.
    Q_INVOKABLE [[nodiscard]] int indexOfId(const QString &messageId) const;
    Q_INVOKABLE void setExpanded(const QString &messageId, bool expanded);
    // Restores the project's files to the message's restore point (the caller has asked first).
    Q_INVOKABLE void restore(const QString &messageId);

    [[nodiscard]] int rowCountProperty() const { return rowCount(); }
    [[nodiscard]] bool isEmpty() const { return m_messages.isEmpty(); }
    [[nodiscard]] bool loadingOlder() const { return m_loadingOlder; }
    [[nodiscard]] LiveReplyFeed *liveFeed() { return &m_liveFeed; }
    // The message shown at a row; absent for the spinner row or a row out of range.
    [[nodiscard]] std::optional<ChatMessage> messageAt(int row) const;

    static const QString loadingRowId;

    // Follows one published state of the chat, row by row (the controller's states arrive here).
    void showState(const ChatState &state);

Q_SIGNALS:
    void scopeChanged();
    void chatIdChanged();
    void countChanged();
    void loadingOlderChanged();

private:
    void watchChat();
    void resetTo(const ChatState &state);
    void syncMessages(const QList<ChatMessage> &next);
    // Starts the rows over with these messages, the rest of the state kept.
    void restartWith(const QList<ChatMessage> &messages);
    void removeMissing(const QSet<QString> &nextIds);
    void rebuildIndex();
    void syncLoadingRow(bool loading);
    void onStreamingText();
    [[nodiscard]] bool isLive(const ChatMessage &message) const;
    [[nodiscard]] bool restorable(const QString &id) const;
    [[nodiscard]] int rowOfIndex(qsizetype listIndex) const { return int(m_messages.size() - 1 - listIndex); }
    void emitRowsChanged(const QList<int> &rows, const QList<int> &roles);

    QPointer<AppScope> m_scope;
    QString m_chatId;
    Watch<ChatController> m_watch;
    QPointer<ChatController> m_controller;
    // Oldest first, as the controller holds them; row r shows m_messages[N - 1 - r].
    QList<ChatMessage> m_messages;
    QHash<QString, qsizetype> m_indexById;
    std::optional<QString> m_liveId;
    QList<ToolBadge> m_tools;
    QString m_liveStatus;
    QSet<QString> m_checkpoints;
    bool m_restoreAvailable = false;
    bool m_loadingOlder = false;
    QSet<QString> m_expanded;
    LiveReplyFeed m_liveFeed;
};

} // namespace varnel
