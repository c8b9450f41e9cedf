/*
 * Tests how an API key is handed to a provider's CLI login. saveApiKeyWithCli runs a scripted fake
 * CLI, and its optional result is empty on success or holds the error text to show the user. Each
 * fixture test writes the fake's steps to a temporary folder with useScript, which exports their
 * path, then awaits the login through save. The steps record what reached the child, print on
 * either stream, exit with a code or outlive the limit. Two plain tests pin maskApiKey and
 * apiKeyLoginProgram with small tables.
 */
#include "runtime/api_key_login.h"

#include "harness/async_helpers.h"
#include "harness/debug_capture.h"
#include "harness/process_helpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace varnel;
using testing_support::processAlive;
using testing_support::readPid;
using testing_support::runTask;
using testing_support::spinUntil;

namespace {

// Not a real key; still kept out of every assertion message, as a real one would have to be.
const QString testKey = QStringLiteral("sk-test 1234\tabcd\u00e9");

// The login's arguments are fixed, so the fake CLI finds its script through the environment,
// which the child inherits.
class ApiKeyLoginTest : public testing::Test
{
protected:
    // Keeps both the old value and whether the variable existed, since qgetenv gives an empty
    // array when it is unset and when it is empty.
    void SetUp() override
    {
        m_savedScript = qgetenv("FAKE_AGENT_SCRIPT");
        m_hadScript = qEnvironmentVariableIsSet("FAKE_AGENT_SCRIPT");
    }
    void TearDown() override
    {
        if (m_hadScript)
            qputenv("FAKE_AGENT_SCRIPT", m_savedScript);
        else
            qunsetenv("FAKE_AGENT_SCRIPT");
    }

    QString file(const QString &name) const { return m_dir.filePath(name); }

    void useScript(const QString &text)
    {
        QFile script(file(QStringLiteral("login.steps")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(text.toUtf8());
        script.close();
        // Exported only after close(), so the child, which inherits the environment when it
        // starts, reads the whole script.
        qputenv("FAKE_AGENT_SCRIPT", script.fileName().toUtf8());
    }

    // The login keeps only the run command's first word as its program, so the exec and {prompt}
    // words never reach its arguments, as the first test checks.
    static ProviderConfig fakeAgent()
    {
        return ProviderConfig {.id = QStringLiteral("codex"),
            .name = QStringLiteral("Codex CLI"),
            .runCommand = {QStringLiteral(FAKE_AGENT_PATH), QStringLiteral("exec"), QStringLiteral("{prompt}")}};
    }

    // The login's own limit defaults to 10 s and runTask waits 20 s, so a login that times out
    // still reports its own message.
    std::optional<QString> save(
        const QString &key, ProviderConfig config = fakeAgent(), std::chrono::milliseconds timeout = 10s)
    {
        return runTask(saveApiKeyWithCli(std::move(config), key, timeout), 20s);
    }

    QTemporaryDir m_dir;
    QByteArray m_savedScript;
    bool m_hadScript = false;
};

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST_F(ApiKeyLoginTest, TheKeyArrivesOnStandardInputExactlyAndNowhereElse)
{
    // The save steps write the child's stdin and its arguments, one a line, to files in the
    // temporary folder, which are then compared byte for byte.
    useScript(QStringLiteral("save-stdin %1\nsave-args %2\nenv OPENAI_API_KEY\nexit 0\n")
            .arg(file(QStringLiteral("stdin")), file(QStringLiteral("args"))));
    testing_support::DebugCapture capture;

    const auto error = save(testKey);

    EXPECT_FALSE(error.has_value());
    // EXPECT_TRUE on == rather than EXPECT_EQ, so a failure prints only the fixed text and never
    // the bytes compared.
    EXPECT_TRUE(contentsOf(file(QStringLiteral("stdin"))) == testKey.toUtf8())
        << "standard input did not hold the key as given";
    EXPECT_EQ(contentsOf(file(QStringLiteral("args"))), QByteArray("login\n--with-api-key\n"));
    for (const QString &message : capture.messages())
        EXPECT_FALSE(message.contains(QStringLiteral("1234"))) << "the debug output holds the key";
}

struct FailureCase {
    const char *label;
    const char *script;
    QString expected;
};

class ApiKeyLoginFailure
    : public ApiKeyLoginTest
    , public testing::WithParamInterface<FailureCase>
{ };

TEST_P(ApiKeyLoginFailure, TellsWhatTheCliSaid)
{
    useScript(QString::fromUtf8(GetParam().script));
    const auto error = save(testKey);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, GetParam().expected);
}

// The rows trace how the message is chosen: with no non-blank output it names the exit code, and
// spaces alone count as blank; one stream gives its text trimmed; both give stderr, a blank line,
// then stdout; output that is not UTF-8 gives a message naming the program.
INSTANTIATE_TEST_SUITE_P(Outcomes, ApiKeyLoginFailure,
    testing::Values(FailureCase {"silent", "stdin\nexit 1\n", "The CLI exited with code 1."},
        FailureCase {"blank", "stdin\nout   \nerr \nexit 7\n", "The CLI exited with code 7."},
        FailureCase {"output_only", "stdin\nout Invalid API key.\nexit 1\n", "Invalid API key."},
        FailureCase {"both_streams", "stdin\nout see the docs\nerr 401 Unauthorized\nexit 2\n",
            "401 Unauthorized\n\nsee the docs"},
        // The CLI repeats what it was given: the key is masked wherever it appears.
        FailureCase {"echoed_key", "err rejected:\necho-stdin\nexit 1\n",
            QStringLiteral("rejected:\n\n\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022")},
        FailureCase {"not_utf8", "stdin\nerrraw \\xff\\xfe\nexit 1\n",
            QStringLiteral("Could not run %1: its output is not valid UTF-8.").arg(FAKE_AGENT_PATH)}),
    [](const testing::TestParamInfo<FailureCase> &info) { return info.param.label; });

TEST_F(ApiKeyLoginTest, EchoedKeyIsMaskedOnBothStreams)
{
    // stderr holds only the key's first part, and the echo sends the whole key to stdout; the
    // message must start with that part unchanged and end with the mask.
    useScript(QStringLiteral("echo-stdin\nerrraw bad key: sk-test 1234\\n\necho-stdin\nexit 1\n"));
    const auto error = save(testKey);
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->contains(testKey)) << "the key is shown back";
    EXPECT_TRUE(error->endsWith(QString(8, QChar(0x2022))));
    // A part of the key alone is not the key: only the whole key is masked.
    EXPECT_TRUE(error->startsWith(QStringLiteral("bad key: sk-test 1234")));
}

// The fake writes its pid, starts a child that sleeps 60 s and sleeps itself; with a 1.5 s limit
// the login gives up, and both pids must then be gone within 5 s, so the whole tree is ended.
TEST_F(ApiKeyLoginTest, ACliStillRunningAfterTheLimitIsEndedWithItsChildren)
{
    const QString pidFile = file(QStringLiteral("cli.pid"));
    const QString childPid = file(QStringLiteral("child.pid"));
    useScript(QStringLiteral("pidfile %1\nchild 60000 %2\nsleep 60000\n").arg(pidFile, childPid));

    const auto error = save(testKey, fakeAgent(), 1500ms);

    EXPECT_EQ(error, QStringLiteral("The CLI did not finish in time."));
    const qint64 cli = readPid(pidFile);
    const qint64 child = readPid(childPid);
    ASSERT_GT(cli, 0);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(spinUntil([&] { return !processAlive(cli) && !processAlive(child); }, 5s));
}

// A path padded with spaces is trimmed and replaces a run command whose program does not exist; a
// path of spaces falls back to the run command; a missing program yields a message starting with
// its name.
TEST_F(ApiKeyLoginTest, TheConfiguredPathOverridesTheRunCommandUnlessBlank)
{
    useScript(QStringLiteral("stdin\nexit 0\n"));
    ProviderConfig elsewhere = fakeAgent();
    elsewhere.runCommand = {QStringLiteral("varnel-no-such-cli"), QStringLiteral("{prompt}")};
    elsewhere.customExecutablePath = QStringLiteral("  " FAKE_AGENT_PATH " ");
    EXPECT_EQ(save(testKey, elsewhere), std::nullopt);

    ProviderConfig blankPath = fakeAgent();
    blankPath.customExecutablePath = QStringLiteral("   ");
    EXPECT_EQ(save(testKey, blankPath), std::nullopt);

    ProviderConfig missing = fakeAgent();
    missing.runCommand = {QStringLiteral("/nonexistent/varnel-no-such-cli")};
    const auto error = save(testKey, missing);
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->startsWith(QStringLiteral("Could not run /nonexistent/varnel-no-such-cli: ")))
        << error->toStdString();
}

// Each whole occurrence becomes eight mask characters, whatever the key's length; a key split by a
// space is left alone, and an empty key changes nothing.
TEST(MaskApiKey, ReplacesEveryWholeOccurrence)
{
    struct Case {
        QString text;
        QString key;
        QString expected;
    };
    const QString bullets(8, QChar(0x2022));
    const std::vector<Case> cases {
        {"key abc and abc", "abc", "key " + bullets + " and " + bullets},
        {"nothing here", "abc", "nothing here"},
        {"ab c", "abc", "ab c"},
        {"anything", "", "anything"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(maskApiKey(c.text, c.key), c.expected) << c.text.toStdString();
}

// The custom path, trimmed, wins unless blank; otherwise the run command's first word is used, and
// an empty run command gives an empty string, not an error.
TEST(ApiKeyLoginProgram, PathFirstThenTheRunCommandsFirstWord)
{
    struct Case {
        std::optional<QString> path;
        QStringList run;
        QString expected;
    };
    const std::vector<Case> cases {
        {std::nullopt, {"codex", "exec"}, "codex"},
        {QStringLiteral(" /opt/codex "), {"codex"}, "/opt/codex"},
        {QStringLiteral(" "), {"codex"}, "codex"},
        {std::nullopt, {}, ""},
    };
    for (const Case &c : cases) {
        ProviderConfig config;
        config.customExecutablePath = c.path;
        config.runCommand = c.run;
        EXPECT_EQ(apiKeyLoginProgram(config), c.expected);
    }
}
