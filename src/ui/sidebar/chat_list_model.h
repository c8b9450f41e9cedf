#pragma once
// One project's chats in the sidebar: the live list (the most recently updated first), row by
// row, each with whether it is the open chat and whether its turn is running. Made per shown
// project (`ChatListModel { scope: App.scope; projectId: ... }`), so a collapsed project watches
// nothing.

#include "app/scope/app_scope.h"
#include "app/scope/async_value.h"
#include "models/chat_session.h"
#include "ui/kit/row_sync.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace varnel {

class StreamingSessions;
class WorkspaceController;

class ChatListModel : public varnel::RowSyncModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(varnel::AppScope *scope READ scope WRITE setScope NOTIFY sourceChanged)
    Q_PROPERTY(QString projectId READ projectId WRITE setProjectId NOTIFY sourceChanged)
    // The first list arrived (and no error replaced it since).
    Q_PROPERTY(bool ready READ ready NOTIFY stateChanged)
    // The live query's error while it fails; empty otherwise.
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)

public:
    enum Role {
        ChatIdRole = Qt::UserRole + 1,
        ProjectIdRole,
        TitleRole,
        // The chat open in the workspace.
        OpenRole,
        // Its turn is running (a turn waiting for a reset is not).
        RunningRole,
    };
    Q_ENUM(Role)

    explicit ChatListModel(QObject *parent = nullptr);

    [[nodiscard]] AppScope *scope() const { return m_scope; }
    void setScope(AppScope *scope);
    [[nodiscard]] QString projectId() const { return m_projectId; }
    void setProjectId(const QString &projectId);

    [[nodiscard]] int count() const override { return int(m_rows.size()); }
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] bool ready() const;
    [[nodiscard]] QString errorText() const;

Q_SIGNALS:
    void sourceChanged();
    void stateChanged();

private:
    struct Row {
        ChatSession chat;
        bool open = false;
        bool running = false;
    };
    void watchSources();
    void refresh();

    QPointer<AppScope> m_scope;
    QString m_projectId;
    Watch<AsyncValue<QList<ChatSession>>> m_source;
    Watch<WorkspaceController> m_workspace;
    Watch<StreamingSessions> m_streaming;
    QList<Row> m_rows;
};

} // namespace varnel
