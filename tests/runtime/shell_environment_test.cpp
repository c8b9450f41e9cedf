/*
 * Tests the extra-environment cache and the static ShellEnvironment helpers. The cache must run
 * its computation coroutine at most once, even when a second get() comes while the first is still
 * pending. It must also turn a computation that throws into an empty map. isSet treats a blank
 * value as unset, and resolveExecutable walks PATH, skipping folders and files that lack the
 * execute bit. Tests that change PATH or VARNEL_TEST_KEY put PATH back and unset the key before
 * they end.
 */
#include "runtime/shell_environment.h"

#include "harness/async_helpers.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;
using namespace varnel;
using testing_support::runTask;

namespace {

TEST(ExtraEnvironmentCache, ConcurrentFirstCallersShareOneComputation)
{
    // The lambda writes the current count into its result, so a second run would show as "2" in
    // the map as well as in the counter.
    int computations = 0;
    ExtraEnvironmentCache cache([&computations]() -> QCoro::Task<EnvironmentMap> {
        ++computations;
        QTimer timer;
        timer.setSingleShot(true);
        // The 30 ms wait keeps the first computation pending, so the second get() really overlaps
        // it.
        timer.start(30ms);
        co_await timer;
        co_return EnvironmentMap {{"SHELL_VAR", QString::number(computations)}};
    });
    // Both get() calls are made before either is awaited, so the second caller arrives while the
    // first computation still waits on its timer.
    auto both = [](ExtraEnvironmentCache &c) -> QCoro::Task<std::pair<EnvironmentMap, EnvironmentMap>> {
        auto first = c.get();
        auto second = c.get();
        auto a = co_await std::move(first);
        auto b = co_await std::move(second);
        co_return std::pair {a, b};
    };
    const auto [a, b] = runTask(both(cache));
    EXPECT_EQ(computations, 1);
    EXPECT_EQ(a, (EnvironmentMap {{"SHELL_VAR", "1"}}));
    EXPECT_EQ(b, a);
    // Once the value is ready, a later get() returns the stored map without running the
    // computation again.
    EXPECT_EQ(runTask(cache.get()), a);
    EXPECT_EQ(computations, 1);
}

TEST(ExtraEnvironmentCache, AFailedComputationCountsAsEmpty)
{
    ExtraEnvironmentCache cache([]() -> QCoro::Task<EnvironmentMap> {
        // The exception is held in the coroutine and comes out when the cache awaits it; the cache
        // must give an empty map instead of rethrowing.
        throw std::runtime_error("no login shell");
        co_return EnvironmentMap {};
    });
    EXPECT_TRUE(runTask(cache.get()).isEmpty());
}

TEST(ShellEnvironment, TheExtraEnvironmentIsEmpty)
{
    EXPECT_TRUE(runTask(ShellEnvironment::load()).isEmpty());
}

TEST(ShellEnvironment, IsSetNeedsAValueThatIsNotBlank)
{
    const struct {
        const char *value;
        bool expected;
    } cases[] = {{"sk-123", true}, {"  x  ", true}, {"   ", false}, {"", false}, {nullptr, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            qputenv("VARNEL_TEST_KEY", c.value);
        else
            qunsetenv("VARNEL_TEST_KEY");
        EXPECT_EQ(runTask(ShellEnvironment::isSet("VARNEL_TEST_KEY")), c.expected);
    }
    qunsetenv("VARNEL_TEST_KEY");
}

// The real file system: a file without the executable bit is no program here.
TEST(ShellEnvironment, ResolveExecutableFindsOnlyExecutableFiles)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain");
    const QString runnable = dir.filePath("runnable");
    // Both folders get a file with the same name, and only the one in runnable gets the owner
    // execute bit.
    for (const QString &folder : {plain, runnable}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + "/agent-x");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        if (folder == runnable)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    // agent-y is a directory sitting in dir itself, the last entry of the PATH below.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("agent-y")));

    const QByteArray oldPath = qgetenv("PATH");
    // plain comes first, so a non-executable match there would win if it counted.
    qputenv("PATH", (plain + ":" + runnable + ":" + dir.path()).toLocal8Bit());
    EXPECT_EQ(runTask(ShellEnvironment::resolveExecutable("agent-x")), runnable + "/agent-x");
    // When nothing executable is found, the bare name comes back unchanged.
    EXPECT_EQ(runTask(ShellEnvironment::resolveExecutable("agent-y")), "agent-y") << "a folder is no program";
    // runnable/./agent-x would exist and be executable, so returning the name as given shows that
    // a name with a directory part is not looked up on PATH.
    EXPECT_EQ(runTask(ShellEnvironment::resolveExecutable("./agent-x")), "./agent-x");
    qputenv("PATH", oldPath);

    // findOnPath takes the search path as an argument and returns at once, without reading PATH or
    // running a task.
    EXPECT_EQ(ShellEnvironment::findOnPath("agent-x", plain + ":" + runnable), runnable + "/agent-x");
}

} // namespace
