#pragma once
// A turn's own share of the usage an agent reports. Some CLIs report their session's running
// totals, so a resumed session would count every earlier turn again; the share is the new total
// less the last total seen for that session, kept as one small text between runs of the app.

#include "runtime/adapter_event.h"

#include <QString>

#include <optional>

namespace varnel {

// The last running totals seen for one agent session.
struct SessionUsage {
    QString sessionId {};
    qint64 inputTokens = 0;
    qint64 cachedInputTokens = 0;
    qint64 outputTokens = 0;
    std::optional<double> costUsd {};

    [[nodiscard]] QString encode() const;
    // Absent for a text that is not the stored form (nothing is then known of the session).
    [[nodiscard]] static std::optional<SessionUsage> decode(const QString &text);

    friend bool operator==(const SessionUsage &, const SessionUsage &) = default;
};

struct UsageShare {
    // What the turn itself used; absent when it used nothing worth a row.
    std::optional<UsageEvent> share;
    // The totals to keep for the session; absent: keep what was kept.
    std::optional<SessionUsage> seen;
};

// The reported usage as the turn's share. resumed is the agent session the turn continued (absent
// for a new one); last is what was kept from earlier turns. Running totals count from what was
// last seen of the same session, whole for a new session or one whose totals went down (the CLI
// started counting again). A report without tokens records no cost: a failed turn's running cost
// is the session's, not its own.
[[nodiscard]] UsageShare usageShare(
    const UsageEvent &reported, const std::optional<QString> &resumed, const std::optional<SessionUsage> &last);

} // namespace varnel
