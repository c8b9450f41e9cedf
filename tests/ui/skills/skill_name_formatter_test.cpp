/*
 * Checks SkillNameFormatter::apply, which rewrites the text typed into a skill's name field. It
 * lower-cases the text and turns each blank (space, tab or no-break space) into a dash. It then
 * returns the new text with the cursor and anchor mapped onto it. Positions are UTF-16 offsets:
 * they shift when lower-casing changes a character's length, stay put across a surrogate pair, and
 * are clamped into 0..length.
 */
#include "ui/skills/skill_name_formatter.h"

#include <gtest/gtest.h>

using namespace varnel;

TEST(SkillNameFormatterTest, LowerCasesTurnsBlanksIntoDashesAndKeepsTheSelection)
{
    struct Case {
        const char *name;
        QString typed;
        int cursor;
        int anchor;
        SkillNameFormatter::Edit expected;
    };
    // Worked case for the growing letter: İ lower-cases to "i" plus a combining dot, two units. So
    // cursor 1 (after İ) becomes 2, and anchor 2 (after X) becomes 3. For clamping on "Ab", cursor
    // 9 becomes 2 and anchor -1 becomes 0.
    const Case cases[] = {
        {"capitals", QStringLiteral("Review"), 6, 6, {QStringLiteral("review"), 6, 6}},
        {"a typed blank", QStringLiteral("code review"), 5, 5, {QStringLiteral("code-review"), 5, 5}},
        {"tab and no-break space", QStringLiteral("a\tb\u00a0c"), 2, 2, {QStringLiteral("a-b-c"), 2, 2}},
        {"leading blank stays a dash", QStringLiteral(" Plan"), 1, 1, {QStringLiteral("-plan"), 1, 1}},
        {"selection kept in the middle", QStringLiteral("Fix Bugs Now"), 4, 8, {QStringLiteral("fix-bugs-now"), 4, 8}},
        {"selection made backwards", QStringLiteral("AB CD"), 1, 4, {QStringLiteral("ab-cd"), 1, 4}},
        {"already formatted", QStringLiteral("ship-it"), 3, 3, {QStringLiteral("ship-it"), 3, 3}},
        {"empty", QString(), 0, 0, {QString(), 0, 0}},
        // Lower-casing İ gives two units: the caret after it moves along.
        {"a letter that grows", QStringLiteral("\u0130X"), 1, 2, {QStringLiteral("i\u0307x"), 2, 3}},
        {"a pair of surrogates is kept whole", QStringLiteral("A\U0001F600B"), 3, 3,
            {QStringLiteral("a\U0001F600b"), 3, 3}},
        {"caret past the end is clamped", QStringLiteral("Ab"), 9, -1, {QStringLiteral("ab"), 2, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cursor and anchor are mapped independently, so a selection whose anchor lies after the
        // cursor keeps that order.
        const SkillNameFormatter::Edit edit = SkillNameFormatter::apply(c.typed, c.cursor, c.anchor);
        EXPECT_EQ(edit.text, c.expected.text);
        EXPECT_EQ(edit.cursor, c.expected.cursor);
        EXPECT_EQ(edit.anchor, c.expected.anchor);
    }
}
