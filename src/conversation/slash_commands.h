#pragma once
// The built-in slash commands, the parser of composer text that starts with "/", the suggestions
// of the slash menu and what picking one puts into the composer. Pure functions, no state.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace varnel {

enum class SlashCommandId { plan, compact, usage, newChat, switchAgent, autoAgent, model, instructions, skills, stop };

struct SlashCommand {
    SlashCommandId id;
    QString name; // the word after "/"
    QString description;
    std::optional<QString> argHint;
    QStringList aliases;
    bool allowedWhileStreaming = false;

    bool operator==(const SlashCommand &) const = default;
};

// The ten built-in commands, in menu order.
[[nodiscard]] const QList<SlashCommand> &slashCommands();

struct ParsedSlashCommand {
    SlashCommand command;
    QString args; // trimmed; empty when none
};

struct SlashAgent {
    QString id;
    QString name;

    bool operator==(const SlashAgent &) const = default;
};

struct SlashSkill {
    QString name;
    QString description;

    bool operator==(const SlashSkill &) const = default;
};

// One row of the slash menu: exactly one of the four is set.
struct SlashSuggestion {
    std::optional<SlashCommand> command = std::nullopt;
    std::optional<SlashAgent> agent = std::nullopt;
    std::optional<QString> model = std::nullopt;
    std::optional<SlashSkill> skill = std::nullopt;

    // The composer text after picking the row.
    [[nodiscard]] QString completion() const;
    // Whether picking the row sends the composer at once.
    [[nodiscard]] bool runsImmediately() const;

    bool operator==(const SlashSuggestion &) const = default;
};

// The built-in command the text names, with its argument text; none for any other text.
[[nodiscard]] std::optional<ParsedSlashCommand> parseSlashCommand(const QString &text);

// The menu for the composer text: commands and skills, agents after "/switch ", models after "/model ".
[[nodiscard]] QList<SlashSuggestion> slashSuggestions(
    const QString &text, const QList<SlashAgent> &agents, const QStringList &models, const QList<SlashSkill> &skills);

// The agent named after /switch: an exact id or name, else the only one that starts with the text.
[[nodiscard]] std::optional<SlashAgent> findSlashAgent(const QString &text, const QList<SlashAgent> &agents);

} // namespace varnel
