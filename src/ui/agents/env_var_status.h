#pragma once
// Whether one environment variable is set, for the connection dialog's status line. Nothing is
// shown until the answer is there, or when it could not be had. QML makes one per line:
//   EnvVarStatus { scope: App.scope; name: "GEMINI_API_KEY" }

#include "app/scope/app_scope.h"
#include "app/scope/async_value.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace varnel {

class EnvVarStatus
    : public QObject
    , public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(varnel::AppScope *scope READ scope WRITE setScope NOTIFY scopeChanged REQUIRED)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged REQUIRED)
    // The answer is there: the line shows.
    Q_PROPERTY(bool known READ isKnown NOTIFY changed)
    Q_PROPERTY(bool set READ isSet NOTIFY changed)
    // "<NAME> is set" or "<NAME> is not set"; empty while unknown.
    Q_PROPERTY(QString text READ text NOTIFY changed)

public:
    explicit EnvVarStatus(QObject *parent = nullptr);

    [[nodiscard]] AppScope *scope() const { return m_scope; }
    void setScope(AppScope *scope);
    [[nodiscard]] QString name() const { return m_name; }
    void setName(const QString &name);
    [[nodiscard]] bool isKnown() const;
    [[nodiscard]] bool isSet() const;
    [[nodiscard]] QString text() const;

    void classBegin() override { m_complete = false; }
    void componentComplete() override;

Q_SIGNALS:
    void scopeChanged();
    void nameChanged();
    void changed();

private:
    void watchWhenReady();

    AppScope *m_scope = nullptr;
    QString m_name;
    bool m_complete = true;
    Watch<AsyncValue<bool>> m_value;
};

} // namespace varnel
