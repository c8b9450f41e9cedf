// What the app receives of the program's arguments.

#include "entry_arguments.h"

#include <gtest/gtest.h>

TEST(EntryArguments, DropsTheProgramKeepsOrderAndEmptiesInvalidUtf8)
{
    // "\377" and not "\xff": a hex escape would swallow the "b".
    const char *argv[] = {"varnel", "--chat", "", "\xc3\xa9t\xc3\xa9", "a\377b", "\xe6\x97", "\xf0\x9f\x98\x80",
        "\xed\xa0\x80" /* an encoded surrogate */, "last"};
    const std::vector<QByteArray> expected
        = {"--chat", "", "\xc3\xa9t\xc3\xa9", "", "", "\xf0\x9f\x98\x80", "", "last"};
    EXPECT_EQ(entryArguments(static_cast<int>(std::size(argv)), argv), expected);
}

TEST(EntryArguments, ProgramAloneGivesNone)
{
    const char *argv[] = {"varnel"};
    EXPECT_TRUE(entryArguments(1, argv).empty());
}
