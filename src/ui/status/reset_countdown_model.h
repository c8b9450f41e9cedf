#pragma once
// One shown countdown to the end of an agent's limit: "resets in 1h 5m", computed from the
// view clock whenever it is read. Its own periodic timer of 30 seconds, running from creation
// until it is destroyed, only announces that the text is due to be drawn again.
//   ResetCountdownModel { scope: App.scope; resetAt: row.resetAt }

#include "app/scope/app_scope.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace varnel {

struct ViewClock;

class ResetCountdownModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(varnel::AppScope *scope READ scope WRITE setScope NOTIFY scopeChanged REQUIRED)
    // Seconds since 1970.
    Q_PROPERTY(double resetAt READ resetAt WRITE setResetAt NOTIFY resetAtChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    static constexpr int tickMs = 30'000;

    explicit ResetCountdownModel(QObject *parent = nullptr);

    [[nodiscard]] AppScope *scope() const { return m_scope; }
    void setScope(AppScope *scope);
    [[nodiscard]] double resetAt() const { return double(m_resetAt); }
    void setResetAt(double resetAt);
    [[nodiscard]] QString text() const;
    [[nodiscard]] const QTimer &timer() const { return m_timer; }

Q_SIGNALS:
    void scopeChanged();
    void resetAtChanged();
    void textChanged();

private:
    AppScope *m_scope = nullptr;
    std::shared_ptr<ViewClock> m_clock;
    qint64 m_resetAt = 0;
    QTimer m_timer;
};

} // namespace varnel
