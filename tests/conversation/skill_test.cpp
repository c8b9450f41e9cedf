/*
 * Tests the skill parsing and writing functions through a table of files and several round trips.
 * Each ParseCase row feeds one parameterised test, which calls parseSkill with project scope and a
 * fixed path and then expects either no skill or exactly the given name, description and body.
 * Separate tests cover the messages from skillNameProblem and the front matter written by
 * toMarkdown. Others check that what toMarkdown writes reads back the same, what skillPrompt
 * builds, and where projectSkillsDir points.
 */
#include "conversation/skill.h"

#include "harness/qt_printers.h"

#include <gtest/gtest.h>

using namespace varnel;

namespace {

// One row of the parse table. An empty name means parseSkill must return no skill, and the row's
// description and body are then not checked.
struct ParseCase {
    const char *label;
    QString text;
    QString fallbackName;
    std::optional<QString> name; // none: not a skill
    QString description;
    QString body;
};

// gtest uses this overload when it prints a failing parameter, so a failure shows the row's label
// instead of the raw string fields.
void PrintTo(const ParseCase &c, std::ostream *os)
{
    *os << c.label;
}

class ParseSkill : public testing::TestWithParam<ParseCase>
{ };

TEST_P(ParseSkill, ReadsNameDescriptionAndBody)
{
    const ParseCase &c = GetParam();
    // Scope and path are the same for every row, so the last two checks prove parseSkill copies
    // them into the result unchanged.
    const std::optional<Skill> skill = parseSkill(c.text, c.fallbackName, SkillScope::project, QStringLiteral("/x.md"));
    if (!c.name) {
        // gtest evaluates the streamed message only when the expectation fails, that is only when
        // a skill did come back, so the dereference is reached only with a value.
        EXPECT_FALSE(skill) << skill->name.toStdString();
        return;
    }
    // ASSERT ends the test on failure, so the checks below never read an empty optional.
    ASSERT_TRUE(skill);
    EXPECT_EQ(skill->name, *c.name);
    EXPECT_EQ(skill->description, c.description);
    EXPECT_EQ(skill->body, c.body);
    EXPECT_EQ(skill->scope, SkillScope::project);
    EXPECT_EQ(skill->path, QStringLiteral("/x.md"));
}

// 130 characters is past the 117-character cut, so the expected description is its first 117
// characters plus three dots, 120 in all.
const QString longLine = QString(130, QLatin1Char('d'));
// 116 letters and then an emoji, whose two halves straddle the cut after 117 characters.
const QString emojiAtCut = QString(116, QLatin1Char('e')) + QStringLiteral("😀") + QString(20, QLatin1Char('e'));

// Each row is named "case" plus its index, so the fourth row fails as case3, and PrintTo supplies
// the label. In the first row, the fallback "Code_Review" becomes "code-review". Its description
// skips the heading and is the first plain line, trimmed. Its body keeps the heading and inner
// spacing but loses the final line feed. When the front matter is not closed or not at the start,
// its "---" line is the first plain line, so it becomes the description.
INSTANTIATE_TEST_SUITE_P(Files, ParseSkill,
    testing::Values(ParseCase {"no front matter: name from the file, description from the first plain line",
                        "# Code review\n\n  Look for bugs.  \nThen tests.\n", "Code_Review", "code-review",
                        "Look for bugs.", "# Code review\n\n  Look for bugs.  \nThen tests."},
        ParseCase {"front matter with quoted name and description",
            "---\nname: \"Review PR\"\ndescription: 'Checks a PR'\n---\nDo it.\n", "file", "review-pr", "Checks a PR",
            "Do it."},
        ParseCase {"keys in any case, later lines win, unknown keys and lines without colon ignored",
            "---\nNAME : first\nname: second\nauthor: me\njust text\n:odd: line\n---\nbody", "file", "second", "body",
            "body"},
        ParseCase {"CR LF line ends", "---\r\nname: win\r\n---\r\nline one\r\nline two\r\n", "file", "win", "line one",
            "line one\nline two"},
        ParseCase {"lone CR line ends, so the description is one line", "---\rname: mac\r---\rline one\rline two\r",
            "file", "mac", "line one", "line one\nline two"},
        ParseCase {"body kept exactly inside, only trimmed around",
            "---\nname: keep\ndescription: d\n---\n\n\n  a  \n\n\tb\t\n  ## c\n\n\n", "file", "keep", "d",
            "a  \n\n\tb\t\n  ## c"},
        ParseCase {"front matter not closed: the whole text is the body", "---\nname: broken\nbody", "fallback",
            "fallback", "---", "---\nname: broken\nbody"},
        ParseCase {"front matter not at the start is body", "\n---\nname: late\n---\nbody", "fallback", "fallback",
            "---", "---\nname: late\n---\nbody"},
        ParseCase {"empty description falls back to the body", "---\nname: x\ndescription:\n---\n## Title\nFirst.", "f",
            "x", "First.", "## Title\nFirst."},
        ParseCase {
            "quotes only around one end stay", "---\nname: q\ndescription: \"half\n---\nb", "f", "q", "\"half", "b"},
        ParseCase {"blanks inside the quotation marks are trimmed too",
            "---\nname: q\ndescription: \" Checks \"\n---\nb", "f", "q", "Checks", "b"},
        ParseCase {"only blanks inside the quotation marks: the body's line", "---\nname: q\ndescription: '  '\n---\nb",
            "f", "q", "b", "b"},
        ParseCase {
            "a single quotation mark is not a pair", "---\nname: q\ndescription: \"\n---\nb", "f", "q", "\"", "b"},
        ParseCase {"only headings: empty description", "# A\n## B", "heads", "heads", "", "# A\n## B"},
        ParseCase {"long description cut to 117 and three dots", longLine, "long", "long", longLine.left(117) + "...",
            longLine},
        ParseCase {"description cut never splits a surrogate pair", emojiAtCut, "emoji", "emoji",
            emojiAtCut.left(116) + "...", emojiAtCut},
        ParseCase {"an empty name line is taken, and fails", "---\nname:\n---\nbody", "good", std::nullopt, "", ""},
        ParseCase {"a built-in command name", "---\nname: plan\n---\nbody", "f", std::nullopt, "", ""},
        ParseCase {"a built-in alias", "---\nname: clear\n---\nbody", "f", std::nullopt, "", ""},
        ParseCase {"a 41-character name", "body", QString(41, QLatin1Char('a')), std::nullopt, "", ""},
        ParseCase {"a 40-character name", "body", QString(40, QLatin1Char('a')), QString(40, QLatin1Char('a')), "body",
            "body"},
        ParseCase {"only a front matter and blank lines", "---\nname: empty\n---\n\n  \n\n", "f", std::nullopt, "", ""},
        ParseCase {
            "a name that would leave the folder", "---\nname: ../../etc/passwd\n---\nbody", "f", std::nullopt, "", ""},
        ParseCase {"a name beginning with a dash", "---\nname: \" -x\"\n---\nbody", "f", std::nullopt, "", ""}),
    [](const testing::TestParamInfo<ParseCase> &info) { return "case" + std::to_string(info.index); });

// skillNameProblem returns nullopt for an acceptable name and a message otherwise. "9-lives" shows
// that a leading digit is accepted. The loop shows that one format message covers empty names, a
// leading dash, capitals, blanks, underscores, dots, slashes and non-ASCII letters.
TEST(SkillNameProblem, TellsWhatIsWrong)
{
    EXPECT_EQ(skillNameProblem(QStringLiteral("review")), std::nullopt);
    EXPECT_EQ(skillNameProblem(QStringLiteral("9-lives")), std::nullopt);
    const QString format = QStringLiteral("Use lowercase letters, digits and \"-\" (up to 40), e.g. \"review\".");
    for (const char *bad : {"", "-x", "Review", "a b", "a_b", "a.md", "a/b", "ü"})
        EXPECT_EQ(skillNameProblem(QString::fromUtf8(bad)), format) << bad;
    // A final line feed must not slip past the rule.
    EXPECT_EQ(skillNameProblem(QStringLiteral("review\n")), format);
    // Built-in names get a different message, which quotes the name with its slash. "rules" is
    // refused too, matching the slash-command tests, where "/RULES" parses as the instructions
    // command.
    EXPECT_EQ(skillNameProblem(QStringLiteral("plan")),
        QStringLiteral("\"/plan\" is a built-in command. Pick another name."));
    EXPECT_EQ(skillNameProblem(QStringLiteral("rules")),
        QStringLiteral("\"/rules\" is a built-in command. Pick another name."));
}

// The expected text shows how toMarkdown writes a skill. "  Check\nthe diff  " is trimmed and its
// line break becomes a space, giving "Check the diff". The body loses its leading line feed and
// blank, and the file ends with exactly one line feed.
TEST(SkillMarkdown, WritesFrontMatterAndReadsBack)
{
    const Skill skill {
        .name = "review", .description = "  Check\nthe diff  ", .body = "\n Look closely.\n\n---\nx: y\n"};
    EXPECT_EQ(skill.toMarkdown(),
        QStringLiteral("---\nname: review\ndescription: Check the diff\n---\nLook closely.\n\n---\nx: y\n"));

    // A body that itself looks like a front matter survives the round trip.
    const std::optional<Skill> back = parseSkill(skill.toMarkdown(), QStringLiteral("other"));
    // Only the opening front matter block is read, so the body's own "---" and "x: y" lines stay
    // body text; reading also drops the body's final line feed.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, QStringLiteral("review"));
    EXPECT_EQ(back->description, QStringLiteral("Check the diff"));
    EXPECT_EQ(back->body, QStringLiteral("Look closely.\n\n---\nx: y"));

    // A description that is blank after trimming produces no description line at all.
    const Skill bare {.name = "bare", .description = "  \n ", .body = "Go."};
    EXPECT_EQ(bare.toMarkdown(), QStringLiteral("---\nname: bare\n---\nGo.\n"));
}

TEST(SkillPrompt, AddsArgumentsOnlyWhenGiven)
{
    // Only the skill's name is used here; the body field is ignored in favour of the instructions
    // argument.
    const Skill skill {.name = "review", .body = "unused"};
    // Instructions are trimmed, and an arguments string that is blank after trimming adds nothing.
    EXPECT_EQ(skillPrompt(skill, QStringLiteral("\nCheck it.\n\n"), QStringLiteral("  \n ")),
        QStringLiteral("Follow these instructions (the \"review\" skill):\n\nCheck it."));
    // Non-blank arguments are trimmed and added as a final paragraph after "Also:".
    EXPECT_EQ(skillPrompt(skill, QStringLiteral("Check it."), QStringLiteral("  the parser \n")),
        QStringLiteral("Follow these instructions (the \"review\" skill):\n\nCheck it.\n\nAlso: the parser"));
}

TEST(ProjectSkillsDir, IsInsideTheProject)
{
    // The skills folder is a fixed relative path joined onto the project root given.
    EXPECT_EQ(projectSkillsDir(QStringLiteral("/work/app")), QStringLiteral("/work/app/.nobra/skills"));
}

} // namespace

// Reading drops one matching pair of quotation marks and then trims. So whatever toMarkdown writes
// for "\"Be brief\"" must still read back with its quotes, and "\" -x\"" must keep its leading
// blank.
TEST(SkillMarkdown, DescriptionsReadBackAsWritten)
{
    // Reading takes one pair of matching quotation marks off a value; what is written must allow for it.
    for (const char *description :
        {"plain", "\"Be brief\"", "'single'", "\"'mixed'\"", "\"half", "ends\"", "\"", "\"a\" and \"b\"", "\" -x\""}) {
        const Skill skill {.name = "q", .description = QString::fromUtf8(description), .body = "Go."};
        const std::optional<Skill> back = parseSkill(skill.toMarkdown(), QStringLiteral("other"));
        ASSERT_TRUE(back) << description;
        EXPECT_EQ(back->description, skill.description) << skill.toMarkdown().toStdString();
    }

    // A quoted first line of the body becomes the description, and stays quoted once saved.
    const std::optional<Skill> fromBody
        = parseSkill(QStringLiteral("\"Be brief\"\nThen stop."), QStringLiteral("brief"));
    ASSERT_TRUE(fromBody);
    EXPECT_EQ(fromBody->description, QStringLiteral("\"Be brief\""));
    // Comparing whole optionals uses Skill's equality. Both parses omit scope and path, so those
    // fields match and only name, description and body can differ.
    EXPECT_EQ(parseSkill(fromBody->toMarkdown(), QStringLiteral("other")), fromBody);
}
