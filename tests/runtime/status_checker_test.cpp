/*
 * Tests the status checker and its parsing helpers. parseVersion, firstLineOf, isLoggedIn and
 * billingOf are pure functions, checked with tables of outputs. StatusChecker::check is driven
 * through a FakeRunner, whose outcomes are keyed on the space-joined command line, together with a
 * cooldown lookup and a clock fixed at kNow. describe flattens each resulting ProviderStatus into
 * one string, so a case states all its expected fields at once. Further tests check the executable
 * and timeouts handed to the runner, that a real process which never answers is ended, that
 * unreadable output propagates as an exception, that checks of two providers overlap, and that
 * scanPath lists agent programs found on PATH.
 */
#include "runtime/status_checker.h"

#include "harness/async_helpers.h"
#include "harness/process_helpers.h"
#include "runtime/builtin_providers.h"
#include "runtime/fake_command_runner.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

namespace {

// Turns a missing result into "none", so present and absent results share one string column of
// expectations.
std::string shown(const std::optional<QString> &text)
{
    return text ? text->toStdString() : "none";
}

TEST(ParseVersion, TakesTheVersionNumberElseTheFirstLine)
{
    // 150 characters is over the limit and the 120-character case below is not; a cut line keeps
    // 117 characters plus "...", 120 in all.
    const std::string longLine(150, 'x');
    const struct {
        std::string output;
        std::string expected;
    } cases[] = {
        {"agent 1.0.44 (Agent Code)\n", "1.0.44"},
        {"tool-cli 0.20.0-alpha.3\n", "0.20.0-alpha.3"},
        {"version 1.2.3+build.7 rest", "1.2.3+build.7"},
        {"v2.1", "2.1"},
        {"release 4.5.6.", "4.5.6"},
        {"\n  \r\n  nightly build  \nsecond line", "nightly build"},
        {"\r\rfirst\rsecond", "first"},
        {std::string(120, 'y'), std::string(120, 'y')},
        {longLine, std::string(117, 'x') + "..."},
        {"", "none"},
        {" \n\t\r\n ", "none"},
    };
    // A version number is taken from anywhere in the text, without a leading v or a trailing
    // period. Without a number, the first non-blank line is used trimmed, and a lone carriage
    // return also ends a line. Blank output gives no version at all.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(shown(varnel::parseVersion(QString::fromStdString(c.output))), c.expected);
    }
}

TEST(FirstLine, NeverCutsACharacterInTwo)
{
    // A character outside the basic plane straddles the cut at 117 units.
    const QString line = QString(116, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + QString(10, u'b');
    // The cut at 117 units would split the surrogate pair, so the whole character is dropped,
    // leaving 116 'a's and then "...".
    EXPECT_EQ(varnel::firstLineOf(line), QString(116, u'a') + QStringLiteral("..."));
}

TEST(IsLoggedIn, ReadsTheExitCodeAndAJsonLoggedInFlag)
{
    // A non-zero exit always means signed out. With exit 0, only a JSON object whose top-level
    // loggedIn is the boolean false means signed out; a string "false", a nested flag and broken
    // JSON all count as signed in.
    const struct {
        int exitCode;
        const char *output;
        bool expected;
    } cases[] = {
        {0, "Logged in as someone", true},
        {0, "", true},
        {1, "Logged in as someone", false},
        {0, R"(  {"loggedIn": false, "authMethod": "none"} )", false},
        {0, R"({"loggedIn": true})", true},
        {0, R"({"loggedIn": "false"})", true},
        {0, R"({"account": {"loggedIn": false}})", true},
        {0, R"({"loggedIn": fals)", true},
        {2, R"({"loggedIn": true})", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.exitCode << " " << c.output);
        // A CommandResult is built as exit code, standard output, standard error.
        EXPECT_EQ(varnel::isLoggedIn({c.exitCode, QString::fromUtf8(c.output), {}}), c.expected);
    }
}

// A folder of programs put on the search path for one test.
class SearchPathFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // PATH is replaced by the temporary folder alone, so programs elsewhere on the machine
        // cannot appear in a scan.
        ASSERT_TRUE(m_folder.isValid());
        m_previousPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(m_folder.path()));
    }
    // The old PATH is restored even when the test fails, so later tests see the usual search path.
    void TearDown() override { qputenv("PATH", m_previousPath); }

    // Writes a one-line shell script and sets owner read and write explicitly, adding owner
    // execute only when asked.
    void addFile(const QString &name, bool executable)
    {
        QFile file(QDir(m_folder.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        auto permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            permissions |= QFile::ExeOwner;
        file.setPermissions(permissions);
    }

    // The runner throws, so a scan that tried to run any command would fail the test; the cooldown
    // lookup always answers none.
    static varnel::StatusChecker checker()
    {
        return varnel::StatusChecker(
            [](QString, QStringList, std::chrono::milliseconds) -> QCoro::Task<varnel::CommandResult> {
                throw std::logic_error("no command runs during a scan");
            },
            [](QString) -> QCoro::Task<std::optional<qint64>> { co_return std::nullopt; });
    }

private:
    QTemporaryDir m_folder;
    QByteArray m_previousPath;
};

TEST_F(SearchPathFolder, ScanFindsUnconfiguredAgentProgramsInScanOrder)
{
    addFile(QStringLiteral("goose"), true);
    addFile(QStringLiteral("aider"), true);
    addFile(QStringLiteral("codex"), true);
    addFile(QStringLiteral("gemini"), true);
    addFile(QStringLiteral("qwen"), false); // not a program
    addFile(QStringLiteral("unrelated"), true);
    // Two of the three known names have programs in the folder and must be skipped; the third has
    // none and just finds nothing.
    const QSet<QString> known = {QStringLiteral("claude"), QStringLiteral("codex"), QStringLiteral("gemini")};

    const auto found = testing_support::runTask(checker().scanPath(known));
    // aider comes before goose although goose was written first, so the result follows the
    // checker's own scan order. qwen lacks the execute bit and unrelated is not a name the scan
    // looks for, so neither is listed.
    EXPECT_EQ(found, QStringList({QStringLiteral("aider"), QStringLiteral("goose")}));

    const auto withoutKnown = testing_support::runTask(checker().scanPath({}));
    // With nothing known, the two configured programs come back as well, and they come before
    // aider and goose in the scan order.
    EXPECT_EQ(withoutKnown,
        QStringList(
            {QStringLiteral("codex"), QStringLiteral("gemini"), QStringLiteral("aider"), QStringLiteral("goose")}));
}

} // namespace

namespace {

using namespace std::chrono_literals;
using testing_support::FakeRunner;
using testing_support::Outcome;
using varnel::Billing;
using varnel::CommandResult;
using varnel::ProviderConfig;
using varnel::ProviderState;
using varnel::ProviderStatus;

// A fixed clock; describe prints resetAt relative to it, so a cooldown of kNow + 600 appears as
// "reset +600".
constexpr qint64 kNow = 1'800'000'000;

std::string describe(const ProviderStatus &status)
{
    // The names must follow the order of ProviderState's enumerators, since the state is cast to
    // an index into this array.
    static const char *states[]
        = {"checking", "connected", "notInstalled", "loginRequired", "limitReached", "overBudget", "disabled"};
    const char *billing = status.billing == Billing::apiKey ? "apiKey"
        : status.billing == Billing::plan                   ? "plan"
                                                            : "unknown";
    // Fields are joined with " | ", and "-" stands for an absent detail or version; the reset part
    // is added only when resetAt is set.
    std::string text = states[static_cast<int>(status.state)];
    text += " | " + (status.detail ? status.detail->toStdString() : "-");
    text += " | " + (status.version ? status.version->toStdString() : "-");
    text += std::string(" | ") + billing;
    if (status.resetAt)
        text += " | reset +" + std::to_string(*status.resetAt - kNow);
    return text;
}

// The sign-in command joins to "agent auth status", which is the key each case's sign-in outcome
// is stored under.
ProviderConfig agent()
{
    ProviderConfig config;
    config.id = QStringLiteral("agent");
    config.name = QStringLiteral("Agent");
    config.detectCommand = {QStringLiteral("agent"), QStringLiteral("--version")};
    config.authCheckCommand = {QStringLiteral("agent"), QStringLiteral("auth"), QStringLiteral("status")};
    config.runCommand = {QStringLiteral("agent"), QStringLiteral("-p")};
    return config;
}

// Only the key "agent" has a cooldown; any other key gets none, and the clock always reads kNow.
varnel::StatusChecker checkerWith(const FakeRunner &fake, std::optional<qint64> cooldown)
{
    return varnel::StatusChecker(
        fake.runner(),
        [cooldown](
            QString key) -> QCoro::Task<std::optional<qint64>> { co_return key == u"agent" ? cooldown : std::nullopt; },
        [] { return kNow; });
}

// One row of the check table: a name for the trace, a change to the base config, the outcomes of
// the two commands, an optional cooldown and the expected describe text.
struct CheckCase {
    const char *name;
    std::function<void(ProviderConfig &)> configure;
    Outcome detect;
    Outcome signIn;
    std::optional<qint64> cooldown;
    std::string expected;
};

TEST(StatusCheck, ReducesTheCommandsToAStatus)
{
    const Outcome version {Outcome::finishes, 0, "agent 2.0.1-beta.3 (build 7)\n"};
    const Outcome signedIn {Outcome::finishes, 0, "Logged in"};
    auto nothing = [](ProviderConfig &) {
    };
    // Disabled, missing-detect and cannot-start cases end as disabled or notInstalled. A detect
    // timeout still counts as connected and keeps a note in the detail. A failing detect reports
    // its first non-blank error line, else its exit code. A failed sign-in gives loginRequired. A
    // sign-in check that times out or cannot start stays connected with a note. A cooldown after
    // kNow gives limitReached with its reset time, and one at kNow has no effect.
    const CheckCase cases[] = {
        {"disabled", [](ProviderConfig &c) { c.enabled = false; }, version, signedIn, {}, "disabled | - | - | unknown"},
        {"no detect command", [](ProviderConfig &c) { c.detectCommand.clear(); }, version, signedIn, {},
            "notInstalled | No detect command configured. | - | unknown"},
        {"detect cannot start", nothing, {Outcome::cannotStart}, signedIn, {},
            "notInstalled | \"agent\" was not found on PATH. | - | unknown"},
        // It started, so it is there: only its version could not be read in time.
        {"detect times out", nothing, {Outcome::timesOut}, signedIn, {},
            "connected | Could not check the version: Timed out running \"agent --version\" | - | unknown"},
        {"detect times out, no sign-in check", [](ProviderConfig &c) { c.authCheckCommand.clear(); },
            {Outcome::timesOut}, signedIn, {},
            "connected | Could not check the version: Timed out running \"agent --version\"\nLogin is not checked for "
            "this agent. | - | unknown"},
        {"detect and sign-in check time out", nothing, {Outcome::timesOut}, {Outcome::timesOut}, {},
            "connected | Could not check the version: Timed out running \"agent --version\"\nLogin check timed out. | "
            "- "
            "| unknown"},
        {"detect times out, signed out", nothing, {Outcome::timesOut}, {Outcome::finishes, 1}, {},
            "loginRequired | Run \"agent\" in a terminal and log in. | - | unknown"},
        {"detect times out, future cooldown", nothing, {Outcome::timesOut}, signedIn, kNow + 600,
            "limitReached | Could not check the version: Timed out running \"agent --version\" | - | unknown | reset "
            "+600"},
        {"detect fails with an error line", nothing,
            {Outcome::finishes, 2, "agent 2.0.1", "\n   \r\n  error: broken install  \nmore"}, signedIn, {},
            "notInstalled | error: broken install | - | unknown"},
        {"detect fails silently", nothing, {Outcome::finishes, 127, "", " \n"}, signedIn, {},
            "notInstalled | agent --version exited with 127. | - | unknown"},
        {"detect fails silently, percent signs in its words",
            [](ProviderConfig &c) {
                // The percent signs check that command words go into the message literally and are
                // not read as QString::arg placeholders.
                c.detectCommand = {QStringLiteral("agent"), QStringLiteral("--version"), QStringLiteral("%2%1")};
            },
            {Outcome::finishes, 3}, signedIn, {}, "notInstalled | agent --version %2%1 exited with 3. | - | unknown"},
        {"signed in", nothing, version, signedIn, {}, "connected | - | 2.0.1-beta.3 | unknown"},
        {"signed out", nothing, version, {Outcome::finishes, 0, R"({"loggedIn": false})"}, {},
            "loginRequired | Run \"agent\" in a terminal and log in. | 2.0.1-beta.3 | unknown"},
        {"sign-in check exits non-zero", nothing, version, {Outcome::finishes, 1, "", "not logged in"}, {},
            "loginRequired | Run \"agent\" in a terminal and log in. | 2.0.1-beta.3 | unknown"},
        {"sign-in check times out", nothing, version, {Outcome::timesOut}, {},
            "connected | Login check timed out. | 2.0.1-beta.3 | unknown"},
        {"sign-in program missing",
            [](ProviderConfig &c) { c.authCheckCommand = {QStringLiteral("agent-login"), QStringLiteral("status")}; },
            version, signedIn, {},
            "connected | Login check failed: No such file or directory | 2.0.1-beta.3 | unknown"},
        {"no sign-in check", [](ProviderConfig &c) { c.authCheckCommand.clear(); }, version, signedIn, {},
            "connected | Login is not checked for this agent. | 2.0.1-beta.3 | unknown"},
        {"API key", [](ProviderConfig &c) { c.apiKeyAuthPatterns = {QStringLiteral("API key")}; }, version,
            {Outcome::finishes, 0, "Logged in", "using API key from environment"}, {},
            "connected | - | 2.0.1-beta.3 | apiKey"},
        {"plan", [](ProviderConfig &c) { c.apiKeyAuthPatterns = {QStringLiteral("API key")}; }, version, signedIn, {},
            "connected | - | 2.0.1-beta.3 | plan"},
        {"future cooldown", [](ProviderConfig &c) { c.apiKeyAuthPatterns = {QStringLiteral("Logged")}; }, version,
            signedIn, kNow + 600, "limitReached | - | 2.0.1-beta.3 | unknown | reset +600"},
        {"cooldown over", nothing, version, signedIn, kNow, "connected | - | 2.0.1-beta.3 | unknown"},
        {"cooldown with a failed sign-in check", nothing, version, {Outcome::timesOut}, kNow + 60,
            "limitReached | - | 2.0.1-beta.3 | unknown | reset +60"},
        {"no version number", nothing, {Outcome::finishes, 0, "\n  nightly build\n"}, signedIn, {},
            "connected | - | nightly build | unknown"},
        // Colours meant for a terminal never reach a detail or a version.
        {"coloured error line", nothing, {Outcome::finishes, 2, "", "\x1b[31merror: broken install\x1b[0m\n"}, signedIn,
            {}, "notInstalled | error: broken install | - | unknown"},
        {"coloured banner without a number", nothing, {Outcome::finishes, 0, "\x1b[1mnightly\x1b[22m build\n"},
            signedIn, {}, "connected | - | nightly build | unknown"},
        {"coloured sign-in status", nothing, version, {Outcome::finishes, 0, "\x1b[2m{\"loggedIn\": false}\x1b[0m"}, {},
            "loginRequired | Run \"agent\" in a terminal and log in. | 2.0.1-beta.3 | unknown"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ProviderConfig config = agent();
        c.configure(config);
        FakeRunner fake;
        // The detect outcome is keyed on the possibly changed detect command. The sign-in outcome
        // stays under "agent auth status", so a case with another sign-in command gets no scripted
        // outcome, and "sign-in program missing" expects the missing-program result.
        fake.outcomes.insert(config.detectCommand.join(u' '), c.detect);
        fake.outcomes.insert(QStringLiteral("agent auth status"), c.signIn);
        const auto status = testing_support::runTask(
            checkerWith(fake, c.cooldown).check(std::make_shared<const ProviderConfig>(config)));
        EXPECT_EQ(describe(status), c.expected);
        EXPECT_EQ(status.id, QStringLiteral("agent"));
        // checkedAt comes from the injected clock, not from the system time.
        EXPECT_EQ(status.checkedAt, kNow);
        // A disabled provider must not run any command at all.
        if (!config.enabled) {
            EXPECT_TRUE(fake.calls->empty());
        }
    }
}

TEST(StatusCheck, RunsTheCommandsWithTheirTimeOutsAndTheCustomExecutable)
{
    ProviderConfig config = agent();
    // The spaces around the path must be trimmed; the path replaces only the detect command's
    // program, while the sign-in command keeps its own.
    config.customExecutablePath = QStringLiteral("  /opt/agent/bin/agent  ");
    config.authCheckCommand = {QStringLiteral("agent-login"), QStringLiteral("status")};
    FakeRunner fake;
    fake.outcomes.insert(QStringLiteral("/opt/agent/bin/agent --version"), {Outcome::finishes, 0, "1.2"});
    fake.outcomes.insert(QStringLiteral("agent-login status"), {Outcome::finishes, 0, "ok"});
    testing_support::runTask(checkerWith(fake, {}).check(std::make_shared<const ProviderConfig>(config)));

    ASSERT_EQ(fake.calls->size(), 2u);
    EXPECT_EQ(fake.calls->at(0).executable, QStringLiteral("/opt/agent/bin/agent"));
    EXPECT_EQ(fake.calls->at(0).arguments, QStringList {QStringLiteral("--version")});
    // The detect command runs with a 10 s bound and the sign-in check with 15 s, the checker's
    // defaults when none are passed.
    EXPECT_EQ(fake.calls->at(0).timeout, 10s);
    EXPECT_EQ(fake.calls->at(1).executable, QStringLiteral("agent-login"));
    EXPECT_EQ(fake.calls->at(1).arguments, QStringList {QStringLiteral("status")});
    EXPECT_EQ(fake.calls->at(1).timeout, 15s);

    // A missing custom program is reported under the configured name.
    fake.outcomes.remove(QStringLiteral("/opt/agent/bin/agent --version"));
    const auto missing
        = testing_support::runTask(checkerWith(fake, {}).check(std::make_shared<const ProviderConfig>(config)));
    // The detail names the configured program "agent", not the custom path that failed.
    EXPECT_EQ(missing.detail, QStringLiteral("\"agent\" was not found on PATH."));
}

TEST(StatusCheck, AVersionCheckThatNeverAnswersIsNoMissingAgent)
{
    // As Gemini CLI under load, whose "--version" took seven seconds: a real program that
    // starts and does not answer within the bound.
    QTemporaryDir folder;
    const QString pidFile = folder.filePath(QStringLiteral("version.pid"));
    const QString script = folder.filePath(QStringLiteral("version.steps"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The step script makes the fake agent write its pid to a file, then sleep far past the bound
    // before printing a version it never reaches.
    file.write(QStringLiteral("pidfile %1\nsleep 60000\nout agent 1.0.0\n").arg(pidFile).toUtf8());
    file.close();

    ProviderConfig config = agent();
    config.detectCommand = {QStringLiteral(FAKE_AGENT_PATH), QStringLiteral("--script"), script};
    config.authCheckCommand.clear();
    // Both timeouts are 1500 ms, so the check ends well inside the 20 s that runTask is given.
    const varnel::StatusChecker checker(
        varnel::runCommand, [](QString) -> QCoro::Task<std::optional<qint64>> { co_return std::nullopt; },
        [] { return kNow; }, 1500ms, 1500ms);
    const ProviderStatus status
        = testing_support::runTask(checker.check(std::make_shared<const ProviderConfig>(config)), 20s);
    // The program did start, so a timed-out version check leaves it connected with no version.
    EXPECT_EQ(status.state, ProviderState::connected);
    EXPECT_EQ(status.version, std::nullopt);
    EXPECT_EQ(status.detail,
        QStringLiteral("Could not check the version: Timed out running \"%1\"\nLogin is not checked for this agent.")
            .arg(config.detectCommand.join(u' ')));
    // The check it gave up on is not left running.
    const qint64 pid = testing_support::readPid(pidFile);
    // The wait ends once the recorded process is gone, or when no pid was read.
    EXPECT_TRUE(testing_support::spinUntil([&] { return pid == 0 || !testing_support::processAlive(pid); }, 10s));
}

TEST(StatusCheck, UnreadableOutputFailsTheCheck)
{
    FakeRunner fake;
    // check lets CommandOutputError from the runner propagate instead of folding it into a status.
    fake.outcomes.insert(QStringLiteral("agent --version"), {Outcome::badOutput});
    EXPECT_THROW(testing_support::runTask(checkerWith(fake, {}).check(std::make_shared<const ProviderConfig>(agent()))),
        varnel::CommandOutputError);
}

TEST(StatusCheck, ChecksOfSeveralAgentsRunAtTheSameTime)
{
    // Every command takes 200 ms; checked one after another, two agents would take 800 ms.
    auto running = std::make_shared<int>(0);
    auto most = std::make_shared<int>(0);
    varnel::CommandRunner slow
        = [running, most](QString, QStringList, std::chrono::milliseconds) -> QCoro::Task<CommandResult> {
        *most = std::max(*most, ++*running);
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(200ms);
        co_await timer;
        --*running;
        co_return CommandResult {0, QStringLiteral("1.0"), {}};
    };
    const varnel::StatusChecker checker(
        slow, [](QString) -> QCoro::Task<std::optional<qint64>> { co_return std::nullopt; }, [] { return kNow; });
    ProviderConfig second = agent();
    second.id = QStringLiteral("second");
    auto first = checker.check(std::make_shared<const ProviderConfig>(agent()));
    auto other = checker.check(std::make_shared<const ProviderConfig>(second));
    // Both checks were started before either is awaited, so their commands can overlap.
    EXPECT_EQ(testing_support::runTask(std::move(first)).state, ProviderState::connected);
    EXPECT_EQ(testing_support::runTask(std::move(other)).state, ProviderState::connected);
    // A peak of 2 means the two checks overlapped, while each check ran its own two commands one
    // after the other; a higher peak would mean a check ran its commands together.
    EXPECT_EQ(*most, 2);
}

TEST(BillingOf, LooksForTheApiKeyPatternsInBothStreams)
{
    // With no patterns, billing is unknown. Otherwise any pattern found in stdout or stderr means
    // apiKey, and none found means plan. Matching is case-sensitive, and patterns are not plain
    // text: "(unclosed" does not match itself and does not stop later patterns. "in\nvia" matches
    // across the two streams, so they are joined with a newline between them.
    const struct {
        QStringList patterns;
        const char *out;
        const char *err;
        Billing expected;
    } cases[] = {
        {{}, "API key configured", "", Billing::unknown},
        {{QStringLiteral("API key configured")}, "Logged in: API key configured", "", Billing::apiKey},
        {{QStringLiteral("API key configured")}, "Logged in", "API key configured", Billing::apiKey},
        {{QStringLiteral("API key configured")}, "Logged in: api key configured", "", Billing::plan},
        {{QStringLiteral("(unclosed"), QStringLiteral(R"("apiKeySource")")}, R"({"apiKeySource": "env"})", "",
            Billing::apiKey},
        {{QStringLiteral("(unclosed")}, "(unclosed", "", Billing::plan},
        {{QStringLiteral("in\nvia")}, "signed in", "via browser", Billing::apiKey},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.out);
        ProviderConfig config = agent();
        config.apiKeyAuthPatterns = c.patterns;
        // Only the patterns change per case; the exit code is 0 throughout.
        EXPECT_EQ(varnel::billingOf(config, {0, QString::fromUtf8(c.out), QString::fromUtf8(c.err)}), c.expected);
    }
}

TEST(BillingOf, TellsHowTheBuiltInAgentsArePaidFor)
{
    // Each built-in provider brings its own patterns; the last case expects unknown even though
    // the output mentions an API key.
    const struct {
        ProviderConfig config;
        const char *out;
        Billing expected;
    } cases[] = {
        {varnel::claudeProvider(), R"({"loggedIn": true, "authMethod": "api_key", "apiKeySource": "environment"})",
            Billing::apiKey},
        {varnel::claudeProvider(), R"({"loggedIn": true, "authMethod": "claude.ai", "subscriptionType": "max"})",
            Billing::plan},
        // "none" is no sign-in at all, not a way of paying by key.
        {varnel::claudeProvider(), R"({"loggedIn": true, "authMethod": "none"})", Billing::plan},
        {varnel::codexProvider(), "Logged in using an API key\nAPI key configured", Billing::apiKey},
        {varnel::codexProvider(), "Logged in using a subscription", Billing::plan},
        {varnel::geminiProvider(), "API key configured", Billing::unknown},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(varnel::billingOf(c.config, {0, QString::fromUtf8(c.out), {}}), c.expected);
    }
}

TEST(BillingOf, ReadsTheRealClaudeSignInStatus)
{
    // As the CLI prints it: signed out, and signed in through a key in the environment.
    auto fixture = [](const char *name) {
        // Fixtures are read from the test fixture folder; a missing file fails the expectation and
        // leaves an empty string.
        QFile file(QStringLiteral(TEST_FIXTURES_DIR "/parsers/") + QString::fromUtf8(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return QString::fromUtf8(file.readAll());
    };
    const QString none = fixture("claude_auth_status_none.json");
    const QString key = fixture("claude_auth_status_api_key.json");
    // Guards the fixture itself, so the checks below really read an authMethod of "none".
    ASSERT_TRUE(none.contains(QStringLiteral("\"authMethod\": \"none\"")));
    // The signed-out fixture is paired with exit code 1, which alone means signed out; billing
    // still reads plan, since "none" matches no key pattern.
    EXPECT_FALSE(varnel::isLoggedIn({1, none, {}}));
    EXPECT_EQ(varnel::billingOf(varnel::claudeProvider(), {0, none, {}}), Billing::plan);
    EXPECT_TRUE(varnel::isLoggedIn({0, key, {}}));
    EXPECT_EQ(varnel::billingOf(varnel::claudeProvider(), {0, key, {}}), Billing::apiKey);
}

} // namespace
