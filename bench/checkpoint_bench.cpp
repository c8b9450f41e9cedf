// Restore points on projects of 50, 2,000 and 20,000 files, one in twenty of them changed anew
// before each point, as an agent's turn changes them before the next. The baseline is "git stash
// create" on the same repository, which records the same changes as a commit in one git: on a
// small project what a restore point costs beyond it is the gits it runs. (Changed once only, the
// first of them to run would write the changed files' objects and the others find them written.)
// The same point with its gits started unsupervised shows how much of that is their supervision.

#include "conversation/checkpoint_service.h"
#include "conversation/git_helper.h"
#include "runtime/command_runner.h"

#include <QCoreApplication>
#include <QCoro/QCoroProcess>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <optional>

using namespace varnel;

namespace {

// One file in this many is changed between points.
constexpr int changedEvery = 20;

// Runs the task on a real event loop (which sleeps while the children work) and returns its value.
template<typename T>
T runSync(QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr error;
    QEventLoop loop;
    auto wrapper = [&]() -> QCoro::Task<> {
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        loop.quit();
    };
    auto running = wrapper();
    if (!value && !error)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void git(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("git"), arguments);
    process.waitForFinished(600000);
}

void write(const QString &path, const QByteArray &content, const QDateTime &modified = {})
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
    // Written out first, or the write at the close would make the file new again.
    file.flush();
    if (modified.isValid())
        file.setFileTime(modified, QFileDevice::FileModificationTime);
}

// One repository per size for the whole run, with git's configuration isolated.
struct Project {
    QTemporaryDir root;
    QString folder;
    QString chat = newId();
    int fileCount = 0;
    int generation = 0;

    explicit Project(int files)
        : fileCount(files)
    {
        const QString home = root.filePath("home");
        QDir().mkpath(home);
        qputenv("HOME", home.toLocal8Bit());
        qputenv("GIT_CONFIG_NOSYSTEM", "1");
        qputenv("GIT_CONFIG_GLOBAL", (home + "/gitconfig").toLocal8Bit());
        write(home + "/gitconfig", "[user]\n\tname = Bench\n\temail = bench@example.invalid\n");
        folder = root.filePath("project");
        // Written a minute ago, as a project's files are by the time it is committed: git reads a
        // file as new as its index again at every look (the index's own second), which no
        // project but one made this instant pays.
        const QDateTime written = QDateTime::currentDateTime().addSecs(-60);
        for (int i = 0; i < fileCount; ++i) {
            const QString dir = QStringLiteral("%1/src/d%2").arg(folder).arg(i / 100);
            if (i % 100 == 0)
                QDir().mkpath(dir);
            write(QStringLiteral("%1/f%2.txt").arg(dir).arg(i),
                QByteArray("line one of file ") + QByteArray::number(i) + "\nline two\n", written);
        }
        git(folder, {"init", "-q", "-b", "main"});
        git(folder, {"add", "-A"});
        git(folder, {"commit", "-q", "-m", "base"});
        change();
    }

    // Changes the same files, one in twenty, to new content.
    void change()
    {
        ++generation;
        for (int i = 0; i < fileCount; i += changedEvery) {
            write(QStringLiteral("%1/src/d%2/f%3.txt").arg(folder).arg(i / 100).arg(i),
                QByteArray("changed in generation ") + QByteArray::number(generation) + "\n");
        }
    }
};

Project &project(int files)
{
    static std::map<int, std::unique_ptr<Project>> shared;
    auto &slot = shared[files];
    if (!slot)
        slot = std::make_unique<Project>(files);
    return *slot;
}

void BM_CheckpointCreate(benchmark::State &state)
{
    Project &p = project(int(state.range(0)));
    CheckpointService service;
    // As a chat does when it opens.
    runSync(service.list(p.folder, p.chat));
    for (auto _ : state) {
        state.PauseTiming();
        p.change();
        state.ResumeTiming();
        auto commit = runSync(service.create(p.folder, newId(), p.chat));
        benchmark::DoNotOptimize(commit);
    }
}
BENCHMARK(BM_CheckpointCreate)->Arg(50)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_CheckpointRestore(benchmark::State &state)
{
    Project &p = project(int(state.range(0)));
    CheckpointService service;
    const QString point = newId();
    runSync(service.create(p.folder, point, p.chat));
    for (auto _ : state) {
        state.PauseTiming();
        p.change();
        state.ResumeTiming();
        runSync(service.restore(p.folder, point, newId(), p.chat));
    }
    p.change();
}
BENCHMARK(BM_CheckpointRestore)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(10);

// The floor of a point made as it is now: its gits started straight by QProcess, unsupervised
// (which the app never does), so that what the supervisors still cost a point shows beside it.
QCoro::Task<CommandResult> runUnsupervised(QString executable, QStringList arguments, std::chrono::milliseconds timeout,
    std::optional<EnvironmentMap> environment)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment childEnvironment = QProcessEnvironment::systemEnvironment();
    if (environment) {
        for (auto it = environment->cbegin(); it != environment->cend(); ++it)
            childEnvironment.insert(it.key(), it.value());
    }
    process->setProcessEnvironment(childEnvironment);
    process->start(executable, arguments);
    process->closeWriteChannel();
    co_await qCoro(*process).waitForFinished(timeout);
    co_return CommandResult {process->exitCode(), QString::fromUtf8(process->readAllStandardOutput()),
        QString::fromUtf8(process->readAllStandardError())};
}

void BM_CheckpointCreateUnsupervised(benchmark::State &state)
{
    Project &p = project(int(state.range(0)));
    CheckpointService service(runUnsupervised);
    runSync(service.list(p.folder, p.chat));
    for (auto _ : state) {
        state.PauseTiming();
        p.change();
        state.ResumeTiming();
        auto commit = runSync(service.create(p.folder, newId(), p.chat));
        benchmark::DoNotOptimize(commit);
    }
}
BENCHMARK(BM_CheckpointCreateUnsupervised)
    ->Arg(50)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void BM_GitStashCreate(benchmark::State &state)
{
    Project &p = project(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        p.change();
        state.ResumeTiming();
        auto result = runSync(runCommandLeniently(
            "git", git::arguments(p.folder, {"stash", "create"}), std::chrono::seconds(120), git::environment()));
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_GitStashCreate)->Arg(50)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(10);

// What one git costs, and how much of it is its start through the supervisor: the smallest git
// (a rev-parse) through the runner every git of a restore point goes through, against the same
// git started directly by QProcess on the same event loop.
void BM_GitRevParseThroughRunner(benchmark::State &state)
{
    Project &p = project(50);
    for (auto _ : state) {
        auto result = runSync(runCommandLeniently("git", git::arguments(p.folder, {"rev-parse", "--verify", "HEAD"}),
            std::chrono::seconds(30), git::environment()));
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_GitRevParseThroughRunner)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_GitRevParseDirect(benchmark::State &state)
{
    Project &p = project(50);
    const QString program = *git::program();
    for (auto _ : state) {
        QProcess process;
        process.setProgram(program);
        process.setArguments(git::arguments(p.folder, {"rev-parse", "--verify", "HEAD"}));
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        process.start();
        loop.exec();
        benchmark::DoNotOptimize(process.readAllStandardOutput());
    }
}
BENCHMARK(BM_GitRevParseDirect)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace
