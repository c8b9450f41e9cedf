#pragma once
// What the agent picker shows: the chip (which agent answers, Auto or pinned, the chat's model
// for it, the tooltip) and the rows of its menu (Auto, each agent with its status, the model
// row). Menu values: "__auto__", "__model__" or an agent id.

#include "app/chat/chat_state.h"
#include "app/provider_statuses_state.h"
#include "models/provider_state.h"
#include "runtime/provider_registry.h"

#include <QString>

#include <optional>
#include <vector>

namespace varnel {

inline const QString pickerAutoValue = QStringLiteral("__auto__");
inline const QString pickerModelValue = QStringLiteral("__model__");

// The chat's model for its active agent, or the agent's default; none when the agent is unknown
// or its model cannot be chosen (and when it can but has neither).
[[nodiscard]] std::optional<QString> pickerModelLabel(const ProviderRegistry &registry, const ChatState &chat);

struct PickerChip {
    // Whose colour the dot has.
    QString agentId;
    // "Auto · <name>" or the pinned agent's name.
    QString name;
    bool pinned = false;
    std::optional<QString> modelLabel;
    QString tooltip;
    // Not while a reply streams.
    bool enabled = true;

    bool operator==(const PickerChip &) const = default;
};

[[nodiscard]] PickerChip pickerChip(const ProviderRegistry &registry, const ChatState &chat);

struct PickerMenuRow {
    enum class Kind { autoMode, divider, agent, model };

    Kind kind = Kind::divider;
    QString value {};
    QString text {};
    // Only a selectable row can be chosen.
    bool selectable = false;
    // Weight 600: the Auto row in Auto mode, the pinned agent.
    bool bold = false;
    // Auto: the check mark.
    bool checked = false;
    // Agent rows: the agent, its state (none without a status yet) and its status label, and the
    // pin of the pinned agent.
    QString agentId {};
    std::optional<ProviderState> state {};
    QString statusText {};
    bool pin = false;
    // Model row: the model label, or "default".
    QString trailing {};

    bool operator==(const PickerMenuRow &) const = default;
};

[[nodiscard]] std::vector<PickerMenuRow> pickerMenuRows(
    const ProviderRegistry &registry, const ProviderStatusesState &statuses, const ChatState &chat);

} // namespace varnel
