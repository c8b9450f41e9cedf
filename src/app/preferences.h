#pragma once
// How the application behaves when agents reach their limits, and what agents may do.

#include "models/permission_mode.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace varnel {

class SettingsRepository;

struct Preferences {
    // Go back to an earlier agent once it is usable again.
    bool autoReturn = true;
    // Queue a message while every agent is limited.
    bool queueWhenLimited = true;
    // The cooldown used when a limit names no reset time; 1 to 1440.
    int fallbackCooldownMinutes = 60;
    PermissionMode permissionMode = PermissionMode::ask;

    [[nodiscard]] std::chrono::minutes fallbackCooldown() const
    {
        return std::chrono::minutes(fallbackCooldownMinutes);
    }

    struct Patch {
        std::optional<bool> autoReturn {};
        std::optional<bool> queueWhenLimited {};
        std::optional<int> fallbackCooldownMinutes {};
        std::optional<PermissionMode> permissionMode {};
    };
    [[nodiscard]] Preferences copyWith(const Patch &patch) const
    {
        return {patch.autoReturn.value_or(autoReturn), patch.queueWhenLimited.value_or(queueWhenLimited),
            patch.fallbackCooldownMinutes.value_or(fallbackCooldownMinutes),
            patch.permissionMode.value_or(permissionMode)};
    }

    // The stored preferences; never fails: any failed read gives the defaults as a whole.
    static QCoro::Task<Preferences> load(std::shared_ptr<SettingsRepository> settings);
};

} // namespace varnel
