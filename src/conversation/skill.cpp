/*
 * Reads and writes skill files. parseSkill turns lone and paired CR line ends into LF, splits an
 * optional front matter block off the top, takes name and description from its "key: value" lines,
 * and otherwise falls back to the given name and the body's first plain line. Names are
 * lowercased, with blanks and underscores turned into hyphens, and must pass skillNameProblem,
 * which also refuses built-in command names and aliases. toMarkdown writes the form that
 * parseSkill reads back, and skillPrompt builds the text a run sends.
 */
#include "conversation/skill.h"

#include "conversation/slash_commands.h"
#include "support/text_cut.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace varnel {

namespace {

const QRegularExpression &frontMatterPattern()
{
    // The block must start at the very first character, and the lazy capture ends at the first
    // "---" line. The newline after the closing "---" is optional, so a file that ends right there
    // still matches.
    static const QRegularExpression pattern(QStringLiteral("^---\\n([\\s\\S]*?)\\n---\\n?"));
    return pattern;
}

const QRegularExpression &namePattern()
{
    // Anchored, so the whole name must match: 1 to 40 characters, and the first may not be a
    // hyphen. For example, "-x" and a 41-letter name both fail.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9][a-z0-9-]{0,39}")));
    return pattern;
}

const QRegularExpression &nameSeparators()
{
    // A run of blanks and underscores becomes one hyphen, so "My_Code  Review" turns into
    // "my-code-review".
    static const QRegularExpression pattern(QStringLiteral("[\\s_]+"));
    return pattern;
}

const QRegularExpression &lineBreaks()
{
    static const QRegularExpression pattern(QStringLiteral("\\r\\n|\\r|\\n"));
    return pattern;
}

// The value of a front-matter line without one pair of matching quotation marks around it.
QString unquoted(const QString &value)
{
    // "'x'" becomes "x". A lone quotation mark, or a mismatched pair such as "'x\"", is kept as it
    // is.
    if (value.size() >= 2 && value.front() == value.back()
        && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')))
        return value.mid(1, value.size() - 2);
    return value;
}

QHash<QString, QString> frontMatterValues(const QString &block)
{
    QHash<QString, QString> values;
    for (const QString &line : block.split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // No colon (-1) or a colon first (an empty key) skips the line. A repeated key keeps its
        // last value, because insert replaces.
        if (colon <= 0)
            continue;
        // Trimmed again after unquoting, so a value of '" x "' yields "x".
        values.insert(line.left(colon).trimmed().toLower(), unquoted(line.mid(colon + 1).trimmed()).trimmed());
    }
    return values;
}

// The first line worth showing in a menu: not blank and not a heading.
QString firstPlainLine(const QString &body)
{
    for (const QString &line : body.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1Char('#')))
            return trimmed;
    }
    return {};
}

QString shortDescription(const QString &description)
{
    constexpr qsizetype max = 120;
    if (description.size() <= max)
        return description;
    // max - 3 leaves room for the three dots within the 120 limit.
    return headOf(description, max - 3) + QStringLiteral("...");
}

} // namespace

QString Skill::toMarkdown() const
{
    QString text = QStringLiteral("---\nname: ") + name + QLatin1Char('\n');
    // Line breaks become blanks so the description stays on its one front-matter line.
    const QString oneLine = description.trimmed().replace(lineBreaks(), QStringLiteral(" "));
    if (!oneLine.isEmpty()) {
        // Reading takes one pair of quotation marks off, so a description that is itself quoted,
        // such as a first line "Be brief", gets a pair of its own to lose.
        const QString value = unquoted(oneLine) == oneLine ? oneLine : QLatin1Char('"') + oneLine + QLatin1Char('"');
        text += QStringLiteral("description: ") + value + QLatin1Char('\n');
    }
    text += QStringLiteral("---\n") + body.trimmed() + QLatin1Char('\n');
    return text;
}

std::optional<Skill> parseSkill(
    const QString &text, const QString &fallbackName, SkillScope scope, std::optional<QString> path)
{
    QString normalized = text;
    // A lone CR ends a line too; left in, the first line would carry it into the description.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));

    QHash<QString, QString> values;
    QString body = normalized;
    const QRegularExpressionMatch frontMatter = frontMatterPattern().match(normalized);
    if (frontMatter.hasMatch()) {
        values = frontMatterValues(frontMatter.captured(1));
        body = normalized.mid(frontMatter.capturedEnd(0));
    }

    // A front matter line "name:" with nothing after it gives an empty name rather than the
    // fallback, so the file is refused.
    const QString name = values.value(QStringLiteral("name"), fallbackName)
                             .trimmed()
                             .toLower()
                             .replace(nameSeparators(), QStringLiteral("-"));
    const QString trimmedBody = body.trimmed();
    if (skillNameProblem(name) || trimmedBody.isEmpty())
        return std::nullopt;

    QString description = values.value(QStringLiteral("description"));
    // Taken from the body after the front matter, so front-matter lines never become the
    // description.
    if (description.isEmpty())
        description = firstPlainLine(body);

    return Skill {
        .name = name,
        .description = shortDescription(description),
        .body = trimmedBody,
        .scope = scope,
        .path = std::move(path),
    };
}

std::optional<QString> skillNameProblem(const QString &name)
{
    if (!namePattern().match(name).hasMatch())
        return QStringLiteral("Use lowercase letters, digits and \"-\" (up to 40), e.g. \"review\".");
    // Built-in names and aliases are compared against the normalized name, so "Help" is refused
    // just as "help" is.
    for (const SlashCommand &command : slashCommands()) {
        if (command.name == name || command.aliases.contains(name))
            return QStringLiteral("\"/%1\" is a built-in command. Pick another name.").arg(name);
    }
    return std::nullopt;
}

QString projectSkillsDir(const QString &projectFolder)
{
    return QDir(projectFolder).filePath(QStringLiteral(".nobra/skills"));
}

QString skillPrompt(const Skill &skill, const QString &body, const QString &arguments)
{
    // The empty string makes a blank line between the heading sentence and the instructions.
    QStringList lines {
        QStringLiteral("Follow these instructions (the \"%1\" skill):").arg(skill.name),
        QString(),
        body.trimmed(),
    };
    const QString extra = arguments.trimmed();
    if (!extra.isEmpty()) {
        lines << QString() << QStringLiteral("Also: ") + extra;
    }
    return withoutTrailingSpace(lines.join(QLatin1Char('\n')));
}

} // namespace varnel
