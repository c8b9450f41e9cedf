#include "runtime/command_runner.h"

#include "harness/async_helpers.h"
#include "harness/process_helpers.h"
#include "harness/ready_children.h"
#include "platform/child_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

using namespace std::chrono_literals;
using namespace varnel;
using testing_support::processAlive;
using testing_support::readPid;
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

// Under a supervisor started ahead as under a new one.
TEST_F(CommandRunnerTest, ATimeOutKillsTheTreeAndNamesTheExecutableAsGiven)
{
    // The program is found on the search path under a bare name, so the resolved path and the name differ.
    const QString bin = m_dir.filePath("bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QFile::link(FAKE_AGENT_PATH, bin + "/slow-tool"));
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.toLocal8Bit() + ":" + oldPath);

    for (const bool ahead : {true, false}) {
        SCOPED_TRACE(ahead ? "started ahead" : "started with its command");
        ASSERT_TRUE(testing_support::endReadyChildren());
        QList<qint64> keepers;
        if (ahead) {
            platform::prepareReadyChild(platform::ReadyFor::command);
            keepers = testing_support::keepersOf(testing_support::readyRelaysUp(2));
            ASSERT_EQ(keepers.size(), 2);
        }
        const QString toolPid = m_dir.filePath(QStringLiteral("tool%1.pid").arg(ahead));
        const QString pidFile = m_dir.filePath(QStringLiteral("grandchild%1.pid").arg(ahead));
        const QString path = script(QStringLiteral("pidfile %1\nchild 60000 %2\nsleep 60000\n").arg(toolPid, pidFile));
        QElapsedTimer clock;
        clock.start();
        auto running = runCommand("slow-tool", {"--script", path}, 500ms);
        // Who started the tool, seen while it runs.
        qint64 starter = 0;
        (void)spinUntil([&] { return readPid(toolPid) > 0; }, 5s);
        if (readPid(toolPid) > 0)
            starter = testing_support::parentOf(readPid(toolPid));
        try {
            runTask(std::move(running), 15s);
            ADD_FAILURE() << "no time-out";
        } catch (const CommandTimeout &timeout) {
            EXPECT_EQ(timeout.message(), QStringLiteral("Timed out running \"slow-tool --script %1\"").arg(path));
            EXPECT_EQ(timeout.commandLine(), QStringLiteral("slow-tool --script %1").arg(path));
        }
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_EQ(keepers.contains(starter), ahead);

        QFile file(pidFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const qint64 grandchild = file.readAll().trimmed().toLongLong();
        EXPECT_TRUE(spinUntil([&] { return !processAlive(grandchild); }, 5s));
    }
    qputenv("PATH", oldPath);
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

const QString shell = QStringLiteral("/bin/sh");

// What a command says about where it ran: the process that started it (its supervisor's keeper),
// its folder, then whatever else it printed, one a line.
struct Whereabouts {
    qint64 starter = 0;
    QString folder;
    QStringList rest;
};

Whereabouts whereabouts(const CommandResult &result)
{
    QStringList lines = result.stdOut.split(QLatin1Char('\n'));
    Whereabouts found;
    found.starter = lines.value(0).toLongLong();
    found.folder = lines.value(1);
    found.rest = lines.mid(2);
    return found;
}

const QString tellWhereabouts = QStringLiteral("echo $PPID; pwd -P; ");

// A burst of commands pays no supervisor's start: each takes one started ahead of it, and runs
// there as it would under a new one: in the application's folder and with the environment of the
// command's own time, not of the moment its supervisor was started.
TEST_F(CommandRunnerTest, ACommandTakesASupervisorStartedAheadAndRunsWithItsOwnFolderAndEnvironment)
{
    ASSERT_TRUE(testing_support::endReadyChildren());
    platform::prepareReadyChild(platform::ReadyFor::command);
    const QList<qint64> keepers = testing_support::keepersOf(testing_support::readyRelaysUp(2));
    ASSERT_EQ(keepers.size(), 2);

    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    qputenv("VARNEL_RUNNER_TIME", "the command's own");
    std::vector<CommandResult> results;
    for (const char *given : {"first", "second"}) {
        results.push_back(runTask(runCommandWithEnv(shell,
            {"-c", tellWhereabouts + "echo \"$VARNEL_RUNNER_TIME\"; echo \"$VARNEL_RUNNER_GIVEN\"; exit 7"}, 10s,
            EnvironmentMap {{"VARNEL_RUNNER_GIVEN", given}})));
    }
    qunsetenv("VARNEL_RUNNER_TIME");
    ASSERT_TRUE(QDir::setCurrent(before));

    QList<qint64> starters;
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        const Whereabouts ran = whereabouts(results[i]);
        EXPECT_TRUE(keepers.contains(ran.starter)) << "not under a supervisor started ahead";
        starters.append(ran.starter);
        EXPECT_EQ(ran.folder, QDir(m_dir.path()).canonicalPath());
        EXPECT_EQ(ran.rest, (QStringList {"the command's own", i == 0 ? "first" : "second", ""}));
        EXPECT_EQ(results[i].exitCode, 7);
    }
    EXPECT_NE(starters.value(0), starters.value(1));
}

// Two commands started at the same moment with one ready supervisor: one takes it, the other
// starts its own, and each gets its own output, exit code and environment.
TEST_F(CommandRunnerTest, TwoCommandsAtOnceWithOneReadySupervisorEachRunAsTheirOwn)
{
    ASSERT_TRUE(testing_support::endReadyChildren());
    platform::prepareReadyChild(platform::ReadyFor::command);
    const QList<qint64> keepers = testing_support::keepersOf(testing_support::readyRelaysUp(2));
    ASSERT_EQ(keepers.size(), 2);
    std::optional<platform::ReadyChild> away = platform::takeReadyChild(platform::ReadyFor::command);
    ASSERT_TRUE(away);
    runTask(platform::killTree(away->process.get()), 15s);

    auto first = runCommandWithEnv(shell, {"-c", "echo $PPID; echo \"$VARNEL_RUNNER_GIVEN\"; exit 3"}, 10s,
        EnvironmentMap {{"VARNEL_RUNNER_GIVEN", "first"}});
    auto second = runCommandWithEnv(shell, {"-c", "echo $PPID; echo \"$VARNEL_RUNNER_GIVEN\" >&2; exit 5"}, 10s,
        EnvironmentMap {{"VARNEL_RUNNER_GIVEN", "second"}});
    const CommandResult one = runTask(std::move(first));
    const CommandResult other = runTask(std::move(second));

    EXPECT_EQ(one.exitCode, 3);
    EXPECT_EQ(one.stdOut.section(QLatin1Char('\n'), 1), QStringLiteral("first\n"));
    EXPECT_EQ(one.stdErr, QString());
    EXPECT_EQ(other.exitCode, 5);
    EXPECT_EQ(other.stdErr, QStringLiteral("second\n"));
    const qint64 oneStarter = one.stdOut.section(QLatin1Char('\n'), 0, 0).toLongLong();
    const qint64 otherStarter = other.stdOut.trimmed().toLongLong();
    EXPECT_NE(oneStarter, otherStarter);
    EXPECT_EQ(int(keepers.contains(oneStarter)) + int(keepers.contains(otherStarter)), 1);
}

// A ready supervisor lost after it was given the command but before it started it (killed from
// outside) gives way to a new one: the command runs once, as if nothing had happened.
TEST_F(CommandRunnerTest, ASupervisorLostBeforeItStartsTheCommandGivesWayToANewOne)
{
    // The environment and the executable's lookup are known from here on, so the command below is
    // handed to its supervisor before the test goes on.
    ASSERT_EQ(runTask(runCommand(shell, {"-c", "exit 0"}, 10s)).exitCode, 0);
    ASSERT_TRUE(testing_support::endReadyChildren());
    platform::prepareReadyChild(platform::ReadyFor::command);
    const QList<qint64> keepers = testing_support::keepersOf(testing_support::readyRelaysUp(2));
    ASSERT_EQ(keepers.size(), 2);
    // Stopped, a keeper takes the order but cannot start it.
    for (const qint64 keeper : keepers)
        ::kill(static_cast<pid_t>(keeper), SIGSTOP);
    auto running = runCommand(shell, {"-c", "echo $PPID; exit 6"}, 10s);
    ASSERT_TRUE(testing_support::letQueuedCallsRun());
    for (const qint64 keeper : keepers)
        ::kill(static_cast<pid_t>(keeper), SIGKILL);

    const CommandResult result = runTask(std::move(running));
    EXPECT_EQ(result.exitCode, 6);
    EXPECT_FALSE(keepers.contains(result.stdOut.trimmed().toLongLong()));
    EXPECT_EQ(result.stdErr, QString());
}

// However many commands run, at once or one after another, no more supervisors wait for one
// afterwards than are kept.
TEST_F(CommandRunnerTest, AfterABurstNoMoreSupervisorsWaitThanAreKept)
{
    ASSERT_TRUE(testing_support::endReadyChildren());
    std::vector<QCoro::Task<CommandResult>> burst;
    for (int i = 0; i < 6; ++i)
        burst.push_back(runCommand(shell, {"-c", "exit 0"}, 10s));
    for (auto &command : burst)
        EXPECT_EQ(runTask(std::move(command)).exitCode, 0);
    // Then one after another, each taking one and having one started for the next.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(runTask(runCommand(shell, {"-c", "exit 0"}, 10s)).exitCode, 0);
    // The preparation the last one asked for has run.
    ASSERT_TRUE(testing_support::letQueuedCallsRun());

    int waiting = 0;
    while (std::optional<platform::ReadyChild> ready = platform::takeReadyChild(platform::ReadyFor::command)) {
        ++waiting;
        runTask(platform::killTree(ready->process.get()), 15s);
    }
    EXPECT_EQ(waiting, platform::readyChildrenKept(platform::ReadyFor::command));
    EXPECT_EQ(waiting, 2);
    // The burst's own supervisors went with their commands.
    EXPECT_TRUE(spinUntil([] { return testing_support::supervisorsOf(::getpid()).isEmpty(); }, 5s));
}

// The app of the test below, in a process of its own: runs commands, so that supervisors are
// started ahead, keeps one running with a grandchild, and ends as it is told while one more
// supervisor is being started.
TEST(CommandSupervisorsEndWithTheApp, AppSide)
{
    const QString ending = qEnvironmentVariable("VARNEL_TEST_APP_ENDING");
    const QString dir = qEnvironmentVariable("VARNEL_TEST_APP_DIR");
    if (ending.isEmpty() || dir.isEmpty())
        GTEST_SKIP() << "only the app of CommandSupervisorsEndWithTheApp.NoneIsLeftHoweverTheAppEnds";
    ASSERT_EQ(runTask(runCommand(shell, {"-c", "exit 0"}, 10s)).exitCode, 0);
    ASSERT_EQ(testing_support::readyRelaysUp(2).size(), 2);
    const QString script = dir + QStringLiteral("/script.txt");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("child 60000 %1/grandchild.pid\nsleep 60000\n").arg(dir).toUtf8());
    file.close();
    // Never awaited: it is running when the app ends.
    auto running = runCommand(FAKE_AGENT_PATH, {"--script", script}, 60s);
    ASSERT_TRUE(spinUntil([&] { return readPid(dir + QStringLiteral("/grandchild.pid")) > 0; }, 10s));
    // The command took one of the two waiting: the one started in its place is up too.
    ASSERT_TRUE(spinUntil([] { return testing_support::supervisorsOf(::getpid()).size() >= 6; }, 10s));

    // Taken out of the ready ones, so that the next preparation starts one.
    std::optional<platform::ReadyChild> spare;
    const auto startOneMore = [&] {
        spare = platform::takeReadyChild(platform::ReadyFor::command);
        platform::prepareReadyChild(platform::ReadyFor::command);
    };
    if (ending == QStringLiteral("killed"))
        startOneMore();
    QFile ready(dir + QStringLiteral("/ready"));
    ASSERT_TRUE(ready.open(QIODevice::WriteOnly));
    ready.close();
    if (ending == QStringLiteral("killed")) {
        // Until the parent test kills this process (or, should the parent go first, half a minute).
        (void)spinUntil([parent = ::getppid()] { return ::getppid() != parent; }, 30s);
        return;
    }
    ASSERT_TRUE(spinUntil([&] { return QFile::exists(dir + QStringLiteral("/go")); }, 30s));
    startOneMore();
    if (ending == QStringLiteral("closed"))
        runTask(platform::killAllTrees(), 15s);
}

// No supervisor of the app's is left once it has ended, however it ended: by itself, after its
// close has ended every tree, or killed; not the ones waiting for a command, nor the one being
// started at that moment, nor a running command's, nor what that command started.
TEST(CommandSupervisorsEndWithTheApp, NoneIsLeftHoweverTheAppEnds)
{
    for (const char *ending : {"exited", "closed", "killed"}) {
        SCOPED_TRACE(ending);
        QTemporaryDir dir;
        QProcess app;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VARNEL_TEST_APP_ENDING"), QString::fromLatin1(ending));
        environment.insert(QStringLiteral("VARNEL_TEST_APP_DIR"), dir.path());
        // The app leaves its command running when it ends, on purpose: its task is never finished
        // or freed. In a sanitizer build the leak check would turn that into the app's exit code.
        const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
            sanitizer.isEmpty() ? QStringLiteral("detect_leaks=0") : sanitizer + QStringLiteral(":detect_leaks=0"));
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=CommandSupervisorsEndWithTheApp.AppSide")});
        ASSERT_TRUE(app.waitForStarted());
        const qint64 appId = app.processId();
        ASSERT_TRUE(spinUntil(
            [&] { return QFile::exists(dir.filePath("ready")) || app.state() == QProcess::NotRunning; }, 30s));
        ASSERT_TRUE(QFile::exists(dir.filePath("ready")));
        const qint64 grandchild = readPid(dir.filePath("grandchild.pid"));
        ASSERT_TRUE(processAlive(grandchild));
        // Two waiting, one running its command: each a relay and a keeper.
        EXPECT_GE(testing_support::supervisorsOf(appId).size(), 6);

        if (QByteArray(ending) == "killed") {
            app.kill();
        } else {
            QFile go(dir.filePath("go"));
            ASSERT_TRUE(go.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(app.waitForFinished(30'000));
        if (QByteArray(ending) != "killed") {
            EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(app.exitCode(), 0);
        }
        EXPECT_TRUE(spinUntil(
            [&] { return testing_support::supervisorsOf(appId).isEmpty() && !processAlive(grandchild); }, 10s))
            << testing_support::supervisorsOf(appId).size() << " supervisors left";
        for (const qint64 pid : testing_support::supervisorsOf(appId))
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        if (processAlive(grandchild))
            ::kill(static_cast<pid_t>(grandchild), SIGKILL);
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
