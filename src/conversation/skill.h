#pragma once
// A skill: a saved set of instructions the user runs as a slash command of their own, kept as a
// markdown file with a short front matter. The file format, the name rule and the prompt a run sends.

#include <QString>

#include <optional>

namespace varnel {

// Which folder a skill belongs to: the one for all projects, or the project's own.
enum class SkillScope {
    global,
    project,
};

struct Skill {
    QString name {}; // the word typed after "/"; always passes skillNameProblem
    QString description {}; // one line for menus; may be empty
    QString body {}; // the instructions, trimmed
    SkillScope scope = SkillScope::global;
    std::optional<QString> path {}; // the file it was read from or last saved to

    // The file text: a front matter with the name (and the description when there is one), then the body.
    [[nodiscard]] QString toMarkdown() const;

    friend bool operator==(const Skill &, const Skill &) = default;
};

// A skill file is never larger than this.
inline constexpr qint64 maxSkillFileBytes = 102400;

// The skill a file's text describes; none when its name fails the name rule or its body is empty.
// The fallback name (the file's name without extension) is used when the front matter has no name.
[[nodiscard]] std::optional<Skill> parseSkill(const QString &text, const QString &fallbackName,
    SkillScope scope = SkillScope::global, std::optional<QString> path = std::nullopt);

// The sentence telling what is wrong with a skill name; none when the name is acceptable.
[[nodiscard]] std::optional<QString> skillNameProblem(const QString &name);

// The project's own skills folder: <project>/.nobra/skills.
[[nodiscard]] QString projectSkillsDir(const QString &projectFolder);

// The request a skill run sends: the instructions (with prompt variables already filled in as
// body) and, when given, the user's words after the command.
[[nodiscard]] QString skillPrompt(const Skill &skill, const QString &body, const QString &arguments);

} // namespace varnel
