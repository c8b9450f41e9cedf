#pragma once
// The base of the per-view models about one thing of the run (an agent, a chat): QML gives them
// the run's scope and the thing's id, and each starts (reads and watches what it shows) once both
// are set and its component is complete, and again whenever either changes. The id's property is
// the subclass's, named for what it identifies.

#include "app/scope/app_scope.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace varnel {

class ScopedViewModel
    : public QObject
    , public QQmlParserStatus
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(varnel::AppScope *scope READ scope WRITE setScope NOTIFY scopeChanged REQUIRED)

public:
    using QObject::QObject;

    [[nodiscard]] AppScope *scope() const { return m_scope; }
    void setScope(AppScope *scope);

    void classBegin() override;
    void componentComplete() override;

Q_SIGNALS:
    void scopeChanged();

protected:
    // Runs with the scope and a non-empty id.
    virtual void start() = 0;
    // Starts when it can: also for a subclass's own inputs that change what it watches.
    void startWhenReady();

    [[nodiscard]] const QString &id() const { return m_id; }
    // Answers whether the id changed; the subclass announces it and then starts again.
    bool storeId(const QString &id);

private:
    AppScope *m_scope = nullptr;
    QString m_id;
    // Made from C++ there is no component to wait for.
    bool m_complete = true;
};

} // namespace varnel
