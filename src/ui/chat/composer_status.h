#pragma once
// The one line under the composer: what waits, who replies, or how to use the field; and the
// line of a message queued until an agent's limit resets.

#include <QString>

#include <optional>

namespace varnel {

enum class ComposerStatusTone {
    faint,
    warning,
};

struct ComposerStatusLine {
    QString text;
    ComposerStatusTone tone = ComposerStatusTone::faint;

    bool operator==(const ComposerStatusLine &) const = default;
};

// The override (the queued line) wins, also while the chat counts as streaming; then the
// replying agent; else the hint.
[[nodiscard]] ComposerStatusLine composerStatusLine(
    const std::optional<QString> &statusOverride, bool streaming, const QString &agentName);

// The reset time as the queued line shows it: the time of day alone when it falls on today's
// local date, else with the abbreviated weekday in front. Times are seconds since 1970.
[[nodiscard]] QString formatQueuedTime(qint64 time, qint64 now);

// "Queued. Sends when <name> resets (<time>)."
[[nodiscard]] QString queuedStatusLine(const QString &agentName, qint64 waitingUntil, qint64 now);

} // namespace varnel
