/*
 * Maps each ProviderState to its display label, its palette colour and its member name, and maps a
 * name back to its state. It also writes the time left until a limit resets. Label and colour are
 * switches over the enum; the reverse lookup scans allStates and compares names.
 */
#include "ui/status/provider_state_text.h"

namespace varnel {

QString statusLabel(ProviderState state)
{
    switch (state) {
    case ProviderState::checking:
        return QStringLiteral("Checking\u2026");
    case ProviderState::connected:
        return QStringLiteral("Connected");
    case ProviderState::notInstalled:
        return QStringLiteral("Not installed");
    case ProviderState::loginRequired:
        return QStringLiteral("Sign in needed");
    case ProviderState::limitReached:
        return QStringLiteral("Limit reached");
    case ProviderState::overBudget:
        return QStringLiteral("Budget reached");
    case ProviderState::disabled:
        return QStringLiteral("Disabled");
    }
    return {};
}

QColor statusColor(std::optional<ProviderState> state, const NobraPalette &palette)
{
    // With no state known yet, the row is drawn faint, as while checking.
    if (!state)
        return palette.textFaint;
    switch (*state) {
    case ProviderState::checking:
    case ProviderState::disabled:
        return palette.textFaint;
    case ProviderState::connected:
        return palette.textMuted;
    case ProviderState::notInstalled:
        return palette.danger;
    case ProviderState::loginRequired:
    case ProviderState::limitReached:
    case ProviderState::overBudget:
        return palette.warning;
    }
    return palette.textFaint;
}

QString formatResetIn(std::chrono::milliseconds remaining)
{
    // A reset time that has passed or is due right now shows as resetting.
    if (remaining.count() <= 0)
        return QStringLiteral("resetting\u2026");
    const qint64 seconds = remaining.count() / 1000;
    // Seconds are rounded up to whole minutes. For example, 3,661,000 ms is 3661 s, which gives 62
    // minutes and reads "resets in 1h 2m".
    const qint64 minutes = (seconds + 59) / 60;
    const qint64 days = minutes / 1440;
    const qint64 hours = (minutes % 1440) / 60;
    // From one day up, minutes are dropped: 90,000 s is 1500 minutes, which reads "resets in 1d
    // 1h".
    if (days > 0)
        return QStringLiteral("resets in %1d %2h").arg(days).arg(hours);
    if (hours > 0)
        return QStringLiteral("resets in %1h %2m").arg(hours).arg(minutes % 60);
    return QStringLiteral("resets in %1m").arg(minutes);
}

namespace {

// The order in which names are searched; a state missing here could not be read back from its
// name.
constexpr ProviderState allStates[] = {ProviderState::checking, ProviderState::connected, ProviderState::notInstalled,
    ProviderState::loginRequired, ProviderState::limitReached, ProviderState::overBudget, ProviderState::disabled};

} // namespace

QString providerStateName(ProviderState state)
{
    switch (state) {
    case ProviderState::checking:
        return QStringLiteral("checking");
    case ProviderState::connected:
        return QStringLiteral("connected");
    case ProviderState::notInstalled:
        return QStringLiteral("notInstalled");
    case ProviderState::loginRequired:
        return QStringLiteral("loginRequired");
    case ProviderState::limitReached:
        return QStringLiteral("limitReached");
    case ProviderState::overBudget:
        return QStringLiteral("overBudget");
    case ProviderState::disabled:
        return QStringLiteral("disabled");
    }
    return {};
}

std::optional<ProviderState> providerStateFromName(const QString &name)
{
    for (const ProviderState state : allStates) {
        if (providerStateName(state) == name)
            return state;
    }
    return std::nullopt;
}

} // namespace varnel
