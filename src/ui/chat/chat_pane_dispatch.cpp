/*
 * Turns the composer's text into a PaneStep: which pane call runs, with what argument and toast,
 * and how the composer is cleared and focused, without touching any controller. decideSend trims
 * the text and hands slash commands to decideCommand first, so commands are judged before the
 * streaming check that holds plain text back. Skill calls come next, and any other text becomes a
 * plain message. The helpers done, opens and refused fix the three shapes of a command's step, and
 * chosenModelStep finishes /model once its dialog names a model.
 */
#include "ui/chat/chat_pane_dispatch.h"

#include "support/product.h"

#include <QRegularExpression>
#include <QStringList>

namespace varnel {

namespace {

// Joins the ids with ", " for the refusal toasts: ids "a" and "b" give "a, b", and an empty list
// gives an empty string.
QString agentIds(const QList<SlashAgent> &agents)
{
    QStringList ids;
    for (const SlashAgent &agent : agents)
        ids.append(agent.id);
    return ids.join(QStringLiteral(", "));
}

// A command that answered true: the composer empties once it has run.
PaneStep done(PaneCall call, QString argument = {}, QString toast = {})
{
    return {.call = call,
        .argument = std::move(argument),
        .toast = std::move(toast),
        .clearAfter = true,
        .focusAfter = true};
}

// A command that opens a dialog: the dialog takes the focus, and gives it back when it closes.
PaneStep opens(PaneCall call)
{
    // Built on done, so the composer still empties after the call; only the focus hand-back is
    // dropped.
    PaneStep step = done(call);
    step.focusAfter = false;
    return step;
}

// A refusal: the text stays for the user to mend.
PaneStep refused(QString toast)
{
    // The call stays none and neither clear flag is set, so nothing runs and the text is kept;
    // only the toast and the focus come back.
    return {.toast = std::move(toast), .focusAfter = true};
}

} // namespace

std::optional<SkillCall> skillFor(const QString &text, const QList<Skill> &skills)
{
    // Static, so the pattern compiles once. Anchored, so the whole trimmed text must match:
    // "/review  fix the bug" gives name "review" and rest "fix the bug", while "/Review" never
    // matches because only lower-case letters, digits and hyphens may form the name.
    static const QRegularExpression call(
        QRegularExpression::anchoredPattern(QStringLiteral(R"(/([a-z0-9-]+)(?:\s+([\s\S]*))?)")));
    const auto match = call.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QString name = match.captured(1);
    // The first skill with that name wins; a name no skill has gives nullopt, and decideSend then
    // sends the text as a plain message.
    for (const Skill &skill : skills) {
        if (skill.name == name)
            return SkillCall {skill, match.captured(2).trimmed()};
    }
    return std::nullopt;
}

PaneStep decideSend(const QString &text, const PaneContext &context)
{
    const QString trimmed = text.trimmed();
    // Empty or whitespace-only text gives the default step: call none with no flags set, so
    // nothing runs.
    if (trimmed.isEmpty())
        return {};
    // Commands are decided before the streaming check, so commands allowed while streaming, such
    // as /stop, still run mid-reply.
    if (const auto parsed = parseSlashCommand(trimmed))
        return decideCommand(*parsed, context);
    // The text stays in the composer until the reply has finished.
    if (context.streaming)
        return {};
    // Reached only when parseSlashCommand found no command, so any text it parses as a command
    // never runs a skill.
    if (auto skill = skillFor(trimmed, context.skills)) {
        // clearBefore rather than clearAfter: the composer empties before the skill runs; argument
        // holds only the rest of the line.
        return {.call = PaneCall::runSkill,
            .argument = skill->arguments,
            .skill = std::move(skill->skill),
            .clearBefore = true,
            .scrollToBottom = true,
            .focusAfter = true};
    }
    // The argument is the trimmed text, so leading and trailing whitespace is never sent.
    return {.call = PaneCall::sendMessage,
        .argument = trimmed,
        .clearBefore = true,
        .scrollToBottom = true,
        .focusAfter = true};
}

PaneStep decideCommand(const ParsedSlashCommand &parsed, const PaneContext &context)
{
    const SlashCommand &command = parsed.command;
    const QString &args = parsed.args;
    // One gate for every command, by its allowedWhileStreaming flag, before any case is looked at.
    if (context.streaming && !command.allowedWhileStreaming)
        return refused(QStringLiteral("Wait for the reply to finish, or type /stop."));
    switch (command.id) {
    case SlashCommandId::plan: {
        // Refused rather than sent, so "/plan" stays in the composer for the task to be typed
        // after it.
        if (args.isEmpty())
            return refused(QStringLiteral("Type the task after /plan, e.g. \"/plan add a login page\"."));
        PaneStep step = done(PaneCall::sendPlan, args);
        step.scrollToBottom = true;
        return step;
    }
    case SlashCommandId::compact: {
        PaneStep step = done(PaneCall::compact);
        step.scrollToBottom = true;
        return step;
    }
    case SlashCommandId::usage:
        return opens(PaneCall::showUsage);
    case SlashCommandId::newChat:
        // With no chat open the step is still done(none): nothing runs, but the composer is
        // cleared and focused.
        return done(context.chatOpen ? PaneCall::newChat : PaneCall::none);
    case SlashCommandId::switchAgent: {
        // With empty args the refusal lists the ids; with unknown args it names the text and lists
        // the ids.
        const auto agent = findSlashAgent(args, context.agents);
        if (!agent) {
            return refused(args.isEmpty()
                    ? QStringLiteral("Choose an agent: %1.").arg(agentIds(context.agents))
                    : QStringLiteral("No agent called \"%1\". Try: %2.").arg(args, agentIds(context.agents)));
        }
        // The id goes both into argument, for selectAgent, and into agentId.
        PaneStep step = done(PaneCall::selectAgent, agent->id,
            QStringLiteral("This chat now uses %1. Type /auto to switch back.").arg(agent->name));
        step.agentId = agent->id;
        step.agentName = agent->name;
        return step;
    }
    case SlashCommandId::autoAgent:
        return done(PaneCall::selectAuto, {},
            QStringLiteral("Auto: %1 picks the agent and switches on limits.").arg(productName()));
    case SlashCommandId::model: {
        // No current agent: only the focus comes back, with no toast, and the text stays.
        if (!context.currentAgent)
            return {.focusAfter = true};
        // Args skip the dialog: "/model default" becomes setModel with an empty argument.
        if (!args.isEmpty())
            return chosenModelStep(context.currentAgent->id, context.currentAgent->name, args);
        // The dialog's answer decides; a cancelled dialog answers true with nothing changed.
        return {.call = PaneCall::askModel,
            .argument = context.currentModel.value_or(QString()),
            .agentId = context.currentAgent->id,
            .agentName = context.currentAgent->name};
    }
    case SlashCommandId::instructions:
        return opens(PaneCall::openInstructions);
    case SlashCommandId::skills:
        return opens(PaneCall::showSkills);
    case SlashCommandId::stop:
        // Without a reply running, /stop is still consumed and cleared, with a toast in place of a
        // call.
        return context.streaming ? done(PaneCall::stop)
                                 : done(PaneCall::none, {}, QStringLiteral("Nothing is running."));
    }
    // Reached only for an id that no case above handles.
    return {};
}

PaneStep chosenModelStep(const QString &agentId, const QString &agentName, const QString &name)
{
    const QString trimmed = name.trimmed();
    PaneStep step = done(
        PaneCall::setModel, trimmed.compare(QStringLiteral("default"), Qt::CaseInsensitive) == 0 ? QString() : trimmed);
    step.agentId = agentId;
    step.agentName = agentName;
    return step;
}

QString modelSetToast(
    const QString &agentName, const std::optional<QString> &error, const std::optional<QString> &modelNow)
{
    // An error wins over any model that was reported.
    if (error)
        return *error;
    // An absent model means the agent falls back to the CLI's default.
    if (!modelNow)
        return QStringLiteral("%1 uses the CLI's default model in this chat.").arg(agentName);
    return QStringLiteral("%1 uses %2 in this chat.").arg(agentName, *modelNow);
}

bool shouldLoadOlder(double offset, double maxOffset)
{
    // With maxOffset 1000, offsets from 600 upward ask for more; with maxOffset 0, offset 0 gives
    // true, since 0 >= -400.
    return offset >= maxOffset - 400.0;
}

} // namespace varnel
