#pragma once
// Whether anonymous usage analytics are on, the installation's id, and the one start event per run.

#include "app/scope/app_scope.h"
#include "app/scope/state_notifier.h"
#include "app/scope/unread_changes.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace varnel {

class AnalyticsClient;
class SettingsRepository;

class AnalyticsController : public StateHolder<bool>
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled NOTIFY stateChanged)
public:
    // On at once; the stored choice and id are read after the current work.
    AnalyticsController(Ref ref, std::shared_ptr<SettingsRepository> settings, std::shared_ptr<AnalyticsClient> client);

    // Starts sending the event when analytics are on and the id is known; never waits for it.
    void track(const QString &event);
    // The state first, then the stored choice; a failed write reaches the caller.
    QCoro::Task<> setEnabled(bool value);

    [[nodiscard]] bool enabled() const { return state(); }
    [[nodiscard]] const std::optional<QString> &distinctId() const { return m_distinctId; }
    [[nodiscard]] bool initialized() const { return m_initialized; }
    // False once the build that made it is disposed or rebuilt: its coroutines stop at their next wait.
    [[nodiscard]] bool alive() const { return m_ref.alive(); }

    static inline const QString appOpened = QStringLiteral("app_opened");

private:
    QCoro::Task<> _init();

    Ref m_ref;
    std::shared_ptr<SettingsRepository> m_settings;
    std::shared_ptr<AnalyticsClient> m_client;
    std::optional<QString> m_distinctId;
    bool m_initialized = false;
    bool m_openedSent = false;
    // The user's choice made before the stored one was read wins over the stored one.
    UnreadChanges<bool> m_unread;
};

extern const Provider<AnalyticsClient> analyticsClientProvider;
extern const Provider<AnalyticsController> analyticsProvider;

} // namespace varnel
