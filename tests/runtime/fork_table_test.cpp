// No process of an agent outlives its run or the app, whatever ends them: a hostile agent leaves
// processes behind in every way a shell can (forks_every_way.sh), and after each ending the table
// of survivors, way by ending, must be all zero.

#include "runtime/process_run_helpers.h"

#include "harness/async_helpers.h"
#include "harness/process_helpers.h"
#include "platform/child_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace fork_table_testing {

using namespace run_testing;
using testing_support::spinUntil;

namespace {

const QString hostileAgent = QStringLiteral(TEST_FIXTURES_DIR "/agents/forks_every_way.sh");

const QStringList forkWays {QStringLiteral("background"), QStringLiteral("double-fork"), QStringLiteral("setsid"),
    QStringLiteral("job-control"), QStringLiteral("nohup"), QStringLiteral("ignores-term"), QStringLiteral("daemon"),
    QStringLiteral("env-i-setsid"), QStringLiteral("disown"), QStringLiteral("respawn"), QStringLiteral("stopped")};

// The live processes of the tag, by the way named in the "<tag>-<way>" argument they carry.
QMap<QString, QList<qint64>> forkSurvivorsOf(const QString &tag)
{
    QMap<QString, QList<qint64>> found;
    const QString prefix = tag + QLatin1Char('-');
    for (const auto &process : testing_support::processesCarryingPrefix(prefix))
        found[process.argument.mid(prefix.size())].append(process.pid);
    return found;
}

int survivorCount(const QMap<QString, QList<qint64>> &found)
{
    int total = 0;
    for (const QList<qint64> &pids : found)
        total += int(pids.size());
    return total;
}

bool everyForkWayRuns(const QString &tag)
{
    const QMap<QString, QList<qint64>> running = forkSurvivorsOf(tag);
    for (const QString &way : forkWays) {
        if (running.value(way).isEmpty())
            return false;
    }
    return true;
}

RunSetup hostileAgentSetup(const QString &tag, bool exits)
{
    RunSetup setup;
    setup.runCommand
        = {QStringLiteral("bash"), hostileAgent, tag, exits ? QStringLiteral("exit") : QStringLiteral("wait")};
    return setup;
}

enum class ForkEndingKind { normalEnd, stop, idleTimeout, close, appKilled };

struct ForkEnding {
    const char *label;
    ForkEndingKind ending;
};

const ForkEnding forkEndings[] = {{"normal end", ForkEndingKind::normalEnd}, {"stop", ForkEndingKind::stop},
    {"idle time-out", ForkEndingKind::idleTimeout}, {"close", ForkEndingKind::close},
    {"kill -9 of the app", ForkEndingKind::appKilled}};

// Runs the hostile agent in this process and ends the run as the case says; answers whether
// every way was running before the end came.
bool endInThisProcess(const ForkEnding &c, const QString &tag)
{
    Workspace workspace;
    RunSetup setup = hostileAgentSetup(tag, c.ending == ForkEndingKind::normalEnd);
    if (c.ending == ForkEndingKind::idleTimeout)
        setup.idleTimeout = 1500ms;
    std::unique_ptr<AgentRun> run = workspace.start(setup);
    const bool ready = spinUntil([&] { return run->recording().text().contains(QStringLiteral("ready")); }, 60s);
    // The agent says "ready" only once every way has a process.
    const bool allRan = ready && (c.ending == ForkEndingKind::normalEnd || everyForkWayRuns(tag));
    switch (c.ending) {
    case ForkEndingKind::stop:
        run->cancel();
        break;
    case ForkEndingKind::close:
        // What the app's close does last, after its chats have stopped: end every tree it holds.
        testing_support::runTask(varnel::platform::killAllTrees(), 30s);
        break;
    case ForkEndingKind::normalEnd:
    case ForkEndingKind::idleTimeout:
    case ForkEndingKind::appKilled:
        break;
    }
    EXPECT_TRUE(run->waitClosed(30s)) << c.label;
    return allRan;
}

// The app of a kill -9 cell, in a process of its own (this program again, running the test below).
bool endByKillingTheApp(const QString &tag)
{
    QTemporaryDir dir;
    const QString readyFile = dir.filePath(QStringLiteral("ready"));
    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VARNEL_TEST_FORK_TAG"), tag);
    environment.insert(QStringLiteral("VARNEL_TEST_FORK_READY"), readyFile);
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=ForkTableApp.DISABLED_RunsTheHostileAgentUntilKilled"),
            QStringLiteral("--gtest_also_run_disabled_tests")});
    if (!app.waitForStarted())
        return false;
    const bool ready = spinUntil([&] { return QFile::exists(readyFile) || app.state() == QProcess::NotRunning; }, 60s)
        && QFile::exists(readyFile);
    const bool allRan = ready && everyForkWayRuns(tag);
    if (app.state() != QProcess::NotRunning)
        ::kill(static_cast<pid_t>(app.processId()), SIGKILL);
    app.waitForFinished();
    return allRan;
}

TEST(ForkTable, NoProcessOfTheAgentSurvivesAnyEnding)
{
    // survivors[ending][way], counted once the survivors are all gone or the deadline passed.
    std::vector<QMap<QString, QList<qint64>>> survivors;
    for (const ForkEnding &c : forkEndings) {
        const QString tag = QStringLiteral("fork-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        const bool allRan = c.ending == ForkEndingKind::appKilled ? endByKillingTheApp(tag) : endInThisProcess(c, tag);
        EXPECT_TRUE(allRan) << c.label << ": not every way was running before the end";
        (void)spinUntil([&] { return survivorCount(forkSurvivorsOf(tag)) == 0; }, 10s);
        survivors.push_back(forkSurvivorsOf(tag));
        // Nothing of a failed cell may stay behind the test.
        for (const QList<qint64> &pids : std::as_const(survivors.back())) {
            for (const qint64 pid : pids)
                ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
    }

    std::ostringstream table;
    table << std::left << std::setw(14) << "way";
    for (const ForkEnding &c : forkEndings)
        table << std::setw(20) << c.label;
    table << '\n';
    for (const QString &way : forkWays) {
        table << std::setw(14) << way.toStdString();
        for (size_t i = 0; i < survivors.size(); ++i)
            table << std::setw(20) << survivors[i].value(way).size();
        table << '\n';
    }
    std::cout << "survivors per cell:\n" << table.str();
    for (size_t i = 0; i < survivors.size(); ++i) {
        for (const QString &way : forkWays)
            EXPECT_EQ(survivors[i].value(way).size(), 0) << forkEndings[i].label << ", " << way.toStdString();
    }
}

// The app of the kill -9 cell: runs the hostile agent until its parent kills it.
TEST(ForkTableApp, DISABLED_RunsTheHostileAgentUntilKilled)
{
    const QString tag = qEnvironmentVariable("VARNEL_TEST_FORK_TAG");
    const QString readyFile = qEnvironmentVariable("VARNEL_TEST_FORK_READY");
    if (tag.isEmpty() || readyFile.isEmpty())
        GTEST_SKIP() << "run only by ForkTable.NoProcessOfTheAgentSurvivesAnyEnding";
    Workspace workspace;
    std::unique_ptr<AgentRun> run = workspace.start(hostileAgentSetup(tag, false));
    ASSERT_TRUE(spinUntil([&] { return run->recording().text().contains(QStringLiteral("ready")); }, 60s));
    QFile ready(readyFile);
    ASSERT_TRUE(ready.open(QIODevice::WriteOnly));
    ready.close();
    // Until the parent test kills this process (or, should the parent go first, a minute passed).
    (void)spinUntil([parent = ::getppid()] { return ::getppid() != parent; }, 60s);
}

} // namespace
} // namespace fork_table_testing
