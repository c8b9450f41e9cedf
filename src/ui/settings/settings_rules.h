#pragma once
// The rules of the settings screen: what the cooldown minutes field keeps of what was typed, the
// agents' order after a drag, what an agent row says, the line of each permission mode, and the
// instructions' save button.

#include "models/permission_mode.h"
#include "models/provider_status.h"
#include "runtime/provider_registry.h"
#include "support/product.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace varnel {

inline constexpr int minCooldownMinutes = 1;
inline constexpr int maxCooldownMinutes = 1440;

struct MinutesCommit {
    // What the field shows afterwards.
    QString shownText;
    // The minutes to store; none when nothing changes.
    std::optional<int> store;

    bool operator==(const MinutesCommit &) const = default;
};

// The field's text committed (Enter or focus loss) while `current` is stored: a number of at
// least 1 is kept, at most 1440; anything else (empty, zero, not a number) puts `current` back.
[[nodiscard]] MinutesCommit commitMinutes(const QString &text, int current);

// The ids after the row at `from` was dropped at `to`, the index it has after the move. Indexes
// outside the list leave it as it is.
[[nodiscard]] QStringList reorderedIds(const QStringList &ids, int from, int to);

// While a row is dragged: the index it would land at, its drag having moved it `offset` pixels
// from its place in a list of `count` rows `rowHeight` high (the nearest place, within the list).
[[nodiscard]] int dragLandingIndex(int from, double offset, double rowHeight, int count);
// Where the row at `index` stands while the row from `from` hovers over `to`: the rows between
// make room, one place up or down, and the dragged row takes `to`. No drag (from < 0): its index.
[[nodiscard]] int dragRowPosition(int index, int from, int to);

// The line under an agent's name: program, version, default model, fallback models, "custom",
// those that apply, joined by three blanks.
[[nodiscard]] QString agentDetails(const ProviderConfig &config, const std::optional<QString> &version);

// The state label of a row: the status's label while the agent is on (no status yet counts as
// checking), "Off" while it is off.
[[nodiscard]] QString agentStateText(bool enabled, const std::optional<ProviderState> &state);

// The explanatory line of the permission tile for the stored mode.
[[nodiscard]] QString permissionLine(PermissionMode mode);

// The instructions' save button: its text and whether it can be pressed.
struct SaveButton {
    QString text;
    bool enabled = false;

    bool operator==(const SaveButton &) const = default;
};
[[nodiscard]] SaveButton instructionsSaveButton(bool loaded, const QString &typed, const QString &saved);

// The About section's lines: "Terms: ", "Privacy: " and "Support: " each followed by its
// address, for the addresses there are ("" for one the product has none of).
[[nodiscard]] QStringList aboutLines(const ProductAddresses &addresses);

} // namespace varnel
