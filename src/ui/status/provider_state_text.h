#pragma once
// How every view shows an agent's state: its text, its colour and the countdown to the end of
// its usage limit.

#include "models/provider_state.h"
#include "ui/kit/nobra_palette.h"

#include <QColor>
#include <QString>

#include <chrono>
#include <optional>

namespace varnel {

[[nodiscard]] QString statusLabel(ProviderState state);
[[nodiscard]] QColor statusColor(std::optional<ProviderState> state, const NobraPalette &palette);
// "resets in 2h 5m" and the like, rounded up to whole minutes; "resetting…" once it is due.
[[nodiscard]] QString formatResetIn(std::chrono::milliseconds remaining);

// The state's member name ("limitReached"), as QML passes a state around; and back, none for a
// name that is no state.
[[nodiscard]] QString providerStateName(ProviderState state);
[[nodiscard]] std::optional<ProviderState> providerStateFromName(const QString &name);

} // namespace varnel
