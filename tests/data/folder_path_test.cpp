// Folder paths normalised by the Windows and the POSIX rules.

#include "data/folder_path.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace varnel;
using platform::PathStyle;

namespace {

// Each case is normalised and then named. The cases pin down these rules. A ".." at the root is
// dropped, so "C:\..\a" gives "C:\a" and "/../etc" gives "/etc". A leading ".." of a relative path
// is kept. A drive, share or "/" root keeps its separator and is its own name. Windows style turns
// every "/" into "\". "./" shrinks to ".".
TEST(FolderPath, NormalizesLexicallyInBothStyles)
{
    struct Case {
        PathStyle style;
        QString path;
        QString normalized;
        QString name;
    };
    const std::vector<Case> cases {
        {PathStyle::windows, u"C:/Users/ana/proj/"_s, u"C:\\Users\\ana\\proj"_s, u"proj"_s},
        {PathStyle::windows, u"C:\\Users\\ana\\proj"_s, u"C:\\Users\\ana\\proj"_s, u"proj"_s},
        {PathStyle::windows, u"C:\\Users\\\\ana\\.\\x\\..\\Proj\\"_s, u"C:\\Users\\ana\\Proj"_s, u"Proj"_s},
        {PathStyle::windows, u"C:\\"_s, u"C:\\"_s, u"C:\\"_s},
        {PathStyle::windows, u"D:/"_s, u"D:\\"_s, u"D:\\"_s},
        {PathStyle::windows, u"C:\\..\\a"_s, u"C:\\a"_s, u"a"_s},
        {PathStyle::windows, u"\\\\server\\share\\code\\..\\app"_s, u"\\\\server\\share\\app"_s, u"app"_s},
        {PathStyle::windows, u"..\\a\\b\\..\\c"_s, u"..\\a\\c"_s, u"c"_s},
        {PathStyle::windows, u"/home/x"_s, u"\\home\\x"_s, u"x"_s},
        {PathStyle::posix, u"/home/ana//proj/"_s, u"/home/ana/proj"_s, u"proj"_s},
        {PathStyle::posix, u"/home/ana/./x/../Proj"_s, u"/home/ana/Proj"_s, u"Proj"_s},
        {PathStyle::posix, u"/"_s, u"/"_s, u"/"_s},
        {PathStyle::posix, u"/../etc"_s, u"/etc"_s, u"etc"_s},
        {PathStyle::posix, u"a/./b/.."_s, u"a"_s, u"a"_s},
        {PathStyle::posix, u"./"_s, u"."_s, u"."_s},
        // A back slash is an ordinary character of a POSIX name.
        {PathStyle::posix, u"/tmp/a\\b"_s, u"/tmp/a\\b"_s, u"a\\b"_s},
    };
    // The name is taken from the normalised text, not the raw input, so each expected name assumes
    // the trailing separators and dot segments are already gone.
    for (const Case &c : cases) {
        const QString normalized = folder_path::normalize(c.style, c.path);
        EXPECT_EQ(normalized, c.normalized) << c.path.toStdString();
        EXPECT_EQ(folder_path::baseName(c.style, normalized), c.name) << c.path.toStdString();
    }
}

} // namespace
