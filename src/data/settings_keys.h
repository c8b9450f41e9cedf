#pragma once
// Every key of the settings table, with what a reader uses when the row is missing or its text
// cannot be read, and the small readers whose rules belong to the stored form itself.

#include <QString>

#include <optional>

namespace varnel::settings_keys {

// JSON of the stored agent configuration; default: no overrides and no custom agents.
inline constexpr char16_t agents[] = u"agents";
// JSON of the agents' budgets; default: no budgets.
inline constexpr char16_t budgets[] = u"budgets";
// Decimal integer 1 to 1440.
inline constexpr char16_t fallbackCooldownMinutes[] = u"fallback_cooldown_minutes";
inline constexpr int defaultFallbackCooldownMinutes = 60;
inline constexpr int minFallbackCooldownMinutes = 1;
inline constexpr int maxFallbackCooldownMinutes = 1440;
// Wire value of the permission mode: "ask", "auto-edit", "full-auto" or "plan".
inline constexpr char16_t permissionMode[] = u"permission_mode";
inline constexpr char16_t defaultPermissionMode[] = u"ask";
inline constexpr char16_t autoReturn[] = u"auto_return";
inline constexpr bool defaultAutoReturn = true;
inline constexpr char16_t queueWhenLimited[] = u"queue_when_limited";
inline constexpr bool defaultQueueWhenLimited = true;
// "system", "light" or "dark".
inline constexpr char16_t themeMode[] = u"theme_mode";
inline constexpr char16_t defaultThemeMode[] = u"system";
inline constexpr char16_t onboardingDone[] = u"onboarding_done";
inline constexpr bool defaultOnboardingDone = false;
// Decimal integer; consent counts only for the current version.
inline constexpr char16_t consentVersion[] = u"consent_version";
inline constexpr int currentConsentVersion = 1;
// Id of the chat open last; no row: no chat is restored.
inline constexpr char16_t lastSessionId[] = u"last_session_id";
// Free text kept exactly as typed; default empty.
inline constexpr char16_t globalInstructions[] = u"global_instructions";
inline constexpr char16_t analyticsEnabled[] = u"analytics_enabled";
inline constexpr bool defaultAnalyticsEnabled = true;
// A version-4 UUID; made and stored at start when missing or empty.
inline constexpr char16_t analyticsDistinctId[] = u"analytics_distinct_id";

// For each chat and agent, the running usage totals last seen for the agent's session there (a
// small JSON text); absent: nothing seen yet. See agentSessionUsageKey.
inline constexpr char16_t agentSessionUsagePrefix[] = u"agent_session_usage:";
[[nodiscard]] QString agentSessionUsageKey(const QString &chatId, const QString &agentId);
// What every such key of the chat starts with.
[[nodiscard]] QString agentSessionUsageKeysOf(const QString &chatId);

// The stored minutes: a decimal integer within 1 to 1440, anything else the default.
[[nodiscard]] int readFallbackCooldownMinutes(const std::optional<QString> &stored);
// The stored theme: exactly "light" or "dark", anything else "system".
[[nodiscard]] QString readThemeMode(const std::optional<QString> &stored);
// Whether the stored consent version is the current one.
[[nodiscard]] bool readConsentAccepted(const std::optional<QString> &stored);

} // namespace varnel::settings_keys
