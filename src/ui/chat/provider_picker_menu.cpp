/*
 * Builds the agent picker's chip and its menu rows from the provider registry, the providers'
 * statuses and the chat's state. Rows come in a fixed order: auto mode, an empty row, one row per
 * configured agent, then, when the active agent lets its model be chosen, another empty row and a
 * model row. The model shown prefers the chat's own choice for that agent over the agent's
 * default.
 */
#include "ui/chat/provider_picker_menu.h"

#include "ui/status/provider_state_text.h"

namespace varnel {

namespace {

// The active agent's configuration when its model can be chosen.
ProviderConfigPtr modelAgent(const ProviderRegistry &registry, const ChatState &chat)
{
    const ProviderConfigPtr config = registry.byId(chat.activeProviderId);
    // Null for an unknown agent or one whose model is fixed; callers then give no model label and
    // no model row.
    return config && config->canChooseModel() ? config : nullptr;
}

} // namespace

std::optional<QString> pickerModelLabel(const ProviderRegistry &registry, const ChatState &chat)
{
    const ProviderConfigPtr config = modelAgent(registry, chat);
    if (!config)
        return std::nullopt;
    // A model stored for this agent in the chat wins over the agent's default.
    if (const auto it = chat.chatModels.constFind(config->id); it != chat.chatModels.cend())
        return *it;
    return config->defaultModel;
}

PickerChip pickerChip(const ProviderRegistry &registry, const ChatState &chat)
{
    PickerChip chip;
    chip.agentId = chat.activeProviderId;
    chip.pinned = chat.pinnedProviderId.has_value();
    // An unpinned chat with active name X reads "Auto · X"; a pinned one reads just X.
    chip.name = chip.pinned ? chat.activeProviderName : QStringLiteral("Auto \u00b7 ") + chat.activeProviderName;
    chip.modelLabel = pickerModelLabel(registry, chat);
    chip.enabled = !chat.isStreaming;
    // Streaming disables the chip, and its tooltip takes precedence over the pinned and auto ones.
    if (chat.isStreaming)
        chip.tooltip = QStringLiteral("Wait for the reply to finish");
    else if (!chip.pinned)
        chip.tooltip = QStringLiteral("Auto: switches agent when one hits its limit");
    else
        chip.tooltip = QStringLiteral("Pinned: this chat always uses ") + chat.activeProviderName;
    return chip;
}

std::vector<PickerMenuRow> pickerMenuRows(
    const ProviderRegistry &registry, const ProviderStatusesState &statuses, const ChatState &chat)
{
    const bool pinned = chat.pinnedProviderId.has_value();
    std::vector<PickerMenuRow> rows;
    rows.push_back({.kind = PickerMenuRow::Kind::autoMode,
        .value = pickerAutoValue,
        .text = QStringLiteral("Auto (switch on limits)"),
        .selectable = true,
        .bold = !pinned,
        .checked = !pinned});
    // A default-constructed row parts the auto row from the agent rows.
    rows.push_back({});
    for (const ProviderConfigPtr &config : registry.configs()) {
        // Null for an agent with no status yet: its row then has no state and shows the checking
        // label.
        const ProviderStatus *status = statuses.status(config->id);
        // Needs a pin and this agent being the active one, so in auto mode no agent row is bold or
        // pinned.
        const bool pinnedHere = pinned && config->id == chat.activeProviderId;
        rows.push_back({.kind = PickerMenuRow::Kind::agent,
            .value = config->id,
            .text = config->name,
            .selectable = config->enabled,
            .bold = pinnedHere,
            .agentId = config->id,
            .state = status ? std::optional(status->state) : std::nullopt,
            .statusText = statusLabel(status ? status->state : ProviderState::checking),
            .pin = pinnedHere});
    }
    if (const ProviderConfigPtr config = modelAgent(registry, chat)) {
        rows.push_back({});
        rows.push_back({.kind = PickerMenuRow::Kind::model,
            .value = pickerModelValue,
            .text = config->name + QStringLiteral(" model\u2026"),
            .selectable = true,
            .agentId = config->id,
            .trailing = pickerModelLabel(registry, chat).value_or(QStringLiteral("default"))});
    }
    return rows;
}

} // namespace varnel
