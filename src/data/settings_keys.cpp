/*
 * Builds the per-chat usage keys and reads stored setting text by the rules the header declares,
 * falling back to its defaults. readInteger is the one parse the numeric readers share.
 */
#include "data/settings_keys.h"

namespace varnel::settings_keys {

using namespace Qt::StringLiterals;

namespace {
std::optional<int> readInteger(const std::optional<QString> &stored)
{
    if (!stored)
        return std::nullopt;
    bool ok = false;
    // "60" reads as 60, while "1.5" or "60m" fail to parse and give nullopt.
    const int value = stored->toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}
} // namespace

QString agentSessionUsageKey(const QString &chatId, const QString &agentId)
{
    return agentSessionUsageKeysOf(chatId) + agentId;
}

QString agentSessionUsageKeysOf(const QString &chatId)
{
    // Chat c1 with agent a gives "agent_session_usage:c1:a"; the closing colon keeps chat c1's
    // keys apart from chat c10's.
    return QString::fromUtf16(agentSessionUsagePrefix) + chatId + u':';
}

int readFallbackCooldownMinutes(const std::optional<QString> &stored)
{
    const std::optional<int> minutes = readInteger(stored);
    // 0 or 1441 falls back to 60, while 1 and 1440 are kept.
    if (!minutes || *minutes < minFallbackCooldownMinutes || *minutes > maxFallbackCooldownMinutes)
        return defaultFallbackCooldownMinutes;
    return *minutes;
}

QString readThemeMode(const std::optional<QString> &stored)
{
    // The match is exact, so "Dark" or a missing row gives "system".
    if (stored == u"light"_s || stored == u"dark"_s)
        return *stored;
    return QString::fromUtf16(defaultThemeMode);
}

bool readConsentAccepted(const std::optional<QString> &stored)
{
    // Missing or unreadable text gives nullopt, which never equals the current version.
    return readInteger(stored) == currentConsentVersion;
}

} // namespace varnel::settings_keys
