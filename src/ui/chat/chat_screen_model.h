#pragma once
// The chat screen's view of the workspace: which chat is open (its pane is made anew for each
// one) and, for the placeholder shown with none open, whether any project exists yet.
//   ChatScreenModel { scope: App.scope }

#include "app/scope/app_scope.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace varnel {

class WorkspaceController;
struct Project;
template<typename T>
class AsyncValue;

class ChatScreenModel
    : public QObject
    , public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(varnel::AppScope *scope READ scope WRITE setScope NOTIFY scopeChanged REQUIRED)
    // "" with no chat open.
    Q_PROPERTY(QString chatId READ chatId NOTIFY activeChatChanged)
    Q_PROPERTY(QString projectId READ projectId NOTIFY activeChatChanged)
    // The latest known project list has a project; no list yet counts as none.
    Q_PROPERTY(bool hasProjects READ hasProjects NOTIFY hasProjectsChanged)

public:
    explicit ChatScreenModel(QObject *parent = nullptr);
    ~ChatScreenModel() override;

    [[nodiscard]] AppScope *scope() const { return m_scope; }
    void setScope(AppScope *scope);
    [[nodiscard]] QString chatId() const { return m_chatId; }
    [[nodiscard]] QString projectId() const { return m_projectId; }
    [[nodiscard]] bool hasProjects() const { return m_hasProjects; }

    void classBegin() override;
    void componentComplete() override;

Q_SIGNALS:
    void scopeChanged();
    void activeChatChanged();
    void hasProjectsChanged();

private:
    void start();
    void readWorkspace();
    void readProjects();

    AppScope *m_scope = nullptr;
    bool m_complete = true;
    Watch<WorkspaceController> m_workspace;
    Watch<AsyncValue<QList<Project>>> m_projects;
    QString m_chatId;
    QString m_projectId;
    bool m_hasProjects = false;
};

} // namespace varnel
