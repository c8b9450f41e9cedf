/*
 * Reads and stores the theme mode, the onboarding flag and the consent version. The constructor
 * schedules _load after the current work. Each setter changes the state at once, notes the value
 * in m_setBeforeLoad and then writes it. When _load finishes, it takes the stored values except
 * the noted ones, so a choice made during the load is not undone by an older stored value.
 * onboardingDone stays none until _load ends or a setter sets it, and onboardingKnown reports
 * that.
 */
#include "app/appearance_controller.h"

#include "app/data_providers.h"
#include "data/settings_keys.h"
#include "data/settings_repository.h"
#include "support/guard.h"
#include "support/next_turn.h"

namespace varnel {

namespace {

namespace keys = settings_keys;

const QString themeModeKey = QString::fromUtf16(keys::themeMode);
const QString onboardingDoneKey = QString::fromUtf16(keys::onboardingDone);
const QString consentVersionKey = QString::fromUtf16(keys::consentVersion);

ThemeMode themeModeFrom(const std::optional<QString> &stored)
{
    // Any text other than light or dark, as readThemeMode returns it, gives the system mode.
    const QString text = keys::readThemeMode(stored);
    if (text == QLatin1String("light"))
        return ThemeMode::light;
    if (text == QLatin1String("dark"))
        return ThemeMode::dark;
    return ThemeMode::system;
}

QString themeModeText(ThemeMode mode)
{
    // The switch has no default, so system and any value outside the enum both reach the system
    // text below.
    switch (mode) {
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::system:
        break;
    }
    return QStringLiteral("system");
}

} // namespace

const Provider<AppearanceController> appearanceProvider {"appearanceProvider", [](const Ref &ref) {
                                                             return std::make_shared<AppearanceController>(
                                                                 ref, ref.read(settingsRepositoryProvider));
                                                         }};

AppearanceController::AppearanceController(Ref ref, std::shared_ptr<SettingsRepository> settings)
    : m_ref(std::move(ref))
    , m_settings(std::move(settings))
{
    m_ref.track(afterCurrentWork(Guard(this), [this] { return _load(); }));
}

QCoro::Task<> AppearanceController::_load()
{
    const Guard guard(this);
    const auto settings = m_settings;
    // A failed read keeps what was read before it; the rest take their defaults.
    AppearanceState loaded {.onboardingDone = false};
    try {
        loaded.themeMode = themeModeFrom(co_await settings->getString(themeModeKey));
        loaded.onboardingDone = co_await settings->getBool(onboardingDoneKey, keys::defaultOnboardingDone);
        loaded.consentAccepted = keys::readConsentAccepted(co_await settings->getString(consentVersionKey));
    } catch (...) { }
    if (!guard)
        co_return;
    // For each field a setter touched, the current value wins. For example, setThemeMode(dark)
    // during the load keeps dark even when light is stored.
    const AppearanceState current = state();
    setState(loaded.copyWith({
        .themeMode = m_setBeforeLoad.themeMode ? std::optional(current.themeMode) : std::nullopt,
        .onboardingDone = m_setBeforeLoad.onboardingDone ? current.onboardingDone : std::nullopt,
        .consentAccepted = m_setBeforeLoad.consentAccepted ? std::optional(current.consentAccepted) : std::nullopt,
    }));
}

QCoro::Task<> AppearanceController::setThemeMode(ThemeMode mode)
{
    // Noted before the write so that a load finishing meanwhile keeps this mode. A failed write
    // reaches the caller after the state has already changed.
    m_setBeforeLoad.themeMode = mode;
    setState(state().copyWith({.themeMode = mode}));
    co_await m_settings->setString(themeModeKey, themeModeText(mode));
}

QCoro::Task<> AppearanceController::finishOnboarding()
{
    m_setBeforeLoad.onboardingDone = true;
    m_setBeforeLoad.consentAccepted = true;
    // Finishing onboarding also accepts consent. The two writes run in order, so if the first
    // fails the consent version is never written.
    setState(state().copyWith({.onboardingDone = true, .consentAccepted = true}));
    const auto settings = m_settings;
    co_await settings->setString(onboardingDoneKey, QStringLiteral("true"));
    // The current consent version number is stored; on load, readConsentAccepted turns the stored
    // text back into consentAccepted.
    co_await settings->setString(consentVersionKey, QString::number(keys::currentConsentVersion));
}

QCoro::Task<> AppearanceController::showOnboarding()
{
    // Only onboardingDone is reset; consent stays as it was.
    m_setBeforeLoad.onboardingDone = false;
    setState(state().copyWith({.onboardingDone = false}));
    co_await m_settings->setString(onboardingDoneKey, QStringLiteral("false"));
}

} // namespace varnel
