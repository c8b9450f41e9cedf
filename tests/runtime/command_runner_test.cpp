#include "runtime/command_runner.h"

#include "harness/async_helpers.h"
#include "harness/process_helpers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace varnel;
using testing_support::processAlive;
using testing_support::runTask;
using testing_support::spinUntil;

namespace {

class CommandRunnerTest : public testing::Test
{
protected:
    QString script(const QString &text)
    {
        const QString path = m_dir.filePath(QStringLiteral("script%1.txt").arg(m_scripts++));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        return path;
    }

    CommandResult run(const QString &scriptText, std::optional<EnvironmentMap> environment = std::nullopt)
    {
        return runTask(runCommandWithEnv(FAKE_AGENT_PATH, {"--script", script(scriptText)}, 10s, environment), 15s);
    }

    QTemporaryDir m_dir;
    int m_scripts = 0;
};

struct OutcomeCase {
    const char *label;
    const char *script;
    int exitCode;
    QString out;
    QString err;
};

class CommandOutcome
    : public CommandRunnerTest
    , public testing::WithParamInterface<OutcomeCase>
{ };

TEST_P(CommandOutcome, ReportsExitCodeAndBothStreams)
{
    const OutcomeCase &c = GetParam();
    const CommandResult result = run(QString::fromUtf8(c.script));
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.stdOut, c.out);
    EXPECT_EQ(result.stdErr, c.err);
}

const OutcomeCase outcomeCases[] = {
    {"success with output", "out 1.2.3\n", 0, "1.2.3\n", ""},
    {"a non-zero exit is a result, not a failure", "out partial\nerr not signed in\nexit 3\n", 3, "partial\n",
        "not signed in\n"},
    {"UTF-8 text of both streams", "outraw Gr\\xc3\\xbc\\xc3\\x9fe\nerrraw \\xe2\\x80\\xa6\n", 0, "Grüße", "…"},
    {"standard input is closed at once", "stdin\nout read to the end\n", 0, "read to the end\n", ""},
    {"a large output is kept whole", "fill 300000 z\n", 0, QString(300000, 'z'), ""},
};

INSTANTIATE_TEST_SUITE_P(Table, CommandOutcome, testing::ValuesIn(outcomeCases));

TEST_F(CommandRunnerTest, GivenVariablesReachTheChildAndWin)
{
    qputenv("VARNEL_RUNNER_OWN", "own");
    qputenv("VARNEL_RUNNER_BOTH", "own");
    const CommandResult result
        = run(QStringLiteral("env VARNEL_RUNNER_OWN\nenv VARNEL_RUNNER_BOTH\nenv VARNEL_RUNNER_NEW\n"),
            EnvironmentMap {{"VARNEL_RUNNER_BOTH", "given"}, {"VARNEL_RUNNER_NEW", "new"}});
    qunsetenv("VARNEL_RUNNER_OWN");
    qunsetenv("VARNEL_RUNNER_BOTH");
    EXPECT_EQ(result.stdOut, "own\ngiven\nnew\n");
}

TEST_F(CommandRunnerTest, ATimeOutKillsTheTreeAndNamesTheExecutableAsGiven)
{
    // The program is found on the search path under a bare name, so the resolved path and the name differ.
    const QString bin = m_dir.filePath("bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QFile::link(FAKE_AGENT_PATH, bin + "/slow-tool"));
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.toLocal8Bit() + ":" + oldPath);

    const QString pidFile = m_dir.filePath("grandchild.pid");
    const QString path = script(QStringLiteral("child 60000 %1\nsleep 60000\n").arg(pidFile));
    QElapsedTimer clock;
    clock.start();
    try {
        runTask(runCommand("slow-tool", {"--script", path}, 500ms), 15s);
        ADD_FAILURE() << "no time-out";
    } catch (const CommandTimeout &timeout) {
        EXPECT_EQ(timeout.message(), QStringLiteral("Timed out running \"slow-tool --script %1\"").arg(path));
        EXPECT_EQ(timeout.commandLine(), QStringLiteral("slow-tool --script %1").arg(path));
    }
    qputenv("PATH", oldPath);
    EXPECT_LT(clock.elapsed(), 5000);

    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const qint64 grandchild = file.readAll().trimmed().toLongLong();
    EXPECT_TRUE(spinUntil([&] { return !processAlive(grandchild); }, 5s));
}

TEST_F(CommandRunnerTest, OutputThatIsNotUtf8FailsUnlessReadLeniently)
{
    for (const char *text : {"outraw ok\\xff\\xfe\n", "errraw \\xc3\n"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(run(QString::fromUtf8(text)), CommandOutputError);
    }
    const CommandResult lenient
        = runTask(runCommandLeniently(FAKE_AGENT_PATH, {"--script", script("outraw ok\\xff!\nerrraw \\xc3\n")}, 10s));
    EXPECT_EQ(lenient.stdOut, QStringLiteral("ok\uFFFD!"));
    EXPECT_EQ(lenient.stdErr, QStringLiteral("\uFFFD"));
}

TEST_F(CommandRunnerTest, AProgramThatCannotStartFailsWithTheSystemsReason)
{
    const QString missing = m_dir.filePath("no-such-tool");
    try {
        runTask(runCommand(missing, {"--version"}, 5s));
        ADD_FAILURE() << "started";
    } catch (const CommandStartError &error) {
        EXPECT_EQ(error.executable(), missing);
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Failed to start \"%1\": ").arg(missing)))
            << error.message().toStdString();
        EXPECT_FALSE(error.reason().isEmpty());
    }
}

TEST_F(CommandRunnerTest, KillProcessTreeOfAnExitedChildCompletes)
{
    QProcess process;
    process.start(FAKE_AGENT_PATH, {"--script", script("exit 0\n")});
    ASSERT_TRUE(process.waitForFinished(5000));
    runTask(killProcessTree(&process), 2s);
}

} // namespace
