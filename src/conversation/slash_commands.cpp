/*
 * Turns composer text into built-in commands and slash-menu rows. parseSlashCommand matches the
 * first word after "/" against the table from slashCommands, by name or alias. slashSuggestions
 * builds the menu rows for a single line still being typed. Each SlashSuggestion decides what
 * picking it writes back into the composer and whether it sends at once. findSlashAgent resolves
 * the argument of /switch against the same agent list the menu offers. Only the table and the
 * compiled patterns are kept, each built once on first use.
 */
#include "conversation/slash_commands.h"

#include "support/product.h"

#include <QRegularExpression>

namespace varnel {

const QList<SlashCommand> &slashCommands()
{
    // The table is built on the first call, so the /auto description takes productName() at that
    // moment. Its order is the menu order, and the parser takes the first entry whose name or
    // alias fits.
    static const QList<SlashCommand> table {
        {SlashCommandId::plan, QStringLiteral("plan"), QStringLiteral("Make a plan only. No files are changed."),
            QStringLiteral("<task>"), {}, false},
        {SlashCommandId::compact, QStringLiteral("compact"),
            QStringLiteral("Summarize the chat so far and continue from the summary."), std::nullopt, {}, false},
        {SlashCommandId::usage, QStringLiteral("usage"), QStringLiteral("Each agent's status, limit and reset time."),
            std::nullopt, {}, true},
        {SlashCommandId::newChat, QStringLiteral("new"), QStringLiteral("Start a new chat in this project."),
            std::nullopt, {QStringLiteral("clear")}, true},
        {SlashCommandId::switchAgent, QStringLiteral("switch"),
            QStringLiteral("Use one agent for this chat (no automatic switching)."), QStringLiteral("<agent>"), {},
            false},
        {SlashCommandId::autoAgent, QStringLiteral("auto"),
            QStringLiteral("Let %1 pick the agent and switch on limits.").arg(productName()), std::nullopt, {}, false},
        {SlashCommandId::model, QStringLiteral("model"),
            QStringLiteral("Choose the current agent's model for this chat."), QStringLiteral("<name>"), {}, false},
        {SlashCommandId::instructions, QStringLiteral("instructions"),
            QStringLiteral("Edit this project's NOBRA.md rules for every agent."), std::nullopt,
            {QStringLiteral("rules")}, true},
        {SlashCommandId::skills, QStringLiteral("skills"),
            QStringLiteral("Add, edit or install skills (your own slash commands)."), std::nullopt, {}, true},
        {SlashCommandId::stop, QStringLiteral("stop"), QStringLiteral("Stop the current reply."), std::nullopt, {},
            true},
    };
    return table;
}

QString SlashSuggestion::completion() const
{
    // Rows are checked as agent, model, skill, then command. A command with an argument hint gets
    // a trailing space, e.g. "/switch ", so typing goes straight on into that command's menu;
    // "/stop" gets none.
    if (agent)
        return QStringLiteral("/switch ") + agent->id;
    if (model)
        return QStringLiteral("/model ") + *model;
    if (skill)
        return QStringLiteral("/") + skill->name;
    if (command)
        return QStringLiteral("/") + command->name + (command->argHint ? QStringLiteral(" ") : QString());
    return QString();
}

bool SlashSuggestion::runsImmediately() const
{
    // Only a bare command row that has an argument hint waits for more typing. Agent, model and
    // skill rows are already whole, so they send at once.
    if (command && !agent && !model && !skill)
        return !command->argHint.has_value();
    return true;
}

std::optional<ParsedSlashCommand> parseSlashCommand(const QString &text)
{
    // Group 1 is the command word. Group 2 is everything after the first run of whitespace,
    // newlines included. E.g. "  /Plan  fix it\n" skips the leading blanks and gives the word
    // "plan" and the args "fix it".
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("/(\\S+)(?:\\s+([\\s\\S]*))?")));
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    const QString rest = text.mid(start);
    if (!rest.startsWith(QLatin1Char('/')))
        return std::nullopt;
    const QRegularExpressionMatch match = pattern.match(rest);
    if (!match.hasMatch())
        return std::nullopt;
    // Lowercased, so "/CLEAR" finds newChat by its alias. A skill's name or any other unknown word
    // gives none.
    const QString word = match.captured(1).toLower();
    for (const SlashCommand &command : slashCommands()) {
        if (command.name == word || command.aliases.contains(word))
            return ParsedSlashCommand {command, match.captured(2).trimmed()};
    }
    return std::nullopt;
}

QList<SlashSuggestion> slashSuggestions(
    const QString &text, const QList<SlashAgent> &agents, const QStringList &models, const QList<SlashSkill> &skills)
{
    QList<SlashSuggestion> out;
    // A menu appears only for one line whose very first character is "/", unlike the parser, which
    // skips leading blanks.
    if (!text.startsWith(QLatin1Char('/')) || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
        return out;

    // Case-insensitive, so "/MODEL x" also opens the model list. Group 1 is the partial name,
    // which is empty right after the space.
    static const QRegularExpression modelMenu(QRegularExpression::anchoredPattern(QStringLiteral("/model\\s+(\\S*)")),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression switchMenu(QRegularExpression::anchoredPattern(QStringLiteral("/switch\\s+(\\S*)")),
        QRegularExpression::CaseInsensitiveOption);
    if (const auto match = modelMenu.match(text); match.hasMatch()) {
        const QString query = match.captured(1).toLower();
        QStringList candidates = models;
        // A "default" row always follows the given models. A model is listed when it starts with
        // the query, or, for a non-empty query, when it contains the query anywhere. So "/model "
        // lists all of them.
        candidates << QStringLiteral("default");
        for (const QString &candidate : candidates) {
            const QString lower = candidate.toLower();
            if (lower.startsWith(query) || (!query.isEmpty() && lower.contains(query)))
                out.append(SlashSuggestion {.model = candidate});
        }
        return out;
    }
    if (const auto match = switchMenu.match(text); match.hasMatch()) {
        const QString query = match.captured(1).toLower();
        // Agents match only by prefix of id or name, and "/switch " with nothing after it lists
        // them all.
        for (const SlashAgent &agent : agents) {
            if (agent.id.toLower().startsWith(query) || agent.name.toLower().startsWith(query))
                out.append(SlashSuggestion {.agent = agent});
        }
        return out;
    }
    // Other text with a blank, such as "/plan fix", is past the command word and gets no menu.
    for (const QChar c : text) {
        if (c.isSpace())
            return out;
    }

    const QString query = text.mid(1).toLower();
    // Commands come before skills. A command is listed once even when its name and an alias both
    // fit.
    for (const SlashCommand &command : slashCommands()) {
        bool matches = command.name.startsWith(query);
        for (const QString &alias : command.aliases)
            matches = matches || alias.startsWith(query);
        if (matches)
            out.append(SlashSuggestion {.command = command});
    }
    for (const SlashSkill &skill : skills) {
        if (skill.name.toLower().startsWith(query))
            out.append(SlashSuggestion {.skill = skill});
    }
    return out;
}

std::optional<SlashAgent> findSlashAgent(const QString &text, const QList<SlashAgent> &agents)
{
    // A case-insensitive exact id or name wins first. Otherwise the prefix must fit exactly one
    // agent. E.g. with "alpha" and "alps", "alp" gives none and "alph" gives alpha. Empty text
    // gives none rather than the sole agent.
    const QString wanted = text.trimmed().toLower();
    if (wanted.isEmpty())
        return std::nullopt;
    for (const SlashAgent &agent : agents) {
        if (agent.id.toLower() == wanted || agent.name.toLower() == wanted)
            return agent;
    }
    std::optional<SlashAgent> only;
    for (const SlashAgent &agent : agents) {
        if (agent.id.toLower().startsWith(wanted) || agent.name.toLower().startsWith(wanted)) {
            if (only)
                return std::nullopt;
            only = agent;
        }
    }
    return only;
}

} // namespace varnel
