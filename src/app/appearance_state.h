#pragma once
// The look of the application and how far the user got through onboarding.

#include <optional>

namespace varnel {

enum class ThemeMode { system, light, dark };

struct AppearanceState {
    ThemeMode themeMode = ThemeMode::system;
    // None until the stored value has been read.
    std::optional<bool> onboardingDone {};
    bool consentAccepted = false;

    struct Patch {
        std::optional<ThemeMode> themeMode {};
        std::optional<bool> onboardingDone {};
        std::optional<bool> consentAccepted {};
    };
    [[nodiscard]] AppearanceState copyWith(const Patch &patch) const
    {
        return {patch.themeMode.value_or(themeMode), patch.onboardingDone ? patch.onboardingDone : onboardingDone,
            patch.consentAccepted.value_or(consentAccepted)};
    }
};

} // namespace varnel
