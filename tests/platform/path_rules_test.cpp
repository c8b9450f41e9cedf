/*
 * Checks the path rules for both POSIX and Windows styles on strings alone: joining a path onto a
 * base and resolving dots, testing whether the result lies under the base, normalising separators
 * and dot segments, and classifying absolute and Windows device paths. A parameterised table
 * drives join and containment together, so each row's containment answer is about the joined path,
 * not the raw input. POSIX compares letter case exactly and treats a backslash as an ordinary
 * character. Windows accepts either slash, writes backslashes and compares case-insensitively.
 */
#include "platform/path_rules.h"

#include <gtest/gtest.h>

using namespace varnel;
using varnel::platform::PathStyle;

namespace {

struct JoinCase {
    PathStyle style;
    QString base;
    QString path;
    QString joined;
    bool inside;
};

// Lets gtest name a failing row by its base and path instead of dumping the struct's bytes; gtest
// finds it by argument-dependent lookup in this namespace.
void PrintTo(const JoinCase &c, std::ostream *os)
{
    *os << c.base.toStdString() << " + " << c.path.toStdString();
}

class JoinAndInside : public testing::TestWithParam<JoinCase>
{ };

TEST_P(JoinAndInside, ResolveLexicallyAndCompareByComponents)
{
    const JoinCase &c = GetParam();
    const QString joined = platform::joinPath(c.style, c.base, c.path);
    EXPECT_EQ(joined.toStdString(), c.joined.toStdString());
    // Containment is asked of the joined result against the original base and compares whole
    // components, so '../proj2/x' gives /p/proj2/x, which is outside even though its text starts
    // with /p/proj.
    EXPECT_EQ(platform::isInside(c.style, c.base, joined), c.inside);
}

// Dot-dot steps above a root stop at it: five of them from /p/proj still give /x, and on a share
// they stop at \\server\share, which acts as the root of a UNC path.
const JoinCase joinCases[] = {
    {PathStyle::posix, "/p/proj", "src/main.c", "/p/proj/src/main.c", true},
    {PathStyle::posix, "/p/proj", "./src//./main.c", "/p/proj/src/main.c", true},
    {PathStyle::posix, "/p/proj", "src/../notes.txt", "/p/proj/notes.txt", true},
    {PathStyle::posix, "/p/proj", "../notes.txt", "/p/notes.txt", false},
    {PathStyle::posix, "/p/proj", "../proj2/x", "/p/proj2/x", false},
    {PathStyle::posix, "/p/proj", "/etc/passwd", "/etc/passwd", false},
    {PathStyle::posix, "/p/proj", "/p/proj/a", "/p/proj/a", true},
    {PathStyle::posix, "/p/proj", "../../../../../x", "/x", false},
    {PathStyle::posix, "/p/proj", "Proj/../../PROJ/a", "/p/PROJ/a", false},
    {PathStyle::posix, "/p/proj/", ".", "/p/proj", true},
    {PathStyle::posix, "/p/proj", "a\\..\\..\\b", "/p/proj/a\\..\\..\\b", true},
    {PathStyle::windows, "C:\\p\\proj", "src\\main.c", "C:\\p\\proj\\src\\main.c", true},
    {PathStyle::windows, "C:\\p\\proj", "src/main.c", "C:\\p\\proj\\src\\main.c", true},
    {PathStyle::windows, "C:\\p\\proj", "..\\notes.txt", "C:\\p\\notes.txt", false},
    {PathStyle::windows, "C:\\p\\proj", "../proj2/x", "C:\\p\\proj2\\x", false},
    {PathStyle::windows, "C:\\p\\proj", "c:/P/PROJ/a", "c:\\P\\PROJ\\a", true},
    {PathStyle::windows, "C:\\p\\proj", "D:\\p\\proj\\a", "D:\\p\\proj\\a", false},
    {PathStyle::windows, "C:\\p\\proj", "\\p\\proj\\a", "\\p\\proj\\a", false},
    {PathStyle::windows, "C:\\p\\proj", "C:a", "C:a", false},
    {PathStyle::windows, "C:\\p\\proj", "\\\\server\\share\\a", "\\\\server\\share\\a", false},
    {PathStyle::windows, "\\\\server\\share\\proj", "a\\..\\b", "\\\\server\\share\\proj\\b", true},
    {PathStyle::windows, "\\\\server\\share\\proj", "..\\..\\..\\x", "\\\\server\\share\\x", false},
    {PathStyle::windows, "\\\\server\\share", "a", "\\\\server\\share\\a", true},
    {PathStyle::windows, "\\\\server\\share\\proj", "..", "\\\\server\\share", false},
};

INSTANTIATE_TEST_SUITE_P(Table, JoinAndInside, testing::ValuesIn(joinCases));

TEST(PathRules, NormaliseKeepsRootsAndLetterCase)
{
    // A trailing separator is dropped except on a bare root, leading '..' survive in a relative
    // path, and '..' directly under a root vanishes.
    const struct {
        PathStyle style;
        const char *path;
        const char *normalised;
    } cases[] = {
        {PathStyle::windows, "C:/Users/ana/proj/", "C:\\Users\\ana\\proj"},
        {PathStyle::windows, "C:\\", "C:\\"},
        {PathStyle::windows, "d:/", "d:\\"},
        {PathStyle::windows, "C:\\..\\a", "C:\\a"},
        {PathStyle::windows, "\\\\server\\share\\code\\..\\app", "\\\\server\\share\\app"},
        {PathStyle::windows, "..\\a\\b\\..\\c", "..\\a\\c"},
        {PathStyle::windows, "/home/x", "\\home\\x"},
        {PathStyle::posix, "/home/ana//proj/", "/home/ana/proj"},
        {PathStyle::posix, "/", "/"},
        {PathStyle::posix, "/../etc", "/etc"},
        {PathStyle::posix, "a/./b/..", "a"},
        {PathStyle::posix, "./", "."},
        {PathStyle::posix, "/tmp/a\\b", "/tmp/a\\b"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(platform::normalisePath(c.style, c.path).toStdString(), c.normalised);
    }
}

TEST(PathRules, AbsoluteAndDevicePaths)
{
    EXPECT_TRUE(platform::isAbsolutePath(PathStyle::posix, "/a"));
    EXPECT_FALSE(platform::isAbsolutePath(PathStyle::posix, "a/b"));
    EXPECT_TRUE(platform::isAbsolutePath(PathStyle::windows, "C:\\a"));
    EXPECT_TRUE(platform::isAbsolutePath(PathStyle::windows, "c:/a"));
    EXPECT_TRUE(platform::isAbsolutePath(PathStyle::windows, "\\\\server\\share"));
    EXPECT_FALSE(platform::isAbsolutePath(PathStyle::windows, "\\a"));
    EXPECT_FALSE(platform::isAbsolutePath(PathStyle::windows, "C:a"));

    // Device names count in any component, with an extension, in any letter case and with trailing
    // spaces and dots as in 'nul .'. 'com10' and 'console.txt' stay ordinary because only the
    // exact reserved stems match.
    for (const char *device : {"\\\\?\\C:\\x", "\\\\.\\PhysicalDrive0", "//server/share/x", "src\\NUL", "con",
             "docs/aux.txt", "COM1", "lpt9.log", "nul ."}) {
        SCOPED_TRACE(device);
        EXPECT_TRUE(platform::isWindowsDevicePath(device));
    }
    for (const char *plain : {"C:\\p\\console.txt", "src/nullable.c", "com10", "docs\\conf"}) {
        SCOPED_TRACE(plain);
        EXPECT_FALSE(platform::isWindowsDevicePath(plain));
    }
}

} // namespace
