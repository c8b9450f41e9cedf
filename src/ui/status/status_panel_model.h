#pragma once
// The status panel's view of the run: one row per configured agent, whether a full check runs,
// the agent programs found on the search path, and which agent answers in the open chat.
//   StatusPanelModel { scope: App.scope }
// refresh() re-checks every agent, as the user asked for it.

#include "app/scope/app_scope.h"
#include "ui/status/status_row_list.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace varnel {

class ChatController;
class ProviderRegistry;
class ProviderStatusesController;
class WorkspaceController;
struct ViewClock;

class StatusPanelModel
    : public QObject
    , public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(varnel::AppScope *scope READ scope WRITE setScope NOTIFY scopeChanged REQUIRED)
    Q_PROPERTY(varnel::StatusRowList *rows READ rows CONSTANT)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(QStringList detectedAgents READ detectedAgents NOTIFY detectedAgentsChanged)
    // The agent answering in the open chat; "" with no chat open.
    Q_PROPERTY(QString activeAgentId READ activeAgentId NOTIFY activeAgentIdChanged)

public:
    explicit StatusPanelModel(QObject *parent = nullptr);
    ~StatusPanelModel() override;

    [[nodiscard]] AppScope *scope() const { return m_scope; }
    void setScope(AppScope *scope);
    [[nodiscard]] StatusRowList *rows() { return &m_rows; }
    [[nodiscard]] bool refreshing() const { return m_refreshing; }
    [[nodiscard]] QStringList detectedAgents() const { return m_detected; }
    [[nodiscard]] QString activeAgentId() const { return m_activeAgentId; }

    // Checks every agent again and forgets the sign-in problems chats reported; nothing while a
    // check of all agents runs.
    Q_INVOKABLE void refresh();
    [[nodiscard]] Q_INVOKABLE QString addAgentTooltip(const QString &executable) const;

    void classBegin() override;
    void componentComplete() override;

Q_SIGNALS:
    void scopeChanged();
    void refreshingChanged();
    void detectedAgentsChanged();
    void activeAgentIdChanged();

private:
    void start();
    void followWorkspace();
    void readActiveAgent();
    void update();

    AppScope *m_scope = nullptr;
    bool m_complete = true;
    Watch<ProviderRegistry> m_registry;
    Watch<ProviderStatusesController> m_statuses;
    Watch<WorkspaceController> m_workspace;
    Watch<ChatController> m_chat;
    QString m_chatId;
    std::shared_ptr<ViewClock> m_clock;
    StatusRowList m_rows;
    bool m_refreshing = false;
    QStringList m_detected;
    QString m_activeAgentId;
};

} // namespace varnel
