/*
 * Checks the executable lookup in platform/executable_search against an in-memory set of file
 * paths rather than the disk, so each case fixes exactly which candidates exist. Three
 * table-driven suites feed findOnPath, extraSearchDirs and resolveExecutable with a path style,
 * inputs and an expected answer, and one plain test covers findProgramOnPath. The tables pin down
 * search order. Earlier folders beat later ones, and on Windows .exe beats .cmd, which beats .bat,
 * within a folder. resolveExecutable searches the PATH before the installer folders and gives the
 * name back when nothing matches. Because the probe is injected, both Windows and POSIX rules run
 * on any host.
 */
#include "platform/executable_search.h"

#include <gtest/gtest.h>

#include <set>

using namespace varnel;
using varnel::platform::PathStyle;

namespace {

// A file system that holds exactly the listed programs.
platform::FileProbe filesAt(std::set<QString> files)
{
    // The set is moved into the lambda, so each probe owns its files. It answers true only for an
    // exact string match, so "C:/tools\\tool.exe" and "C:\\tools\\tool.exe" count as different
    // files, which lets the tables check how a path is joined.
    return [files = std::move(files)](const QString &path) {
        return files.count(path) > 0;
    };
}

// One findOnPath case, where expected is std::nullopt when no candidate may be found.
struct FindCase {
    const char *label;
    PathStyle style;
    QString name;
    QString searchPath;
    std::set<QString> files;
    std::optional<QString> expected;
};

// gtest uses this to print a parameter, and printing only the label keeps failure messages short
// instead of dumping the file set.
void PrintTo(const FindCase &c, std::ostream *os)
{
    *os << c.label;
}

class FindOnPath : public testing::TestWithParam<FindCase>
{ };

TEST_P(FindOnPath, FindsTheFirstCandidate)
{
    const FindCase &c = GetParam();
    // Each run builds a fresh probe from its own files, so cases share no state.
    EXPECT_EQ(platform::findOnPath(c.style, c.name, c.searchPath, filesAt(c.files)), c.expected);
}

// Folders are walked left to right, and within one folder the name gets .exe, .cmd and .bat in
// turn. A dotted name is also tried bare, but only after its extensions, and a name without a dot
// is never tried bare. Only ';' separates entries. Empty, relative and drive-relative entries such
// as "\\bin" or "C:bin" are skipped, while UNC and forward-slash folders are searched.
const FindCase windowsCases[] = {
    {"an earlier folder wins over a later one", PathStyle::windows, "claude", "C:\\a;C:\\b",
        {"C:\\a\\claude.cmd", "C:\\b\\claude.exe"}, "C:\\a\\claude.cmd"},
    {"in one folder .exe wins over .cmd", PathStyle::windows, "codex", "C:\\a",
        {"C:\\a\\codex.cmd", "C:\\a\\codex.exe"}, "C:\\a\\codex.exe"},
    {"in one folder .cmd wins over .bat", PathStyle::windows, "tool", "C:\\a", {"C:\\a\\tool.bat", "C:\\a\\tool.cmd"},
        "C:\\a\\tool.cmd"},
    {"a .bat alone is found", PathStyle::windows, "tool", "C:\\a", {"C:\\a\\tool.bat"}, "C:\\a\\tool.bat"},
    {"a bare name without a dot is never tried as it is", PathStyle::windows, "tool", "C:\\a", {"C:\\a\\tool"},
        std::nullopt},
    {"a dotted name gets the extensions first", PathStyle::windows, "node.js", "C:\\a",
        {"C:\\a\\node.js", "C:\\a\\node.js.cmd"}, "C:\\a\\node.js.cmd"},
    {"a dotted name is tried as it is last", PathStyle::windows, "node.js", "C:\\a", {"C:\\a\\node.js"},
        "C:\\a\\node.js"},
    {"a dotted name as it is in an earlier folder wins", PathStyle::windows, "node.js", "C:\\a;C:\\b",
        {"C:\\a\\node.js", "C:\\b\\node.js.exe"}, "C:\\a\\node.js"},
    {"a folder ending in a backslash gets no second one", PathStyle::windows, "tool", "C:\\a\\", {"C:\\a\\tool.exe"},
        "C:\\a\\tool.exe"},
    {"empty entries are skipped", PathStyle::windows, "tool", ";;C:\\a;", {"C:\\a\\tool.exe"}, "C:\\a\\tool.exe"},
    {"a relative folder is skipped", PathStyle::windows, "tool", "bin;C:\\a", {"bin\\tool.exe", "C:\\a\\tool.exe"},
        "C:\\a\\tool.exe"},
    {"a folder relative to the current drive is skipped", PathStyle::windows, "tool", "\\bin;C:bin",
        {"\\bin\\tool.exe", "C:bin\\tool.exe"}, std::nullopt},
    {"a UNC folder is searched", PathStyle::windows, "tool", "\\\\server\\share", {"\\\\server\\share\\tool.exe"},
        "\\\\server\\share\\tool.exe"},
    {"a folder with forward slashes is searched", PathStyle::windows, "tool", "C:/tools", {"C:/tools\\tool.exe"},
        "C:/tools\\tool.exe"},
    {"\":\" does not separate folders", PathStyle::windows, "tool", "C:\\a:C:\\b", {"C:\\b\\tool.exe"}, std::nullopt},
    {"nothing found", PathStyle::windows, "tool", "C:\\a;C:\\b", {}, std::nullopt},
    {"an empty name finds nothing", PathStyle::windows, "", "C:\\a", {"C:\\a\\.exe"}, std::nullopt},
};

// On POSIX only ':' separates entries and the name is tried exactly as given. Empty entries are
// dropped rather than standing for the current folder.
const FindCase posixCases[] = {
    {"an earlier folder wins over a later one", PathStyle::posix, "claude", "/a:/b", {"/a/claude", "/b/claude"},
        "/a/claude"},
    {"a later folder is searched when the earlier has nothing", PathStyle::posix, "claude", "/a:/b", {"/b/claude"},
        "/b/claude"},
    {"no extensions are tried", PathStyle::posix, "tool", "/a", {"/a/tool.exe", "/a/tool.cmd"}, std::nullopt},
    {"a dotted name is found as it is", PathStyle::posix, "tool.sh", "/a", {"/a/tool.sh"}, "/a/tool.sh"},
    {"a folder ending in a slash gets no second one", PathStyle::posix, "tool", "/a/", {"/a/tool"}, "/a/tool"},
    {"empty entries are skipped, not read as the current folder", PathStyle::posix, "tool", "::/a:", {"/a/tool"},
        "/a/tool"},
    {"a relative folder is skipped", PathStyle::posix, "tool", "bin:./x:/a", {"bin/tool", "./x/tool", "/a/tool"},
        "/a/tool"},
    {"\";\" does not separate folders", PathStyle::posix, "tool", "/a;/b", {"/b/tool"}, std::nullopt},
    {"nothing found", PathStyle::posix, "tool", "/a:/b", {}, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Windows, FindOnPath, testing::ValuesIn(windowsCases));
INSTANTIATE_TEST_SUITE_P(Posix, FindOnPath, testing::ValuesIn(posixCases));

// On Windows only an .exe answers. With both folders, C:\a's git.cmd, bare git and git.exe.cmd are
// all passed over for C:\b\git.exe, and with C:\a alone there is no answer. On POSIX the bare name
// is found as in findOnPath.
TEST(FindProgramOnPath, OnWindowsOnlyAnExeAnswers)
{
    const auto probe = filesAt({"C:\\a\\git.cmd", "C:\\a\\git", "C:\\b\\git.exe", "C:\\a\\git.exe.cmd"});
    EXPECT_EQ(platform::findProgramOnPath(PathStyle::windows, "git", "C:\\a;C:\\b", probe), "C:\\b\\git.exe");
    EXPECT_EQ(platform::findProgramOnPath(PathStyle::windows, "git", "C:\\a", probe), std::nullopt);
    EXPECT_EQ(platform::findProgramOnPath(PathStyle::posix, "git", "/a:/b", filesAt({"/b/git"})), "/b/git");
}

// expected lists the folders in the order they are to be searched.
struct DirsCase {
    const char *label;
    PathStyle style;
    EnvironmentMap environment;
    QStringList expected;
};

void PrintTo(const DirsCase &c, std::ostream *os)
{
    *os << c.label;
}

class ExtraSearchDirs : public testing::TestWithParam<DirsCase>
{ };

TEST_P(ExtraSearchDirs, ListsTheInstallerFoldersInTheirFixedOrder)
{
    const DirsCase &c = GetParam();
    EXPECT_EQ(platform::extraSearchDirs(c.style, c.environment), c.expected);
}

// On Windows, APPDATA gives the npm folder and USERPROFILE gives .local\bin, in that order. There,
// names match in any case and the first spelling in the map wins. On POSIX, NPM_CONFIG_PREFIX/bin
// comes first unless it is unset or empty, then HOME's .npm-global/bin and .local/bin, with names
// matched exactly. A missing variable drops only its own folders.
const DirsCase dirsCases[] = {
    {"windows: both folders, npm first", PathStyle::windows,
        {{"USERPROFILE", "C:\\Users\\u"}, {"APPDATA", "C:\\Users\\u\\AppData\\Roaming"}},
        {"C:\\Users\\u\\AppData\\Roaming\\npm", "C:\\Users\\u\\.local\\bin"}},
    {"windows: names in any case", PathStyle::windows,
        {{"AppData", "C:\\R"}, {"userProfile", "C:\\U"}, {"PATH", "C:\\x"}}, {"C:\\R\\npm", "C:\\U\\.local\\bin"}},
    {"windows: of two spellings the first in the map wins", PathStyle::windows,
        {{"APPDATA", "C:\\First"}, {"appdata", "C:\\Second"}}, {"C:\\First\\npm"}},
    {"windows: a missing variable contributes nothing", PathStyle::windows, {{"USERPROFILE", "C:\\U"}},
        {"C:\\U\\.local\\bin"}},
    {"windows: POSIX variables mean nothing", PathStyle::windows, {{"HOME", "/home/u"}, {"NPM_CONFIG_PREFIX", "/n"}},
        {}},
    {"posix: npm prefix, then the home folders", PathStyle::posix,
        {{"HOME", "/home/u"}, {"NPM_CONFIG_PREFIX", "/opt/npm"}},
        {"/opt/npm/bin", "/home/u/.npm-global/bin", "/home/u/.local/bin"}},
    {"posix: no npm prefix", PathStyle::posix, {{"HOME", "/home/u"}},
        {"/home/u/.npm-global/bin", "/home/u/.local/bin"}},
    {"posix: an empty npm prefix counts as unset", PathStyle::posix, {{"HOME", "/home/u"}, {"NPM_CONFIG_PREFIX", ""}},
        {"/home/u/.npm-global/bin", "/home/u/.local/bin"}},
    {"posix: names are matched exactly", PathStyle::posix, {{"home", "/home/u"}, {"npm_config_prefix", "/n"}}, {}},
};

INSTANTIATE_TEST_SUITE_P(Both, ExtraSearchDirs, testing::ValuesIn(dirsCases));

// A PATH in extra replaces the one in own, and expected is the string to start, which is the name
// itself when nothing is found.
struct ResolveCase {
    const char *label;
    PathStyle style;
    QString name;
    EnvironmentMap extra;
    EnvironmentMap own;
    std::set<QString> files;
    QString expected;
};

void PrintTo(const ResolveCase &c, std::ostream *os)
{
    *os << c.label;
}

class ResolveExecutable : public testing::TestWithParam<ResolveCase>
{ };

TEST_P(ResolveExecutable, GivesThePathToStart)
{
    const ResolveCase &c = GetParam();
    EXPECT_EQ(platform::resolveExecutable(c.style, c.name, c.extra, c.own, filesAt(c.files)), c.expected);
}

// The variable is spelled "Path" here, so Windows cases that find a program in C:\Tools show that
// PATH is matched in any case.
const EnvironmentMap windowsUser {
    {"Path", "C:\\Windows;C:\\Tools"}, {"APPDATA", "C:\\U\\AppData\\Roaming"}, {"USERPROFILE", "C:\\U"}};
const EnvironmentMap posixUser {{"PATH", "/usr/bin:/bin"}, {"HOME", "/home/u"}};

const ResolveCase resolveCases[] = {
    {"windows: an npm-only agent resolves to its .cmd in the roaming npm folder", PathStyle::windows, "gemini", {},
        windowsUser, {"C:\\U\\AppData\\Roaming\\npm\\gemini.cmd"}, "C:\\U\\AppData\\Roaming\\npm\\gemini.cmd"},
    {"windows: the search path comes before the npm folder", PathStyle::windows, "gemini", {}, windowsUser,
        {"C:\\U\\AppData\\Roaming\\npm\\gemini.cmd", "C:\\Tools\\gemini.cmd"}, "C:\\Tools\\gemini.cmd"},
    {"windows: the user's .local\\bin is searched last", PathStyle::windows, "claude", {}, windowsUser,
        {"C:\\U\\.local\\bin\\claude.exe"}, "C:\\U\\.local\\bin\\claude.exe"},
    {"windows: the extra environment's PATH replaces the own one", PathStyle::windows, "git",
        {{"PATH", "D:\\Git\\bin"}}, windowsUser, {"C:\\Tools\\git.exe", "D:\\Git\\bin\\git.exe"},
        "D:\\Git\\bin\\git.exe"},
    {"windows: a name with a backslash is a path, even when it exists with .exe", PathStyle::windows, "C:\\Tools\\git",
        {}, windowsUser, {"C:\\Tools\\git.exe"}, "C:\\Tools\\git"},
    {"windows: a name with a slash is a path", PathStyle::windows, "./git", {}, windowsUser, {"C:\\Tools\\git.exe"},
        "./git"},
    {"windows: nothing found gives the name back", PathStyle::windows, "missing", {}, windowsUser, {}, "missing"},
    {"posix: found on the search path", PathStyle::posix, "git", {}, posixUser, {"/usr/bin/git"}, "/usr/bin/git"},
    {"posix: ~/.npm-global/bin before ~/.local/bin", PathStyle::posix, "codex", {}, posixUser,
        {"/home/u/.local/bin/codex", "/home/u/.npm-global/bin/codex"}, "/home/u/.npm-global/bin/codex"},
    {"posix: $NPM_CONFIG_PREFIX/bin is searched", PathStyle::posix, "codex", {},
        {{"PATH", "/usr/bin"}, {"NPM_CONFIG_PREFIX", "/opt/npm"}}, {"/opt/npm/bin/codex"}, "/opt/npm/bin/codex"},
    {"posix: the extra environment's PATH replaces the own one", PathStyle::posix, "git", {{"PATH", "/opt/git"}},
        posixUser, {"/usr/bin/git", "/opt/git/git"}, "/opt/git/git"},
    {"posix: a name with a slash is a path", PathStyle::posix, "bin/git", {}, posixUser, {"/usr/bin/bin/git"},
        "bin/git"},
    {"posix: a name with a backslash is taken as a path too", PathStyle::posix, "a\\b", {}, posixUser,
        {"/usr/bin/a\\b"}, "a\\b"},
    {"posix: without any PATH only the extra folders are searched", PathStyle::posix, "claude", {},
        {{"HOME", "/home/u"}}, {"/home/u/.local/bin/claude"}, "/home/u/.local/bin/claude"},
};

INSTANTIATE_TEST_SUITE_P(Both, ResolveExecutable, testing::ValuesIn(resolveCases));

} // namespace
