#pragma once
// What the chat pane does with the composer's text when the user sends it: a slash command with
// its refusals and confirmations, a skill of the project, or a plain message. Pure decisions; the
// pane's controller carries them out against the chat controller.

#include "conversation/skill.h"
#include "conversation/slash_commands.h"

#include <QList>
#include <QString>

#include <optional>

namespace varnel {

enum class PaneCall {
    // Nothing runs (a refusal, empty text, a message while a reply streams).
    none,
    sendMessage,
    runSkill,
    sendPlan,
    compact,
    showUsage,
    newChat,
    // Pin the agent in argument.
    selectAgent,
    // Back to the automatic choice.
    selectAuto,
    // Ask for the model in the chat-model dialog; its answer continues with chosenModelStep.
    askModel,
    // Store the model in argument ("" for the agent's default) for the agent in agentId.
    setModel,
    openInstructions,
    showSkills,
    stop,
};

struct PaneStep {
    PaneCall call = PaneCall::none;
    // The message, the plan's task, the skill's argument text, the agent to pin, the model.
    QString argument {};
    // The skill to run (runSkill only).
    std::optional<Skill> skill {};
    // The agent the model is for (askModel, setModel).
    QString agentId {};
    QString agentName {};
    // Shown once the call has run; empty for none.
    QString toast {};
    // The composer is emptied before the call (messages and skills)...
    bool clearBefore = false;
    // ...or after it (a command that answered true).
    bool clearAfter = false;
    // The list moves to the newest message before the call.
    bool scrollToBottom = false;
    // The composer gets the focus back once the call has run (a dialog gives it back itself).
    bool focusAfter = false;

    friend bool operator==(const PaneStep &, const PaneStep &) = default;
};

// What the pane knows when the user sends.
struct PaneContext {
    // A reply streams (or a turn waits for a reset), as read at the moment of sending.
    bool streaming = false;
    // The enabled agents, in registry order.
    QList<SlashAgent> agents {};
    // The project's skills.
    QList<Skill> skills {};
    // The workspace has a chat open.
    bool chatOpen = true;
    // The chat's current agent, when the registry has it.
    std::optional<SlashAgent> currentAgent {};
    // The chat's model for the current agent; absent when it has none.
    std::optional<QString> currentModel {};
};

// The skill a typed skill call names ("/name rest of the line"), with the trimmed rest.
struct SkillCall {
    Skill skill;
    QString arguments;
};
[[nodiscard]] std::optional<SkillCall> skillFor(const QString &text, const QList<Skill> &skills);

// The step for the composer's text.
[[nodiscard]] PaneStep decideSend(const QString &text, const PaneContext &context);

// The step for a parsed command (the command half of decideSend).
[[nodiscard]] PaneStep decideCommand(const ParsedSlashCommand &parsed, const PaneContext &context);

// The step after the chat-model dialog named a model for the agent: "default" in any case means
// the agent's default.
[[nodiscard]] PaneStep chosenModelStep(const QString &agentId, const QString &agentName, const QString &name);

// The toast once setModel answered: its error, else which model the agent now uses here
// (modelFor's answer, absent for the CLI's default).
[[nodiscard]] QString modelSetToast(
    const QString &agentName, const std::optional<QString> &error, const std::optional<QString> &modelNow);

// The list is reversed: offset 0 shows the newest message, maxOffset the oldest loaded one. Older
// messages are asked for within 400 pixels of the top, or when the content does not fill the view.
[[nodiscard]] bool shouldLoadOlder(double offset, double maxOffset);

} // namespace varnel
