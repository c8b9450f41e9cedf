/*
 * Reads the stored behaviour preferences, one settings key each, into a Preferences value.
 */
#include "app/preferences.h"

#include "data/settings_keys.h"
#include "data/settings_repository.h"

namespace varnel {

QCoro::Task<Preferences> Preferences::load(std::shared_ptr<SettingsRepository> settings)
{
    namespace keys = settings_keys;
    // The four reads run one after another. If any of them throws, the whole result is the
    // defaults, never a mix of stored and default values.
    try {
        const auto minutes = co_await settings->getString(QString::fromUtf16(keys::fallbackCooldownMinutes));
        const auto mode = co_await settings->getString(QString::fromUtf16(keys::permissionMode));
        const bool autoReturnValue
            = co_await settings->getBool(QString::fromUtf16(keys::autoReturn), keys::defaultAutoReturn);
        const bool queueValue
            = co_await settings->getBool(QString::fromUtf16(keys::queueWhenLimited), keys::defaultQueueWhenLimited);
        // A missing permission mode falls back to ask.
        co_return Preferences {autoReturnValue, queueValue, keys::readFallbackCooldownMinutes(minutes),
            mode ? permissionModeFromWireValue(*mode) : PermissionMode::ask};
    } catch (...) {
        co_return Preferences {};
    }
}

} // namespace varnel
