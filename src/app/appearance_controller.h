#pragma once
// The theme and the onboarding state, stored under `theme_mode`, `onboarding_done` and
// `consent_version`. The root view waits for onboardingKnown before it shows anything.

#include "app/appearance_state.h"
#include "app/scope/app_scope.h"
#include "app/scope/state_notifier.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace varnel {

class SettingsRepository;

class AppearanceController : public StateHolder<AppearanceState>
{
    Q_OBJECT
    Q_PROPERTY(int themeMode READ themeModeValue NOTIFY stateChanged)
    Q_PROPERTY(bool onboardingKnown READ onboardingKnown NOTIFY stateChanged)
    Q_PROPERTY(bool onboardingDone READ onboardingDone NOTIFY stateChanged)
    Q_PROPERTY(bool consentAccepted READ consentAccepted NOTIFY stateChanged)
public:
    // Starts from the initial state and schedules the load of the stored values.
    AppearanceController(Ref ref, std::shared_ptr<SettingsRepository> settings);

    QCoro::Task<> setThemeMode(ThemeMode mode);
    QCoro::Task<> finishOnboarding();
    QCoro::Task<> showOnboarding();

    [[nodiscard]] int themeModeValue() const { return int(state().themeMode); }
    [[nodiscard]] bool onboardingKnown() const { return state().onboardingDone.has_value(); }
    [[nodiscard]] bool onboardingDone() const { return state().onboardingDone.value_or(false); }
    [[nodiscard]] bool consentAccepted() const { return state().consentAccepted; }
    // False once the build that made it is disposed or rebuilt: its coroutines stop at their next wait.
    [[nodiscard]] bool alive() const { return m_ref.alive(); }

private:
    QCoro::Task<> _load();

    Ref m_ref;
    std::shared_ptr<SettingsRepository> m_settings;
    // Set by a setter before the load finished: the load then leaves that value alone.
    AppearanceState::Patch m_setBeforeLoad;
};

extern const Provider<AppearanceController> appearanceProvider;

} // namespace varnel
