/*
 * Tests the pure functions behind the agent picker: pickerChip gives the chip that names a chat's
 * agent, and pickerMenuRows gives the rows of its menu. One registry serves all tests, with four
 * agents in priority order: two that take model arguments (only the first has a default model),
 * one without them, and one disabled. chat() builds a ChatState from the active agent, an optional
 * pin, a map of per-agent models for the chat, and a streaming flag; the tests compare the derived
 * chip fields and row lists against literal expectations.
 */
#include "ui/chat/provider_picker_menu.h"

#include <gtest/gtest.h>

using namespace varnel;

namespace {

// Setting models gives the agent model arguments with a placeholder; an agent without them gets no
// model label or model row below.
ProviderConfigPtr agent(const QString &id, const QString &name, int priority, bool models = false,
    std::optional<QString> defaultModel = {}, bool enabled = true)
{
    ProviderConfig config;
    config.id = id;
    config.name = name;
    config.priority = priority;
    config.enabled = enabled;
    if (models)
        config.modelArgs = {"-m", "{model}"};
    config.defaultModel = std::move(defaultModel);
    return std::make_shared<const ProviderConfig>(config);
}

// Priorities 1 to 4 follow the order of the list; the menu rows come out in this same order.
const ProviderRegistry registry({agent("claude", "Claude Code", 1, true, "opus"), agent("codex", "Codex", 2, true),
    agent("plain", "Plain", 3), agent("off", "Switched Off", 4, false, {}, false)});

ChatState chat(const QString &activeId, const QString &activeName, std::optional<QString> pinned = {},
    QMap<QString, QString> models = {}, bool streaming = false)
{
    ChatState state;
    state.activeProviderId = activeId;
    state.activeProviderName = activeName;
    state.pinnedProviderId = std::move(pinned);
    state.chatModels = std::move(models);
    state.isStreaming = streaming;
    return state;
}

} // namespace

TEST(ProviderPickerMenuTest, TheChipInEveryMode)
{
    // Prefix put before the agent's name when the chat is not pinned.
    const QString dot = QString::fromUtf8("Auto \u00b7 ");
    struct Case {
        const char *what;
        ChatState chat;
        QString name;
        bool pinned;
        std::optional<QString> label;
        QString tooltip;
        bool enabled;
    };
    // A chat's own model for the active agent wins over the default. A model kept for another
    // agent does not count. An agent without model arguments shows no label even with a chat
    // model. An agent the registry lacks keeps the chat's name for it. Streaming disables the chip
    // and changes its tooltip, while the pin and label stay.
    const Case cases[] = {
        {"auto, the agent's default model", chat("claude", "Claude Code"), dot + "Claude Code", false, "opus",
            "Auto: switches agent when one hits its limit", true},
        {"auto, the chat's own model", chat("claude", "Claude Code", {}, {{"claude", "sonnet"}}), dot + "Claude Code",
            false, "sonnet", "Auto: switches agent when one hits its limit", true},
        {"pinned, models but no default", chat("codex", "Codex", "codex"), "Codex", true, {},
            "Pinned: this chat always uses Codex", true},
        {"pinned, a model of another agent only", chat("codex", "Codex", "codex", {{"claude", "sonnet"}}), "Codex",
            true, {}, "Pinned: this chat always uses Codex", true},
        {"an agent without model arguments", chat("plain", "Plain", {}, {{"plain", "x"}}), dot + "Plain", false, {},
            "Auto: switches agent when one hits its limit", true},
        {"an agent the registry lacks", chat("gone", "Gone"), dot + "Gone", false, {},
            "Auto: switches agent when one hits its limit", true},
        {"streaming", chat("claude", "Claude Code", "claude", {}, true), "Claude Code", true, "opus",
            "Wait for the reply to finish", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const PickerChip chip = pickerChip(registry, c.chat);
        EXPECT_EQ(chip.agentId, c.chat.activeProviderId);
        EXPECT_EQ(chip.name, c.name);
        EXPECT_EQ(chip.pinned, c.pinned);
        EXPECT_EQ(chip.modelLabel, c.label);
        EXPECT_EQ(chip.tooltip, c.tooltip);
        EXPECT_EQ(chip.enabled, c.enabled);
    }
}

TEST(ProviderPickerMenuTest, RowsForABoardWithEveryState)
{
    ProviderStatusesState statuses;
    statuses.statuses.emplace_back("claude", ProviderStatus {.id = "claude", .state = ProviderState::limitReached});
    statuses.statuses.emplace_back("codex", ProviderStatus {.id = "codex", .state = ProviderState::connected});
    statuses.statuses.emplace_back("off", ProviderStatus {.id = "off", .state = ProviderState::disabled});

    using Kind = PickerMenuRow::Kind;
    // The second agent is active and pinned, with a chat model of its own.
    const auto rows = pickerMenuRows(registry, statuses, chat("codex", "Codex", "codex", {{"codex", "o3"}}));
    // Expected: the Auto row, an empty separator row, all four agents in registry order, a
    // separator, then the model row. The agent with no status gets the default state and a
    // checking text. The disabled one cannot be picked. The pinned active agent is bold with a
    // pin. The model row shows the chat model as its trailing text.
    const std::vector<PickerMenuRow> expected {
        {.kind = Kind::autoMode, .value = "__auto__", .text = "Auto (switch on limits)", .selectable = true},
        {},
        {.kind = Kind::agent,
            .value = "claude",
            .text = "Claude Code",
            .selectable = true,
            .agentId = "claude",
            .state = ProviderState::limitReached,
            .statusText = "Limit reached"},
        {.kind = Kind::agent,
            .value = "codex",
            .text = "Codex",
            .selectable = true,
            .bold = true,
            .agentId = "codex",
            .state = ProviderState::connected,
            .statusText = "Connected",
            .pin = true},
        {.kind = Kind::agent,
            .value = "plain",
            .text = "Plain",
            .selectable = true,
            .agentId = "plain",
            .statusText = QString::fromUtf8("Checking\u2026")},
        {.kind = Kind::agent,
            .value = "off",
            .text = "Switched Off",
            .selectable = false,
            .agentId = "off",
            .state = ProviderState::disabled,
            .statusText = "Disabled"},
        {},
        {.kind = Kind::model,
            .value = "__model__",
            .text = QString::fromUtf8("Codex model\u2026"),
            .selectable = true,
            .agentId = "codex",
            .trailing = "o3"},
    };
    EXPECT_EQ(rows, expected);
}

TEST(ProviderPickerMenuTest, TheAutoRowAndTheModelRowFollowTheChat)
{
    // An empty status board: every agent row gets the default state.
    const ProviderStatusesState none;
    // Auto: the Auto row is bold and checked, no agent is bold or pinned (even the active one).
    const auto automatic = pickerMenuRows(registry, none, chat("codex", "Codex"));
    EXPECT_TRUE(automatic.front().bold);
    EXPECT_TRUE(automatic.front().checked);
    for (const PickerMenuRow &row : automatic) {
        if (row.kind == PickerMenuRow::Kind::agent)
            EXPECT_FALSE(row.bold || row.pin) << row.value.toStdString();
    }
    // A model row with neither a chat model nor a default reads "default".
    EXPECT_EQ(automatic.back().kind, PickerMenuRow::Kind::model);
    EXPECT_EQ(automatic.back().trailing, "default");
    // With no chat model, the model row falls back to the agent's default model.
    EXPECT_EQ(pickerMenuRows(registry, none, chat("claude", "Claude Code")).back().trailing, "opus");

    // No model row for an agent without model arguments, nor for one the registry lacks.
    for (const char *id : {"plain", "gone"}) {
        // Six rows, the Auto row, a separator and the four agents, with no separator or model row
        // after them.
        const auto rows = pickerMenuRows(registry, none, chat(id, id));
        EXPECT_EQ(rows.back().kind, PickerMenuRow::Kind::agent) << id;
        EXPECT_EQ(rows.size(), 6u) << id;
    }
}
