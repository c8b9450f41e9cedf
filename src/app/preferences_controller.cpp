/*
 * Holds the behaviour preferences as observable state. The constructor schedules a load from
 * settings, and each setter changes the state at once and then stores its key. Setter values are
 * also remembered in m_setBeforeLoad and laid over the loaded values, so a change made while the
 * load runs is not undone by it. Global instructions bypass the state and go straight to settings.
 */
#include "app/preferences_controller.h"

#include "app/data_providers.h"
#include "data/settings_keys.h"
#include "data/settings_repository.h"
#include "support/guard.h"
#include "support/next_turn.h"

#include <algorithm>

namespace varnel {

namespace {

// Overwrites the field only when the patch carries a value, so changes to different fields
// accumulate.
template<typename T>
void keep(std::optional<T> &field, const std::optional<T> &changed)
{
    if (changed)
        field = changed;
}

} // namespace

const Provider<PreferencesController> preferencesProvider {"preferencesProvider", [](const Ref &ref) {
                                                               return std::make_shared<PreferencesController>(
                                                                   ref, ref.read(settingsRepositoryProvider));
                                                           }};

PreferencesController::PreferencesController(Ref ref, std::shared_ptr<SettingsRepository> settings)
    : m_ref(std::move(ref))
    , m_settings(std::move(settings))
{
    // Deferred until the current work is done and guarded, so a controller that is gone by then
    // never loads.
    m_ref.track(afterCurrentWork(Guard(this), [this] { return _load(); }));
}

QCoro::Task<> PreferencesController::_load()
{
    const Guard guard(this);
    const Preferences loaded = co_await Preferences::load(m_settings);
    // The controller may have been destroyed or rebuilt during the read; in that case nothing is
    // set.
    if (!guard)
        co_return;
    setState(loaded.copyWith(m_setBeforeLoad));
}

void PreferencesController::_set(const Preferences::Patch &patch)
{
    keep(m_setBeforeLoad.autoReturn, patch.autoReturn);
    keep(m_setBeforeLoad.queueWhenLimited, patch.queueWhenLimited);
    keep(m_setBeforeLoad.fallbackCooldownMinutes, patch.fallbackCooldownMinutes);
    keep(m_setBeforeLoad.permissionMode, patch.permissionMode);
    // The state changes before the store is written, so the shown value updates while the write is
    // still pending.
    setState(state().copyWith(patch));
}

QCoro::Task<> PreferencesController::setAutoReturn(bool value)
{
    _set({.autoReturn = value});
    co_await m_settings->setBool(QString::fromUtf16(settings_keys::autoReturn), value);
}

QCoro::Task<> PreferencesController::setQueueWhenLimited(bool value)
{
    _set({.queueWhenLimited = value});
    co_await m_settings->setBool(QString::fromUtf16(settings_keys::queueWhenLimited), value);
}

QCoro::Task<> PreferencesController::setFallbackCooldownMinutes(int minutes)
{
    // Example: with the range 1..1440, a 0 becomes 1 and a 2000 becomes 1440. The clamped value is
    // both shown and stored, as a decimal string.
    const int clamped
        = std::clamp(minutes, settings_keys::minFallbackCooldownMinutes, settings_keys::maxFallbackCooldownMinutes);
    _set({.fallbackCooldownMinutes = clamped});
    co_await m_settings->setString(
        QString::fromUtf16(settings_keys::fallbackCooldownMinutes), QString::number(clamped));
}

QCoro::Task<> PreferencesController::setPermissionMode(PermissionMode mode)
{
    _set({.permissionMode = mode});
    co_await m_settings->setString(QString::fromUtf16(settings_keys::permissionMode), permissionModeWireValue(mode));
}

QCoro::Task<QString> PreferencesController::globalInstructions()
{
    // Copied to a local so the coroutine frame keeps the repository even if the controller goes
    // during the read.
    const auto settings = m_settings;
    const std::optional<QString> stored
        = co_await settings->getString(QString::fromUtf16(settings_keys::globalInstructions));
    co_return stored.value_or(QString());
}

QCoro::Task<> PreferencesController::setGlobalInstructions(QString text)
{
    const auto settings = m_settings;
    co_await settings->setString(QString::fromUtf16(settings_keys::globalInstructions), text);
}

} // namespace varnel
