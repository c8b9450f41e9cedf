/*
 * Tests resolveRunCommand, which turns a provider config, a prompt, a permission mode and session
 * options into an executable, its arguments and a flag for sending the prompt on stdin, together
 * with the checks and helpers beside it. A table of RunCase rows, each a copy of one base config
 * changed through with(), drives a parameterized test of all three parts of the result. Smaller
 * tables pin the session-id and model-name checks, the Windows script checks and splitArgs. A
 * random round trip checks that splitArgs reads back what joinArgs wrote.
 */
#include "runtime/command_line.h"

#include "harness/qt_printers.h"
#include "runtime/word_list_helpers.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace varnel;
using testing_support::words;

namespace {

// Base config: three run words, an ask flag, an empty plan entry and a model template, but no
// resume or new-session words, so a resume id does nothing here until resumable() adds them.
ProviderConfig agent()
{
    return ProviderConfig {
        .id = QStringLiteral("tool"),
        .name = QStringLiteral("Tool"),
        .runCommand = words({"tool", "run", "--json"}),
        .permissionFlags = {{PermissionMode::ask, words({"--ask"})}, {PermissionMode::plan, {}}},
        .modelArgs = words({"--model", "{model}"}),
    };
}

// 128 characters is the longest session id accepted, and 129 the shortest refused.
const QString id128 = QString(128, u'a');
const QString id129 = QString(129, u'a');

struct RunCase {
    const char *what;
    ProviderConfig config;
    QString prompt;
    PermissionMode mode;
    SessionOptions options;
    QString executable;
    QStringList args;
    bool promptOnStdin;
};

// gtest prints a parameter through this, so a failing row shows its description rather than the
// struct's raw bytes.
void PrintTo(const RunCase &c, std::ostream *os)
{
    *os << c.what;
}

// Takes the config by value, so each row changes its own copy.
ProviderConfig with(ProviderConfig config, const std::function<void(ProviderConfig &)> &change)
{
    change(config);
    return config;
}

// Both new lists hold {session}, so a row's output shows which of them an id reached.
ProviderConfig resumable()
{
    return with(agent(), [](ProviderConfig &c) {
        c.resumeCommand = words({"tool", "resume", "{session}"});
        c.newSessionArgs = words({"--session-id", "{session}"});
    });
}

// The rows trace the rules. {prompt} is replaced in every word but the first, in place and only
// once, so a prompt holding placeholders stays as typed; with no {prompt} outside the first word,
// the prompt goes on stdin. A resume id takes the resume command only if one exists and the id
// passes isSafeSessionId, and then the new id is dropped; otherwise the run command is used, with
// the new-session words if the new id is safe.
std::vector<RunCase> runCases()
{
    // For example, an id of 129 characters with new id n1 gives run --json --session-id n1. A
    // model is trimmed, then added through modelArgs only if safe, so an inner space, a semicolon
    // or a leading hyphen adds nothing; words come as base, model, then permission, and a mode
    // mapped to an empty list adds none.
    const QString prompt = QStringLiteral("fix it");
    return {
        {"no placeholder sends the prompt on stdin", agent(), prompt, PermissionMode::fullAuto, {}, "tool",
            words({"run", "--json"}), true},
        {"a last word {prompt} takes the prompt",
            with(agent(), [](ProviderConfig &c) { c.runCommand = words({"tool", "-p", "{prompt}"}); }), prompt,
            PermissionMode::fullAuto, {}, "tool", words({"-p", "fix it"}), false},
        {"every {prompt} inside a word is replaced in place",
            with(agent(), [](ProviderConfig &c) { c.runCommand = words({"tool", "--m=<{prompt}|{prompt}>"}); }), prompt,
            PermissionMode::fullAuto, {}, "tool", words({"--m=<fix it|fix it>"}), false},
        {"a prompt holding placeholders is not expanded again",
            with(resumable(), [](ProviderConfig &c) { c.resumeCommand = words({"tool", "{session}", "{prompt}"}); }),
            QStringLiteral("say {prompt} and {session} and {model}"), PermissionMode::fullAuto,
            {.model = QStringLiteral("m1"), .resumeSessionId = QStringLiteral("s1")}, "tool",
            words({"s1", "say {prompt} and {session} and {model}", "--model", "m1"}), false},
        {"the executable word is never substituted",
            with(agent(), [](ProviderConfig &c) { c.runCommand = words({"{prompt}", "go"}); }), prompt,
            PermissionMode::fullAuto, {}, "{prompt}", words({"go"}), true},
        {"a safe resume id takes the resume command even with new-session arguments", resumable(), prompt,
            PermissionMode::fullAuto,
            {.resumeSessionId = QStringLiteral("abc-123_X"), .newSessionId = QStringLiteral("fresh")}, "tool",
            words({"resume", "abc-123_X"}), true},
        {"a resume id of 128 characters resumes", resumable(), prompt, PermissionMode::fullAuto,
            {.resumeSessionId = id128}, "tool", QStringList {QStringLiteral("resume"), id128}, true},
        {"a resume id of 129 characters starts afresh under the new id", resumable(), prompt, PermissionMode::fullAuto,
            {.resumeSessionId = id129, .newSessionId = QStringLiteral("n1")}, "tool",
            words({"run", "--json", "--session-id", "n1"}), true},
        {"a resume id holding a dot starts afresh", resumable(), prompt, PermissionMode::fullAuto,
            {.resumeSessionId = QStringLiteral("a.b")}, "tool", words({"run", "--json"}), true},
        {"a resume id starting with a hyphen starts afresh", resumable(), prompt, PermissionMode::fullAuto,
            {.resumeSessionId = QStringLiteral("-rf")}, "tool", words({"run", "--json"}), true},
        {"a resume id with a final line feed starts afresh", resumable(), prompt, PermissionMode::fullAuto,
            {.resumeSessionId = QStringLiteral("abc\n")}, "tool", words({"run", "--json"}), true},
        {"a resume id without a resume command is not used",
            with(agent(), [](ProviderConfig &c) { c.runCommand = words({"tool", "--s={session}"}); }), prompt,
            PermissionMode::fullAuto, {.resumeSessionId = QStringLiteral("s1")}, "tool", words({"--s={session}"}),
            true},
        {"an unsafe new id adds no new-session arguments", resumable(), prompt, PermissionMode::fullAuto,
            {.newSessionId = QStringLiteral("n 1")}, "tool", words({"run", "--json"}), true},
        {"a custom executable replaces the first word, trimmed",
            with(agent(), [](ProviderConfig &c) { c.customExecutablePath = QStringLiteral("  C:\\bin\\tool.exe "); }),
            prompt, PermissionMode::fullAuto, {}, "C:\\bin\\tool.exe", words({"run", "--json"}), true},
        {"a blank custom executable is ignored",
            with(agent(), [](ProviderConfig &c) { c.customExecutablePath = QStringLiteral("   "); }), prompt,
            PermissionMode::fullAuto, {}, "tool", words({"run", "--json"}), true},
        {"the model is trimmed before the test and the substitution", agent(), prompt, PermissionMode::fullAuto,
            {.model = QStringLiteral("  claude-x@2024[1m] ")}, "tool",
            words({"run", "--json", "--model", "claude-x@2024[1m]"}), true},
        {"a model with an inner space adds nothing", agent(), prompt, PermissionMode::fullAuto,
            {.model = QStringLiteral("big model")}, "tool", words({"run", "--json"}), true},
        {"a model with a semicolon adds nothing", agent(), prompt, PermissionMode::fullAuto,
            {.model = QStringLiteral("m;rm -rf")}, "tool", words({"run", "--json"}), true},
        {"a model that looks like an option adds nothing", agent(), prompt, PermissionMode::fullAuto,
            {.model = QStringLiteral("--dangerous")}, "tool", words({"run", "--json"}), true},
        {"a model without model arguments adds nothing", with(agent(), [](ProviderConfig &c) { c.modelArgs = {}; }),
            prompt, PermissionMode::fullAuto, {.model = QStringLiteral("m1")}, "tool", words({"run", "--json"}), true},
        {"base words, then model words, then permission words", resumable(), prompt, PermissionMode::ask,
            {.model = QStringLiteral("m1"), .resumeSessionId = QStringLiteral("s1")}, "tool",
            words({"resume", "s1", "--model", "m1", "--ask"}), true},
        {"a mode with an empty entry adds nothing", agent(), prompt, PermissionMode::plan, {}, "tool",
            words({"run", "--json"}), true},
    };
}

class ResolveRunCommand : public testing::TestWithParam<RunCase>
{ };

TEST_P(ResolveRunCommand, BuildsTheCommandLine)
{
    const RunCase &c = GetParam();
    // All three parts are compared, since a row may differ from another only in where the prompt
    // goes.
    const ResolvedCommand command = resolveRunCommand(c.config, c.prompt, c.mode, c.options);
    EXPECT_EQ(command.executable, c.executable);
    EXPECT_EQ(command.args, c.args);
    EXPECT_EQ(command.promptOnStdin, c.promptOnStdin);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResolveRunCommand, testing::ValuesIn(runCases()));

} // namespace

// A config with no run words has no program to run, so resolveRunCommand throws a StateError
// naming the provider id; FAIL() reports a call that returns instead.
TEST(ResolveRunCommandFailure, AnEmptyRunCommandIsAStateError)
{
    ProviderConfig config = agent();
    config.runCommand = {};
    try {
        (void)resolveRunCommand(config, QStringLiteral("hi"), PermissionMode::ask, {});
        FAIL() << "no error";
    } catch (const StateError &error) {
        EXPECT_STREQ(error.what(), "Bad state: Provider \"tool\" has an empty runCommand.");
    }
}

// The accepted ids here use only ASCII letters, digits, hyphens and underscores, up to 128
// characters and not starting with a hyphen; a dot, space, slash, non-ASCII letter or line feed at
// either end is refused, as are an absent id and an empty one.
TEST(SafetyTests, SessionIds)
{
    const std::vector<std::pair<std::optional<QString>, bool>> cases {{std::nullopt, false}, {QString(), false},
        {QStringLiteral("a"), true}, {QStringLiteral("0199a-b_C"), true}, {id128, true}, {id129, false},
        {QStringLiteral("a.b"), false}, {QStringLiteral("a b"), false}, {QStringLiteral("-a"), false},
        {QStringLiteral("--"), false}, {QStringLiteral("_a"), true}, {QStringLiteral("a-"), true},
        {QStringLiteral("abc\n"), false}, {QStringLiteral("\nabc"), false}, {QStringLiteral("ab\u00e9"), false},
        {QStringLiteral("ab/c"), false}};
    for (const auto &[id, safe] : cases)
        EXPECT_EQ(isSafeSessionId(id), safe) << (id ? id->toStdString() : "<absent>");
}

// Looser than session ids: the accepted names include dots, slashes, colons, at signs and square
// brackets, up to 100 characters, and may start with a dot or underscore; a leading hyphen, a
// space or line feed anywhere, a semicolon and a command substitution are refused.
TEST(SafetyTests, ModelNames)
{
    const std::vector<std::pair<std::optional<QString>, bool>> cases {{std::nullopt, false}, {QString(), false},
        {QStringLiteral("gpt-5.1"), true}, {QStringLiteral("openai/gpt:latest@eu[1m]"), true},
        {QString(100, u'm'), true}, {QString(101, u'm'), false}, {QStringLiteral("a b"), false},
        {QStringLiteral("a;b"), false}, {QStringLiteral("-m"), false}, {QStringLiteral("--model"), false},
        {QStringLiteral("[1m]"), true}, {QStringLiteral(".hidden"), true}, {QStringLiteral("_local"), true},
        {QStringLiteral("m-"), true}, {QString(100, u'.'), true}, {QStringLiteral("opus\n"), false},
        {QStringLiteral(" opus"), false}, {QStringLiteral("m$(x)"), false}};
    for (const auto &[name, safe] : cases)
        EXPECT_EQ(isSafeModelName(name), safe) << (name ? name->toStdString() : "<absent>");
}

TEST(WindowsShell, ScriptsNeedTheInterpreter)
{
    const std::vector<std::pair<QString, bool>> cases {{QStringLiteral("C:\\npm\\claude.cmd"), true},
        {QStringLiteral("C:\\npm\\CLAUDE.CMD"), true}, {QStringLiteral("run.Bat"), true},
        {QStringLiteral("C:\\bin\\codex.exe"), false}, {QStringLiteral("cmd"), false}, {QStringLiteral(""), false},
        {QStringLiteral("tool.cmd.exe"), false}};
    for (const auto &[path, needs] : cases)
        EXPECT_EQ(needsWindowsShell(path), needs) << path.toStdString();
}

// A problem is reported only when both hold: the executable is a script and the prompt travels in
// the arguments; the text names the path and points to removing {prompt}.
TEST(WindowsShell, APromptInTheArgumentsOfAScriptIsAProblem)
{
    const ResolvedCommand inArgs {QStringLiteral("claude"), {QStringLiteral("hi")}, false};
    const ResolvedCommand onStdin {QStringLiteral("claude"), {}, true};
    const QString script = QStringLiteral("C:\\Users\\me\\AppData\\Roaming\\npm\\claude.cmd");
    EXPECT_EQ(windowsShellPromptProblem(script, inArgs),
        QStringLiteral("On Windows, \"C:\\Users\\me\\AppData\\Roaming\\npm\\claude.cmd\" is a script that runs "
                       "through cmd.exe, which cannot safely receive the message as an argument. Remove {prompt} "
                       "from its run command in Settings so the message is sent on stdin."));
    EXPECT_EQ(windowsShellPromptProblem(script, onStdin), std::nullopt);
    EXPECT_EQ(windowsShellPromptProblem(QStringLiteral("C:\\bin\\claude.exe"), inArgs), std::nullopt);
}

// The rows show the splitter's rules: quotes group text and join with text touching them into one
// word; a backslash escapes a quote, a backslash or a space and is kept before anything else, so
// Windows paths survive; a pair of empty quotes makes an empty word; an unclosed quote runs to the
// end; tabs and line feeds separate like spaces.
TEST(SplitArgs, ShellLikeWordsThatKeepWindowsPaths)
{
    const std::vector<std::pair<QString, QStringList>> cases {
        {QStringLiteral("a \"b c\" d"), words({"a", "b c", "d"})},
        {QStringLiteral("half\\ half"), words({"half half"})},
        {QStringLiteral("C:\\Program Files\\x"), words({"C:\\Program", "Files\\x"})},
        {QStringLiteral("C:\\tools\\agent.exe --flag"), words({"C:\\tools\\agent.exe", "--flag"})},
        {QStringLiteral("'a\\b' c"), words({"a\\b", "c"})},
        {QStringLiteral("x \"\" y"), words({"x", "", "y"})},
        {QStringLiteral("''"), words({""})},
        {QStringLiteral("   \t "), {}},
        {QString(), {}},
        {QStringLiteral("  lead   trail  "), words({"lead", "trail"})},
        {QStringLiteral("pre\"quoted part\"post"), words({"prequoted partpost"})},
        {QStringLiteral("\"say \\\"hi\\\" \\\\ \\n\""), words({"say \"hi\" \\ \\n"})},
        {QStringLiteral("'it''s'"), words({"its"})},
        {QStringLiteral("\\'x\\\" \\\\"), words({"'x\"", "\\"})},
        {QStringLiteral("end\\"), words({"end\\"})},
        {QStringLiteral("\"unclosed rest"), words({"unclosed rest"})},
        {QStringLiteral("a\nb\tc"), words({"a", "b", "c"})},
    };
    for (const auto &[line, expected] : cases)
        EXPECT_EQ(splitArgs(line), expected) << line.toStdString();
}

// For these words, a word is quoted only if it is empty or holds a space, backslash or quote, and
// backslashes and double quotes are escaped inside the double quotes; plain words stay bare, and
// an empty list joins to an empty string.
TEST(JoinArgs, QuotesOnlyWhatNeedsIt)
{
    EXPECT_EQ(joinArgs(words({"", "two words", "C:\\tools\\a.exe", "plain", "say \"hi\"", "it's"})),
        QStringLiteral("\"\" \"two words\" \"C:\\\\tools\\\\a.exe\" plain \"say \\\"hi\\\"\" \"it's\""));
    EXPECT_EQ(joinArgs({}), QString());
}

// Random lists of up to five words of up to six characters, empty ones included; the fixed seed
// makes each run draw the same 2000 lists, and a failure prints the joined line that split back
// wrong.
TEST(JoinArgs, SplitReadsBackTheSameWords)
{
    // Characters that matter to the splitter, non-ASCII spaces among them.
    const QString alphabet = QStringLiteral("ab-=/.:\\\"' \t\n{}$\u00a0\u2003\u00e9");
    std::mt19937 random(20261215);
    for (int round = 0; round < 2000; ++round) {
        QStringList list;
        const int count = std::uniform_int_distribution<int>(0, 5)(random);
        for (int w = 0; w < count; ++w) {
            QString word;
            const int length = std::uniform_int_distribution<int>(0, 6)(random);
            for (int i = 0; i < length; ++i)
                word.append(alphabet.at(std::uniform_int_distribution<int>(0, alphabet.size() - 1)(random)));
            list.append(word);
        }
        ASSERT_EQ(splitArgs(joinArgs(list)), list) << joinArgs(list).toStdString();
    }
}
