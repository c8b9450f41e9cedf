#pragma once
// The base of the per-view models about one agent: QML gives them the run's scope and the
// agent's id, and each starts (reads and watches what it shows) once both are set and its
// component is complete, and again whenever either changes.

#include "ui/state/app_scope.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace varnel {

class AgentViewModel
    : public QObject
    , public QQmlParserStatus
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(varnel::AppScope *scope READ scope WRITE setScope NOTIFY scopeChanged REQUIRED)
    Q_PROPERTY(QString agentId READ agentId WRITE setAgentId NOTIFY agentIdChanged REQUIRED)

public:
    using QObject::QObject;

    [[nodiscard]] AppScope *scope() const { return m_scope; }
    void setScope(AppScope *scope);
    [[nodiscard]] QString agentId() const { return m_agentId; }
    void setAgentId(const QString &agentId);

    void classBegin() override;
    void componentComplete() override;

Q_SIGNALS:
    void scopeChanged();
    void agentIdChanged();

protected:
    // Runs with the scope and a non-empty agent id.
    virtual void start() = 0;

private:
    void startWhenReady();

    AppScope *m_scope = nullptr;
    QString m_agentId;
    // Made from C++ there is no component to wait for.
    bool m_complete = true;
};

} // namespace varnel
