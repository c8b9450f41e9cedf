#include "ui/kit/kit_support.h"

#include <cmath>

#include <gtest/gtest.h>

using namespace varnel;

TEST(KitSupportTest, TheFilterDropsRefusedCharactersAndKeepsTheCursorBehindTheTyping)
{
    struct Case {
        QString text;
        int cursor;
        QString allowed;
        QString expected;
        int expectedCursor;
    };
    const Case cases[] = {
        // Typing a refused character leaves the text as it was, cursor where it was.
        {"12a", 3, "[0-9]", "12", 2},
        // A paste in the middle keeps its accepted characters.
        {"1x2y3|45", 6, "[0-9]", "12345", 3},
        {"abc", 1, "[0-9]", "", 0},
        {"3.50", 4, "[0-9.]", "3.50", 4},
        // Refused characters after the cursor do not move it.
        {"12-34", 2, "[0-9]", "1234", 2},
        {"", 0, "[0-9]", "", 0},
        // No pattern or a broken one keeps everything.
        {"a b", 3, "", "a b", 3},
        {"a b", 3, "[", "a b", 3},
        // A character outside the basic plane is one character: kept or dropped whole.
        {QString::fromUtf8("a\U0001F600b"), 4, "[a-z]", "ab", 2},
        {QString::fromUtf8("a\U0001F600b"), 3, "[^ ]", QString::fromUtf8("a\U0001F600b"), 3},
        // Upper-case letters for environment variable names.
        {"my_key", 6, "[A-Z0-9_]", "_", 1},
    };
    for (const Case &c : cases) {
        const FilteredEdit edit = filterCharacters(c.text, c.cursor, c.allowed);
        EXPECT_EQ(edit.text, c.expected) << c.text.toStdString() << " / " << c.allowed.toStdString();
        EXPECT_EQ(edit.cursor, c.expectedCursor) << c.text.toStdString() << " / " << c.allowed.toStdString();
    }
}

TEST(KitSupportTest, CommandBoxCopiesTheCommandWithoutItsNote)
{
    struct Case {
        QString command, copied;
    };
    const Case cases[] = {
        {"npm install -g some-cli", "npm install -g some-cli"},
        {"  some-cli login  ", "some-cli login"},
        {"export KEY=...   (then restart the app)", "export KEY=..."},
        {"a  (two blanks stay)", "a  (two blanks stay)"},
        {"first   (one)   (two)", "first"},
        {"   (only a note)", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(commandCopyText(c.command), c.copied) << c.command.toStdString();
}

TEST(KitSupportTest, AFractionalSizeIsLaidOutWholeAndDrawnScaled)
{
    struct Case {
        double pixels;
        double scale;
    };
    const Case cases[] = {
        {14, 1},
        {14.5, 0.5},
        {12.5, 0.5},
        {10.5, 0.5},
        // Sums of tenths land just off the half.
        {0.1 * 125, 0.5},
        {14.25, 0.25},
        {14.3, 0.25},
        {0, 1},
        {-3.5, 1},
        {std::nan(""), 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fractionalDrawScale(c.pixels), c.scale) << c.pixels;
        if (c.pixels > 0)
            EXPECT_NEAR(std::round(c.pixels / c.scale) * c.scale, c.pixels, 0.125) << c.pixels;
    }
}
