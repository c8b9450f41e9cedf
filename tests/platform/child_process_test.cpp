/*
 * Exercises the platform child-process layer. It covers the Windows cmd quoting of script
 * arguments, killing a whole process tree, the supervisor program that reports how a child ended,
 * the pre-started ready child, and an agent dying with the app. POSIX calls such as pipe2, poll,
 * kill and the wait-status macros let the tests watch processes from outside the layer. The fake
 * agent is driven by small text scripts written into a temporary directory. The last pair of tests
 * runs this same test binary again as the app, filtered to the app-side test.
 */
#include "platform/child_process.h"

#include "harness/async_helpers.h"
#include "harness/process_helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace varnel;
using testing_support::processAlive;
using testing_support::readPid;
using testing_support::runTask;
using testing_support::spinUntil;

namespace {

// expected is nullopt when the argument list cannot be carried through cmd, and
// windowsShellArguments must then refuse it.
struct ShellCase {
    const char *label;
    QString script;
    QStringList arguments;
    std::optional<QString> expected;
};

void PrintTo(const ShellCase &c, std::ostream *os)
{
    *os << c.label;
}

class WindowsShellArguments : public testing::TestWithParam<ShellCase>
{ };

TEST_P(WindowsShellArguments, PassEachArgumentLiterally)
{
    const ShellCase &c = GetParam();
    EXPECT_EQ(platform::windowsShellArguments(c.script, c.arguments), c.expected);
}

// Every expected command line starts with these cmd switches and the quoted script path. Each one
// also ends with the quote that closes the quote opened before the script path.
const QString prefix = QStringLiteral("/d /e:ON /v:OFF /s /c \"\"C:\\npm\\agent.cmd\"");

// An argument with no special character stays bare; any other is wrapped in quotes. Non-ASCII text
// counts as plain, so Grüße stays bare, while an empty argument still appears as a quoted pair so
// it is not lost.
const ShellCase shellCases[] = {
    {"plain words stay bare", "C:\\npm\\agent.cmd", {"-p", "--model", "gpt-5.1", "C:\\work\\x"},
        prefix + " -p --model gpt-5.1 C:\\work\\x\""},
    {"no arguments", "C:\\npm\\agent.cmd", {}, prefix + "\""},
    {"an empty word is kept as a quoted pair", "C:\\npm\\agent.cmd", {""}, prefix + " \"\"\""},
    {"a space is quoted", "C:\\npm\\agent.cmd", {"two words"}, prefix + " \"two words\"\""},
    {"command separators stay inside quotes", "C:\\npm\\agent.cmd", {"a&calc", "b|c", "<x>", "^y", "(z)"},
        prefix + " \"a&calc\" \"b|c\" \"<x>\" \"^y\" \"(z)\"\""},
    {"a double quote is doubled and cannot end the quoting", "C:\\npm\\agent.cmd", {"say \"hi\" & calc"},
        prefix + " \"say \"\"hi\"\" & calc\"\""},
    {"backslashes before a quote are doubled", "C:\\npm\\agent.cmd", {"a\\\"b"}, prefix + " \"a\\\\\"\"b\"\""},
    {"a trailing backslash is quoted and doubled so it cannot eat the quote", "C:\\npm\\agent.cmd", {"C:\\dir\\"},
        prefix + " \"C:\\dir\\\\\"\""},
    {"a variable is never expanded", "C:\\npm\\agent.cmd", {"%PATH%"}, prefix + " \"%%cd:~,%PATH%%cd:~,%\"\""},
    {"an exclamation mark is quoted (delayed expansion is off)", "C:\\npm\\agent.cmd", {"!x!"}, prefix + " \"!x!\"\""},
    {"text outside ASCII needs no quotes", "C:\\npm\\agent.cmd", {"Grüße"}, prefix + " Grüße\""},
    {"a line feed cannot be carried", "C:\\npm\\agent.cmd", {"one\ntwo"}, std::nullopt},
    {"a carriage return cannot be carried", "C:\\npm\\agent.cmd", {"one\rtwo"}, std::nullopt},
    {"a script path with a quote is refused", "C:\\np\"m\\agent.cmd", {}, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Table, WindowsShellArguments, testing::ValuesIn(shellCases));

// A script is recognised by a .cmd or .bat extension in any case, so an .exe or a bare cmd is not
// one. taskkill gets the pid with /T for the whole tree and /F to force it.
TEST(WindowsChildRules, ScriptsAndTaskkill)
{
    EXPECT_TRUE(platform::isWindowsScript("C:\\npm\\CLAUDE.CMD"));
    EXPECT_TRUE(platform::isWindowsScript("run.bat"));
    EXPECT_FALSE(platform::isWindowsScript("C:\\Tools\\git.exe"));
    EXPECT_FALSE(platform::isWindowsScript("cmd"));
    EXPECT_EQ(platform::taskkillArguments(4321), (QStringList {"/PID", "4321", "/T", "/F"}));
}

class ChildTree : public testing::Test
{
protected:
    // Writes the fake agent's script under a fixed name in the fixture's temporary directory and
    // returns its path; a second call overwrites the first. The QFile closes when it goes out of
    // scope, so the text is on disk before the child starts.
    QString writeScript(const QString &text)
    {
        const QString path = m_dir.filePath(QStringLiteral("script.txt"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        return path;
    }

    QTemporaryDir m_dir;
};

// The script has the agent ignore termination and start a grandchild that records its pid in
// grandchildPid. killTree must end both in under five seconds, so it cannot depend on a polite
// termination or on the pipes closing.
TEST_F(ChildTree, KillTreeEndsTheChildAndAGrandchildThatHoldsItsPipes)
{
    const QString grandchildPid = m_dir.filePath("grandchild.pid");
    const QString script = writeScript(QStringLiteral("ignore-term\nchild 60000 %1\nsleep 60000\n").arg(grandchildPid));
    QProcess process;
    // prepareChild yields nothing when preparation succeeds, hence ASSERT_FALSE here and in the
    // later tests.
    ASSERT_FALSE(platform::prepareChild(process, FAKE_AGENT_PATH, {"--script", script}, false));
    process.start();
    ASSERT_TRUE(runTask(platform::waitForStarted(&process, 5s)));
    // The grandchild starts after the child does, so the test waits for its pid file before
    // reading it.
    ASSERT_TRUE(spinUntil([&] { return readPid(grandchildPid) > 0; }));
    const qint64 grandchild = readPid(grandchildPid);
    ASSERT_TRUE(processAlive(grandchild));

    // The 15 s bound on runTask is only a backstop; the kill itself must take under 5000 ms.
    QElapsedTimer clock;
    clock.start();
    runTask(platform::killTree(&process), 15s);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(process.state(), QProcess::NotRunning);
    // Reported as the killed child itself would be.
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(process.exitCode(), SIGKILL);
    // The grandchild is not reaped by this QProcess, so its end is polled on its own, with a
    // five-second wait.
    EXPECT_TRUE(spinUntil([&] { return !processAlive(grandchild); }, 5s));
}

// command runs under /bin/sh -c; label only names the case.
struct ChildEndingCase {
    const char *label;
    QString command;
};

void PrintTo(const ChildEndingCase &c, std::ostream *os)
{
    *os << c.label;
}

class ChildEnding : public testing::TestWithParam<ChildEndingCase>
{ };

// However the program ends, we see the ending a program started without any supervision shows.
TEST_P(ChildEnding, IsReportedAsTheProgramsOwn)
{
    // The same command runs once as a plain QProcess and once prepared by prepareChild. Status,
    // code, stdout and stderr must all match, so the signal cases show that supervision does not
    // turn a death by signal into a normal exit.
    const QStringList arguments {QStringLiteral("-c"), GetParam().command};
    QProcess bare;
    bare.start(QStringLiteral("/bin/sh"), arguments);
    ASSERT_TRUE(bare.waitForFinished(10'000));

    QProcess held;
    ASSERT_FALSE(platform::prepareChild(held, QStringLiteral("/bin/sh"), arguments, false));
    held.start();
    ASSERT_TRUE(runTask(platform::waitForStarted(&held, 10s)));
    ASSERT_TRUE(runTask(platform::waitForExit(&held, 10s)));
    EXPECT_EQ(held.exitStatus(), bare.exitStatus());
    EXPECT_EQ(held.exitCode(), bare.exitCode());
    EXPECT_EQ(held.readAllStandardOutput(), bare.readAllStandardOutput());
    EXPECT_EQ(held.readAllStandardError(), bare.readAllStandardError());
}

// exit 255 is the top of the exit-code range, and the three kill cases end the shell itself
// through $$. Test names use the index because the labels contain spaces, which gtest does not
// allow in parameter names.
INSTANTIATE_TEST_SUITE_P(Table, ChildEnding,
    testing::Values(ChildEndingCase {"success", QStringLiteral("echo out; echo err >&2")},
        ChildEndingCase {"an exit code", QStringLiteral("echo partial; exit 3")},
        ChildEndingCase {"the highest exit code", QStringLiteral("exit 255")},
        ChildEndingCase {"killed by SIGSEGV", QStringLiteral("kill -SEGV $$")},
        ChildEndingCase {"killed by SIGTERM", QStringLiteral("kill -TERM $$")},
        ChildEndingCase {"killed by SIGKILL", QStringLiteral("kill -KILL $$")}),
    [](const testing::TestParamInfo<ChildEndingCase> &info) { return "case" + std::to_string(info.index); });

// The supervisor's report, read as the app reads it: run by hand with pipes of the test's own.
struct SupervisorReport {
    // lines holds each non-empty line the supervisor wrote to its report pipe. status and code are
    // the supervisor's own ending as QProcess saw it.
    QStringList lines;
    QProcess::ExitStatus status = QProcess::NormalExit;
    int code = 0;
};

// Runs "sh -c command" under the supervisor; stop: the supervisor is asked to stop once the
// program has started.
SupervisorReport superviseShell(const QString &command, bool stop)
{
    // The supervisor gets the read end of life; the test keeps the write end open until the
    // supervisor has finished. The supervisor writes its lines to the write end of report, and the
    // test reads the other end. Both pipes are made close-on-exec, so by default no child inherits
    // them.
    int life[2];
    int report[2];
    // If a pipe cannot be made, the empty report fails the caller's first assertion.
    if (::pipe2(life, O_CLOEXEC) != 0 || ::pipe2(report, O_CLOEXEC) != 0)
        return {};
    QProcess supervisor;
    supervisor.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/varnel-supervisor"));
    // The supervisor's arguments are this process's pid, the two descriptor numbers, then the
    // program and its arguments.
    supervisor.setArguments({QString::number(::getpid()), QString::number(life[0]), QString::number(report[1]),
        QStringLiteral("/bin/sh"), QStringLiteral("-c"), command});
    // Runs in the child between fork and exec, and clears FD_CLOEXEC on only the two ends the
    // supervisor must keep. Those survive exec, while the test's own ends do not.
    supervisor.setChildProcessModifier([lifeEnd = life[0], reportEnd = report[1]] {
        ::fcntl(lifeEnd, F_SETFD, 0);
        ::fcntl(reportEnd, F_SETFD, 0);
    });
    supervisor.start();
    supervisor.waitForStarted();
    ::close(life[0]);
    ::close(report[1]);
    // The parent's copies of the supervisor's ends are closed just before this, so read returns 0
    // once every writer of the report pipe is gone. The loop also stops on an error, or after ten
    // seconds with no data, so a stuck supervisor cannot hang the test.
    QByteArray text;
    for (;;) {
        pollfd wait {report[0], POLLIN, 0};
        if (::poll(&wait, 1, 10'000) <= 0)
            break;
        char buffer[256];
        const ssize_t length = ::read(report[0], buffer, sizeof buffer);
        if (length <= 0)
            break;
        text.append(buffer, length);
        // For a stop case, SIGTERM is sent once, after a complete first line beginning with
        // "started " has arrived. The supervisor is therefore stopped only when the program is
        // running.
        if (stop && text.startsWith("started ") && text.contains('\n')) {
            ::kill(static_cast<pid_t>(supervisor.processId()), SIGTERM);
            stop = false;
        }
    }
    ::close(report[0]);
    // life[1] is closed only after the supervisor has finished, so the supervisor's end stays open
    // for its whole run.
    supervisor.waitForFinished(10'000);
    ::close(life[1]);
    SupervisorReport result;
    // Splitting leaves an empty piece after the final newline; empty pieces are dropped.
    for (const QByteArray &line : text.split('\n')) {
        if (!line.isEmpty())
            result.lines.append(QString::fromLatin1(line));
    }
    result.status = supervisor.exitStatus();
    result.code = supervisor.exitCode();
    return result;
}

// stop makes superviseShell send SIGTERM after the started line arrives.
struct ReportCase {
    const char *label;
    QString command;
    bool stop;
    // The ending the report gives as a wait status, absent when the program did not end by itself.
    std::optional<int> exitCode;
    std::optional<int> signal;
};

void PrintTo(const ReportCase &c, std::ostream *os)
{
    *os << c.label;
}

class SupervisorReportTable : public testing::TestWithParam<ReportCase>
{ };

// A program that ends by itself is told of as soon as it was reaped, before the supervisor ends what
// it left running (here a sleeper that holds none of its pipes), so the app need not wait for that.
TEST_P(SupervisorReportTable, TellsHowTheProgramEndedBeforeTheTreeIsEnded)
{
    // Every report begins with a started line. A case with neither exitCode nor signal, here the
    // stopped one, must end with that one line. Otherwise the second line is "exited" and a wait
    // status, decoded with the POSIX macros. The supervisor's own ending mirrors it: a normal exit
    // with the same code, or a crash exit whose code is the signal number.
    const ReportCase &c = GetParam();
    const SupervisorReport report = superviseShell(c.command, c.stop);
    ASSERT_FALSE(report.lines.isEmpty());
    EXPECT_TRUE(report.lines.first().startsWith(QStringLiteral("started "))) << report.lines.join(u'|').toStdString();
    if (!c.exitCode && !c.signal) {
        EXPECT_EQ(report.lines.size(), 1) << report.lines.join(u'|').toStdString();
        return;
    }
    ASSERT_EQ(report.lines.size(), 2) << report.lines.join(u'|').toStdString();
    const QStringList words = report.lines.at(1).split(u' ');
    ASSERT_EQ(words.size(), 2);
    EXPECT_EQ(words.at(0), QStringLiteral("exited"));
    const int status = words.at(1).toInt();
    if (c.exitCode) {
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), *c.exitCode);
        EXPECT_EQ(report.status, QProcess::NormalExit);
        EXPECT_EQ(report.code, *c.exitCode);
    } else {
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), *c.signal);
        EXPECT_EQ(report.status, QProcess::CrashExit);
        EXPECT_EQ(report.code, *c.signal);
    }
}

// The sleeper case puts sleep in a session of its own with setsid and redirects all three of its
// streams, then lets the shell exit 3. The report must therefore arrive long before the 60-second
// sleep would end. The stopped case runs sleep 60 with stop set and expects no exited line.
INSTANTIATE_TEST_SUITE_P(Table, SupervisorReportTable,
    testing::Values(ReportCase {"success", QStringLiteral("exit 0"), false, 0, std::nullopt},
        ReportCase {"an exit code, leaving a sleeper behind",
            QStringLiteral("setsid sleep 60 </dev/null >/dev/null 2>&1 & exit 3"), false, 3, std::nullopt},
        ReportCase {"killed by a signal", QStringLiteral("kill -TERM $$"), false, std::nullopt, SIGTERM},
        ReportCase {"stopped by the app", QStringLiteral("sleep 60"), true, std::nullopt, std::nullopt}),
    [](const testing::TestParamInfo<ReportCase> &info) { return "case" + std::to_string(info.index); });

// All that is left in the pipe once its writers have gone.
QByteArray readToEnd(platform::OutputPipe &pipe)
{
    // Reads in 4096-byte chunks until a read gives zero bytes or fewer, which covers both end of
    // file and an error. It returns only after every writer has closed or a read has failed.
    QByteArray all;
    char buffer[4096];
    for (;;) {
        const platform::OutputPipe::Read read = pipe.read(buffer, sizeof buffer);
        if (read.bytes <= 0)
            return all;
        all.append(buffer, read.bytes);
    }
}

// A child whose supervisor was started ahead runs the program it is then given as one started with
// it would: in the folder and with the environment given, its arguments word for word, and its
// ending, output and start failures its own.
TEST_F(ChildTree, AReadyChildRunsTheProgramItIsGivenAsItWouldRunStartedWithIt)
{
    // The environment is built from nothing: PATH so sh is found by name, plus one variable whose
    // value, with its space, must reach the program intact.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("VARNEL_READY"), QStringLiteral("given value"));
    struct Case {
        const char *label;
        QString program;
        QStringList arguments;
        QString folder;
        // Absent: the start fails with this reason.
        std::optional<QByteArray> output;
        std::optional<QString> failure;
        int exitCode;
    };
    const QString folder = m_dir.path();
    // In the first case, after -c and its script, sh becomes $0, so "two words", the empty string
    // and é arrive as $@ and print as two words||é|. The exit 4 gives the code. The folder is
    // compared through QFile::encodeName because pwd prints bytes.
    const Case cases[] = {
        {"folder, environment and words", QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral("pwd; echo \"$VARNEL_READY\"; printf '%s|' \"$@\"; exit 4"),
                QStringLiteral("sh"), QStringLiteral("two words"), QString(), QStringLiteral("é")},
            folder, QFile::encodeName(folder) + "\ngiven value\ntwo words||é|", std::nullopt, 4},
        {"a program that is not there", m_dir.filePath(QStringLiteral("no-such-program")), {}, folder, std::nullopt,
            qt_error_string(ENOENT), 0},
        {"a folder that is not there", QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exit 0")},
            m_dir.filePath(QStringLiteral("no-such-folder")), std::nullopt, qt_error_string(ENOENT), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case prepares and takes a ready child of its own, since a ready child can be taken
        // only once.
        platform::prepareReadyChild();
        std::optional<platform::ReadyChild> ready = platform::takeReadyChild();
        ASSERT_TRUE(ready);
        QProcess &process = *ready->process;
        // The hand-over succeeds even for a missing program or folder. Such a failure shows only
        // in the start wait and in startError, which gives the ENOENT text.
        EXPECT_EQ(platform::startReadyChild(process, c.program, c.arguments, environment, c.folder), std::nullopt);
        const bool started = runTask(platform::waitForStarted(&process, 10s));
        ASSERT_TRUE(runTask(platform::waitForExit(&process, 10s)));
        if (c.failure) {
            EXPECT_FALSE(started);
            EXPECT_EQ(platform::startError(process), *c.failure);
            continue;
        }
        EXPECT_TRUE(started);
        // Output is read from the ready child's own output pipe, not through QProcess.
        EXPECT_EQ(readToEnd(*ready->output), *c.output);
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), c.exitCode);
    }
}

// A ready child is ready once: taken, there is none until one is made again; and one whose
// supervisor has gone (the app's close ends every tree) is not handed out.
TEST_F(ChildTree, AReadyChildIsTakenOnceAndOnlyWhileItsSupervisorWaits)
{
    // A second take right after the first gives nothing. The supervisor's pid is read before the
    // optional is reset, and that process must then exit within five seconds. After killAllTrees,
    // a freshly prepared child is no longer available.
    platform::prepareReadyChild();
    std::optional<platform::ReadyChild> first = platform::takeReadyChild();
    ASSERT_TRUE(first);
    EXPECT_FALSE(platform::takeReadyChild());
    // Dropped without a program, its supervisor ends with nothing started.
    const qint64 supervisor = first->process->processId();
    first.reset();
    EXPECT_TRUE(spinUntil([&] { return !processAlive(supervisor); }, 5s));

    platform::prepareReadyChild();
    runTask(platform::killAllTrees(), 15s);
    EXPECT_FALSE(platform::takeReadyChild());
}

// killTree must finish, under a 2 s bound, both for a child that has already exited and been
// waited for and for a QProcess that never started.
TEST_F(ChildTree, KillTreeOfAFinishedOrNeverStartedChildCompletes)
{
    const QString script = writeScript(QStringLiteral("exit 0\n"));
    QProcess finished;
    ASSERT_FALSE(platform::prepareChild(finished, FAKE_AGENT_PATH, {"--script", script}, false));
    finished.start();
    ASSERT_TRUE(runTask(platform::waitForExit(&finished, 5s)));
    runTask(platform::killTree(&finished), 2s);

    QProcess neverStarted;
    runTask(platform::killTree(&neverStarted), 2s);
}

// A missing program fails the start wait, leaves the process NotRunning and gives the ENOENT text
// from startError. For the sleeper, waitForExit returns false once its 100 ms bound passes while
// the child still runs. The tree is killed afterwards so the sleeper does not outlive the test.
TEST_F(ChildTree, WaitsReportStartFailureAndTheBound)
{
    QProcess missing;
    ASSERT_FALSE(platform::prepareChild(missing, m_dir.filePath("no-such-program"), {}, false));
    missing.start();
    EXPECT_FALSE(runTask(platform::waitForStarted(&missing, 5s)));
    EXPECT_EQ(missing.state(), QProcess::NotRunning);
    EXPECT_EQ(platform::startError(missing), qt_error_string(ENOENT));

    const QString script = writeScript(QStringLiteral("sleep 60000\n"));
    QProcess sleeper;
    ASSERT_FALSE(platform::prepareChild(sleeper, FAKE_AGENT_PATH, {"--script", script}, false));
    sleeper.start();
    ASSERT_TRUE(runTask(platform::waitForStarted(&sleeper, 5s)));
    EXPECT_FALSE(runTask(platform::waitForExit(&sleeper, 100ms)));
    runTask(platform::killTree(&sleeper), 15s);
}

// The timer deletes the QProcess 50 ms into the wait, so no finished signal is ever emitted. The
// wait must still return true, and the pid taken beforehand must no longer be alive.
TEST_F(ChildTree, WaitForExitEndsWhenTheProcessObjectIsDestroyed)
{
    const QString script = writeScript(QStringLiteral("sleep 60000\n"));
    auto *process = new QProcess;
    ASSERT_FALSE(platform::prepareChild(*process, FAKE_AGENT_PATH, {"--script", script}, false));
    process->start();
    ASSERT_TRUE(runTask(platform::waitForStarted(process, 5s)));
    const qint64 pid = process->processId();
    // With its signals blocked only the object's destruction can end the wait.
    QTimer::singleShot(50ms, [process] {
        process->blockSignals(true);
        delete process;
    });
    EXPECT_TRUE(runTask(platform::waitForExit(process, 10s)));
    EXPECT_FALSE(processAlive(pid));
}

// The app of the test below, in a process of its own: starts an agent and waits to be killed.
TEST(ChildDiesWithTheApp, AppSide)
{
    // Without the variable, as in a normal full run, this test skips itself.
    const QString pidFile = qEnvironmentVariable("VARNEL_TEST_AGENT_PID_FILE");
    if (pidFile.isEmpty())
        GTEST_SKIP() << "only the app of ChildDiesWithTheApp.EvenWhenTheAppIsKilled";
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("script.txt"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The script has the agent write its pid to the file the parent test watches, then sleep.
    file.write(QStringLiteral("pidfile %1\nsleep 60000\n").arg(pidFile).toUtf8());
    file.close();
    QProcess agent;
    ASSERT_FALSE(platform::prepareChild(agent, FAKE_AGENT_PATH, {"--script", script}, false));
    agent.start();
    ASSERT_TRUE(runTask(platform::waitForStarted(&agent, 5s)));
    // Until the parent test kills this process (or, should the parent go first, half a minute).
    (void)spinUntil([parent = ::getppid()] { return ::getppid() != parent; }, 30s);
}

// Runs this same binary filtered to AppSide and passes the pid file path through the environment.
// Once the agent's pid appears, it kills the app with SIGKILL, so no cleanup code in the app can
// run. The agent must still die within five seconds.
TEST(ChildDiesWithTheApp, EvenWhenTheAppIsKilled)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("agent.pid"));
    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VARNEL_TEST_AGENT_PID_FILE"), pidFile);
    app.setProcessEnvironment(environment);
    app.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ChildDiesWithTheApp.AppSide")});
    ASSERT_TRUE(app.waitForStarted());
    ASSERT_TRUE(spinUntil([&] { return readPid(pidFile) > 0; }, 10s));
    const qint64 agent = readPid(pidFile);
    ASSERT_TRUE(processAlive(agent));

    app.kill();
    ASSERT_TRUE(app.waitForFinished());
    EXPECT_TRUE(spinUntil([&] { return !processAlive(agent); }, 5s)) << "the agent outlived the app";
    // Should the agent survive, it is killed here so it does not outlast the test.
    if (processAlive(agent))
        ::kill(static_cast<pid_t>(agent), SIGKILL);
}

} // namespace
