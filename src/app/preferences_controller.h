#pragma once
// The behaviour preferences, stored one key each.

#include "app/preferences.h"
#include "app/scope/app_scope.h"
#include "app/scope/state_notifier.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace varnel {

class SettingsRepository;

class PreferencesController : public StateHolder<Preferences>
{
    Q_OBJECT
    Q_PROPERTY(bool autoReturn READ autoReturn NOTIFY stateChanged)
    Q_PROPERTY(bool queueWhenLimited READ queueWhenLimited NOTIFY stateChanged)
    Q_PROPERTY(int fallbackCooldownMinutes READ fallbackCooldownMinutes NOTIFY stateChanged)
public:
    // Starts from the defaults and schedules the load of the stored preferences.
    PreferencesController(Ref ref, std::shared_ptr<SettingsRepository> settings);

    QCoro::Task<> setAutoReturn(bool value);
    QCoro::Task<> setQueueWhenLimited(bool value);
    // Clamped to 1..1440 before it is shown or stored.
    QCoro::Task<> setFallbackCooldownMinutes(int minutes);
    QCoro::Task<> setPermissionMode(PermissionMode mode);

    // The instructions every agent follows in every project, exactly as typed (none stored: empty).
    // Not part of the state: read afresh each time, as a send reads them too. Both throw when the
    // store fails.
    QCoro::Task<QString> globalInstructions();
    QCoro::Task<> setGlobalInstructions(QString text);

    [[nodiscard]] bool autoReturn() const { return state().autoReturn; }
    [[nodiscard]] bool queueWhenLimited() const { return state().queueWhenLimited; }
    [[nodiscard]] int fallbackCooldownMinutes() const { return state().fallbackCooldownMinutes; }
    // False once the build that made it is disposed or rebuilt: its coroutines stop at their next wait.
    [[nodiscard]] bool alive() const { return m_ref.alive(); }

private:
    QCoro::Task<> _load();
    void _set(const Preferences::Patch &patch);

    Ref m_ref;
    std::shared_ptr<SettingsRepository> m_settings;
    // What the setters changed before the load finished: the load leaves those values alone.
    Preferences::Patch m_setBeforeLoad;
};

extern const Provider<PreferencesController> preferencesProvider;

} // namespace varnel
